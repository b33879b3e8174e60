#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>

namespace exprgen::support {

// Runs body in a forked child and returns its exit code, or -1 when the child
// did not exit normally (a signal, or the alarm after timeoutSeconds: a hang
// becomes a failure instead of a stuck test).  Keeps process-wide changes
// such as resource limits out of the test program.
int ExitCodeOfChild(const std::function<int()>& body, unsigned timeoutSeconds = 60);

// As ExitCodeOfChild, but the child runs as an ordinary user: when the tests
// run as root (which ignores file modes), it first drops to uid and gid 65534
// with no supplementary groups.  Returns 97 when dropping fails.
int ExitCodeAsUser(const std::function<int()>& body, unsigned timeoutSeconds = 60);

// Hands a file or folder to the user ExitCodeAsUser runs as (a no-op when the
// tests are not root: the child is then the owner already).
void GiveToUser(const std::filesystem::path& path);

// True when ExitCodeAsUser's child is another user than the test program.
bool RunningAsRoot();

}  // namespace exprgen::support
