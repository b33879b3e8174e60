/*
 * Turns the operating system's events into calls on run loops. RunDriver::Run collects the open
 * descriptors and wake times of its hosts, waits for them, and hands what is ready to the host
 * concerned, which reads or writes without blocking and passes the result to its loop. Such a call
 * may come back into the host to release a command or close the port, so descriptors can change
 * within an event. A descriptor of -1 counts as closed. A loop must be bound before its host
 * starts a command, since even a failed start is reported to it.
 */
#include "cli/run_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "cli/generate.h"
#include "cli/serial_port.h"
#include "cli/step_keeper.h"

namespace exprgen::cli {
namespace {

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kReadBytes = std::size_t{1} << 16;
// What is still in a finished command's pipes is read before its end is
// told, up to this much (a command's children may go on writing).
constexpr std::size_t kDrainBytes = std::size_t{1} << 20;
constexpr auto kTick = std::chrono::milliseconds(100);

volatile std::sig_atomic_t signalsCaught = 0;

extern "C" void OnStopSignal(int) {
  signalsCaught = signalsCaught + 1;
}

// One saved set for the whole process: two Interrupts alive at once would overwrite it, and the
// earlier actions would be lost.
struct sigaction previousActions[kStopSignals.size()];
struct sigaction previousPipe;

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

// Takes the variable itself and leaves -1 in it, so closing twice does nothing and cannot hit a
// number the system has since given to something else.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

Interrupts::Interrupts() {
  signalsCaught = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and waits resume by themselves, while ppoll still returns with EINTR, which
  // is how a signal wakes the driver.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i)
    ::sigaction(kStopSignals[i], &action, &previousActions[i]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &previousPipe);
}

Interrupts::~Interrupts() {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i)
    ::sigaction(kStopSignals[i], &previousActions[i], nullptr);
  ::sigaction(SIGPIPE, &previousPipe, nullptr);
}

int Interrupts::Count() const {
  return signalsCaught;
}

// ---------------------------------------------------------------- host

PosixRunHost::PosixRunHost(RunDriver& driver) : driver_(driver) {
  driver_.hosts_.push_back(this);
}

PosixRunHost::~PosixRunHost() {
  ReleaseProcess();
  ClosePort();
  auto& hosts = driver_.hosts_;
  hosts.erase(std::remove(hosts.begin(), hosts.end(), this), hosts.end());
}

void PosixRunHost::StartProcess(const runner::ProcessRequest& request) {
  ReleaseProcess();
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  int inPipe[2] = {-1, -1};
  const auto closeAll = [&] {
    for (int* pipe : {outPipe, errPipe, inPipe}) {
      CloseFd(pipe[0]);
      CloseFd(pipe[1]);
    }
  };
  const auto notStarted = [&](int error) {
    closeAll();
    loop_->OnProcessEnded({runner::ProcessEnd::Kind::NotStarted, 0, std::strerror(error)});
  };
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0 ||
      (!request.input.empty() && ::pipe2(inPipe, O_CLOEXEC) != 0)) {
    notStarted(errno);
    return;
  }

