#pragma once

// The forms a program's pairs can take, one row each.  The unrolled form
// writes every pair as its own assignments, expression and print line, so a
// plain program lets the compiler fold the constants: the form that finds
// constant-folding faults, at a compile cost that grows with every pair.
// The table form puts the operands and each line's text in a constant table
// that one loop walks at run time, its operands always volatile: the same
// lines as the volatile unrolled form, at a compile cost that hardly grows
// with the pairs.  A writer asks its form's row what to write; nothing
// compares a form's name.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "generator/target.h"

namespace exprgen {

struct ProgramForm {
  std::string_view name;  // the --form text and the header's value: "unrolled", "table"
  // The pairs sit in a constant table walked by one loop; the operands are
  // then volatile whatever the run asks, and a constant operand (a literal
  // whose type its value decides) cannot be written.
  bool pairsInTable;
  // The target's budgets of pairs in one program of this form: of 8- and
  // 16-bit types, and where a 32-bit type or a constant takes part.
  std::size_t TargetRow::*pairBudget;
  std::size_t TargetRow::*longPairBudget;
  // The target's processor milliseconds per program and per pair of this
  // form, for a campaign's estimate.
  double TargetRow::*programMs;
  double TargetRow::*pairMs;
};

// The unrolled form first: the default.
std::span<const ProgramForm> ProgramForms();
const ProgramForm& DefaultForm();
// The row of a form text; the default for an empty text, nullptr for a text
// that names no form.
const ProgramForm* FormOfText(std::string_view name);

// Which operand of an unrolled C program is written in place as a constant
// of its type ("r = a / (uint16_t)2;") instead of a variable assigned before
// the expression: code generators take other paths for a literal (a
// division by a power of two becomes a shift, a multiplication shifts and
// adds, a constant is narrowed).  The other operand stays a variable, plain
// or volatile as asked; each pair still has its own expression.
struct LiteralOperand {
  std::string_view name;   // the --literal text and the header's value: "none", "1", "2"
  int operand;             // 0 for none
  std::string_view title;  // as the window lists it
};
// None first: the default.
std::span<const LiteralOperand> LiteralOperands();
// The row of a text; none for an empty text, nullptr for a text that names none.
const LiteralOperand* LiteralOperandOfText(std::string_view name);
// "none, 1, 2": what a refusal lists.
std::string LiteralOperandNames();

}  // namespace exprgen
