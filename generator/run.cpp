#include "generator/run.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "generator/error.h"
#include "generator/integer_text.h"
#include "generator/language.h"
#include "generator/pattern.h"
#include "generator/test_case.h"

namespace exprgen {
namespace {

// Sweep values wrap around in two's complement like the target's words; the
// arithmetic is done on the unsigned bit patterns so it never overflows.
std::int64_t WrapAdd(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t WrapSub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
// |INT64_MIN| is INT64_MIN itself.
std::int64_t WrapAbs(std::int64_t a) {
  return a < 0 ? WrapSub(0, a) : a;
}

struct Sweep {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t increment = 0;
  std::int64_t current = 0;
  std::int64_t span = 0;

  // A step past the far end lands exactly on the near end; the overshoot is dropped.
  void Step(bool ascending) {
    if (ascending) {
      current = WrapAdd(current, increment);
      if (current > end) current = start;
    } else {
      current = WrapSub(current, increment);
      if (current < start) current = end;
    }
  }

  // The pairs this operand calls for when it drives the sweep: the low 32 bits of
  // (end - start) / increment.
  std::int32_t PairCount() const {
    if (increment == 0) throw AppError("Division by zero");
    const std::int64_t length = WrapSub(end, start);
    const std::int64_t quotient = increment == -1 ? WrapSub(0, length) : length / increment;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(quotient));
  }
};

// Everything a run reads from the parameter texts, in the order it reads them.
struct RunPlan {
  Pattern pattern = Pattern::Sweep;
  Sweep sweep1;
  Sweep sweep2;
  std::uint64_t randomPairs = 0;
  bool freshSeed = true;
  std::uint64_t seed = 0;

  // A tie in span goes to operand 2.
  const Sweep& Driving() const { return sweep1.span > sweep2.span ? sweep1 : sweep2; }
};

std::int64_t ParseRangeText(RunParameters& parameters, Param param, bool uses64Bit) {
  const std::string text = parameters.ParameterText(param);
  return uses64Bit ? Parse64(text) : Parse32(text);
}

void RequirePositiveIncrement(const Sweep& sweep, int operand) {
  if (sweep.increment <= 0) {
    throw AppError("The increment of operand " + std::to_string(operand) +
                   " must be greater than 0");
  }
}

// Reads the increments, then start and end of operand 1 and of operand 2, then
// what the pattern needs; throws on the first text that does not do.
RunPlan ReadPlan(RunParameters& parameters, const RunState& state) {
  RunPlan plan;
  plan.sweep1.increment = Parse64(parameters.ParameterText(Param::Increment1));
  plan.sweep2.increment = Parse64(parameters.ParameterText(Param::Increment2));
  const bool wide1 = RangeUses64BitParse(state.Operand1Kind, 1);
  plan.sweep1.start = ParseRangeText(parameters, Param::Start1, wide1);
  plan.sweep1.end = ParseRangeText(parameters, Param::End1, wide1);
  const bool wide2 = RangeUses64BitParse(state.Operand2Kind, 2);
  plan.sweep2.start = ParseRangeText(parameters, Param::Start2, wide2);
  plan.sweep2.end = ParseRangeText(parameters, Param::End2, wide2);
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
    for (const auto& [sweep, operand] : {std::pair{&plan.sweep1, 1}, std::pair{&plan.sweep2, 2}}) {
      if (pairs > 0 && sweep->start > sweep->end) {
        throw AppError("Operand " + std::to_string(operand) +
                       " has no values to draw from: its start is above its end");
      }
    }
    const std::string seedText = parameters.ParameterText(Param::RandomSeed);
    plan.freshSeed = WantsFreshSeed(seedText);
    if (!plan.freshSeed) plan.seed = ParseSeed(seedText);
  }
  return plan;
}

// The pairs a sweep visits: the larger of 1 and its pair count.
PairTotal SweepPairs(const RunPlan& plan) {
  if (plan.Driving().increment == 0) return 1;  // the run fails after its first pair
  const std::int32_t count = plan.Driving().PairCount();
  return count > 1 ? static_cast<PairTotal>(count) : 1;
}

OperandValues ValuesOf(const RunPlan& plan, const Sweep& sweep, OperandKind kind, bool ascending) {
  if (plan.pattern == Pattern::Boundary) {
    return OperandValues::Boundary(kind, sweep.start, sweep.end, ascending);
  }
  return OperandValues::Walk(sweep.start, sweep.end, sweep.increment, ascending);
}

// Where a run's pairs come from.  Current() is the pair to write; Advance()
// moves to the next one and says whether there is one.
class PairSource {
 public:
  virtual ~PairSource() = default;
  virtual bool Empty() const { return false; }
  virtual std::int64_t Current1() const = 0;
  virtual std::int64_t Current2() const = 0;
  virtual bool Advance() = 0;
};

// Both operands step together; the driving operand's pair count ends the run.
class SweepSource final : public PairSource {
 public:
  SweepSource(RunPlan& plan, RunParameters& parameters) : plan_(plan), parameters_(parameters) {
    plan_.sweep1.current =
        parameters.IsChecked(Flag::Ascending1) ? plan_.sweep1.start : plan_.sweep1.end;
    plan_.sweep2.current =
        parameters.IsChecked(Flag::Ascending2) ? plan_.sweep2.start : plan_.sweep2.end;
  }
  std::int64_t Current1() const override { return plan_.sweep1.current; }
  std::int64_t Current2() const override { return plan_.sweep2.current; }
  bool Advance() override {
    // Directions are read before every step, so a flipped flag takes effect at once.
    plan_.sweep1.Step(parameters_.IsChecked(Flag::Ascending1));
    plan_.sweep2.Step(parameters_.IsChecked(Flag::Ascending2));
    pairs_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(pairs_) + 1u);
    return plan_.Driving().PairCount() > pairs_;
  }

