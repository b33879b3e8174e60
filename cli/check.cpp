#include "cli/check.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "checker/check_report.h"
#include "checker/checker.h"
#include "cli/colour.h"
#include "cli/command_line.h"
#include "cli/generate.h"
#include "cli/progress.h"
#include "cli/serial_port.h"
#include "cli/write_all.h"

namespace exprgen::cli {
namespace {

using checker::Checker;
using checker::CheckObserver;
using checker::CheckOptions;
using checker::CheckResult;
using checker::Failure;
using checker::LineOutcome;
using checker::Program;
using checker::ProgramParser;

// A file is fed to the checker in pieces this big: memory stays small
// whatever the capture's size, and the pieces are large enough that the
// reading costs nothing beside the checking.
constexpr std::size_t kFileChunkBytes = std::size_t{1} << 20;
// A serial port delivers far less between two reads.
constexpr std::size_t kPortChunkBytes = std::size_t{1} << 16;

// Set by Ctrl+C during a live run.
volatile std::sig_atomic_t interruptRequested = 0;

extern "C" void OnCheckInterrupt(int) {
  interruptRequested = 1;
}

std::string BytesText(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

class Descriptor {
 public:
  explicit Descriptor(int fd, bool owned = true) : fd_(fd), owned_(owned) {}
  ~Descriptor() {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), owned_(other.owned_) {}
  Descriptor& operator=(Descriptor&&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

// A file named on the command line, opened for reading; what names it in
// messages is `what` ("the capture", "the program").  A program is a regular
// file; a capture may also be a pipe, or standard input whatever it is.  A
// device read as a file never ends, and /dev/zero never ends a line.
Descriptor OpenInput(const std::string& path, const std::string& what) {
  const bool capture = what == "the capture";
  const bool standardInput = path == "-" && capture;
  const std::string name = standardInput ? "from standard input" : path;
  const auto fail = [&](const std::string& why) {
    return FileError("Cannot read " + what + " " + name + ": " + why);
  };
  if (standardInput) return Descriptor(STDIN_FILENO, false);
  struct stat named {};
  // A pipe is opened so as to wait for its writer; anything else without
  // waiting, so that a pipe swapped in meanwhile cannot hang the command.
  const bool pipe = capture && ::stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode);
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | (pipe ? 0 : O_NONBLOCK)));
  if (file.get() < 0) throw fail(std::strerror(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) throw fail(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) throw fail(std::strerror(EISDIR));
  if (!S_ISREG(info.st_mode) && !(capture && S_ISFIFO(info.st_mode))) {
    throw fail(S_ISCHR(info.st_mode) && capture ? "it is a device; read a serial port with --port"
                                                : "it is no regular file");
  }
  return file;
}

// Reads an open file to its end a piece at a time, handing each piece on:
// neither a program nor a capture is held whole.
template <typename Take>
void ReadPieces(int fd, const std::string& what, Take&& take) {
  std::vector<char> buffer(kFileChunkBytes);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      take(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      continue;
    }
    if (n == 0) return;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {  // a standard input left non-blocking by whoever passed it on
      pollfd wait{fd, POLLIN, 0};
      ::poll(&wait, 1, -1);
      continue;
    }
    throw FileError("Cannot read " + what + ": " + std::strerror(errno));
  }
}

Program ReadProgram(const std::string& path) {
  const Descriptor file = OpenInput(path, "the program");
  struct stat info {};
  const bool regular = ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode);
  // The size only sizes the first reservation: a program's text grows the
  // parser by a third at most.
  ProgramParser parser(
      regular ? static_cast<std::size_t>(std::min<off_t>(info.st_size, off_t{1} << 30)) : 0);
  ReadPieces(file.get(), "the program " + path,
             [&](std::string_view piece) { parser.Feed(piece); });
  Program program = parser.Finish();
  if (program.PairCount() == 0) {
    throw FileError("The program " + path + " holds no print line of a generated program");
  }
  if (const std::string target = program.UnknownTarget(); !target.empty()) {
    throw UsageError("The program " + path + " was written for the target " + target +
                     ", which is not built in: name its target file with --target-file");
  }
  return program;
}

// Where --save-capture keeps every byte read, written as it arrives so that
// nothing read is lost however the command ends.
class CaptureCopy {
 public:
  CaptureCopy() = default;
  // Refuses to write over an input of the same check.
  CaptureCopy(const std::string& path, const std::vector<struct stat>& inputs) : path_(path) {
    // Opened without truncating and without waiting for a pipe's reader, then
    // looked at: only a regular file that is none of the inputs is emptied.
    const auto fail = [&path](const std::string& why) {
      return FileError("Cannot write the capture to " + path + ": " + why);
    };
    Descriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666));
    if (file.get() < 0) throw fail(std::strerror(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) throw fail(std::strerror(errno));
    if (!S_ISREG(info.st_mode)) throw fail("it is no regular file");
    for (const struct stat& input : inputs) {
      if (input.st_dev == info.st_dev && input.st_ino == info.st_ino)
        throw fail("it is what the check reads");
    }
    if (::ftruncate(file.get(), 0) != 0) throw fail(std::strerror(errno));
    fd_ = ::fcntl(file.get(), F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) throw fail(std::strerror(errno));
  }
  ~CaptureCopy() {
    if (fd_ >= 0) ::close(fd_);
  }
  CaptureCopy(const CaptureCopy&) = delete;
  CaptureCopy& operator=(const CaptureCopy&) = delete;