  const Keeper keeper =
      StartKeeper({request.words, request.folder, inPipe[0], outPipe[1], errPipe[1]});
  if (keeper.pid < 0) {
    notStarted(errno);
    return;
  }
  // With our copies of the command's ends still open, its output would never reach end of file,
  // and a write to an input nobody reads would not fail.
  CloseFd(outPipe[1]);
  CloseFd(errPipe[1]);
  CloseFd(inPipe[0]);
  // The keeper's first report says whether the command started; it comes as
  // soon as the program is running or has failed to.
  KeeperReport report;
  ssize_t n = 0;
  while ((n = ::read(keeper.reports, &report, sizeof report)) < 0 && errno == EINTR) {
  }
  // A short read means the keeper ended without a report; there is no error code to pass on then,
  // so ECHILD stands in.
  if (n != static_cast<ssize_t>(sizeof report) || report.kind != KeeperReport::Started) {
    const int error = n == static_cast<ssize_t>(sizeof report) ? report.code : ECHILD;
    ::close(keeper.lifeline);
    ::close(keeper.reports);
    while (::waitpid(keeper.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    notStarted(error);
    return;
  }

  pid_ = report.pid;
  keeper_ = keeper.pid;
  lifeline_ = keeper.lifeline;
  reports_ = keeper.reports;
  ended_ = false;
  out_ = std::exchange(outPipe[0], -1);
  err_ = std::exchange(errPipe[0], -1);
  in_ = std::exchange(inPipe[1], -1);
  // Only our ends become non-blocking: each end of a pipe has its own status flags, so the
  // command's standard streams keep blocking as programs expect.
  for (int fd : {out_, err_, in_, reports_}) {
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  input_ = request.input;
  inputWritten_ = 0;
  WriteInput();
}

// Writes until the pipe is full or the input is done. If the pipe takes 65536 of 100000 bytes, the
// next write gives EAGAIN, and the driver calls again for the other 34464 once there is room.
void PosixRunHost::WriteInput() {
  while (in_ >= 0 && inputWritten_ < input_.size()) {
    const ssize_t n = ::write(in_, input_.data() + inputWritten_, input_.size() - inputWritten_);
    if (n > 0) {
      inputWritten_ += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;  // the rest when the pipe has room
    } else {
      break;  // the command does not read its input: nothing to do about it
    }
  }
  CloseFd(in_);
}

// fd is the member itself, not a copy: should the loop release the command from inside
// OnProcessOutput, it turns -1 and the reading stops. The limit is checked between reads, so the
// total may pass it by less than one buffer.
void PosixRunHost::ReadOutput(int& fd, bool standardOutput, std::size_t limit) {
  char buffer[kReadBytes];
  std::size_t total = 0;
  while (fd >= 0 && total < limit) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      total += static_cast<std::size_t>(n);
      loop_->OnProcessOutput(std::string_view(buffer, static_cast<std::size_t>(n)), standardOutput);
      if (limit == sizeof buffer)
        return;  // one read per wake: the other descriptors get their turn
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    CloseFd(fd);  // its end, or an error that leaves nothing to read
  }
}

void PosixRunHost::CheckEnded() {
  if (pid_ <= 0 || ended_ || reports_ < 0) return;
  KeeperReport report;
  const ssize_t n = ::read(reports_, &report, sizeof report);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  runner::ProcessEnd end;
  if (n == static_cast<ssize_t>(sizeof report)) {
    end.kind = report.kind == KeeperReport::Exited ? runner::ProcessEnd::Kind::Exited
                                                   : runner::ProcessEnd::Kind::Signalled;
    end.code = report.code;
  } else {
    // The keeper is gone (killed from outside), and the command with it.
    end.kind = runner::ProcessEnd::Kind::Signalled;
    end.code = SIGKILL;
  }
  // Set before the loop is called, so a StopProcess from there sends no signal. Telling the end
  // comes last: the loop then has the drained output already, and may start another command from
  // that call, which replaces these fields.
  ended_ = true;
  CloseFd(reports_);
  ReadOutput(out_, true, kDrainBytes);
  ReadOutput(err_, false, kDrainBytes);
  CloseFd(in_);
  loop_->OnProcessEnded(end);
}

void PosixRunHost::StopProcess(bool force) {
  if (pid_ > 0 && !ended_) ::kill(-pid_, force ? SIGKILL : SIGTERM);
}

void PosixRunHost::ReleaseProcess() {
  if (keeper_ > 0) {
    // What is left of the group at once; the keeper then kills whatever
    // else was left to it, and ends.
    if (pid_ > 0) ::kill(-pid_, SIGKILL);
    // Before the wait below: the keeper stays until its lifeline closes or it gets SIGTERM, so
    // waiting first would hang.
    CloseFd(lifeline_);
    while (::waitpid(keeper_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  keeper_ = -1;
  ended_ = false;
  CloseFd(lifeline_);
  CloseFd(reports_);
  CloseProcessFds();
}

void PosixRunHost::CloseProcessFds() {
  CloseFd(out_);
  CloseFd(err_);
  CloseFd(in_);
  input_.clear();
}

std::string PosixRunHost::OpenPort(const std::string& device, std::uint32_t baud) {
  ClosePort();
  try {
    port_ = OpenSerialPort(device, baud);
  } catch (const UsageError& error) {
    return error.what();
  }
  ::tcflush(port_, TCIFLUSH);  // what came before this part is not its capture
  return "";
}

void PosixRunHost::ClosePort() {
  CloseFd(port_);
}

void PosixRunHost::ReadPort() {
  char buffer[kReadBytes];
  for (;;) {
    const ssize_t n = ::read(port_, buffer, sizeof buffer);
    if (n > 0) {
      loop_->OnCaptureBytes(std::string_view(buffer, static_cast<std::size_t>(n)));
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    // A pseudo-terminal whose other side closed reads as an end of file, an
    // unplugged adapter fails with EIO.
    const std::string why = n == 0 || errno == EIO
                                ? "its other end closed, or the adapter was unplugged"
                                : std::string("reading failed: ") + std::strerror(errno);
    // Closed before the loop is told: if it opens a port again from that call, the close must not
    // hit the new one.
    CloseFd(port_);
    loop_->OnCaptureLost(why);
    return;
  }
}

// ---------------------------------------------------------------- driver

void RunDriver::Run(const std::function<void()>& tick, const std::function<void()>& round) {
  const sigset_t stopSignals = StopSignals();
  sigset_t previous;
  ::sigprocmask(SIG_BLOCK, &stopSignals, &previous);
  // The mask for ppoll alone: the caller's, but with the stop signals let through, even if the
  // caller had them blocked.
  sigset_t waitMask = previous;
  for (int signal : kStopSignals) sigdelset(&waitMask, signal);
  int handled = interrupts_.Count();

  enum class Source { Out, Err, In, End, Port };
  struct Watched {
    PosixRunHost* host;
    Source source;
    int fd;
  };
  // The two lists run in parallel: fds[i] is what the kernel sees, watched[i] tells whose it is.
  // The host pointers are used until the pass ends, so an event must not destroy a host.
  std::vector<pollfd> fds;
  std::vector<Watched> watched;
  auto nextTick = runner::Clock::now() + kTick;
  for (;;) {
    // Two signals that arrive during one wait are still two Stop calls to each loop.
    for (; handled < interrupts_.Count(); ++handled) {
      for (PosixRunHost* host : hosts_) {
        if (host->loop_ != nullptr) host->loop_->Stop();
      }
    }
    // Before the busy check, so a loop bound here keeps Run going even when all the earlier ones
    // have finished.
    if (round) round();
    const bool busy = std::any_of(hosts_.begin(), hosts_.end(), [](const PosixRunHost* host) {
      return host->loop_ != nullptr && !host->loop_->Finished();
    });
    if (!busy) break;

    fds.clear();
    watched.clear();
    std::optional<runner::Clock::time_point> wake;
    const auto watch = [&](PosixRunHost* host, Source source, int fd, short events) {
      if (fd < 0) return;
      fds.push_back({fd, events, 0});
      watched.push_back({host, source, fd});
    };
    for (PosixRunHost* host : hosts_) {
      if (host->loop_ == nullptr) continue;
      watch(host, Source::Out, host->out_, POLLIN);
      watch(host, Source::Err, host->err_, POLLIN);
      watch(host, Source::In, host->in_, POLLOUT);
      if (host->pid_ > 0 && !host->ended_) watch(host, Source::End, host->reports_, POLLIN);
      watch(host, Source::Port, host->port_, POLLIN);
      if (host->wake_ && (!wake || *host->wake_ < *wake)) wake = host->wake_;
    }
    if (tick && (!wake || nextTick < *wake)) wake = nextTick;

    timespec timeout{};
    timespec* wait = nullptr;
    if (wake) {
      // A wake time already past gives a zero wait, since ppoll refuses a negative one. With 1.25
      // s left, ns is 1250000000, which splits into 1 s and 250000000 ns.
      const auto left = std::max(*wake - runner::Clock::now(), runner::Clock::duration::zero());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
      timeout.tv_nsec = static_cast<long>(ns % 1000000000);
      wait = &timeout;
    }
    const int ready = ::ppoll(fds.data(), fds.size(), wait, &waitMask);
    if (ready < 0 && errno != EINTR) break;

    for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      PosixRunHost* host = watched[i].host;
      // An earlier event of this round may have closed or replaced it.
      const auto still = [&](int current) { return current == watched[i].fd; };
      switch (watched[i].source) {
        case Source::Out:
          if (still(host->out_)) host->ReadOutput(host->out_, true, kReadBytes);
          break;
        case Source::Err:
          if (still(host->err_)) host->ReadOutput(host->err_, false, kReadBytes);
          break;
        case Source::In:
          if (still(host->in_)) host->WriteInput();
          break;
        case Source::End:
          if (still(host->reports_)) host->CheckEnded();
          break;
        case Source::Port:
          if (still(host->port_)) host->ReadPort();
          break;
      }
    }
    const auto now = runner::Clock::now();
    if (tick && now >= nextTick) {
      // Counted from now, not from the missed time, so a slow pass is not followed by a burst of
      // ticks.
      nextTick = now + kTick;
      tick();
    }
    for (PosixRunHost* host : hosts_) {
      if (host->loop_ == nullptr) continue;
      if (host->wake_ && *host->wake_ <= now) {
        // Cleared first, because OnTimer may set the next wake through WakeAt, and a later reset
        // would erase it.
        host->wake_.reset();
        host->loop_->OnTimer();
      }
    }
  }
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace exprgen::cli
