// The window's Reduce...: the command line's reduction, its runs on the
// window's event loop (reduce_dialog.h says how).
#include "window/reduce_dialog.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "generator/error.h"
#include "window/qt_run_host.h"

namespace {

namespace runner = exprgen::runner;

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

QPushButton* MakeButton(const QString& text, const char* name) {
  auto* button = new QPushButton(text);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

ReduceDialog::ReduceDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ReduceDialog"));
  setWindowTitle(QStringLiteral("Reduce"));
  WhatLabel = new QLabel;
  WhatLabel->setObjectName(QStringLiteral("WhatLabel"));
  WhatLabel->setWordWrap(true);
  StepLabel = new QLabel;
  StepLabel->setObjectName(QStringLiteral("StepLabel"));
  Busy = new QProgressBar;
  Busy->setObjectName(QStringLiteral("Busy"));
  // This range shows a still bar; Start sets it to 0 to 0, which Qt draws as a moving busy bar.
  Busy->setRange(0, 1);
  Busy->setTextVisible(false);
  LogPane = new QPlainTextEdit;
  LogPane->setObjectName(QStringLiteral("LogPane"));
  LogPane->setReadOnly(true);
  LogPane->setLineWrapMode(QPlainTextEdit::NoWrap);
  FolderLabel = new QLabel;
  FolderLabel->setObjectName(QStringLiteral("FolderLabel"));
  FolderLabel->setWordWrap(true);
  FolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  OpenReportButton = MakeButton(QStringLiteral("Open REPORT.md"), "OpenReportButton");
  OpenFolderButton = MakeButton(QStringLiteral("Open Folder"), "OpenFolderButton");
  CancelButton = MakeButton(QStringLiteral("Cancel"), "CancelButton");
  CancelButton->setToolTip(
      QStringLiteral("Ends the search with the fewest pairs that failed so far, and writes the "
                     "reproducer from them."));
  CloseButton = MakeButton(QStringLiteral("Close"), "CloseButton");

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OpenReportButton);
  buttons->addWidget(OpenFolderButton);
  buttons->addStretch(1);
  buttons->addWidget(CancelButton);
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(WhatLabel);
  layout->addWidget(Busy);
  layout->addWidget(StepLabel);
  layout->addWidget(LogPane, 1);
  layout->addWidget(FolderLabel);
  layout->addLayout(buttons);
  resize(640, 420);

  openUrl_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  connect(CancelButton, &QPushButton::clicked, this, &ReduceDialog::Cancel);
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
  connect(OpenReportButton, &QPushButton::clicked, this, [this] {
    if (outcome_) Open(Text((outcome_->folder / "REPORT.md").string()));
  });
  connect(OpenFolderButton, &QPushButton::clicked, this, [this] {
    if (outcome_) Open(Text(outcome_->folder.string()));
  });
  UpdateButtons();
}

ReduceDialog::~ReduceDialog() = default;

// Clears what the last reduction left and queues Work. running_ is set here and not in Work, so a
// second Start is refused and a Cancel is counted even before Work has begun.
bool ReduceDialog::Start(exprgen::reduce::ReduceRequest request, const QString& what) {
  if (running_) return false;
  request_ = std::move(request);
  outcome_.reset();
  error_.clear();
  cancels_ = 0;
  closeWhenEnded_ = false;
  running_ = true;
  WhatLabel->setText(
      QStringLiteral("Reducing %1 into %2").arg(what, Text(request_.output.string())));
  LogPane->clear();
  FolderLabel->clear();
  StepLabel->setText(QStringLiteral("Starting"));
  Busy->setRange(0, 0);
  UpdateButtons();
  // Not inside the click that asked for it: the reduction waits for its
  // runs in event loops of its own, and the click's handler should return.
  QTimer::singleShot(0, this, &ReduceDialog::Work);
  return true;
}

// Does not return until the reduction is over; the window stays alive because Run serves events
// during each run. Exceptions are turned into text here, as they must not pass through Qt's event
// loop, and Ended then follows on every one of these paths.
void ReduceDialog::Work() {
  try {
    // The dialog passes itself as the host, so the reduction calls back into Run, StopAsked and
    // Say.
    outcome_ = exprgen::reduce::ReducePart(request_, *this);
  } catch (const exprgen::AppError& error) {
    error_ = Text(error.Message());
  } catch (const std::exception& error) {
    error_ = Text(error.what());
  }
  Ended();
}

