#pragma once

// What a part's failure was, finer than its status: a wrong value, printing
// that derailed, the target stopping with an error or hanging, the compiler
// failing, or a step that could not run at all, the one outcome that is no
// finding about the compiler.  It is worked out from the part's result alone,
// after the run, so the status, the verdict and the exit code keep their
// meaning; the outcome says which kind of failure it was and quotes the
// words that show it (the simulator's own stop message, the compiler's error
// line, the first line that printed wrongly).

#include <cstddef>
#include <string>
#include <string_view>

#include "runner/run_result.h"

namespace exprgen::runner {

enum class Outcome {
  Passed,
  WrongValue,     // every line printed as a line, some with wrong digits
  Derailed,       // from a pair on: wrong digit counts, garbage, or nothing
  TargetError,    // the target crashed or its simulator stopped it with an error
  TargetHung,     // the load ran past its time, or the capture went idle or out of time
  CompilerError,  // the build ran and failed: an internal error, a crash, an error
  CouldNotRun,    // a step's command could not start: no finding about the compiler
  Stopped,
  NotRun,
};

struct PartOutcome {
  Outcome outcome = Outcome::NotRun;
  std::string quote;  // the words that show it, one line; empty when there are none
  // Derailed: the first pair (0-based) whose printing went wrong.
  std::size_t fromPair = checker::kNoPair;
};

PartOutcome OutcomeOf(const PartResult& part);

// "pass", "wrong-value", "derailed", "target-error", "target-hung",
// "compiler-error", "could-not-run", "stopped", "not-run".
std::string_view OutcomeName(Outcome outcome);
// For people: "a wrong value", "printing derailed from pair 12 on", ...
std::string OutcomeText(const PartOutcome& outcome);

}  // namespace exprgen::runner
