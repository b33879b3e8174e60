#include "generator/language.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "generator/c_arithmetic.h"
#include "generator/c_program.h"
#include "generator/error.h"
#include "generator/header.h"
#include "generator/operator.h"
#include "generator/test_case.h"

namespace exprgen {
namespace {

// A random BASIC program's seed stands in a comment under its header.
constexpr std::string_view kRandomSeedComment = "' Random pairs, seed ";

// BASIC: the header and test case writers as the program always had them;
// a random run's seed stands under the header, so each program can be made again.
class BasicProgram final : public ProgramText {
 public:
  BasicProgram(const RunState& state, RunParameters& parameters, RunOutput& output,
               const ProgramSetup& setup)
      : state_(state),
        parameters_(parameters),
        output_(output),
        setup_(setup),
        writer_(state, output, setup.fullWidthPrint) {}

  void Header() override {
    WriteProgramHeader(state_, parameters_, output_, state_.Operand1Kind, state_.Operand2Kind);
    if (setup_.pattern == Pattern::Random) {
      output_.AddCodeLine(std::string(kRandomSeedComment) + std::to_string(setup_.seed));
    }
  }
  void Pair(std::int64_t operand1, std::int64_t operand2) override {
    writer_.WriteLines(operand1, operand2);
  }
  void End() override { output_.AddCodeLine("    Stop"); }
  PairTotal BodyLines(PairTotal pairs) const override {
    const PairTotal perPair =
        5 + (IsConstant(state_.Operand1Kind) ? 0 : 1) + (IsConstant(state_.Operand2Kind) ? 0 : 1);
    return pairs * perPair + 1;
  }

