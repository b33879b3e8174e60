// Reduce... from the window, on sdcc and its hc08 simulator for real: the
// known fault of a comparison of plain globals (int16_t 127 != int8_t 126)
// stored into a uint32_t, which prints 0x01010101, found by a run and by a
// campaign of nine pairs each, then reduced from the check dialog and from
// the campaign's mark on the window's event loop.  The reproducer is the
// one `exprgen reduce` writes; Cancel keeps the best so far.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"
#include "window/campaign_dialog.h"
#include "window/check_dialog.h"
#include "window/reduce_dialog.h"
#include "window/run_steps_editor.h"
#include "window/unit_main.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// A run or campaign of the fault on hc08, its operands 125 to 127 each: one
// of the nine pairs fails.
Args OfTheFault(const char* command, const Args& types) {
  Args args = {command,         "-q",        "--language", "c",       "--cpu", "hc08",
               "--no-volatile", "--pattern", "grid",       "--from1", "125",   "--to1",
               "127",           "--from2",   "125",        "--to2",   "127"};
  args.insert(args.end(), types.begin(), types.end());
  return args;
}

int Exprgen(Args args, const fs::path& folder) {
  args.insert(args.begin(), EXPRGEN_BINARY);
  exprgen::support::ProgramRunOptions options;
  options.workingFolder = folder;
  options.timeout = 300s;
  const exprgen::support::ProgramResult result = exprgen::support::RunProgram(args, options);
  EXPECT_EQ(result.signal, 0) << result.err;
  return result.exitCode;
}

bool Contains(const fs::path& file, const std::string& text) {
  return exprgen::support::ReadText(file).find(text) != std::string::npos;
}

bool WaitForEnd(const ReduceDialog& reducer) {
  return QTest::qWaitFor([&] { return !reducer.Running(); }, 300000);
}

class ReduceDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  fs::path Path(const char* name) const { return dir_.filePath(name).toStdString(); }
  QTemporaryDir dir_;
};

