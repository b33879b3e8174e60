#pragma once

#include <string>

#include "generator/environment.h"
#include "generator/vocabulary.h"

namespace exprgen {

// One run of the Generate button: resolve types, read the ranges, write the
// header and one test case per operand pair in the chosen pattern, in the
// chosen language, then copy and report.  A pair the language leaves out
// (a zero operand in BASIC's sweep, a zero divisor, undefined in C) writes
// nothing and is counted in the report.  A run with more pairs than one
// program may hold writes several complete programs, each with its header
// and end, and tells its output where one ends (NextProgram).  Throws
// ParameterError for a type, operator or core its language cannot write,
// AppError for an unreadable integer text, a zero increment on the sweep's
// driving operand, or a pattern parameter that does not do.
void GenerationRun(RunParameters& parameters, RunOutput& output, RunState& state, StopFlags& flags);
inline void GenerationRun(RunEnvironment& env, RunState& state, StopFlags& flags) {
  GenerationRun(env, env, state, flags);
}

// What a run with the current parameters would make, worked out from the texts
// without writing anything: the pairs it visits, the programs they fill, and
// about how many lines it writes (pairs the language leaves out counted out:
// exactly for a run small enough to walk, else where an operand meets 0; a
// random run's are the expected number).  `error` holds the message the run
// would end with before its first pair, if any.
struct RunEstimate {
  PairTotal pairs = 0;
  PairTotal programs = 1;
  std::uint64_t pairsPerProgram = 0;  // 0: no limit
  PairTotal lines = 0;
  PairTotal bytes = 0;  // the program's size, CR LF after every line
  std::string error;
};
// lastState: the run state the previous run left, since a type text that
// matches nothing keeps the slot's last kind.
RunEstimate EstimateRun(RunParameters& parameters, const RunState& lastState);

// "65,535 pairs, about 458,755 lines, 14.1 MB"; "1,000 pairs, 4 programs,
// about ..." for a run that makes several; "more than 2^63 pairs" past that;
// the error message when there is one.
std::string EstimateText(const RunEstimate& estimate);

// "1,234,567 of 3,000,000 pairs, 12 s, about 17 s left": how far a run is, as
// the window's progress bar and exprgen's progress line show it.
std::string ProgressText(PairTotal done, PairTotal total, double elapsedSeconds);

// "980 bytes", "41.2 KB", "598 MB": a size in decimal units.
std::string SizeText(PairTotal bytes);

// A pair total in decimal digits, in groups of three with commas if asked.
std::string PairTotalText(PairTotal value, bool grouped = false);

}  // namespace exprgen
