/*
 * Holds a run's parameters in two arrays, one of texts and one of check marks, indexed by the
 * numeric values of Param and Flag. The constructor fills in starting values, which settings
 * loading then overwrites through the SettingsControls interface. SetChecked takes its radio
 * groups from RadioGroupOf, which builds them from the compiler and device tables.
 */
#include "settings/settings_controls.h"

#include <algorithm>
#include <vector>

#include "generator/device.h"

namespace exprgen {
namespace {

template <typename Row>
std::vector<Flag> FlagsOf(std::span<const Row> rows) {
  std::vector<Flag> flags;
  for (const Row& row : rows) flags.push_back(row.flag);
  return flags;
}

// The arrays reach only up to Param::LiteralOperand and Flag::FullWidthPrint; an enumerator with a
// higher value would index past their end unchecked.
std::size_t IndexOf(Param param) {
  return static_cast<std::size_t>(param);
}
std::size_t IndexOf(Flag flag) {
  return static_cast<std::size_t>(flag);
}

}  // namespace

std::span<const Flag> RadioGroupOf(Flag flag) {
  // Static, because the returned span points into these vectors.
  static const std::vector<Flag> compilers = FlagsOf(Compilers());
  static const std::vector<Flag> devices = FlagsOf(Devices());
  for (const std::vector<Flag>* group : {&compilers, &devices}) {
    if (std::find(group->begin(), group->end(), flag) != group->end()) return *group;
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
  texts_[IndexOf(Param::LiteralOperand)] = "none";
  checked_[IndexOf(Flag::Veltra)] = true;
  checked_[IndexOf(Flag::Core14)] = true;
}

void ParameterValues::SetText(Param param, const std::string& text) {
  texts_[IndexOf(param)] = text;
}

void ParameterValues::SetChecked(Flag flag, bool checked) {
  if (checked) {
    // Clears the flag's whole group, itself included, before setting it. Unchecking skips this, so
    // a group can end up with none checked.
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
