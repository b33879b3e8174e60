/*
 * Starts a program with fork and execve and gathers its output, exit state and resource use.
 * RunProgram prepares everything that allocates descriptors or environment text before the fork;
 * StartChild then wires up the child, applies limits and user, and executes it. The parent stays
 * in one poll loop that reads both outputs, sends the requested signal and enforces the timeout,
 * and reaps the child only after both outputs have closed.
 */
#include "tests/support/program_run.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "tests/support/child_process.h"

namespace exprgen::support {
namespace {

// The same ids as in child_process.cpp, so that what GiveToUser hands over belongs to this child
// as well.
constexpr uid_t kUserId = 65534;
constexpr gid_t kGroupId = 65534;

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void StartChild(const std::vector<std::string>& args, const ProgramRunOptions& options,
                             int outFd, int errFd, char* const* environment) {
  // Opened before the chdir below, so a relative path counts from the test program's folder.
  const char* input = options.standardInput.empty() ? "/dev/null" : options.standardInput.c_str();
  const int inFd = ::open(input, O_RDONLY);
  if (inFd < 0 || ::dup2(inFd, STDIN_FILENO) < 0 || ::dup2(outFd, STDOUT_FILENO) < 0 ||
      ::dup2(errFd, STDERR_FILENO) < 0) {
    ::_exit(126);
  }
  if (!options.workingFolder.empty() && ::chdir(options.workingFolder.c_str()) != 0) ::_exit(126);
  // An ignored signal stays ignored across execve, unlike a handler, so the setting reaches the
  // program.
  if (options.fileSizeLimit) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  if (options.asUser && RunningAsRoot()) {
    // The uid is dropped last, because without root the groups can no longer be changed.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kGroupId, kGroupId, kGroupId) != 0 ||
        ::setresuid(kUserId, kUserId, kUserId) != 0) {
      ::_exit(126);
    }
  }
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execve(argv[0], argv.data(), environment);
  ::_exit(127);
}

// A copy of a program in a folder of its own that every user may enter: the
// build may lie in a folder only its owner may enter (a private home folder),
// where another user cannot start it.
class ReachableCopy {
 public:
  explicit ReachableCopy(const std::filesystem::path& program) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "exprgen_program.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    // mkdtemp creates the folder with mode 0700, which would shut the other user out.
    fs::permissions(folder_, fs::perms(0755));
    path_ = folder_ / program.filename();
    fs::copy_file(program, path_);
    fs::permissions(path_, fs::perms(0755));
  }
  ~ReachableCopy() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ReachableCopy(const ReachableCopy&) = delete;
  ReachableCopy& operator=(const ReachableCopy&) = delete;

  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
};

}  // namespace

ProgramResult RunProgram(std::vector<std::string> args, const ProgramRunOptions& options) {
  // Lives until RunProgram returns, so the copy is removed only after the child has been waited
  // for.
  std::optional<ReachableCopy> copy;
  if (options.asUser && RunningAsRoot()) {
    copy.emplace(args.at(0));
    args[0] = copy->Path();
  }
  int outPipe[2];
  // Close-on-exec keeps the original descriptors out of the program; the dup2 copies on 1 and 2 do
  // not inherit the flag.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int errRead = -1;
  int errWrite = -1;
  if (options.errorOnTerminal) {
    if (::openpty(&errRead, &errWrite, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    // Without raw mode the terminal would turn each "\n" into "\r\n" on its way to the reader.
    termios mode{};
    ::tcgetattr(errWrite, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(errWrite, TCSANOW, &mode);
    ::fcntl(errRead, F_SETFD, FD_CLOEXEC);
    ::fcntl(errWrite, F_SETFD, FD_CLOEXEC);
  } else {
    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    errRead = errPipe[0];
    errWrite = errPipe[1];
  }

  // The other user gets the home a login of that user gets (none), not
  // ours: our configuration folder is not theirs to read.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text = *variable;
    const bool home = text.starts_with("HOME=") || text.starts_with("XDG_CONFIG_HOME=");
    if (!(options.asUser && RunningAsRoot() && home)) variables.emplace_back(text);
  }
  if (options.asUser && RunningAsRoot()) variables.emplace_back("HOME=/nonexistent");
  // Built only once variables is complete: growing that vector moves its strings and would leave
  // these pointers dangling.
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);

  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) StartChild(args, options, outPipe[1], errWrite, environment.data());
  ::close(outPipe[1]);
  ::close(errWrite);

  ProgramResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errRead, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  std::optional<std::chrono::steady_clock::time_point> armed;
  bool signalled = false;
  bool killed = false;
  // Counts the outputs not yet at their end. An end can be seen only because the parent closed its
  // own write ends above.
  int open = 2;
  while (open > 0) {
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = now - started;
    // With an empty signalAfterError, find returns 0 and the signal is armed on the first pass.
    if (options.signal && !armed &&
        (options.signalWhen ? options.signalWhen()
                            : result.err.find(options.signalAfterError) != std::string::npos)) {
      armed = now;
    }
    if (armed && !signalled && now - *armed >= options.signalDelay) {
      ::kill(pid, *options.signal);
      signalled = true;
    }
    // The child is not reaped until after the loop, so its pid cannot have passed to another
    // process when these signals are sent.
    if (!killed && elapsed >= options.timeout) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    // The 10 ms limit lets the time checks above run even when the child is silent.
    if (::poll(fds, 2, 10) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
        if (i == 1 && options.onError) options.onError(result.err);
      } else if (n == 0 || errno != EINTR) {
        // A pseudo-terminal whose other side is closed reports EIO.
        ::close(fds[i].fd);
        // poll skips a negative descriptor, so a closed output is left out from here on.
        fds[i].fd = -1;
        --open;
      }
    }
  }

  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, where getrusage would add up all children waited
  // for so far.
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("wait4 failed");
  }
  result.maxResidentKiB = usage.ru_maxrss;
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace exprgen::support