  // A write that fails is said once; the check goes on.
  void Write(std::string_view bytes) {
    if (fd_ < 0 || failed_) return;
    if (!WriteAll(fd_, bytes)) {
      failed_ = true;
      WriteError("exprgen: Unable to write the capture to " + path_ + ": " + std::strerror(errno) +
                 "; the check goes on without it\n");
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
};

// The capture fed to the checker a piece at a time, up to its end.
CheckResult CheckFile(const std::string& path, const Program* program, const CheckOptions& options,
                      CaptureCopy& copy) {
  const Descriptor file = OpenInput(path, "the capture");
  Checker checker(program, options);
  ReadPieces(file.get(), "the capture " + (path == "-" ? std::string("from standard input") : path),
             [&](std::string_view piece) {
               copy.Write(piece);
               checker.Feed(piece);
             });
  checker.Finish();
  return checker.Result();
}

// ---------------------------------------------------------------- live

// Ctrl+C for the length of a live run.  SIGINT stays blocked except while
// the run waits for the port, so it always ends a wait (nothing is lost
// between looking at the flag and waiting) and never cuts into a write.
class InterruptWait {
 public:
  InterruptWait() {
    interruptRequested = 0;
    struct sigaction action {};
    action.sa_handler = OnCheckInterrupt;
    sigemptyset(&action.sa_mask);
    installed_ = ::sigaction(SIGINT, &action, &previousAction_) == 0;
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    ::sigprocmask(SIG_BLOCK, &block, &previousMask_);
    waitMask_ = previousMask_;
    sigdelset(&waitMask_, SIGINT);
  }
  ~InterruptWait() {
    ::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    if (installed_) ::sigaction(SIGINT, &previousAction_, nullptr);
  }
  InterruptWait(const InterruptWait&) = delete;
  InterruptWait& operator=(const InterruptWait&) = delete;

  bool Requested() const { return interruptRequested != 0; }

  // Waits for the port to have something to say, Ctrl+C or the timeout
  // (none when null): poll's result, -1 with EINTR for Ctrl+C.
  int Wait(pollfd& port, const timespec* timeout) const {
    return ::ppoll(&port, 1, timeout, &waitMask_);
  }

 private:
  struct sigaction previousAction_ {};
  sigset_t previousMask_{};
  sigset_t waitMask_{};
  bool installed_ = false;
};

// On a terminal, one line that says how far a live check has got, redrawn
// in place and taken away before anything else is written.
class LiveStatus {
 public:
  explicit LiveStatus(bool enabled) : enabled_(enabled) {}
  ~LiveStatus() { Clear(); }
  LiveStatus(const LiveStatus&) = delete;
  LiveStatus& operator=(const LiveStatus&) = delete;

  void Show(const checker::Summary& s) {
    using namespace std::chrono_literals;
    const auto now = std::chrono::steady_clock::now();
    if (!enabled_ || (shown_ && now - drawn_ < 100ms)) return;
    drawn_ = now;
    shown_ = true;
    std::string line = "\r\x1b[K" + BytesText(s.bytes) + ", " + std::to_string(s.lines) +
                       " lines judged, " + std::to_string(s.failed) + " failed, " +
                       std::to_string(s.corrupt) + " corrupt";
    if (s.wrapped > 0) line += ", " + std::to_string(s.wrapped) + " wrapped";
    if (s.hasProgram)
      line +=
          ", " + std::to_string(s.pairs - s.missing) + " of " + std::to_string(s.pairs) + " pairs";
    WriteError(line);
  }
  void Clear() {
    if (!shown_) return;
    shown_ = false;
    WriteError("\r\x1b[K");
  }

 private:
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point drawn_{};
};

// Writes every failing line to standard error as it is judged.
class LiveReporter final : public CheckObserver {
 public:
  explicit LiveReporter(LiveStatus& status) : status_(status) {}
  void OnFailure(const Failure& failure) override {
    if (!failures_.Show()) return;
    status_.Clear();
    WriteError(checker::FormatFailure(failure) + "\n");
  }
  // "... and N more", when not all were shown.
  std::string Rest() { return failures_.Rest(""); }

 private:
  LiveStatus& status_;
  FailureLines failures_;
};

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

CheckResult CheckPort(const CheckCommandOptions& options, const Program* program,
                      const CheckOptions& checkOptions, CaptureCopy& copy) {
  const std::string& device = *options.port;
  const Descriptor port(OpenSerialPort(device, options.baud));
  const InterruptWait interrupt;
  LiveStatus status(::isatty(STDERR_FILENO) == 1 && !options.quiet);
  LiveReporter reporter(status);
  Checker checker(program, checkOptions);
  if (!options.quiet) {
    checker.SetObserver(&reporter);
    WriteError("exprgen: reading " + device + " at " + std::to_string(options.baud) +
               " baud, 8 data bits, no parity, 1 stop bit (Ctrl+C stops)\n");
  }

  using Clock = std::chrono::steady_clock;
  std::optional<Clock::duration> idle;
  if (options.idleSeconds) {
    idle = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(*options.idleSeconds));
  }
  std::vector<char> buffer(kPortChunkBytes);
  Clock::time_point lastData = Clock::now();
  std::string why;
  for (;;) {
    if (interrupt.Requested()) {
      why = "interrupted";
      break;
    }
    timespec timeout{};
    const timespec* wait = nullptr;
    if (idle) {
      const Clock::duration left = lastData + *idle - Clock::now();
      if (left <= Clock::duration::zero()) {
        why = "no data for " + SecondsText(*options.idleSeconds) + " s";
        break;
      }
      const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timeout.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
      timeout.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
      wait = &timeout;
    }
    pollfd ready{port.get(), POLLIN, 0};
    const int events = interrupt.Wait(ready, wait);
    if (events < 0) {
      if (errno == EINTR) continue;
      why = std::string("waiting for the port failed: ") + std::strerror(errno);
      break;
    }
    if (events == 0) continue;  // the idle time is looked at above

    const ssize_t n = ::read(port.get(), buffer.data(), buffer.size());
    if (n > 0) {
      lastData = Clock::now();
      const std::string_view bytes(buffer.data(), static_cast<std::size_t>(n));
      copy.Write(bytes);
      // With a program, the check ends with the line of its last pair: what
      // came after it in the same read (a target that starts its program
      // over) is left out, so the report is that of the pass that reached
      // the end.
      checker.FeedToLastPair(bytes);
      status.Show(checker.CurrentSummary());
      if (checker.LastPairRead()) {
        why = "the line of the program's last pair (" + std::to_string(program->PairCount()) +
              ") has been read";
        break;
      }
      continue;
    }
    const int error = n == 0 ? 0 : errno;
    if (error == EINTR) continue;
    if (error == EAGAIN && (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    // A pseudo-terminal whose other side closed reads as the end of a file,
    // an unplugged adapter fails with EIO; both say the line is gone.
    if (error == 0 || error == EIO || error == EAGAIN) {
      why = "the line went away (its other end closed, or the adapter was unplugged)";
    } else {
      why = std::string("reading failed: ") + std::strerror(error);
    }
    break;
  }
  // A last line that lacks only its line end is judged now, and reported
  // like the others.
  checker.Finish();
  checker.SetObserver(nullptr);
  status.Clear();
  if (!options.quiet) {
    WriteError(reporter.Rest() + "exprgen: stopped reading " + device + " after " +
               BytesText(checker.CurrentSummary().bytes) + ": " + why + "\n");
  }
  return checker.Result();
}

// The device, file or pipe behind a path, to keep --save-capture off it.
std::vector<struct stat> InputsOf(const CheckCommandOptions& options) {
  std::vector<struct stat> inputs;
  for (const std::optional<std::string>& path : {options.capture, options.program, options.port}) {
    struct stat info {};
    if (path && *path != "-" && ::stat(path->c_str(), &info) == 0) inputs.push_back(info);
  }
  struct stat in {};
  if (options.capture == "-" && ::fstat(STDIN_FILENO, &in) == 0) inputs.push_back(in);
  return inputs;
}

}  // namespace

int RunCheck(const CheckCommandOptions& options) {
  if (options.capture.has_value() == options.port.has_value()) {
    return ReportUsageError(
        options.capture ? "check takes a CAPTURE file or --port, not both"
                        : "check needs a CAPTURE file (- for standard input) or --port DEVICE");
  }
  if (options.idleSeconds && !(*options.idleSeconds >= kMinDurationSeconds &&
                               *options.idleSeconds <= kMaxDurationSeconds)) {
    return ReportUsageError("--idle must be a number of seconds from 0.001 to 604800");
  }
  checker::ReportContext context;
  context.checkedAt = checker::CheckTimeText(std::time(nullptr));
  if (options.program) context.program = *options.program;
  if (options.capture)
    context.capture = *options.capture == "-" ? "standard input" : *options.capture;
  else
    context.capture = *options.port + " at " + std::to_string(options.baud) + " baud";
  CheckOptions checkOptions;
  checkOptions.strict = options.strict;

  CheckResult result;
  try {
    std::optional<Program> program;
    if (options.program) program = ReadProgram(*options.program);
    const Program* given = program ? &*program : nullptr;
    CaptureCopy copy;
    std::optional<CaptureCopy> saved;
    if (options.saveCapture) saved.emplace(*options.saveCapture, InputsOf(options));
    CaptureCopy& to = saved ? *saved : copy;
    result = options.capture ? CheckFile(*options.capture, given, checkOptions, to)
                             : CheckPort(options, given, checkOptions, to);
  } catch (const UsageError& error) {
    return ReportUsageError(error);
  }

  // Quiet: the exit code is the verdict, as grep -q's is its match.
  const std::string report =
      options.quiet  ? std::string()
      : options.json ? checker::ReportJson(result, context) + "\n"
                     : Painted(checker::ReportText(result, context), ColourOn(STDOUT_FILENO));
  if (!report.empty() && !WriteAll(STDOUT_FILENO, report)) {
    WriteError(std::string("exprgen: Unable to write the report: ") + std::strerror(errno) + "\n");
    return kExitUsage;
  }
  return result.summary.pass ? kExitPass : kExitFail;
}

}  // namespace exprgen::cli
