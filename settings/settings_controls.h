#pragma once

#include <string>

#include "environment.h"

namespace exprgen {

// How the settings reach the window's controls.  Setting a radio button's
// checked state must follow the window's selection rules (a newly checked
// button unchecks its group and runs its handler; unchecking runs nothing).
class SettingsControls {
 public:
  virtual ~SettingsControls() = default;
  virtual std::string Text(Param param) = 0;
  virtual void SetText(Param param, const std::string& text) = 0;
  virtual bool Checked(Flag flag) = 0;
  virtual void SetChecked(Flag flag, bool checked) = 0;
};

}  // namespace exprgen
