#pragma once

#include "environment.h"
#include "vocabulary.h"

namespace exprgen {

// One run of the Generate button: resolve types, read the ranges, write the
// header and one test case per operand pair, then copy and report.  Throws
// AppError for an unreadable integer text or a zero increment on the driving
// operand.
void GenerationRun(RunEnvironment& env, RunState& state, StopFlags& flags);

}  // namespace exprgen
