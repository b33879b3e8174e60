#pragma once

// A failing part reduced, from the run that found it to the reproducer
// folder: the whole program run again, its pairs cut down
// (pair_reduction.h), the pair tried alone with plain and with volatile
// operands, the standalone program run beside the reduced one, and the
// folder written (reproducer.h).  The command line and the window both call
// this, so a reduction is the same whichever started it; each gives its own
// host for the runs (a loop on its own poll, or on the window's events), its
// own way of being stopped, and its own place for the status lines.
//
// A stop keeps the best so far: the trial under way ends, the search ends
// with the fewest pairs that showed the failure, and the reduced program,
// the tries and the standalone program still run, so the folder is written.
// Only a run that is itself stopped (a second Ctrl+C, a second Cancel)
// leaves no folder.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "generator/error.h"
#include "runner/run_loop.h"

namespace exprgen::reduce {

// A part that cannot be reduced: a run's folder that holds no failing part,
// a file that cannot be read, a program no recipe runs, an output folder
// that is someone's own.
class ReduceError : public AppError {
 public:
  using AppError::AppError;
};

// Where the trials run and who hears of them.
class TrialHost {
 public:
  virtual ~TrialHost() = default;
  // One real run of the plan's programs in its folder; the result says
  // whether it was stopped.
  virtual runner::RunResult Run(runner::RunPlan plan) = 0;
  // Whether a stop was asked for: the search ends with the best so far.
  virtual bool StopAsked() const = 0;
  // A status line, for people.
  virtual void Say(const std::string& line) = 0;
};

// The failing part of a run: the run's folder, and the part's program in it.
struct FailingPart {
  std::filesystem::path folder;
  std::string program;
  std::string outcome;  // as the run's report names it ("wrong-value")
};

// Whether a part's outcome, as a run's report names it ("wrong-value"), is a
// finding about the compiler that a reduction can cut down.
bool IsFinding(std::string_view outcome);

// Finds it in `from`: a run's folder or its report.json, a part's report
// (program_002.report.json) beside them, or a campaign combination's
// folder.  `part` (1-based) names the part; by default the first that
// failed.  Throws ReduceError when there is none to reduce.
FailingPart FindFailingPart(const std::filesystem::path& from, std::optional<std::size_t> part);

// The reproducer folder a part's reduction writes unless told otherwise:
// beside the part, "program_002.reproducer".
std::filesystem::path DefaultReproducerFolder(const FailingPart& failing);

struct ReduceRequest {
  FailingPart failing;
  std::filesystem::path output;  // the reproducer folder
  double timeLimitSeconds = 600;
};

// What a reduction left.
struct ReduceOutcome {
  std::filesystem::path folder;  // the reproducer folder; empty when none was written
  std::size_t pairs = 0;
  bool minimal = false;
  bool stopped = false;  // a stop was asked for
  std::string error;     // why nothing was reduced: the failure did not show again
};

// Reduces the failing part, its runs on the host.  Throws ReduceError for a
// program that cannot be run again (no C program for a known core) or an
// output folder that is neither empty nor a reproducer's.
ReduceOutcome ReducePart(const ReduceRequest& request, TrialHost& host);

}  // namespace exprgen::reduce
