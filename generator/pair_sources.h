#pragma once

// Where a run's pairs come from, one source per pattern: the sweep steps both
// operands together, the grid and the boundary pattern cross two lists of
// values, the random pattern draws from them, and a list gives its pairs as
// they are.

#include <memory>

#include "generator/environment.h"
#include "generator/pattern.h"
#include "generator/run_plan.h"
#include "generator/vocabulary.h"

namespace exprgen {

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

// Past what any run could visit: a pair total that does not fit.
inline constexpr PairTotal kTooMany = ~PairTotal{0};

// The values a grid, boundary or random run takes an operand from.
OperandValues ValuesOf(const PairPlan& plan, const Sweep& sweep, OperandKind kind, bool ascending,
                       int operand);

// The plan's source, and in planned how many pairs it gives.  A sweep reads
// its directions anew at every step.
std::unique_ptr<PairSource> MakeSource(PairPlan& plan, RunParameters& parameters,
                                       const RunState& state, PairTotal& planned);

}  // namespace exprgen
