#include "cli/step_keeper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace exprgen::cli {
namespace {

// The places execvp would try for the program, in its order: the word
// itself when it holds a slash, else each folder of PATH.
std::vector<std::string> ProgramPlaces(const std::string& program) {
  if (program.empty() || program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr && *path != '\0' ? path : "/bin:/usr/bin";
  std::vector<std::string> places;
  for (std::size_t at = 0;;) {
    const std::size_t colon = std::min(folders.find(':', at), folders.size());
    const std::string folder = folders.substr(at, colon - at);
    // An empty entry is the folder the command runs in.
    places.push_back(folder.empty() ? program : folder + "/" + program);
    if (colon == folders.size()) break;
    at = colon + 1;
  }
  return places;
}

// ------------------------------------------------ after the fork: system calls only

void Report(int fd, KeeperReport report) {
  while (::write(fd, &report, sizeof report) < 0 && errno == EINTR) {
  }
}

// Closes every descriptor from 3 up but those in keep (at most 4).
void CloseAllBut(int* keep, int count) {
  std::sort(keep, keep + count);
  unsigned from = 3;
  for (int i = 0; i < count; ++i) {
    const auto fd = static_cast<unsigned>(keep[i]);
    if (fd >= from) {
      if (fd > from) ::close_range(from, fd - 1, 0);
      from = fd + 1;
    }
  }
  ::close_range(from, ~0u, 0);
}

// The parent's number in /proc/<pid>/stat: the field after the command's
// name, which is in parentheses and may hold anything, so read from the last.
pid_t ParentOf(const char* pid) {
  char path[64] = "/proc/";
  std::size_t length = 6;
  for (const char* c = pid; *c != '\0' && length < sizeof path - 8; ++c) path[length++] = *c;
  std::memcpy(path + length, "/stat", 6);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char stat[512];
  const ssize_t n = ::read(fd, stat, sizeof stat - 1);
  ::close(fd);
  if (n <= 0) return -1;
  stat[n] = '\0';
  const char* close = nullptr;
  for (const char* c = stat; *c != '\0'; ++c) {
    if (*c == ')') close = c;
  }
  if (close == nullptr || close[1] != ' ' || close[2] == '\0' || close[3] != ' ') return -1;
  pid_t parent = 0;
  for (const char* c = close + 4; *c >= '0' && *c <= '9'; ++c) parent = parent * 10 + (*c - '0');
  return parent;
}

// Kills every process the keeper is the parent of (the command, and all
// that were left to it), with the process group each one leads.
void KillChildren(pid_t self) {
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return;
  struct Entry {
    ino64_t inode;
    off64_t next;
    unsigned short length;
    unsigned char type;
    char name[1];
  };
  alignas(Entry) char buffer[8192];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, proc, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
      at += entry->length;
      if (entry->name[0] < '1' || entry->name[0] > '9') continue;
      pid_t pid = 0;
      for (const char* c = entry->name; *c >= '0' && *c <= '9'; ++c) pid = pid * 10 + (*c - '0');
      if (ParentOf(entry->name) != self) continue;
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
    }
  }
  ::close(proc);
}

