#include "runner/run_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "checker/check_report.h"
#include "files/replacement_file.h"
#include "runner/run_report.h"

namespace exprgen::runner {
namespace {

namespace fs = std::filesystem;

// A capture file has no event of its own: it is looked at this often, and
// at once again while each look finds a full buffer.
constexpr auto kFilePoll = std::chrono::milliseconds(50);
constexpr std::size_t kTailBytes = 4096;
constexpr std::size_t kTailLines = 12;
constexpr std::size_t kReadBytes = std::size_t{1} << 16;

// What a step's log and a part's capture keep on disk: the start up to the
// head, the last bytes up to the tail, and between them a line saying how
// much was cut.  A compiler's output, however chatty, is far below the log's
// head; a capture's head allows every pair a line many times the longest a
// program prints, and room for noise.
constexpr std::uint64_t kLogHeadBytes = std::uint64_t{16} << 20;
constexpr std::uint64_t kTailKeptBytes = std::uint64_t{1} << 20;
constexpr std::uint64_t kCaptureBytesPerPair = 512;
constexpr std::uint64_t kCaptureSpareBytes = std::uint64_t{1} << 20;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void Unable(std::string_view what, const fs::path& path, int error) {
  throw std::runtime_error("Unable to " + std::string(what) + " " + path.string() + ": " +
                           std::strerror(error));
}

// The last lines of an output's tail, without their line ends; the first
// line is dropped when the tail does not begin at the output's start.
std::string LastLines(std::string_view tail, bool cut) {
  std::vector<std::string_view> lines;
  while (!tail.empty()) {
    const std::size_t end = tail.find('\n');
    std::string_view line = tail.substr(0, end);
    tail.remove_prefix(end == std::string_view::npos ? tail.size() : end + 1);
    if (cut) {
      cut = false;
      continue;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
  }
  const std::size_t first = lines.size() > kTailLines ? lines.size() - kTailLines : 0;
  std::string text;
  for (std::size_t i = first; i < lines.size(); ++i) text.append(lines[i]).push_back('\n');
  return text;
}

checker::Program ReadProgram(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) Unable("read", path, errno);
  checker::ProgramParser parser;
  std::vector<char> buffer(kReadBytes);
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
    parser.Feed({buffer.data(), n});
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) Unable("read", path, error);
  return parser.Finish();
}

}  // namespace

void SetSteps(RunPlan& plan, const StepTexts& texts, const StepFieldNames& names) {
  const auto parse = [](std::string_view field, const std::string& text) {
    try {
      return Command::Parse(text);
    } catch (const CommandError& error) {
      throw StepError(std::string(field) + ": " + error.what());
    }
  };
  plan.build.reset();
  if (texts.build) plan.build = parse(names.build, *texts.build);
  if (!texts.load) throw StepError(std::string(names.noLoad));
  plan.load = parse(names.load, *texts.load);
  plan.loadInput = texts.loadInput;
  if (texts.capture.kind == CaptureKind::File && !IsCaptureFileName(texts.capture.file)) {
    throw StepError(std::string(names.captureFile) + ": " + texts.capture.file +
                    " is not a file name in the work folder (no absolute path, no ..)");
  }
  plan.capture = texts.capture;
}

namespace {

bool Executable(const std::string& path) {
  return ::access(path.c_str(), X_OK) == 0;
}

// "" when found, else why not, as execvp would look for it.
std::string WhyNotFound(const std::string& program) {
  if (program.find('{') != std::string::npos) return {};
  if (program.find('/') != std::string::npos)
    return Executable(program) ? "" : program + " is no executable file";
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const std::size_t end = std::min(folders.find(':'), folders.size());
    const std::string folder(folders.substr(0, end));
    if (Executable((folder.empty() ? std::string(".") : folder) + "/" + program)) return {};
    if (end == folders.size()) break;
    folders.remove_prefix(end + 1);
  }
  return program + " is not in PATH";
}

}  // namespace

