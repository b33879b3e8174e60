#pragma once

/*
 * Reduce...: a failing part cut down to the fewest pairs that still fail the
 * same way, and its reproducer folder written, by the very reduction
 * `exprgen reduce` runs (reduce/reduction.h); the check dialog and a
 * campaign's marks open it.
 *
 * The reduction is one call that runs one program after another; each of
 * its runs is a runner::RunLoop on a QtRunHost, waited for in an event loop
 * of its own, so the window keeps painting and taking clicks while a trial
 * builds and loads.  The dialog is each run's observer (the step under way
 * in the progress line) and the reduction's host (its status lines into the
 * log pane).  Cancel keeps the best so far, as Ctrl+C does: the trial under
 * way stops, the search ends with the fewest pairs that failed, and the
 * reproducer is still written; a second Cancel stops what runs then too.
 * Closing the dialog while it runs is a Cancel; it closes once the
 * reduction has ended.  At the end the dialog says where the reproducer is
 * and offers to open its REPORT.md or its folder.
 */

#include <QDialog>
#include <QUrl>
#include <functional>
#include <optional>

#include "reduce/reduction.h"
#include "runner/run_loop.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class ReduceDialog : public QDialog,
                     private exprgen::reduce::TrialHost,
                     private exprgen::runner::RunObserver {
  Q_OBJECT

 public:
  explicit ReduceDialog(QWidget* parent = nullptr);
  ~ReduceDialog() override;

  QLabel* WhatLabel;        // the part being reduced
  QLabel* StepLabel;        // the step under way, or how it ended
  QProgressBar* Busy;       // moves while the reduction runs
  QPlainTextEdit* LogPane;  // the reduction's status lines
  QLabel* FolderLabel;      // where the reproducer is
  QPushButton* OpenReportButton;
  QPushButton* OpenFolderButton;
  QPushButton* CancelButton;
  QPushButton* CloseButton;

  // How Open REPORT.md and Open Folder show a file; the desktop's unless replaced.
  using OpenUrl = std::function<bool(const QUrl&)>;
  void SetOpenUrl(OpenUrl open) { openUrl_ = std::move(open); }

  // Begins the reduction as soon as the window's events are served; false
  // while one runs.  `what` names the part for people.
  bool Start(exprgen::reduce::ReduceRequest request, const QString& what);
  // Keeps the best so far; a second one stops the run under way too.
  void Cancel();
  bool Running() const { return running_; }
  // The last reduction's outcome, once it has ended; none while it runs.
  const std::optional<exprgen::reduce::ReduceOutcome>& Outcome() const { return outcome_; }

 signals:
  void Finished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  exprgen::runner::RunResult Run(exprgen::runner::RunPlan plan) override;
  bool StopAsked() const override { return cancels_ > 0; }
  void Say(const std::string& line) override;
  void OnStepStarted(const exprgen::runner::PartResult& part, exprgen::runner::Step step) override;
  void OnFinished(const exprgen::runner::RunResult& result) override;

  void Work();
  void Ended();
  void UpdateButtons();
  bool Open(const QString& path);

  exprgen::reduce::ReduceRequest request_;
  std::optional<exprgen::reduce::ReduceOutcome> outcome_;
  QString error_;
  bool running_ = false;
  bool closeWhenEnded_ = false;
  int cancels_ = 0;
  exprgen::runner::RunLoop* loop_ = nullptr;  // the run under way
  std::function<void()> runEnded_;            // leaves the run's event loop
  OpenUrl openUrl_;
};
