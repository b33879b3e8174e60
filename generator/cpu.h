#pragma once

// The small cores a C program can be written for, one row each: what the
// program needs (how it sends a character, how many pairs fit) and what a
// run needs (the compiler's and the simulator's words).  A new core is one
// more row; nothing else asks which core it is.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace exprgen {

enum class Cpu { Mcs51, Z80, Stm8, Hc08 };

// How the program's characters leave the core.
enum class CpuOutput {
  // The simulator's interface byte: writing 'w' then a character appends the
  // character to the simulator's output file; writing 's' stops it.
  SimulatorInterface,
  Uart0,  // the 8051's serial port (SBUF, TI), timer 1 in mode 2 as its clock
  Uart1,  // the STM8's UART1 (SR, DR, BRR1/BRR2, CR2); wait on TC, not TXE
};

struct CpuRow {
  Cpu id;
  std::string_view name;  // the --cpu text, the settings value and sdcc's port: -m<name>
  CpuOutput output;
  // The simulator interface's byte: where 'w' c and 's' are written.  Every
  // core stops through it; the UART cores send their characters by the UART.
  std::uint32_t interfaceAddress;
  std::string_view interfaceMemory;  // ucsim's name of its memory: "rom", "xram"
  // How C reaches that memory: the storage class of a pointer into it
  // ("__xdata" for the 8051's external RAM; empty for the one address space).
  std::string_view interfaceSpace;
  // Pairs that fit one program, measured with the longest print texts and
  // the largest code (volatile operands, a run-time routine per pair):
  // programs of 8- and 16-bit types, and those where a 32-bit type or a
  // constant takes part (longer texts, four-byte loads).
  std::size_t pairBudget;
  std::size_t longPairBudget;

  // The build: sdcc -m<name> <buildArgs> <program.c>, in the program's folder.
  std::string_view buildArgs;  // hc08: "--out-fmt-ihx", or it writes S19 whatever the name
  // The load: <simulator> <simulatorArgs> <stem>.ihx with "run\nquit\n" on
  // its standard input (at the end of its input it quits, so the input must
  // hold both); it writes what the program sent to <stem>.ser.
  std::string_view simulator;
  std::string_view simulatorArgs;  // {stem} stands for the program's file name without .c
};

inline constexpr std::string_view kSimulatorInput = "run\nquit\n";

// Every core, in the order the window and --help list them.
std::span<const CpuRow> Cpus();
// The row of a --cpu text ("z80"); nullptr for any other text.
const CpuRow* FindCpu(std::string_view name);
const CpuRow& CpuOf(Cpu id);
// z80: the default core.
inline constexpr Cpu kDefaultCpu = Cpu::Z80;

}  // namespace exprgen
