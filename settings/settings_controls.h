#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "generator/environment.h"

namespace exprgen {

// How the settings reach the window's controls.  Setting a radio button's
// checked state must follow the window's selection rules (a newly checked
// button unchecks the others of its group and runs its handler; unchecking
// runs nothing and checks no other button).
class SettingsControls {
 public:
  virtual ~SettingsControls() = default;
  virtual std::string Text(Param param) = 0;
  virtual void SetText(Param param, const std::string& text) = 0;
  virtual bool Checked(Flag flag) = 0;
  virtual void SetChecked(Flag flag, bool checked) = 0;

  // What the window remembers beyond the run's parameters; a program without
  // a window has none of it and ignores it.
  enum class WindowText {
    ProgramFolder,
    CheckPort,
    CheckBaud,
    CaptureFolder,
    // The Run on Target dialog's steps.
    RunBuild,
    RunLoad,
    RunLoadInput,
    RunCapture,
    RunCaptureFile,
    RunPort,
    RunBaud,
    RunFolder,
    // The Campaign dialog's folder and matrix (each slot's texts, by commas).
    CampaignFolder,
    CampaignOperators,
    CampaignTypes1,
    CampaignTypes2,
    CampaignResults,
  };
  virtual std::string Text(WindowText /*text*/) { return {}; }
  virtual void SetText(WindowText /*text*/, const std::string& /*value*/) {}
};

// The radio button group a flag's button belongs to (compiler: Corvella,
// Veltra; device: Core14, Core14e, Core16); empty for a check box.
std::span<const Flag> RadioGroupOf(Flag flag);

// The window's parameters without the window: the window's design values
// (types "byte", operator "+", start "-128", end "127", increments "1", check
// boxes clear, Veltra and the standard 14-bit core checked, BASIC, core
// "z80", no literal operand) and its radio rules, so that settings load into it exactly as into
// the window.
class ParameterValues final : public SettingsControls {
 public:
  ParameterValues();

  std::string Text(Param param) override { return TextOf(param); }
  void SetText(Param param, const std::string& text) override;
  bool Checked(Flag flag) override { return IsChecked(flag); }
  void SetChecked(Flag flag, bool checked) override;

  const std::string& TextOf(Param param) const;
  bool IsChecked(Flag flag) const;

 private:
  std::array<std::string, static_cast<std::size_t>(Param::LiteralOperand) + 1> texts_;
  std::array<bool, static_cast<std::size_t>(Flag::FullWidthPrint) + 1> checked_{};
};

}  // namespace exprgen