void ReduceDialog::Ended() {
  // Cleared first, because UpdateButtons and closeEvent read it: were it still true, the close at
  // the end would be ignored and taken for another Cancel.
  running_ = false;
  Busy->setRange(0, 1);
  Busy->setValue(1);
  if (!error_.isEmpty()) {
    StepLabel->setText(QStringLiteral("Not reduced: %1").arg(error_));
  } else if (!outcome_ || outcome_->folder.empty()) {
    // Without a folder there is no reproducer: the outcome's own error is shown if it has one, and
    // otherwise the end is put down to a cancel.
    StepLabel->setText(outcome_ && !outcome_->error.empty()
                           ? QStringLiteral("Not reduced: %1").arg(Text(outcome_->error))
                           : QStringLiteral("Cancelled before anything was reduced"));
  } else {
    const std::size_t pairs = outcome_->pairs;
    // A minimal result is called that even if a cancel came as well; one that is neither minimal
    // nor stopped counts as out of time. One minimal pair reads "Reduced to 1 pair (the fewest
    // that fail the same way)".
    QString how = outcome_->minimal   ? QStringLiteral("the fewest that fail the same way")
                  : outcome_->stopped ? QStringLiteral("cancelled: the fewest so far")
                                      : QStringLiteral("out of time: the fewest so far");
    StepLabel->setText(QStringLiteral("Reduced to %1 %2 (%3)")
                           .arg(pairs)
                           .arg(pairs == 1 ? QStringLiteral("pair") : QStringLiteral("pairs"))
                           .arg(how));
    FolderLabel->setText(QStringLiteral("Reproducer in %1").arg(Text(outcome_->folder.string())));
  }
  UpdateButtons();
  emit Finished();
  // Carries out a close that closeEvent put off, after the listeners of Finished have had their
  // turn.
  if (closeWhenEnded_) close();
}

void ReduceDialog::Cancel() {
  if (!running_) return;
  // The count alone carries a cancel that comes between two runs, when loop_ is null: StopAsked
  // answers true from the first one on.
  ++cancels_;
  StepLabel->setText(cancels_ == 1 ? QStringLiteral("Cancelling: keeping the fewest pairs so far")
                                   : QStringLiteral("Cancelling"));
  // The first ends the trial under way; the reduction then runs only what
  // writes the reproducer, which a second one ends as well.
  if (loop_ != nullptr && !loop_->Finished()) loop_->Stop();
}

void ReduceDialog::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The dialog must outlive Work, which may be waiting further up the call stack, so the close
    // is only noted here and Ended makes up for it. Closing again while it still runs counts as a
    // second Cancel.
    closeWhenEnded_ = true;
    Cancel();
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Lets the reduction treat a run as a plain blocking call: the run is started, events are served
// until OnFinished quits the nested event loop, and the result is returned.
runner::RunResult ReduceDialog::Run(runner::RunPlan plan) {
  // The loop goes before its host, which then ends what still runs.
  QtRunHost host;
  runner::RunLoop loop(std::move(plan), host, *this);
  host.Bind(loop);
  QEventLoop events;
  runEnded_ = [&events] { events.quit(); };
  loop_ = &loop;
  loop.Start();
  // A run can end inside Start, and a quit sent before exec has no effect, so waiting then would
  // never end.
  if (!loop.Finished()) events.exec();
  // Both this and runEnded_ refer to locals of this call, so they are cleared before it returns;
  // Cancel would otherwise reach a loop that is gone.
  loop_ = nullptr;
  runEnded_ = nullptr;
  runner::RunResult result = loop.Result();
  // The application is quitting (its event loops no longer run): the run
  // ends here, its commands with its host, and so does the reduction.
  if (!loop.Finished()) {
    // Two is the count that a second Cancel leaves, so StopAsked holds for the remainder of the
    // reduction.
    cancels_ = 2;
    result.stopped = true;
  }
  return result;
}

void ReduceDialog::OnFinished(const runner::RunResult&) {
  // Only quits the nested event loop. Run reads the result after that, once the run loop's own
  // call has returned.
  if (runEnded_) runEnded_();
}

void ReduceDialog::OnStepStarted(const runner::PartResult& part, runner::Step step) {
  StepLabel->setText(QStringLiteral("%1 %2").arg(
      step == runner::Step::Build ? QStringLiteral("Building") : QStringLiteral("Running"),
      Text(part.program)));
}

void ReduceDialog::Say(const std::string& line) {
  LogPane->appendPlainText(Text(line));
}

void ReduceDialog::UpdateButtons() {
  // outcome_ is empty after an exception, and a reduction cancelled early may have no folder; the
  // Open buttons stay off in both cases.
  const bool written = !running_ && outcome_ && !outcome_->folder.empty();
  OpenReportButton->setEnabled(written);
  OpenFolderButton->setEnabled(written);
  CancelButton->setEnabled(running_);
}

bool ReduceDialog::Open(const QString& path) {
  // The path is looked up first, so a reproducer that has since been moved or deleted is reported
  // here and not handed to the desktop. The message takes the place of the result in StepLabel.
  if (QFileInfo::exists(path) && openUrl_(QUrl::fromLocalFile(path))) return true;
  StepLabel->setText(QStringLiteral("Unable to open %1").arg(path));
  return false;
}
