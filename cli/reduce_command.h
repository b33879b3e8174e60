#pragma once

// `exprgen reduce`: a failing part cut down to the fewest pairs that still
// fail the same way (reduce/pair_reduction.h), tried alone with plain and
// with volatile operands, and a reproducer folder written from it
// (reduce/reproducer.h), all of it reduce/reduction.h's, which the window
// calls too.  Each trial is a real run of the part's core
// recipe on a program of some of its pairs, written by the "list" pattern
// with the part's header.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/run_host.h"
#include "reduce/reduction.h"

namespace exprgen::cli {

struct ReduceCommandOptions {
  std::string from;  // a run's folder or report.json, a part's report, a combination's folder
  std::optional<std::string> output;  // the reproducer folder; default beside the part
  std::optional<std::size_t> part;    // 1-based; default the first that failed
  double timeLimitSeconds = 600;
  bool quiet = false;
};

// What a reduction left, for a campaign to link.
using ReduceOutcome = reduce::ReduceOutcome;

// Reduces the failing part of the run in `from`; trials run while
// `interrupts` has caught nothing, status lines on standard error.
ReduceOutcome ReduceRun(const ReduceCommandOptions& options, const Interrupts& interrupts);

// Runs `exprgen reduce`: 0 a reproducer was written, 1 the failure did not
// show again, 2 usage, 130 stopped before anything was reduced.
int RunReduce(const ReduceCommandOptions& options);

}  // namespace exprgen::cli
