#pragma once

// What a reduced failure is handed on as: a standalone C program and a
// REPORT.md to paste into a compiler's bug tracker, and the script that
// builds and runs both.  The standalone program is the failing
// computation with plain `if` checks: each check writes 'P' or 'F' through
// the same output its target's programs use (put_char, the simulator's
// interface byte or the UART), then a line end, then stops.  It holds
// nothing of the generated programs' printing, so a fault that lives in
// that printing (a value passed to it at the wrong width) may not show in
// it: the report says whether it did.  None of these texts names how they
// were made: a compiler's maintainer needs the C, the commands and the
// values, nothing else.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/target.h"
#include "generator/vocabulary.h"
#include "runner/run_result.h"

namespace exprgen::reduce {

// The computation: its types, operator and operands, as a program writes them.
struct Computation {
  const TargetRow* target = nullptr;
  OperandKind kind1 = OperandKind::None;
  OperandKind kind2 = OperandKind::None;
  OperandKind result = OperandKind::None;
  std::string op;  // the operator's text, as the options give it ("//", ">>")
  bool volatileOperands = false;
  // The operand written in place as a typed literal (1 or 2), as the
  // program that failed wrote it; 0 none.
  int literalOperand = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
};

// "int16_t a;" ... and "r = a != b;": the declarations and, per pair, the
// assignments and the expression, as C.
std::string DeclarationsC(const Computation& computation);
std::string AssignmentsC(const Computation& computation, std::size_t pair);
std::string ExpressionC(const Computation& computation, std::size_t pair);
// The value C gives the result; none when C leaves it undefined.
std::optional<std::int64_t> ExpectedValue(const Computation& computation, std::size_t pair);
// The value at the result's full width, as hex digits: "0x00000001".
std::string ResultHex(const Computation& computation, std::int64_t value);

// The standalone program: one check per pair, in order.
std::string StandaloneC(const Computation& computation);

// What its capture says: one 'P' or 'F' per check, in order; empty when it
// holds no such line.
std::string Verdicts(std::string_view capture);

// A step as the script and the report give it: the command, and what goes
// to its standard input.
struct StepLine {
  std::vector<std::string> words;
  std::string input;
  std::string output;  // a file the command's standard output goes to; empty: none
};

// A POSIX shell script that builds and runs each program in the folder it
// is in: steps in order, each program's pair (build, load).
std::string Script(const std::vector<std::pair<StepLine, StepLine>>& programs);

// One try of the computation: with plain or volatile operands, and what came of it.
struct TryFacts {
  bool volatileOperands = false;
  std::size_t pairs = 0;
  std::string outcome;  // for people: "a wrong value", "as expected"
  std::string printed;  // the fault pair's printed digits; empty when none
};

struct ReportFacts {
  Computation computation;  // the reduced program's
  // In computation.pairs: where it shows; none when no computation carries
  // it (a compiler's or simulator's error).
  std::optional<std::size_t> faultPair;
  std::vector<runner::ToolVersion> versions;  // the compiler's and the simulator's
  std::pair<StepLine, StepLine> steps;        // the standalone program's build and load
  std::string outcome;                        // for people: "a wrong value"
  std::string quote;                      // the compiler's or simulator's message; empty for none
  std::string printed;                    // the digits the target printed; empty for none
  std::vector<std::string> explanations;  // what the wrong value is, one sentence each
  std::vector<TryFacts> tries;            // plain and volatile
  std::string standaloneVerdicts;         // its capture's P and F, in order
  std::string standaloneFailure;          // why it showed nothing: its build's or load's words
  bool standaloneShows = false;
  std::size_t originalPairs = 0;  // how many operand pairs the failing program held
  bool minimal = true;            // no computation of these can go; false: cut short
};

std::string ReportMarkdown(const ReportFacts& facts);

}  // namespace exprgen::reduce
