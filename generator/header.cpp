#include "generator/header.h"

#include <initializer_list>
#include <string>

namespace exprgen {
namespace {

// Fixed RAM addresses for operands in different banks, by device family.
enum class PlacementFamily { None, Core14, Core14e, Core18 };

struct Placement {
  std::string_view operand1;
  std::string_view operand2;
};

Placement PlacementOf(PlacementFamily family) {
  switch (family) {
    case PlacementFamily::Core14:
      return {" At $A0", " At $0110"};
    case PlacementFamily::Core14e:
      return {" At $A0", " At $0120"};
    case PlacementFamily::Core18:
      return {" At $0100", " At $0200"};
    case PlacementFamily::None:
      break;
  }
  return {};
}

void AddLines(RunEnvironment& env, std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) env.AddCodeLine(line);
}

void AddSerialBlock(RunEnvironment& env) {
  AddLines(env, {"    Declare Hserial_Baud = 9600", "    Declare Hserial_RCSTA = %10010000",
                 "    Declare Hserial_TXSTA = %00100100", "    Declare Hserial_Clear = On", "'"});
}

enum class Choice { Corvella, Core14, Core14e, Core16, VeltraWithoutDevice, Neither };

// The first selection that holds decides; later radios are not looked at.
Choice ReadChoice(RunEnvironment& env) {
  if (env.IsChecked(Flag::Corvella)) return Choice::Corvella;
  if (!env.IsChecked(Flag::Veltra)) return Choice::Neither;
  if (env.IsChecked(Flag::Core14)) return Choice::Core14;
  if (env.IsChecked(Flag::Core14e)) return Choice::Core14e;
  if (env.IsChecked(Flag::Core16)) return Choice::Core16;
  return Choice::VeltraWithoutDevice;
}

PlacementFamily WritePreamble(RunEnvironment& env) {
  switch (ReadChoice(env)) {
    case Choice::Corvella:
      AddLines(env, {"' Corvella Expression test", "'"});
      return PlacementFamily::Core18;
    case Choice::Core14:
      AddLines(env, {"' Veltra Expression test for standard 14-bit core devices", "'",
                     "    Declare Reminders = Off", "    Device = 16F877", "    Declare Xtal = 4"});
      AddSerialBlock(env);
      return PlacementFamily::Core14;
    case Choice::Core14e:
      AddLines(env, {"' Veltra Expression Test for enhanced 14-bit core devices", "'",
                     "    Declare Reminders = Off", "    Device = 16F1939", "    Declare Xtal = 4",
                     "'", "    Declare Optimiser_Level = 1", "    Declare Dead_Code_Remove = On"});
      AddSerialBlock(env);
      return PlacementFamily::Core14e;
    case Choice::Core16:
      AddLines(env, {"' Veltra Expression test for 18F devices", "'", "    Declare Reminders = Off",
                     "    Device = 18F452", "    Declare Xtal = 4", "'",
                     "    Declare Optimiser_Level = 1", "    Declare Dead_Code_Remove = On"});
      AddSerialBlock(env);
      return PlacementFamily::Core18;
    case Choice::VeltraWithoutDevice:
      AddSerialBlock(env);
      return PlacementFamily::None;
    case Choice::Neither:
      break;
  }
  return PlacementFamily::None;
}

void AddDeclaration(RunEnvironment& env, std::string_view name, std::string_view keyword,
                    std::string_view suffix) {
  std::string line = "    Dim ";
  line.append(name).append(" As ").append(keyword).append(suffix);
  env.AddCodeLine(line);
}

}  // namespace

void WriteProgramHeader(const RunState& state, RunEnvironment& env, OperandKind operand1Kind,
                        OperandKind operand2Kind) {
  const std::string_view keyword1 = DeclarationKeyword(operand1Kind);
  const std::string_view keyword2 = DeclarationKeyword(operand2Kind);
  const std::string_view resultKeyword = DeclarationKeyword(state.ResultKind);

  const Placement placement = PlacementOf(WritePreamble(env));

  AddDeclaration(env, state.ResultName, resultKeyword, {});
  // The banks flag is read afresh for each operand line, as the window may change it
  // while lines are being written.
  if (!IsConstant(operand1Kind)) {
    const bool placed = env.IsChecked(Flag::DifferentBanks);
    AddDeclaration(env, state.Operand1Name, keyword1, placed ? placement.operand1 : "");
  }
  if (!IsConstant(operand2Kind)) {
    const bool placed = env.IsChecked(Flag::DifferentBanks);
    AddDeclaration(env, state.Operand2Name, keyword2, placed ? placement.operand2 : "");
  }

  AddLines(env, {"'", "'-----------------", "'"});
}

}  // namespace exprgen
