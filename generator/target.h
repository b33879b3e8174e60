#pragma once

// The targets a C program can be written for, one row each: a compiler for a
// core and the simulator that runs its programs.  A row says what a program
// needs (C's integer widths there, how it prints and stops, how many pairs
// fit) and what a run needs (the build and load commands with their
// placeholders, the simulator's input, where the capture comes from).  The
// built-in rows are a table; a user's target file adds a row at run time
// (settings/target_file.h), and nothing else asks which target it is.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generator/c_arithmetic.h"

namespace exprgen {

// How a program's characters leave the target, and how it stops.
enum class PrintRoutine {
  // The simulator's interface byte: writing 'w' then a character appends the
  // character to the simulator's output file; writing 's' stops it.
  SimulatorInterface,
  // The 8051's serial port (SBUF, TI), timer 1 in mode 2 as its clock; stops
  // through the interface byte.
  Mcs51Uart0,
  // The STM8's UART1 (SR, DR, BRR1/BRR2, CR2), waiting on TC, not TXE; stops
  // through the interface byte.
  Stm8Uart1,
  // The AVR's UART0 at its fastest rate, the texts kept in flash; stops by
  // sleeping with interrupts off.
  AvrUart0,
  // write() on standard output; stops by returning from main (a hosted
  // program, or a simulator's paravirtual calls).
  PosixWrite,
  // The target file's own C: put_char, start and stop.
  Own,
};

// The form of the build's output, for measuring how much of the target a
// program fills.
enum class BinaryForm { IntelHex, Elf, Raw };

struct TargetRow {
  std::string_view name;   // the --target text and the settings value: "z80", "avr-atmega328p"
  std::string_view title;  // one line for lists: the compiler, the core and what runs it
  std::string_view language = "c";
  CModel c;
  PrintRoutine print = PrintRoutine::SimulatorInterface;
  // The interface byte of the routines that write or stop through it.
  std::uint32_t interfaceAddress = 0;
  // How C reaches that byte: the storage class of a pointer into it
  // ("__xdata" for the 8051's external RAM; empty for the one address space).
  std::string_view interfaceSpace;
  // C written before the output routine, each line ended by '\n' (ds390's
  // header and start-up hook); empty for none.
  std::string_view preamble;
  std::string_view ownRoutine;  // PrintRoutine::Own: put_char, start and stop, as preamble
  // The recipe: the build and load commands with the run's placeholders
  // ({program}, {stem}, {dir}, {part}), the load command's standard input,
  // and the file the capture is read from (empty: the load command's
  // standard output).
  std::string_view build;
  std::string_view load;
  std::string_view loadInput;
  std::string_view captureFile;
  // Bytes the simulator sends before the program's first line end, whatever
  // the program prints (sstm8's UART sends one): the checker drops up to this
  // many there without a word.  More than that is still noise.
  std::size_t strayStartBytes = 0;
  // Commands whose output's first line is the compiler's and the
  // simulator's version, for the reports; empty: none is asked (a user's
  // own tools are never started just to ask).
  std::string_view buildVersion;
  std::string_view loadVersion;
  std::string_view binary;  // what the build writes: "{stem}.ihx"
  BinaryForm binaryForm = BinaryForm::IntelHex;
  // Bytes a program's code and texts may fill; pairs that fit one program:
  // of 8- and 16-bit types, and where a 32-bit type or a constant takes
  // part.  bench/budget_bench.cpp measures them (the worst bytes per pair,
  // a tenth of the room kept free).  0 pairs: no limit.
  std::size_t room = 0;
  std::size_t pairBudget = 0;
  std::size_t longPairBudget = 0;
  // The same for the table form (program_form.h), whose pairs are rows of
  // data rather than code; 0: the unrolled form's budgets.
  std::size_t tablePairBudget = 0;
  std::size_t tableLongPairBudget = 0;
  // The processor time a program costs to build and run, in milliseconds:
  // a part per program and a part per pair (the compiler's work grows with
  // the unrolled pairs), for a campaign's estimate.  scripts/measure-costs.sh
  // measures them; 0 and 0: not measured, and no time is foretold.
  double programMs = 0;
  double pairMs = 0;
  // The same for the table form, whose pairs cost the compiler a row of data
  // each; 0 and 0: not measured.
  double tableProgramMs = 0;
  double tablePairMs = 0;
};

// A row read from a user's target file, with the texts its views point into.
class UserTarget {
 public:
  UserTarget() = default;
  UserTarget(const UserTarget&) = delete;
  UserTarget& operator=(const UserTarget&) = delete;

  // Keeps a text for the row's life; the view stays valid.
  std::string_view Keep(std::string text) { return texts_.emplace_back(std::move(text)); }

  TargetRow row;
  std::filesystem::path file;

 private:
  std::deque<std::string> texts_;  // a deque: adding one never moves the others
};

// The built-in targets, in the order lists show them: sdcc's four first cores
// (mcs51, z80, stm8, hc08) as they always were, then sdcc's other ports, the
// AVRs and the 6502.
std::span<const TargetRow> BuiltInTargets();
// The default target: sdcc's z80.
const TargetRow& DefaultTarget();

// Every target: the built-in ones, then the users' in the order they were
// added.
std::vector<const TargetRow*> AllTargets();
// The row of a target's name; nullptr for a name no row has.
const TargetRow* FindTarget(std::string_view name);
// The file a user's target was read from; empty for a built-in one.
std::filesystem::path TargetFileOf(const TargetRow& row);

// Adds a user's target; the row stays for the program's life.  Throws
// std::invalid_argument when its name is taken (a built-in target's names
// keep their meaning in every settings file and campaign folder).
const TargetRow& AddUserTarget(std::unique_ptr<UserTarget> target);

}  // namespace exprgen