 private:
  RunPlan& plan_;
  RunParameters& parameters_;
  std::int32_t pairs_ = 0;
};

// Every value of operand 1 crossed with every value of operand 2, operand 1 outside.
class CrossSource final : public PairSource {
 public:
  CrossSource(OperandValues values1, OperandValues values2)
      : values1_(std::move(values1)), values2_(std::move(values2)) {}
  bool Empty() const override { return values1_.Count() == 0 || values2_.Count() == 0; }
  std::int64_t Current1() const override { return values1_.At(index1_); }
  std::int64_t Current2() const override { return values2_.At(index2_); }
  bool Advance() override {
    if (++index2_ < values2_.Count()) return true;
    index2_ = 0;
    return ++index1_ < values1_.Count();
  }

 private:
  OperandValues values1_;
  OperandValues values2_;
  std::uint64_t index1_ = 0;
  std::uint64_t index2_ = 0;
};

// A fixed number of pairs, each operand drawn from the values its grid walk visits.
class RandomSource final : public PairSource {
 public:
  RandomSource(OperandValues values1, OperandValues values2, std::uint64_t pairs,
               std::uint64_t seed)
      : values1_(std::move(values1)), values2_(std::move(values2)), left_(pairs), random_(seed) {
    if (left_ > 0) Draw();
  }
  bool Empty() const override { return left_ == 0; }
  std::int64_t Current1() const override { return current1_; }
  std::int64_t Current2() const override { return current2_; }
  bool Advance() override {
    if (--left_ == 0) return false;
    Draw();
    return true;
  }

 private:
  void Draw() {
    current1_ = values1_.At(DrawIndex(random_, values1_.Count()));
    current2_ = values2_.At(DrawIndex(random_, values2_.Count()));
  }

  OperandValues values1_;
  OperandValues values2_;
  std::uint64_t left_;
  std::mt19937_64 random_;
  std::int64_t current1_ = 0;
  std::int64_t current2_ = 0;
};

// The pairs the parameters list, as they are.
class ListSource final : public PairSource {
 public:
  explicit ListSource(std::span<const std::pair<std::int64_t, std::int64_t>> pairs)
      : pairs_(pairs) {}
  bool Empty() const override { return pairs_.empty(); }
  std::int64_t Current1() const override { return pairs_[index_].first; }
  std::int64_t Current2() const override { return pairs_[index_].second; }
  bool Advance() override { return ++index_ < pairs_.size(); }

 private:
  std::span<const std::pair<std::int64_t, std::int64_t>> pairs_;
  std::size_t index_ = 0;
};

// Keeps the code output held for the sweep and releases it on every way out,
// an error included, so the window redraws again.
class CodeHold {
 public:
  explicit CodeHold(RunOutput& output) : output_(output) { output_.HoldCode(); }
  ~CodeHold() {
    if (held_) output_.ReleaseCode();
  }
  CodeHold(const CodeHold&) = delete;
  CodeHold& operator=(const CodeHold&) = delete;

  void Release() {
    held_ = false;
    output_.ReleaseCode();
  }

