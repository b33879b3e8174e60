// Run on Target: the dialog drives the run loop through Qt's asynchronous
// processes, port and timer, with real sdcc and ucsim for C, and the test
// support's target simulator as a BASIC target (over a socat line for a port
// capture).
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runner/run_result.h"
#include "tests/support/serial_line.h"
#include "window/pair_plane.h"
#include "window/run_dialog.h"
#include "window/run_steps_editor.h"
#include "window/terminal_text.h"
#include "window/unit_main.h"

namespace {

namespace fs = std::filesystem;
using exprgen::Param;
using exprgen::checker::PairStatus;
using exprgen::runner::PartStatus;
using WindowText = exprgen::SettingsControls::WindowText;

const std::string kTarget = EXPRGEN_TARGET_SIMULATOR;

std::string ReadFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

class RunDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    settingsPath_ = dir_.filePath("Expression_Gen.ini").toStdString();
    form_ = std::make_unique<TForm1>(settingsPath_);
    form_->show();
  }

  void SetText(Param param, const char* text) { form_->ParameterBox(param)->setEditText(text); }

  RunDialog& Open() {
    form_->RunTargetButton->click();
    auto* dialog = form_->findChild<RunDialog*>();
    EXPECT_NE(dialog, nullptr);
    return *dialog;
  }

  // Runs to the end; the run is under way when Run returns.
  const exprgen::runner::RunResult* RunToEnd(RunDialog& dialog, int seconds = 60) {
    dialog.RunButton->click();
    EXPECT_TRUE(dialog.Running()) << dialog.MessageLabel->text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.Running(); }, seconds * 1000));
    QCoreApplication::processEvents();
    return dialog.Result();
  }

  std::string Folder(const char* name) const { return dir_.filePath(name).toStdString(); }

  QTemporaryDir dir_;
  std::string settingsPath_;
  std::unique_ptr<TForm1> form_;
};

// byte + byte, both operands 20 down to 1: 19 pairs.
void SmallBasicRun(TForm1& form) {
  for (Param param : {Param::Start1, Param::Start2}) form.ParameterBox(param)->setEditText("1");
  for (Param param : {Param::End1, Param::End2}) form.ParameterBox(param)->setEditText("20");
}

// The recipe's steps, with sdcc and the z80 simulator for real: a run of
// two parts (more pairs than one z80 program holds) goes to the end while
// the window's event loop runs, and every part passes.
TEST_F(RunDialogTest, ACRecipeRunsEveryPartWithSdccToItsVerdict) {
  form_->LanguageComboBox->setCurrentText("C");
  form_->CpuComboBox->setCurrentText("z80");
  form_->PatternComboBox->setCurrentText("Grid");
  SetText(Param::Operand1Type, "word");
  SetText(Param::Operand2Type, "byte");
  SetText(Param::ResultType, "word");
  SetText(Param::Operator, "*");
  for (auto [param, text] : {std::pair{Param::Start1, "1000"}, std::pair{Param::End1, "1019"},
                             std::pair{Param::Start2, "240"}, std::pair{Param::End2, "255"}}) {
    SetText(param, text);
  }
  RunDialog& dialog = Open();
  EXPECT_EQ(dialog.Steps->BuildEdit->text(), "sdcc -mz80 {program} -o {stem}.ihx");
  EXPECT_TRUE(dialog.Steps->FileRadioButton->isChecked());
  dialog.Steps->FolderEdit->setText(QString::fromStdString(Folder("work")));

  const auto* result = RunToEnd(dialog, 300);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->parts.size(), 2u);
  std::size_t pairs = 0;
  for (const auto& part : result->parts) {
    EXPECT_EQ(part.status, PartStatus::Passed) << dialog.LogPane->toPlainText().toStdString();
    pairs += part.pairs;
  }
  EXPECT_EQ(pairs, 320u);
  EXPECT_EQ(dialog.Plane->PairCount(), 320u);
  EXPECT_EQ(dialog.Plane->CountOf(PairStatus::Passed), 320u);
  EXPECT_EQ(dialog.FailureModel->RowCount(), 0u);
  EXPECT_TRUE(dialog.SummaryLabel->text().startsWith("parts 2, passed 2,"))
      << dialog.SummaryLabel->text().toStdString();
  EXPECT_TRUE(dialog.SummaryLabel->text().endsWith("verdict: pass"));
  const QString log = dialog.LogPane->toPlainText();
  for (const char* line : {"part 1: build: sdcc -mz80 program_001.c -o program_001.ihx",
                           "part 2: load: sz80", "part 2 of 2 (program_002.c,"}) {
    EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line << "\n" << log.toStdString();
  }
  EXPECT_TRUE(fs::exists(Folder("work") + "/program_002.ser"));
  EXPECT_TRUE(dialog.RunButton->isEnabled());
  EXPECT_FALSE(dialog.StopButton->isEnabled());
}

