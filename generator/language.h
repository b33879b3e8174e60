#pragma once

// The languages a test program can be written in, one row each, and the
// only description of a language: the text that chooses it, its file
// extension and filter, what its programs are written for (a compiler and
// device, or a core with its recipe), the types and operators it offers,
// its type names, the expected value of a pair, which pairs it leaves out
// and why, the writer of its programs (header, one pair, end) and how the
// checker reads them back (print lines, declarations, literals, the header's
// facts).  The run asks its language for lines and never which language it
// is, and nothing else compares a language's text; BASIC's writers are the
// header and test case writers the program always had, and write the same
// bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/c_arithmetic.h"
#include "generator/environment.h"
#include "generator/operator.h"
#include "generator/pattern.h"
#include "generator/program_form.h"
#include "generator/target.h"
#include "generator/vocabulary.h"

namespace exprgen {

// What a run's programs are written for besides the types and the operator.
struct ProgramSetup {
  Pattern pattern = Pattern::Sweep;
  std::uint64_t seed = 0;             // of a random run
  const TargetRow* target = nullptr;  // of a C program; the default when none
  bool volatileOperands = false;
  int literalOperand = 0;  // the operand written as a typed literal (LiteralOperand); 0 none
  const ProgramForm* form = nullptr;  // the default when none
  bool fullWidthPrint = false;        // a BASIC result printed at its type's full width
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

// Writes a run's programs through the run's code output: a header, the
// pairs, the end; a run split into several programs writes the next header
// after an end.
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

// A fact a program's header states of how it was made.
enum class HeaderFact {
  Compiler,
  Device,
  DifferentBanks,
  Pattern,
  Seed,
  Cpu,
  Type1,
  Type2,
  Result,
  Operator,
  VolatileOperands,
  LiteralOperand,
  Form,
};

// A header line that states a fact: it begins with prefix, and the fact is
// `value` where the line states it outright (a BASIC preamble's comment
// names its compiler), else the rest of the line.  A yes-or-no fact is yes
// when the rest of the line is `value` (C's " * volatile: 1"), or, for the
// different banks, when `value` stands in it (a Dim line placed " At $A0").
struct HeaderLine {
  std::string_view prefix;
  HeaderFact fact;
  std::string_view value = {};
};

// A variable as a declaration line declares it.
struct Declared {
  std::string_view name;
  OperandKind kind;  // None for a type the language does not write
};

// What a print line holds after its print text: the result it prints and
// in how many hex digits (0 where it does not say).
struct PrintTail {
  std::string_view result;
  int digits = 0;
};

// How a program of the language is read back (the checker, checker.h): the
// lines its writer writes, read by the same row.
struct ProgramReading {
  // A pair's print line: this, the print text, then printTextEnd and the tail.
  std::string_view printPrefix;
  std::string_view printTextEnd;
  PrintTail (*printTail)(std::string_view tail);
  // A declaration line's variable; nullopt for any other line.  Only a line
  // that begins with declarationStart and ends with declarationEnd can be one.
  std::optional<Declared> (*declaration)(std::string_view line);
  std::string_view declarationStart;
  std::string_view declarationEnd;
  // The two operands of the expression line before a print line, given
  // what follows its " = ".
  std::pair<std::string_view, std::string_view> (*operands)(std::string_view expression);
  // The kind of an operand that no declaration names: a literal's ("300U"
  // is a constant), None for any other text.
  OperandKind (*literalKind)(std::string_view operand);
  // The lines that state how the program was made, between the line that
  // begins with headerOpening and the next that begins with headerClosing
  // (anywhere before the first pair without an opening).
  std::string_view headerOpening;
  std::string_view headerClosing;
  std::span<const HeaderLine> header;
  // How the program's own lines begin, blanks aside: such a line in a
  // capture is the program's text rather than its output.
  std::span<const std::string_view> lineStarts;
  // A table of pairs (program_form.h): the loop's print line begins with
  // tablePrintStart and holds tableText right before its tail; its previous
  // line is the expression.  Each row after it begins with tableRowStart and
  // holds its print text in double quotes.  Empty: no tables.
  std::string_view tablePrintStart = {};
  std::string_view tableText = {};
  std::string_view tableRowStart = {};
};

struct Language {
  std::string_view name;        // "basic", "c": the --language text and the settings value
  std::string_view title;       // as the window shows it
  std::string_view extension;   // of a program file: ".bas", ".c"
  std::string_view fileFilter;  // "BASIC programs (*.bas)": a file chooser's filter of them
  // What its programs are written for, beyond the types and the operator:
  // a compiler edition and device family (with the operands' RAM banks), or
  // a core (with volatile operands).  The window offers only those choices,
  // and only a language written for a core is run by a core's recipe.
  enum class Target { CompilerAndDevice, Core };
  Target target;
  // The type or operator texts it offers, in the order its lists show them;
  // empty for the other parameters.
  std::span<const std::string_view> (*offered)(Param param);
  // What a variable of a kind is declared as ("SWord", "int16_t"); empty
  // where the language has no variable of the kind.
  std::string_view (*typeName)(OperandKind kind);
  // Throws ParameterError when the type or operator texts name something
  // the language cannot write; BASIC writes whatever it is given.
  void (*checkTexts)(std::string_view type1, std::string_view type2, std::string_view result,
                     std::string_view op);
  // The header may read the parameters as it writes (BASIC's device choice
  // and banks flag).
  std::unique_ptr<ProgramText> (*writer)(const RunState& state, RunParameters& parameters,
                                         RunOutput& output, const ProgramSetup& setup);
  // The next three are asked on the target a program is written for: C's
  // int and long are as wide as its row says.  BASIC's arithmetic is the
  // same everywhere.
  // The value the result should hold, as the program's print line states it;
  // nullopt when the language leaves the pair undefined.
  std::optional<std::int64_t> (*expected)(std::string_view op, OperandKind kind1,
                                          std::int64_t value1, OperandKind kind2,
                                          std::int64_t value2, OperandKind resultKind,
                                          const TargetRow& target);
  // What the checker's explanations of a wrong result take the pair's types
  // to be.
  PairTypes (*pairTypes)(std::string_view op, OperandKind kind1, std::int64_t value1,
                         OperandKind kind2, std::int64_t value2, const TargetRow& target);
  // Why a pair is not written ("a zero operand", "undefined in C"), or empty.
  std::string_view (*leftOut)(const RunState& state, Pattern pattern, std::int64_t value1,
                              std::int64_t value2, const TargetRow& target);
  // What of that a run too large to walk can foresee from where its operands
  // meet 0.
  enum class Foreseen { Nothing, ZeroOperand, ZeroDivisor };
  Foreseen (*foreseenLeftOut)(Pattern pattern, std::string_view op);
  // Pairs one program holds unless the run is told otherwise; 0: no limit.
  std::uint64_t (*pairsPerProgram)(const RunState& state, const ProgramSetup& setup);
  ProgramReading reading;
  // Whether it writes the table form (program_form.h); a language that does
  // not writes its pairs unrolled only.
  bool writesTables = false;
  // Whether it writes an operand in place as a typed literal (LiteralOperand).
  bool writesLiterals = false;

