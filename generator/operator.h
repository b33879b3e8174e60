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

struct OperatorRow {
  std::string_view text;  // "//"
  // "mod": the word in a saved program's name ("word_mod_sbyte_to_word_sweep.bas")
  // and in the check dialog's offered names.
  std::string_view fileWord;
  // "mod": a campaign's folder of the operator's combinations.  Folders made
  // by earlier campaigns carry these words: they never change.
  std::string_view folderWord;
  Division division;
  // 2 for every operator so far: a program writes `result = operand1 op operand2`.
  int operands;
  // operand1 op operand2 on two's-complement words, modulo 2^64: the
  // expected value of a BASIC program, which computes exactly.  Never given
  // a zero divisor.
  std::int64_t (*wrapped)(std::int64_t operand1, std::int64_t operand2);

  // A pair whose divisor is 0 is never written.
  bool Divides() const { return division != Division::None; }
};

// Every operator, in the order BASIC's list shows them.
std::span<const OperatorRow> Operators();
// Their texts in that order: "+", "-", "/", "*", "//".
std::span<const std::string_view> OperatorTexts();
// The row of an operator text; nullptr for any other text.
const OperatorRow* FindOperator(std::string_view text);
// What of a division the operator of a text gives; None for a text that
// names no operator.
Division DivisionOf(std::string_view text);

}  // namespace exprgen