// A BASIC target played by the test support's simulator: the capture comes
// from its output, a file it writes, or a serial line, and what it gets
// wrong is in the table and on the plane, counted among the run's pairs.
TEST_F(RunDialogTest, EachCaptureSourceFeedsTheCheckAndTheResultsView) {
  SmallBasicRun(*form_);
  const fs::path lineFolder = fs::path(dir_.path().toStdString()) / "line";
  fs::create_directory(lineFolder);
  exprgen::support::SerialLine line(lineFolder);
  ASSERT_TRUE(line.Up()) << line.Error();
  struct Case {
    const char* name;
    std::string load;
    std::function<void(RunStepsEditor&)> capture;
    PartStatus status;
    std::size_t wrongPair;  // 0-based; 0 for none
  };
  const Case cases[] = {
      {"its output, right", kTarget + " {program}",
       [](RunStepsEditor& s) { s.OutputRadioButton->setChecked(true); }, PartStatus::Passed, 0},
      {"a file it writes, pair 5 wrong", kTarget + " {program} --out {dir}/{stem}.cap --wrong 5",
       [](RunStepsEditor& s) {
         s.FileRadioButton->setChecked(true);
         s.CaptureFileEdit->setText("{stem}.cap");
       },
       PartStatus::Failed, 4},
      {"a serial line, pair 17 wrong",
       kTarget + " {program} --wrong 17 --out " + line.WriterEnd().string(),
       [&](RunStepsEditor& s) {
         s.PortRadioButton->setChecked(true);
         s.PortComboBox->setEditText(QString::fromStdString(line.ReaderEnd().string()));
         s.BaudComboBox->setEditText("115200");
       },
       PartStatus::Failed, 16},
  };
  RunDialog& dialog = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.Steps->BuildEdit->clear();
    dialog.Steps->LoadEdit->setText(QString::fromStdString(c.load));
    c.capture(*dialog.Steps);
    const auto* result = RunToEnd(dialog);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->parts.size(), 1u);
    EXPECT_EQ(result->parts[0].status, c.status) << dialog.LogPane->toPlainText().toStdString();
    EXPECT_EQ(dialog.Plane->PairCount(), 19u);
    if (c.wrongPair == 0) {
      EXPECT_EQ(dialog.FailureModel->RowCount(), 0u);
      EXPECT_EQ(dialog.Plane->CountOf(PairStatus::Passed), 19u);
      continue;
    }
    ASSERT_EQ(dialog.FailureModel->RowCount(), 1u);
    const CheckRow& row = dialog.FailureModel->RowAt(0);
    EXPECT_EQ(row.kind, CheckRow::Kind::Failed);
    EXPECT_EQ(row.firstPair, c.wrongPair);
    EXPECT_TRUE(row.notes.startsWith("part 1")) << row.notes.toStdString();
    EXPECT_EQ(dialog.Plane->StatusOf(c.wrongPair), PairStatus::Failed);
    EXPECT_EQ(dialog.Plane->CountOf(PairStatus::Passed), 18u);
    EXPECT_TRUE(dialog.SummaryLabel->text().endsWith("verdict: fail"));
    // A temporary folder keeps what did not pass, and says where.
    EXPECT_TRUE(dialog.MessageLabel->text().contains("the parts that did not pass are in"));
    EXPECT_TRUE(fs::exists(result->folder / "program.report.txt"));
    fs::remove_all(result->folder);
  }
}

