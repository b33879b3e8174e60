#pragma once

// The window seen by the libraries: the run's parameters and outputs
// (FormEnvironment) and the settings' controls (FormSettingsControls).

#include <optional>
#include <string>
#include <string_view>

#include "generator/environment.h"
#include "settings/settings_controls.h"

class TForm1;

// The run's view of the window: parameter texts and flags from its controls,
// lines into its panes, progress into its progress bar.
class FormEnvironment final : public exprgen::RunEnvironment {
 public:
  explicit FormEnvironment(TForm1& form) : form_(form) {}

  std::string ParameterText(exprgen::Param param) override;
  bool IsChecked(exprgen::Flag flag) override;
  void AddCodeLine(std::string_view line) override;
  void AddInfoLine(std::string_view line) override;
  void Clear(exprgen::Output output) override;
  void HoldCode() override;
  void ReleaseCode() override;
  void CopyCode() override;
  void PairsPlanned(exprgen::PairTotal total) override;
  void PairDone(std::uint64_t visited) override;
  void NextProgram() override;

  // The parameter read last and its text: when a run fails on a text, the
  // error quotes the text it read last.
  struct Read {
    exprgen::Param param;
    std::string text;
  };
  const std::optional<Read>& LastRead() const { return lastRead_; }

 private:
  TForm1& form_;
  std::optional<Read> lastRead_;
};

// The settings file's view of the window.
class FormSettingsControls final : public exprgen::SettingsControls {
 public:
  // For runs (the run and campaign dialogs), a disabled literal box reads
  // none, as FormEnvironment's does; the settings keep the box's choice.
  explicit FormSettingsControls(TForm1& form, bool forRuns = false)
      : form_(form), forRuns_(forRuns) {}

  std::string Text(exprgen::Param param) override;
  void SetText(exprgen::Param param, const std::string& text) override;
  bool Checked(exprgen::Flag flag) override;
  void SetChecked(exprgen::Flag flag, bool checked) override;
  std::string Text(WindowText text) override;
  void SetText(WindowText text, const std::string& value) override;

 private:
  TForm1& form_;
  bool forRuns_;
};
