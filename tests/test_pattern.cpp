/*
 * Checks the operand values a pattern yields, plus the random draw, seed and pattern-name helpers.
 * The boundary tables are compared with lists rebuilt here from bit width and signedness, by one
 * helper for up to 32 bits and another for 64. Walks and clipped lists are read out through
 * Count() and At() and compared in order, so a wrong order fails as surely as a wrong value. Qword
 * values travel as int64_t with the same bits, so -1 in an expected list can mean 2^64 - 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "generator/error.h"
#include "generator/pattern.h"
#include "tests/support/temp_files.h"

namespace exprgen {
namespace {

using Values = std::vector<std::int64_t>;

// Use it on short lists only: Count() can reach 2^64, which the cast to uint64_t would turn into 0
// and so into an empty result.
Values All(const OperandValues& values) {
  Values out;
  for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(values.Count()); ++i) {
    out.push_back(values.At(i));
  }
  return out;
}

// The edges of an n-bit type worked out from their definition, independently
// of the table the generator keeps.
Values BoundaryRule(int bits, bool isSigned) {
  // For 8 bits this gives -128 to 127 signed and 0 to 255 unsigned. An unsigned width must stay
  // below 63, or the shift for the upper end no longer fits int64_t.
  const std::int64_t low = isSigned ? -(std::int64_t{1} << (bits - 1)) : 0;
  const std::int64_t high =
      isSigned ? (std::int64_t{1} << (bits - 1)) - 1 : (std::int64_t{1} << bits) - 1;
  // The set sorts the values and drops repeats, such as the 0 and 1 that the next loop adds again
  // for unsigned types.
  std::set<std::int64_t> values = {low, low + 1, high - 1, high};
  for (std::int64_t v = -2; v <= 2; ++v) {
    if (v >= low && v <= high) values.insert(v);
  }
  // Edges of the bytes below the top one. For 16 bits only s = 8 runs and adds 127, 128, 129, 255,
  // 256 and 257, with their negatives when signed; for 8 bits the loop does not run.
  for (int s = 8; s < bits; s += 8) {
    for (std::int64_t edge : {std::int64_t{1} << s, std::int64_t{1} << (s - 1)}) {
      for (std::int64_t v : {edge - 1, edge, edge + 1}) {
        values.insert(v);
        if (isSigned) values.insert(-v);
      }
    }
  }
  // The sign bit's place is an inner edge only for unsigned types: 127, 128, 129 for a byte. In a
  // signed type 2^(bits - 1) is already one past the upper end.
  if (!isSigned) {
    const std::int64_t edge = std::int64_t{1} << (bits - 1);
    values.insert({edge - 1, edge, edge + 1});
  }
  return Values(values.begin(), values.end());
}

TEST(BoundaryValues, FollowTheEdgesOfEachType) {
  struct Case {
    OperandKind kind;
    int bits;
    bool isSigned;
  };
  const Case cases[] = {
      {OperandKind::Byte, 8, false},           {OperandKind::SByte, 8, true},
      {OperandKind::Word, 16, false},          {OperandKind::SWord, 16, true},
      {OperandKind::Dword, 32, false},         {OperandKind::SDword, 32, true},
      {OperandKind::Float, 32, true},          {OperandKind::Constant, 32, false},
      {OperandKind::SignedConstant, 32, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const auto table = BoundaryValues(c.kind);
    EXPECT_EQ(Values(table.begin(), table.end()), BoundaryRule(c.bits, c.isSigned));
  }
  // Written out in full, so that this list does not depend on BoundaryRule.
  const auto sword = BoundaryValues(OperandKind::SWord);
  EXPECT_EQ(Values(sword.begin(), sword.end()),
            (Values{-32768, -32767, -257, -256, -255, -129, -128, -127, -2,    -1,   0,
                    1,      2,      127,  128,  129,  255,  256,  257,  32766, 32767}));
}

// The same rule at 64 bits, on the bits: a qword's values are held as
// uint64_t bits and come in unsigned order.
Values BoundaryRule64(bool isSigned) {
  // 2^63 has the bits of INT64_MIN, so top and top + 1 are the two lowest signed values, and top -
  // 2 and top - 1 the two highest.
  const std::uint64_t top = std::uint64_t{1} << 63;
  std::set<std::uint64_t> bits = {isSigned ? top : 0, isSigned ? top + 1 : 1,
                                  isSigned ? top - 2 : ~std::uint64_t{1},
                                  isSigned ? top - 1 : ~std::uint64_t{0}};
  for (std::uint64_t v : {0, 1, 2}) {
    bits.insert(v);
    // Negation modulo 2^64: 0 - 1 sets all 64 bits, which is -1 once cast to int64_t.
    if (isSigned) bits.insert(0 - v);
  }
  for (int s = 8; s < 64; s += 8) {
    for (std::uint64_t edge : {std::uint64_t{1} << s, std::uint64_t{1} << (s - 1)}) {
      for (std::uint64_t v : {edge - 1, edge, edge + 1}) {
        bits.insert(v);
        if (isSigned) bits.insert(0 - v);
      }
    }
  }
  if (!isSigned) bits.insert({top - 1, top, top + 1});
  Values values;
  for (std::uint64_t b : bits) values.push_back(static_cast<std::int64_t>(b));
  // The set is in unsigned order, where negative values come after INT64_MAX. That is right for a
  // qword, but a signed list must be sorted again after the cast.
  if (isSigned) std::sort(values.begin(), values.end());
  return values;
}

TEST(BoundaryValues, The64BitTypesHaveAnEdgeAtEveryByte) {
  for (const auto& [kind, isSigned] :
       {std::pair{OperandKind::Qword, false}, std::pair{OperandKind::SQword, true}}) {
    SCOPED_TRACE(isSigned);
    const auto table = BoundaryValues(kind);
    EXPECT_EQ(Values(table.begin(), table.end()), BoundaryRule64(isSigned));
  }
  // Clipped in the kind's own order: 2^63 .. 2^64 - 1 is a qword range.
  EXPECT_EQ(All(OperandValues::Boundary(OperandKind::Qword, INT64_MIN, -1, true)),
            (Values{INT64_MIN, INT64_MIN + 1, -2, -1}));
  // The range is 2^32 - 1 to 2^32 + 1, an edge and its two neighbours, listed downwards because
  // the last argument is false.
  EXPECT_EQ(All(OperandValues::Boundary(OperandKind::Qword, 4294967295, 4294967297, false)),
            (Values{4294967297, 4294967296, 4294967295}));
  EXPECT_EQ(All(OperandValues::Boundary(OperandKind::SQword, INT64_MIN, INT64_MIN + 1, true)),
            (Values{INT64_MIN, INT64_MIN + 1}));
  // A shift of a 64-bit value: its counts up to 63.
  EXPECT_EQ(All(OperandValues::ShiftCounts(64, 30, 100, true)),
            (Values{31, 32, 33, 39, 40, 41, 47, 48, 49, 55, 56, 57, 63}));
}

TEST(OperandValues, WalksAndBoundaryListsStayInTheirRange) {
  struct Case {
    const char* what;
    OperandValues values;
    Values expected;
  };
  // Each walk starts at the end it leaves from, so 1 to 10 by 4 is 1, 5, 9 upwards but 10, 6, 2
  // downwards. The 64-bit rows stop at or near the limit, where one more step would overflow.
  const Case cases[] = {
      {"ascending", OperandValues::Walk(1, 10, 4, true), {1, 5, 9}},
      {"descending starts at the end", OperandValues::Walk(1, 10, 4, false), {10, 6, 2}},
      {"one value", OperandValues::Walk(7, 7, 3, true), {7}},
      {"start above end", OperandValues::Walk(8, 7, 1, true), {}},
      {"top of the 64-bit range",
       OperandValues::Walk(INT64_MAX - 2, INT64_MAX, 2, true),
       {INT64_MAX - 2, INT64_MAX}},
      {"bottom of the 64-bit range",
       OperandValues::Walk(INT64_MIN, INT64_MIN + 3, 3, false),
       {INT64_MIN + 3, INT64_MIN}},
      {"clipped boundary",
       OperandValues::Boundary(OperandKind::Byte, 2, 200, true),
       {2, 127, 128, 129}},
      {"clipped boundary, descending",
       OperandValues::Boundary(OperandKind::SByte, -127, 1, false),
       {1, 0, -1, -2, -127}},
      {"no boundary in range", OperandValues::Boundary(OperandKind::Word, 1000, 1002, true), {}},
      // A qword walk reads its bits as unsigned: 2^64 - 3 .. 2^64 - 1.
      {"unsigned top of 64 bits", OperandValues::Walk(-3, -1, 1, true, true), {-3, -2, -1}},
      {"unsigned walk over 2^63",
       OperandValues::Walk(INT64_MAX, INT64_MIN, 1, false, true),
       {INT64_MIN, INT64_MAX}},
      {"unsigned from 0", OperandValues::Walk(0, -1, INT64_MAX, true, true), {0, INT64_MAX, -2}},
      {"unsigned start above end", OperandValues::Walk(-1, 0, 1, true, true), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(All(c.values), c.expected);
    const bool zero = std::find(c.expected.begin(), c.expected.end(), 0) != c.expected.end();
    EXPECT_EQ(c.values.HoldsZero(), zero);
  }
  // Counts past 2^64 are kept exactly, and no value is computed with overflow.
  const OperandValues full = OperandValues::Walk(INT64_MIN, INT64_MAX, 1, true);
  // 2^64 does not fit uint64_t, hence PairTotal; the last index, UINT64_MAX, still does.
  EXPECT_TRUE(full.Count() == PairTotal{1} << 64);
  EXPECT_EQ(full.At(UINT64_MAX), INT64_MAX);
  EXPECT_TRUE(full.HoldsZero());
  // A range around 0 is not enough, since the step must land on it: -5, -3, -1, 1 passes over 0,
  // while -4, -2, 0 hits it.
  EXPECT_FALSE(OperandValues::Walk(-5, 5, 2, true).HoldsZero());
  EXPECT_FALSE(OperandValues::Walk(-5, 5, 2, false).HoldsZero());
  EXPECT_TRUE(OperandValues::Walk(-4, 5, 2, true).HoldsZero());
}

TEST(DrawIndex, IsUniformOverTheRangeAndFixedBySeed) {
  // The standard fixes the 10000th output of a default-seeded mt19937_64, so
  // the draws cannot differ between standard libraries.
  std::mt19937_64 reference;
  reference.discard(9999);
  EXPECT_EQ(reference(), 9981545732273789042ull);

  // With a fixed seed the tallies are the same on each run, so the tolerance of 150 around 6000 /
  // 6 = 1000 cannot fail by chance.
  std::mt19937_64 random(42);
  std::map<std::uint64_t, int> seen;
  for (int i = 0; i < 6000; ++i) ++seen[DrawIndex(random, 6)];
  ASSERT_EQ(seen.size(), 6u);
  for (const auto& [index, times] : seen) EXPECT_NEAR(times, 1000, 150) << index;

  // A count of 2^64 takes the raw output; a count of 1 always gives 0.
  std::mt19937_64 a(7);
  // A twin engine with the same seed, which predicts the raw output that a gives next.
  std::mt19937_64 b(7);
  EXPECT_EQ(DrawIndex(a, PairTotal{1} << 64), b());
  EXPECT_EQ(DrawIndex(a, 1), 0u);
}

TEST(ParseSeed, TakesUnsigned64BitDecimals) {
  EXPECT_EQ(ParseSeed("0"), 0u);
  EXPECT_EQ(ParseSeed("  18446744073709551615"), UINT64_MAX);
  // The first text is 2^64, one past the maximum. Leading blanks are accepted above, but a
  // trailing one is an error, and the message quotes the text unchanged.
  for (const char* bad : {"18446744073709551616", "-1", "12 ", "0x10", "seed", ""}) {
    EXPECT_EQ(support::ErrorOf([&] { ParseSeed(bad); }),
              "'" + std::string(bad) + "' is not a valid seed");
  }
  // Blank text asks for a fresh seed, yet ParseSeed rejects "", so this question has to come
  // before parsing.
  EXPECT_TRUE(WantsFreshSeed(""));
  EXPECT_TRUE(WantsFreshSeed("   "));
  EXPECT_FALSE(WantsFreshSeed(" 1"));
  EXPECT_NE(FreshSeed(), FreshSeed());
}

TEST(PatternText, RoundTripsAndUnknownTextIsTheSweep) {
  for (Pattern p : {Pattern::Sweep, Pattern::Grid, Pattern::Boundary, Pattern::Random}) {
    EXPECT_EQ(PatternFromText(PatternText(p)), p);
  }
  // Matching is exact: a capital letter or a leading blank is enough to fall back to the sweep.
  for (const char* text : {"", "Grid", "spiral", " grid"}) {
    EXPECT_EQ(PatternFromText(text), Pattern::Sweep) << text;
  }
}

}  // namespace
}  // namespace exprgen