std::string MissingStepProgram(const RunPlan& plan, const StepFieldNames& names) {
  if (plan.build && !plan.build->Words().empty()) {
    if (const std::string why = WhyNotFound(plan.build->Words().front()); !why.empty())
      return std::string(names.build) + ": " + why;
  }
  if (plan.load.Words().empty()) return {};
  if (const std::string why = WhyNotFound(plan.load.Words().front()); !why.empty())
    return std::string(names.load) + ": " + why;
  return {};
}

Clock::duration DurationOf(double seconds) {
  const double bounded = std::clamp(seconds, 0.0, kLongestSeconds);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bounded));
}

// A file of the work folder written from the start, as it comes.  Its name
// is emptied first and the file made anew, so that neither a link nor
// another name of some file planted under it is written through.  Past its
// head only the last bytes are kept (in memory, written at the close, after
// a line that says how much was cut).
class RunLoop::AppendFile {
 public:
  AppendFile(fs::path path, std::uint64_t headBytes) : path_(std::move(path)), head_(headBytes) {
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) Unable("write to", path_, errno);
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) Unable("write to", path_, errno);
  }
  ~AppendFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  void Write(std::string_view bytes) {
    if (written_ < head_) {
      const std::size_t now =
          static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), head_ - written_));
      WriteOut(bytes.substr(0, now));
      written_ += now;
      bytes.remove_prefix(now);
    }
    if (bytes.empty()) return;
    cut_ += bytes.size();
    tail_.append(bytes);
    if (tail_.size() > 2 * kTailKeptBytes) {
      tail_.erase(0, tail_.size() - kTailKeptBytes);
    }
  }
  void Close() {
    if (fd_ < 0) return;
    if (cut_ > 0) {
      const std::size_t kept = std::min<std::size_t>(tail_.size(), kTailKeptBytes);
      WriteOut("\n[exprgen: " + std::to_string(cut_ - kept) + " bytes cut here; the first " +
               std::to_string(head_) + " and the last " + std::to_string(kept) + " are kept]\n");
      WriteOut(std::string_view(tail_).substr(tail_.size() - kept));
      tail_.clear();
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) Unable("write to", path_, errno);
  }

 private:
  void WriteOut(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Unable("write to", path_, n < 0 ? errno : ENOSPC);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  fs::path path_;
  int fd_ = -1;
  std::uint64_t head_;
  std::uint64_t written_ = 0;
  std::uint64_t cut_ = 0;  // bytes past the head
  std::string tail_;
};

// A file that another program writes, read as it grows: one buffer a look,
// so that whatever it is (a file that never ends, such as /dev/zero, a huge
// one) the loop gets back to its time limits and its Stop between looks.
class RunLoop::FileReader {
 public:
  explicit FileReader(fs::path path) : path_(std::move(path)) {}
  ~FileReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  enum class Read { Nothing, Some, Full };
  // What was added since the last call, one buffer at most; Nothing while
  // the file is not there or has no more for now.
  template <typename Take>
  Read ReadOnce(Take&& take) {
    if (fd_ < 0) {
      fd_ = ::open(path_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd_ < 0) {
        if (errno == ENOENT) return Read::Nothing;
        Unable("read", path_, errno);
      }
    }
    for (;;) {
      const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return Read::Nothing;
      if (n < 0) Unable("read", path_, errno);
      if (n == 0) return Read::Nothing;
      take(std::string_view(buffer_.data(), static_cast<std::size_t>(n)));
      return static_cast<std::size_t>(n) == buffer_.size() ? Read::Full : Read::Some;
    }
  }

 private:
  fs::path path_;
  int fd_ = -1;
  std::vector<char> buffer_ = std::vector<char>(kReadBytes);
};

// Hands failing lines on as they are judged and notes the program's last pair.
class RunLoop::LiveCheck final : public checker::CheckObserver {
 public:
  LiveCheck(RunLoop& loop, std::size_t pairs) : loop_(loop), pairs_(pairs) {}

  void OnLine(std::uint64_t, checker::LineOutcome, std::size_t pair) override {
    if (pairs_ > 0 && pair == pairs_ - 1) lastPairRead = true;
  }
  void OnFailure(const checker::Failure& failure) override {
    ++loop_.failures_;
    loop_.observer_.OnFailure(loop_.Part(), failure);
  }

