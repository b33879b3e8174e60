#pragma once

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace exprgen::support {

struct ProgramRunOptions {
  // The child's working folder; empty for the test program's own.
  std::filesystem::path workingFolder;
  // Standard error is a pseudo-terminal (raw mode, so bytes arrive as sent)
  // instead of a pipe.
  bool errorOnTerminal = false;
  // Runs as the user ExitCodeAsUser runs as (see child_process.h), from a
  // copy of the program in a folder that user may enter.
  bool asUser = false;
  // Sends `signal` to the child `signalDelay` after its standard error first
  // holds `signalAfterError` (after its start when that is empty).
  std::optional<int> signal;
  std::string signalAfterError;
  std::chrono::milliseconds signalDelay{0};
  // Or as soon as this says so, looked at every 10 ms.
  std::function<bool()> signalWhen;
  // RLIMIT_FSIZE for the child, with SIGXFSZ ignored so that a write past it
  // fails with EFBIG instead of killing the child.
  std::optional<rlim_t> fileSizeLimit;
  // Standard input reads this file; /dev/null when empty.
  std::filesystem::path standardInput;
  // Called from the loop that collects the outputs whenever standard error
  // has grown, with all of it so far: a test's next step can wait for what
  // the child says.
  std::function<void(const std::string& err)> onError;
  // Killed after this long; the result then reports a signal.
  std::chrono::seconds timeout{120};
};

struct ProgramResult {
  int exitCode = -1;  // -1 when the child did not exit normally
  int signal = 0;     // the signal that ended it, if one did
  std::string out;    // standard output, whole
  std::string err;    // standard error, whole
  long maxResidentKiB = 0;
  // User and system time of the child and of the children it waited for.
  double cpuSeconds = 0;
};

// Runs a program (args[0] is its path) as a child process with standard
// input from /dev/null (or options.standardInput), collecting both outputs,
// and waits for its end.  A program run as the user is run from a copy that
// user can reach, wherever the build lies.
ProgramResult RunProgram(std::vector<std::string> args, const ProgramRunOptions& options = {});

}  // namespace exprgen::support
