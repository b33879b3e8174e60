/*
 * Drives the check dialog through its real widgets and compares what it shows with answers found
 * another way: the checker library run over the same bytes, the command line program, or figures
 * worked out by hand. A typical test generates a program, lets a TargetSimulator turn it into a
 * capture with chosen faults, hands that over by clipboard, file or serial line, and reads the
 * labels, table, painted plane and report. One fixture reaches the dialog through the main window;
 * the other builds it alone at the end of a serial line. A modal box blocks the call that opens
 * it, so its answer has to be queued beforehand. Pair indexes in the code count from 0, while the
 * dialog shows them from 1.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "checker/check_report.h"
#include "checker/checker.h"
#include "settings/settings_controls.h"
#include "tests/support/program_run.h"
#include "tests/support/serial_line.h"
#include "tests/support/target_simulator.h"
#include "tests/support/temp_files.h"
#include "window/check_dialog.h"
#include "window/check_table.h"
#include "window/pair_plane.h"
#include "window/unit_main.h"

namespace {

using exprgen::Param;
using exprgen::checker::CheckCapture;
using exprgen::checker::CheckResult;
using exprgen::checker::PairStatus;
using exprgen::checker::Program;
using exprgen::checker::Summary;
using exprgen::support::GenerateProgram;
using exprgen::support::PacedWriter;
using exprgen::support::SerialLine;
using exprgen::support::Sweep;
using exprgen::support::TargetFaults;
using exprgen::support::TargetSimulator;
using exprgen::support::TempFolder;

// The length is passed along, so a zero byte inside the text, as in the noise some captures start
// with, is kept instead of ending the array.
QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}
// The way back from Bytes: the bytes are copied as they stand, zero bytes included, with no text
// decoding in between.
std::string String(const QByteArray& bytes) {
  return bytes.toStdString();
}

// The clipboard holding these bytes as its text, as a terminal leaves them.
void PutOnClipboard(const std::string& bytes) {
  // The clipboard takes ownership of the mime data, so it is not deleted here.
  auto* mime = new QMimeData;
  // Set as raw data rather than as a QString: noise such as F8 or FF is not valid UTF-8 and would
  // be altered by the conversion before the dialog saw it.
  mime->setData(QStringLiteral("text/plain"), Bytes(bytes));
  QGuiApplication::clipboard()->setMimeData(mime);
}

// What the dialog's summary shows, field by field.
std::map<std::string, std::string> ShownSummary(const CheckDialog& d) {
  // The keys are the same as in BatchSummary, so one comparison of the two maps covers the whole
  // summary and a mismatch prints all fields. A key added or renamed here has to change there too.
  return {{"pairs", d.PairsValueLabel->text().toStdString()},
          {"lines", d.LinesValueLabel->text().toStdString()},
          {"passed", d.PassedValueLabel->text().toStdString()},
          {"wrapped", d.WrappedValueLabel->text().toStdString()},
          {"failed", d.FailedValueLabel->text().toStdString()},
          {"corrupt", d.CorruptValueLabel->text().toStdString()},
          {"unreadable", d.UnreadableValueLabel->text().toStdString()},
          {"missing", d.MissingValueLabel->text().toStdString()},
          {"restarts", d.RestartsValueLabel->text().toStdString()},
          {"unmatched", d.UnmatchedValueLabel->text().toStdString()},
          {"verdict", d.VerdictValueLabel->text().toStdString()}};
}

// The same fields of a batch check, as the command line's report words them.
std::map<std::string, std::string> BatchSummary(const Summary& s) {
  // Plain decimal without group separators, the form in which the labels are expected to show
  // their counts.
  const auto n = [](std::uint64_t v) { return std::to_string(v); };
  // The verdict's wording is taken from the checker library, so the tests that compare summaries
  // do not repeat it.
  std::string verdict = exprgen::checker::FormatVerdict(s);
  // Cuts the prefix off by its length alone, without looking at it: "verdict: pass" loses nine
  // characters and leaves "pass", the form the dialog's label has.
  verdict.erase(0, std::string("verdict: ").size());
  // Without a program there is nothing to count pairs against, so the pairs and missing fields are
  // a dash, not a zero.
  return {{"pairs", s.hasProgram ? n(s.pairs) : "-"},
          {"lines", n(s.lines)},
          {"passed", n(s.passed)},
          {"wrapped", n(s.wrapped)},
          {"failed", n(s.failed)},
          {"corrupt", n(s.corrupt)},
          {"unreadable", n(s.unreadable)},
          {"missing", s.hasProgram ? n(s.missing) : "-"},
          {"restarts", n(s.restarts)},
          {"unmatched", n(s.unmatched)},
          {"verdict", verdict}};
}

// The table as (status, pair) texts, in the view's order.
std::vector<std::pair<std::string, std::string>> TableRows(const CheckDialog& d) {
  // Reads through the view's own model, so the rows come in whatever order the table is sorted at
  // the moment. Tests that compare a whole list rely on the table being sorted by pair.
  std::vector<std::pair<std::string, std::string>> rows;
  const QAbstractItemModel* model = d.FailureTable->model();
  for (int r = 0; r < model->rowCount(); ++r) {
    rows.emplace_back(
        model->index(r, CheckTableModel::StatusColumn).data().toString().toStdString(),
        model->index(r, CheckTableModel::PairColumn).data().toString().toStdString());
  }
  return rows;
}

// The row is a position in the current sort order, not a pair: the same row number may name
// another pair after the table has been sorted again.
std::string Cell(const CheckDialog& d, int row, int column) {
  return d.FailureTable->model()->index(row, column).data().toString().toStdString();
}

// The digits with some bits flipped, as wide as they were.
std::string Flipped(const std::string& digits, std::uint64_t mask) {
  // Reads the digits as hexadecimal and flips the bits set in the mask: "00F0" with 0x30 becomes
  // 0xC0 and is padded back to "00C0". Padding only widens, so the mask must not reach beyond the
  // digits' own width. Text that does not start with a hex digit makes stoull throw.
  const std::uint64_t value = std::stoull(digits, nullptr, 16) ^ mask;
  return QString::number(value, 16)
      .toUpper()
      .rightJustified(static_cast<qsizetype>(digits.size()), '0')
      .toStdString();
}

// A line whose operand 1 hex field is off by one digit: corrupt, and no pair prints it.
std::string Garbled(std::string line) {
  // The first "($" opens operand 1's hex field, so two further is its first digit. The line has to
  // contain that mark, as every print line used here does.
  const std::size_t at = line.find("($") + 2;
  // Swaps in another valid digit, so the line still has the form of a print line: "1($01)" becomes
  // "1($11)", whose decimal and hex values no longer agree.
  line[at] = line[at] == '0' ? '1' : '0';
  return line;
}

// The colour of each pair's mark in the plane as painted.
std::vector<QRgb> PaintedMarks(PairPlane& plane) {
  // Renders the widget off screen. Mark rectangles are in widget coordinates and are used directly
  // as image pixels, which holds at a device pixel ratio of 1.
  const QImage image = plane.grab().toImage();
  std::vector<QRgb> marks;
  for (std::size_t i = 0; i < plane.PairCount(); ++i) {
    const QPoint at = plane.MarkRect(i).center();
    // The alpha byte is dropped here and in Rgb, so that opaque and plain values compare equal.
    marks.push_back(image.pixel(at) & 0xFFFFFF);
  }
  return marks;
}

// The colour of a mark that stands for pairs of this status alone. Where pairs share a mark,
// BlendOfEachMark gives the colour to expect instead.
QRgb Rgb(PairStatus status) {
  return PairPlane::ColorOf(status).rgb() & 0xFFFFFF;
}

// The colour each pair's mark should have when pairs that share a mark mix
// their statuses' colours by their shares.
std::vector<QRgb> BlendOfEachMark(const PairPlane& plane, const std::vector<PairStatus>& statuses) {
  // Pairs whose marks have the same centre are drawn in the same place. The first loop gathers the
  // statuses found at each centre; the second gives every pair the mix of its own group, so pairs
  // that share a mark get equal colours.
  std::map<std::pair<int, int>, std::vector<PairStatus>> shared;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    const QPoint at = plane.MarkRect(i).center();
    shared[{at.x(), at.y()}].push_back(statuses[i]);
  }
  std::vector<QRgb> colours;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    const QPoint at = plane.MarkRect(i).center();
    const std::vector<PairStatus>& cell = shared.at({at.x(), at.y()});
    // The channels are summed apart, one share per pair, so a status held by two of three pairs
    // weighs twice as much as the other.
    int r = 0, g = 0, b = 0;
    for (PairStatus status : cell) {
      const QColor c = PairPlane::ColorOf(status);
      r += c.red();
      g += c.green();
      b += c.blue();
    }
    const int n = static_cast<int>(cell.size());
    // Adding half of n before dividing rounds to the nearest value: red values of 200, 0 and 0 sum
    // to 200, and (200 + 1) / 3 gives 67 where plain division gives 66. A mark with one pair keeps
    // its status's colour unchanged.
    colours.push_back(qRgb((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n) & 0xFFFFFF);
  }
  return colours;
}

// The time a check began is the check's own: reports are compared without it.
std::string WithoutTime(std::string report) {
  // Erases from the label to the end of its line but leaves the line break, so both reports keep
  // the same number of lines. A report without the label fails the test here, as the comparison
  // would otherwise lose its meaning unnoticed.
  const std::size_t at = report.find(exprgen::checker::kCheckTimeLabel);
  EXPECT_NE(at, std::string::npos) << report;
  if (at != std::string::npos) report.erase(at, report.find('\n', at) - at);
  return report;
}

// Answers the next modal box or file chooser once it is open, however long
// what comes before it takes (a sanitizer build is slow).
void Answer(const std::function<void(QWidget*)>& answer) {
  // Has to be called before the action that opens the box, because that action does not return
  // until the box closes. The timer fires inside the box's own event loop. It lives on the heap
  // since Answer itself has returned long before.
  auto* poll = new QTimer;
  // The count is shared through a pointer because the lambda cannot change what it captured by
  // value.
  auto waited = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [poll, waited, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    // Waits for up to 1000 polls of 20 ms, about 20 seconds. After that the assertion below fails
    // if still nothing is open.
    if (modal == nullptr && ++*waited < 1000) return;
    // Stopped before the answer is given: an answer may run an event loop of its own, and a timer
    // still running would answer a second time there.
    poll->stop();
    // The timer is emitting the signal handled here, so it is deleted once control is back in the
    // event loop and not on the spot.
    poll->deleteLater();
    ASSERT_NE(modal, nullptr);
    answer(modal);
  });
  poll->start(20);
}

// Clicks the button of this text in the open message box; keeps its text.
void AnswerBox(const QString& button, QString* name = nullptr) {
  // The name is written when the box opens, not when AnswerBox returns, so the string it points to
  // has to live until then.
  Answer([button, name](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    if (name != nullptr) *name = box->objectName();
    for (QAbstractButton* b : box->buttons()) {
      // Button texts may carry the ampersand of a keyboard shortcut: "&Yes" is matched as "Yes".
      // The text is a copy, so the button itself keeps its shortcut.
      if (b->text().remove(QLatin1Char('&')) == button) {
        b->click();
        return;
      }
    }
    ADD_FAILURE() << "no button " << button.toStdString();
    // Closes the box even though the button was not found. Left open, it would block the caller
    // and the test would hang instead of failing.
    box->reject();
  });
}

// Types a file name into the open save chooser and accepts it; keeps the
// chooser's name and the name it offered.
void AnswerSave(const QString& typed, QString* name = nullptr, QString* offered = nullptr,
                QStringList* filters = nullptr) {
  // Works on Qt's own file chooser, whose name field is a line edit called "fileNameEdit". A
  // chooser drawn by the platform has no such child, and the assertion on the field would fail.
  Answer([typed, name, offered, filters](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(field, nullptr);
    if (name != nullptr) *name = dialog->objectName();
    // Read before the typed name replaces it; afterwards the offered name is gone.
    if (offered != nullptr) *offered = field->text();
    if (filters != nullptr) *filters = dialog->nameFilters();
    field->setText(typed);
    // QFileDialog makes accept protected while QDialog has it public. The cast only gets past
    // that: the call is virtual, so the chooser's own accept runs.
    static_cast<QDialog*>(dialog)->accept();
  });
}

// Runs each test on a main window of its own, with a settings file in a temporary folder, so no
// test sees another's settings or the user's. The dialog is found as a child of that window and
// lives as long as the window does.
class CheckDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    form_ = std::make_unique<TForm1>(dir_.filePath("Expression_Gen.ini").toStdString());
    form_->show();
    // Waits until the window is really on the screen, since the tests go on to click in it and to
    // read painted pixels.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }

  // Generates a program in the window; the code pane then holds it.
  std::string Generate(const std::vector<std::pair<Param, const char*>>& texts,
                       const char* pattern = "Sweep") {
    // Parameters that are not listed keep what the window already holds. A second call in one test
    // therefore starts from the first call's values, not from the defaults.
    form_->PatternComboBox->setCurrentText(pattern);
    for (const auto& [param, text] : texts) form_->ParameterBox(param)->setEditText(text);
    // The click is handled before mouseClick returns, so the code pane can be read straight after
    // it.
    QTest::mouseClick(form_->GoButton, Qt::LeftButton);
    return String(form_->Memo1->Text());
  }

  // Returns null when no dialog is found, hence the assertion that follows most calls. The search
  // covers the window's children, so the pointer is the same for as long as the window keeps one
  // dialog.
  CheckDialog* OpenDialog() {
    QTest::mouseClick(form_->CheckButton, Qt::LeftButton);
    return form_->findChild<CheckDialog*>();
  }

  // Declared before the window so that it is destroyed after it: the folder still exists while the
  // window goes down.
  QTemporaryDir dir_;
  std::unique_ptr<TForm1> form_;
};

// Follows one dialog through opening, closing, reopening and two checks, each with another program
// in the code pane. The dialog has to ask for the program anew at each check; one remembered from
// the first opening would give the wrong count of pairs at the end.
TEST_F(CheckDialogTest,
       CheckButtonOpensOneNonModalDialogOnTheCodePanesProgramAsItIsWhenTheCheckStarts) {
  TForm1& f = *form_;
  EXPECT_EQ(f.CheckButton->text(), "Check Results...");
  EXPECT_EQ(f.CheckButton->parentWidget(), f.Panel1);
  EXPECT_EQ(f.CheckButton->geometry(), QRect(129, 16, 105, 25));
  // Focus by click only keeps the button out of the tab order.
  EXPECT_EQ(f.CheckButton->focusPolicy(), Qt::ClickFocus);

  CheckDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->font(), f.font());
  EXPECT_EQ(dialog->PassedValueLabel->font().family(), f.font().family());
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // Closing only hides the dialog. The same pointer after the next click, and a single child after
  // clicking while it is open, show that the button brings the one dialog back instead of making
  // another.
  dialog->close();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(OpenDialog(), dialog);
  EXPECT_TRUE(dialog->isVisible());
  QTest::mouseClick(f.CheckButton, Qt::LeftButton);
  EXPECT_EQ(f.findChildren<CheckDialog*>().size(), 1);

  // The dialog leaves the main window usable: a run goes on while it is open.
  const std::string first = Generate(
      {{Param::Start1, "1"}, {Param::End1, "20"}, {Param::Start2, "1"}, {Param::End2, "20"}});
  PutOnClipboard(TargetSimulator(first).Capture());
  QTest::mouseClick(dialog->PasteButton, Qt::LeftButton);
  // A sweep from 1 to 20 makes 19 pairs, one fewer than its values.
  EXPECT_EQ(dialog->PairsValueLabel->text(), "19");
  EXPECT_EQ(dialog->VerdictValueLabel->text(), "pass");

  // Another program in the code pane: the next check takes it.
  const std::string second = Generate(
      {{Param::Start1, "30"}, {Param::End1, "40"}, {Param::Start2, "2"}, {Param::End2, "12"}});
  PutOnClipboard(TargetSimulator(second).Capture());
  QTest::mouseClick(dialog->PasteButton, Qt::LeftButton);
  EXPECT_EQ(dialog->PairsValueLabel->text().toStdString(),
            std::to_string(Program::Parse(second).PairCount()));
  // Guards the check above: if both programs had 19 pairs, a dialog still using the first one
  // would go unnoticed.
  EXPECT_NE(Program::Parse(second).PairCount(), 19u);
  EXPECT_EQ(dialog->VerdictValueLabel->text(), "pass");
}

// The dialog's Copy Report and `exprgen check` give one text for one
// capture and one program file.
TEST_F(CheckDialogTest, APastedCapturesReportIsWhatExprgenCheckPrintsForTheSameFiles) {
  // Negative operands and a signed result, so the two reports are also compared on numbers with a
  // sign.
  const std::string program = Generate({{Param::Operand1Type, "sword"},
                                        {Param::Operand2Type, "sbyte"},
                                        {Param::ResultType, "sword"},
                                        {Param::Operator, "-"},
                                        {Param::Start1, "-300"},
                                        {Param::End1, "300"},
                                        {Param::Start2, "-100"},
                                        {Param::End2, "100"}});
  const TargetSimulator target(program);
  // The faults below touch pairs up to the 150th, so the program must have more than that, with
  // some left to be missing.
  ASSERT_GT(target.Pairs(), 150u);
  TargetFaults faults;
  // The length is given because the noise holds a zero byte, at which a plain literal would end.
  faults.noiseBefore = std::string("\xF8\x00\xFF\r", 4);
  faults.digits[10] = Flipped(target.Expected(10), 0x30);
  faults.lines[70] = Garbled(target.Line(70));
  // The target starts over after 40 lines, so the wrong digits at index 10 are printed in both
  // passes, while the garbled line at index 70 comes only in the second.
  faults.resetAfter = 40;
  faults.resetNoise = "\x80\xFE";
  // Stopping early leaves the later pairs missing, and the tear leaves an incomplete last line.
  // Both are looked for in the report at the end.
  faults.stopAfter = 150;
  faults.tear = 5;
  const std::string capture = target.Capture(faults);
  TempFolder folder;
  const auto programFile = folder.Path() / "program.bas";
  const auto captureFile = folder.Path() / "capture.txt";
  // Both sides read the same two files, so even the lines of the report that name the capture and
  // the program must agree.
  exprgen::support::WriteText(programFile, program);
  exprgen::support::WriteText(captureFile, capture);

  CheckDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->OpenProgramFile(QString::fromStdString(programFile.string())));
  ASSERT_TRUE(dialog->OpenCaptureFile(QString::fromStdString(captureFile.string())));

  const exprgen::support::ProgramResult command = exprgen::support::RunProgram(
      {EXPRGEN_BINARY, "check", captureFile.string(), "--program", programFile.string()});
  // The command signals a check that did not pass by exit code 1, and keeps its error output empty
  // because the check itself went through.
  EXPECT_EQ(command.exitCode, 1) << command.err;
  EXPECT_EQ(command.err, "");
  // Two runs may begin in different seconds, so the time line is the one part left out of the
  // comparison.
  EXPECT_EQ(WithoutTime(dialog->Report()), WithoutTime(command.out));
  EXPECT_NE(
      command.out.find("capture: " + captureFile.string() + "\nprogram: " + programFile.string() +
                       "\nprogram parameters: sword = sword - sbyte; Veltra, device 16F877\n"),
      std::string::npos)
      << command.out;
  // Both said something worth comparing.
  for (const char* text :
       {"restart at line", "corrupt:", "bits $", "torn last line", "missing: pairs"}) {
    // Two reports that both lacked these parts would also be equal. Each text stems from one of
    // the faults put in above.
    EXPECT_NE(command.out.find(text), std::string::npos) << text;
  }
}

// Puts known faults into a capture and follows them through all that the dialog shows: summary,
// table, sorting, colours, axes, selection in both directions, report and saved files. The
// expected values come partly from the library and partly from the faults themselves, so an error
// shared by library and dialog does not cancel out.
TEST_F(CheckDialogTest, PastedCaptureShowsSummaryTableAndPicture) {
  // A grid of sbyte * sbyte, -7..7 each way: a 15 x 15 plane.
  const std::string program = Generate({{Param::Operand1Type, "sbyte"},
                                        {Param::Operand2Type, "sbyte"},
                                        {Param::ResultType, "sword"},
                                        {Param::Operator, "*"},
                                        {Param::Start1, "-7"},
                                        {Param::End1, "7"},
                                        {Param::Start2, "-7"},
                                        {Param::End2, "7"}},
                                       "Grid");
  const Program parsed = Program::Parse(program);
  ASSERT_EQ(parsed.PairCount(), 225u);
  const TargetSimulator target(program);

  // A cluster of wrong results where operand 2 is negative and operand 1
  // above 4, one garbled line, and a target that hangs four pairs short.
  TargetFaults faults;
  std::set<std::size_t> failed;
  for (std::size_t i = 0; i < parsed.PairCount(); ++i) {
    const auto& pair = parsed.Pair(i);
    if (pair.operand2 < 0 && pair.operand1 > 4) {
      // Operand 1 of 5, 6 or 7 with operand 2 from -7 to -1 makes 21 pairs. Their indexes are
      // collected in a set, which keeps them in pair order.
      failed.insert(i);
      faults.digits[i] = Flipped(target.Expected(i), 0x5);
    }
  }
  const std::size_t garbled = 100;
  // The garbled pair must lie outside the cluster, or it would be listed below both as failed and
  // as corrupt.
  ASSERT_EQ(failed.count(garbled), 0u);
  faults.lines[garbled] = Garbled(target.Line(garbled));
  // The lines of indexes 0 to 220 are sent. Indexes 221 to 224 are the four missing pairs, which
  // the table shows as 222..225.
  faults.stopAfter = 221;
  const std::string capture = target.Capture(faults);
  // The reference result: the same bytes and the same program judged by the library without a
  // window.
  const CheckResult batch = CheckCapture(capture, &parsed);

  CheckDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  // Large enough for each of the 225 pairs to have a mark of its own. The colours below are
  // compared unmixed, which would not hold if marks were shared.
  dialog->resize(1100, 760);
  PutOnClipboard(capture);
  QTest::mouseClick(dialog->PasteButton, Qt::LeftButton);

  // Summary: the library's numbers, and the faults that went in.
  EXPECT_EQ(ShownSummary(*dialog), BatchSummary(batch.summary));
  const std::string nFailed = std::to_string(failed.size());
  EXPECT_EQ(dialog->PairsValueLabel->text().toStdString(), "225");
  EXPECT_EQ(dialog->FailedValueLabel->text().toStdString(), nFailed);
  EXPECT_EQ(dialog->CorruptValueLabel->text(), "1");
  EXPECT_EQ(dialog->MissingValueLabel->text(), "4");
  EXPECT_EQ(dialog->VerdictValueLabel->text().toStdString(),
            "fail (" + nFailed + " failed, 1 corrupt, 4 missing)");

  // Table: every failed pair, the garbled one, and the run of missing pairs,
  // sorted by pair.
  std::vector<std::pair<std::string, std::string>> expected;
  // Walking the pairs in order gives the rows as the table sorts them: 21 failed rows and one
  // corrupt row, with the missing run as the 23rd and last.
  for (std::size_t i = 0; i < parsed.PairCount(); ++i) {
    if (failed.count(i) > 0) expected.emplace_back("failed", std::to_string(i + 1));
    if (i == garbled) expected.emplace_back("corrupt", std::to_string(i + 1));
  }
  expected.emplace_back("missing", "222..225");
  EXPECT_EQ(TableRows(*dialog), expected);

  // One failed row in full; then sorted by operand 2, largest first.
  const std::size_t first = *failed.begin();
  const auto& pair = parsed.Pair(first);
  EXPECT_EQ(Cell(*dialog, 0, CheckTableModel::Operand1Column), std::to_string(pair.operand1));
  EXPECT_EQ(Cell(*dialog, 0, CheckTableModel::OperatorColumn), "*");
  EXPECT_EQ(Cell(*dialog, 0, CheckTableModel::Operand2Column), std::to_string(pair.operand2));
  EXPECT_EQ(Cell(*dialog, 0, CheckTableModel::ExpectedColumn), "$" + target.Expected(first));
  EXPECT_EQ(Cell(*dialog, 0, CheckTableModel::ActualColumn), "$" + faults.digits[first]);
  // Flipping bits in zeros yields the mask itself at the width of the result: four digits and 0x5
  // give "0005".
  EXPECT_EQ(Cell(*dialog, 0, CheckTableModel::BitsColumn),
            "$" + Flipped(std::string(target.Expected(first).size(), '0'), 0x5));
  // Clicks on the viewport, the part of a header that receives mouse events, ten pixels into the
  // section of operand 2. The section's position is asked for because it depends on the widths of
  // the columns before it.
  QTest::mouseClick(dialog->FailureTable->horizontalHeader()->viewport(), Qt::LeftButton, {},
                    QPoint(dialog->FailureTable->horizontalHeader()->sectionViewportPosition(
                               CheckTableModel::Operand2Column) +
                               10,
                           5));
  // The click may have left the column sorted upwards. Sorting it explicitly gives the order
  // tested below whichever way the first click went.
  if (dialog->FailureTable->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder) {
    dialog->FailureTable->sortByColumn(CheckTableModel::Operand2Column, Qt::DescendingOrder);
  }
  EXPECT_EQ(dialog->FailureTable->horizontalHeader()->sortIndicatorSection(),
            CheckTableModel::Operand2Column);
  std::vector<std::int64_t> operand2;
  const int rows = dialog->FailureTable->model()->rowCount();
  for (int r = 0; r < rows; ++r) {
    // The missing run's cell holds "first .. last". stoll stops at the first character that is no
    // digit, so the run counts with its first operand.
    operand2.push_back(std::stoll(Cell(*dialog, r, CheckTableModel::Operand2Column)));
  }
  // Ascending when read backwards means descending from the top. Equal neighbours are allowed, as
  // several pairs have the same operand 2.
  EXPECT_TRUE(std::is_sorted(operand2.rbegin(), operand2.rend()));
  EXPECT_EQ(static_cast<std::size_t>(rows), expected.size());

  // Picture: each pair's mark in its status's colour; the cluster shows.
  PairPlane& plane = *dialog->Plane;
  ASSERT_EQ(plane.PairCount(), 225u);
  std::vector<QRgb> wanted;
  for (std::size_t i = 0; i < parsed.PairCount(); ++i) {
    // The later conditions win over the earlier ones, so a pair whose line was never sent is
    // expected as missing whatever was planned for it.
    PairStatus status = PairStatus::Passed;
    if (failed.count(i) > 0) status = PairStatus::Failed;
    if (i == garbled) status = PairStatus::Corrupt;
    if (i >= 221) status = PairStatus::Missing;
    wanted.push_back(Rgb(status));
  }
  EXPECT_EQ(PaintedMarks(plane), wanted);
  EXPECT_EQ(plane.CountOf(PairStatus::Failed), failed.size());
  EXPECT_EQ(plane.CountOf(PairStatus::Missing), 4u);
  // Operand 1 across, operand 2 up.
  const auto at = [&](std::int64_t a, std::int64_t b) {
    // Looks a pair up by its operands, so the checks below do not depend on the order in which the
    // grid runs. A pair that is not there is reported and gives a null point.
    for (std::size_t i = 0; i < parsed.PairCount(); ++i) {
      if (parsed.Pair(i).operand1 == a && parsed.Pair(i).operand2 == b)
        return plane.MarkRect(i).center();
    }
    ADD_FAILURE() << "no pair " << a << ", " << b;
    return QPoint();
  };
  EXPECT_LT(at(-7, -7).x(), at(7, -7).x());
  EXPECT_EQ(at(-7, -7).y(), at(7, -7).y());
  // Widget coordinates grow downwards, so the smaller operand 2 has the larger y.
  EXPECT_GT(at(-7, -7).y(), at(-7, 7).y());
  EXPECT_EQ(at(-7, -7).x(), at(-7, 7).x());

  // The legend counts what the summary counts (one pass, every line a pair's).
  EXPECT_EQ(plane.CountOf(PairStatus::Failed), batch.summary.failed);
  EXPECT_EQ(plane.CountOf(PairStatus::Corrupt), batch.summary.corrupt);
  EXPECT_EQ(plane.CountOf(PairStatus::Passed), batch.summary.passed);
  EXPECT_EQ(plane.CountOf(PairStatus::Missing), batch.summary.missing);
  // An entry that reached past the widget's edge would be cut off when painted.
  for (const QRect& entry : plane.LegendRects())
    EXPECT_TRUE(plane.rect().contains(entry)) << entry.x();
  // Round values along both axes: 0 and 5, not the ends -8 and 7.
  EXPECT_EQ(plane.TickValues(true), (std::vector<std::int64_t>{-5, 0, 5}));
  EXPECT_EQ(plane.TickValues(false), (std::vector<std::int64_t>{-5, 0, 5}));

  // Wrong bits that no rule explains.
  dialog->FailureTable->sortByColumn(CheckTableModel::PairColumn, Qt::AscendingOrder);
  // The table was sorted by operand 2 until now; by pair, row 0 is a failed pair again.
  EXPECT_EQ(Cell(*dialog, 0, CheckTableModel::ExplanationColumn), "unexplained");
  // A click on a failed pair's mark selects its row; selecting a row frames its mark.
  const std::size_t clicked = *std::next(failed.begin(), 2);
  QTest::mouseClick(&plane, Qt::LeftButton, {}, plane.MarkRect(clicked).center());
  const QModelIndexList selected = dialog->FailureTable->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(Cell(*dialog, selected[0].row(), CheckTableModel::PairColumn),
            std::to_string(clicked + 1));
  EXPECT_TRUE(plane.IsMarked(clicked));
  // Sorted by pair, the missing run is the last row. Its selection has to frame all four of its
  // marks and to take the frame off the pair that was clicked before.
  dialog->FailureTable->selectRow(static_cast<int>(expected.size()) - 1);  // the missing run
  for (std::size_t i = 0; i < parsed.PairCount(); ++i) EXPECT_EQ(plane.IsMarked(i), i >= 221) << i;

  // The report: the command line's text, copied and saved.
  const std::string report = exprgen::checker::ReportText(batch, dialog->Context());
  EXPECT_EQ(dialog->Context().capture, "the clipboard");
  EXPECT_EQ(dialog->Context().program, "the code pane");
  QTest::mouseClick(dialog->CopyReportButton, Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), report);
  // Saved where the chooser says: a name typed without an extension gets one.
  TempFolder folder;
  QString chooser;
  QString offered;
  // A full path is typed, so the file lands in the temporary folder whatever directory the chooser
  // opens in.
  AnswerSave(QString::fromStdString((folder.Path() / "report").string()), &chooser, &offered);
  QTest::mouseClick(dialog->SaveReportButton, Qt::LeftButton);
  EXPECT_EQ(chooser, "SaveReportDialog");
  EXPECT_EQ(offered, "sbyte_times_sbyte_to_sword_report.txt");
  EXPECT_EQ(exprgen::support::ReadText(folder.Path() / "report.txt"), report);
  AnswerSave(QString::fromStdString((folder.Path() / "capture").string()), &chooser, &offered);
  QTest::mouseClick(dialog->SaveCaptureButton, Qt::LeftButton);
  EXPECT_EQ(chooser, "SaveCaptureDialog");
  EXPECT_EQ(offered, "sbyte_times_sbyte_to_sword_capture.txt");
  // The clipboard has held the report since the copy above. The capture saved here therefore has
  // to come from bytes the dialog kept itself.
  EXPECT_EQ(exprgen::support::ReadText(folder.Path() / "capture.txt"), capture);
}

// The operands are 240 to 255 and 1 to 12. With operand 2 equal to b, exactly the b largest values
// of operand 1 take the sum past 255, so 1 + 2 + ... + 12 = 78 of the 16 * 12 = 192 pairs wrap.
TEST_F(CheckDialogTest, WrappedValuesPassAndShowInAColourOfTheirOwnUnlessTheCheckIsStrict) {
  // byte + byte into byte from 240: 78 of the 192 sums do not fit a byte.
  const std::string program = Generate(
      {{Param::Start1, "240"}, {Param::End1, "255"}, {Param::Start2, "1"}, {Param::End2, "12"}},
      "Grid");
  const TargetSimulator target(program);
  TargetFaults correct;
  // Makes the simulated target compute correctly instead of echoing the expected digits, so the
  // sums that do not fit come out different from what the program says they should be.
  correct.arithmetic = exprgen::support::Arithmetic::Correct;
  CheckDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  PutOnClipboard(target.Capture(correct));
  QTest::mouseClick(dialog->PasteButton, Qt::LeftButton);
  EXPECT_EQ(dialog->VerdictValueLabel->text(), "pass");
  EXPECT_EQ(dialog->WrappedValueLabel->text(), "78");
  EXPECT_EQ(dialog->FailedValueLabel->text(), "0");
  EXPECT_EQ(dialog->FailureTable->model()->rowCount(), 0);
  PairPlane& plane = *dialog->Plane;
  EXPECT_EQ(plane.CountOf(PairStatus::Wrapped), 78u);
  std::vector<PairStatus> statuses;
  for (std::size_t i = 0; i < target.Pairs(); ++i) {
    // A correct target whose digits differ from the expected ones can differ by wrapping alone,
    // which makes this the rule for the expected status.
    statuses.push_back(target.Digits(i, exprgen::support::Arithmetic::Correct) == target.Expected(i)
                           ? PairStatus::Passed
                           : PairStatus::Wrapped);
  }
  // Marks may be shared at the dialog's first size, so the expected colours are mixed the same way
  // the plane mixes them.
  EXPECT_EQ(PaintedMarks(plane), BlendOfEachMark(plane, statuses));

  // Strict: the same bytes judged again, the wrapped values failures.
  dialog->StrictCheckBox->setChecked(true);
  EXPECT_EQ(dialog->VerdictValueLabel->text(), "fail (78 failed)");
  EXPECT_EQ(dialog->FailedValueLabel->text(), "78");
  EXPECT_EQ(plane.CountOf(PairStatus::Failed), 78u);
  ASSERT_EQ(dialog->FailureTable->model()->rowCount(), 78);
  EXPECT_TRUE(QString::fromStdString(Cell(*dialog, 0, CheckTableModel::ExplanationColumn))
                  .startsWith("wrapped"));
  EXPECT_NE(dialog->Report().find("(strict: wrapped values count as failures)"), std::string::npos);
}

// Checks a capture with scattered failures, has the dialog write a program of the failed pairs
// alone, and parses that program to compare its pairs with the ones made to fail. The same text
// must reach the code pane, the clipboard and the saved file.
TEST_F(CheckDialogTest,
       ProgramOfFailuresPutsExactlyTheFailedPairsWithTheHeaderInTheCodePaneAndOffersToSaveIt) {
  // Chosen before the program is generated, because they go into the header, and the new program
  // is required to repeat that header exactly.
  form_->CorvellaRadioButton->setChecked(true);
  form_->DifferentBanks->setChecked(true);
  const std::string program = Generate({{Param::Operand1Type, "word"},
                                        {Param::Operand2Type, "sbyte"},
                                        {Param::ResultType, "sword"},
                                        {Param::Operator, "-"},
                                        {Param::Start1, "1000"},
                                        {Param::End1, "1200"},
                                        {Param::Start2, "-50"},
                                        {Param::End2, "50"}});
  const Program parsed = Program::Parse(program);
  const TargetSimulator target(program);
  TargetFaults faults;
  std::vector<std::pair<std::int64_t, std::int64_t>> failed;
  // Indexes 5, 22, 39 and so on: failures spread over the sweep with good pairs between them. They
  // are recorded in pair order, so the comparison below checks the order of the new program as
  // well as its content.
  for (std::size_t i = 5; i < parsed.PairCount(); i += 17) {
    faults.digits[i] = Flipped(target.Expected(i), 0x10);
    failed.emplace_back(parsed.Pair(i).operand1, parsed.Pair(i).operand2);
  }
  ASSERT_GT(failed.size(), 3u);
  CheckDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  PutOnClipboard(target.Capture(faults));
  QTest::mouseClick(dialog->PasteButton, Qt::LeftButton);
  ASSERT_TRUE(dialog->FailureProgramButton->isEnabled());

  TempFolder folder;
  QString chooser;
  QString offered;
  AnswerSave(QString::fromStdString((folder.Path() / "again").string()), &chooser, &offered);
  // One click does it all: it fills the code pane, then opens the save chooser, which the queued
  // answer fills in and accepts.
  QTest::mouseClick(dialog->FailureProgramButton, Qt::LeftButton);
  EXPECT_EQ(chooser, "SaveFailuresDialog");
  EXPECT_EQ(offered, "word_minus_sbyte_to_sword_failures.bas");

  const std::string written = String(form_->Memo1->Text());
  const Program again = Program::Parse(written);
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  for (std::size_t i = 0; i < again.PairCount(); ++i)
    pairs.emplace_back(again.Pair(i).operand1, again.Pair(i).operand2);
  // Equal lists mean that no pair is lost, added, repeated or moved.
  EXPECT_EQ(pairs, failed);
  // The header is what stands before the first such separator. The two programs may differ only
  // after it, where the pairs begin.
  const std::string separator = "'-----------------\r\n'\r\n";
  EXPECT_EQ(written.substr(0, written.find(separator)), program.substr(0, program.find(separator)));
  EXPECT_TRUE(written.starts_with("' Corvella Expression test\r\n")) << written.substr(0, 200);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), written);
  EXPECT_EQ(exprgen::support::ReadText(folder.Path() / "again.bas"), written);
  const std::string message = dialog->MessageLabel->text().toStdString();
  EXPECT_NE(message.find("A program of the " + std::to_string(failed.size()) +
                         " failed pairs is in the code pane"),
            std::string::npos)
      << message;
  // The window's own parameters are left as they were.
  EXPECT_EQ(form_->ParameterValue(Param::Operand1Type), "word");
  EXPECT_EQ(form_->PatternComboBox->currentText(), "Sweep");
}

// On a 1366 by 768 screen the dialog fits, and so do the table's columns:
// no horizontal scroll bar, the short columns show their widest texts whole
// (32-bit operands and results), and a long text is cut with its tip whole.
TEST_F(CheckDialogTest, OnA1366By768ScreenTheTablesColumnsFitWithoutScrolling) {
  // Operands next to both ends of the 32-bit range: "-2147483648" with its eleven characters is
  // the widest text an operand column has to show.
  const std::string program = Generate({{Param::Operand1Type, "sdword"},
                                        {Param::Operand2Type, "sdword"},
                                        {Param::ResultType, "sdword"},
                                        {Param::Operator, "-"},
                                        {Param::Start1, "-2147483648"},
                                        {Param::End1, "-2147483630"},
                                        {Param::Increment1, "6"},
                                        {Param::Start2, "2147483600"},
                                        {Param::End2, "2147483647"},
                                        {Param::Increment2, "16"}},
                                       "Grid");
  const TargetSimulator target(program);
  ASSERT_GE(target.Pairs(), 8u);
  TargetFaults faults;
  // The mask has the highest and the lowest of 32 bits set, so the column of wrong bits needs all
  // eight of its digits.
  for (std::size_t i = 0; i < 4; ++i) faults.digits[i] = Flipped(target.Expected(i), 0x80000001);
  // The long tail makes the note for this line wider than any column, and the run of x is what the
  // loop at the end finds it by.
  faults.lines[5] = Garbled(target.Line(5)) + std::string(120, 'x');
  // Two missing pairs form a run, whose operand cells read "first .. last".
  faults.stopAfter = target.Pairs() - 2;

  CheckDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  const QSize available(1366, 768 - 28);  // a panel along one edge
  // The size is computed from the space given, so a small screen can be tested on whatever screen
  // the test runs on.
  const QSize size = CheckDialog::FirstSize(available);
  EXPECT_LE(size.width(), available.width() - 16);
  EXPECT_LE(size.height(), available.height() - 40);
  dialog->resize(size);
  // A widget does not shrink below its minimum size. Getting exactly the size asked for shows that
  // the content does not need more room than this screen has.
  EXPECT_EQ(dialog->size(), size);
  PutOnClipboard(target.Capture(faults));
  QTest::mouseClick(dialog->PasteButton, Qt::LeftButton);
  QTest::qWait(50);  // column widths follow the rows once events are handled

  const QTableView& table = *dialog->FailureTable;
  // Four failed rows, one corrupt row and one row for the missing run.
  ASSERT_GE(table.model()->rowCount(), 6);
  // The header's length is the sum of the column widths. A scroll bar whose maximum is 0 says the
  // same from the other side.
  EXPECT_LE(table.horizontalHeader()->length(), table.viewport()->width());
  EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0);
  const QFontMetrics metrics(table.font());
  // Runs over the enumeration from the first short column to the last, so it depends on these
  // columns being numbered without other columns between them.
  for (int column = CheckTableModel::PairColumn; column <= CheckTableModel::BitsColumn; ++column) {
    for (int row = 0; row < table.model()->rowCount(); ++row) {
      const QModelIndex cell = table.model()->index(row, column);
      const QString text = cell.data().toString();
      // A run of missing pairs' operands, "first .. last", may be cut: its tip holds them.
      if (text.contains(" .. ")) {
        EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), text);
        continue;
      }
      // Strictly less, because a cell also needs some margin around its text.
      EXPECT_LT(metrics.horizontalAdvance(text), table.columnWidth(column))
          << "column " << column << ": " << text.toStdString();
    }
  }
  for (int column : {CheckTableModel::ExplanationColumn, CheckTableModel::NotesColumn}) {
    // The two columns for long texts get what is left over; this keeps them from being squeezed to
    // nothing for the sake of the others.
    EXPECT_GT(table.columnWidth(column), 8 * metrics.horizontalAdvance('0')) << column;
  }
  // The garbled line's note is longer than its column: its tip holds it whole.
  bool noted = false;
  for (int row = 0; row < table.model()->rowCount(); ++row) {
    const QModelIndex notes = table.model()->index(row, CheckTableModel::NotesColumn);
    if (!notes.data().toString().contains("xxxx")) continue;
    noted = true;
    EXPECT_GT(metrics.horizontalAdvance(notes.data().toString()),
              table.columnWidth(CheckTableModel::NotesColumn));
    EXPECT_EQ(notes.data(Qt::ToolTipRole).toString(), notes.data().toString());
  }
  // Without this, a table with no such note would skip the whole loop body and pass.
  EXPECT_TRUE(noted);
}

// Before any check the picture says that nothing was checked yet; only a
// check without a program says that it had none.
TEST_F(CheckDialogTest, ThePictureSaysNothingWasCheckedBeforeTheFirstCheck) {
  // Nothing is generated in this test, so the code pane stays empty for both halves of it.
  CheckDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Plane->PairCount(), 0u);
  EXPECT_FALSE(dialog->Plane->EmptyText().contains("checked without"))
      << dialog->Plane->EmptyText().toStdString();
  EXPECT_TRUE(dialog->Plane->EmptyText().startsWith("Nothing checked yet"));

  // The code pane is empty: the capture is checked without a program.
  PutOnClipboard("1($01) + 2($02) Should be $03: Is $03\r\n");
  QTest::mouseClick(dialog->PasteButton, Qt::LeftButton);
  EXPECT_EQ(dialog->PairsValueLabel->text(), "-");
  // The plane is just as empty as before, but for another reason, and its text has to change with
  // it.
  EXPECT_EQ(dialog->Plane->EmptyText(),
            "No program's pairs to place: the capture was checked without one.");
}

// A campaign's combination of five parts, the last three of which captured
// nothing: the parts are checked as one, every pair in its place among the
// combination's, whatever the captures begin or end with.  Its program of
// failures is more than one program holds: all of them are saved.
TEST_F(CheckDialogTest, APartedRunsProgramsAndCapturesAreCheckedAsOne) {
  // Each part gets its own program file, and the first two get a capture. The indexes of the
  // combination run on from part to part: part 1 has 0 to 99, part 2 has 100 to 199, and so on.
  TempFolder folder;
  std::vector<CheckDialog::Part> parts;
  std::size_t wrong = 0;
  for (int part = 1; part <= 5; ++part) {
    Sweep sweep;
    sweep.language = "c";
    sweep.cpu = "stm8";
    sweep.pattern = "grid";
    // Part 1 takes operand 1 from 10 to 19, part 2 from 20 to 29. With ten values of operand 2,
    // every part has 100 pairs and no pair occurs in two parts.
    sweep.start1 = std::to_string(part * 10);
    sweep.end1 = std::to_string(part * 10 + 9);
    sweep.start2 = "1";
    sweep.end2 = "10";
    const std::string program = GenerateProgram(sweep);
    const Program parsed = Program::Parse(program);
    ASSERT_EQ(parsed.PairCount(), 100u);
    const std::string stem = "program_00" + std::to_string(part);
    exprgen::support::WriteText(folder.Path() / (stem + ".c"), program);
    CheckDialog::Part files{QString::fromStdString((folder.Path() / (stem + ".c")).string()), {}};
    if (part < 3) {
      // The core's stray start byte, and a last line without its line end.
      std::string capture = "\xff";
      for (std::size_t i = 0; i < parsed.PairCount(); ++i) {
        // One wrong digit in the whole combination, in the eighth line of part 2.
        const bool flipped = part == 2 && i == 7;
        // Part 2 starts at index 100, so this is index 107, shown as pair 108 in the table.
        if (flipped) wrong = 100 + i;
        // The last line gets no line end. If the captures were simply joined, it would run into
        // the stray byte at the start of the next one and could not be read.
        capture += std::string(parsed.PrintText(i)) +
                   (flipped ? Flipped(std::string(parsed.ShouldBe(i)), 0x1)
                            : std::string(parsed.ShouldBe(i))) +
                   (i + 1 < parsed.PairCount() ? "\r\n" : "");
      }
      exprgen::support::WriteText(folder.Path() / (stem + ".ser"), capture);
      files.capture = QString::fromStdString((folder.Path() / (stem + ".ser")).string());
    }
    // For parts 3 to 5 the capture name stays empty, which stands for a part that captured
    // nothing.
    parts.push_back(files);
  }

  CheckDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->OpenParts(parts)) << dialog->MessageLabel->text().toStdString();
  EXPECT_EQ(dialog->PairsValueLabel->text(), "500");
  // Two captures of 100 lines less the wrong one. The three parts without a capture account for
  // the 300 missing pairs, and no unreadable line means that the joints between the captures were
  // handled.
  EXPECT_EQ(dialog->PassedValueLabel->text(), "199");
  EXPECT_EQ(dialog->FailedValueLabel->text(), "1");
  EXPECT_EQ(dialog->MissingValueLabel->text(), "300");
  EXPECT_EQ(dialog->UnreadableValueLabel->text(), "0");
  EXPECT_EQ(TableRows(*dialog),
            (std::vector<std::pair<std::string, std::string>>{{"failed", std::to_string(wrong + 1)},
                                                              {"missing", "201..500"}}));
  EXPECT_EQ(dialog->Plane->PairCount(), 500u);
  EXPECT_EQ(dialog->Plane->StatusOf(wrong), PairStatus::Failed);
  EXPECT_EQ(dialog->Plane->CountOf(PairStatus::Passed), 199u);
  EXPECT_TRUE(dialog->ProgramFileEdit->text().endsWith("program_001.c to program_005.c (5 parts)"))
      << dialog->ProgramFileEdit->text().toStdString();
  EXPECT_TRUE(dialog->MessageLabel->text().contains("program_001.ser to program_002.ser"))
      << dialog->MessageLabel->text().toStdString();
  // The report names them all.
  EXPECT_NE(dialog->Report().find("program_001.c to program_005.c (5 parts)"), std::string::npos)
      << dialog->Report();

  // 301 pairs make two stm8 programs: the code pane holds the first, the
  // save writes both.
  dialog->FailureChoiceComboBox->setCurrentIndex(2);
  AnswerSave(QString::fromStdString((folder.Path() / "again.c").string()));
  QTest::mouseClick(dialog->FailureProgramButton, Qt::LeftButton);
  std::size_t pairs = 0;
  // The pairs are counted over both files, so it does not matter how they are divided between
  // them.
  for (const char* name : {"again_001.c", "again_002.c"}) {
    pairs += Program::Parse(exprgen::support::ReadText(folder.Path() / name)).PairCount();
  }
  EXPECT_EQ(exprgen::support::ReadText(folder.Path() / "again_001.c"),
            String(form_->Memo1->Text()));
  EXPECT_EQ(pairs, 301u);
  // The name typed only provides the stem for the numbered files and is not written itself.
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "again.c"));
  EXPECT_TRUE(dialog->MessageLabel->text().endsWith("again_001.c to again_002.c."))
      << dialog->MessageLabel->text().toStdString();

  // Saved again under that name, the numbered files there are asked about
  // first, as Save Program asks: No keeps them.
  exprgen::support::WriteText(folder.Path() / "again_002.c", "kept");
  const QString again = QString::fromStdString((folder.Path() / "again.c").string());
  Answer([again](QWidget* modal) {
    auto* chooser = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(chooser, nullptr);
    chooser->findChild<QLineEdit*>("fileNameEdit")->setText(again);
    static_cast<QDialog*>(chooser)->accept();
    // Queued only after the chooser has been accepted. Queued earlier, it would find the chooser
    // still on top as the active modal widget and fail because that is no message box.
    AnswerBox(QStringLiteral("No"));
  });
  QTest::mouseClick(dialog->FailureProgramButton, Qt::LeftButton);
  EXPECT_EQ(exprgen::support::ReadText(folder.Path() / "again_002.c"), "kept");
  EXPECT_TRUE(dialog->MessageLabel->text().contains("Not saved"))
      << dialog->MessageLabel->text().toStdString();
}

// The same round trip for a C program opened from a file: the offered name, the file filter, the
// header and the declarations have to follow the opened program, not the settings of the window.
TEST_F(CheckDialogTest, ProgramOfFailuresOfACProgramIsACProgramUnderItsHeaderSavedAsC) {
  Sweep sweep;
  sweep.language = "c";
  sweep.cpu = "stm8";
  sweep.volatileOperands = true;
  sweep.type1 = "word";
  sweep.type2 = "sbyte";
  sweep.result = "sword";
  sweep.op = "-";
  sweep.pattern = "grid";
  // Five values a side, 1000 to 1200 by 50 and -50 to 50 by 25, make the 25 pairs asserted below.
  sweep.start1 = "1000";
  sweep.end1 = "1200";
  sweep.increment1 = "50";
  sweep.start2 = "-50";
  sweep.end2 = "50";
  sweep.increment2 = "25";
  const std::string program = GenerateProgram(sweep);
  TempFolder folder;
  exprgen::support::WriteText(folder.Path() / "boundary.c", program);
  const Program parsed = Program::Parse(program);
  ASSERT_EQ(parsed.PairCount(), 25u);
  std::string capture;
  std::vector<std::pair<std::int64_t, std::int64_t>> failed;
  for (std::size_t i = 0; i < parsed.PairCount(); ++i) {
    // Three failures apart from each other, recorded in pair order as the new program must list
    // them.
    const bool wrong = i == 3 || i == 11 || i == 17;
    // A print line is put together from the program's own text for the pair and its expected
    // digits. One flipped bit makes it fail while the operands still match.
    capture +=
        std::string(parsed.PrintText(i)) +
        (wrong ? Flipped(std::string(parsed.ShouldBe(i)), 0x10) : std::string(parsed.ShouldBe(i))) +
        "\r\n";
    if (wrong) failed.emplace_back(parsed.Pair(i).operand1, parsed.Pair(i).operand2);
  }
  CheckDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(
      dialog->OpenProgramFile(QString::fromStdString((folder.Path() / "boundary.c").string())));
  PutOnClipboard(capture);
  QTest::mouseClick(dialog->PasteButton, Qt::LeftButton);
  ASSERT_EQ(dialog->FailedValueLabel->text(), "3");

  QString offered;
  QStringList filters;
  AnswerSave(QString::fromStdString((folder.Path() / "again").string()), nullptr, &offered,
             &filters);
  QTest::mouseClick(dialog->FailureProgramButton, Qt::LeftButton);
  // The name is derived from the opened file, boundary.c, where a program from the code pane is
  // named after its types and operator.
  EXPECT_EQ(offered, "boundary_failures.c");
  // value(0) gives an empty string for an empty list, so a chooser without filters fails the
  // comparison and does not crash.
  EXPECT_EQ(filters.value(0), "C programs (*.c)");

  const std::string written = String(form_->Memo1->Text());
  const Program again = Program::Parse(written);
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  for (std::size_t i = 0; i < again.PairCount(); ++i)
    pairs.emplace_back(again.Pair(i).operand1, again.Pair(i).operand2);
  EXPECT_EQ(pairs, failed);
  // The header up to its first pairs, the pattern apart.
  const auto header = [](std::string text) {
    // Everything from the first function of pairs on is cut off, as the pairs are meant to differ.
    text = text.substr(0, text.find("static void pairs_1(void)"));
    const std::size_t pattern = text.find(" * pattern: ");
    // Blanks the value on the pattern line, up to its line end. The original is a grid and the new
    // program a list, so this is the one header line that may change.
    return text.replace(pattern, text.find("\r\n", pattern) - pattern, " * pattern: ");
  };
  EXPECT_EQ(header(written), header(program));
  EXPECT_NE(written.find(" * pattern: list\r\n"), std::string::npos);
  EXPECT_NE(written.find(" * cpu: stm8\r\n"), std::string::npos);
  // The volatile option of the original sweep has to survive into the new program's declarations.
  EXPECT_NE(written.find("volatile int8_t sBytein2;"), std::string::npos);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), written);
  EXPECT_EQ(exprgen::support::ReadText(folder.Path() / "again.c"), written);
}

// Closes the main window twice during a live capture, first answering Cancel and then Yes, and
// afterwards opens a second window on the same settings file to see what was kept.
TEST_F(CheckDialogTest, TheMainWindowAsksBeforeEndingALiveCaptureAndItsSettingsKeepThePortAndRate) {
  TempFolder folder;
  SerialLine line(folder.Path());
  ASSERT_TRUE(line.Up()) << line.Error();
  // The writer is not started in this test: the capture stays live with no byte arriving, so only
  // closing the window can end it.
  PacedWriter writer(line.WriterEnd());
  const std::string captures = (folder.Path() / "captures").string();
  // Sends the capture file into the temporary folder. The same value is later looked for in the
  // settings file and in the next window.
  form_->CheckSettings()[exprgen::SettingsControls::WindowText::CaptureFolder] = captures;
  // No parameters are changed; the code pane merely needs a program for the dialog to check
  // against.
  Generate({});
  CheckDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->PortComboBox->setEditText(QString::fromStdString(line.ReaderEnd().string()));
  dialog->BaudComboBox->setEditText(QStringLiteral("19200"));
  QTest::mouseClick(dialog->StartButton, Qt::LeftButton);
  ASSERT_TRUE(dialog->LiveRunning()) << dialog->MessageLabel->text().toStdString();

  QString box;
  AnswerBox(QStringLiteral("Cancel"), &box);
  form_->close();
  // The box's name is known only once close has returned, as the queued answer fills it in while
  // the box is open.
  EXPECT_EQ(box, "QuitWhileReadingBox");
  EXPECT_TRUE(dialog->LiveRunning());
  EXPECT_TRUE(form_->isVisible());
  // This close ends the application: it is let end an event loop of its own.
  AnswerBox(QStringLiteral("Yes"));
  // A zero timer runs the close from inside the event loop started below, so that the loop is
  // there for the application to leave.
  QTimer::singleShot(0, form_.get(), [this] { form_->close(); });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  // Leaves with 99 after a minute, so a close that does not end the application fails the
  // comparison with 0 instead of hanging the test run.
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  watchdog.start(60000);
  EXPECT_EQ(QApplication::exec(), 0);
  // The window object still exists after the event loop has ended, and with it the dialog this
  // pointer refers to.
  EXPECT_FALSE(dialog->LiveRunning());

  // Saved with the other settings, and there again in the next window.
  const std::string saved =
      exprgen::support::ReadText(dir_.filePath("Expression_Gen.ini").toStdString());
  EXPECT_NE(saved.find("CheckPort=" + line.ReaderEnd().string() + "\n"), std::string::npos)
      << saved;
  EXPECT_NE(saved.find("CheckBaud=19200\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("CaptureFolder=" + captures + "\n"), std::string::npos) << saved;
  // The new window is built before the assignment destroys the old one. The dialog pointer from
  // above belonged to the old window and must not be used from here on.
  form_ = std::make_unique<TForm1>(dir_.filePath("Expression_Gen.ini").toStdString());
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  CheckDialog* next = OpenDialog();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->PortComboBox->currentText().toStdString(), line.ReaderEnd().string());
  EXPECT_EQ(next->BaudComboBox->currentText(), "19200");
  EXPECT_EQ(next->CaptureFolderLabel->text().toStdString(),
            "Live captures are written to " + captures);
}

// Checks the mixing of colours at scale: if a single failed pair coloured its whole mark, a sweep
// this dense would look like a complete failure.
TEST(PairPlaneTest, AFewFailuresAmongManyPairsPerCellLeaveTheCellsNearlyGreen) {
  // A word sweep of 65,534 pairs on a diagonal, one in 256 failed.
  std::vector<PairPlane::Operands> operands;
  std::vector<PairStatus> statuses;
  // Multiples of 256 up to 65534 fail, and 255 * 256 = 65280 is the last of them, so there are
  // 255.
  for (std::int64_t v = 1; v <= 65534; ++v) {
    operands.emplace_back(v, v);
    statuses.push_back(v % 256 == 0 ? PairStatus::Failed : PairStatus::Passed);
  }
  PairPlane plane;
  // A few hundred pixels a side for 65,534 pairs, so many pairs have to share each mark.
  plane.resize(440, 380);
  plane.SetPairs(operands);
  plane.SetStatuses(statuses);
  plane.show();
  EXPECT_EQ(plane.CountOf(PairStatus::Failed), 255u);
  const QColor passed = PairPlane::ColorOf(PairStatus::Passed);
  const QImage image = plane.grab().toImage();
  // Samples every 97th pair. As 97 and 256 have no common factor, the samples do not stay at a
  // fixed distance from the failures.
  for (std::size_t i = 0; i < operands.size(); i += 97) {
    const QColor shown = image.pixelColor(plane.MarkRect(i).center());
    // Red and green together may be off by less than 20 of their 255 steps: a slight tint from the
    // failed share, still close to the colour of a passed pair.
    EXPECT_LT(std::abs(shown.red() - passed.red()) + std::abs(shown.green() - passed.green()), 20)
        << i;
  }
  EXPECT_EQ(plane.TickValues(true), (std::vector<std::int64_t>{20000, 40000, 60000}));
  // The legend fits the smallest plane.
  plane.resize(plane.minimumSizeHint());
  for (const QRect& entry : plane.LegendRects()) EXPECT_TRUE(plane.rect().contains(entry));
  // The legend stands above the plot, so the plot has to start below the last entry even when the
  // plane is as small as it can get.
  EXPECT_GT(plane.PlotRect().top(), plane.LegendRects().back().bottom());
}

// A live check over a real serial line.
class LiveCheckTest : public ::testing::Test {
 protected:
  // Builds the dialog without a main window. The function passed to its constructor stands in for
  // the code pane, and settings_ for the window's settings.
  void SetUp() override {
    // word + word -> word, 1..300 by 1: 299 pairs, about 17 KB to print.
    Sweep sweep;
    sweep.type1 = sweep.type2 = sweep.result = "word";
    sweep.end1 = sweep.end2 = "300";
    program_ = GenerateProgram(sweep);
    parsed_ = Program::Parse(program_);
    // Set before the dialog gets the settings, so the captures of these tests go into the
    // temporary folder.
    settings_[exprgen::SettingsControls::WindowText::CaptureFolder] =
        (folder_.Path() / "captures").string();
    // The function reads program_ each time it is called, so the fixture has to outlive the
    // dialog.
    dialog_ = std::make_unique<CheckDialog>([this] { return Bytes(program_); });
    // The dialog gets a pointer, not a copy: it writes the port and the rate back into this map,
    // where a test reads them after a run.
    dialog_->UseSettings(&settings_);
    dialog_->show();
    line_ = std::make_unique<SerialLine>(folder_.Path());
    ASSERT_TRUE(line_->Up()) << line_->Error();
    writer_ = std::make_unique<PacedWriter>(line_->WriterEnd());
    ASSERT_TRUE(writer_->IsOpen());
  }

  // The dialog goes first, so that a capture still running lets go of the port before the writer
  // and the line behind it disappear.
  void TearDown() override {
    dialog_.reset();
    writer_.reset();
    line_.reset();
  }

  // A failed assertion in here leaves only this function; the calling test goes on to its next
  // line.
  void Start() {
    dialog_->PortComboBox->setEditText(QString::fromStdString(line_->ReaderEnd().string()));
    dialog_->BaudComboBox->setEditText(QStringLiteral("9600"));
    QTest::mouseClick(dialog_->StartButton, Qt::LeftButton);
    ASSERT_TRUE(dialog_->LiveRunning()) << dialog_->MessageLabel->text().toStdString();
    EXPECT_FALSE(dialog_->StartButton->isEnabled());
    // Pasting is locked while a live capture runs, as it would put another capture in the place of
    // the one being read.
    EXPECT_FALSE(dialog_->PasteButton->isEnabled());
  }

  // Waits, handling events, until the dialog has read this many bytes.
  bool Received(std::size_t bytes) {
    // The dialog reads the port as events are handled, and qWaitFor handles them while it waits.
    // Gives up after 30 seconds and returns false. It asks for at least this many bytes, since
    // more may have come in between two looks.
    return QTest::qWaitFor(
        [&] { return static_cast<std::size_t>(dialog_->CaptureBytes().size()) >= bytes; }, 30000);
  }

  // Goes the dialog's own way of saving and reads the file back, so tests compare what a user
  // would find on disk.
  std::string SavedCapture() {
    const auto path = folder_.Path() / "saved.txt";
    EXPECT_TRUE(dialog_->SaveCapture(QString::fromStdString(path.string())));
    return exprgen::support::ReadText(path);
  }

  // Members are destroyed in reverse order, so the folder outlives all that writes to it, and the
  // settings outlive the dialog that points to them.
  TempFolder folder_;
  std::string program_;
  Program parsed_;
  CheckDialog::WindowTexts settings_;
  std::unique_ptr<CheckDialog> dialog_;
  std::unique_ptr<SerialLine> line_;
  std::unique_ptr<PacedWriter> writer_;
};

// Sends a faulty capture in two pieces, holding back the line of the last pair. Before that line
// the dialog must show an intermediate result equal to a batch check of the bytes so far; after
// it, it must stop on its own with the result of the whole capture.
TEST_F(LiveCheckTest, JudgesLinesAsTheyArriveAndStopsByItselfAtTheLastPair) {
  const TargetSimulator target(program_);
  TargetFaults faults;
  // Three bytes with a zero among them, hence the explicit length.
  faults.noiseBefore = std::string("\xF8\x00\xFF", 3);
  // Index 40 comes before the reset, so this wrong value is sent in both passes and counts twice.
  // The one at index 250 is sent once.
  faults.digits[40] = "0000";
  faults.lines[120] = Garbled(target.Line(120));
  faults.lines[150] = "";  // lost: pair 151 is missing
  faults.resetAfter = 60;  // the board resets once; the last pass is whole
  faults.resetNoise = "\x80\xFE";
  faults.digits[250] = "FFFF";
  const std::string capture = target.Capture(faults);
  const CheckResult batch = CheckCapture(capture, &parsed_);
  // Everything but the last pair's line first, then the rest.
  const std::size_t last = capture.rfind(target.PrintText(298));
  const std::string first = capture.substr(0, last);

  Start();
  EXPECT_EQ(dialog_->VerdictValueLabel->text(), "waiting for the first line");
  // While there is nothing to judge, the verdict has the dialog's normal text colour, not that of
  // a pass or a failure.
  EXPECT_EQ(dialog_->VerdictValueLabel->palette().color(QPalette::WindowText),
            dialog_->palette().color(QPalette::WindowText));
  // The summary as it stands, sampled while the line runs.
  std::vector<std::uint64_t> linesSeen;
  QTimer sampler;
  // Fires in the event loop that Received runs, so it sees the label change while bytes are coming
  // in.
  QObject::connect(&sampler, &QTimer::timeout,
                   [&] { linesSeen.push_back(dialog_->LinesValueLabel->text().toULongLong()); });
  sampler.start(20);
  // About 60 lines a second, four times a target at 9600 baud.
  writer_->Start(first, 64, std::chrono::milliseconds(3));
  // Waiting for the dialog before the writer matters: the dialog reads only while events are
  // handled, which Received does.
  ASSERT_TRUE(Received(first.size()));
  ASSERT_TRUE(writer_->Wait());
  QTest::qWait(250);  // one more refresh
  sampler.stop();
  // Lost and garbled lines do not end the run; what ends it is the line of the last pair, not sent
  // yet.
  EXPECT_TRUE(dialog_->LiveRunning());
  // The reference for the intermediate state: the library judges exactly the bytes sent so far.
  const CheckResult soFar = CheckCapture(first, &parsed_);
  EXPECT_EQ(dialog_->LinesValueLabel->text().toULongLong(), soFar.summary.lines);
  EXPECT_EQ(dialog_->VerdictValueLabel->text().toStdString(),
            BatchSummary(soFar.summary)["verdict"] + ", so far");
  // The report while reading: as if the capture ended now.
  EXPECT_EQ(dialog_->Report(), exprgen::checker::ReportText(soFar, dialog_->Context()));
  // The lost pair is in the table while reading, not only at the end.
  const auto rows = TableRows(*dialog_);
  // Index 150 is shown as 151. The row holds a single number because its neighbours were received.
  EXPECT_NE(
      std::find(rows.begin(), rows.end(), std::pair<std::string, std::string>{"missing", "151"}),
      rows.end());
  // Lines were judged as they came, not at the end.
  EXPECT_TRUE(std::any_of(linesSeen.begin(), linesSeen.end(),
                          [&](std::uint64_t n) { return n > 0 && n < batch.summary.lines / 2; }));
  // The count of lines may stand still between two samples but must not go back, which would mean
  // the capture was being judged anew from nothing.
  EXPECT_TRUE(std::is_sorted(linesSeen.begin(), linesSeen.end()));

  // The last pair's line, and the target starting over: reading stops.
  const std::string rest = capture.substr(last) + capture.substr(0, 500);
  writer_->Start(rest, 64, std::chrono::milliseconds(3));
  // Kept in a variable and asserted only once the writer is done: a failing assertion returns at
  // once and would destroy the bytes still being written.
  const bool stopped = QTest::qWaitFor([&] { return !dialog_->LiveRunning(); }, 10000);
  // It goes on writing after reading stops; what it writes must outlive it.
  EXPECT_TRUE(writer_->Wait());
  ASSERT_TRUE(stopped);
  const std::string message = dialog_->MessageLabel->text().toStdString();
  EXPECT_NE(message.find("Read the line of the program's last pair (299)"), std::string::npos)
      << message;
  // The last read may have picked up some bytes of the next pass along with the line that ended
  // the run, so the bytes start with the capture but need not equal it.
  EXPECT_TRUE(String(dialog_->CaptureBytes()).starts_with(capture));
  // Equal to the report for the capture alone: bytes that came after the last pair's line are kept
  // but not judged.
  EXPECT_EQ(dialog_->Report(), exprgen::checker::ReportText(batch, dialog_->Context()));
  EXPECT_EQ(ShownSummary(*dialog_), BatchSummary(batch.summary));
  EXPECT_EQ(batch.summary.restarts, 1u);
  EXPECT_EQ(batch.summary.failed, 3u);  // pair 41 in both passes, and pair 251
  // Every byte read is in the capture file too.
  EXPECT_EQ(exprgen::support::ReadText(dialog_->CaptureFile().toStdString()),
            String(dialog_->CaptureBytes()));
  EXPECT_TRUE(dialog_->CaptureFile().startsWith(
      QString::fromStdString((folder_.Path() / "captures").string())));
  EXPECT_NE(message.find("Every byte read is in " + dialog_->CaptureFile().toStdString()),
            std::string::npos);
  // 299 values a side share cells on this plane: a mark mixes its pairs' colours.
  PairPlane& plane = *dialog_->Plane;
  std::vector<PairStatus> statuses;
  for (std::size_t i = 0; i < plane.PairCount(); ++i) statuses.push_back(plane.StatusOf(i));
  // Status by status the same as the library's. The painted colours on the next line are a
  // separate step that could still go wrong.
  EXPECT_EQ(statuses, batch.pairStatuses);
  EXPECT_EQ(PaintedMarks(plane), BlendOfEachMark(plane, batch.pairStatuses));
  // The row beyond the library's list of failures is the missing pair 151, for which there is no
  // line.
  EXPECT_EQ(dialog_->FailureTable->model()->rowCount(),
            static_cast<int>(batch.failures.size()) + 1);
  EXPECT_TRUE(dialog_->StartButton->isEnabled());
  // The port and its rate are the window's settings now.
  EXPECT_EQ(settings_[exprgen::SettingsControls::WindowText::CheckPort],
            line_->ReaderEnd().string());
  EXPECT_EQ(settings_[exprgen::SettingsControls::WindowText::CheckBaud], "9600");
}

// Cuts the connection in the middle of a run. Each byte that had arrived must still be there in
// the dialog, in its capture file and in a saved copy, and be judged as a capture that ends in a
// torn line.
TEST_F(LiveCheckTest, PullingTheLineEndsTheRunWithAMessageAndKeepsWhatWasRead) {
  const std::string capture = TargetSimulator(program_).Capture();
  // The line goes in the middle of a print line.
  const std::string sent = capture.substr(0, capture.size() * 3 / 5);
  // Keeps the cut from falling between the two bytes of a line end.
  ASSERT_NE(sent.back(), '\r');
  Start();
  writer_->Start(sent, 128, std::chrono::milliseconds(2));
  ASSERT_TRUE(writer_->Wait());
  ASSERT_TRUE(Received(sent.size()));
  // Three fifths of the capture do not contain the last pair, so the run is still on and it is the
  // pull that ends it.
  ASSERT_TRUE(dialog_->LiveRunning());

  line_->Pull();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->LiveRunning(); }, 10000))
      << dialog_->MessageLabel->text().toStdString();
  // The loss is told in the message line. A box would stop everything until someone answered it,
  // and no answer is queued here.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  const std::string message = dialog_->MessageLabel->text().toStdString();
  EXPECT_NE(message.find("went away"), std::string::npos) << message;
  // The count lets a reader compare the message with the size of the capture file.
  EXPECT_NE(message.find("reading stopped after " + std::to_string(sent.size()) + " bytes"),
            std::string::npos)
      << message;
  EXPECT_TRUE(dialog_->StartButton->isEnabled());
  EXPECT_FALSE(dialog_->StopButton->isEnabled());

  const CheckResult batch = CheckCapture(sent, &parsed_);
  EXPECT_EQ(SavedCapture(), sent);
  EXPECT_EQ(exprgen::support::ReadText(dialog_->CaptureFile().toStdString()), sent);
  EXPECT_EQ(dialog_->Report(), exprgen::checker::ReportText(batch, dialog_->Context()));
  EXPECT_EQ(ShownSummary(*dialog_), BatchSummary(batch.summary));
  EXPECT_TRUE(batch.torn);
  // Three fifths of 299 pairs is roughly 180, so more than 100 must have passed; otherwise the two
  // sides could agree on an almost empty result.
  EXPECT_GT(batch.summary.passed, 100u);
  // The pairs never sent are one missing run in the table.
  ASSERT_FALSE(TableRows(*dialog_).empty());
  EXPECT_EQ(TableRows(*dialog_).back().first, "missing");
}

// Takes one capture through a refused close, a close that keeps reading and the destruction of the
// dialog, and then opens the same port from a second dialog.
TEST_F(LiveCheckTest, AClosedDialogGoesOnReadingAndOneDestroyedWhileReadingLetsThePortGo) {
  // The last pair never comes, so reading goes on.
  TargetFaults hang;
  // All lines but the last one are sent.
  hang.stopAfter = parsed_.PairCount() - 1;
  const std::string capture = TargetSimulator(program_).Capture(hang);
  const std::string first = capture.substr(0, capture.size() / 2);
  const std::string second = capture.substr(first.size());
  Start();
  writer_->Start(first, 256, std::chrono::milliseconds(1));
  ASSERT_TRUE(writer_->Wait());
  ASSERT_TRUE(Received(first.size()));
  // Closing while reading asks: not now, then keep reading with the dialog closed.
  QString box;
  // Each close asks, so each needs its own queued answer. Cancel leaves the dialog open and the
  // run untouched.
  AnswerBox(QStringLiteral("Cancel"), &box);
  dialog_->close();
  EXPECT_EQ(box, "CloseWhileReadingBox");
  EXPECT_TRUE(dialog_->isVisible());
  AnswerBox(QStringLiteral("Keep Reading"));
  dialog_->close();
  EXPECT_FALSE(dialog_->isVisible());
  // The second half is sent only after the dialog has been closed, so receiving it shows that
  // reading does not depend on the dialog being visible.
  writer_->Start(second, 256, std::chrono::milliseconds(1));
  ASSERT_TRUE(writer_->Wait());
  ASSERT_TRUE(Received(capture.size()));
  EXPECT_TRUE(dialog_->LiveRunning());
  // Destroyed in the middle of a run, without a question. If the port were not released here, the
  // start of the next dialog would fail.
  dialog_.reset();

  // The port is free again: a new dialog opens it and reads on.
  dialog_ = std::make_unique<CheckDialog>([this] { return Bytes(program_); });
  dialog_->UseSettings(&settings_);
  Start();
  writer_->Start(first, 256, std::chrono::milliseconds(1));
  ASSERT_TRUE(writer_->Wait());
  ASSERT_TRUE(Received(first.size()));
  // Exactly the bytes of this run: nothing is left in the line or carried over from the dialog
  // before.
  EXPECT_EQ(String(dialog_->CaptureBytes()), first);
}

// Runs the dialog in a process of its own and kills it the moment it reports the last byte. The
// kill signal cannot be caught, so no closing or flushing at exit can help: the bytes must have
// reached the file while reading.
TEST_F(LiveCheckTest, TheCaptureFileHoldsEveryByteReadWhenTheProgramIsKilled) {
  dialog_.reset();  // the port is read by the dialog of another process
  TargetFaults hang;
  hang.stopAfter = parsed_.PairCount() - 1;  // the last pair never comes: reading goes on
  const std::string capture = TargetSimulator(program_).Capture(hang);
  // The other process gets its program as a file, since it cannot ask this fixture for the text.
  exprgen::support::WriteText(folder_.Path() / "program.bas", program_);
  exprgen::support::ProgramRunOptions options;
  options.timeout = std::chrono::seconds(60);
  // Killed as soon as the dialog has read the last byte.
  options.signal = SIGKILL;
  // The signal is sent when this text appears on the error output, where the process tells how
  // many bytes it has read.
  options.signalAfterError = "read " + std::to_string(capture.size()) + "\n";
  bool started = false;
  options.onError = [&](const std::string& err) {
    // Writing begins once the process has named its capture file. The flag keeps later output from
    // starting the writer a second time.
    if (!started && err.find("capture file ") != std::string::npos) {
      started = true;
      writer_->Start(capture, 256, std::chrono::milliseconds(2));
    }
  };
  const exprgen::support::ProgramResult result = exprgen::support::RunProgram(
      {CHECK_DIALOG_HOST, (folder_.Path() / "program.bas").string(), line_->ReaderEnd().string(),
       (folder_.Path() / "captures").string()},
      options);
  // Ended by the signal, not by an exit or crash of its own, which would prove nothing about the
  // file.
  EXPECT_EQ(result.signal, SIGKILL) << result.err;
  const std::size_t at = result.err.find("capture file ");
  ASSERT_NE(at, std::string::npos) << result.err;
  // The path stands between the 13 characters of "capture file " and the end of that line.
  const std::string path = result.err.substr(at + 13, result.err.find('\n', at) - at - 13);
  EXPECT_EQ(exprgen::support::ReadText(path), capture);
}

// Runs a table of unusable inputs, each on a fresh dialog, and checks four things: a fitting
// message, no box left open, no capture running, and a verdict only where a check could take
// place.
TEST(CheckDialogBadInput, TellsWhatIsWrongWithoutCrashingOrHanging) {
  const std::string program = GenerateProgram(Sweep{});  // byte + byte, 19 pairs
  // A program with another operator and other operands. None of its lines fits a pair of the first
  // program, so all of them are unmatched and all 19 expected pairs are missing.
  Sweep other;
  other.op = "-";
  other.start1 = "100";
  other.end1 = "140";
  const TargetSimulator otherTarget(GenerateProgram(other));
  const std::string otherCapture = otherTarget.Capture();
  const std::string otherVerdict =
      "fail (" + std::to_string(otherTarget.Pairs()) + " unmatched, 19 missing)";
  // A fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string binary(8192, '\0');
  for (char& c : binary) c = static_cast<char>(random() & 0xFF);
  const std::string goodCapture = TargetSimulator(program).Capture();

  TempFolder folder;
  // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
  // here, so the dialog has to look at the kind of file before it opens it.
  ASSERT_EQ(::mkfifo((folder.Path() / "fifo").c_str(), 0600), 0);
  // Writes a file into the temporary folder and returns its path, so a case can state its content
  // where it is used.
  const auto file = [&](const std::string& name, const std::string& bytes) {
    exprgen::support::WriteText(folder.Path() / name, bytes);
    return QString::fromStdString((folder.Path() / name).string());
  };
  // act brings the dialog into the situation; the other fields say what must be seen afterwards.
  // An empty verdict means that no check may have taken place, which differs from a check that
  // failed.
  struct Case {
    const char* name;
    std::function<void(CheckDialog&)> act;
    const char* message;                 // found in the message line
    std::optional<std::string> verdict;  // the verdict shown; none when no check ran
  };
  // The functions refer to the texts and the folder above by reference, so the table must not
  // outlive this test.
  const Case cases[] = {
      {"binary capture file",
       [&](CheckDialog& d) { d.OpenCaptureFile(file("binary.cap", binary)); },
       "No line of it reads as a print line", "fail (19 missing)"},
      {"empty capture file", [&](CheckDialog& d) { d.OpenCaptureFile(file("empty.cap", "")); },
       "The capture is empty.", "fail (19 missing)"},
      {"capture of another program",
       [&](CheckDialog& d) { d.OpenCaptureFile(file("other.cap", otherCapture)); },
       "The capture does not belong to this program: no pair of it prints", otherVerdict},
      {"capture file that is not there",
       [&](CheckDialog& d) { d.OpenCaptureFile(file("x", "") + ".none"); },
       "Cannot read the capture", std::nullopt},
      {"binary program file",
       [&](CheckDialog& d) {
         d.OpenProgramFile(file("binary.bas", binary));
         // A program file that cannot be used does not prevent the check: the good capture is
         // judged by its own lines and passes.
         d.CheckCapture(Bytes(goodCapture), QStringLiteral("a test"));
       },
       "without a program", "pass"},
      {"program of a target not known here",
       [&](CheckDialog& d) {
         // Starts from a valid program and changes only the name of the target, so nothing else in
         // the text can be the cause of the message.
         Sweep c;
         c.language = "c";
         c.cpu = "z80";
         std::string text = GenerateProgram(c);
         const std::size_t at = text.find(" * cpu: z80");
         ASSERT_NE(at, std::string::npos);
         // Replaces the 11 characters of " * cpu: z80".
         text.replace(at, 11, " * cpu: nowhere");
         d.OpenProgramFile(file("nowhere.c", text));
         d.CheckCapture(Bytes(goodCapture), QStringLiteral("a test"));
       },
       "written for the target nowhere, which is neither built in", "pass"},
      {"program from a file not opened",
       [&](CheckDialog& d) {
         // The choice of a file is made while no file has been opened, so there is no program to
         // take and no check is made.
         d.FileProgramRadioButton->setChecked(true);
         d.CheckCapture(Bytes(goodCapture), QStringLiteral("a test"));
       },
       "Open a program file first", std::nullopt},
      {"empty clipboard",
       [&](CheckDialog& d) {
         // Earlier tests may have left a capture on the clipboard.
         QGuiApplication::clipboard()->clear();
         QTest::mouseClick(d.PasteButton, Qt::LeftButton);
       },
       "The clipboard holds no text to check.", std::nullopt},
      {"capture that never ends",
       [&](CheckDialog& d) { d.OpenCaptureFile(QStringLiteral("/dev/zero")); },
       "Cannot read the capture /dev/zero: it is no regular file.", std::nullopt},
      {"capture from a pipe without a writer",
       [&](CheckDialog& d) {
         d.OpenCaptureFile(QString::fromStdString((folder.Path() / "fifo").string()));
       },
       "fifo: it is no regular file.", std::nullopt},
      {"program from a pipe without a writer",
       [&](CheckDialog& d) {
         d.OpenProgramFile(QString::fromStdString((folder.Path() / "fifo").string()));
       },
       "Cannot read the program", std::nullopt},
      {"a program's text as the capture",
       [&](CheckDialog& d) { d.OpenCaptureFile(file("program.cap", program)); },
       "it is the text of a program", "fail (19 missing)"},
      {"port that does not exist",
       [&](CheckDialog& d) {
         d.PortComboBox->setEditText(
             QString::fromStdString((folder.Path() / "no-such-port").string()));
         QTest::mouseClick(d.StartButton, Qt::LeftButton);
       },
       "Cannot open", std::nullopt},
      {"rate that is no number",
       [&](CheckDialog& d) {
         // A device that exists, so the message can only be about the rate.
         d.PortComboBox->setEditText(QStringLiteral("/dev/null"));
         d.BaudComboBox->setEditText(QStringLiteral("fast"));
         QTest::mouseClick(d.StartButton, Qt::LeftButton);
       },
       "The rate must be a whole number", std::nullopt},
  };
  for (const Case& c : cases) {
    // Adds the case's name to each failure reported in this round of the loop.
    SCOPED_TRACE(c.name);
    // A new dialog for every case, so neither a message nor a result is left over from the one
    // before.
    CheckDialog dialog([&] { return Bytes(program); });
    dialog.show();
    c.act(dialog);
    EXPECT_FALSE(dialog.LiveRunning());
    // These problems are told in the message line. No answer is queued for a box, so one that
    // opened would block the test.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const std::string message = dialog.MessageLabel->text().toStdString();
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // Holds both ways: a result where one is expected, and none where the input could not be used
    // at all.
    EXPECT_EQ(dialog.HasCheck(), c.verdict.has_value());
    if (c.verdict) {
      EXPECT_EQ(dialog.VerdictValueLabel->text().toStdString(), *c.verdict);
    }
    // A capture that is plainly none is one line, not a table of its lines.
    if (std::string(c.name) == "a program's text as the capture" ||
        std::string(c.name) == "binary capture file") {
      // The message line says what is wrong. Listing thousands of random bytes or the lines of a
      // program as failures would only bury it.
      EXPECT_EQ(dialog.FailureTable->model()->rowCount(), 0);
    }
  }
}

}  // namespace