  bool lastPairRead = false;

 private:
  RunLoop& loop_;
  std::size_t pairs_;
};

bool StepResult::Failed() const {
  switch (end) {
    case StepEnd::NotRun:
    case StepEnd::Stopped:
    case StepEnd::EndedByRun:
      return false;
    case StepEnd::Exited:
      return code != 0;
    case StepEnd::Signalled:
    case StepEnd::NotStarted:
    case StepEnd::TimedOut:
      return true;
  }
  return true;
}

int ExitCode(const RunResult& result) {
  if (result.stopped) return kRunStopped;
  if (!result.error.empty()) {
    // Once a command has run, the run was made, if not to its end.
    const auto ran = [](const StepResult& step) {
      return step.end != StepEnd::NotRun && step.end != StepEnd::NotStarted;
    };
    for (const PartResult& part : result.parts) {
      if (ran(part.build) || ran(part.load)) return kRunStepFailed;
    }
    return kRunNotMade;
  }
  bool failed = false;
  for (const PartResult& part : result.parts) {
    if (part.status == PartStatus::BuildFailed || part.status == PartStatus::LoadFailed)
      return kRunStepFailed;
    failed = failed || part.status != PartStatus::Passed;
  }
  return failed ? kRunFailed : kRunPassed;
}

bool Passed(const RunResult& result) {
  return ExitCode(result) == kRunPassed;
}

std::string_view VerdictText(const RunResult& result) {
  if (result.stopped) return "incomplete";
  return Passed(result) ? "pass" : "fail";
}

checker::ReportContext ContextOf(const PartResult& part) {
  return {part.capture.source, part.program, part.checkedAt};
}

// ---------------------------------------------------------------- loop

RunLoop::RunLoop(RunPlan plan, RunHost& host, RunObserver& observer)
    : plan_(std::move(plan)), host_(host), observer_(observer) {
  plan_.stepTimeout =
      std::clamp(plan_.stepTimeout, Clock::duration(1), DurationOf(kLongestSeconds));
  if (plan_.idle)
    plan_.idle = std::clamp(*plan_.idle, Clock::duration(1), DurationOf(kLongestSeconds));
  if (plan_.timeout)
    plan_.timeout = std::clamp(*plan_.timeout, Clock::duration(1), DurationOf(kLongestSeconds));
  result_.folder = plan_.folder;
  result_.versions = plan_.versions;
  for (std::size_t i = 0; i < plan_.programs.size(); ++i) {
    PartResult part;
    part.number = i + 1;
    part.program = plan_.programs[i];
    part.stem = fs::path(part.program).stem().string();
    result_.parts.push_back(std::move(part));
  }
}

RunLoop::~RunLoop() = default;

void RunLoop::Dispatch(std::function<void()> event) {
  if (dispatching_) {
    queue_.push_back(std::move(event));
    return;
  }
  dispatching_ = true;
  Guarded(event);
  while (!queue_.empty()) {
    const std::function<void()> next = std::move(queue_.front());
    queue_.pop_front();
    Guarded(next);
  }
  dispatching_ = false;
}

void RunLoop::Guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    Fail(error.what());
  }
}

void RunLoop::Start() {
  Dispatch([this] {
    if (started_ || finished_) return;
    started_ = true;
    runStarted_ = Clock::now();
    result_.started = checker::CheckTimeText(std::time(nullptr));
    // Every part's size is known from the start, so that the report counts
    // the pairs of parts a failed step kept from running.
    for (PartResult& part : result_.parts)
      part.pairs = ReadProgram(plan_.folder / part.program).PairCount();
    if (result_.parts.empty()) {
      Finish();
      return;
    }
    StartPart();
  });
}

