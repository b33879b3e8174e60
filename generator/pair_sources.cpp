#include "generator/pair_sources.h"

#include <random>
#include <utility>

namespace exprgen {
namespace {

// The pairs a sweep visits: the larger of 1 and its pair count.
PairTotal SweepPairs(const PairPlan& plan) {
  if (plan.Driving().increment == 0) return 1;  // the run fails after its first pair
  const std::int32_t count = plan.Driving().PairCount();
  return count > 1 ? static_cast<PairTotal>(count) : 1;
}

// Two counts of at most 2^64 each can multiply to 2^128, one past what fits;
// such a grid is far past anything that could run, so it saturates.
PairTotal SaturatingProduct(PairTotal a, PairTotal b) {
  return a != 0 && b > kTooMany / a ? kTooMany : a * b;
}

// Both operands step together; the driving operand's pair count ends the run.
class SweepSource final : public PairSource {
 public:
  SweepSource(PairPlan& plan, RunParameters& parameters) : plan_(plan), parameters_(parameters) {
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
  PairPlan& plan_;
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

}  // namespace

OperandValues ValuesOf(const PairPlan& plan, const Sweep& sweep, OperandKind kind, bool ascending,
                       int operand) {
  if (operand == 2 && plan.unary) return OperandValues::Walk(0, 0, 1, true);
  if (plan.pattern == Pattern::Boundary) {
    if (operand == 2 && plan.countBelow > 0)
      return OperandValues::ShiftCounts(plan.countBelow, sweep.start, sweep.end, ascending);
    return OperandValues::Boundary(SizedKind(kind, plan.charIsSigned), sweep.start, sweep.end,
                                   ascending);
  }
  return OperandValues::Walk(sweep.start, sweep.end, sweep.increment, ascending, Unsigned64(kind));
}

std::unique_ptr<PairSource> MakeSource(PairPlan& plan, RunParameters& parameters,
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
  OperandValues values1 = ValuesOf(plan, plan.sweep1, state.Operand1Kind, ascending1, 1);
  OperandValues values2 = ValuesOf(plan, plan.sweep2, state.Operand2Kind, ascending2, 2);
  if (plan.pattern == Pattern::Random) {
    planned = plan.randomPairs;
    return std::make_unique<RandomSource>(std::move(values1), std::move(values2), plan.randomPairs,
                                          plan.seed);
  }
  planned = SaturatingProduct(values1.Count(), values2.Count());
  return std::make_unique<CrossSource>(std::move(values1), std::move(values2));
}

}  // namespace exprgen
