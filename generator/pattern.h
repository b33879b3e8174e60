#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "generator/environment.h"
#include "generator/vocabulary.h"

namespace exprgen {

// How a run chooses its operand pairs.  The sweep steps both operands together
// (one diagonal walk); grid, boundary and random cross two lists of values;
// a list takes the pairs its environment lists (RunParameters::ListedPairs),
// such as the failures of a check.
enum class Pattern { Sweep, Grid, Boundary, Random, List };

// "sweep", "grid", "boundary", "random" or "list"; any other text, the empty
// text of an older settings file included, is the sweep.
Pattern PatternFromText(std::string_view text);
std::string_view PatternText(Pattern pattern);

// The values of a kind's range where multi-byte arithmetic breaks (carries
// between bytes, sign edges, the ends of the range), ascending.
std::span<const std::int64_t> BoundaryValues(OperandKind kind);

// The values one operand takes in a grid, a boundary or a random run.
class OperandValues {
 public:
  // From start up to end by increment (increment > 0), the last value never
  // past end; from end down to start when not ascending.  Empty when start is
  // above end: as unsigned values where asUnsigned says (a qword's bits).
  static OperandValues Walk(std::int64_t start, std::int64_t end, std::int64_t increment,
                            bool ascending, bool asUnsigned = false);
  // The kind's boundary values within start..end, in the walk's direction.
  static OperandValues Boundary(OperandKind kind, std::int64_t start, std::int64_t end,
                                bool ascending);
  // A shift's counts where shifting breaks (0, 1, and each byte edge and its
  // neighbours: 7, 8, 9, 15, 16, 17, ...), below countBelow and within
  // start..end, in the walk's direction.
  static OperandValues ShiftCounts(int countBelow, std::int64_t start, std::int64_t end,
                                   bool ascending);

  PairTotal Count() const { return count_; }
  std::int64_t At(std::uint64_t index) const;
  bool HoldsZero() const;

 private:
  PairTotal count_ = 0;
  // A walk: first + index * step, in wrap-around arithmetic.
  std::int64_t first_ = 0;
  std::int64_t step_ = 0;
  bool unsigned_ = false;
  // A list, when not empty.
  std::vector<std::int64_t> list_;
};

// An index drawn uniformly from [0, count), count >= 1, from the generator's raw
// 64-bit output: outputs at or above the largest multiple of count that fits in
// 2^64 are drawn again, the rest are taken modulo count.  The standard fixes
// mt19937_64's output for a seed, so a seed gives the same draws everywhere.
std::uint64_t DrawIndex(std::mt19937_64& random, PairTotal count);

// A seed text: decimal digits after optional leading blanks, 0 to 2^64 - 1.
// Throws AppError "'<text>' is not a valid seed".
std::uint64_t ParseSeed(std::string_view text);
// A seed taken from the clock, for an empty seed text.
std::uint64_t FreshSeed();
// True when the seed text asks for a fresh seed (empty or blanks only).
bool WantsFreshSeed(std::string_view text);

}  // namespace exprgen
