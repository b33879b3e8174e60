// `exprgen run` as a child process with stand-ins for the user's tools: a
// compiler that is a small script (succeeding, or failing as a compiler does
// when a program is too large for the device) and a load command that is
// the test support's target simulator, writing to its standard output, to a
// file, or to one end of a real serial line while the run reads the other.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QXmlStreamReader>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "generator/target.h"
#include "tests/support/child_process.h"
#include "tests/support/program_run.h"
#include "tests/support/serial_line.h"
#include "tests/support/target_simulator.h"
#include "tests/support/temp_files.h"

namespace exprgen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::ProgramResult;
using support::ProgramRunOptions;
using support::ReadText;
using support::TempFolder;
using support::WriteText;
using Args = std::vector<std::string>;

const std::string kTarget = EXPRGEN_TARGET_SIMULATOR;
const std::string kCompiler = std::string(EXPRGEN_FIXTURES) + "/stand_in_compiler.sh";
const std::string kRunWithHelp = "Run with --help for more information.\n";

// word + word into word, both operands 1 to 61 ascending: 60 pairs.
const Args kSweep = {"--type1", "word", "--type2",      "word",        "--result", "word",
                     "--from1", "1",    "--to1",        "61",          "--from2",  "1",
                     "--to2",   "61",   "--ascending1", "--ascending2"};

support::Sweep Sweep() {
  support::Sweep sweep;
  sweep.type1 = sweep.type2 = sweep.result = "word";
  sweep.end1 = sweep.end2 = "61";
  return sweep;
}

ProgramResult ExprgenRun(Args args, ProgramRunOptions options = {}) {
  // The sweep first: a later option wins.
  args.insert(args.begin(), kSweep.begin(), kSweep.end());
  args.insert(args.begin(), {EXPRGEN_BINARY, "run"});
  options.timeout = 60s;
  return support::RunProgram(args, options);
}

ProgramRunOptions In(const TempFolder& folder) {
  ProgramRunOptions options;
  options.workingFolder = folder.Path();
  return options;
}

QJsonObject ParseJson(const std::string& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  return document.object();
}

