#include "generator/header.h"

#include <span>
#include <string>

#include "generator/device.h"

namespace exprgen {
namespace {

void AddLines(RunOutput& output, std::span<const std::string_view> lines) {
  for (std::string_view line : lines) output.AddCodeLine(line);
}

// The first compiler checked, and for a compiler that chooses one the first
// device checked; the later radios are not looked at.
struct Choice {
  const CompilerRow* compiler = nullptr;
  const DeviceRow* device = nullptr;
};

Choice ReadChoice(RunParameters& parameters) {
  Choice choice;
  for (const CompilerRow& compiler : Compilers()) {
    if (choice.compiler == nullptr && parameters.IsChecked(compiler.flag)) {
      choice.compiler = &compiler;
    }
  }
  if (choice.compiler == nullptr || !choice.compiler->choosesDevice) return choice;
  for (const DeviceRow& device : Devices()) {
    if (choice.device == nullptr && parameters.IsChecked(device.flag)) choice.device = &device;
  }
  return choice;
}

// Writes the preamble of the choice; returns where it places operands in
// different banks.
BankAddresses WritePreamble(RunParameters& parameters, RunOutput& output) {
  const Choice choice = ReadChoice(parameters);
  if (choice.compiler == nullptr) return {};
  AddLines(output, choice.compiler->opening);
  if (choice.device != nullptr) AddLines(output, choice.device->preamble);
  AddLines(output, choice.compiler->closing);
  if (!choice.compiler->choosesDevice) return choice.compiler->banks;
  return choice.device != nullptr ? choice.device->banks : BankAddresses{};
}

void AddDeclaration(RunOutput& output, std::string_view name, std::string_view keyword,
                    std::string_view address) {
  std::string line(kDimPrefix);
  line.append(name).append(kDimType).append(keyword);
  if (!address.empty()) line.append(kDimAddress).append(address);
  output.AddCodeLine(line);
}

}  // namespace

void WriteProgramHeader(const RunState& state, RunParameters& parameters, RunOutput& output,
                        OperandKind operand1Kind, OperandKind operand2Kind) {
  const std::string_view keyword1 = DeclarationKeyword(operand1Kind);
  const std::string_view keyword2 = DeclarationKeyword(operand2Kind);
  const std::string_view resultKeyword = DeclarationKeyword(state.ResultKind);

  const BankAddresses banks = WritePreamble(parameters, output);

  AddDeclaration(output, state.ResultName, resultKeyword, {});
  // The banks flag is read afresh for each operand line, as the window may change it
  // while lines are being written.
  if (!IsConstant(operand1Kind)) {
    const bool placed = parameters.IsChecked(Flag::DifferentBanks);
    AddDeclaration(output, state.Operand1Name, keyword1, placed ? banks.operand1 : "");
  }
  if (!IsConstant(operand2Kind)) {
    const bool placed = parameters.IsChecked(Flag::DifferentBanks);
    AddDeclaration(output, state.Operand2Name, keyword2, placed ? banks.operand2 : "");
  }

  const std::string_view closing[] = {"'", "'-----------------", "'"};
  AddLines(output, closing);
}

}  // namespace exprgen
