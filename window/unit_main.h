#pragma once

/*
 * How data moves through the window.
 *
 * The ten parameter boxes, the Ascending and Different RAM Banks check boxes,
 * the compiler/device radio buttons, the Pattern group and the Target group
 * (language, core, volatile operands, literal operand) hold every parameter;
 * editing them only
 * refreshes the Pattern group's estimate and the marks on unknown texts (and
 * disables operand 2's controls for an operator that takes operand 1 alone),
 * except the radio buttons, whose handlers clear both panes, and the
 * language, whose handler enables the choices its programs read and gives
 * the type and operator boxes its lists.  GoButtonClick performs one
 * exprgen::GenerationRun through FormEnvironment (form_adapters.h), which
 * reads those controls and writes each line into Memo1 (code, a CodePane that
 * keeps the program once in its clipboard form) or Memo2 (information)
 * through AddCodeLine / AddInfoLine.  A run that makes several programs shows
 * the first in Memo1, so that the pane and the clipboard hold a program that
 * compiles; Memo1 keeps the others aside and Save Program writes one
 * numbered file each.
 * Run on Target... opens RunDialog (run_dialog.h), which reads the same
 * parameters through FormSettingsControls when its Run is clicked and keeps
 * its steps with the check dialog's texts in the settings.
 * Reduce..., in the check dialog and on a failing campaign mark, opens a
 * ReduceDialog (reduce_dialog.h): the command line's reduction, each of its
 * runs a RunLoop on a QtRunHost waited for in an event loop of its own, so
 * that clicks still arrive while it runs.
 * The line sinks and the run's per-pair hook handle pending events (posted
 * ones after every line, the window system's at most once a millisecond),
 * which is the only way Cancel, Close or any other click reaches a run: there
 * are no threads.  The per-pair hook also drives the progress bar.  The run
 * ends by handing Memo1's bytes (its first program) to the clipboard.
 * FormShow loads the settings file into the controls (or seeds a missing
 * file) through FormSettingsControls; every close request saves them back.
 * The controls' fixed places and the parts' heights are form_design.cpp's;
 * unit_main.cpp holds the handlers.
 */

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "checker/failure_program.h"
#include "generator/environment.h"
#include "generator/vocabulary.h"
#include "settings/ini_file.h"
#include "settings/settings_controls.h"
#include "window/code_pane.h"

class CheckDialog;
class RunDialog;
class CampaignDialog;
namespace exprgen {
struct Language;
}
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