void RunLoop::Stop() {
  Dispatch([this] {
    if (finished_) return;
    result_.stopped = true;
    if (!started_) {
      Finish();
      return;
    }
    if (stopRequested_) {
      Kill();
      return;
    }
    stopRequested_ = true;
    if (capturing_) {
      EndCapture(CaptureEnd::Stopped);
    } else if (processRunning_) {
      EndProcess(StepEnd::Stopped);  // building, or past its capture
    }
  });
}

void RunLoop::OnProcessOutput(std::string_view bytes, bool standardOutput) {
  const auto handle = [this, standardOutput](std::string_view b) {
    if (!processRunning_ || b.empty()) return;
    const bool capture = processStep_ == Step::Load && standardOutput &&
                         plan_.capture.kind == CaptureKind::LoadOutput;
    // The capture has its own file; the log holds the rest.
    if (!capture) log_->Write(b);
    tail_.append(b);
    if (tail_.size() > 2 * kTailBytes) {
      tail_.erase(0, tail_.size() - kTailBytes);
      tailCut_ = true;
    }
    observer_.OnOutput(Part(), processStep_, b);
    if (capture && capturing_) Capture(b);
  };
  if (dispatching_) {
    queue_.push_back([handle, copy = std::string(bytes)] { handle(copy); });
    return;
  }
  Dispatch([&] { handle(bytes); });
}

void RunLoop::OnCaptureBytes(std::string_view bytes) {
  const auto handle = [this](std::string_view b) {
    if (capturing_ && plan_.capture.kind == CaptureKind::Port) Capture(b);
  };
  if (dispatching_) {
    queue_.push_back([handle, copy = std::string(bytes)] { handle(copy); });
    return;
  }
  Dispatch([&] { handle(bytes); });
}

void RunLoop::OnCaptureLost(const std::string& why) {
  Dispatch([this, why] {
    if (!capturing_ || plan_.capture.kind != CaptureKind::Port) return;
    Part().capture.why = why;
    EndCapture(CaptureEnd::LineLost);
  });
}

void RunLoop::OnProcessEnded(const ProcessEnd& end) {
  Dispatch([this, end] {
    if (!processRunning_) return;
    processRunning_ = false;
    StepResult& step = Current();
    step.seconds = SecondsSince(stepStarted_);
    step.code = end.code;
    step.reason = end.reason;
    switch (end.kind) {
      case ProcessEnd::Kind::Exited:
        step.end = StepEnd::Exited;
        break;
      case ProcessEnd::Kind::Signalled:
        step.end = StepEnd::Signalled;
        break;
      case ProcessEnd::Kind::NotStarted:
        step.end = StepEnd::NotStarted;
        break;
    }
    if (endRequested_ && end.kind != ProcessEnd::Kind::NotStarted) step.end = endedBy_;
    step.tail = LastLines(tail_, tailCut_);
    const std::unique_ptr<AppendFile> log = std::move(log_);
    log->Close();

    if (!result_.error.empty()) {
      processHeld_ = false;
      host_.ReleaseProcess();
      Finish();
      return;
    }
    if (processStep_ == Step::Build) {
      processHeld_ = false;
      host_.ReleaseProcess();
      if (step.Failed() || stopRequested_) {
        FinishPart();
      } else {
        StartLoad();
      }
      return;
    }
    loadEnded_ = true;
    if (step.end == StepEnd::NotStarted) {
      // Nothing ran, so nothing is judged.
      capturing_ = false;
      if (plan_.capture.kind == CaptureKind::Port) host_.ClosePort();
      checker_.reset();
      FinishPart();
    } else if (!capturing_) {
      FinishPart();
    } else if (plan_.capture.kind == CaptureKind::File) {
      // What the command wrote is read to its end, a buffer a look, so that
      // the time limits and Stop still hold while it is read.
      drainingTo_ = step.Failed() ? CaptureEnd::LoadFailed : CaptureEnd::LoadEnded;
      ReadCaptureFile();
      Schedule();
    } else if (step.Failed()) {
      EndCapture(CaptureEnd::LoadFailed);
    } else if (plan_.capture.kind != CaptureKind::Port) {
      EndCapture(CaptureEnd::LoadEnded);
    } else {
      Schedule();  // a target on a port goes on after its programmer is done
    }
  });
}