  // Whether its header states the fact.
  bool States(HeaderFact fact) const;
  // The row of an operator it offers; nullptr for any other text, which
  // BASIC still writes as two operands around it.
  const OperatorRow* OfferedOperator(std::string_view op) const;
};

// BASIC first: the default.
std::span<const Language> Languages();
// The row of a language text ("c"); nullptr for any other text.
const Language* FindLanguage(std::string_view name);
// The language a run writes: that of the text, BASIC for any other text (an
// older settings file has none).
const Language& LanguageOf(std::string_view name);

// The texts a slot accepts with the language: the window's list
// (vocabulary.h), then those the language offers besides (C's other operators).
std::vector<std::string_view> AcceptedTexts(const Language& language, Param param);
// The same for whichever language is chosen: what an option's help lists.
std::vector<std::string_view> AcceptedTexts(Param param);

// The target a run's text names: the default for an empty text, nullptr for
// a text that names none.
const TargetRow* TargetOfText(std::string_view name);

// What a run's programs are written in and for, looked up once from its
// parameter texts; every later step is handed the rows.
struct ProgramTarget {
  const Language* language = nullptr;
  const TargetRow* row = nullptr;  // nullptr for a text that names no target
  std::string rowText;             // as given, for the message that refuses it

  // Throws ParameterError for a type, operator, target, form or literal
  // operand the language cannot write: the language's own checks, then a
  // target for a language written for one, then the literal operand, then
  // the form.
  void Check(std::string_view type1, std::string_view type2, std::string_view result,
             std::string_view op, std::string_view form = {}, std::string_view literal = {}) const;
  // The target a program is written for: the one named, else the default.
  const TargetRow& Target() const;
};
ProgramTarget TargetOf(const Language& language, std::string_view target);
ProgramTarget TargetOf(std::string_view language, std::string_view target);

}  // namespace exprgen
