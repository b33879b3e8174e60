#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "checker/failure_program.h"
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

// A run of the pairs a check lists, with the checked program's parameters
// rather than the window's, writing into the window's panes as any run.
class ListedEnvironment final : public exprgen::RunEnvironment {
 public:
  ListedEnvironment(exprgen::RunEnvironment& outputs,
                    const exprgen::checker::ListedProgram& listed);

  std::string ParameterText(exprgen::Param param) override { return values_.TextOf(param); }
  bool IsChecked(exprgen::Flag flag) override { return values_.IsChecked(flag); }
  std::span<const std::pair<std::int64_t, std::int64_t>> ListedPairs() override { return pairs_; }
  void AddCodeLine(std::string_view line) override { outputs_.AddCodeLine(line); }
  void AddInfoLine(std::string_view line) override { outputs_.AddInfoLine(line); }
  void Clear(exprgen::Output output) override { outputs_.Clear(output); }
  void HoldCode() override { outputs_.HoldCode(); }
  void ReleaseCode() override { outputs_.ReleaseCode(); }
  void CopyCode() override { outputs_.CopyCode(); }
  void PairsPlanned(exprgen::PairTotal total) override { outputs_.PairsPlanned(total); }
  void PairDone(std::uint64_t visited) override { outputs_.PairDone(visited); }
  // A C program of more failures than its core holds is several programs.
  void NextProgram() override { outputs_.NextProgram(); }

 private:
  exprgen::RunEnvironment& outputs_;
  exprgen::ParameterValues values_;
  std::span<const std::pair<std::int64_t, std::int64_t>> pairs_;
};

// The settings file's view of the window.
class FormSettingsControls final : public exprgen::SettingsControls {
 public:
  explicit FormSettingsControls(TForm1& form) : form_(form) {}

  std::string Text(exprgen::Param param) override;
  void SetText(exprgen::Param param, const std::string& text) override;
  bool Checked(exprgen::Flag flag) override;
  void SetChecked(exprgen::Flag flag, bool checked) override;
  std::string Text(WindowText text) override;
  void SetText(WindowText text, const std::string& value) override;

 private:
  TForm1& form_;
};
