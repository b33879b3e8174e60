/*
 * Passes target lookups through to the built-in and named target rows, and turns a Cpu value into
 * its row by name.
 */
#include "generator/cpu.h"

#include <array>

namespace exprgen {

std::span<const CpuRow> Cpus() {
  return BuiltInTargets();
}

const CpuRow* FindCpu(std::string_view name) {
  return FindTarget(name);
}

const CpuRow& CpuOf(Cpu id) {
  // Indexed by the enum's value, so the order must stay that of Cpu: Stm8 is 2 and gives "stm8".
  constexpr std::array<std::string_view, 4> kNames = {"mcs51", "z80", "stm8", "hc08"};
  return *FindTarget(kNames[static_cast<std::size_t>(id)]);
}

}  // namespace exprgen
