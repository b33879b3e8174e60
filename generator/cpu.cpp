#include "cpu.h"

#include <array>

namespace exprgen {
namespace {

// Addresses and budgets measured on sdcc 4.2 and its ucsim simulators: z80's
// start-up code puts its stack at the top of memory, so its interface byte
// sits lower; z80, stm8 and hc08 programs hold about 250 pairs, mcs51 about
// 600 (two of the linkers accept a program that does not fit and it then
// prints garbage, so the budget is the only guard).
constexpr std::array<CpuRow, 4> kCpus{{
    {Cpu::Mcs51, "mcs51", CpuOutput::Uart0, 0xffff, "xram", 600, "", "s51",
     "-q -I if=xram[0xffff] -S out={stem}.ser"},
    {Cpu::Z80, "z80", CpuOutput::SimulatorInterface, 0xe000, "rom", 250, "", "sz80",
     "-q -I if=rom[0xe000],out={stem}.ser"},
    {Cpu::Stm8, "stm8", CpuOutput::Uart1, 0x7fff, "rom", 250, "", "sstm8",
     "-q -t STM8S208 -I if=rom[0x7fff] -S uart=1,out={stem}.ser"},
    {Cpu::Hc08, "hc08", CpuOutput::SimulatorInterface, 0xe000, "rom", 250, "--out-fmt-ihx",
     "shc08", "-q -I if=rom[0xe000],out={stem}.ser"},
}};

}  // namespace

std::span<const CpuRow> Cpus() { return kCpus; }

const CpuRow* FindCpu(std::string_view name) {
  for (const CpuRow& row : kCpus) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

const CpuRow& CpuOf(Cpu id) {
  for (const CpuRow& row : kCpus) {
    if (row.id == id) return row;
  }
  return kCpus[1];
}

}  // namespace exprgen
