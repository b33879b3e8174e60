#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace exprgen::cli {

// What `exprgen check` exits with.  A live run ends with its report and the
// verdict's code however it ends (the program's last pair, Ctrl+C, --idle, a
// line that went away); 2 means no check was made.
inline constexpr int kExitPass = 0;
inline constexpr int kExitFail = 1;
// kExitUsage (generate.h): the command line, a capture or program that
// cannot be read, a port that cannot be opened or set up, or a report that
// cannot be written.

// `exprgen check` as parsed: exactly one of capture and port.
struct CheckCommandOptions {
  std::optional<std::string> capture;  // a file, or "-" for standard input
  std::optional<std::string> port;     // a serial port's device
  std::uint32_t baud = 9600;
  std::optional<std::string> program;      // the generated program's file
  std::optional<double> idleSeconds;       // a live run ends after this long without data
  std::optional<std::string> saveCapture;  // every byte read is written here as it arrives
  bool strict = false;                     // wrapped values count as failures
  bool json = false;
  bool quiet = false;  // no report and no live lines: only the exit code and errors
  // Read before the command line is parsed, as everywhere: a program
  // written for a target of the user's is judged by that target's widths.
  std::vector<std::string> targetFiles;
};

// Runs `exprgen check`: the report (checker::ReportText, or ReportJson and
// a line end) on standard output; in a live run each failing line on
// standard error as it is judged, bracketed by a line when reading starts
// and one saying why it stopped, and on a terminal a progress line between
// them.  Returns the exit code.
int RunCheck(const CheckCommandOptions& options);

}  // namespace exprgen::cli
