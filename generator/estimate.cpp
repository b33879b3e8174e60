// The estimate of a run (run.h): what it would make, worked out from its
// parameters without writing anything.

#include <span>
#include <utility>

#include "generator/error.h"
#include "generator/language.h"
#include "generator/pair_sources.h"
#include "generator/run.h"
#include "generator/run_plan.h"

namespace exprgen {
namespace {

// Counts the lines written to it, so the header writer can say how long the
// header is without a code output.
class LineCounter final : public RunOutput {
 public:
  void AddCodeLine(std::string_view line) override {
    ++lines;
    bytes += line.size() + 2;  // CR LF
  }
  void AddInfoLine(std::string_view) override {}
  void Clear(Output) override {}
  void HoldCode() override {}
  void ReleaseCode() override {}
  void CopyCode() override {}

  PairTotal lines = 0;
  PairTotal bytes = 0;
};

// How many of the first `visits` sweep steps of one operand land on 0, for a
// regular walk (positive increment, start not above end); -1 when the walk is
// not regular.  The walk repeats every `length` values.
struct ZeroVisits {
  PairTotal count = 0;
  std::uint64_t first = 0;   // the step of the first visit to 0
  std::uint64_t period = 0;  // the walk's length; 0 when 0 is never visited
  bool regular = false;
};

ZeroVisits SweepZeroVisits(const Sweep& sweep, bool ascending, PairTotal visits) {
  ZeroVisits zero;
  const OperandValues walk =
      OperandValues::Walk(sweep.start, sweep.end, sweep.increment, ascending);
  if (walk.Count() == 0) return zero;
  zero.regular = true;
  if (!walk.HoldsZero()) return zero;
  const std::uint64_t distance = ascending ? 0 - static_cast<std::uint64_t>(sweep.start)
                                           : static_cast<std::uint64_t>(sweep.end);
  zero.first = distance / static_cast<std::uint64_t>(sweep.increment);
  if (walk.Count() > UINT64_MAX) return zero;  // longer than any sweep: visited once at most
  zero.period = static_cast<std::uint64_t>(walk.Count());
  if (zero.first < visits) zero.count = (visits - 1 - zero.first) / zero.period + 1;
  return zero;
}

// Pairs of a sweep skipped for a zero operand.  The driving operand never
// comes round again within the run, so it meets 0 at one step at most; the
// other operand repeats with its own period.
PairTotal SweepSkips(const PairPlan& plan, bool ascending1, bool ascending2, PairTotal visits) {
  const ZeroVisits zero1 = SweepZeroVisits(plan.sweep1, ascending1, visits);
  const ZeroVisits zero2 = SweepZeroVisits(plan.sweep2, ascending2, visits);
  if (!zero1.regular || !zero2.regular) return 0;
  PairTotal skips = zero1.count + zero2.count;
  const bool oneDrives = &plan.Driving() == &plan.sweep1;
  const ZeroVisits& driving = oneDrives ? zero1 : zero2;
  const ZeroVisits& other = oneDrives ? zero2 : zero1;
  if (driving.count == 1 && other.count > 0 && driving.first >= other.first &&
      (driving.first - other.first) % other.period == 0) {
    --skips;  // both are 0 in the same pair
  }
  return skips;
}

// Runs no larger are walked pair by pair for the estimate, which is then exact.
constexpr PairTotal kWalkedPairs = PairTotal{1} << 16;

// Pairs a run leaves out, as far as they can be foreseen from where its
// operands meet 0 (a random run's are the expected number).
PairTotal ForeseenLeftOut(Language::Foreseen foreseen, const PairPlan& plan, const RunState& state,
                          bool ascending1, bool ascending2, PairTotal pairs) {
  using Foreseen = Language::Foreseen;
  if (foreseen == Foreseen::Nothing) return 0;
  const bool operand = foreseen == Foreseen::ZeroOperand;
  if (plan.pattern == Pattern::Sweep) {
    if (operand) return SweepSkips(plan, ascending1, ascending2, pairs);
    const ZeroVisits zero2 = SweepZeroVisits(plan.sweep2, ascending2, pairs);
    return zero2.regular ? zero2.count : 0;
  }
  const OperandValues values1 = ValuesOf(plan, plan.sweep1, state.Operand1Kind, ascending1, 1);
  const OperandValues values2 = ValuesOf(plan, plan.sweep2, state.Operand2Kind, ascending2, 2);
  const PairTotal count1 = values1.Count();
  const PairTotal count2 = values2.Count();
  const PairTotal zeros1 = operand && values1.HoldsZero() ? 1 : 0;
  const PairTotal zeros2 = values2.HoldsZero() ? 1 : 0;
  if (plan.pattern == Pattern::Random) {
    if (count1 == 0 || count2 == 0) return 0;
    // Near enough for "about": a pair is left out when a draw is 0.
    const long double miss = (1.0L - static_cast<long double>(zeros1) / count1) *
                             (1.0L - static_cast<long double>(zeros2) / count2);
    return static_cast<PairTotal>(static_cast<long double>(plan.randomPairs) * (1.0L - miss) +
                                  0.5L);
  }
  if (pairs == kTooMany) return 0;
  return zeros1 * count2 + zeros2 * count1 - zeros1 * zeros2;
}

// Every pair of a run small enough, as the run would visit it.  The walk
// stops at the planned count, never asking past it: a sweep whose driving
// increment is 0 fails only at its second pair.
PairTotal WalkedLeftOut(const Language& language, const TargetRow& target, PairPlan plan,
                        RunParameters& parameters, const RunState& state) {
  PairTotal planned = 0;
  const std::unique_ptr<PairSource> source = MakeSource(plan, parameters, state, planned);
  PairTotal leftOut = 0;
  for (PairTotal pair = 0; pair < planned && !source->Empty(); ++pair) {
    if (pair > 0) source->Advance();
    if (!language.leftOut(state, plan.pattern, source->Current1(), source->Current2(), target)
             .empty()) {
      ++leftOut;
    }
  }
  return leftOut;
}

}  // namespace

RunEstimate EstimateRun(RunParameters& parameters, const RunState& lastState) {
  RunEstimate estimate;
  RunState state = lastState;
  state.OperatorText = parameters.ParameterText(Param::Operator);
  const std::string operand1Type = parameters.ParameterText(Param::Operand1Type);
  const std::string operand2Type = parameters.ParameterText(Param::Operand2Type);
  const std::string resultType = parameters.ParameterText(Param::ResultType);
  MatchTypes(state, operand1Type, operand2Type, resultType,
             LanguageOf(parameters.ParameterText(Param::Language)).offered(Param::ResultType));
  PairPlan plan;
  RunSetup setup;
  try {
    const ProgramTarget target =
        CheckTarget(parameters, operand1Type, operand2Type, resultType, state.OperatorText);
    plan = ReadPlan(parameters, state, target);
    setup = ReadSetup(parameters, target, state, plan);
  } catch (const AppError& error) {
    estimate.error = error.Message();
    return estimate;
  }
  const Language& language = *setup.language;
  const TargetRow& target = *setup.program.target;
  const bool ascending1 = parameters.IsChecked(Flag::Ascending1);
  const bool ascending2 = parameters.IsChecked(Flag::Ascending2);

  MakeSource(plan, parameters, state, estimate.pairs);
  // A random run's draws depend on a seed that may not be chosen yet; a
  // listed run's pairs are all at hand, however many.
  const PairTotal leftOut =
      (estimate.pairs <= kWalkedPairs || plan.pattern == Pattern::List) &&
              plan.pattern != Pattern::Random
          ? WalkedLeftOut(language, target, plan, parameters, state)
          : ForeseenLeftOut(language.foreseenLeftOut(plan.pattern, state.OperatorText), plan, state,
                            ascending1, ascending2, estimate.pairs);
  const PairTotal written = estimate.pairs > leftOut ? estimate.pairs - leftOut : 0;
  estimate.pairsPerProgram = setup.pairsPerProgram;
  // Programs are filled with the pairs written.  A random run's left-out
  // pairs are only expected, so its count stays that of the pairs drawn: the
  // parts' names must not promise one program when the draws make two.
  const PairTotal filling =
      plan.pattern == Pattern::Random || language.target != Language::Target::Core ? estimate.pairs
                                                                                   : written;
  if (setup.pairsPerProgram > 0 && filling > setup.pairsPerProgram) {
    estimate.programs = (filling - 1) / setup.pairsPerProgram + 1;
  }

  LineCounter counter;
  const std::unique_ptr<ProgramText> program =
      language.writer(state, parameters, counter, setup.program);
  program->Header();
  const PairTotal headerBytes = counter.bytes;
  // Each program has its header and the lines that do not depend on its
  // pairs; the pairs' lines are counted as if in one program.
  const PairTotal fixed = counter.lines + program->BodyLines(0);
  if (written >= PairTotal{1} << 120 || estimate.programs >= PairTotal{1} << 64) {
    estimate.lines = kTooMany;
  } else {
    estimate.lines =
        estimate.programs * fixed + program->BodyLines(written) - program->BodyLines(0);
  }

  // A pair's lines vary in length with its values: pairs spread evenly over
  // the two ranges stand for all of them.
  PairTotal sampled = 0;
  PairTotal sampleBytes = 0;
  constexpr unsigned kSamples = 16;
  const auto spread = [](const Sweep& sweep, unsigned i) {
    if (sweep.start > sweep.end) return i % 2 == 0 ? sweep.start : sweep.end;
    const auto width = static_cast<PairTotal>(static_cast<std::uint64_t>(sweep.end) -
                                              static_cast<std::uint64_t>(sweep.start));
    const auto offset = static_cast<std::uint64_t>(width * (2 * i + 1) / (2 * kSamples));
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(sweep.start) + offset);
  };
  const auto listed = plan.pattern == Pattern::List
                          ? parameters.ListedPairs()
                          : std::span<const std::pair<std::int64_t, std::int64_t>>();
  for (unsigned i = 0; i < kSamples; ++i) {
    // A list's own pairs stand for it; its ranges play no part.
    const std::size_t at = listed.size() * (2 * i + 1) / (2 * kSamples);
    const std::int64_t value1 = listed.empty() ? spread(plan.sweep1, i) : listed[at].first;
    const std::int64_t value2 = listed.empty() ? spread(plan.sweep2, i) : listed[at].second;
    if (IsConstant(state.Operand1Kind)) SetConstantName(state.Operand1Name, value1);
    if (IsConstant(state.Operand2Kind)) SetConstantName(state.Operand2Name, value2);
    if (!language.leftOut(state, plan.pattern, value1, value2, target).empty()) continue;
    const PairTotal before = counter.bytes;
    program->Pair(value1, value2);
    ++sampled;
    sampleBytes += counter.bytes - before;
  }
  const PairTotal beforeEnd = counter.bytes;
  program->End();
  const PairTotal perProgram = headerBytes + counter.bytes - beforeEnd;
  const PairTotal pairBytes = sampled == 0 ? 0 : sampleBytes / sampled;
  if (estimate.lines == kTooMany || (pairBytes != 0 && written > kTooMany / 2 / pairBytes) ||
      estimate.programs > kTooMany / 2 / (perProgram + 1)) {
    estimate.bytes = kTooMany;
  } else {
    estimate.bytes = written * pairBytes + estimate.programs * perProgram;
  }
  return estimate;
}

std::string EstimateText(const RunEstimate& estimate) {
  if (!estimate.error.empty()) return estimate.error;
  constexpr PairTotal kLimit = PairTotal{1} << 63;
  if (estimate.pairs > kLimit) return "more than 2^63 pairs";
  std::string text =
      PairTotalText(estimate.pairs, true) + (estimate.pairs == 1 ? " pair" : " pairs");
  if (estimate.programs > 1) text += ", " + PairTotalText(estimate.programs, true) + " programs";
  if (estimate.lines <= kLimit) text += ", about " + PairTotalText(estimate.lines, true) + " lines";
  if (estimate.bytes <= kLimit) text += ", " + SizeText(estimate.bytes);
  return text;
}

}  // namespace exprgen
