#include "generator/cpu.h"

#include <array>

namespace exprgen {
namespace {

// Addresses and budgets measured on sdcc 4.2 and its ucsim simulators: z80's
// start-up code puts its stack at the top of memory, so its interface byte
// sits lower; hc08's sits below its code (from 0x8000, its stack and data
// under 0x100), since a byte written inside the code would overwrite the text
// of a large program's last pairs.  Code and texts of a pair take up to 104 bytes on z80, 128 on
// hc08, 93 on stm8 and 110 on mcs51 with 16-bit types, and 164, 200, 153 and
// 158 with 32-bit ones; z80's code must end below its data at 0x8000, hc08's
// and stm8's start at 0x8000, mcs51's has 64 KB.  The budgets keep a tenth
// of that free.  Two of the linkers accept a program that does not fit and
// it then prints garbage, so the budget is the only guard.
constexpr std::array<CpuRow, 4> kCpus{{
    {Cpu::Mcs51, "mcs51", CpuOutput::Uart0, 0xffff, "xram", "__xdata", 530, 370, "", "s51",
     "-q -I if=xram[0xffff] -S out={stem}.ser"},
    {Cpu::Z80, "z80", CpuOutput::SimulatorInterface, 0xe000, "rom", "", 250, 175, "", "sz80",
     "-q -I if=rom[0xe000],out={stem}.ser"},
    {Cpu::Stm8, "stm8", CpuOutput::Uart1, 0x7fff, "rom", "", 250, 190, "", "sstm8",
     "-q -t STM8S208 -I if=rom[0x7fff] -S uart=1,out={stem}.ser"},
    {Cpu::Hc08, "hc08", CpuOutput::SimulatorInterface, 0x1000, "rom", "", 225, 145, "--out-fmt-ihx",
     "shc08", "-q -I if=rom[0x1000],out={stem}.ser"},
}};

}  // namespace

std::span<const CpuRow> Cpus() {
  return kCpus;
}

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
