#pragma once

// The steps of a run on the target, as the user edits them: the build and
// load commands, what the load command reads on its standard input, where
// the capture comes from (the load command's output, a file it writes in the
// work folder, or a serial port at a rate) and the work folder.  A widget of
// its own, so every dialog that runs the loop edits its steps alike.  It
// only holds texts: the run loop library parses and runs them.

#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "runner/command.h"
#include "runner/recipe.h"
#include "runner/run_loop.h"
#include "settings/settings_controls.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class RunStepsEditor : public QWidget {
 public:
  using WindowTexts = std::map<exprgen::SettingsControls::WindowText, std::string>;

  explicit RunStepsEditor(QWidget* parent = nullptr);

  // The fields from the settings, and back.
  void Load(const WindowTexts& settings);
  void Save(WindowTexts& settings) const;

  // Called after every edit by the user or Fill, not while loading.
  void OnEdited(std::function<void()> edited) { edited_ = std::move(edited); }

  // The steps of a recipe, the work folder left as it is.
  void Fill(const exprgen::runner::Recipe& recipe);
  // No steps at all, or exactly those of one core's recipe: steps that may
  // follow the run's core.
  bool EmptyOrSomeRecipe() const;

  struct Steps {
    std::optional<exprgen::runner::Command> build;
    exprgen::runner::Command load;
    std::string loadInput;
    exprgen::runner::CaptureSource capture;
    std::string folder;  // empty: a temporary folder
  };
  // The steps as the run loop takes them.  Throws exprgen::AppError saying
  // which field is wrong and why.
  Steps Read() const;

  QLineEdit* BuildEdit;
  QLineEdit* LoadEdit;
  // The load command's standard input, "\n" written as backslash and n.
  QLineEdit* InputEdit;
  QRadioButton* OutputRadioButton;
  QRadioButton* FileRadioButton;
  QLineEdit* CaptureFileEdit;
  QRadioButton* PortRadioButton;
  QComboBox* PortComboBox;
  QComboBox* BaudComboBox;
  QLabel* FolderLabel;  // a dialog whose folder is more than a work folder says so
  QLineEdit* FolderEdit;
  QPushButton* FolderButton;

  // "run\nquit\n" and its one-line form "run\\nquit\\n" (a backslash is
  // doubled).
  static QString InputText(const std::string& input);
  static std::string InputBytes(const QString& text);

 private:
  exprgen::runner::CaptureKind Capture() const;
  void Edited() const;

  std::function<void()> edited_;
  bool loading_ = false;
};
