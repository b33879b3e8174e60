#pragma once

// The run loop: for every part of a run, build, load, capture and check, one
// step after the other.  It owns no process, port or timer and never waits:
// it asks its host to start a command, open a port or wake it later
// (RunHost), and the host tells it what happened (the On... calls).  The
// command line's host is poll (cli/run_host.h), the window's would be its
// event loop with asynchronous processes and ports; several loops can share
// one host's event loop, each with its own RunHost.
//
// A part: the build command runs to its end (it may be absent); then the
// capture begins (a port is opened first, so that nothing the target prints
// at start-up is lost; a capture file is removed first, so that an old one
// is never read), then the load command starts.  What is captured goes to
// the checker as it arrives.  The capture ends at the line of the program's
// last pair, after the idle time without a byte, when the load command ends
// (capture from a file or its output), when the port goes away, or at the
// capture's time limit (--timeout, or else the step time limit).  A load
// command still running then is given a moment to end by itself, and then
// ended: the target has said all it will.
// A build or load step that fails ends the run after its part.
//
// The loop writes only into the work folder: each step's log, the capture
// (except a capture file, which the load command writes), each part's
// check report (text and JSON) and, at the end, the run's report.  A name
// there is replaced, never written through (a link planted under it is not
// followed); reports appear whole; a log or a capture beyond any real one's
// size keeps its start and its end.  A capture file is read a buffer at a
// time, so no file, however large or endless, keeps the loop from its time
// limits and its Stop.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "checker/checker.h"
#include "runner/command.h"
#include "runner/run_result.h"

namespace exprgen::runner {

using Clock = std::chrono::steady_clock;

// The longest time limit a run takes, in seconds (about 11.5 days): far
// beyond any step, and far from the end of the clock's range.
inline constexpr double kLongestSeconds = 1e6;
// seconds > 0, at most kLongestSeconds (anything longer is taken as that).
Clock::duration DurationOf(double seconds);

// A load command still running when the capture is over has this long to
// end by itself (a simulator writing its last files) before it is asked to.
inline constexpr auto kSettle = std::chrono::milliseconds(500);
// After a polite request to end (SIGTERM), a command has this long before it
// is killed.
inline constexpr auto kEndGrace = std::chrono::seconds(2);

enum class CaptureKind { LoadOutput, File, Port };

struct CaptureSource {
  CaptureKind kind = CaptureKind::LoadOutput;
  std::string file;  // File: a relative name in the work folder, placeholders allowed
  std::string port;  // Port: the device
  std::uint32_t baud = 9600;
};

struct RunPlan {
  std::filesystem::path folder;       // the work folder, absolute
  std::vector<std::string> programs;  // one per part: a file name in the folder
  std::optional<Command> build;       // none: the part is not built
  Command load;
  std::string loadInput;  // the load command's standard input (then its end)
  CaptureSource capture;
  std::optional<Clock::duration> idle;
  std::optional<Clock::duration> timeout;
  Clock::duration stepTimeout = std::chrono::seconds(600);
  checker::CheckOptions check;
  std::vector<ToolVersion> versions;  // for the reports (runner/tool_versions.h)
};

// A run's steps as a user gives them, by text (the command line's options,
// the Run on Target dialog's fields), and what the user calls each field
// there ("--build", "Build command"), for the message that refuses it.
struct StepTexts {
  std::optional<std::string> build;  // none: the part is not built
  std::optional<std::string> load;   // none: not given, which does not do
  std::string loadInput;
  CaptureSource capture;  // a file's name as given
};
struct StepFieldNames {
  std::string_view build;
  std::string_view load;
  std::string_view captureFile;
  std::string_view noLoad;  // the whole message when no load command is given
};

class StepError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The steps into the plan: the commands parsed, a capture file's name one in
// the work folder.  Throws StepError "<field>: <why>" for the first that does
// not do.
void SetSteps(RunPlan& plan, const StepTexts& texts, const StepFieldNames& names);

// The first step whose program cannot be started as things stand, as
// "<field>: <program> is not in PATH" (or "... is no executable file");
// empty when every one can.  A program named through a placeholder is
// looked at only when its part runs.  Asked before a long series of runs,
// so that a missing compiler stops it at once instead of failing each.
std::string MissingStepProgram(const RunPlan& plan, const StepFieldNames& names);

// ---------------------------------------------------------------- host

struct ProcessRequest {
  std::vector<std::string> words;  // words[0] is the program: a path, or a name looked up in PATH
  std::string folder;              // where it runs
  std::string input;               // its standard input, which then ends
};

struct ProcessEnd {
  enum class Kind { Exited, Signalled, NotStarted } kind = Kind::Exited;
  int code = 0;        // the exit status or the signal
  std::string reason;  // NotStarted: why ("No such file or directory")
};

// What the loop needs from around it.  Events may reach the loop at any
// time, even from inside these calls: it takes them in order.  A host on an
// event loop's asynchronous process class must give each command its own
// process group itself (setpgid in the child before it runs the program),
// so that StopProcess reaches everything the command started.
class RunHost {
 public:
  virtual ~RunHost() = default;

