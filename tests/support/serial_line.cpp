/*
 * Makes a serial line by running socat as a child process and feeds it from a background thread.
 * The SerialLine constructor returns once both links exist or an error is set, and Pull kills and
 * reaps the child. PacedWriter opens one end by path and shares only its two atomics with callers
 * while its thread writes.
 */
#include "tests/support/serial_line.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace exprgen::support {

namespace fs = std::filesystem;

SerialLine::SerialLine(const fs::path& folder) {
  // A folder named t1 gives the ends t1-tx and t1-rx.
  const std::string name = folder.filename().string();
  writerEnd_ = folder / (name + "-tx");
  readerEnd_ = folder / (name + "-rx");
  std::vector<std::string> args = {"socat", "-d", "-d",
                                   "pty,raw,echo=0,link=" + writerEnd_.string(),
                                   "pty,raw,echo=0,link=" + readerEnd_.string()};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Its chatter goes nowhere.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&pid_, "socat", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // Pull takes a negative pid_ to mean that there is no child, so nothing is killed after a
    // failed start.
    pid_ = -1;
    error_ = std::string("cannot start socat (scripts/install-deps.sh installs it): ") +
             std::strerror(spawned);
    return;
  }
  // 500 looks 10 ms apart make up the 5 s named in the last error.
  for (int i = 0; i < 500; ++i) {
    std::error_code ignored;
    if (fs::exists(writerEnd_, ignored) && fs::exists(readerEnd_, ignored)) {
      up_ = true;
      return;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // waitpid has reaped the child, so its number may be reused and must not be signalled later.
      pid_ = -1;
      error_ = "socat ended before the line was up";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // socat still runs here; pid_ is kept so that the destructor ends it.
  error_ = "socat did not make the line within 5 s";
}

SerialLine::~SerialLine() {
  Pull();
}

void SerialLine::Pull() {
  if (pid_ < 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  up_ = false;
}

PacedWriter::PacedWriter(const fs::path& end) {
  fd_ = ::open(end.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

PacedWriter::~PacedWriter() {
  // The thread uses fd_, so it has to finish before the close.
  Wait();
  if (fd_ >= 0) ::close(fd_);
}

void PacedWriter::Start(std::string_view bytes, std::size_t chunk,
                        std::chrono::microseconds pause) {
  // Assigning to a thread that is still joinable would call std::terminate.
  Wait();
  thread_ = std::thread([this, bytes, chunk, pause] {
    // Ten bytes with a chunk of 4 go out as 4, 4 and 2. A chunk of 0 would never advance.
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
      const std::string_view piece = bytes.substr(at, chunk);
      std::size_t done = 0;
      while (done < piece.size()) {
        const ssize_t n = ::write(fd_, piece.data() + done, piece.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          failed_ = true;
          return;
        }
        done += static_cast<std::size_t>(n);
        written_ += static_cast<std::size_t>(n);
      }
      if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
  });
}

bool PacedWriter::Wait() {
  if (thread_.joinable()) thread_.join();
  // failed_ is not reset, so after one failed write later calls return false too.
  return !failed_;
}

}  // namespace exprgen::support
