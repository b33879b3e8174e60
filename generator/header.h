#pragma once

#include "generator/environment.h"
#include "generator/vocabulary.h"

namespace exprgen {

// Writes the preamble for the selected compiler and device, the declarations
// and the closing separator: 4 to 19 lines through env.AddCodeLine.
void WriteProgramHeader(const RunState& state, RunEnvironment& env, OperandKind operand1Kind,
                        OperandKind operand2Kind);

}  // namespace exprgen