// The check dialog shows the run's failing program; Reduce... returns at
// once and the reduction goes on behind the window, down to the one pair,
// with the report a bug tracker takes.  `exprgen reduce` on the same run
// writes the same programs.
TEST_F(ReduceDialogTest, TheCheckDialogReducesARunsFailureAsTheCommandLineDoes) {
  ASSERT_EQ(Exprgen(OfTheFault("run", {"--op", "!=", "--type1", "sword", "--type2", "sbyte",
                                       "--result", "dword", "--keep", "run"}),
                    Path("")),
            1);
  CheckDialog check([] { return QByteArray(); });
  check.show();
  ASSERT_TRUE(check.OpenProgramFile(QString::fromStdString((Path("run") / "program.c").string())));
  ASSERT_TRUE(
      check.OpenCaptureFile(QString::fromStdString((Path("run") / "program.ser").string())));
  ASSERT_TRUE(check.ReduceButton->isEnabled());
  check.ReduceButton->click();
  ReduceDialog* reducer = check.Reducer();
  ASSERT_NE(reducer, nullptr) << check.MessageLabel->text().toStdString();
  EXPECT_TRUE(reducer->Running()) << "the click waited for the reduction";
  EXPECT_FALSE(reducer->OpenReportButton->isEnabled());
  std::vector<QUrl> opened;
  reducer->SetOpenUrl([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  ASSERT_TRUE(WaitForEnd(*reducer));

  const fs::path repro = Path("run") / "program.reproducer";
  ASSERT_TRUE(reducer->Outcome().has_value());
  EXPECT_EQ(reducer->Outcome()->folder, repro) << reducer->LogPane->toPlainText().toStdString();
  EXPECT_EQ(reducer->Outcome()->pairs, 1u);
  EXPECT_TRUE(reducer->Outcome()->minimal);
  EXPECT_TRUE(reducer->FolderLabel->text().contains(QString::fromStdString(repro.string())));
  EXPECT_TRUE(reducer->LogPane->toPlainText().contains("kept 1 pair of 9"))
      << reducer->LogPane->toPlainText().toStdString();
  EXPECT_TRUE(Contains(repro / "REPORT.md", "- printed by the target: `0x01010101`"));
  EXPECT_TRUE(Contains(repro / "REPORT.md", "- plain operands, 1 computation: a wrong value"));
  reducer->OpenReportButton->click();
  reducer->OpenFolderButton->click();
  EXPECT_EQ(opened, (std::vector<QUrl>{
                        QUrl::fromLocalFile(QString::fromStdString((repro / "REPORT.md").string())),
                        QUrl::fromLocalFile(QString::fromStdString(repro.string()))}));

  ASSERT_EQ(Exprgen({"reduce", "-q", "run", "-o", "cli"}, Path("")), 0);
  for (const char* file : {"program.c", "standalone.c"}) {
    EXPECT_EQ(exprgen::support::ReadText(repro / file),
              exprgen::support::ReadText(Path("cli") / file))
        << file;
  }
}

// A campaign's failing mark offers Reduce...; cancelled before its search
// could cut a pair, the reduction keeps what failed so far (the whole
// program) and still writes the reproducer, in the combination's folder
// where `exprgen campaign --reduce` puts it.
TEST_F(ReduceDialogTest, ACampaignMarkReducesAndCancelKeepsTheBestSoFar) {
  ASSERT_EQ(Exprgen(OfTheFault("campaign", {"--ops", "!=", "--types1", "sword", "--types2", "sbyte",
                                            "--results", "dword", "--keep", "night"}),
                    Path("")),
            1);
  TForm1 form(dir_.filePath("Expression_Gen.ini").toStdString());
  form.show();
  form.CampaignButton->click();
  auto* dialog = form.findChild<CampaignDialog*>();
  ASSERT_NE(dialog, nullptr);
  dialog->Steps->FolderEdit->setText(QString::fromStdString(Path("night").string()));
  QToolButton* mark = dialog->Mark(0);
  ASSERT_NE(mark, nullptr);
  ASSERT_EQ(mark->actions().size(), 1);
  QAction* reduce = mark->actions().front();
  EXPECT_EQ(reduce->text(), "Reduce...");
  ASSERT_TRUE(reduce->isEnabled());
  reduce->trigger();
  ReduceDialog* reducer = dialog->Reducer();
  ASSERT_NE(reducer, nullptr) << dialog->MessageLabel->text().toStdString();
  ASSERT_TRUE(reducer->CancelButton->isEnabled());
  reducer->CancelButton->click();
  ASSERT_TRUE(WaitForEnd(*reducer));

  ASSERT_TRUE(reducer->Outcome().has_value());
  const fs::path folder = reducer->Outcome()->folder;
  EXPECT_EQ(folder.filename(), "reproducer") << reducer->LogPane->toPlainText().toStdString();
  EXPECT_TRUE(fs::exists(folder.parent_path() / "combination.json")) << folder;
  EXPECT_EQ(folder.string().rfind(Path("night").string(), 0), 0u) << folder;
  EXPECT_TRUE(reducer->Outcome()->stopped);
  EXPECT_FALSE(reducer->Outcome()->minimal);
  EXPECT_EQ(reducer->Outcome()->pairs, 9u);
  EXPECT_TRUE(reducer->StepLabel->text().contains("cancelled: the fewest so far"))
      << reducer->StepLabel->text().toStdString();
  EXPECT_TRUE(Contains(folder / "REPORT.md", "`0x01010101`"));
  EXPECT_TRUE(reducer->OpenReportButton->isEnabled());
}

// What cannot be reduced is refused in the message line, before any run:
// a BASIC program (no recipe builds it again) and a C check where every
// pair passed (the same hc08 computations with volatile operands).
TEST_F(ReduceDialogTest, WhatCannotBeReducedIsRefusedBeforeAnyRun) {
  const std::string simulator = EXPRGEN_TARGET_SIMULATOR;
  ASSERT_EQ(
      Exprgen({"run",      "-q",   "--type1", "word", "--type2", "word",
               "--result", "word", "--from1", "1",    "--to1",   "5",
               "--from2",  "1",    "--to2",   "5",    "--load",  simulator + " {program} --wrong 2",
               "--keep",   "basic"},
              Path("")),
      1);
  Args passing = OfTheFault("run", {"--op", "!=", "--type1", "sword", "--type2", "sbyte",
                                    "--result", "dword", "--keep", "passing"});
  std::replace(passing.begin(), passing.end(), std::string("--no-volatile"),
               std::string("--volatile"));
  ASSERT_EQ(Exprgen(passing, Path("")), 0);
  const struct {
    const char* program;
    const char* capture;
    const char* says;
  } cases[] = {
      {"basic/program.bas", "basic/program.capture", "Only a C program can be reduced"},
      {"passing/program.c", "passing/program.ser", "Every pair passed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    CheckDialog check([] { return QByteArray(); });
    ASSERT_TRUE(check.OpenProgramFile(dir_.filePath(c.program)));
    ASSERT_TRUE(check.OpenCaptureFile(dir_.filePath(c.capture)));
    EXPECT_FALSE(check.Reduce());
    EXPECT_EQ(check.Reducer(), nullptr);
    EXPECT_TRUE(check.MessageLabel->text().contains(c.says))
        << check.MessageLabel->text().toStdString();
  }
  EXPECT_FALSE(fs::exists(Path("basic") / "program.reproducer"));
  EXPECT_FALSE(fs::exists(Path("passing") / "program.reproducer"));
}

}  // namespace
