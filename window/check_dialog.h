#pragma once

/*
 * The check of what a target printed, in a dialog of its own beside the main
 * window.
 *
 * A check takes a program (the code pane's, read when the check starts, or
 * one opened from a file) and a capture: opened from a file, pasted from the
 * clipboard, or read live from a serial port.  A file or a paste is judged at
 * once.  A live capture is fed to an exprgen::checker::Checker as the port's
 * readyRead delivers it, on the window's own thread; the checker reports each
 * pair's status as its line arrives, which goes straight into the plane's
 * picture, and a timer brings the summary, the message and the table up to
 * date ten times a second.  Stop, or a port that goes away, ends the capture:
 * the checker settles what it held back and the table is built again from
 * the finished result, missing pairs included.
 *
 * Every byte that arrives is kept, so the capture can be saved at any time;
 * the report (checker::ReportText) can be copied or saved at any time too,
 * during a live run as if the capture ended at that moment.  Errors (a file
 * that cannot be read, a port that cannot be opened or goes away) are told
 * in the dialog's message line; nothing here opens a modal box except the
 * file choosers.
 */

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check_table.h"
#include "checker.h"

class PairPlane;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSerialPort;
class QTableView;

class CheckDialog : public QDialog {
  Q_OBJECT

 public:
  // codePaneProgram gives the code pane's program as the clipboard takes it.
  explicit CheckDialog(std::function<QByteArray()> codePaneProgram, QWidget* parent = nullptr);
  ~CheckDialog() override;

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
  // Results.
  QLabel* PairsValueLabel;
  QLabel* LinesValueLabel;
  QLabel* PassedValueLabel;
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
  QPushButton* CopyReportButton;
  QPushButton* SaveReportButton;
  QPushButton* CloseButton;

  // What the buttons do once a file is chosen.  Each tells the outcome in the
  // message line; false when it could not be done.
  bool OpenProgramFile(const QString& path);
  void UseCodePaneProgram();
  bool OpenCaptureFile(const QString& path);
  void PasteClipboard();
  // Judges a whole capture; origin says where it came from ("the clipboard").
  bool CheckCapture(const QByteArray& bytes, const QString& origin);
  // Opens the port named in PortComboBox at the rate in BaudComboBox.
  bool StartLive();
  void StopLive();
  bool SaveCapture(const QString& path);
  bool SaveReport(const QString& path);
  void CopyReport();

  bool LiveRunning() const { return port_ != nullptr; }
  // Every byte of the capture that was checked or is being read.
  const QByteArray& CaptureBytes() const { return raw_; }
  bool HasCheck() const { return checker_ != nullptr; }
  // The report of the check, as if the capture ended now; empty before any check.
  std::string Report() const;
  exprgen::checker::Summary CurrentSummary() const;
  // The device that Start opens for the text in PortComboBox.
  QString PortLocation() const;
  void RefreshPorts();

 private:
  class LiveObserver;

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

  std::function<QByteArray()> codePaneProgram_;
  std::optional<QByteArray> programFile_;
  QString programFilePath_;

  // Declared before the checker, which refers to it.
  std::unique_ptr<exprgen::checker::Program> program_;
  QString programNote_;  // what the check was made against
  std::unique_ptr<exprgen::checker::Checker> checker_;
  std::unique_ptr<LiveObserver> observer_;
  std::optional<exprgen::checker::CheckResult> result_;  // once the capture ended
  QByteArray raw_;

  QSerialPort* port_ = nullptr;
  QString portText_;
  QTimer refreshTimer_;
  bool dirty_ = false;
  std::vector<CheckRow> pendingRows_;
  std::size_t liveRows_ = 0;
};
