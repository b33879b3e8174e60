// A run's report in this process, from results made by hand: what each part's
// status line says however it ended, the totals that count the pairs of parts
// that never ran, and the JSON a program reads, with a null for whatever did
// not happen.  The reports of whole runs are test_cli_run.cpp's.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "checker/checker.h"
#include "runner/outcome.h"
#include "runner/run_report.h"
#include "runner/run_result.h"
#include "tests/support/target_simulator.h"

namespace exprgen::runner {
namespace {

using Json = nlohmann::json;

// A part of three pairs, named as WriteParts names it.
PartResult PartOfThree(std::size_t number) {
  PartResult part;
  part.number = number;
  part.stem = "program_00" + std::to_string(number);
  part.program = part.stem + ".bas";
  part.pairs = 3;
  return part;
}

StepResult Exited(std::vector<std::string> words, int code, std::string tail = {}) {
  StepResult step;
  step.words = std::move(words);
  step.end = StepEnd::Exited;
  step.code = code;
  step.seconds = 0.25;
  step.log = "build.log";
  step.tail = std::move(tail);
  return step;
}

// Built, loaded and captured; the target prints `digits` for the second pair
// when given, its right value otherwise.
PartResult Checked(std::size_t number, std::optional<std::string> digits = std::nullopt) {
  PartResult part = PartOfThree(number);
  part.build = Exited({"cc", part.program}, 0);
  part.load = Exited({"target", part.program}, 0);
  part.load.end = StepEnd::EndedByRun;
  part.capture = {
      "the load command's output", part.stem + ".capture", 0, CaptureEnd::LastPair, "", 0.5};
  const std::string program = support::ProgramOfPairs({{1, 2}, {3, 4}, {5, 6}});
  support::TargetFaults faults;
  if (digits) faults.digits[1] = *digits;
  const std::string capture = support::TargetSimulator(program).Capture(faults);
  part.capture.bytes = capture.size();
  part.check = checker::CheckCaptureText(capture, program);
  part.status = part.check->summary.pass ? PartStatus::Passed : PartStatus::Failed;
  part.report = part.stem + ".report.txt";
  return part;
}

// Part 1 passes, part 2 fails its check, part 3's build fails with a tail
// that would drive a terminal, part 4 never runs.
RunResult FourParts() {
  RunResult run;
  run.folder = "/work";
  run.parts.push_back(Checked(1));
  run.parts.push_back(Checked(2, "99"));
  PartResult broken = PartOfThree(3);
  broken.build = Exited({"cc", "my program.bas"}, 1, "error: \x1b[31mtoo large\x1b[0m\n\xff\n");
  broken.status = PartStatus::BuildFailed;
  run.parts.push_back(broken);
  run.parts.push_back(PartOfThree(4));
  return run;
}

TEST(RunReport, EachPartsStatusLineSaysHowFarItGotAndWhy) {
  const RunResult run = FourParts();
  PartResult notStarted = PartOfThree(2);
  notStarted.build = Exited({"cc", "program_002.bas"}, 0);
  notStarted.load.words = {"simulator", "program_002.ihx"};
  notStarted.load.end = StepEnd::NotStarted;
  notStarted.load.reason = "No such file or directory";
  notStarted.status = PartStatus::LoadFailed;
  PartResult killed = notStarted;
  killed.load.end = StepEnd::Signalled;
  killed.load.code = 9;
  killed.load.tail = "half a line";
  PartResult stopped = Checked(1);
  stopped.load.end = StepEnd::Stopped;
  stopped.status = PartStatus::Stopped;

  const std::pair<PartResult, std::string> cases[] = {
      {run.parts[0],
       "part 1 of 4 (program_001.bas, 3 pairs): built, loaded, captured 3 lines, pass\n"},
      {run.parts[1],
       "part 2 of 4 (program_002.bas, 3 pairs): built, loaded, captured 3 lines, fail (1 "
       "failed)\n"},
      // Every byte outside printable ASCII escaped: no colour, no stray byte.
      {run.parts[2],
       "part 3 of 4 (program_003.bas, 3 pairs): the build failed (exit 1): cc 'my program.bas'\n"
       "    error: \\x1B[31mtoo large\\x1B[0m\n"
       "    \\xFF\n"},
      {run.parts[3], "part 4 of 4 (program_004.bas, 3 pairs): not run\n"},
      {notStarted,
       "part 2 of 4 (program_002.bas, 3 pairs): the load failed (could not be started: No such "
       "file or directory): simulator program_002.ihx\n"},
      {killed,
       "part 2 of 4 (program_002.bas, 3 pairs): the load failed (killed by signal 9 (SIGKILL)): "
       "simulator program_002.ihx\n"
       "    half a line\n"},
      {stopped,
       "part 1 of 4 (program_001.bas, 3 pairs): built, stopped while loading, captured 3 lines\n"},
  };
  for (const auto& [part, line] : cases) EXPECT_EQ(StatusLine(part, 4), line);
}

TEST(RunReport, TheTotalsCountThePairsOfPartsThatNeverRanAsMissing) {
  const RunResult run = FourParts();
  const std::string text = ReportText(run);
  EXPECT_NE(text.find("\nparts 4, passed 1, failed 1, build failed 1, load failed 0, stopped 0, "
                      "not run 1\n"
                      "pairs 12, lines 6, passed 5, failed 1, corrupt 0, unreadable 0, missing 6\n"
                      "verdict: fail\n"),
            std::string::npos)
      << text;
  // A checked part says where its capture came from once: its check's report
  // under it leaves that line out.
  EXPECT_NE(text.find("  capture: the load command's output, 114 bytes in 0.50 s "
                      "(program_001.capture): the line of the program's last pair was read\n"
                      "  program: program_001.bas\n"),
            std::string::npos)
      << text;
  std::size_t captureLines = 0;
  for (std::size_t at = text.find("capture: "); at != std::string::npos;
       at = text.find("capture: ", at + 1)) {
    ++captureLines;
  }
  EXPECT_EQ(captureLines, 2u) << text;
  // The failed build's output, escaped as in its status line, under its part.
  EXPECT_NE(text.find("  build: cc 'my program.bas': exit 1 after 0.25 s (log build.log)\n"
                      "    error: \\x1B[31mtoo large\\x1B[0m\n"),
            std::string::npos)
      << text;

  const Json json = Json::parse(ReportJson(run));
  const Json& totals = json["totals"];
  EXPECT_EQ(json["verdict"], "fail");
  EXPECT_EQ(json["exit_code"], kRunStepFailed);
  EXPECT_EQ(totals["parts"], 4);
  EXPECT_EQ(totals["parts_passed"], 1);
  EXPECT_EQ(totals["parts_failed"], 1);
  EXPECT_EQ(totals["parts_build_failed"], 1);
  EXPECT_EQ(totals["parts_not_run"], 1);
  EXPECT_EQ(totals["pairs"], 12);
  EXPECT_EQ(totals["passed"], 5);
  EXPECT_EQ(totals["failed"], 1);
  EXPECT_EQ(totals["missing"], 6);
}

TEST(RunReport, JsonHasANullForEveryStepCaptureAndCheckThatDidNotHappen) {
  RunResult run = FourParts();
  run.parts[3].load.words = {"simulator"};
  run.parts[3].load.end = StepEnd::NotStarted;
  run.parts[3].load.reason = "No such file or directory";
  const Json parts = Json::parse(ReportJson(run))["parts"];
  ASSERT_EQ(parts.size(), 4u);

  EXPECT_EQ(parts[0]["status"], "passed");
  EXPECT_EQ(parts[0]["load"]["end"], "ended by the run");
  EXPECT_EQ(parts[0]["capture"]["end"], "last pair");
  EXPECT_EQ(parts[0]["check"]["verdict"], "pass");
  EXPECT_EQ(parts[0]["report"], "program_001.report.txt");

  const Json& broken = parts[2];
  EXPECT_EQ(broken["status"], "build failed");
  EXPECT_EQ(broken["build"]["command"], Json({"cc", "my program.bas"}));
  EXPECT_EQ(broken["build"]["code"], 1);
  EXPECT_TRUE(broken["build"]["reason"].is_null());
  // The tail's bytes as they came, whatever they are.
  EXPECT_EQ(broken["build"]["tail"], "error: \x1b[31mtoo large\x1b[0m\n\u00ff\n");
  for (const char* absent : {"load", "capture", "check", "report"})
    EXPECT_TRUE(broken[absent].is_null()) << absent;

  const Json& load = parts[3]["load"];
  EXPECT_EQ(load["end"], "not started");
  EXPECT_TRUE(load["code"].is_null());
  EXPECT_EQ(load["reason"], "No such file or directory");
  EXPECT_TRUE(parts[3]["build"].is_null());
}

TEST(RunReport, AStoppedRunOrOneWhoseOwnFilesFailedSaysSoAndExitsAccordingly) {
  struct Case {
    bool stopped;
    std::string error;
    bool commandRan;  // its part was built and loaded before the error
    int exitCode;
    std::string line;
    std::string verdict = "fail";
  };
  const std::string diskFull = "Unable to write program_001.bas: No space left on device";
  const Case cases[] = {
      // Stopped, not judged: neither pass nor fail.
      {true, "", true, kRunStopped, "stopped before the end\n", "incomplete"},
      // Nothing was run: as a usage error.
      {false, diskFull, false, kRunNotMade, "error: " + diskFull + "\n"},
      // A command ran (a build that removed the work folder): the run was made.
      {false, diskFull, true, kRunStepFailed, "error: " + diskFull + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + (c.commandRan ? "after a command" : "before any command"));
    RunResult run;
    run.parts.push_back(c.commandRan ? Checked(1) : PartOfThree(1));
    run.stopped = c.stopped;
    run.error = c.error;
    const std::string text = ReportText(run);
    EXPECT_NE(text.find(c.line + "verdict: " + c.verdict + "\n"), std::string::npos) << text;
    const Json json = Json::parse(ReportJson(run));
    EXPECT_EQ(json["exit_code"], c.exitCode);
    EXPECT_EQ(json["stopped"], c.stopped);
    if (c.error.empty())
      EXPECT_TRUE(json["error"].is_null());
    else
      EXPECT_EQ(json["error"], c.error);
  }
}

// Built and loaded; the capture is what a target with these faults printed,
// ended as given, with the load's output's last lines.
PartResult CapturedWith(const support::TargetFaults& faults, CaptureEnd end, std::string loadTail) {
  PartResult part = PartOfThree(1);
  part.build = Exited({"cc", part.program}, 0);
  part.load = Exited({"target", part.program}, 0, std::move(loadTail));
  part.capture = {"the load command's output", part.stem + ".capture", 0, end, "", 0.5};
  const std::string program = support::ProgramOfPairs({{1, 2}, {3, 4}, {5, 6}});
  const std::string capture = support::TargetSimulator(program).Capture(faults);
  part.check = checker::CheckCaptureText(capture, program);
  part.status = part.check->summary.pass ? PartStatus::Passed : PartStatus::Failed;
  return part;
}

// A failed part's outcome says which kind of failure it was and quotes what
// shows it; the text report and the JSON carry it.
TEST(RunReport, AFailedPartsOutcomeSaysWhatKindOfFailureItWasAndQuotesIt) {
  support::TargetFaults wrongDigits;
  wrongDigits.digits[1] = "08";
  support::TargetFaults wrongCount;
  wrongCount.digits[1] = "0007";
  support::TargetFaults hangs;
  hangs.stopAfter = 1;
  support::TargetFaults derailsThenStops;
  derailsThenStops.digits[0] = "003";
  derailsThenStops.stopAfter = 1;
  const std::string stackOverflow = "Stop at 0x00012a: (7) Stack overflow";
  const std::string selfStop = "Stop at 0x008035: (110) Program stopped itself\nF 0x008035\n";
  // What z80's ucsim says of a program whose stack ran off: the event, then a stop
  // whose own reason tells nothing.
  const std::string eventThenStop =
      "Simulation started, PC=0x000000\nStack overflow, PC=0x365\n"
      "Erroneous instruction: 0x0365    f5          PUSH   AF\x1b[0K\n\n"
      "Stop at 0x000366: (108) F 0x000366\nSimulated 22490 ticks (2.034e-03 sec)\n";
  const std::string internal =
      "t.c:40: error 9: FATAL Compiler Internal Error in file 'gen.c' line number '4230' : "
      "Unbalanced stack.";

  PartResult compilerError = PartOfThree(1);
  compilerError.build = Exited({"sdcc", "t.c"}, 1, "t.c:3: warning 1: x\n" + internal + "\n");
  compilerError.status = PartStatus::BuildFailed;
  PartResult missingCompiler = PartOfThree(1);
  missingCompiler.build.end = StepEnd::NotStarted;
  missingCompiler.build.reason = "sdcc: no such program";
  missingCompiler.status = PartStatus::BuildFailed;
  PartResult loadTimedOut = CapturedWith(hangs, CaptureEnd::None, "");
  loadTimedOut.load.end = StepEnd::TimedOut;
  loadTimedOut.status = PartStatus::LoadFailed;
  PartResult loadCrashed = CapturedWith(hangs, CaptureEnd::None, "");
  loadCrashed.load = Exited({"target"}, 139, "Segmentation fault\n");
  loadCrashed.status = PartStatus::LoadFailed;
  // sim65's own words and statuses for an illegal opcode and its cycle limit.
  PartResult illegalOpcode = CapturedWith(hangs, CaptureEnd::None, "");
  illegalOpcode.load = Exited({"sim65"}, 127, "Error: Illegal opcode $FF at address $0002\n");
  illegalOpcode.status = PartStatus::LoadFailed;
  PartResult cycleLimit = CapturedWith(hangs, CaptureEnd::None, "");
  cycleLimit.load = Exited({"sim65"}, 126, "Error: Maximum number of cycles reached.\n");
  cycleLimit.status = PartStatus::LoadFailed;

  struct Case {
    const char* what;
    PartResult part;
    Outcome outcome;
    std::string quote;
    std::size_t fromPair;  // 1-based; 0 for none
  };
  const Case cases[] = {
      {"passed", CapturedWith({}, CaptureEnd::LastPair, selfStop), Outcome::Passed, "", 0},
      {"a wrong value", CapturedWith(wrongDigits, CaptureEnd::LastPair, selfStop),
       Outcome::WrongValue, "3($03) + 4($04) Should be $07: Is $08", 0},
      {"a wrong digit count", CapturedWith(wrongCount, CaptureEnd::LastPair, selfStop),
       Outcome::Derailed, "3($03) + 4($04) Should be $07: Is $0007", 2},
      {"nothing after pair 1, the program stopped",
       CapturedWith(hangs, CaptureEnd::LoadEnded, selfStop), Outcome::Derailed,
       "nothing printed for pair 2 to 3", 2},
      {"the simulator stopped it", CapturedWith(hangs, CaptureEnd::LoadEnded, stackOverflow + "\n"),
       Outcome::TargetError, stackOverflow, 0},
      // What went wrong first: the value reached the print as another type.
      {"printing derailed, then the simulator stopped it",
       CapturedWith(derailsThenStops, CaptureEnd::LoadEnded, eventThenStop), Outcome::Derailed,
       "1($01) + 2($02) Should be $03: Is $003; then the simulator: Stack overflow, PC=0x365", 1},
      {"the simulator's event before its stop",
       CapturedWith(hangs, CaptureEnd::LoadEnded, eventThenStop), Outcome::TargetError,
       "Stack overflow, PC=0x365", 0},
      {"the capture went idle", CapturedWith(hangs, CaptureEnd::Idle, ""), Outcome::TargetHung, "",
       0},
      {"the load ran too long", loadTimedOut, Outcome::TargetHung, "", 0},
      {"the load crashed", loadCrashed, Outcome::TargetError, "Segmentation fault", 0},
      {"an illegal opcode", illegalOpcode, Outcome::TargetError,
       "Error: Illegal opcode $FF at address $0002", 0},
      {"the cycle limit", cycleLimit, Outcome::TargetHung,
       "Error: Maximum number of cycles reached.", 0},
      {"an internal error", compilerError, Outcome::CompilerError, internal, 0},
      {"no compiler", missingCompiler, Outcome::CouldNotRun, "sdcc: no such program", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PartOutcome outcome = OutcomeOf(c.part);
    EXPECT_EQ(OutcomeName(outcome.outcome), OutcomeName(c.outcome));
    EXPECT_EQ(outcome.quote, c.quote);
    EXPECT_EQ(outcome.fromPair + 1, c.fromPair);

    RunResult run;
    run.parts.push_back(c.part);
    const Json json = Json::parse(ReportJson(run));
    EXPECT_EQ(json["parts"][0]["outcome"], std::string(OutcomeName(c.outcome)));
    if (c.quote.empty()) {
      EXPECT_TRUE(json["parts"][0]["outcome_quote"].is_null());
    } else {
      EXPECT_EQ(json["parts"][0]["outcome_quote"], c.quote);
    }
    const std::string text = ReportText(run);
    const std::size_t line = text.find("  outcome: ");
    EXPECT_EQ(line != std::string::npos, c.outcome != Outcome::Passed) << text;
    if (!c.quote.empty()) {
      EXPECT_NE(text.find("\"" + c.quote + "\""), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace exprgen::runner
