/*
 * Runs a test body in a forked child and reduces its end to one int. ExitCodeAsUser only wraps the
 * body in a step that gives up root, then leaves the fork, the alarm and the wait to
 * ExitCodeOfChild.
 */
#include "tests/support/child_process.h"

#include <errno.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace exprgen::support {

namespace {

constexpr uid_t kUserId = 65534;
constexpr gid_t kGroupId = 65534;

}  // namespace

int ExitCodeOfChild(const std::function<int()>& body, unsigned timeoutSeconds) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::alarm(timeoutSeconds);
    int code = 98;
    try {
      // An exception must not unwind into the child's copy of the test program, so it becomes code
      // 99.
      code = body();
    } catch (...) {
      code = 99;
    }
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ExitCodeAsUser(const std::function<int()>& body, unsigned timeoutSeconds) {
  return ExitCodeOfChild(
      [&] {
        if (RunningAsRoot()) {
          // Groups and gid go first: after setresuid the process may no longer change them.
          if (::setgroups(0, nullptr) != 0 || ::setresgid(kGroupId, kGroupId, kGroupId) != 0 ||
              ::setresuid(kUserId, kUserId, kUserId) != 0) {
            return 97;
          }
        }
        return body();
      },
      timeoutSeconds);
}

void GiveToUser(const std::filesystem::path& path) {
  if (RunningAsRoot() && ::lchown(path.c_str(), kUserId, kGroupId) != 0) {
    throw std::runtime_error("chown failed: " + path.string());
  }
}

bool RunningAsRoot() {
  return ::geteuid() == 0;
}

}  // namespace exprgen::support
