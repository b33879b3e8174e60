// The target simulator as a program of its own, for the run loop's tests: a
// load command that plays a target running the program it is given.
//
//   target_simulator PROGRAM [--out DEVICE] [--wrong N] [--stop N] [--silent]
//                    [--hold SECONDS] [--pid FILE]
//
// Prints what a target whose arithmetic is right prints for PROGRAM, to
// DEVICE (a serial line's end, or a file) or standard output; --wrong N gets
// pair N (from 1) wrong, --stop N prints the first N pairs only (a target
// that hangs), --silent prints nothing.  --hold keeps the output open that
// long afterwards, as a target that stays powered does; --pid writes the
// process number to FILE first.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/target_simulator.h"
#include "tests/support/temp_files.h"

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int Usage() {
  std::fputs(
      "usage: target_simulator PROGRAM [--out DEVICE] [--wrong N] [--stop N] [--silent] [--hold "
      "SECONDS] [--pid FILE]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using exprgen::support::TargetFaults;
  using exprgen::support::TargetSimulator;
  if (argc < 2) return Usage();
  const std::string program = argv[1];
  std::string out;
  std::string pidFile;
  unsigned long wrong = 0;
  long stop = -1;
  bool silent = false;
  double hold = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string_view option = argv[i];
    const bool valued = option == "--out" || option == "--wrong" || option == "--stop" ||
                        option == "--hold" || option == "--pid";
    if (valued && i + 1 >= argc) return Usage();
    if (option == "--out")
      out = argv[++i];
    else if (option == "--wrong")
      wrong = std::strtoul(argv[++i], nullptr, 10);
    else if (option == "--stop")
      stop = std::strtol(argv[++i], nullptr, 10);
    else if (option == "--silent")
      silent = true;
    else if (option == "--hold")
      hold = std::strtod(argv[++i], nullptr);
    else if (option == "--pid")
      pidFile = argv[++i];
    else
      return Usage();
  }
  if (!pidFile.empty()) exprgen::support::WriteText(pidFile, std::to_string(::getpid()));

  if (::access(program.c_str(), R_OK) != 0) {
    std::perror(program.c_str());
    return 1;
  }
  const TargetSimulator target(exprgen::support::ReadText(program));
  TargetFaults faults;
  if (wrong > 0 && wrong <= target.Pairs()) {
    // The last digit off by one bit: a fault the checker reads as a wrong result.
    std::string digits = target.Expected(wrong - 1);
    digits.back() = digits.back() == '0' ? '1' : '0';
    faults.digits[wrong - 1] = digits;
  }
  if (stop >= 0) faults.stopAfter = static_cast<std::size_t>(stop);
  const int fd = out.empty() ? STDOUT_FILENO
                             : ::open(out.c_str(), O_WRONLY | O_NOCTTY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(out.c_str());
    return 1;
  }
  if (!silent && !WriteAll(fd, target.Capture(faults))) return 1;
  std::this_thread::sleep_for(std::chrono::duration<double>(hold));
  return 0;
}
