#pragma once

#include <string>

#include "environment.h"
#include "vocabulary.h"

namespace exprgen {

// One run of the Generate button: resolve types, read the ranges, write the
// header and one test case per operand pair in the chosen pattern, then copy
// and report.  Throws AppError for an unreadable integer text, a zero
// increment on the sweep's driving operand, or a pattern parameter that does
// not do.
void GenerationRun(RunEnvironment& env, RunState& state, StopFlags& flags);

// What a run with the current parameters would make, worked out from the texts
// without writing anything: the pairs it visits and about how many lines it
// writes (pairs skipped for a zero operand counted out where they can be
// foreseen; a random run's skips are the expected number).  `error` holds the
// message the run would end with before its first pair, if any.
struct RunEstimate {
  PairTotal pairs = 0;
  PairTotal lines = 0;
  PairTotal bytes = 0;  // the program's size, CR LF after every line
  std::string error;
};
// lastState: the run state the previous run left, since a type text that
// matches nothing keeps the slot's last kind.
RunEstimate EstimateRun(RunEnvironment& env, const RunState& lastState);

// "65,535 pairs, about 458,755 lines, 14.1 MB"; "more than 2^63 pairs" past
// that; the error message when there is one.
std::string EstimateText(const RunEstimate& estimate);

// "1,234,567 of 3,000,000 pairs, 12 s, about 17 s left": how far a run is, as
// the window's progress bar and exprgen's progress line show it.
std::string ProgressText(PairTotal done, PairTotal total, double elapsedSeconds);

// "980 bytes", "41.2 KB", "598 MB": a size in decimal units.
std::string SizeText(PairTotal bytes);

// A pair total in decimal digits, in groups of three with commas if asked.
std::string PairTotalText(PairTotal value, bool grouped = false);

}  // namespace exprgen
