#pragma once

/*
 * Run on Target: the window's parameters made into programs, each built,
 * loaded, captured and checked on the target by the run loop library
 * (runner/), part after part, without the window ever waiting.
 *
 * Run writes the parts into the work folder (runner::WriteParts, as `exprgen
 * run` does), then starts a runner::RunLoop on a QtRunHost: the commands run
 * as QProcess, a port capture reads a QSerialPort, the loop's wake-ups are a
 * QTimer.  The dialog is the loop's observer: each step's output goes into
 * the log pane as it comes, as a terminal would show it, a status line per
 * part follows it, the progress line says which part and step run and how
 * many pairs were checked, and the results of all parts together fill the
 * check dialog's own table model and pair plane, with the run report's
 * totals above them.  Stop ends the running step (a second Stop kills it);
 * what was captured is still checked.
 * Closing the dialog ends a run at once.
 *
 * The steps (RunStepsEditor) are kept in the window's settings; steps that
 * are empty or a core's recipe follow the run's core when the language has
 * recipes (C), and Recipe fills them on request.
 */

#include <QDialog>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checker/checker.h"
#include "runner/parts.h"
#include "runner/run_loop.h"
#include "settings/settings_controls.h"
#include "window/check_table.h"
#include "window/run_button_bar.h"

class PairPlane;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QtRunHost;
class RunStepsEditor;

class RunDialog : public QDialog, public RunButtonBar, private exprgen::runner::RunObserver {
  Q_OBJECT

 public:
  using WindowTexts = std::map<exprgen::SettingsControls::WindowText, std::string>;

  // parameters: the run's parameters, read when Run is clicked; settings:
  // where the steps are kept.  Both must outlive the dialog.
  RunDialog(exprgen::SettingsControls& parameters, WindowTexts& settings,
            QWidget* parent = nullptr);
  ~RunDialog() override;

  RunStepsEditor* Steps;
  QTabWidget* Tabs;
  QPlainTextEdit* LogPane;
  QLabel* SummaryLabel;
  QTableView* FailureTable;
  CheckTableModel* FailureModel;
  PairPlane* Plane;

  // Brings the steps up to date with the settings and the run's core.
  void Prepare();
  // Starts a run; false (the message line says why) when it cannot start.
  bool Run();
  void Stop();
  bool Running() const { return loop_ != nullptr && !loop_->Finished(); }
  // The last run's result, once it has finished.
  const exprgen::runner::RunResult* Result() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnStepStarted(const exprgen::runner::PartResult& part, exprgen::runner::Step step) override;
  void OnOutput(const exprgen::runner::PartResult& part, exprgen::runner::Step step,
                std::string_view bytes) override;
  void OnFailure(const exprgen::runner::PartResult& part,
                 const exprgen::checker::Failure& failure) override;
  void OnProgress() override;
  void OnPartDone(const exprgen::runner::PartResult& part) override;
  void OnFinished(const exprgen::runner::RunResult& result) override;

  void Log(const QString& text);
  // A step's output as a terminal would show it (terminal_text.h): a line
  // that a carriage return sends back to its start is replaced by what
  // follows.
  void LogOutput(std::string_view bytes);
  void ShowProgress();
  void UpdateButtons();
  // A part's row, its pair counted among all the run's pairs.
  CheckRow InRun(CheckRow row, const exprgen::runner::PartResult& part) const;

  exprgen::SettingsControls& parameters_;
  WindowTexts& settings_;
  std::optional<exprgen::runner::WorkFolder> folder_;
  // The pairs of the parts before each part, and all the run's operands.
  std::vector<std::size_t> firstPair_;
  std::vector<exprgen::checker::Program> programs_;
  std::vector<CheckRow> doneRows_;  // of the parts that have ended
  bool writing_ = false;            // the parts are being written
  QString step_;
  // The step's output so far ended inside an escape sequence, or on a CR.
  std::string terminalHeld_;
  bool lineReturned_ = false;
  // The loop is destroyed before its host, which then ends what still runs.
  std::unique_ptr<QtRunHost> host_;
  std::unique_ptr<exprgen::runner::RunLoop> loop_;
};