void RunLoop::OnTimer() {
  Dispatch([this] {
    if (finished_) return;
    const Clock::time_point now = Clock::now();
    if (processRunning_) {
      if (!endRequested_ && settleUntil_ && now >= *settleUntil_) {
        EndProcess(StepEnd::EndedByRun);
      } else if (!endRequested_ && now - stepStarted_ >= plan_.stepTimeout) {
        EndProcess(StepEnd::TimedOut);
      } else if (endRequested_ && now - *endRequested_ >= kEndGrace) {
        Kill();
      }
    }
    if (capturing_ && plan_.capture.kind == CaptureKind::File) ReadCaptureFile();
    if (capturing_) {
      if (now - captureStarted_ >= CaptureLimit()) {
        Part().capture.why = "no end after " + SecondsText(CaptureLimit());
        EndCapture(CaptureEnd::Timeout);
      } else if (plan_.idle && now - lastData_ >= *plan_.idle) {
        Part().capture.why = "no data for " + SecondsText(*plan_.idle);
        EndCapture(CaptureEnd::Idle);
      }
    }
    Schedule();
  });
}

RunProgress RunLoop::Progress() const {
  RunProgress progress;
  progress.parts = result_.parts.size();
  progress.part = started_ ? std::min(index_ + 1, progress.parts) : 0;
  progress.lines = linesBefore_ + (checker_ ? checker_->CurrentSummary().lines : 0);
  progress.failures = failures_;
  for (const PartResult& part : result_.parts) progress.pairs += part.pairs;
  if (started_) progress.elapsed = Clock::now() - runStarted_;
  return progress;
}

// ---------------------------------------------------------------- steps

void RunLoop::StartPart() {
  partStarted_ = Clock::now();
  PartResult& part = Part();
  placeholders_ = {part.program, plan_.folder.string(), part.stem, std::to_string(part.number)};
  // Checked as the part expands it: the load command may write nothing
  // outside the folder through a name the run removes and reads.
  if (plan_.capture.kind == CaptureKind::File &&
      !IsNameInFolder(ExpandWord(plan_.capture.file, placeholders_))) {
    throw std::runtime_error("The capture file " + ExpandWord(plan_.capture.file, placeholders_) +
                             " is not a name in the work folder");
  }
  program_ = std::make_unique<checker::Program>(ReadProgram(plan_.folder / part.program));
  part.pairs = program_->PairCount();
  if (plan_.build) {
    StartStep(Step::Build);
  } else {
    StartLoad();
  }
}

void RunLoop::StartStep(Step step) {
  PartResult& part = Part();
  StepResult& result = step == Step::Build ? part.build : part.load;
  const Command& command = step == Step::Build ? *plan_.build : plan_.load;
  result.words = command.Expand(placeholders_);
  result.log = part.stem + (step == Step::Build ? ".build.log" : ".load.log");
  log_ = std::make_unique<AppendFile>(plan_.folder / result.log, kLogHeadBytes);
  tail_.clear();
  tailCut_ = false;
  processStep_ = step;
  processRunning_ = true;
  processHeld_ = true;
  settleUntil_.reset();
  endRequested_.reset();
  killed_ = false;
  stepStarted_ = Clock::now();
  observer_.OnStepStarted(part, step);
  host_.StartProcess(
      {result.words, plan_.folder.string(), step == Step::Load ? plan_.loadInput : std::string()});
  Schedule();
}

