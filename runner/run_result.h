#pragma once

// What a run did, part by part: each step's command and how it ended, the
// capture and how it ended, the check; then the run's exit code.  The loop
// fills it, the report writes it, hosts show it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checker/check_report.h"
#include "checker/checker.h"

namespace exprgen::runner {

enum class Step { Build, Load };

enum class StepEnd {
  NotRun,      // no command for this step, or the part never got this far
  Exited,      // code holds the exit status
  Signalled,   // code holds the signal
  NotStarted,  // reason says why
  TimedOut,    // ran past the step's time limit and was ended
  Stopped,     // ended by Stop (Ctrl+C, the Stop button)
  EndedByRun,  // the load command, ended because the capture was over
};

struct StepResult {
  std::vector<std::string> words;  // the command as run, placeholders replaced
  StepEnd end = StepEnd::NotRun;
  int code = 0;
  std::string reason;
  double seconds = 0;
  std::string log;   // its output, a file name in the work folder
  std::string tail;  // the last lines of its output, as it wrote them
  // A step fails when its command could not start, ran too long, was ended
  // by a signal it did not get from the run, or exited with a status other
  // than 0.
  bool Failed() const;
};

enum class CaptureEnd {
  None,       // no capture (the part ended before its load)
  LastPair,   // the line of the program's last pair was read
  Idle,       // no byte for the idle time
  Timeout,    // the capture's time limit
  LoadEnded,  // the load command ended (a file or its output)
  LoadFailed,
  LineLost,  // the port went away
  Stopped,
};

struct CaptureResult {
  std::string source;  // "the load command's output", the file's name, or the port
  std::string file;    // where the captured bytes are: a name in the work folder
  std::uint64_t bytes = 0;
  CaptureEnd end = CaptureEnd::None;
  std::string why;  // for LineLost
  double seconds = 0;
};

enum class PartStatus { NotRun, Passed, Failed, BuildFailed, LoadFailed, Stopped };

struct PartResult {
  std::size_t number = 0;  // 1-based
  std::string program;     // a name in the work folder
  std::string stem;
  std::size_t pairs = 0;
  StepResult build;
  StepResult load;
  CaptureResult capture;
  std::optional<checker::CheckResult> check;
  std::string checkedAt;  // when its capture began, as check reports give it
  std::string report;  // the part's check report, a name in the work folder (.txt; .json beside it)
  PartStatus status = PartStatus::NotRun;
  double seconds = 0;
};

// A tool the run was made with: its role ("compiler") and what it says of
// its version.
struct ToolVersion {
  std::string role;
  std::string version;
  bool operator==(const ToolVersion&) const = default;
};

struct RunResult {
  std::filesystem::path folder;
  std::vector<ToolVersion> versions;
  std::string started;  // local time with its zone, as check reports give it
  std::string ended;
  std::vector<PartResult> parts;
  bool stopped = false;
  std::string error;  // the run could not go on: its own files failed
  double seconds = 0;
};

// The layout of report.json and campaign.json: raised when a reader of an
// earlier one would misread it (a key renamed or removed, a meaning changed),
// not when a key is added.
inline constexpr int kReportSchemaVersion = 1;

// What `exprgen run` exits with: 0 every part passed; 1 a part failed its
// check; 3 a build or load step failed, or the run's own files failed after
// a command had run (a build that removed the work folder); 130 stopped.
// 2 (usage) means nothing was run: the command line, or a run whose own
// files failed before any command ran.
inline constexpr int kRunPassed = 0;
inline constexpr int kRunFailed = 1;
inline constexpr int kRunNotMade = 2;
inline constexpr int kRunStepFailed = 3;
inline constexpr int kRunStopped = 130;
int ExitCode(const RunResult& result);

// Every part ran and passed.
bool Passed(const RunResult& result);

// "pass", "fail", or "incomplete" for a run that was stopped: what it did
// not run it cannot have failed.  Its exit code stays that of a stop.
std::string_view VerdictText(const RunResult& result);

// What a part's check report says it checked: the capture, the program and
// the time.
checker::ReportContext ContextOf(const PartResult& part);

}  // namespace exprgen::runner
