#pragma once

// The bar under the steps of the dialogs that run them (Run on Target,
// Campaign): Recipe at the left, the progress line taking the room between,
// Run, Stop and Close at the right, and the message line under the bar.
// Recipe fills the steps with the recipe of the window's core and Close
// closes the dialog; Run and Stop are the dialog's own.  While the dialog is
// busy only Stop can be pressed.  A dialog holds the bar as a base, so its
// buttons keep the names the other dialogs' buttons have.

#include <QString>
#include <functional>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class RunStepsEditor;

namespace exprgen {
class SettingsControls;
}

class RunButtonBar {
 public:
  QPushButton* RecipeButton = nullptr;
  QPushButton* RunButton = nullptr;
  QPushButton* StopButton = nullptr;
  QPushButton* CloseButton = nullptr;
  QLabel* ProgressLabel = nullptr;
  QLabel* MessageLabel = nullptr;

 protected:
  // Makes the widgets as the dialog's children; the row of buttons is for
  // the dialog to place, with MessageLabel under it.  steps and parameters
  // must outlive the dialog.
  QHBoxLayout* MakeRunButtons(QDialog& dialog, RunStepsEditor& steps,
                              exprgen::SettingsControls& parameters, std::function<void()> run,
                              std::function<void()> stop);
  // Run, Stop and Recipe as a busy or idle dialog allows them; Recipe only
  // when the window's parameters have a recipe.
  void EnableRunButtons(bool busy, exprgen::SettingsControls& parameters);
  void SetMessage(const QString& text, bool error = false);
};