void RunLoop::StartLoad() {
  PartResult& part = Part();
  CaptureResult& capture = part.capture;
  switch (plan_.capture.kind) {
    case CaptureKind::LoadOutput:
      capture.source = "the load command's output";
      capture.file = part.stem + ".capture";
      break;
    case CaptureKind::Port: {
      capture.source = plan_.capture.port + " at " + std::to_string(plan_.capture.baud) + " baud";
      capture.file = part.stem + ".capture";
      const std::string error = host_.OpenPort(plan_.capture.port, plan_.capture.baud);
      if (!error.empty()) {
        part.load.words = plan_.load.Expand(placeholders_);
        part.load.end = StepEnd::NotStarted;
        part.load.reason = error;
        FinishPart();
        return;
      }
      break;
    }
    case CaptureKind::File: {
      capture.file = capture.source = ExpandWord(plan_.capture.file, placeholders_);
      const fs::path path = plan_.folder / capture.file;
      // What an earlier run left there must not pass for this part's capture.
      if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        Unable("remove the old capture", path, errno);
      captureFile_ = std::make_unique<FileReader>(path);
      break;
    }
  }
  if (plan_.capture.kind != CaptureKind::File) {
    captureCopy_ = std::make_unique<AppendFile>(
        plan_.folder / capture.file, part.pairs * kCaptureBytesPerPair + kCaptureSpareBytes);
  }
  drainingTo_.reset();
  captureFileFull_ = false;
  part.checkedAt = checker::CheckTimeText(std::time(nullptr));
  live_ = std::make_unique<LiveCheck>(*this, part.pairs);
  checker_ = std::make_unique<checker::Checker>(program_.get(), plan_.check);
  checker_->SetObserver(live_.get());
  loadEnded_ = false;
  capturing_ = true;
  captureStarted_ = lastData_ = Clock::now();
  StartStep(Step::Load);
}

void RunLoop::Capture(std::string_view bytes) {
  if (bytes.empty()) return;
  lastData_ = Clock::now();
  std::size_t used = bytes.size();
  if (program_->PairCount() == 0) {
    checker_->Feed(bytes);
  } else {
    // Up to the line of the last pair: what follows it (a target that
    // starts its program over) is not part of this check.
    used = 0;
    while (used < bytes.size() && !live_->lastPairRead) {
      const std::size_t end = bytes.find_first_of("\r\n", used);
      const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
      checker_->Feed(bytes.substr(used, next - used));
      used = next;
    }
  }
  Part().capture.bytes += used;
  if (captureCopy_) captureCopy_->Write(bytes.substr(0, used));
  observer_.OnProgress();
  if (live_->lastPairRead) EndCapture(CaptureEnd::LastPair);
}

void RunLoop::ReadCaptureFile() {
  const FileReader::Read read =
      captureFile_->ReadOnce([this](std::string_view bytes) { Capture(bytes); });
  captureFileFull_ = read == FileReader::Read::Full;
  // The load is over and its file read to its end.
  if (capturing_ && drainingTo_ && read == FileReader::Read::Nothing) EndCapture(*drainingTo_);
}

Clock::duration RunLoop::CaptureLimit() const {
  return plan_.timeout ? std::min(*plan_.timeout, plan_.stepTimeout) : plan_.stepTimeout;
}

void RunLoop::EndCapture(CaptureEnd end) {
  if (!capturing_) return;
  capturing_ = false;
  PartResult& part = Part();
  part.capture.end = end;
  part.capture.seconds = SecondsSince(captureStarted_);
  if (plan_.capture.kind == CaptureKind::Port) host_.ClosePort();
  if (processRunning_ && processStep_ == Step::Load) {
    // The part ends with the command.
    if (stopRequested_) {
      EndProcess(StepEnd::Stopped);
    } else {
      settleUntil_ = Clock::now() + kSettle;
      Schedule();
    }
    return;
  }
  FinishPart();
}

void RunLoop::EndProcess(StepEnd why) {
  if (!processRunning_ || endRequested_) return;
  endedBy_ = why;
  endRequested_ = Clock::now();
  host_.StopProcess(false);
  Schedule();
}

void RunLoop::Kill() {
  if (!processRunning_ || killed_) return;
  if (!endRequested_) {
    endedBy_ = StepEnd::Stopped;
    endRequested_ = Clock::now();
  }
  killed_ = true;
  host_.StopProcess(true);
}

void RunLoop::FinishPart() {
  // After the event at hand: whatever called this (a read of the capture
  // file, say) may still be on the stack, and the part's state goes here.
  if (partEnding_) return;
  partEnding_ = true;
  queue_.push_back([this] { EndPart(); });
}

