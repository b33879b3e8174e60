// Commands the benchmarks time as whole processes, as a user would type them:
// the wall's seconds from spawn to reaped and the processor's (user and
// system, the process's and its children's it waited for).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace exprgen::bench {

struct Took {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  int exitCode = 0;
};

// Runs `args` in `folder`, standard input from `input` (or /dev/null), its
// output dropped; throws unless it exits, with `exitCode` where one is given.
// The program is found on PATH where its name has no slash.
Took Spawn(std::vector<std::string> args, const std::filesystem::path& folder,
           std::optional<int> exitCode = 0, const std::string& input = "");

}  // namespace exprgen::bench
