#pragma once

// The languages a test program can be written in, one row each: the text
// that chooses it, the types and operators it offers, its type names, the
// expected value of a pair, which pairs it leaves out and why, and the writer
// of its programs (header, one pair, end).  The run asks its language for
// lines and never which language it is; BASIC's writers are the header and
// test case writers the program always had, and write the same bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "generator/c_arithmetic.h"
#include "generator/cpu.h"
#include "generator/environment.h"
#include "generator/pattern.h"
#include "generator/vocabulary.h"

namespace exprgen {

// What a run's programs are written for besides the types and the operator.
struct ProgramSetup {
  Pattern pattern = Pattern::Sweep;
  std::uint64_t seed = 0;       // of a random run
  const CpuRow* cpu = nullptr;  // the core of a C program
  bool volatileOperands = false;
};

// The types a language computes a pair in, where they say more than the
// operands' declared kinds: nullopt for an operand the language gives no
// type of its own (a BASIC literal, or any operand of a language that goes by
// the declared kinds alone) and for an operation computed exactly.
struct PairTypes {
  std::optional<CType> operand1;
  std::optional<CType> operand2;
  std::optional<CType> operation;
};

// Writes a run's programs through the environment's code output: a header,
// the pairs, the end; a run split into several programs writes the next
// header after an end.
class ProgramText {
 public:
  virtual ~ProgramText() = default;
  virtual void Header() = 0;
  // A pair the language does not leave out.
  virtual void Pair(std::int64_t operand1, std::int64_t operand2) = 0;
  virtual void End() = 0;
  // The lines of a program that holds this many written pairs, its header
  // not counted: what the estimate foresees.
  virtual PairTotal BodyLines(PairTotal pairs) const = 0;
};

struct Language {
  std::string_view name;       // "basic", "c": the --language text and the settings value
  std::string_view title;      // as the window shows it
  std::string_view extension;  // of a program file: ".bas", ".c"
  // What its programs are written for, beyond the types and the operator:
  // a compiler edition and device family (with the operands' RAM banks), or
  // a core (with volatile operands).  The window offers only those choices.
  enum class Target { CompilerAndDevice, Core };
  Target target;
  // The type or operator texts it offers, in the order its lists show them;
  // empty for the other parameters.
  std::span<const std::string_view> (*offered)(Param param);
  // What a variable of a kind is declared as ("SWord", "int16_t"); empty
  // where the language has no variable of the kind.
  std::string_view (*typeName)(OperandKind kind);
  // Throws ParameterError when the type, operator or core texts name
  // something the language cannot write; BASIC writes whatever it is given.
  void (*checkTexts)(std::string_view type1, std::string_view type2, std::string_view result,
                     std::string_view op, std::string_view cpu);
  std::unique_ptr<ProgramText> (*writer)(const RunState& state, RunEnvironment& env,
                                         const ProgramSetup& setup);
  // The value the result should hold, as the program's print line states it;
  // nullopt when the language leaves the pair undefined.
  std::optional<std::int64_t> (*expected)(std::string_view op, OperandKind kind1,
                                          std::int64_t value1, OperandKind kind2,
                                          std::int64_t value2, OperandKind resultKind);
  // What the checker's explanations of a wrong result take the pair's types
  // to be.
  PairTypes (*pairTypes)(OperandKind kind1, std::int64_t value1, OperandKind kind2,
                         std::int64_t value2);
  // Why a pair is not written ("a zero operand", "undefined in C"), or empty.
  std::string_view (*leftOut)(const RunState& state, Pattern pattern, std::int64_t value1,
                              std::int64_t value2);
  // What of that a run too large to walk can foresee from where its operands
  // meet 0.
  enum class Foreseen { Nothing, ZeroOperand, ZeroDivisor };
  Foreseen (*foreseenLeftOut)(Pattern pattern, std::string_view op);
  // Pairs one program holds unless the run is told otherwise; 0: no limit.
  std::uint64_t (*pairsPerProgram)(const RunState& state, const ProgramSetup& setup);
};

// BASIC first: the default.
std::span<const Language> Languages();
// The row of a language text ("c"); nullptr for any other text.
const Language* FindLanguage(std::string_view name);
// The language a run writes: that of the text, BASIC for any other text (an
// older settings file has none).
const Language& LanguageOf(std::string_view name);

// The core a run's text names: the default for an empty text, nullptr for a
// text that names none.
const CpuRow* CpuOfText(std::string_view name);

}  // namespace exprgen