// A step's output as a log pane shows it: escape sequences go, wherever the
// pieces it arrives in are cut.
TEST(TerminalText, DropsEscapeSequencesAndKeepsTheTextAcrossPieces) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string shown;
  };
  const Case cases[] = {
      {"colours", {"\x1b[1;31merror\x1b[0m: \x1b[32mok\x1b[m\n"}, "error: ok\n"},
      {"erasing the rest of the line", {"abc\x1b[0K\n", "def\x1b[K\n"}, "abc\ndef\n"},
      {"erasing the whole line returns to its start", {"50%\x1b[2K\r100%\n"}, "50%\r100%\n"},
      {"a lone CR stays", {"10%\r20%\n"}, "10%\r20%\n"},
      {"CR LF is a line end", {"a\r\nb\r\n"}, "a\nb\n"},
      {"CR LF cut between pieces", {"a\r", "\nb"}, "a\nb"},
      {"a sequence cut between pieces", {"x\x1b", "[3", "2my\n"}, "xy\n"},
      {"a window title and a link",
       {"\x1b]0;sdcc\x07t\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\"},
       "tlink"},
      {"short sequences", {"\x1b(Bok\0337!"}, "ok!"},
      {"other control bytes go, tabs stay", {"a\tb\ac\bd\x7f\n"}, "a\tbcd\n"},
      {"UTF-8 is kept", {"caf\xc3\xa9\n"}, "caf\xc3\xa9\n"},
      {"a sequence that never ends is dropped", {"\x1b[" + std::string(300, '1'), "ok"}, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string held;
    std::string shown;
    for (const std::string& piece : c.pieces) shown += TerminalText(piece, held);
    EXPECT_EQ(shown, c.shown);
  }
}

// A step that colours its output and redraws a progress line: the log shows
// the text as a terminal would, each line once.
TEST_F(RunDialogTest, TheLogShowsAStepsOutputAsATerminalWould) {
  SmallBasicRun(*form_);
  RunDialog& dialog = Open();
  dialog.Steps->BuildEdit->setText(
      "printf 'building 10%%\\r\\033[2Kbuilding 100%%\\033[0K\\r\\n\\033[1;32mbuilt\\033[0m\\n'");
  dialog.Steps->LoadEdit->setText(QString::fromStdString(kTarget + " {program}"));
  dialog.Steps->OutputRadioButton->setChecked(true);
  dialog.Steps->FolderEdit->clear();
  const auto* result = RunToEnd(dialog);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->parts[0].status, PartStatus::Passed);
  // The step's output lies between its command line and the next step's.
  const QString log = dialog.LogPane->toPlainText();
  const qsizetype from = log.indexOf('\n', log.indexOf("part 1: build: printf")) + 1;
  EXPECT_EQ(log.mid(from, log.indexOf("part 1: load:") - from).toStdString(),
            "building 100%\nbuilt\n")
      << log.toStdString();
  fs::remove_all(result->folder);
}

// Steps that cannot run are refused before anything is written, saying
// which field is wrong; a load command that cannot start fails its part.
TEST_F(RunDialogTest, WrongStepsAreNamed) {
  SmallBasicRun(*form_);
  RunDialog& dialog = Open();
  struct Case {
    const char* build;
    const char* load;
    const char* captureFile;  // nullptr: the load command's output
    const char* message;
  };
  const Case cases[] = {
      {"", "", nullptr, "Load command: none given"},
      {"cc 'unclosed", "true", nullptr, "Build command: "},
      {"", "run | tee", nullptr, "Load command: "},
      {"", "true", "../outside.txt",
       "Capture file: ../outside.txt is not a file name in the work folder"},
      {"", "true", "/etc/hostname",
       "Capture file: /etc/hostname is not a file name in the work folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    dialog.Steps->BuildEdit->setText(c.build);
    dialog.Steps->LoadEdit->setText(c.load);
    (c.captureFile != nullptr ? dialog.Steps->FileRadioButton : dialog.Steps->OutputRadioButton)
        ->setChecked(true);
    dialog.Steps->CaptureFileEdit->setText(c.captureFile);
    dialog.Steps->FolderEdit->setText(QString::fromStdString(Folder("refused")));
    EXPECT_FALSE(dialog.Run());
    EXPECT_TRUE(dialog.MessageLabel->text().startsWith(c.message))
        << dialog.MessageLabel->text().toStdString();
    EXPECT_FALSE(fs::exists(Folder("refused") + "/program.bas"));
  }

  dialog.Steps->OutputRadioButton->setChecked(true);
  dialog.Steps->LoadEdit->setText("no-such-loader-here {program}");
  const auto* result = RunToEnd(dialog);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->parts[0].status, PartStatus::LoadFailed);
  EXPECT_EQ(exprgen::runner::ExitCode(*result), exprgen::runner::kRunStepFailed);
  EXPECT_TRUE(dialog.LogPane->toPlainText().contains("no-such-loader-here"))
      << dialog.LogPane->toPlainText().toStdString();
}

