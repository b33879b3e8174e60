/*
 * Turns the parameter texts into a plan of operand pairs and a setup for the programs that hold
 * them, throwing AppError itself for values that do not do. ReadPlan needs the operator text and
 * operand kinds already in state, since they decide which texts are read and how. ReadSetup copies
 * the pattern and seed from the plan, so a fresh seed must be filled in between the two calls.
 */
#include "generator/run_plan.h"

#include <charconv>
#include <tuple>
#include <utility>

#include "generator/error.h"
#include "generator/integer_text.h"
#include "generator/operator.h"

namespace exprgen {
namespace {

// An unsigned 64-bit value comes back as its bit pattern, so 2^64 - 1 is held as -1. Code that
// compares such values has to cast them to unsigned first.
std::int64_t ParseRangeText(RunParameters& parameters, Param param, OperandKind kind, int operand) {
  const std::string text = parameters.ParameterText(param);
  if (Unsigned64(kind)) return ParseBits64(text);
  return RangeUses64BitParse(kind, operand) ? Parse64(text) : Parse32(text);
}

void RequirePositiveIncrement(const Sweep& sweep, int operand) {
  if (sweep.increment <= 0) {
    throw AppError("The increment of operand " + std::to_string(operand) +
                   " must be greater than 0");
  }
}

}  // namespace

ProgramTarget CheckTarget(RunParameters& parameters, std::string_view type1, std::string_view type2,
                          std::string_view result, std::string_view op) {
  const std::string language = parameters.ParameterText(Param::Language);
  ProgramTarget target = TargetOf(language, parameters.ParameterText(Param::Cpu));
  target.Check(type1, type2, result, op, parameters.ParameterText(Param::Form),
               parameters.ParameterText(Param::LiteralOperand));
  return target;
}

RunSetup ReadSetup(RunParameters& parameters, const ProgramTarget& target, const RunState& state,
                   const PairPlan& plan) {
  RunSetup setup;
  setup.language = target.language;
  setup.program.pattern = plan.pattern;
  setup.program.seed = plan.seed;
  setup.program.target = &target.Target();
  // The pointer is dereferenced just below, so the text must be empty or name a form by the time
  // this runs.
  setup.program.form = FormOfText(parameters.ParameterText(Param::Form));
  // A table's operands are volatile: nothing is left to fold.
  setup.program.volatileOperands =
      parameters.IsChecked(Flag::VolatileOperands) || setup.program.form->pairsInTable;
  // A unary operator has no operand 2 to write in place (the run notes it).
  const LiteralOperand* literal =
      LiteralOperandOfText(parameters.ParameterText(Param::LiteralOperand));
  if (literal != nullptr && !(plan.unary && literal->operand == 2))
    setup.program.literalOperand = literal->operand;
  setup.program.fullWidthPrint = parameters.IsChecked(Flag::FullWidthPrint);
  const std::string perProgram = parameters.ParameterText(Param::PairsPerProgram);
  if (perProgram.empty()) {
    // The language works out its own limit from the setup, so the fields above have to be filled
    // first.
    setup.pairsPerProgram = target.language->pairsPerProgram(state, setup.program);
  } else {
    const auto value = TryParse64(perProgram);
    // A negative number would turn into a huge limit in the unsigned cast below. 0 is accepted and
    // means one program without a limit.
    if (!value || *value < 0) {
      throw AppError("'" + perProgram + "' is not a valid number of pairs per program");
    }
    setup.pairsPerProgram = static_cast<std::uint64_t>(*value);
  }
  return setup;
}

PairPlan ReadPlan(RunParameters& parameters, const RunState& state, const ProgramTarget& target) {
  PairPlan plan;
  const OperatorRow* row = target.language->OfferedOperator(state.OperatorText);
  plan.unary = row != nullptr && row->Unary();
  const CModel& model = target.Target().c;
  plan.charIsSigned = model.charIsSigned;
  if (row != nullptr && row->Shifts()) {
    const auto stored = CStorageType(state.Operand1Kind, model);
    // The width is that of the promoted type: where int has 16 bits, an 8-bit operand 1 gives 16,
    // so counts 0 to 15 are valid. Without a C storage type it stays 0.
    if (stored) plan.countBelow = Promoted(*stored, model).bits;
  }
  plan.sweep1.increment = Parse64(parameters.ParameterText(Param::Increment1));
  // Operand 2 of a unary operator keeps start and end at 0, and the increment of 1 passes the
  // check for grid and random runs below.
  plan.sweep2.increment = plan.unary ? 1 : Parse64(parameters.ParameterText(Param::Increment2));
  plan.sweep1.start = ParseRangeText(parameters, Param::Start1, state.Operand1Kind, 1);
  plan.sweep1.end = ParseRangeText(parameters, Param::End1, state.Operand1Kind, 1);
  if (!plan.unary) {
    plan.sweep2.start = ParseRangeText(parameters, Param::Start2, state.Operand2Kind, 2);
    plan.sweep2.end = ParseRangeText(parameters, Param::End2, state.Operand2Kind, 2);
  }
  // The spans decide which operand drives the sweep: -128..127 gives 128 + 127 = 255 and wins over
  // 0..100 with 100. A unary operator's operand 2 has span 0, so operand 1 drives unless its own
  // range is 0..0.
  plan.sweep1.span = WrapAdd(WrapAbs(plan.sweep1.end), WrapAbs(plan.sweep1.start));
  plan.sweep2.span = WrapAdd(WrapAbs(plan.sweep2.end), WrapAbs(plan.sweep2.start));

  plan.pattern = PatternFromText(parameters.ParameterText(Param::Pattern));
  if (plan.pattern == Pattern::List && parameters.ListedPairs().empty()) {
    throw AppError(
        "The list pattern writes the pairs that a check report lists, and none are listed");
  }
  if (plan.pattern == Pattern::Grid || plan.pattern == Pattern::Random) {
    RequirePositiveIncrement(plan.sweep1, 1);
    RequirePositiveIncrement(plan.sweep2, 2);
  }
  if (plan.pattern == Pattern::Random) {
    const std::string pairsText = parameters.ParameterText(Param::RandomPairs);
    const std::int64_t pairs = Parse64(pairsText);
    if (pairs < 0) throw AppError("'" + pairsText + "' is not a valid pair count");
    plan.randomPairs = static_cast<std::uint64_t>(pairs);
    for (const auto& [sweep, operand, kind] : {std::tuple{&plan.sweep1, 1, state.Operand1Kind},
                                               std::tuple{&plan.sweep2, 2, state.Operand2Kind}}) {
      // Unsigned 64-bit bounds are compared as unsigned: an end of 2^63 is held as INT64_MIN, and
      // a signed test would put a start of 1 above it. A run of 0 pairs draws nothing, so its
      // ranges may be empty.
      const bool above = Unsigned64(kind) ? static_cast<std::uint64_t>(sweep->start) >
                                                static_cast<std::uint64_t>(sweep->end)
                                          : sweep->start > sweep->end;
      if (pairs > 0 && above) {
        throw AppError("Operand " + std::to_string(operand) +
                       " has no values to draw from: its start is above its end");
      }
    }
    const std::string seedText = parameters.ParameterText(Param::RandomSeed);
    plan.freshSeed = WantsFreshSeed(seedText);
    // When a fresh seed is wanted, seed stays 0 here and the caller draws it.
    if (!plan.freshSeed) plan.seed = ParseSeed(seedText);
  }
  return plan;
}

void SetConstantName(std::string& name, std::int64_t value) {
  char digits[24];
  // The longest value, INT64_MIN, takes 20 characters, so 24 are enough and the conversion cannot
  // fail. to_chars writes no terminator, hence the end pointer in assign.
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  name.assign(digits, result.ptr);
}

}  // namespace exprgen