  // Starts a command in a process group of its own, standard output and
  // standard error to OnProcessOutput.  Exactly one OnProcessEnded follows,
  // also when it cannot be started; by then all its output has been given.
  virtual void StartProcess(const ProcessRequest& request) = 0;
  // Signals the process group of the command started last: SIGTERM, or
  // SIGKILL when forced.  Its end still arrives through OnProcessEnded.
  virtual void StopProcess(bool force) = 0;
  // The step is over: whatever of its process group still runs is killed,
  // and the host forgets the command.
  virtual void ReleaseProcess() = 0;

  // Opens a serial port for the capture (8 data bits, no parity, 1 stop
  // bit, no flow control), its stale input dropped; bytes arrive through
  // OnCaptureBytes, the port's loss through OnCaptureLost.  Returns "" or why
  // it cannot be opened.
  virtual std::string OpenPort(const std::string& device, std::uint32_t baud) = 0;
  virtual void ClosePort() = 0;

  // OnTimer at or soon after `when`; replaces the previous request.
  virtual void WakeAt(Clock::time_point when) = 0;
};

// What happens, for whoever shows it.  Every call comes from inside one of
// the loop's own calls; references are valid during the call only.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void OnStepStarted(const PartResult& part, Step step) { (void)part, (void)step; }
  // A command's output as it comes, both streams.
  virtual void OnOutput(const PartResult& part, Step step, std::string_view bytes) {
    (void)part, (void)step, (void)bytes;
  }
  // A line of the capture that is not a plain pass, as soon as it is judged.
  virtual void OnFailure(const PartResult& part, const checker::Failure& failure) {
    (void)part, (void)failure;
  }
  // More of the capture was judged.
  virtual void OnProgress() {}
  virtual void OnPartDone(const PartResult& part) { (void)part; }
  virtual void OnFinished(const RunResult& result) { (void)result; }
};

struct RunProgress {
  std::size_t part = 0;  // 1-based; 0 before the first
  std::size_t parts = 0;
  std::uint64_t lines = 0;                        // capture lines judged, all parts so far
  std::uint64_t failures = 0;                     // of them, lines that were not a plain pass
  std::uint64_t pairs = 0;                        // of all parts: the lines a whole run judges
  std::chrono::steady_clock::duration elapsed{};  // since the run started
};

// ---------------------------------------------------------------- loop

class RunLoop {
 public:
  RunLoop(RunPlan plan, RunHost& host, RunObserver& observer);
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  void Start();
  // Ends the running step (a second Stop kills at once) and the run after
  // it; what was captured so far is checked and reported.
  void Stop();

  void OnProcessOutput(std::string_view bytes, bool standardOutput);
  void OnProcessEnded(const ProcessEnd& end);
  void OnCaptureBytes(std::string_view bytes);
  void OnCaptureLost(const std::string& why);
  void OnTimer();

  bool Finished() const { return finished_; }
  const RunResult& Result() const { return result_; }
  RunProgress Progress() const;

 private:
  class LiveCheck;
  class AppendFile;
  class FileReader;

  void Dispatch(std::function<void()> event);
  void Guarded(const std::function<void()>& action);

  PartResult& Part() { return result_.parts[index_]; }
  StepResult& Current() { return processStep_ == Step::Build ? Part().build : Part().load; }
  void StartPart();
  void StartStep(Step step);
  void StartLoad();
  void Capture(std::string_view bytes);
  void ReadCaptureFile();
  void EndCapture(CaptureEnd end);
  void EndProcess(StepEnd why);
  void Kill();
  Clock::duration CaptureLimit() const;
  void FinishPart();
  void EndPart();
  void Finish();
  void Fail(const std::string& message);
  void Schedule();

  RunPlan plan_;
  RunHost& host_;
  RunObserver& observer_;
  RunResult result_;
  std::size_t index_ = 0;
  bool started_ = false;
  bool finished_ = false;
  bool stopRequested_ = false;
  bool partEnding_ = false;
  Clock::time_point runStarted_{};
  Clock::time_point partStarted_{};

  // Events that arrived while another was being handled.
  std::deque<std::function<void()>> queue_;
  bool dispatching_ = false;

  // The command of the current step.
  bool processRunning_ = false;
  bool processHeld_ = false;  // started and not yet released
  Step processStep_ = Step::Build;
  Clock::time_point stepStarted_{};
  std::optional<Clock::time_point> settleUntil_;   // the capture is over; then SIGTERM
  std::optional<Clock::time_point> endRequested_;  // SIGTERM sent
  bool killed_ = false;
  StepEnd endedBy_ = StepEnd::Exited;  // why the loop ended it, if it did
  std::unique_ptr<AppendFile> log_;
  std::string tail_;
  bool tailCut_ = false;  // the tail no longer begins at the output's start

  // The part's capture and check.
  Placeholders placeholders_;
  std::unique_ptr<checker::Program> program_;
  std::unique_ptr<checker::Checker> checker_;
  std::unique_ptr<LiveCheck> live_;
  std::unique_ptr<AppendFile> captureCopy_;
  bool capturing_ = false;
  bool loadEnded_ = false;
  Clock::time_point captureStarted_{};
  Clock::time_point lastData_{};
  std::unique_ptr<FileReader> captureFile_;
  bool captureFileFull_ = false;  // its last look found a full buffer: look again at once
  // The load command ended: its capture file is read to its end, then the
  // capture ends so.
  std::optional<CaptureEnd> drainingTo_;
  std::uint64_t linesBefore_ = 0;  // judged in the parts before this one
  std::uint64_t failures_ = 0;
};

}  // namespace exprgen::runner