 private:
  const RunState& state_;
  RunParameters& parameters_;
  RunOutput& output_;
  ProgramSetup setup_;
  TestCaseWriter writer_;
};

void BasicChecksNothing(std::string_view, std::string_view, std::string_view, std::string_view) {}

std::unique_ptr<ProgramText> MakeBasicProgram(const RunState& state, RunParameters& parameters,
                                              RunOutput& output, const ProgramSetup& setup) {
  return std::make_unique<BasicProgram>(state, parameters, output, setup);
}

// The kinds play no part: the same 64-bit arithmetic for every type.
std::optional<std::int64_t> BasicExpected(std::string_view op, OperandKind, std::int64_t value1,
                                          OperandKind, std::int64_t value2, OperandKind,
                                          const TargetRow&) {
  if (DivisionOf(op) != Division::None && value2 == 0) return std::nullopt;
  return ExpectedValue(op, value1, value2);
}

// A BASIC literal has no type, and the expected value is exact.
PairTypes BasicTypes(std::string_view, OperandKind, std::int64_t, OperandKind, std::int64_t,
                     const TargetRow&) {
  return {};
}

// The sweep writes no pair with a zero operand; the other patterns test 0
// wherever it is no divisor.
std::string_view BasicLeftOut(const RunState& state, Pattern pattern, std::int64_t value1,
                              std::int64_t value2, const TargetRow&) {
  if (pattern == Pattern::Sweep) return value1 == 0 || value2 == 0 ? "a zero operand" : "";
  return DivisionOf(state.OperatorText) != Division::None && value2 == 0 ? "a zero divisor" : "";
}

Language::Foreseen BasicForeseen(Pattern pattern, std::string_view op) {
  if (pattern == Pattern::Sweep) return Language::Foreseen::ZeroOperand;
  return DivisionOf(op) != Division::None ? Language::Foreseen::ZeroDivisor
                                          : Language::Foreseen::Nothing;
}

std::uint64_t NoLimit(const RunState&, const ProgramSetup&) {
  return 0;
}

// A literal has the type of its suffix and value, and the operation is done
// in the promoted operands' common type.
PairTypes CTypes(std::string_view op, OperandKind kind1, std::int64_t value1, OperandKind kind2,
                 std::int64_t value2, const TargetRow& target) {
  const auto type1 = CTypeOf(kind1, CValueOf(kind1, value1, target.c), target.c);
  const auto type2 = CTypeOf(kind2, CValueOf(kind2, value2, target.c), target.c);
  if (!type1) return {type1, type2, std::nullopt};
  // A unary operator's operation type is operand 1's alone.
  const CType promoted2 = type2 ? Promoted(*type2, target.c) : target.c.Int();
  if (!type2 && !IsUnary(op)) return {type1, type2, std::nullopt};
  return {type1, type2, OperationType(op, Promoted(*type1, target.c), promoted2)};
}

std::optional<std::int64_t> CExpected(std::string_view op, OperandKind kind1, std::int64_t value1,
                                      OperandKind kind2, std::int64_t value2,
                                      OperandKind resultKind, const TargetRow& target) {
  return CExpectedValue(op, kind1, value1, kind2, value2, resultKind, target.c);
}

std::string_view CLeftOut(const RunState& state, Pattern, std::int64_t value1, std::int64_t value2,
                          const TargetRow& target) {
  const bool defined = CExpectedValue(state.OperatorText, state.Operand1Kind, value1,
                                      state.Operand2Kind, value2, state.ResultKind, target.c)
                           .has_value();
  return defined ? "" : "undefined in C";
}

// A signed overflow cannot be foreseen without working out every pair.
Language::Foreseen CForeseen(Pattern, std::string_view op) {
  return DivisionOf(op) != Division::None ? Language::Foreseen::ZeroDivisor
                                          : Language::Foreseen::Nothing;
}

// Two of the linkers accept a program too large for its target, which then
// prints garbage: a program never holds more than its target's budget.  A
// constant counts as 32 bits: so it is stored, and its values may need them.
std::uint64_t TargetBudget(const RunState& state, const ProgramSetup& setup) {
  const TargetRow& target = setup.target ? *setup.target : DefaultTarget();
  const ProgramForm& form = setup.form ? *setup.form : DefaultForm();
  int widest = 0;
  for (OperandKind kind : {state.Operand1Kind, state.Operand2Kind, state.ResultKind}) {
    if (const auto type = CStorageType(kind)) widest = std::max(widest, type->bits);
  }
  const bool isLong = widest >= 32;
  std::size_t budget = target.*(isLong ? form.longPairBudget : form.pairBudget);
  if (budget == 0) budget = isLong ? target.longPairBudget : target.pairBudget;
  // Measured on z80 (sdcc 4.2, volatile operands, + and /): a 64-bit pair
  // takes 1.7 times a 32-bit pair's bytes, so it gets half the long budget.
  return widest == 64 ? budget / 2 : budget;
}

// What a BASIC program states before its first pair: its preamble names
// the compiler (Veltra without a device writes the serial block alone) and
// the device, a placed Dim line means different banks, and a random run's
// comment its seed.  Types and operator come from the first pair.
constexpr std::array<HeaderLine, 7> kBasicHeaderLines{{
    {"' Corvella Expression test", HeaderFact::Compiler, "corvella"},
    {"' Veltra Expression", HeaderFact::Compiler, "veltra"},
    {"    Declare Hserial_Baud", HeaderFact::Compiler, "veltra"},
    {"    Device = ", HeaderFact::Device},
    {kDimPrefix, HeaderFact::DifferentBanks, kDimAddress},
    {kRandomSeedComment, HeaderFact::Pattern, "random"},
    {kRandomSeedComment, HeaderFact::Seed},
}};

constexpr std::array<std::string_view, 6> kBasicLineStarts = {"HRSOut ", "Dim ", "Declare ",
                                                              "Device ", "Stop", "'"};

// "HRSOut "...",Hex4 Wordout,13": the digits, then the result.
PrintTail BasicPrintTail(std::string_view tail) {
  PrintTail read;
  if (!tail.empty() && tail[0] >= '0' && tail[0] <= '9') read.digits = tail[0] - '0';
  const std::size_t blank = tail.find(' ');
  if (blank != std::string_view::npos) {
    read.result = tail.substr(blank + 1);
    read.result = read.result.substr(0, read.result.find(','));
  }
  return read;
}

// "    Dim Wordin1 As Word At $A0": the name and the type keyword.
std::optional<Declared> BasicDeclaration(std::string_view line) {
  if (!line.starts_with(kDimPrefix)) return std::nullopt;
  const std::string_view rest = line.substr(kDimPrefix.size());
  const std::size_t as = rest.find(kDimType);
  if (as == std::string_view::npos) return std::nullopt;
  std::string_view keyword = rest.substr(as + kDimType.size());
  keyword = keyword.substr(0, keyword.find(' '));
  return Declared{rest.substr(0, as), KindOfKeyword(keyword)};
}

// Names hold no blanks; an operator may.
std::pair<std::string_view, std::string_view> BasicOperands(std::string_view expression) {
  const std::string_view name1 = expression.substr(0, expression.find(' '));
  std::size_t begin2 = expression.rfind(' ');
  if (begin2 != std::string_view::npos) ++begin2;
  const std::string_view name2 =
      begin2 == std::string_view::npos ? std::string_view{} : expression.substr(begin2);
  return {name1, name2};
}

// A literal is a whole number, whatever its type was called.
OperandKind BasicLiteralKind(std::string_view operand) {
  std::int64_t value = 0;
  const auto result = std::from_chars(operand.data(), operand.data() + operand.size(), value);
  const bool integer =
      !operand.empty() && result.ec == std::errc() && result.ptr == operand.data() + operand.size();
  return integer ? OperandKind::Constant : OperandKind::None;
}

constexpr std::array<Language, 2> kLanguages{{
    {"basic", "Veltra BASIC", ".bas", "BASIC programs (*.bas)", Language::Target::CompilerAndDevice,
     OfferedTexts, DeclarationKeyword, BasicChecksNothing, MakeBasicProgram, BasicExpected,
     BasicTypes, BasicLeftOut, BasicForeseen, NoLimit,
     ProgramReading{kBasicPrintCall,
                    kBasicPrintTextEnd,
                    BasicPrintTail,
                    BasicDeclaration,
                    kDimPrefix,
                    {},
                    BasicOperands,
                    BasicLiteralKind,
                    {},
                    {},
                    kBasicHeaderLines,
                    kBasicLineStarts}},
    {"c", "C", ".c", "C programs (*.c)", Language::Target::Core, COfferedTexts, CTypeName,
     CheckCTexts, MakeCProgram, CExpected, CTypes, CLeftOut, CForeseen, TargetBudget,
     ProgramReading{kCPrintCall,
                    kCPrintTextEnd,
                    CPrintTail,
                    CDeclaration,
                    {},
                    ";",
                    COperands,
                    CLiteralKind,
                    kCHeaderOpening,
                    kCHeaderClosing,
                    kCHeaderLines,
                    {},
                    kCTablePrintStart,
                    kCTableText,
                    kCTableRowStart},
     true, true},
}};

}  // namespace

bool Language::States(HeaderFact fact) const {
  for (const HeaderLine& line : reading.header) {
    if (line.fact == fact) return true;
  }
  return false;
}

const OperatorRow* Language::OfferedOperator(std::string_view op) const {
  for (std::string_view text : offered(Param::Operator)) {
    if (text == op) return FindOperator(op);
  }
  return nullptr;
}

namespace {
void AddMissing(std::vector<std::string_view>& texts, std::span<const std::string_view> more) {
  for (std::string_view text : more) {
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
  }
}
}  // namespace

std::vector<std::string_view> AcceptedTexts(const Language& language, Param param) {
  const auto offered = OfferedTexts(param);
  std::vector<std::string_view> texts(offered.begin(), offered.end());
  AddMissing(texts, language.offered(param));
  return texts;
}

std::vector<std::string_view> AcceptedTexts(Param param) {
  const auto offered = OfferedTexts(param);
  std::vector<std::string_view> texts(offered.begin(), offered.end());
  for (const Language& language : Languages()) AddMissing(texts, language.offered(param));
  return texts;
}

std::span<const Language> Languages() {
  return kLanguages;
}

const Language* FindLanguage(std::string_view name) {
  for (const Language& language : kLanguages) {
    if (language.name == name) return &language;
  }
  return nullptr;
}

const Language& LanguageOf(std::string_view name) {
  const Language* language = FindLanguage(name);
  return language ? *language : kLanguages[0];
}

const TargetRow* TargetOfText(std::string_view name) {
  return name.empty() ? &DefaultTarget() : FindTarget(name);
}

void ProgramTarget::Check(std::string_view type1, std::string_view type2, std::string_view result,
                          std::string_view op, std::string_view formText,
                          std::string_view literalText) const {
  language->checkTexts(type1, type2, result, op);
  if (language->target == Language::Target::Core && row == nullptr) {
    std::string targets;
    for (const TargetRow* each : AllTargets())
      targets.append(targets.empty() ? "" : ", ").append(each->name);
    throw ParameterError("'" + rowText + "' is not a target " + std::string(language->title) +
                         " programs are written for (" + targets + ")");
  }
  // A 64-bit type where the target's compiler has no long long.
  if (row != nullptr && row->c.longLongBits < 64) {
    for (std::string_view type : {type1, IsUnary(op) ? std::string_view{} : type2, result}) {
      const auto stored = CStorageType(KindOfTypeText(type));
      if (stored && stored->bits > row->c.longBits) {
        throw ParameterError("'" + std::string(type) + "' is not offered on " +
                             std::string(row->name) + ": its compiler has no 64-bit integers");
      }
    }
  }
  const ProgramForm* form = FormOfText(formText);
  if (form == nullptr) {
    std::string forms;
    for (const ProgramForm& each : ProgramForms())
      forms.append(forms.empty() ? "" : ", ").append(each.name);
    throw ParameterError("'" + std::string(formText) + "' is not a program form (" + forms + ")");
  }
  const LiteralOperand* literal = LiteralOperandOfText(literalText);
  if (literal == nullptr) {
    throw ParameterError("'" + std::string(literalText) + "' is not a literal operand (" +
                         LiteralOperandNames() + ")");
  }
  if (literal->operand != 0 && !language->writesLiterals) {
    throw ParameterError(std::string(language->title) +
                         " programs write their operands as variables: a literal operand is "
                         "for C");
  }
  if (literal->operand != 0 && form->pairsInTable) {
    throw ParameterError("The " + std::string(form->name) +
                         " form holds variable operands only: a literal operand is written "
                         "unrolled");
  }
  if (!form->pairsInTable) return;
  if (!language->writesTables) {
    throw ParameterError(std::string(language->title) +
                         " programs are written unrolled only: the " + std::string(form->name) +
                         " form is for C");
  }
  // A unary operator's operand 2 is never written, whatever its type.
  for (std::string_view type : {type1, IsUnary(op) ? std::string_view{} : type2}) {
    if (type == TypeText(OperandKind::Constant) || type == TypeText(OperandKind::SignedConstant)) {
      throw ParameterError("The " + std::string(form->name) +
                           " form holds variable operands only, not '" + std::string(type) + "'");
    }
  }
}

const TargetRow& ProgramTarget::Target() const {
  return row != nullptr ? *row : DefaultTarget();
}

ProgramTarget TargetOf(const Language& language, std::string_view target) {
  return {&language, TargetOfText(target), std::string(target)};
}

ProgramTarget TargetOf(std::string_view language, std::string_view target) {
  return TargetOf(LanguageOf(language), target);
}

}  // namespace exprgen
