#pragma once

#include <string_view>

#include "generator/environment.h"
#include "generator/vocabulary.h"

namespace exprgen {

// A declaration: "    Dim Wordin1 As Word", placed " At $A0" in another bank.
inline constexpr std::string_view kDimPrefix = "    Dim ";
inline constexpr std::string_view kDimType = " As ";
inline constexpr std::string_view kDimAddress = " At $";

// Writes the preamble for the selected compiler and device, the declarations
// and the closing separator: 4 to 19 lines through output.AddCodeLine.
void WriteProgramHeader(const RunState& state, RunParameters& parameters, RunOutput& output,
                        OperandKind operand1Kind, OperandKind operand2Kind);
inline void WriteProgramHeader(const RunState& state, RunEnvironment& env, OperandKind operand1Kind,
                               OperandKind operand2Kind) {
  WriteProgramHeader(state, env, env, operand1Kind, operand2Kind);
}

}  // namespace exprgen
