#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace exprgen {

// The ten parameter texts the window offers.  Settings keys map onto the same ids.
enum class Param {
  Operand1Type,
  Operand2Type,
  ResultType,
  Operator,
  Start1,
  Start2,
  End1,
  End2,
  Increment1,
  Increment2,
  // How the pairs are chosen ("sweep", "grid", "boundary", "random"; anything
  // else is the sweep), and the pair count and seed of the random pattern.
  Pattern,
  RandomPairs,
  RandomSeed,
  // The language of the program ("basic" or "c"; anything else is BASIC) and
  // the core a C program is written for ("z80", ...; see cpu.h).
  Language,
  Cpu,
  // Pairs in one program: a run with more writes several complete programs.
  // Empty for the language's own limit (none for BASIC, the core's pair
  // budget for C); "0" for no limit.
  PairsPerProgram,
  // The form of a C program's pairs ("unrolled" or "table", program_form.h);
  // empty for the unrolled form.  Like the split, a run takes it from its
  // command line or campaign, never from the settings file.
  Form,
  // Which operand a C program writes in place as a typed literal
  // (program_form.h: "1", "2"; "none" or empty for neither).  Last, so a
  // campaign's record of a run names it only when one is asked.
  LiteralOperand,
};

// The checked states a run (and the settings file) reads.
enum class Flag {
  Ascending1,
  Ascending2,
  DifferentBanks,
  Corvella,
  Veltra,
  Core14,
  Core14e,
  Core16,
  // A C program declares its operands volatile, so the compiler must load
  // them and use its run-time routines instead of folding constants.
  VolatileOperands,
  // A BASIC program prints each result at its type's full width (Hex2,
  // Hex4 or Hex8) instead of the expected value's own; C always does.
  FullWidthPrint,
};

enum class Output { Code, Info };

// Set by the Cancel and Close buttons at any time, tested by a run once per pair.
// Pair totals can exceed 64 bits: a grid of two full 64-bit ranges has 2^128.
__extension__ using PairTotal = unsigned __int128;

struct StopFlags {
  bool CloseRequested = false;
  bool CancelRequested = false;
};

// What a generation run reads: the parameter texts, the checked flags and
// the listed pairs.  A run reads a text once, when it needs it, and the
// flags of the sweep's directions and the banks each time it writes by them,
// so a window may change them while it runs.
class RunParameters {
 public:
  virtual ~RunParameters() = default;

  virtual std::string ParameterText(Param param) = 0;
  virtual bool IsChecked(Flag flag) = 0;

  // The pairs of the "list" pattern, in the order they are written: operand
  // 1, operand 2.  Read once, when the run chooses its pairs.
  virtual std::span<const std::pair<std::int64_t, std::int64_t>> ListedPairs() { return {}; }
};

// What a generation run writes: the program's lines, its information lines,
// its progress and where one program ends.
class RunOutput {
 public:
  virtual ~RunOutput() = default;

  // Append one line, then let the provider handle whatever is pending (clicks
  // that may set the stop flags or flip an Ascending flag).
  virtual void AddCodeLine(std::string_view line) = 0;
  virtual void AddInfoLine(std::string_view line) = 0;

  virtual void Clear(Output output) = 0;
  // Counted: the code output redraws only when the last hold is released.
  virtual void HoldCode() = 0;
  virtual void ReleaseCode() = 0;
  // Select the whole code text and put it on the clipboard, CR LF after every line.
  virtual void CopyCode() = 0;

  // The number of pairs the run aims for, known once the ranges are read and
  // before the first pair is written (a stop request or an error may end it
  // sooner).
  virtual void PairsPlanned(PairTotal /*total*/) {}
  // After every pair, whether it wrote lines or was skipped for a zero operand:
  // the pairs visited so far.  A provider that handles events on a clock does
  // it here too, so a run whose pairs write nothing still hears Cancel.
  virtual void PairDone(std::uint64_t /*visited*/) {}
  // A run that makes several programs has just ended one: the lines so far
  // are a complete program, and those that follow begin the next.
  virtual void NextProgram() {}
};

// A host that gives a run both, as the window, the tests and the benchmarks
// do.  A host that reads its parameters from elsewhere (the settings, a
// check report) gives a RunParameters of them and its own RunOutput.
class RunEnvironment : public RunParameters, public RunOutput {};

}  // namespace exprgen
