#include "generator/program_form.h"

#include <array>

namespace exprgen {
namespace {

constexpr std::array<ProgramForm, 2> kForms{{
    {"unrolled", false, &TargetRow::pairBudget, &TargetRow::longPairBudget, &TargetRow::programMs,
     &TargetRow::pairMs},
    {"table", true, &TargetRow::tablePairBudget, &TargetRow::tableLongPairBudget,
     &TargetRow::tableProgramMs, &TargetRow::tablePairMs},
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

}  // namespace exprgen