// Stop ends a target that never speaks: its process is gone, the run says
// it was stopped, and the work folder keeps everything.
TEST_F(RunDialogTest, StopEndsTheRunningStepAndKeepsTheFolder) {
  SmallBasicRun(*form_);
  RunDialog& dialog = Open();
  const std::string pidFile = Folder("target.pid");
  dialog.Steps->BuildEdit->clear();
  dialog.Steps->LoadEdit->setText(
      QString::fromStdString(kTarget + " {program} --silent --hold 60 --pid " + pidFile));
  dialog.Steps->OutputRadioButton->setChecked(true);
  dialog.Steps->FolderEdit->clear();
  dialog.RunButton->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ReadFile(pidFile).empty(); }, 20000));
  const pid_t pid = std::stoi(ReadFile(pidFile));
  EXPECT_TRUE(dialog.StopButton->isEnabled());
  dialog.StopButton->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Running(); }, 20000));
  const auto* result = dialog.Result();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->stopped);
  EXPECT_EQ(exprgen::runner::ExitCode(*result), exprgen::runner::kRunStopped);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid, 0) != 0; }, 5000));
  EXPECT_TRUE(fs::exists(result->folder / "program.bas"));
  EXPECT_TRUE(dialog.MessageLabel->text().startsWith("Stopped; everything so far is in"));
  fs::remove_all(result->folder);
}

// The steps live in the settings file; steps that are a core's recipe (or
// none) follow the core, the user's own stay.
TEST_F(RunDialogTest, StepsAreKeptInTheSettingsAndFollowTheCoreUnlessTheUsersOwn) {
  form_->LanguageComboBox->setCurrentText("C");
  form_->CpuComboBox->setCurrentText("hc08");
  RunDialog& dialog = Open();
  EXPECT_EQ(dialog.Steps->BuildEdit->text(), "sdcc -mhc08 --out-fmt-ihx {program} -o {stem}.ihx");
  EXPECT_EQ(dialog.Steps->CaptureFileEdit->text(), "{stem}.ser");
  EXPECT_TRUE(dialog.Steps->InputEdit->text().endsWith("\\n"))
      << dialog.Steps->InputEdit->text().toStdString();
  dialog.close();
  form_->CpuComboBox->setCurrentText("stm8");
  Open();
  EXPECT_TRUE(dialog.Steps->LoadEdit->text().startsWith("sstm8 "))
      << dialog.Steps->LoadEdit->text().toStdString();

  // The user's own steps, a port among them.
  dialog.Steps->BuildEdit->setText("mycc -O2 {program}");
  dialog.Steps->LoadEdit->setText("flash --go '{stem}.hex'");
  dialog.Steps->InputEdit->setText("a\\nb\\\\c");
  dialog.Steps->PortRadioButton->setChecked(true);
  dialog.Steps->PortComboBox->setEditText("/dev/ttyUSB7");
  dialog.Steps->BaudComboBox->setEditText("57600");
  dialog.Steps->FolderEdit->setText("/somewhere/runs");
  dialog.close();
  form_->CpuComboBox->setCurrentText("z80");
  Open();
  EXPECT_EQ(dialog.Steps->BuildEdit->text(), "mycc -O2 {program}");
  EXPECT_EQ(RunStepsEditor::InputBytes(dialog.Steps->InputEdit->text()), "a\nb\\c");
  dialog.RecipeButton->click();
  EXPECT_EQ(dialog.Steps->BuildEdit->text(), "sdcc -mz80 {program} -o {stem}.ihx");
  dialog.Steps->BuildEdit->setText("mycc -O2 {program}");
  dialog.Steps->LoadEdit->setText("flash --go '{stem}.hex'");
  dialog.Steps->InputEdit->setText("a\\nb\\\\c");
  dialog.Steps->PortRadioButton->setChecked(true);

  // Closed with the dialog still open: the edits are kept.
  bool canClose = true;
  form_->FormCloseQuery(canClose);
  form_->FormClose();
  const std::string saved = ReadFile(settingsPath_);
  for (const char* key :
       {"RunBuild=mycc -O2 {program}\n", "RunLoad=flash --go '{stem}.hex'\n",
        "RunLoadInput=a\\nb\\\\c\n", "RunCapture=port\n", "RunPort=/dev/ttyUSB7\n",
        "RunBaud=57600\n", "RunFolder=/somewhere/runs\n"}) {
    EXPECT_NE(saved.find(key), std::string::npos) << key << "\n" << saved;
  }
  TForm1 again(settingsPath_);
  again.show();
  again.RunTargetButton->click();
  auto* reopened = again.findChild<RunDialog*>();
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->Steps->LoadEdit->text(), "flash --go '{stem}.hex'");
  EXPECT_TRUE(reopened->Steps->PortRadioButton->isChecked());
  EXPECT_EQ(reopened->Steps->BaudComboBox->currentText(), "57600");
  EXPECT_EQ(RunStepsEditor::InputBytes(reopened->Steps->InputEdit->text()), "a\nb\\c");
}

}  // namespace