// The texts appear in standard error in this order.
void ExpectInOrder(const std::string& err, const std::vector<std::string>& texts) {
  std::size_t at = 0;
  for (const std::string& text : texts) {
    const std::size_t found = err.find(text, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << text << "\nin:\n" << err;
    if (found != std::string::npos) at = found + text.size();
  }
}

bool Alive(pid_t pid) {
  // A zombie nobody reaps yet counts as gone.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, name, state;
  return stat >> pidText >> name >> state && state != "Z";
}

TEST(ExprgenRun, AStandInTargetPassesFailsOrIsSilentAndAFailedStepEndsTheRun) {
  const std::string part = "exprgen: part 1 of 1 (program.bas, 60 pairs): ";
  struct Case {
    const char* what;
    std::string build;  // "{compiler}" is the stand-in compiler
    std::string load;   // "{tx}" is the serial line's end the target writes to
    Args options;
    int exitCode;
    std::vector<std::string> err;
    std::string verdict;
  };
  const std::string compile = kCompiler + " {program} {stem}.hex";
  const std::string target = kTarget + " {stem}.hex --out {tx} --hold 30";
  const Case cases[] = {
      {"a correct target",
       compile,
       target,
       {},
       0,
       {part + "built, loaded, captured 60 lines, pass\n"},
       "verdict: pass\n"},
      {"a wrong target",
       compile,
       target + " --wrong 5",
       {},
       1,
       {"exprgen: part 1: pair 5, line 5 (byte 152): 5 + 5: expected $0A, printed $00, bits $0A "
        "differ\n",
        part + "built, loaded, captured 60 lines, fail (1 failed)\n"},
       "verdict: fail\n"},
      {"a silent target",
       compile,
       target + " --silent",
       {"--idle", "1"},
       1,
       {part + "built, loaded, captured 0 lines (no data for 1 s), fail (60 missing)\n"},
       "verdict: fail\n"},
      {"a target that runs past --timeout",
       compile,
       target + " --silent",
       {"--timeout", "1"},
       1,
       {part + "built, loaded, captured 0 lines (no end after 1 s), fail (60 missing)\n"},
       "verdict: fail\n"},
      {"a load command that does not exist",
       compile,
       "no-such-loader {stem}.hex",
       {},
       3,
       {part + "the load failed (could not be started: No such file or directory): no-such-loader "
               "program.hex\n"},
       "verdict: fail\n"},
      {"a program too large for the compiler: the parts after it are not run",
       compile + " 20",
       target,
       {"--split", "30"},
       3,
       {"exprgen: part 1 of 2 (program_001.bas, 30 pairs): the build failed (exit 1): " +
        kCompiler + " program_001.bas program_001.hex 20\n" +
        "    Compiling program_001.bas\n"
        "    program_001.bas:1: error: program too large: 30 print lines, the device holds 20\n"
        "    1 error, 0 warnings\n"},
       "\nparts 2, passed 0, failed 0, build failed 1, load failed 0, stopped 0, not run 1\n"
       "pairs 60, lines 0, passed 0, failed 0, corrupt 0, unreadable 0, missing 60\nverdict: "
       "fail\n"},
      {"a load command that runs too long",
       compile,
       target + " --silent",
       {"--step-timeout", "1"},
       3,
       {part + "the load failed (ran past the step's time limit and was ended): " + kTarget +
        " program.hex --out "},
       "verdict: fail\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    support::SerialLine line(folder.Path());
    ASSERT_TRUE(line.Up()) << line.Error();
    std::string load = c.load;
    if (const std::size_t at = load.find("{tx}"); at != std::string::npos) {
      load.replace(at, 4, line.WriterEnd().string());
    }
    Args args = {"--build", c.build, "--load", load, "--port", line.ReaderEnd().string(),
                 "--keep",  "work"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramResult result = ExprgenRun(args, In(folder));

    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    ExpectInOrder(result.err, c.err);
    EXPECT_TRUE(result.out.ends_with(c.verdict)) << result.out;
    // The report on standard output is the one the work folder keeps.
    EXPECT_EQ(result.out, ReadText(folder.Path() / "work" / "report.txt"));
  }
}

TEST(ExprgenRun, ALineThatGoesAwayEndsTheCaptureWithWhatWasRead) {
  TempFolder folder;
  support::SerialLine line(folder.Path());
  ASSERT_TRUE(line.Up()) << line.Error();
  // The adapter is unplugged once the target runs: it has printed its first
  // pairs and hangs.
  const fs::path pid = folder.Path() / "work" / "target.pid";
  std::thread unplug([&] {
    for (int i = 0; i < 3000 && !fs::exists(pid); ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(200ms);
    line.Pull();
  });
  const ProgramResult result =
      ExprgenRun({"--load",
                  kTarget + " {program} --out " + line.WriterEnd().string() +
                      " --pid target.pid --stop 20 --hold 30",
                  "--port", line.ReaderEnd().string(), "--keep", "work"},
                 In(folder));
  unplug.join();
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(
      result.err.find(
          "exprgen: part 1 of 1 (program.bas, 60 pairs): loaded, captured 20 lines (the line went "
          "away: its other end closed, or the adapter was unplugged), fail (40 missing)\n"),
      std::string::npos)
      << result.err;
}

TEST(ExprgenRun, EachPartIsCapturedFromTheLoadCommandsOutputOrAFileAndReported) {
  struct Case {
    const char* what;
    std::string load;
    Args options;
    std::string captureFile;  // of part 1
    bool json;
  };
  const Case cases[] = {
      {"standard output", kTarget + " {stem}.hex --hold 30", {}, "program_001.capture", false},
      {"a capture file",
       kTarget + " {stem}.hex --hold 30 --out '{stem} out.txt'",
       {"--capture-file", "{stem} out.txt"},
       "program_001 out.txt",
       true},
  };
  const support::TargetSimulator target(support::GenerateProgram(Sweep()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    Args args = {
        "--build", kCompiler + " {program} {stem}.hex", "--load", c.load, "--split", "25", "--keep",
        "work"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (c.json) args.push_back("--json");
    const ProgramResult result = ExprgenRun(args, In(folder));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const fs::path work = folder.Path() / "work";
    EXPECT_EQ(result.err, "exprgen: 3 parts in " + work.string() + "\n" +
                              "exprgen: part 1 of 3 (program_001.bas, 25 pairs): built, loaded, "
                              "captured 25 lines, pass\n"
                              "exprgen: part 2 of 3 (program_002.bas, 25 pairs): built, loaded, "
                              "captured 25 lines, pass\n"
                              "exprgen: part 3 of 3 (program_003.bas, 10 pairs): built, loaded, "
                              "captured 10 lines, pass\n");
    EXPECT_EQ(result.out, ReadText(work / (c.json ? "report.json" : "report.txt")));
    // Part 1's capture holds exactly the first 25 lines the target printed.
    const std::string whole = target.Capture();
    std::size_t end = 0;
    for (int i = 0; i < 25; ++i) end = whole.find('\r', end) + 1;
    EXPECT_EQ(ReadText(work / c.captureFile), whole.substr(0, end));
    for (const char* file : {"program_003.bas", "program_003.hex", "program_003.build.log",
                             "program_003.load.log", "program_003.report.txt"}) {
      EXPECT_TRUE(fs::exists(work / file)) << file;
    }
    if (!c.json) {
      EXPECT_NE(result.out.find("\npart 2 of 3: program_002.bas, 25 pairs, passed\n  build: " +
                                kCompiler + " program_002.bas program_002.hex: exit 0 after "),
                std::string::npos)
          << result.out;
      continue;
    }
    const QJsonObject report = ParseJson(result.out);
    EXPECT_EQ(report["verdict"].toString(), "pass");
    EXPECT_EQ(report["exit_code"].toInt(), 0);
    EXPECT_EQ(report["folder"].toString().toStdString(), work.string());
    EXPECT_EQ(report["totals"].toObject()["pairs"].toInt(), 60);
    EXPECT_EQ(report["totals"].toObject()["passed"].toInt(), 60);
    const QJsonArray parts = report["parts"].toArray();
    ASSERT_EQ(parts.size(), 3);
    const QJsonObject third = parts[2].toObject();
    EXPECT_EQ(third["part"].toInt(), 3);
    EXPECT_EQ(third["program"].toString(), "program_003.bas");
    EXPECT_EQ(third["pairs"].toInt(), 10);
    EXPECT_EQ(third["status"].toString(), "passed");
    const QJsonArray build = third["build"].toObject()["command"].toArray();
    ASSERT_EQ(build.size(), 3);
    EXPECT_EQ(build[0].toString().toStdString(), kCompiler);
    EXPECT_EQ(build[1].toString(), "program_003.bas");
    EXPECT_EQ(build[2].toString(), "program_003.hex");
    EXPECT_EQ(third["build"].toObject()["end"].toString(), "exited");
    EXPECT_EQ(third["load"].toObject()["end"].toString(), "ended by the run");
    EXPECT_EQ(third["capture"].toObject()["end"].toString(), "last pair");
    EXPECT_EQ(third["capture"].toObject()["file"].toString(), "program_003 out.txt");
    EXPECT_EQ(third["check"].toObject()["verdict"].toString(), "pass");
    EXPECT_EQ(third["check"].toObject()["lines"].toInt(), 10);
  }
}

TEST(ExprgenRun, APartsFailuresRunAgainFromItsCheckReport) {
  TempFolder folder;
  const ProgramResult first = ExprgenRun(
      {"--load", kTarget + " {program} --wrong 5", "--split", "40", "--keep", "first"}, In(folder));
  ASSERT_EQ(first.exitCode, 1) << first.err;
  ProgramRunOptions options = In(folder);
  options.timeout = 60s;
  const ProgramResult again =
      support::RunProgram({EXPRGEN_BINARY, "run", "--pairs-from", "first/program_002.report.json",
                           "--load", kTarget + " {program}", "--keep", "again"},
                          options);
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(
      again.err.find("exprgen: part 1 of 1 (program.bas, 1 pair): loaded, captured 1 line, pass\n"),
      std::string::npos)
      << again.err;
  // Part 2's fifth pair is the sweep's 45th.
  const support::TargetSimulator sweep(support::GenerateProgram(Sweep()));
  const support::TargetSimulator rerun(ReadText(folder.Path() / "again" / "program.bas"));
  ASSERT_EQ(rerun.Pairs(), 1u);
  EXPECT_EQ(rerun.PrintText(0), sweep.PrintText(44));
}

// A run's report stands for all its parts; a part that derailed (its target
// hung after pair 10) gives its missing pairs unless told otherwise.
TEST(ExprgenRun, ARunsFailuresRunAgainFromItsOwnReportOrOneParts) {
  TempFolder folder;
  const ProgramResult first =
      ExprgenRun({"--load", kTarget + " {program} --wrong 5 --stop 10", "--split", "40", "--keep",
                  "first", "--junit", "first.xml"},
                 In(folder));
  ASSERT_EQ(first.exitCode, 1) << first.err;
  // For a CI server: a test case per part, each failure with its first lines.
  QXmlStreamReader junit(QByteArray::fromStdString(ReadText(folder.Path() / "first.xml")));
  std::vector<std::string> failures;
  while (!junit.atEnd()) {
    junit.readNext();
    if (!junit.isStartElement()) continue;
    if (junit.name() == QStringLiteral("testsuite")) {
      EXPECT_EQ(junit.attributes().value("tests").toString(), "2");
      EXPECT_EQ(junit.attributes().value("failures").toString(), "2");
    }
    if (junit.name() == QStringLiteral("failure"))
      failures.push_back(junit.readElementText().toStdString());
  }
  EXPECT_FALSE(junit.hasError()) << junit.errorString().toStdString();
  ASSERT_EQ(failures.size(), 2u);
  for (const std::string& text : failures)
    EXPECT_NE(text.find("pair 5, line 5"), std::string::npos) << text;
  struct Case {
    std::string report;
    Args status;
    std::string pairs;  // of the rerun's one part
  };
  // Part 1 holds 40 pairs, part 2 20: each 1 failed, the rest from 11 on missing.
  const Case cases[] = {
      {"first/program_002.report.json", {}, "11 pairs"},
      {"first/report.json", {}, "42 pairs"},
      {"first/report.json", {"--pairs-status", "failed"}, "2 pairs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report + (c.status.empty() ? "" : " failed"));
    ProgramRunOptions options = In(folder);
    options.timeout = 60s;
    fs::remove_all(folder.Path() / "again");
    Args args = {EXPRGEN_BINARY,         "run",    "--pairs-from", c.report, "--load",
                 kTarget + " {program}", "--keep", "again"};
    args.insert(args.end(), c.status.begin(), c.status.end());
    const ProgramResult again = support::RunProgram(args, options);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(
        again.err.find("exprgen: part 1 of 1 (program.bas, " + c.pairs + "): loaded, captured "),
        std::string::npos)
        << again.err;
  }
}

TEST(ExprgenRun, WhatAnEarlierRunLeftInAKeptFolderPassesForNothing) {
  TempFolder folder;
  const fs::path work = folder.Path() / "work";
  fs::create_directory(work);
  // What a right target printed for part 1 of this very run, and the parts
  // 3 to 5 of a longer run with their reports, captures and build outputs,
  // and those of a run that made one program; "program_7.bas" is no part's name.
  const std::string whole = support::TargetSimulator(support::GenerateProgram(Sweep())).Capture();
  std::size_t end = 0;
  for (int i = 0; i < 30; ++i) end = whole.find('\r', end) + 1;
  WriteText(work / "program_001.txt", whole.substr(0, end));
  for (const char* name :
       {"program_003.bas", "program_004.bas", "program_005.bas", "program_7.bas"}) {
    WriteText(work / name, "an earlier program");
  }
  const std::vector<std::string> earlierFiles = {"program_004.report.json", "program_005.ser",
                                                 "program_003.ihx", "program.report.txt"};
  for (const std::string& name : earlierFiles) WriteText(work / name, "an earlier run's file");
  const ProgramResult result = ExprgenRun(
      {"--load", "true", "--capture-file", "{stem}.txt", "--split", "30", "--keep", "work"},
      In(folder));
  EXPECT_EQ(result.exitCode, 1) << result.err;
  ExpectInOrder(
      result.err,
      {"exprgen: removed program_003.bas to program_005.bas and 4 files of their parts, left in " +
           work.string() + " by an earlier run\n",
       "exprgen: part 1 of 2 (program_001.bas, 30 pairs): loaded, captured 0 lines, fail (30 "
       "missing)\n"});
  EXPECT_FALSE(fs::exists(work / "program_003.bas"));
  for (const std::string& name : earlierFiles) EXPECT_FALSE(fs::exists(work / name)) << name;
  EXPECT_TRUE(fs::exists(work / "program_7.bas"));
}

TEST(ExprgenRun, CtrlCDuringALoadEndsItsWholeProcessGroupAndKeepsTheWorkFolder) {
  TempFolder folder;
  const fs::path temporary = folder.Path() / "tmp";
  fs::create_directory(temporary);
  // The load command's shell starts the target in the background: both are
  // in the step's process group, neither may outlive the run.
  const std::string load =
      "sh -c '\"$0\" \"$1\" --silent --hold 60 --pid target.pid & echo $$ > shell.pid; wait' " +
      kTarget + " {program}";
  const auto workFolder = [&temporary]() -> fs::path {
    for (const auto& entry : fs::directory_iterator(temporary)) return entry.path();
    return {};
  };
  ProgramRunOptions options = In(folder);
  options.signal = SIGINT;
  // Once both have written their process numbers (a file exists before its
  // number is in it).
  const auto written = [](const fs::path& file) {
    std::error_code error;
    return fs::file_size(file, error) > 0 && !error;
  };
  options.signalWhen = [&] {
    const fs::path work = workFolder();
    return !work.empty() && written(work / "target.pid") && written(work / "shell.pid");
  };
  Args args = {
      "/usr/bin/env", "TMPDIR=" + temporary.string(), EXPRGEN_BINARY, "run", "--load", load};
  args.insert(args.end(), kSweep.begin(), kSweep.end());
  options.timeout = 60s;
  const ProgramResult result = support::RunProgram(args, options);

  EXPECT_EQ(result.exitCode, 130) << result.err;
  const fs::path work = workFolder();
  ASSERT_FALSE(work.empty());
  EXPECT_TRUE(result.err.ends_with(
      "exprgen: part 1 of 1 (program.bas, 60 pairs): stopped while loading, captured 0 lines\n"
      "exprgen: interrupted; everything so far is in " +
      work.string() + "\n"))
      << result.err;
  for (const char* file : {"program.bas", "program.load.log", "program.capture",
                           "program.report.txt", "report.txt", "report.json"}) {
    EXPECT_TRUE(fs::exists(work / file)) << file;
  }
  EXPECT_NE(result.out.find("\nstopped before the end\nverdict: incomplete\n"), std::string::npos)
      << result.out;
  for (const char* file : {"shell.pid", "target.pid"}) {
    const pid_t pid = std::stoi(ReadText(work / file));
    for (int i = 0; i < 200 && Alive(pid); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(Alive(pid)) << file << " " << pid;
  }
}

TEST(ExprgenRun, ATemporaryWorkFolderKeepsOnlyWhatDidNotPass) {
  struct Case {
    const char* what;
    std::string load;
    int exitCode;
    std::vector<std::string> kept;  // sorted
  };
  const Case cases[] = {
      {"every part passes", kTarget + " {program}", 0, {}},
      // Parts of 40 and 20 pairs: only the first has a pair 30.
      {"part 1 fails",
       kTarget + " {program} --wrong 30",
       1,
       {"program_001.bas", "program_001.capture", "program_001.load.log", "program_001.report.json",
        "program_001.report.txt", "report.json", "report.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    Args args = {"/usr/bin/env", "TMPDIR=" + folder.Path().string(),
                 EXPRGEN_BINARY, "run",
                 "--load",       c.load,
                 "--split",      "40"};
    args.insert(args.end(), kSweep.begin(), kSweep.end());
    const ProgramResult result = support::RunProgram(args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(folder.Path())) left.push_back(entry.path());
    if (c.kept.empty()) {
      EXPECT_TRUE(left.empty());
      continue;
    }
    ASSERT_EQ(left.size(), 1u);
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(left[0]))
      kept.push_back(entry.path().filename().string());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept);
    EXPECT_TRUE(result.err.ends_with("exprgen: the parts that did not pass are in " +
                                     left[0].string() + "\n"))
        << result.err;
  }
}

TEST(ExprgenRun, WaitingForACommandTakesNoProcessorTime) {
  TempFolder folder;
  // Two seconds of a silent build: a loop that polled without sleeping
  // would spend them on the processor.
  const ProgramResult result = ExprgenRun(
      {"--build", "sleep 2", "--load", kTarget + " {program}", "--keep", "work"}, In(folder));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_LT(result.cpuSeconds, 0.5);
}

TEST(ExprgenRun, OnATerminalAProgressLineShowsThePartThePairsCheckedAndTheFailures) {
  TempFolder folder;
  ProgramRunOptions options = In(folder);
  options.errorOnTerminal = true;
  // The build takes long enough for the line to show once the load starts;
  // part 2's build shows the pace of part 1's pairs.
  const ProgramResult result =
      ExprgenRun({"--build", "sleep 1", "--load", kTarget + " {program} --wrong 2 --hold 1",
                  "--split", "30", "--keep", "work"},
                 options);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  ExpectInOrder(result.err,
                {"\r\x1b[Kpart 1 of 2 building, 0 of 60 pairs, ", "s, 0 failures",
                 "\r\x1b[Kpart 1 of 2 loading, ",
                 std::string("\r\x1b[Kexprgen: part 1 of 2 (program_001.bas, 30 pairs): ") +
                     "built, loaded, captured 30 lines, \x1b[31mfail\x1b[0m (1 failed)\n",
                 "\r\x1b[Kpart 2 of 2 building, 30 of 60 pairs, ", " left, 1 failure"});
}

// The recipes with the real compilers and simulators, every built-in target:
// nothing but the parameters on the command line.  A tool missing is a
// failure, not a skip: scripts/install-deps.sh installs them.
TEST(ExprgenRun, EachCoresRecipeBuildsRunsAndChecksABoundaryRunThatPasses) {
  struct Case {
    std::string cpu;
    Args options;
    int parts;
    std::string said;  // on standard error
  };
  std::vector<Case> cases;
  for (const TargetRow& cpu : BuiltInTargets()) cases.push_back({std::string(cpu.name), {}, 1, ""});
  cases.push_back({"z80", {"--type1", "sword", "--split", "25"}, 3, ""});
  // 298 pairs visited, 59 of them with a zero divisor: the 239 written fill
  // one program of z80's 250.
  cases.push_back({"z80",
                   {"--pattern", "sweep", "--type1", "word", "--type2", "byte", "--result", "word",
                    "--op", "//", "--from1", "0", "--to1", "298", "--from2", "0", "--to2", "4"},
                   1,
                   "exprgen: 59 pairs left out: undefined in C\n"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpu + (c.options.empty() ? "" : ", split"));
    TempFolder folder;
    Args args = {EXPRGEN_BINARY, "run",      "--language", "c",     "--cpu",   c.cpu,
                 "--pattern",    "boundary", "--type1",    "sbyte", "--type2", "sbyte",
                 "--result",     "sword",    "--op",       "*",     "--keep",  "work",
                 "--json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ProgramRunOptions options = In(folder);
    options.timeout = 300s;
    const ProgramResult result = support::RunProgram(args, options);
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out.substr(0, 3000);
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    const QJsonObject report = ParseJson(result.out);
    EXPECT_EQ(report["verdict"].toString(), "pass");
    EXPECT_EQ(report["schema_version"].toInt(), 1);
    EXPECT_FALSE(report["started"].toString().isEmpty());
    EXPECT_FALSE(report["ended"].toString().isEmpty());
    // What the run was made with, from the tools themselves.
    // Each tool names itself first; a simulator with no version command has none.
    const QJsonObject versions = report["versions"].toObject();
    const TargetRow& row = *FindTarget(c.cpu);
    const auto toolOf = [](std::string_view command) {
      return QString::fromUtf8(command.substr(0, command.find(' ')));
    };
    EXPECT_TRUE(
        versions["compiler"].toString().startsWith(toolOf(row.buildVersion), Qt::CaseInsensitive))
        << versions["compiler"].toString().toStdString();
    if (row.loadVersion.empty()) {
      EXPECT_FALSE(versions.contains("simulator"));
    } else {
      EXPECT_TRUE(versions["simulator"].toString().startsWith(toolOf(row.loadVersion)))
          << versions["simulator"].toString().toStdString();
    }
    EXPECT_FALSE(versions["exprgen"].toString().isEmpty());
    const QJsonArray parts = report["parts"].toArray();
    ASSERT_EQ(parts.size(), c.parts);
    int pairs = 0;
    for (const QJsonValue value : parts) {
      const QJsonObject part = value.toObject();
      EXPECT_EQ(part["status"].toString(), "passed");
      EXPECT_TRUE(part["program"].toString().endsWith(".c"));
      // The row's own commands; a helper of the project's found where this build made it.
      const TargetRow& target = *FindTarget(c.cpu);
      const auto firstWord = [](std::string_view command) {
        return std::string(command.substr(0, command.find(' ')));
      };
      EXPECT_EQ(part["build"].toObject()["command"].toArray()[0].toString().toStdString(),
                firstWord(target.build));
      EXPECT_TRUE(
          part["load"].toObject()["command"].toArray()[0].toString().toStdString().ends_with(
              firstWord(target.load)));
      // A row without a capture file reads the simulator's output.
      if (!target.captureFile.empty()) {
        EXPECT_TRUE(part["capture"].toObject()["file"].toString().endsWith(".ser"));
      }
      EXPECT_GT(part["pairs"].toInt(), 0);
      EXPECT_EQ(part["check"].toObject()["passed"].toInt(), part["pairs"].toInt());
      pairs += part["pairs"].toInt();
    }
    EXPECT_EQ(report["totals"].toObject()["passed"].toInt(), pairs);
  }
}

// The README's target file written from scratch for this machine's gcc: int
// is 32 bits there, so an unsigned 16-bit sum keeps its carry and a 16-bit
// product of two sword values fits int.  Judged by the small cores' widths
// instead, the sums past 0xFFFF would fail and the products be left out.
TEST(ExprgenRun, TheReadmesTargetFileForTheHostsGccRunsABoundaryRunThatPasses) {
  struct Case {
    const char* type;
    const char* result;
    const char* op;
    const char* lowest;
    const char* highest;
  };
  const Case cases[] = {{"word", "dword", "+", "0", "65535"},
                        {"sword", "sdword", "*", "-32768", "32767"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.op);
    TempFolder folder;
    const std::string targetFile = std::string(EXPRGEN_DOCS) + "/targets/host-gcc.ini";
    const Args args = {
        EXPRGEN_BINARY, "run",      "--target-file", targetFile, "--language", "c",
        "--target",     "host-gcc", "--pattern",     "boundary", "--type1",    c.type,
        "--type2",      c.type,     "--result",      c.result,   "--op",       c.op,
        "--from1",      c.lowest,   "--to1",         c.highest,  "--from2",    c.lowest,
        "--to2",        c.highest,  "--keep",        "work",     "--json"};
    ProgramRunOptions options = In(folder);
    options.timeout = 120s;
    const ProgramResult result = support::RunProgram(args, options);
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out.substr(0, 3000);
    const QJsonObject report = ParseJson(result.out);
    EXPECT_EQ(report["verdict"].toString(), "pass");
    const int passed = report["totals"].toObject()["passed"].toInt();
    // Every pair written, none left out as undefined: int holds each result.
    const std::string program = ReadText(folder.Path() / "work" / "program.c");
    EXPECT_NE(program.find("int main(void)"), std::string::npos);
    int printed = 0;
    for (std::size_t at = program.find("\n    print_result("); at != std::string::npos;
         at = program.find("\n    print_result(", at + 1))
      ++printed;
    EXPECT_GT(printed, 0);
    EXPECT_EQ(printed, passed);
    const char* widest = std::string(c.op) == "+"
                             ? "65535($00FFFF) + 65535($00FFFF) Should be $01FFFE"
                             : "-32768($8000) * -32768($8000) Should be $40000000";
    EXPECT_NE(program.find(widest), std::string::npos);

    // Checked again, the program's target must be known: without its file
    // the check would judge it by another target's widths.
    const Args check = {EXPRGEN_BINARY, "check", "--program", "work/program.c",
                        "work/program.capture"};
    const ProgramResult unknown = support::RunProgram(check, In(folder));
    EXPECT_EQ(unknown.exitCode, 2) << unknown.err;
    EXPECT_NE(unknown.err.find("written for the target host-gcc, which is not built in"),
              std::string::npos)
        << unknown.err;
    Args known = check;
    known.insert(known.begin() + 2, {"--target-file", targetFile});
    const ProgramResult judged = support::RunProgram(known, In(folder));
    EXPECT_EQ(judged.exitCode, 0) << judged.err << judged.out.substr(0, 2000);
  }
}

// A capture file that never ends (a link to /dev/zero the load command
// made) is read a buffer at a time: the time limit and Ctrl+C still end the
// run at once.
TEST(ExprgenRun, ACaptureFileThatNeverEndsStillHearsItsTimeLimitAndCtrlC) {
  struct Case {
    const char* what;
    Args options;
    std::optional<int> signal;
    int exitCode;
    std::string status;
  };
  const Case cases[] = {
      {"--timeout 1", {"--timeout", "1"}, {}, 1, "(no end after 1 s)"},
      {"Ctrl+C", {}, SIGINT, 130, "stopped while loading"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    Args args = {"--load",         "sh -c 'ln -s /dev/zero \"$0\"; exec sleep 60' {stem}.cap",
                 "--capture-file", "{stem}.cap",
                 "--keep",         "work"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ProgramRunOptions options = In(folder);
    options.signal = c.signal;
    options.signalAfterError = "exprgen: 1 part in ";
    options.signalDelay = 500ms;
    options.timeout = 30s;  // the run that does not hear it, ended by the test
    const auto started = std::chrono::steady_clock::now();
    const ProgramResult result = ExprgenRun(args, options);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_NE(result.err.find(c.status), std::string::npos) << result.err;
    // About a second of reading, then the run's own end (with room for a
    // busy machine: a run that does not hear them never ends).
    EXPECT_LT(took, 5s);
  }
}

// What lands on disk and on the terminal is bounded however much a command
// prints: a log or a capture keeps its start and its end and says what was
// cut between; standard error shows the first failing lines and counts the
// rest.
TEST(ExprgenRun, FloodsOfOutputAreCutToTheirStartAndEnd) {
  struct Case {
    const char* what;
    Args steps;
    std::string file;
    std::uint64_t atMost;  // bytes on disk
  };
  const Case cases[] = {
      {"a build that prints 24 MB",
       {"--build", "head -c 24000000 /dev/zero", "--load", kTarget + " {program}"},
       "program.build.log",
       std::uint64_t{18} << 20},
      {"a load that prints 24 MB",
       {"--load", "head -c 24000000 /dev/zero", "--timeout", "20"},
       "program.capture",
       std::uint64_t{3} << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    Args args = c.steps;
    args.insert(args.end(), {"--keep", "work"});
    const ProgramResult result = ExprgenRun(args, In(folder));
    const fs::path file = folder.Path() / "work" / c.file;
    ASSERT_TRUE(fs::exists(file)) << result.err;
    EXPECT_LE(fs::file_size(file), c.atMost);
    const std::string text = ReadText(file);
    const std::size_t note = text.find("[exprgen: ");
    if (note == std::string::npos) {
      ADD_FAILURE() << "nothing says what was cut";
      continue;
    }
    EXPECT_NE(text.find(" bytes cut here; the first ", note), std::string::npos);
    // The start and the end are the command's own bytes.
    EXPECT_EQ(text.substr(0, 1000), std::string(1000, '\0'));
    EXPECT_TRUE(text.ends_with(std::string(1000, '\0')));
  }

  TempFolder folder;
  const ProgramResult result =
      ExprgenRun({"--load", "seq 100000", "--timeout", "20", "--keep", "work"}, In(folder));
  EXPECT_EQ(result.exitCode, 1) << result.err.substr(0, 2000);
  std::size_t shown = 0;
  for (std::size_t at = 0; (at = result.err.find("exprgen: part 1: ", at)) != std::string::npos;
       ++at) {
    ++shown;
  }
  EXPECT_EQ(shown, 51u) << result.err.substr(0, 2000);  // 50 lines and the count of the rest
  EXPECT_TRUE(result.err.ends_with(
      "exprgen: part 1: ... and 99950 more failing lines, not shown here\n"
      "exprgen: part 1 of 1 (program.bas, 60 pairs): loaded, captured 100000 lines, fail (60 "
      "missing)\n"))
      << result.err.substr(result.err.size() - std::min<std::size_t>(result.err.size(), 2000));
}

// A link or a second hard link planted in the work folder under a name the
// run writes is replaced; the file it leads to keeps its bytes.
TEST(ExprgenRun, APlantedLinkInTheWorkFolderIsReplacedNotFollowed) {
  const char* names[] = {"program.bas",     "program.build.log",  "program.load.log",
                         "program.capture", "program.report.txt", "program.report.json",
                         "report.txt",      "report.json"};
  for (const bool hard : {false, true}) {
    for (const char* name : names) {
      SCOPED_TRACE(std::string(name) + (hard ? ", a hard link" : ", a symbolic link"));
      TempFolder folder;
      const fs::path work = folder.Path() / "work";
      fs::create_directory(work);
      const fs::path target = folder.Path() / "precious.txt";
      WriteText(target, "precious\n");
      if (hard)
        fs::create_hard_link(target, work / name);
      else
        fs::create_symlink(target, work / name);
      const ProgramResult result = ExprgenRun({"--build", kCompiler + " {program} {stem}.hex",
                                               "--load", kTarget + " {stem}.hex", "--keep", "work"},
                                              In(folder));
      EXPECT_EQ(result.exitCode, 0) << result.err;
      EXPECT_EQ(ReadText(target), "precious\n");
      EXPECT_FALSE(fs::is_symlink(work / name));
      EXPECT_TRUE(fs::is_regular_file(work / name));
    }
  }
}

// Another user who may change the work folder, or a folder above it, could
// plant such links while the run goes on, or swap what it builds.
TEST(ExprgenRun, AWorkFolderAnotherUserMayChangeIsRefused) {
  struct Case {
    const char* what;
    fs::perms above;      // of the folder that holds the work folder
    fs::perms work;       // of the work folder
    bool othersOwnWork;   // it belongs to another user (root only)
    std::string message;  // after "exprgen: Unable to use work as the work folder: "
  };
  const Case cases[] = {
      {"open to everyone", fs::perms(0700), fs::perms(0777), false,
       "others may write to it (mode 0777)"},
      {"open to its group", fs::perms(0700), fs::perms(0775), false,
       "others may write to it (mode 0775)"},
      {"inside a folder open to everyone without the sticky bit", fs::perms(0777), fs::perms(0755),
       false, "others may replace it: "},
      {"another user's", fs::perms(0755), fs::perms(0755), true,
       "it belongs to another user (user 65534)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.othersOwnWork && !support::RunningAsRoot()) continue;
    TempFolder folder;
    const fs::path above = folder.Path() / "shared";
    const fs::path work = above / "work";
    fs::create_directories(work);
    const fs::path target = folder.Path() / "precious.txt";
    WriteText(target, "precious\n");
    fs::create_symlink(target, work / "program.bas");
    fs::permissions(work, c.work);
    fs::permissions(above, c.above);
    if (c.othersOwnWork) support::GiveToUser(work);
    ProgramRunOptions options;
    options.workingFolder = above;
    const ProgramResult result =
        ExprgenRun({"--load", kTarget + " {program}", "--keep", "work"}, options);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_TRUE(
        result.err.starts_with("exprgen: Unable to use work as the work folder: " + c.message))
        << result.err;
    EXPECT_NE(result.err.find("a run works only in a folder no other user may change"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(ReadText(target), "precious\n");
    EXPECT_TRUE(fs::is_symlink(work / "program.bas"));
  }
}

// A kept folder is locked for the run's life: a second run there is
// refused, and told who holds it.
TEST(ExprgenRun, ASecondRunInAFolderInUseIsRefusedNamingTheHolder) {
  TempFolder folder;
  ProgramResult first;
  std::atomic<bool> secondEnded = false;
  std::thread running([&] {
    // Interrupted once the second has ended, by the harness that started it
    // (its lock's holder read back as well may come too late on a loaded
    // machine); the time limit only ends it should that never happen.
    ProgramRunOptions options = In(folder);
    options.signal = SIGINT;
    options.signalWhen = [&secondEnded] { return secondEnded.load(); };
    first = ExprgenRun({"--build", "sleep 300", "--load", kTarget + " {program}", "--keep", "work",
                        "--step-timeout", "120"},
                       options);
  });
  const fs::path log = folder.Path() / "work" / "program.build.log";
  for (int i = 0; i < 3000 && !fs::exists(log); ++i) std::this_thread::sleep_for(10ms);
  const ProgramResult second =
      ExprgenRun({"--load", kTarget + " {program}", "--keep", "work"}, In(folder));
  const pid_t pid = support::LockHolder(folder.Path() / "work");
  secondEnded = true;
  running.join();

  EXPECT_EQ(second.exitCode, 2) << second.err;
  EXPECT_TRUE(second.err.starts_with("exprgen: Unable to use " + (folder.Path() / "work").string() +
                                     ": it is in use by process " + std::to_string(pid) + " (" +
                                     EXPRGEN_BINARY + " run "))
      << second.err;
  EXPECT_NE(second.err.find("; one run at a time works in a folder\n"), std::string::npos);
  EXPECT_EQ(first.exitCode, 130) << first.err;
  // Once the first has ended, the folder is free again.
  const ProgramResult third =
      ExprgenRun({"--load", kTarget + " {program}", "--keep", "work"}, In(folder));
  EXPECT_EQ(third.exitCode, 0) << third.err;
}

// A command and whatever it starts end with the step, or with exprgen
// however it ends: kill -9 included, and a child that left the process
// group with setsid too.
TEST(ExprgenRun, NoProcessOfACommandOutlivesItsStepOrExprgen) {
  struct Case {
    const char* what;
    std::string tail;  // what the shell does after starting its children
    std::optional<int> signal;
  };
  const Case cases[] = {
      {"exprgen killed with SIGKILL during the load", "wait", SIGKILL},
      {"a load that ends as usual",
       "while [ ! -s target.pid ]; do sleep 0.05; done; exec \"$0\" \"$1\"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    // A simulator in a loop in the background, and one that left the group.
    const std::string load =
        "sh -c '\"$0\" \"$1\" --silent --hold 60 --pid target.pid & "
        "setsid sleep 60 & echo $! > sleeper.pid; echo $$ > shell.pid; " +
        c.tail + "' " + kTarget + " {program}";
    ProgramRunOptions options = In(folder);
    options.signal = c.signal;
    const fs::path work = folder.Path() / "work";
    const auto written = [](const fs::path& file) {
      std::error_code error;
      return fs::file_size(file, error) > 0 && !error;
    };
    options.signalWhen = [&] {
      return written(work / "target.pid") && written(work / "sleeper.pid") &&
             written(work / "shell.pid");
    };
    const ProgramResult result = ExprgenRun({"--load", load, "--keep", "work"}, options);
    if (c.signal) {
      EXPECT_EQ(result.signal, *c.signal);
    } else {
      EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    for (const char* file : {"shell.pid", "target.pid", "sleeper.pid"}) {
      ASSERT_TRUE(written(work / file)) << file;
      const pid_t pid = std::stoi(ReadText(work / file));
      for (int i = 0; i < 300 && Alive(pid); ++i) std::this_thread::sleep_for(10ms);
      EXPECT_FALSE(Alive(pid)) << file << " " << pid;
      if (Alive(pid)) ::kill(pid, SIGKILL);
    }
  }
}

// A report is put in place whole: a write that fails part-way (here the
// file size limit) leaves the earlier report as it was, not a torn one.
TEST(ExprgenRun, AReportThatCannotBeWrittenWholeLeavesTheEarlierOne) {
  TempFolder folder;
  // 2000 lines of garbage: a report of them is far larger than the program.
  const Args args = {"--load", "sh -c 'seq 2000 > out.txt'", "--capture-file", "out.txt", "--keep",
                     "work"};
  const ProgramResult first = ExprgenRun(args, In(folder));
  ASSERT_EQ(first.exitCode, 1) << first.err.substr(0, 2000);
  const fs::path report = folder.Path() / "work" / "program.report.txt";
  const std::string before = ReadText(report);
  ASSERT_GT(before.size(), 60000u);
  ASSERT_LT(fs::file_size(folder.Path() / "work" / "program.bas"), 20000u);
  ProgramRunOptions limited = In(folder);
  limited.fileSizeLimit = 32768;  // the program, the capture and the logs fit; the report not
  const ProgramResult second = ExprgenRun(args, limited);
  EXPECT_EQ(second.exitCode, 3) << second.err.substr(0, 2000);
  EXPECT_NE(second.err.find("Unable to write to " + report.string() + ": File too large"),
            std::string::npos)
      << second.err.substr(0, 2000);
  EXPECT_EQ(ReadText(report), before);
}

// The run's own files failing once a command has run is no usage error:
// something was run.
TEST(ExprgenRun, ABuildThatRemovesTheWorkFolderIsNoUsageError) {
  TempFolder folder;
  const ProgramResult result = ExprgenRun(
      {"--build", "rm -rf {dir}", "--load", kTarget + " {program}", "--keep", "work"}, In(folder));
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_NE(result.err.find("exprgen: Unable to write to " +
                            (folder.Path() / "work" / "program.").string()),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(": No such file or directory.\n"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("Run with --help"), std::string::npos) << result.err;
}

TEST(ExprgenRun, UsageErrorsRunNothingAndExitWith2) {
  TempFolder folder;
  WriteText(folder.Path() / "file", "");
  // The command line's faults point to --help; a folder's do not.
  enum Fault { kCommandLine, kFile };
  struct Case {
    Args args;
    std::string message;  // after "exprgen: "
    Fault fault = kCommandLine;
  };
  const std::string seconds = " is not a number of seconds from 0.001 to 604800 (a week)";
  const Case cases[] = {
      {{}, "run needs --load, the command that starts the program on the target"},
      {{"--load", "sim 'a"}, "--load: a single quote is not closed"},
      {{"--load", "sim", "--build", "cc {source}"},
       "--build: unknown placeholder {source} (the placeholders are {program}, {dir}, {stem} and "
       "{part})"},
      {{"--load", "sim {program} > out.txt"},
       "--load: '>' outside quotes: commands run without a shell (quote it to pass it on)"},
      {{"--load", "sim", "--capture-file", "/tmp/capture.txt"},
       "--capture-file: /tmp/capture.txt is not a file name in the work folder (no absolute path, "
       "no ..)"},
      {{"--load", "sim", "--capture-file", "../capture.txt"},
       "--capture-file: ../capture.txt is not a file name in the work folder (no absolute path, no "
       "..)"},
      // The folder's own path is absolute: a name that begins with it lies beside the folder.
      {{"--load", "sim", "--capture-file", "{dir}_x"},
       "--capture-file: {dir}_x is not a file name in the work folder (no absolute path, no ..)"},
      {{"--load", "sim", "--capture-file", "c.txt", "--port", "/dev/ttyS0"},
       "--port excludes --capture-file"},
      {{"--load", "sim", "--baud", "9600"}, "--baud requires --port"},
      {{"--load", "sim", "--idle", "0"}, "--idle: 0" + seconds},
      {{"--load", "sim", "--timeout", "1e300"}, "--timeout: 1e300" + seconds},
      {{"--load", "sim", "--step-timeout", "nan"}, "--step-timeout: nan" + seconds},
      // Below a millisecond every step would time out, and the report would
      // round what was asked.
      {{"--load", "sim", "--step-timeout", "1e-9"}, "--step-timeout: 1e-9" + seconds},
      {{"--load", "sim", "--idle", "1e-320"}, "--idle: 1e-320" + seconds},
      {{"--load", "sim", "-o", "x.bas"}, "The following arguments were not expected: -o x.bas"},
      {{"--load", "sim", "--kep", "work", "--tpye1", "word"},
       "The following arguments were not expected: --kep work --tpye1 word; did you mean --keep "
       "for --kep, --type1 for --tpye1?"},
      {{"--load", "sim", "--output=x.bas"},
       "The following argument was not expected: --output=x.bas"},
      {{"--load", "sim", "--keep", "file"},
       "Unable to use file as the work folder: Not a directory",
       kFile},
      {{"--load", "sim", "--from1", "abc"}, "'abc' is not a valid integer value."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ProgramResult result = ExprgenRun(c.args, In(folder));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err,
              "exprgen: " + c.message + "\n" + (c.fault == kCommandLine ? kRunWithHelp : ""));
    EXPECT_EQ(result.out, "");
  }
}

TEST(ExprgenRun, HelpNamesEveryOptionAndTheExitCodes) {
  const ProgramResult help = support::RunProgram({EXPRGEN_BINARY, "run", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* text :
       {"--settings", "--type1", "--pattern", "--split", "--build", "--load", "--port", "--baud",
        "--capture-file", "--idle", "--timeout", "--step-timeout", "--keep", "--json", "{program}",
        "{dir}", "{stem}", "{part}", "Exit codes: 0"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace exprgen
