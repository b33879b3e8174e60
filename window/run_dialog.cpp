/*
 * Writes the programs for the window's parameters into a work folder, has a run loop build and
 * load them, and shows the log, the failures and the state of each pair as the run goes on. Run
 * does the writing itself and then hands the loop a plan; from there the loop works through host_
 * and reports back through the On methods. The programs are read back after writing, so that
 * firstPair_ can place one part's pairs among those of the whole run. The loop is kept after its
 * end, because Result and ShowProgress still read from it.
 */
#include "window/run_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <filesystem>

#include "generator/error.h"
#include "runner/recipe.h"
#include "runner/run_report.h"
#include "window/pair_plane.h"
#include "window/qt_run_host.h"
#include "window/run_steps_editor.h"
#include "window/terminal_text.h"

namespace runner = exprgen::runner;
namespace checker = exprgen::checker;

namespace {

// The bytes are taken as UTF-8; invalid ones show as replacement characters.
QString Bytes(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

checker::Program ReadProgram(const std::filesystem::path& path) {
  QFile file(QString::fromStdString(path.string()));
  // A file that cannot be opened gives a default Program and does not stop the run.
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray text = file.readAll();
  return checker::Program::Parse(
      std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

// Generation is quick but may be long: the window answers between pairs.
constexpr std::uint64_t kPairsBetweenEvents = 512;

}  // namespace

RunDialog::RunDialog(exprgen::SettingsControls& parameters, WindowTexts& settings, QWidget* parent)
    : QDialog(parent),
      parameters_(parameters),
      settings_(settings),
      host_(std::make_unique<QtRunHost>()) {
  setObjectName(QStringLiteral("RunDialog"));
  setWindowTitle(QStringLiteral("Run on Target"));
  Steps = new RunStepsEditor(this);
  QHBoxLayout* buttons = MakeRunButtons(
      *this, *Steps, parameters_, [this] { Run(); }, [this] { Stop(); });

  Tabs = new QTabWidget(this);
  LogPane = new QPlainTextEdit;
  LogPane->setObjectName(QStringLiteral("LogPane"));
  LogPane->setReadOnly(true);
  LogPane->setLineWrapMode(QPlainTextEdit::NoWrap);
  LogPane->setMaximumBlockCount(20000);  // a chatty step cannot fill the memory
  Tabs->addTab(LogPane, QStringLiteral("Log"));
  auto* results = new QWidget;
  SummaryLabel = new QLabel;
  SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
  SummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FailureModel = new CheckTableModel(this);
  FailureTable = new QTableView;
  FailureTable->setObjectName(QStringLiteral("RunFailureTable"));
  FailureTable->setModel(FailureModel);
  FailureTable->setSortingEnabled(true);
  FailureTable->verticalHeader()->hide();
  FailureTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  FitCheckColumns(*FailureTable);
  Plane = new PairPlane;
  Plane->setObjectName(QStringLiteral("RunPlane"));
  auto* split = new QSplitter;
  split->addWidget(FailureTable);
  split->addWidget(Plane);
  auto* resultsLayout = new QVBoxLayout(results);
  resultsLayout->addWidget(SummaryLabel);
  resultsLayout->addWidget(split, 1);
  Tabs->addTab(results, QStringLiteral("Results"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Steps);
  layout->addLayout(buttons);
  layout->addWidget(MessageLabel);
  layout->addWidget(Tabs, 1);
  resize(820, 600);

  // The steps go into the settings as they are edited, so a window closed
  // with the dialog open keeps them.
  Steps->OnEdited([this] { Steps->Save(settings_); });
  Prepare();
}

RunDialog::~RunDialog() = default;

void RunDialog::Prepare() {
  // An open dialog shows the steps being edited.
  if (!isVisible()) Steps->Load(settings_);
  const std::optional<runner::Recipe> recipe = runner::RecipeForRun(parameters_);
  // A recipe may replace only empty steps or steps that are themselves a recipe, so steps the user
  // wrote are kept. During a run they are left alone as well.
  if (recipe && !Running() && Steps->EmptyOrSomeRecipe()) Steps->Fill(*recipe);
  UpdateButtons();
}

void RunDialog::UpdateButtons() {
  // writing_ has to count too, as there is no loop yet while Run writes the programs.
  const bool busy = Running() || writing_;
  EnableRunButtons(busy, parameters_);
  Steps->setEnabled(!busy);
}

void RunDialog::Log(const QString& text) {
  QScrollBar* bar = LogPane->verticalScrollBar();
  // Measured before the insertion, which moves the maximum. The view follows new text only if it
  // was at the end, so a user who has scrolled back to read is not pulled away.
  const bool atEnd = bar->value() == bar->maximum();
  // A cursor of its own leaves the user's selection alone, and insertText adds to the last line
  // where appendPlainText would begin a new one.
  QTextCursor cursor(LogPane->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  if (atEnd) bar->setValue(bar->maximum());
}

// Returns true once the loop has been started, not when the run has ended; false if a run or its
// writing is under way, or if the steps, the folder or the programs give an error, which is then
// shown in the message line.
bool RunDialog::Run() {
  if (Running() || writing_) return false;
  Steps->Save(settings_);
  RunStepsEditor::Steps steps;
  try {
    steps = Steps->Read();
    folder_.reset();  // its lock, before the folder is locked again
    folder_ = steps.folder.empty() ? runner::WorkFolder::Temporary()
                                   : runner::WorkFolder::Kept(steps.folder);
  } catch (const exprgen::AppError& error) {
    SetMessage(QString::fromStdString(error.Message()), true);
    return false;
  }
  // From here until the new run ends, Result gives null.
  loop_.reset();
  LogPane->clear();
  FailureModel->SetRows({});
  doneRows_.clear();
  SummaryLabel->clear();
  Tabs->setCurrentWidget(LogPane);
  SetMessage(QStringLiteral("Writing the programs into %1")
                 .arg(QString::fromStdString(folder_->Path().string())));

  runner::PartsWritten written;
  // Set before WriteParts, whose hook serves events: whatever runs in them must find the dialog
  // busy.
  writing_ = true;
  UpdateButtons();
  try {
    runner::PartsHooks hooks;
    // Painting and timers go on (a live check's port, too); clicks wait,
    // so nothing closes this dialog or the window while it writes.
    hooks.pairDone = [](std::uint64_t visited) {
      if (visited % kPairsBetweenEvents == 0)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      return true;
    };
    written = runner::WriteParts(parameters_, folder_->Path(), "\r\n", hooks);
  } catch (const exprgen::AppError& error) {
    // Cleared before UpdateButtons, which would otherwise leave the steps and Run disabled after
    // the error.
    writing_ = false;
    UpdateButtons();
    SetMessage(QString::fromStdString(error.Message()), true);
    return false;
  }
  writing_ = false;
  for (const std::string& line : written.info)
    Log(QString::fromStdString(line) + QLatin1Char('\n'));
  if (const std::string removed = runner::RemovedText(written); !removed.empty()) {
    Log(QStringLiteral("removed %1, left by an earlier run\n")
            .arg(QString::fromStdString(removed)));
  }

  // Every part's pairs, one after the other, on one plane.
  programs_.clear();
  firstPair_.clear();
  std::vector<PairPlane::Operands> operands;
  for (const std::string& program : written.programs) {
    // Taken before the part's own pairs are added: with parts of 100 and 50 pairs the offsets are
    // 0 and 100. This list and programs_ are both indexed by the part's number minus one.
    firstPair_.push_back(operands.size());
    programs_.push_back(ReadProgram(folder_->Path() / program));
    const checker::Program& parsed = programs_.back();
    for (std::size_t i = 0; i < parsed.PairCount(); ++i) {
      operands.emplace_back(parsed.Pair(i).operand1, parsed.Pair(i).operand2);
    }
  }
  Plane->SetPairs(std::move(operands));

  runner::RunPlan plan;
  plan.folder = folder_->Path();
  plan.programs = written.programs;
  plan.build = std::move(steps.build);
  plan.load = std::move(steps.load);
  // A program named by a relative path is taken from the work folder, where
  // the commands run.
  plan.load.ResolveProgramFrom(plan.folder.string());
  if (plan.build) plan.build->ResolveProgramFrom(plan.folder.string());
  plan.loadInput = std::move(steps.loadInput);
  plan.capture = std::move(steps.capture);
  loop_ = std::make_unique<runner::RunLoop>(std::move(plan), *host_,
                                            static_cast<runner::RunObserver&>(*this));
  // Must come before Start, since the host drops the events of a command when no loop is bound.
  host_->Bind(*loop_);
  SetMessage(QStringLiteral("%1 in %2")
                 .arg(written.programs.size() == 1
                          ? QStringLiteral("1 part")
                          : QStringLiteral("%1 parts").arg(written.programs.size()),
                      QString::fromStdString(folder_->Path().string())));
  loop_->Start();
  UpdateButtons();
  ShowProgress();
  return true;
}

void RunDialog::Stop() {
  if (Running()) loop_->Stop();
}

// The pointer leads into loop_, so it holds only until the next Run replaces that loop or the
// dialog goes.
const runner::RunResult* RunDialog::Result() const {
  return loop_ != nullptr && loop_->Finished() ? &loop_->Result() : nullptr;
}

void RunDialog::closeEvent(QCloseEvent* event) {
  // Nothing is left running behind a closed dialog: the step is ended at once.
  if (Running()) {
    loop_->Stop();
    // The second call is for a step that is still running after the first.
    if (Running()) loop_->Stop();
  }
  QDialog::closeEvent(event);
}

void RunDialog::ShowProgress() {
  if (loop_ == nullptr) return;
  const runner::RunProgress now = loop_->Progress();
  // Reads, for instance, "part 2 of 3 loading, 120 pairs checked, 1 failure"; step_ holds the word
  // set by the last OnStepStarted, or "done" after the end.
  ProgressLabel->setText(
      QStringLiteral("part %1 of %2 %3, %4 pairs checked, %5 %6")
          .arg(now.part)
          .arg(now.parts)
          .arg(step_)
          .arg(now.lines)
          .arg(now.failures)
          .arg(now.failures == 1 ? QStringLiteral("failure") : QStringLiteral("failures")));
}

// Turns a row numbered within its part into one numbered within the run. If part 2 follows 100
// pairs, its pair 7 becomes 107, and the note "x" becomes "part 2; x".
CheckRow RunDialog::InRun(CheckRow row, const runner::PartResult& part) const {
  const std::size_t first = firstPair_[part.number - 1];
  // kNoPair is a marker and not a position; adding the offset would make it look like a real pair.
  if (row.firstPair != checker::kNoPair) row.firstPair += first;
  if (row.lastPair != checker::kNoPair) row.lastPair += first;
  const QString where = QStringLiteral("part %1").arg(part.number);
  row.notes = row.notes.isEmpty() ? where : where + QStringLiteral("; ") + row.notes;
  return row;
}

void RunDialog::OnStepStarted(const runner::PartResult& part, runner::Step step) {
  // Text held back from the last step's output, and a carriage return still waiting for its next
  // text, must not change this step's first line.
  terminalHeld_.clear();
  lineReturned_ = false;
  step_ = step == runner::Step::Build ? QStringLiteral("building") : QStringLiteral("loading");
  const runner::StepResult& result = step == runner::Step::Build ? part.build : part.load;
  Log(QStringLiteral("part %1: %2 %3\n")
          .arg(part.number)
          .arg(step == runner::Step::Build ? QStringLiteral("build:") : QStringLiteral("load:"),
               QString::fromStdString(runner::QuotedText(result.words))));
  ShowProgress();
}

void RunDialog::OnOutput(const runner::PartResult&, runner::Step, std::string_view bytes) {
  LogOutput(bytes);
}

// Shows a carriage return as a terminal would, with the text after it replacing the line. Output
// can be split anywhere, so lineReturned_ carries the state from one call to the next: "10%" and a
// CR, then "20%" in a later call, leaves only "20%".
void RunDialog::LogOutput(std::string_view bytes) {
  const std::string text = TerminalText(bytes, terminalHeld_);
  for (std::size_t from = 0;;) {
    const std::size_t cr = text.find('\r', from);
    // A CR at the very end leaves from equal to the text's size, which substr accepts and answers
    // with an empty piece.
    const std::string_view piece =
        std::string_view(text).substr(from, cr == std::string::npos ? cr : cr - from);
    if (!piece.empty()) {
      // A CR right before a line end leaves the line as it was.
      if (lineReturned_ && piece.front() != '\n') {
        QTextCursor cursor(LogPane->document());
        cursor.movePosition(QTextCursor::End);
        // Selects from the end back to the start of the last line, so only that line is removed.
        cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
      }
      lineReturned_ = false;
      Log(Bytes(piece));
    }
    if (cr == std::string::npos) break;
    // The line is removed only when more text comes, so the last state of a progress line stays
    // visible and a CR with a line feed after it loses nothing.
    lineReturned_ = true;
    from = cr + 1;
  }
}

void RunDialog::OnFailure(const runner::PartResult& part, const checker::Failure& failure) {
  // Shown at once while the part is still running; OnPartDone later replaces the table's rows with
  // those from doneRows_.
  FailureModel->AppendRows({InRun(RowOfFailure(failure), part)});
}

void RunDialog::OnProgress() {
  ShowProgress();
}

void RunDialog::OnPartDone(const runner::PartResult& part) {
  Log(Bytes(runner::StatusLine(part, loop_->Result().parts.size())));
  if (part.check) {
    const checker::Program& program = programs_[part.number - 1];
    for (CheckRow& row : RowsOfResult(*part.check, &program))
      doneRows_.push_back(InRun(std::move(row), part));
    const std::size_t first = firstPair_[part.number - 1];
    const auto& statuses = part.check->pairStatuses;
    // Bounded by the plane as well, because a program that could not be read back may have added
    // fewer pairs than the check has statuses for.
    for (std::size_t i = 0; i < statuses.size() && first + i < Plane->PairCount(); ++i) {
      Plane->SetStatus(first + i, statuses[i]);
    }
  }
  // doneRows_ gathers the rows of the parts done so far, so replacing the whole table keeps those
  // of earlier parts.
  FailureModel->SetRows(doneRows_);
  ShowProgress();
}

void RunDialog::OnFinished(const runner::RunResult& result) {
  // The report's closing lines: the parts by status, the pairs, the verdict.
  const std::string report = runner::ReportText(result);
  // Finds the last line that begins with "parts "; the 1 added below skips the line feed before
  // it. If there is no such line, the whole report is shown.
  const std::size_t totals = report.rfind("\nparts ");
  SummaryLabel->setText(
      Bytes(totals == std::string::npos ? report : report.substr(totals + 1)).trimmed());
  // Tidied before Unlock, while this run still holds the folder.
  const bool kept = folder_->Tidy(result);
  folder_->Unlock();
  const QString where = QString::fromStdString(folder_->Path().string());
  const QString verdict = runner::Passed(result) ? QStringLiteral("Every part passed")
                                                 : QStringLiteral("The run failed");
  // A stop replaces this text altogether, including an error added to it; otherwise the place of
  // the files is appended when some were kept.
  QString message = verdict;
  if (!result.error.empty()) message += QStringLiteral(": ") + QString::fromStdString(result.error);
  if (result.stopped)
    message = QStringLiteral("Stopped; everything so far is in %1").arg(where);
  else if (kept && folder_->IsTemporary())
    message += QStringLiteral("; the parts that did not pass are in %1").arg(where);
  else if (kept)
    message += QStringLiteral("; the files are in %1").arg(where);
  SetMessage(message, !runner::Passed(result));
  step_ = QStringLiteral("done");
  // Index 1 is the Results tab, the second one the constructor adds.
  Tabs->setCurrentIndex(1);
  // The loop is still inside this call: the buttons change once it returns.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // As this dialog is the context object, the queued call is dropped if the dialog is
        // destroyed first.
        UpdateButtons();
        ShowProgress();
      },
      Qt::QueuedConnection);
}
