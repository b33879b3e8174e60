#pragma once

// The operators a test program applies, one row each: the text that chooses
// it (the settings value, --op, what a BASIC program and every print line
// write), the words that name it in file and folder names, whether it
// divides, how many operands it takes, and its wrap-around arithmetic.  A
// language lists the operators it offers and how its programs write each
// (language.h); nothing else looks at an operator's text.  A text that
// names no row is still written by BASIC, which writes whatever it is given,
// and its expected value is 0.

#include <cstdint>
#include <span>
#include <string_view>

namespace exprgen {

// What of a division an operator gives; operand 2 of either is a divisor.
enum class Division { None, Quotient, Remainder };

// How C types an operation (c_arithmetic.h applies it).
enum class Typing {
  Common,      // both operands brought to their common type; the result of that type
  LeftShift,   // the promoted operand 1's type; the count keeps its own
  RightShift,  // the same
  Comparison,  // compared in the common type; the result an int, 0 or 1
  Logical,     // each operand compared with 0; the result an int, 0 or 1
  Unary,       // operand 1 alone, promoted
};

struct OperatorRow {
  std::string_view text;  // "//"
  // "mod": the word in a saved program's name ("word_mod_sbyte_to_word_sweep.bas")
  // and in the check dialog's offered names.
  std::string_view fileWord;
  // "mod": a campaign's folder of the operator's combinations.  Folders made
  // by earlier campaigns carry these words: they never change.
  std::string_view folderWord;
  Division division;
  // 2: a program writes `result = operand1 op operand2`; 1: `result = op operand1`,
  // and operand 2 is always 0 (its type and range play no part).
  int operands;
  Typing typing;
  // Whether BASIC offers it.  BASIC writes any text, but computes only its
  // own operators; any other text's expected value is 0, as it always was.
  bool basic;
  // operand1 op operand2 on two's-complement words, modulo 2^64: the
  // expected value of a BASIC program, which computes exactly.  Never given
  // a zero divisor.  A comparison or logical operator gives 0 or 1; a shift
  // by 64 or more gives what shifting one place at a time would.
  std::int64_t (*wrapped)(std::int64_t operand1, std::int64_t operand2);
  // Whether operand1 op operand2 leaves int64_t's range, where C's signed
  // 64-bit arithmetic is undefined and `wrapped` no longer exact; nullptr for
  // an operator whose result always fits (the shifts are judged by count).
  bool (*overflows64)(std::int64_t operand1, std::int64_t operand2);

  // A pair whose divisor is 0 is never written.
  bool Divides() const { return division != Division::None; }
  bool Unary() const { return operands == 1; }
  bool Shifts() const { return typing == Typing::LeftShift || typing == Typing::RightShift; }
};

// Every operator: BASIC's five in the order its list shows them, then C's others.
std::span<const OperatorRow> Operators();
// BASIC's texts in that order: "+", "-", "/", "*", "//".
std::span<const std::string_view> OperatorTexts();
// The row of an operator text; nullptr for any other text.
const OperatorRow* FindOperator(std::string_view text);
// What of a division the operator of a text gives; None for a text that
// names no operator.
Division DivisionOf(std::string_view text);
// Whether the operator of a text takes operand 1 alone.
bool IsUnary(std::string_view text);

}  // namespace exprgen
