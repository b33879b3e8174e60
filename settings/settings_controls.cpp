#include "settings/settings_controls.h"

namespace exprgen {
namespace {

constexpr std::array<Flag, 2> kCompilerGroup = {Flag::Corvella, Flag::Veltra};
constexpr std::array<Flag, 3> kDeviceGroup = {Flag::Core14, Flag::Core14e, Flag::Core16};

std::size_t IndexOf(Param param) {
  return static_cast<std::size_t>(param);
}
std::size_t IndexOf(Flag flag) {
  return static_cast<std::size_t>(flag);
}

}  // namespace

std::span<const Flag> RadioGroupOf(Flag flag) {
  switch (flag) {
    case Flag::Corvella:
    case Flag::Veltra:
      return kCompilerGroup;
    case Flag::Core14:
    case Flag::Core14e:
    case Flag::Core16:
      return kDeviceGroup;
    case Flag::Ascending1:
    case Flag::Ascending2:
    case Flag::DifferentBanks:
    case Flag::VolatileOperands:
      break;
  }
  return {};
}

ParameterValues::ParameterValues() {
  for (Param type : {Param::Operand1Type, Param::Operand2Type, Param::ResultType}) {
    texts_[IndexOf(type)] = "byte";
  }
  texts_[IndexOf(Param::Operator)] = "+";
  texts_[IndexOf(Param::Start1)] = texts_[IndexOf(Param::Start2)] = "-128";
  texts_[IndexOf(Param::End1)] = texts_[IndexOf(Param::End2)] = "127";
  texts_[IndexOf(Param::Increment1)] = texts_[IndexOf(Param::Increment2)] = "1";
  texts_[IndexOf(Param::Pattern)] = "sweep";
  texts_[IndexOf(Param::RandomPairs)] = "200";  // and no seed: one from the clock
  texts_[IndexOf(Param::Language)] = "basic";
  texts_[IndexOf(Param::Cpu)] = "z80";  // and no pairs per program: the language's own
  checked_[IndexOf(Flag::Veltra)] = true;
  checked_[IndexOf(Flag::Core14)] = true;
}

void ParameterValues::SetText(Param param, const std::string& text) {
  texts_[IndexOf(param)] = text;
}

void ParameterValues::SetChecked(Flag flag, bool checked) {
  if (checked) {
    for (Flag other : RadioGroupOf(flag)) checked_[IndexOf(other)] = false;
  }
  checked_[IndexOf(flag)] = checked;
}

const std::string& ParameterValues::TextOf(Param param) const {
  return texts_[IndexOf(param)];
}

bool ParameterValues::IsChecked(Flag flag) const {
  return checked_[IndexOf(flag)];
}

}  // namespace exprgen
