#pragma once

// The names the run, the checker and the window use for a C program's
// target: a target is what the settings key Cpu and --cpu name, and
// sdcc's four first cores keep their names (target.h holds the rows).

#include <span>
#include <string_view>

#include "generator/target.h"

namespace exprgen {

using CpuRow = TargetRow;

// sdcc's four first cores, by name, for the code and tests that name one.
enum class Cpu { Mcs51, Z80, Stm8, Hc08 };

// Every built-in target, in the order the window and --help list them.
std::span<const CpuRow> Cpus();
// The row of a target's name ("z80"), a user's included; nullptr for any
// other text.
const CpuRow* FindCpu(std::string_view name);
const CpuRow& CpuOf(Cpu id);
// z80: the default target.
inline constexpr Cpu kDefaultCpu = Cpu::Z80;

}  // namespace exprgen