 private:
  RunOutput& output_;
  bool held_ = true;
};

void SetConstantName(std::string& name, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  name.assign(digits, result.ptr);
}

std::string Decimal(PairTotal value) {
  char digits[40];
  char* first = digits + sizeof digits;
  do {
    *--first = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  return std::string(first, digits + sizeof digits);
}

std::string Grouped(PairTotal value) {
  const std::string digits = Decimal(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

constexpr PairTotal kTooMany = ~PairTotal{0};

// Two counts of at most 2^64 each can multiply to 2^128, one past what fits;
// such a grid is far past anything that could run, so it saturates.
PairTotal SaturatingProduct(PairTotal a, PairTotal b) {
  return a != 0 && b > kTooMany / a ? kTooMany : a * b;
}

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
PairTotal SweepSkips(const RunPlan& plan, bool ascending1, bool ascending2, PairTotal visits) {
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

// Everything a run reads beyond the plan, once its types are resolved: the
// language, what the programs are written for, and how many pairs one holds.
struct RunSetup {
  const Language* language = nullptr;
  ProgramSetup program;
  std::uint64_t pairsPerProgram = 0;  // 0: one program
};

// The language and core are looked up once, and their checks come before the
// ranges are read, so a text the language cannot write is the error the user
// sees first.
ProgramTarget CheckTarget(RunParameters& parameters, std::string_view type1, std::string_view type2,
                          std::string_view result, std::string_view op) {
  const std::string language = parameters.ParameterText(Param::Language);
  ProgramTarget target = TargetOf(language, parameters.ParameterText(Param::Cpu));
  target.Check(type1, type2, result, op);
  return target;
}

RunSetup ReadSetup(RunParameters& parameters, const ProgramTarget& target, const RunState& state,
                   const RunPlan& plan) {
  RunSetup setup;
  setup.language = target.language;
  setup.program.pattern = plan.pattern;
  setup.program.seed = plan.seed;
  setup.program.cpu = &target.Core();
  setup.program.volatileOperands = parameters.IsChecked(Flag::VolatileOperands);
  const std::string perProgram = parameters.ParameterText(Param::PairsPerProgram);
  if (perProgram.empty()) {
    setup.pairsPerProgram = target.language->pairsPerProgram(state, setup.program);
  } else {
    const auto value = TryParse64(perProgram);
    if (!value || *value < 0) {
      throw AppError("'" + perProgram + "' is not a valid number of pairs per program");
    }
    setup.pairsPerProgram = static_cast<std::uint64_t>(*value);
  }
  return setup;
}

std::unique_ptr<PairSource> MakeSource(RunPlan& plan, RunParameters& parameters,
                                       const RunState& state, PairTotal& planned) {
  if (plan.pattern == Pattern::Sweep) {
    planned = SweepPairs(plan);
    return std::make_unique<SweepSource>(plan, parameters);
  }
  if (plan.pattern == Pattern::List) {
    const auto pairs = parameters.ListedPairs();
    planned = pairs.size();
    return std::make_unique<ListSource>(pairs);
  }
  const bool ascending1 = parameters.IsChecked(Flag::Ascending1);
  const bool ascending2 = parameters.IsChecked(Flag::Ascending2);
  OperandValues values1 = ValuesOf(plan, plan.sweep1, state.Operand1Kind, ascending1);
  OperandValues values2 = ValuesOf(plan, plan.sweep2, state.Operand2Kind, ascending2);
  if (plan.pattern == Pattern::Random) {
    planned = plan.randomPairs;
    return std::make_unique<RandomSource>(std::move(values1), std::move(values2), plan.randomPairs,
                                          plan.seed);
  }
  planned = SaturatingProduct(values1.Count(), values2.Count());
  return std::make_unique<CrossSource>(std::move(values1), std::move(values2));
}

// "12 pairs left out: undefined in C"; "1 pair left out: a zero operand".
std::string LeftOutLine(PairTotal pairs, std::string_view reason) {
  std::string line = Decimal(pairs);
  line.append(pairs == 1 ? " pair left out: " : " pairs left out: ").append(reason);
  return line;
}

}  // namespace

void GenerationRun(RunParameters& parameters, RunOutput& output, RunState& state,
                   StopFlags& flags) {
  flags.CloseRequested = false;
  flags.CancelRequested = false;
  output.Clear(Output::Code);
  output.Clear(Output::Info);

  state.OperatorText = parameters.ParameterText(Param::Operator);
  const std::string operand1Type = parameters.ParameterText(Param::Operand1Type);
  const std::string operand2Type = parameters.ParameterText(Param::Operand2Type);
  const std::string resultType = parameters.ParameterText(Param::ResultType);
  ResolveTypes(state, output, operand1Type, operand2Type, resultType);
  const ProgramTarget target =
      CheckTarget(parameters, operand1Type, operand2Type, resultType, state.OperatorText);
  const Language& language = *target.language;

  RunPlan plan = ReadPlan(parameters, state);
  if (plan.pattern == Pattern::Random) {
    if (plan.freshSeed) plan.seed = FreshSeed();
    output.AddInfoLine("Random seed " + std::to_string(plan.seed));
  }
  const RunSetup setup = ReadSetup(parameters, target, state, plan);

  const std::unique_ptr<ProgramText> program =
      language.writer(state, parameters, output, setup.program);
  program->Header();

  PairTotal planned = 0;
  const std::unique_ptr<PairSource> source = MakeSource(plan, parameters, state, planned);
  output.PairsPlanned(planned);

  CodeHold hold(output);
  std::uint64_t visited = 0;
  std::uint64_t inProgram = 0;
  PairTotal leftOut = 0;
  std::string_view leftOutReason;
  if (!source->Empty()) {
    for (;;) {
      const std::int64_t value1 = source->Current1();
      const std::int64_t value2 = source->Current2();
      if (IsConstant(state.Operand1Kind)) SetConstantName(state.Operand1Name, value1);
      if (IsConstant(state.Operand2Kind)) SetConstantName(state.Operand2Name, value2);
      const std::string_view reason = language.leftOut(state, plan.pattern, value1, value2);
      if (reason.empty()) {
        program->Pair(value1, value2);
      } else {
        ++leftOut;
        leftOutReason = reason;
      }
      output.PairDone(++visited);

      const bool more = source->Advance();
      if (flags.CloseRequested || flags.CancelRequested || !more) break;
      if (setup.pairsPerProgram > 0 && ++inProgram == setup.pairsPerProgram) {
        program->End();
        output.NextProgram();
        program->Header();
        inProgram = 0;
      }
    }
  }

  program->End();
  hold.Release();
  if (flags.CloseRequested) return;

  output.CopyCode();
  output.AddInfoLine(std::to_string(visited) + " Expressions");
  output.AddInfoLine("The test program is now in the clipboard");
  // So that the count and the program agree for whoever reads both.
  if (flags.CancelRequested && PairTotal{visited} < planned) {
    output.AddInfoLine("Cancelled after pair " + std::to_string(visited) + " of " +
                       Decimal(planned));
  }
  if (leftOut > 0) output.AddInfoLine(LeftOutLine(leftOut, leftOutReason));
}

namespace {

// Runs no larger are walked pair by pair for the estimate, which is then exact.
constexpr PairTotal kWalkedPairs = PairTotal{1} << 16;

// Pairs a run leaves out, as far as they can be foreseen from where its
// operands meet 0 (a random run's are the expected number).
PairTotal ForeseenLeftOut(Language::Foreseen foreseen, const RunPlan& plan, const RunState& state,
                          bool ascending1, bool ascending2, PairTotal pairs) {
  using Foreseen = Language::Foreseen;
  if (foreseen == Foreseen::Nothing) return 0;
  const bool operand = foreseen == Foreseen::ZeroOperand;
  if (plan.pattern == Pattern::Sweep) {
    if (operand) return SweepSkips(plan, ascending1, ascending2, pairs);
    const ZeroVisits zero2 = SweepZeroVisits(plan.sweep2, ascending2, pairs);
    return zero2.regular ? zero2.count : 0;
  }
  const OperandValues values1 = ValuesOf(plan, plan.sweep1, state.Operand1Kind, ascending1);
  const OperandValues values2 = ValuesOf(plan, plan.sweep2, state.Operand2Kind, ascending2);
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
PairTotal WalkedLeftOut(const Language& language, RunPlan plan, RunParameters& parameters,
                        const RunState& state) {
  PairTotal planned = 0;
  const std::unique_ptr<PairSource> source = MakeSource(plan, parameters, state, planned);
  PairTotal leftOut = 0;
  for (PairTotal pair = 0; pair < planned && !source->Empty(); ++pair) {
    if (pair > 0) source->Advance();
    if (!language.leftOut(state, plan.pattern, source->Current1(), source->Current2()).empty()) {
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
  MatchTypes(state, operand1Type, operand2Type, resultType);
  RunPlan plan;
  RunSetup setup;
  try {
    const ProgramTarget target =
        CheckTarget(parameters, operand1Type, operand2Type, resultType, state.OperatorText);
    plan = ReadPlan(parameters, state);
    setup = ReadSetup(parameters, target, state, plan);
  } catch (const AppError& error) {
    estimate.error = error.Message();
    return estimate;
  }
  const Language& language = *setup.language;
  const bool ascending1 = parameters.IsChecked(Flag::Ascending1);
  const bool ascending2 = parameters.IsChecked(Flag::Ascending2);

  MakeSource(plan, parameters, state, estimate.pairs);
  // A random run's draws depend on a seed that may not be chosen yet; a
  // listed run's pairs are all at hand, however many.
  const PairTotal leftOut =
      (estimate.pairs <= kWalkedPairs || plan.pattern == Pattern::List) &&
              plan.pattern != Pattern::Random
          ? WalkedLeftOut(language, plan, parameters, state)
          : ForeseenLeftOut(language.foreseenLeftOut(plan.pattern, state.OperatorText), plan, state,
                            ascending1, ascending2, estimate.pairs);
  const PairTotal written = estimate.pairs > leftOut ? estimate.pairs - leftOut : 0;
  estimate.pairsPerProgram = setup.pairsPerProgram;
  if (setup.pairsPerProgram > 0 && estimate.pairs > setup.pairsPerProgram) {
    estimate.programs = (estimate.pairs - 1) / setup.pairsPerProgram + 1;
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
    if (!language.leftOut(state, plan.pattern, value1, value2).empty()) continue;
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
  std::string text = Grouped(estimate.pairs) + (estimate.pairs == 1 ? " pair" : " pairs");
  if (estimate.programs > 1) text += ", " + Grouped(estimate.programs) + " programs";
  if (estimate.lines <= kLimit) text += ", about " + Grouped(estimate.lines) + " lines";
  if (estimate.bytes <= kLimit) text += ", " + SizeText(estimate.bytes);
  return text;
}

namespace {

// "0.4 s", "12 s", "3 min 5 s", "2 h 10 min", "3 d 4 h".
std::string DurationText(double seconds) {
  char text[48];
  if (!(seconds >= 0)) seconds = 0;
  if (seconds < 10) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
  }
  const auto whole = static_cast<std::uint64_t>(std::min(seconds, 1e15) + 0.5);
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%llu s", static_cast<unsigned long long>(whole));
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%llu min %llu s", static_cast<unsigned long long>(whole / 60),
                  static_cast<unsigned long long>(whole % 60));
  } else if (whole < 86400) {
    std::snprintf(text, sizeof text, "%llu h %llu min",
                  static_cast<unsigned long long>(whole / 3600),
                  static_cast<unsigned long long>(whole % 3600 / 60));
  } else {
    std::snprintf(text, sizeof text, "%llu d %llu h",
                  static_cast<unsigned long long>(whole / 86400),
                  static_cast<unsigned long long>(whole % 86400 / 3600));
  }
  return text;
}

}  // namespace

std::string ProgressText(PairTotal done, PairTotal total, double elapsedSeconds) {
  std::string text =
      Grouped(done) + " of " + Grouped(total) + " pairs, " + DurationText(elapsedSeconds);
  // The pairs so far set the pace of the rest; before the first there is none.
  if (done > 0 && done < total) {
    const long double left = static_cast<long double>(elapsedSeconds) *
                             static_cast<long double>(total - done) /
                             static_cast<long double>(done);
    text += ", about " +
            DurationText(static_cast<double>(std::min(left, static_cast<long double>(1e15)))) +
            " left";
  }
  return text;
}

std::string SizeText(PairTotal bytes) {
  if (bytes < 1000) return Decimal(bytes) + (bytes == 1 ? " byte" : " bytes");
  constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
  long double value = static_cast<long double>(bytes);
  std::size_t unit = 0;
  for (value /= 1000; value >= 999.95L && unit + 1 < std::size(kUnits); value /= 1000) ++unit;
  char text[64];
  std::snprintf(text, sizeof text, value < 99.95L ? "%.1Lf %s" : "%.0Lf %s", value, kUnits[unit]);
  return text;
}

std::string PairTotalText(PairTotal value, bool grouped) {
  return grouped ? Grouped(value) : Decimal(value);
}

}  // namespace exprgen
