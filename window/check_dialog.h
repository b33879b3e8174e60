#pragma once

/*
 * The check of what a target printed, in a dialog of its own beside the main
 * window.
 *
 * A check takes a program (the code pane's, read when the check starts, or
 * one opened from a file) and a capture: opened from a file, pasted from the
 * clipboard, or read live from a serial port.  A file or a paste is judged at
 * once.  A run made of parts (a campaign's combination) is judged as one
 * program and one capture, each the parts' back to back.  A live capture is
 * fed to an exprgen::checker::Checker as the port's readyRead delivers it, on
 * the window's own thread; the checker reports each pair's status as its line
 * arrives, which goes straight into the plane's picture, and a timer brings
 * the summary, the message and the table up to date ten times a second.
 * Stop, or a port that goes away, ends the capture: the checker settles what
 * it held back and the table is built again from the finished result, missing
 * pairs included.
 *
 * A live capture ends by itself with the line of the program's last pair,
 * as `exprgen check --port` does.  Every byte that arrives is written at once
 * to a file of its own in the capture folder, so nothing read is lost however
 * the program ends, and is kept in memory too, so the capture can be saved
 * at any time; closing the dialog or the main window while reading asks
 * first.  The report (checker::ReportText, with the capture, the program and
 * the time of the check) can be copied or saved at any time too, during a
 * live run as if the capture ended at that moment.  Errors (a file that
 * cannot be read, a port that cannot be opened or goes away) are told in the
 * dialog's message line; modal boxes are the file choosers and the question
 * on close.
 *
 * Reduce... hands a failing C program to a ReduceDialog (reduce_dialog.h):
 * the same reduction and reproducer folder as `exprgen reduce`.
 *
 * The port, its rate and the capture folder are the window's settings: the
 * dialog reads and writes them in the map the main window saves.
 */

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checker/check_report.h"
#include "checker/checker.h"
#include "checker/failure_program.h"
#include "settings/settings_controls.h"
#include "window/check_table.h"

class PairPlane;
class QCheckBox;
class QComboBox;
class QFile;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSerialPort;
class QTableView;
class ReduceDialog;

class CheckDialog : public QDialog {
  Q_OBJECT

 public:
  using WindowTexts = std::map<exprgen::SettingsControls::WindowText, std::string>;
  // Writes a program of listed pairs into the code pane and onto the
  // clipboard, as a run does; false when it could not.
  using ProgramSink = std::function<bool(const exprgen::checker::ListedProgram&)>;

  // codePaneProgram gives the code pane's program as the clipboard takes it.
  // The dialog takes its parent's font.
  explicit CheckDialog(std::function<QByteArray()> codePaneProgram, QWidget* parent = nullptr);
  ~CheckDialog() override;

  // The settings the dialog keeps (port, rate, capture folder); they must
  // outlive it.  Without them it keeps its own.
  void UseSettings(WindowTexts* settings);
  void SetProgramSink(ProgramSink sink) { programSink_ = std::move(sink); }
  // Saves what the sink wrote (every program, when it made several) to
  // numbered files or the one file, and gives where it went; throws
  // AppError.  Without one the code pane's text is written to the path.
  using ProgramSaver = std::function<std::string(const std::string& path)>;
  void SetProgramSaver(ProgramSaver saver) { programSaver_ = std::move(saver); }
  // When a check begins, for the report; the clock by default.
  std::function<std::time_t()> clock = [] { return std::time(nullptr); };
  // Where a live capture's file goes when the settings name no folder.
  static QString DefaultCaptureFolder();
  // The dialog's first size on a screen of this available size: wide enough
  // for the table's columns where the screen allows, within it otherwise.
  static QSize FirstSize(const QSize& available);

  // Program.
  QRadioButton* CodePaneProgramRadioButton;
  QRadioButton* FileProgramRadioButton;
  QLineEdit* ProgramFileEdit;  // the opened file's path, read-only
  QPushButton* OpenProgramButton;
  // Capture.
  QPushButton* OpenCaptureButton;
  QPushButton* PasteButton;
  QPushButton* SaveCaptureButton;
  QComboBox* PortComboBox;  // the ports found, or a device path typed in
  QPushButton* RefreshPortsButton;
  QComboBox* BaudComboBox;
  QLabel* FrameLabel;
  QPushButton* StartButton;
  QPushButton* StopButton;
  QLabel* CaptureFolderLabel;  // where live captures are written
  QPushButton* CaptureFolderButton;
  QCheckBox* StrictCheckBox;  // wrapped values count as failures
  // Results.
  QLabel* PairsValueLabel;
  QLabel* LinesValueLabel;
  QLabel* PassedValueLabel;
  QLabel* WrappedValueLabel;
  QLabel* FailedValueLabel;
  QLabel* CorruptValueLabel;
  QLabel* UnreadableValueLabel;
  QLabel* MissingValueLabel;
  QLabel* RestartsValueLabel;
  QLabel* UnmatchedValueLabel;
  QLabel* VerdictValueLabel;
  QLabel* MessageLabel;
  QTableView* FailureTable;
  CheckTableModel* FailureModel;
  PairPlane* Plane;
  QComboBox* FailureChoiceComboBox;  // which pairs the program of failures takes
  QPushButton* FailureProgramButton;
  QPushButton* ReduceButton;  // the failing C program cut down to a reproducer
  QPushButton* CopyReportButton;
  QPushButton* SaveReportButton;
  QPushButton* CloseButton;

