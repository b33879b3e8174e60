#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "environment.h"
#include "vocabulary.h"

namespace exprgen {

// Decimal text, "-" before a negative value, down to INT64_MIN.
std::string ValueText(std::int64_t value);
// 2, 4, 6 or 8: the first signed band that holds the value.
int HexWidth(std::int64_t value);
// The low 4*digits bits of the two's-complement pattern, upper case, zero-padded.
std::string HexDigits(std::int64_t value, int digits);

// Wrap-around 64-bit arithmetic for "+", "-", "*", "/" and "//" (the remainder,
// sign of operand 1); 0 for any other operator text.  operand2 must not be 0.
std::int64_t ExpectedValue(std::string_view operatorText, std::int64_t operand1,
                           std::int64_t operand2);

// Writes the 5, 6 or 7 lines of one pair, or nothing when either operand is 0.
void WriteTestCase(const RunState& state, RunEnvironment& env, std::int64_t operand1,
                   std::int64_t operand2);

}  // namespace exprgen