inline constexpr const char* kApplicationTitle = "Veltra Expression Generator";

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // settingsPath: where the settings file lives (the executable's folder in
  // the real program; tests pass their own).
  explicit TForm1(std::string settingsPath, QWidget* parent = nullptr);
  ~TForm1() override;

  CodePane* Memo1;
  QFrame* Panel1;
  QPushButton* GoButton;
  QPlainTextEdit* Memo2;
  QPushButton* CloseButton;
  QFrame* Panel2;
  QLabel* Label1;
  QComboBox* Operator1TypeEditBox;
  QComboBox* Operator2TypeEditBox;
  QLabel* Label2;
  QComboBox* ExpressionTypeEditBox;
  QLabel* Label3;
  QPushButton* CancelButton;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QCheckBox* Operator1IncrementUp;
  QCheckBox* Operator2IncrementUp;
  QLabel* Label9;
  QLabel* Label10;
  QComboBox* Operator1StartFromEditBox;
  QComboBox* Operator2StartFromEditBox;
  QComboBox* Operator1EndAtEditBox;
  QComboBox* Operator2EndAtEditBox;
  QGroupBox* CompilerBox;
  QRadioButton* CorvellaRadioButton;
  QRadioButton* VeltraRadioButton;
  QGroupBox* DeviceGroupBox;
  QRadioButton* Core14RadioButton;
  QRadioButton* Core14eRadioButton;
  QRadioButton* Core16RadioButton;
  QLabel* Label4;
  QComboBox* AssignmentTypeEditBox;
  QComboBox* Operator1IncrementsEditBox;
  QComboBox* Operator2IncrementsEditBox;
  QCheckBox* DifferentBanks;

  // Beyond the design: how the run chooses its pairs, with a live estimate of
  // the run's size.
  QGroupBox* PatternGroupBox;
  QComboBox* PatternComboBox;  // Sweep, Grid, Boundary, Random
  QLabel* RandomPairsLabel;
  QLineEdit* RandomPairsEditBox;
  QLabel* RandomSeedLabel;
  QLineEdit* RandomSeedEditBox;
  QLabel* EstimateLabel;
  // Shown in the button panel while a run that takes a while is going.
  QProgressBar* RunProgressBar;
  // Writes the code pane's program to a file (also Ctrl+S).
  QPushButton* SaveProgramButton;
  // Says where the last save went, until the panes are cleared.
  QLabel* SavedLabel;
  // Opens the check of what a target printed (check_dialog.h).
  QPushButton* CheckButton;
  // Beyond the design: what the program is written for.  The compiler and
  // device choices (with Different RAM Banks) mean something only to a
  // language written for them, the core, volatile and literal operands only
  // to one written for a core: the other choices are disabled, their values kept.
  QGroupBox* TargetGroupBox;
  QLabel* LanguageLabel;
  QComboBox* LanguageComboBox;  // the languages' titles, Veltra BASIC first
  QLabel* CpuLabel;
  QComboBox* CpuComboBox;  // the cores, z80 the default
  QCheckBox* VolatileOperands;
  // Which operand a C program writes in place as a typed literal: the
  // literal operands' rows (generator/program_form.h), none first.
  QLabel* LiteralLabel;
  QComboBox* LiteralComboBox;
  QCheckBox* FullWidthPrint;  // BASIC's; a C program always prints so
  // Opens the run of the parameters' programs on the target (run_dialog.h).
  QPushButton* RunTargetButton;
  // Opens a campaign over a matrix of combinations (campaign_dialog.h).
  QPushButton* CampaignButton;

  // Handlers, bound to their events in the constructor.
  void FormCreate();
  void FormShow();
  void FormCloseQuery(bool& canClose);
  void FormClose();
  void GoButtonClick();
  void CancelButtonClick();
  void CloseButtonClick();
  void CorvellaRadioButtonClick();
  void VeltraRadioButtonClick();
  void Core14RadioButtonClick();
  void Core14eRadioButtonClick();
  void Core16RadioButtonClick();
  void CheckButtonClick();
  void RunTargetButtonClick();
  void CampaignButtonClick();
  void PatternComboBoxChange();
  void LanguageComboBoxChange();
  void SaveProgramButtonClick();
  // After any parameter edit: shows how many pairs and lines the current
  // parameters make (running nothing), and marks type and operator texts
  // that match no item of their list.
  void ParametersEdited();
  void UpdateEstimate();
  void MarkUnknownTexts();
  // A unary operator takes operand 1 alone: operand 2's controls are disabled.
  void ShowOperandCount();

  // How the code line sink handles events: a full pass after every line, or
  // posted events after every line and a full pass at most once a
  // millisecond.  The benchmark measures both; the second is far cheaper and
  // still hears a click within a millisecond.
  enum class EventPolicy { EveryLine, ClockLimited };
  EventPolicy eventPolicy = EventPolicy::ClockLimited;

  // Line sinks: append, then handle pending events.
  void AddCodeLine(std::string_view line);
  void AddInfoLine(std::string_view line);
  // Writes the code pane's text, CR LF after every line, to the file (see
  // replacement_file.h) and says where it went; throws AppError when the pane
  // is empty or with "Unable to write to <path>: <reason>".  A pane that holds
  // several programs is written as numbered files, as exprgen generate names
  // the parts of a split: "out.c" gives out_001.c, out_002.c, ...  Gives
  // where they went: the path, or "folder/out_001.c to out_004.c".
  std::string SaveProgramTo(const std::string& path);
  // "word_plus_sbyte_to_sword_sweep.bas": the file name a saved program is
  // offered (a random program's adds its seed, "..._random_42.bas"), with
  // the extension of the language of the pane's program (".c").
  std::string DefaultProgramName() const;
  // The language chosen in the Target group.
  const exprgen::Language& SelectedLanguage() const;
  // The folder the last program was saved in (kept in the settings file).
  const std::string& ProgramFolder() const { return programFolder_; }
  void SetProgramFolder(const std::string& folder) { programFolder_ = folder; }
  // The check dialog's settings (port, rate, capture folder), kept here so
  // that they load and save whether or not the dialog was opened.
  std::map<exprgen::SettingsControls::WindowText, std::string>& CheckSettings() {
    return checkSettings_;
  }
  // A program of the pairs a check lists, into the code pane and onto the
  // clipboard as a run puts one; false when it could not be written.
  bool GenerateListedProgram(const exprgen::checker::ListedProgram& listed);

  // The run's progress: its planned size, then every pair, written or skipped.
  void PairsPlanned(exprgen::PairTotal total);
  void PairDone(std::uint64_t visited);

  // The parameter controls by id, shared by the run's environment and the
  // settings.  ParameterBox is null for the pattern's parameters, which have
  // no drop-down box of their own; ParameterValue/SetParameterValue reach all.
  QComboBox* ParameterBox(exprgen::Param param) const;
  std::string ParameterValue(exprgen::Param param) const;
  void SetParameterValue(exprgen::Param param, const std::string& text);
  QAbstractButton* FlagButton(exprgen::Flag flag) const;
  // Checks or unchecks under the radio selection rules (Qt alone refuses to
  // uncheck the checked button of an exclusive group).
  void SetFlagChecked(exprgen::Flag flag, bool checked);

  exprgen::RunState& State() { return state_; }
  exprgen::StopFlags& StopFlags() { return stopFlags_; }
  bool RunGoing() const { return runGoing_; }
  const exprgen::IniFile* SettingsFile() const { return settingsFile_.get(); }

  // Shows the modal error box for a message, as every escaping error is shown.
  static void ShowErrorBox(const QString& message);

 signals:
  // After each line reaches a pane and before pending events are handled.
  void LineAdded(exprgen::Output output);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void BindEvents();
  // Places the four parts for the window's height (see the .cpp).
  void LayOutParts();
  void ClearPanes();
  // The device choice as the compiler radio rules leave it; shown enabled
  // only while the language reads it.
  void SetDeviceChoiceEnabled(bool enabled);
  void ShowDeviceChoice();
  // The items of a type or operator box, its text kept.
  void OfferTexts(QComboBox* box, std::span<const std::string_view> texts);
  // The language of the program in the code pane, or the chosen one.
  const exprgen::Language& PaneLanguage() const;
  bool ConfirmReplacingParts(const std::string& path, std::size_t parts);
  // After a run that made several programs: says where they are.
  void TellProgramsAside();
  void HandlePendingEvents();
  bool AskCloseWithoutSaving();
  void ShowProgress(std::uint64_t visited, std::chrono::steady_clock::time_point now);
  QWidget* ParameterWidget(exprgen::Param param) const;
  // Runs a handler; an error that escapes it is shown in the error box.
  template <typename Handler>
  bool Guarded(Handler&& handler);

  std::string settingsPath_;
  std::unique_ptr<exprgen::IniFile> settingsFile_;
  exprgen::RunState state_;
  exprgen::StopFlags stopFlags_;
  bool shown_ = false;
  bool runGoing_ = false;
  int smallestParameterHeight_ = 0;
  std::chrono::steady_clock::time_point lastEventPass_;
  std::chrono::steady_clock::time_point runStarted_;
  std::chrono::steady_clock::time_point lastProgress_;
  exprgen::PairTotal runPairs_ = 0;
  // One check dialog, made at the first click and kept with its results.
  QPointer<CheckDialog> checkDialog_;
  // Likewise the Run on Target dialog, and the parameters it reads.
  QPointer<RunDialog> runDialog_;
  std::unique_ptr<exprgen::SettingsControls> runParameters_;
  QPointer<CampaignDialog> campaignDialog_;
  // The box whose text an integer error quoted; it takes the focus once the
  // error box is closed.
  QWidget* focusAfterError_ = nullptr;
  // The last close request could not save the settings.
  bool closeSaveFailed_ = false;
  std::string programFolder_;
  std::map<exprgen::SettingsControls::WindowText, std::string> checkSettings_{
      {exprgen::SettingsControls::WindowText::CheckBaud, "9600"},
      {exprgen::SettingsControls::WindowText::RunCapture, "output"},
      {exprgen::SettingsControls::WindowText::RunBaud, "9600"}};
  // The last text set into each parameter control: as shown, and its bytes.
  std::map<exprgen::Param, std::pair<QString, std::string>> setTexts_;
  bool deviceChoiceEnabled_ = true;
  // The language of the run that filled the code pane.
  const exprgen::Language* paneLanguage_ = nullptr;
};

// The program's one window.
extern TForm1* Form1;

// The window's first geometry (client area) for a screen's available area:
// the design's when it fits there with its frame, else shortened (the code
// pane gives the height up) and moved onto the screen, never below `smallest`.
QRect FirstWindowGeometry(const QRect& available, const QSize& smallest);

// The error box text: the message, with "." appended when its last character
// sorts after ".".
QString ErrorBoxText(const std::string& message);