// The command could not be started: its keeper learns why.
[[noreturn]] void FailStart(int fd, int error) {
  while (::write(fd, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

struct Prepared {
  std::vector<char*> argv;
  std::vector<std::string> places;
};

[[noreturn]] void RunCommand(const KeeperLaunch& launch, const Prepared& prepared, pid_t keeper,
                             int startFailed) {
  ::setpgid(0, 0);
  // Dies with its keeper, which dies only after killing it anyway.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const auto fail = [startFailed](int error) { FailStart(startFailed, error); };
  if (::getppid() != keeper) ::_exit(127);
  int input = launch.input;
  if (input < 0) input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(launch.output, STDOUT_FILENO) < 0 ||
      ::dup2(launch.error, STDERR_FILENO) < 0) {
    fail(errno);
  }
  if (::chdir(launch.folder.c_str()) != 0) fail(errno);
  // Signals as a fresh program expects them: the tool's are caught, blocked
  // or ignored.
  struct sigaction initial {};
  initial.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &initial, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
  int error = ENOENT;
  bool denied = false;
  for (const std::string& place : prepared.places) {
    ::execve(place.c_str(), prepared.argv.data(), environ);
    error = errno;
    if (error == EACCES) denied = true;
    if (error != ENOENT && error != ENOTDIR && error != EACCES && error != ESTALE &&
        error != ENODEV && error != ETIMEDOUT) {
      break;
    }
  }
  FailStart(startFailed, denied && (error == ENOENT || error == ENOTDIR) ? EACCES : error);
}

[[noreturn]] void RunKeeper(const KeeperLaunch& launch, const Prepared& prepared, int lifeline,
                            int reports) {
  // Ctrl+C and a closing terminal are the tool's to handle; SIGTERM ends
  // the step as the lifeline does.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int signal : {SIGINT, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
    ::sigaction(signal, &ignore, nullptr);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGCHLD);
  ::sigprocmask(SIG_SETMASK, &blocked, nullptr);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t self = ::getpid();

  int started[2];
  if (::pipe2(started, O_CLOEXEC) != 0) {
    Report(reports, {KeeperReport::NotStarted, 0, errno});
    ::_exit(0);
  }
  const pid_t command = ::fork();
  if (command == 0) RunCommand(launch, prepared, self, started[1]);
  const int forkError = errno;
  // The keeper holds nothing of the tool's: not its terminal, not another
  // step's pipes, not a folder's lock.
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null, fd);
  }
  int keep[] = {lifeline, reports, started[0]};
  CloseAllBut(keep, 3);
  if (command < 0) {
    Report(reports, {KeeperReport::NotStarted, 0, forkError});
    ::_exit(0);
  }
  int startError = 0;
  ssize_t n = 0;
  while ((n = ::read(started[0], &startError, sizeof startError)) < 0 && errno == EINTR) {
  }
  ::close(started[0]);
  if (n == static_cast<ssize_t>(sizeof startError)) {
    while (::waitpid(command, nullptr, 0) < 0 && errno == EINTR) {
    }
    Report(reports, {KeeperReport::NotStarted, 0, startError});
    ::_exit(0);
  }
  Report(reports, {KeeperReport::Started, command, 0});

  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, command, 0));
  const int terminate = ::signalfd(-1, &blocked, SFD_CLOEXEC);
  bool reported = false;
  for (;;) {
    pollfd fds[3] = {{lifeline, POLLIN, 0}, {terminate, POLLIN, 0}, {ended, POLLIN, 0}};
    const nfds_t count = reported || ended < 0 ? 2 : 3;
    // Without process descriptors the command's end is looked for often.
    const int wait = reported || ended >= 0 ? -1 : 20;
    if (::poll(fds, count, wait) < 0 && errno != EINTR) break;
    if ((fds[0].revents | fds[1].revents) != 0) {
      if (fds[1].revents == 0) break;
      signalfd_siginfo signal{};
      if (::read(terminate, &signal, sizeof signal) > 0 && signal.ssi_signo == SIGTERM) break;
    }
    if (reported) continue;
    siginfo_t info{};
    // WNOWAIT: the zombie keeps its group's number until the step ends.
    if (::waitid(P_PID, static_cast<id_t>(command), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == command) {
      reported = true;
      Report(reports, {info.si_code == CLD_EXITED ? KeeperReport::Exited : KeeperReport::Signalled,
                       command, info.si_status});
    }
  }
  // The step is over: the command's group, then whatever was left to the
  // keeper, as long as anything is (a killed process's children come to it).
  ::kill(-command, SIGKILL);
  for (;;) {
    KillChildren(self);
    bool reaped = false;
    pid_t pid = 0;
    while ((pid = ::waitpid(-1, nullptr, WNOHANG)) > 0) reaped = true;
    if (pid < 0 && errno == ECHILD) break;
    if (!reaped) {
      const timespec pause{0, 2'000'000};
      ::nanosleep(&pause, nullptr);
    }
  }
  ::_exit(0);
}

}  // namespace

Keeper StartKeeper(const KeeperLaunch& launch) {
  Prepared prepared;
  prepared.places = ProgramPlaces(launch.words.empty() ? std::string() : launch.words.front());
  for (const std::string& word : launch.words)
    prepared.argv.push_back(const_cast<char*>(word.c_str()));
  prepared.argv.push_back(nullptr);

  Keeper keeper;
  int lifeline[2] = {-1, -1};
  int reports[2] = {-1, -1};
  if (::pipe2(lifeline, O_CLOEXEC) != 0) return keeper;
  if (::pipe2(reports, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(lifeline[0]);
    ::close(lifeline[1]);
    errno = error;
    return keeper;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(lifeline[1]);
    ::close(reports[0]);
    RunKeeper(launch, prepared, lifeline[0], reports[1]);
  }
  const int error = errno;
  ::close(lifeline[0]);
  ::close(reports[1]);
  if (pid < 0) {
    ::close(lifeline[1]);
    ::close(reports[0]);
    errno = error;
    return keeper;
  }
  keeper.pid = pid;
  keeper.lifeline = lifeline[1];
  keeper.reports = reports[0];
  return keeper;
}

}  // namespace exprgen::cli