void RunLoop::EndPart() {
  partEnding_ = false;
  PartResult& part = Part();
  if (processHeld_) {
    processHeld_ = false;
    host_.ReleaseProcess();
  }
  if (checker_) {
    checker_->Finish();
    checker_->SetObserver(nullptr);
    part.check = checker_->Result();
    linesBefore_ += part.check->summary.lines;
  }
  if (captureCopy_) captureCopy_->Close();
  captureCopy_.reset();
  captureFile_.reset();
  checker_.reset();
  live_.reset();
  program_.reset();

  if (part.build.Failed()) {
    part.status = PartStatus::BuildFailed;
  } else if (part.load.Failed()) {
    part.status = PartStatus::LoadFailed;
  } else if (part.build.end == StepEnd::Stopped || part.load.end == StepEnd::Stopped ||
             part.capture.end == CaptureEnd::Stopped) {
    part.status = PartStatus::Stopped;  // a part that got to its end before Stop keeps its verdict
  } else {
    part.status = part.check && part.check->summary.pass ? PartStatus::Passed : PartStatus::Failed;
  }
  part.seconds = SecondsSince(partStarted_);
  if (part.check) {
    // The text to read, and the JSON a program of the part's failures is
    // written from (generate or run --pairs-from).
    part.report = part.stem + ".report.txt";
    // Each whole or not at all: a report cut short by a kill is unreadable.
    for (const auto& [name, text] :
         {std::pair{part.report, checker::ReportText(*part.check, ContextOf(part))},
          std::pair{part.stem + ".report.json",
                    checker::ReportJson(*part.check, ContextOf(part)) + "\n"}}) {
      files::WriteFileWhole(plan_.folder / name, text, files::LastName::Replace);
    }
  }
  observer_.OnPartDone(part);

  const bool stepFailed =
      part.status == PartStatus::BuildFailed || part.status == PartStatus::LoadFailed;
  if (stopRequested_ || stepFailed || index_ + 1 == result_.parts.size()) {
    Finish();
  } else {
    ++index_;
    StartPart();
  }
}

void RunLoop::Finish() {
  if (finished_) return;
  finished_ = true;
  result_.seconds = started_ ? SecondsSince(runStarted_) : 0;
  result_.ended = checker::CheckTimeText(std::time(nullptr));
  try {
    for (const auto& [name, text] : {std::pair{"report.txt", ReportText(result_)},
                                     std::pair{"report.json", ReportJson(result_) + "\n"}}) {
      files::WriteFileWhole(plan_.folder / name, text, files::LastName::Replace);
    }
  } catch (const std::exception& error) {
    if (result_.error.empty()) result_.error = error.what();
  }
  observer_.OnFinished(result_);
}

void RunLoop::Fail(const std::string& message) {
  if (result_.error.empty()) result_.error = message;
  if (finished_) return;
  if (capturing_) {
    capturing_ = false;
    if (plan_.capture.kind == CaptureKind::Port) host_.ClosePort();
  }
  if (processRunning_) {
    Kill();  // its end finishes the run
    return;
  }
  if (processHeld_) {
    processHeld_ = false;
    host_.ReleaseProcess();
  }
  Finish();
}

void RunLoop::Schedule() {
  std::optional<Clock::time_point> next;
  const auto consider = [&next](Clock::time_point when) {
    if (!next || when < *next) next = when;
  };
  if (processRunning_) {
    if (!endRequested_) {
      consider(stepStarted_ + plan_.stepTimeout);
      if (settleUntil_) consider(*settleUntil_);
    } else if (!killed_) {
      consider(*endRequested_ + kEndGrace);
    }
  }
  if (capturing_) {
    consider(captureStarted_ + CaptureLimit());
    if (plan_.idle) consider(lastData_ + *plan_.idle);
    if (plan_.capture.kind == CaptureKind::File) {
      consider(drainingTo_ || captureFileFull_ ? Clock::now() : Clock::now() + kFilePoll);
    }
  }
  if (next) host_.WakeAt(*next);
}

}  // namespace exprgen::runner