  // What the buttons do once a file is chosen.  Each tells the outcome in the
  // message line; false when it could not be done.
  bool OpenProgramFile(const QString& path);
  void UseCodePaneProgram();
  bool OpenCaptureFile(const QString& path);
  // A run whose programs are parts (a campaign's combination), checked as
  // one: the parts' programs one after the other against their captures one
  // after the other, so that every pair keeps its place among all the
  // run's, and summary, table and picture are those of the whole run.  A
  // part without a capture (empty) printed nothing: its pairs are missing.
  struct Part {
    QString program;
    QString capture;
  };
  bool OpenParts(const std::vector<Part>& parts);
  void PasteClipboard();
  // Judges a whole capture; origin says where it came from ("the clipboard").
  bool CheckCapture(const QByteArray& bytes, const QString& origin);
  // Opens the port named in PortComboBox at the rate in BaudComboBox.
  bool StartLive();
  void StopLive();
  bool SaveCapture(const QString& path);
  bool SaveReport(const QString& path);
  void CopyReport();
  // The chosen pairs as a program in the code pane and on the clipboard,
  // then a file chooser offers to save it.
  bool ProgramOfFailures();
  // The checked C program's failure reduced, as `exprgen reduce` does, in a
  // ReduceDialog of the check dialog's own: the run's part when the program
  // came from a run's folder (its report.json beside it, or a combination's
  // parts), the program itself otherwise (the code pane's is first saved in
  // the capture folder).  False (the message line says why) when there is
  // nothing to reduce; the reducer shows how it goes and where it wrote.
  bool Reduce(double timeLimitSeconds = 600);
  ReduceDialog* Reducer() const { return reducer_; }
  // Asks, while a capture is live, whether to stop reading so that the
  // program can quit; true when it may (reading has then stopped).
  bool MayQuit();
  // The name a save of the report, the capture or the program of failures
  // is offered: "word_plus_word_to_word_report.txt".
  QString OfferedName(const QString& what, const QString& suffix) const;

  bool LiveRunning() const { return port_ != nullptr; }
  // Every byte of the capture that was checked or is being read.
  const QByteArray& CaptureBytes() const { return raw_; }
  bool HasCheck() const { return checker_ != nullptr; }
  // The report of the check, as if the capture ended now; empty before any check.
  std::string Report() const;
  const exprgen::checker::ReportContext& Context() const { return context_; }
  // The file a live capture is written to as it arrives; empty before one.
  const QString& CaptureFile() const { return captureFilePath_; }
  exprgen::checker::Summary CurrentSummary() const;
  // The device that Start opens for the text in PortComboBox.
  QString PortLocation() const;
  void RefreshPorts();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Writes a save whole or not at all; a failure is told in the message line.
  bool WriteWhole(const QString& path, std::string_view bytes);
  // Brings a live capture's lines to the picture and the table
  // (check_dialog_sources.cpp, with the capture's sources).
  class LiveObserver;

  static std::string_view View(const QByteArray& bytes);
  static QString BytesText(qint64 count);
  static QString Number(std::uint64_t value);
  // The whole file, or an error text.
  static std::optional<QByteArray> ReadFileBytes(const QString& path, QString& error);

  void BuildControls();
  void BindEvents();
  bool BeginCheck();
  void Feed(const QByteArray& bytes);
  void FinishCheck();
  // Ends a live capture; lost when the line went away rather than Stop.
  void EndLive(const QString& headline, bool lost);
  void PortFailed(const QString& reason);
  void Refresh();
  void ShowSummary(const exprgen::checker::Summary& summary, bool final);
  void UpdateButtons();
  void SetMessage(const QString& text, bool error = false);
  QString ProgramOrigin() const;
  QString AfterCheckNote() const;
  std::optional<exprgen::checker::CheckResult> ResultSoFar() const;
  // A save file chooser named for tests, offering a name with its suffix.
  QString ChooseSaveFile(const char* name, const QString& caption, const QString& offered,
                         const QString& filter);
  std::string Setting(exprgen::SettingsControls::WindowText key) const;
  void SetSetting(exprgen::SettingsControls::WindowText key, const std::string& value);
  QString CaptureFolder() const;
  void ShowCaptureFolder();
  bool OpenCaptureFileForLive(QString& error);
  void SelectRowsOfPairs(const std::vector<std::size_t>& pairs);
  void MarkSelectedPairs();

  std::function<QByteArray()> codePaneProgram_;
  std::optional<QByteArray> programFile_;
  QString programFilePath_;
  QString programName_;  // as the report and the messages name it: the path, or the parts
  QString partsFolder_;  // the folder of the parts OpenParts checked as one; empty otherwise

  // Declared before the checker, which refers to it.
  std::unique_ptr<exprgen::checker::Program> program_;
  QString programNote_;  // what the check was made against
  std::unique_ptr<exprgen::checker::Checker> checker_;
  std::unique_ptr<exprgen::checker::CheckObserver> observer_;  // a live capture's
  std::optional<exprgen::checker::CheckResult> result_;        // once the capture ended
  QByteArray raw_;
  QString captureOrigin_;
  exprgen::checker::ReportContext context_;
  WindowTexts ownSettings_;
  WindowTexts* settings_ = &ownSettings_;
  ProgramSink programSink_;
  ProgramSaver programSaver_;
  std::unique_ptr<QFile> captureFile_;
  QString captureFilePath_;
  bool captureFileFailed_ = false;

  QSerialPort* port_ = nullptr;
  QString portText_;
  ReduceDialog* reducer_ = nullptr;
  QTimer refreshTimer_;
  bool dirty_ = false;
  std::vector<CheckRow> pendingRows_;
  std::size_t liveRows_ = 0;
};
