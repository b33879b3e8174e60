/*
 * Keeps two constant tables, one of program forms and one of literal operand choices, and finds
 * rows in them by text. An empty text gives the first row, so the row order sets the defaults. A
 * text that matches no row gives nullptr, which the caller has to handle.
 */
#include "generator/program_form.h"

#include <array>

namespace exprgen {
namespace {

// The budgets and times are pointers to members of TargetRow: a row only says which column to
// read, and the caller applies it to its own target.
constexpr std::array<ProgramForm, 2> kForms{{
    {"unrolled", false, &TargetRow::pairBudget, &TargetRow::longPairBudget, &TargetRow::programMs,
     &TargetRow::pairMs},
    {"table", true, &TargetRow::tablePairBudget, &TargetRow::tableLongPairBudget,
     &TargetRow::tableProgramMs, &TargetRow::tablePairMs},
}};

constexpr std::array<LiteralOperand, 3> kLiteralOperands{{
    {"none", 0, "None"},
    {"1", 1, "Operand 1"},
    {"2", 2, "Operand 2"},
}};

}  // namespace

std::span<const ProgramForm> ProgramForms() {
  return kForms;
}

const ProgramForm& DefaultForm() {
  return kForms[0];
}

const ProgramForm* FormOfText(std::string_view name) {
  if (name.empty()) return &DefaultForm();
  for (const ProgramForm& form : kForms) {
    if (form.name == name) return &form;
  }
  return nullptr;
}

std::span<const LiteralOperand> LiteralOperands() {
  return kLiteralOperands;
}

const LiteralOperand* LiteralOperandOfText(std::string_view name) {
  if (name.empty()) return &kLiteralOperands[0];
  for (const LiteralOperand& row : kLiteralOperands) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

std::string LiteralOperandNames() {
  std::string names;
  for (const LiteralOperand& row : kLiteralOperands)
    names.append(names.empty() ? "" : ", ").append(row.name);
  return names;
}

}  // namespace exprgen
