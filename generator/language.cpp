#include "generator/language.h"

#include <array>

#include "generator/c_arithmetic.h"
#include "generator/c_program.h"
#include "generator/header.h"
#include "generator/test_case.h"

namespace exprgen {
namespace {

bool Divides(std::string_view op) {
  return op == "/" || op == "//";
}

// BASIC: the header and test case writers as the program always had them;
// a random run's seed stands under the header, so each program can be made again.
class BasicProgram final : public ProgramText {
 public:
  BasicProgram(const RunState& state, RunEnvironment& env, const ProgramSetup& setup)
      : state_(state), env_(env), setup_(setup), writer_(state, env) {}

  void Header() override {
    WriteProgramHeader(state_, env_, state_.Operand1Kind, state_.Operand2Kind);
    if (setup_.pattern == Pattern::Random) {
      env_.AddCodeLine("' Random pairs, seed " + std::to_string(setup_.seed));
    }
  }
  void Pair(std::int64_t operand1, std::int64_t operand2) override {
    writer_.WriteLines(operand1, operand2);
  }
  void End() override { env_.AddCodeLine("    Stop"); }
  PairTotal BodyLines(PairTotal pairs) const override {
    const PairTotal perPair =
        5 + (IsConstant(state_.Operand1Kind) ? 0 : 1) + (IsConstant(state_.Operand2Kind) ? 0 : 1);
    return pairs * perPair + 1;
  }

 private:
  const RunState& state_;
  RunEnvironment& env_;
  ProgramSetup setup_;
  TestCaseWriter writer_;
};

void BasicChecksNothing(std::string_view, std::string_view, std::string_view, std::string_view,
                        std::string_view) {}

std::unique_ptr<ProgramText> MakeBasicProgram(const RunState& state, RunEnvironment& env,
                                              const ProgramSetup& setup) {
  return std::make_unique<BasicProgram>(state, env, setup);
}

// The kinds play no part: the same 64-bit arithmetic for every type.
std::optional<std::int64_t> BasicExpected(std::string_view op, OperandKind, std::int64_t value1,
                                          OperandKind, std::int64_t value2, OperandKind) {
  if (Divides(op) && value2 == 0) return std::nullopt;
  return ExpectedValue(op, value1, value2);
}

// A BASIC literal has no type, and the expected value is exact.
PairTypes BasicTypes(OperandKind, std::int64_t, OperandKind, std::int64_t) {
  return {};
}

// The sweep writes no pair with a zero operand; the other patterns test 0
// wherever it is no divisor.
std::string_view BasicLeftOut(const RunState& state, Pattern pattern, std::int64_t value1,
                              std::int64_t value2) {
  if (pattern == Pattern::Sweep) return value1 == 0 || value2 == 0 ? "a zero operand" : "";
  return Divides(state.OperatorText) && value2 == 0 ? "a zero divisor" : "";
}

Language::Foreseen BasicForeseen(Pattern pattern, std::string_view op) {
  if (pattern == Pattern::Sweep) return Language::Foreseen::ZeroOperand;
  return Divides(op) ? Language::Foreseen::ZeroDivisor : Language::Foreseen::Nothing;
}

std::uint64_t NoLimit(const RunState&, const ProgramSetup&) {
  return 0;
}

// A literal has the type of its suffix and value, and the operation is done
// in the promoted operands' common type.
PairTypes CTypes(OperandKind kind1, std::int64_t value1, OperandKind kind2, std::int64_t value2) {
  const auto type1 = CTypeOf(kind1, CValueOf(kind1, value1));
  const auto type2 = CTypeOf(kind2, CValueOf(kind2, value2));
  if (!type1 || !type2) return {type1, type2, std::nullopt};
  return {type1, type2, CommonType(Promoted(*type1), Promoted(*type2))};
}

std::string_view CLeftOut(const RunState& state, Pattern, std::int64_t value1,
                          std::int64_t value2) {
  const bool defined = CExpectedValue(state.OperatorText, state.Operand1Kind, value1,
                                      state.Operand2Kind, value2, state.ResultKind)
                           .has_value();
  return defined ? "" : "undefined in C";
}

// A signed overflow cannot be foreseen without working out every pair.
Language::Foreseen CForeseen(Pattern, std::string_view op) {
  return Divides(op) ? Language::Foreseen::ZeroDivisor : Language::Foreseen::Nothing;
}

// Two of the linkers accept a program too large for its core, which then
// prints garbage: a program never holds more than its core's budget.  A
// constant counts as 32 bits: so it is stored, and its values may need them.
std::uint64_t CpuBudget(const RunState& state, const ProgramSetup& setup) {
  const CpuRow& cpu = setup.cpu ? *setup.cpu : CpuOf(kDefaultCpu);
  for (OperandKind kind : {state.Operand1Kind, state.Operand2Kind, state.ResultKind}) {
    const auto type = CStorageType(kind);
    if (type && type->bits == 32) return cpu.longPairBudget;
  }
  return cpu.pairBudget;
}

constexpr std::array<Language, 2> kLanguages{{
    {"basic", "Veltra BASIC", ".bas", Language::Target::CompilerAndDevice, OfferedTexts,
     DeclarationKeyword, BasicChecksNothing, MakeBasicProgram, BasicExpected, BasicTypes,
     BasicLeftOut, BasicForeseen, NoLimit},
    {"c", "C", ".c", Language::Target::Core, COfferedTexts, CTypeName, CheckCTexts, MakeCProgram,
     CExpectedValue, CTypes, CLeftOut, CForeseen, CpuBudget},
}};

}  // namespace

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

const CpuRow* CpuOfText(std::string_view name) {
  return name.empty() ? &CpuOf(kDefaultCpu) : FindCpu(name);
}

}  // namespace exprgen
