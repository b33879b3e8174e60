// Delta debugging over pairs, on failures whose cause the table states (the
// pairs a trial needs), and the texts a reproducer is judged by.  Real
// compiler runs of the whole command are in test_sdcc_runs.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "generator/target.h"
#include "reduce/pair_reduction.h"
#include "reduce/reproducer.h"

namespace exprgen::reduce {
namespace {

using Indices = std::vector<std::size_t>;

// One row describes a failure that shows only when a trial holds every pair in needed. That list
// must be ascending, because std::includes requires sorted ranges; expected is compared element by
// element, so its order counts too.
struct ReductionCase {
  const char* name;
  std::size_t pairs;
  std::optional<std::size_t> anchor;
  Indices needed;  // a trial shows the failure when it holds all of these
  Indices expected;
  std::size_t maxTrials;  // a bound delta debugging keeps on cases this small
};

// With anchor 17 as the sole cause, one trial of {17} settles it, hence the bound of 1. With
// anchor 50 and cause {3, 50}, the anchor alone does not show the failure, so the search must find
// pair 3 while keeping 50 in each subset.
const ReductionCase kReductionCases[] = {
    {"the anchor alone, in one trial", 40, 17, {17}, {17}, 1},
    {"one pair without an anchor", 64, std::nullopt, {41}, {41}, 20},
    {"an earlier pair the anchor needs", 64, 50, {3, 50}, {3, 50}, 30},
    {"two pairs far apart, no anchor", 100, std::nullopt, {0, 99}, {0, 99}, 60},
    {"three pairs side by side", 30, std::nullopt, {10, 11, 12}, {10, 11, 12}, 60},
    {"a program of one pair", 1, std::nullopt, {0}, {0}, 1},
};

TEST(PairReduction, FindsTheFewestPairsThatStillFailInTheirOrder) {
  for (const ReductionCase& c : kReductionCases) {
    SCOPED_TRACE(c.name);
    std::set<Indices> tried;
    bool repeated = false;
    bool ordered = true;
    bool anchored = true;
    // Answers from the table instead of running a compiler, and records each subset. The flags
    // change one way only, so a single bad subset is still visible after the search ends.
    const TrialRun run = [&](std::span<const std::size_t> pairs) {
      const Indices subset(pairs.begin(), pairs.end());
      repeated = repeated || !tried.insert(subset).second;
      ordered = ordered && std::is_sorted(subset.begin(), subset.end());
      if (c.anchor)
        anchored = anchored && std::binary_search(subset.begin(), subset.end(), *c.anchor);
      return std::includes(subset.begin(), subset.end(), c.needed.begin(), c.needed.end())
                 ? Trial::Shows
                 : Trial::DoesNotShow;
    };
    const Reduction reduction = ReducePairs(c.pairs, c.anchor, run);
    EXPECT_EQ(reduction.pairs, c.expected);
    EXPECT_TRUE(reduction.reproduced);
    EXPECT_TRUE(reduction.minimal);
    EXPECT_FALSE(repeated) << "a subset was run twice";
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(anchored) << "a subset without the anchor cannot show it";
    EXPECT_LE(reduction.trials, c.maxTrials);
    // With no subset repeated, the set holds one entry per call, so its size is the number of
    // trials to be reported.
    EXPECT_EQ(reduction.trials, tried.size());
  }
}

TEST(PairReduction, AStopKeepsTheFewestSoFarAndAFailureThatDoesNotShowAgainKeepsAll) {
  // Stopped after the fourth trial: what showed last stands, not minimal.
  std::size_t trials = 0;
  // Pair 5 alone is the cause. The fifth call returns Stopped, so a result below 64 pairs must
  // come from cuts made in the first four trials, and pair 5 has to survive them.
  const Reduction stopped = ReducePairs(64, std::nullopt, [&](std::span<const std::size_t> p) {
    if (++trials > 4) return Trial::Stopped;
    return std::find(p.begin(), p.end(), 5u) != p.end() ? Trial::Shows : Trial::DoesNotShow;
  });
  EXPECT_FALSE(stopped.minimal);
  EXPECT_TRUE(stopped.reproduced);
  EXPECT_LT(stopped.pairs.size(), 64u);
  EXPECT_TRUE(std::binary_search(stopped.pairs.begin(), stopped.pairs.end(), 5u));

  // Nothing shows the failure here: {3} is tried, then all eight pairs, and the search gives up.
  const Reduction flaky =
      ReducePairs(8, 3, [](std::span<const std::size_t>) { return Trial::DoesNotShow; });
  EXPECT_FALSE(flaky.reproduced);
  EXPECT_FALSE(flaky.minimal);
  EXPECT_EQ(flaky.pairs.size(), 8u);
  EXPECT_EQ(flaky.trials, 2u) << "the anchor alone, then the whole program";
}

TEST(PairReduction, MessagesMatchWithTheirNumbersMasked) {
  // The first row differs in more than digits: program_003.c:57 and program.c:12 must mask to the
  // same text, so the part suffix may leave no trace. Wording and letter case still tell messages
  // apart.
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"program_003.c:57: error 9: FATAL Compiler Internal error in file 'gen.c' line number "
       "'1234'",
       "program.c:12: error 9: FATAL Compiler Internal error in file 'gen.c' line number '1234'",
       true},
      {"Stop at 0x0081AB: (104) Stack overflow", "Stop at 0x000FE0: (104) Stack overflow", true},
      {"Stop at 0x0081AB: (104) Stack overflow", "Stop at 0x0081AB: (102) Invalid instruction",
       false},
      {"error: Unbalanced stack", "error: unbalanced stack", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    EXPECT_EQ(MaskedQuote(c.a) == MaskedQuote(c.b), c.same) << MaskedQuote(c.a);
  }
}

// The standalone program computes as the program that failed wrote it: a
// literal operand in place, a constant of its type, with neither a
// declaration nor an assignment.
TEST(Reproducer, ALiteralOperandStandsInPlaceInTheStandaloneProgram) {
  // literal is 0 for no literal operand, 1 for the first and 2 for the second.
  struct Case {
    int literal;
    OperandKind kind1;
    OperandKind kind2;
    std::pair<std::int64_t, std::int64_t> pair;
    const char* declarations;
    const char* assignments;
    const char* expression;
  };
  // C reads -32768 as minus applied to 32768, which does not fit a 16-bit int and takes a wider
  // type; -32767 - 1 stays an int. The cast then gives the literal the type its variable would
  // have had.
  const Case cases[] = {
      {2,
       OperandKind::SWord,
       OperandKind::SWord,
       {100, -32768},
       "volatile int16_t a;\nint16_t r;\n",
       "a = 100;\n",
       "r = a / (int16_t)(-32767 - 1);"},
      {1,
       OperandKind::Dword,
       OperandKind::Byte,
       {4294967295, 3},
       "volatile uint8_t b;\nint16_t r;\n",
       "b = 3U;\n",
       "r = (uint32_t)4294967295UL / b;"},
      {0,
       OperandKind::SByte,
       OperandKind::SByte,
       {-128, 2},
       "volatile int8_t a;\nvolatile int8_t b;\nint16_t r;\n",
       "a = -128;\nb = 2;\n",
       "r = a / b;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    Computation computation;
    computation.target = FindTarget("z80");
    computation.kind1 = c.kind1;
    computation.kind2 = c.kind2;
    computation.result = OperandKind::SWord;
    computation.op = "/";
    // This marks the operands only: r is declared without volatile in each row.
    computation.volatileOperands = true;
    computation.literalOperand = c.literal;
    computation.pairs = {c.pair};
    EXPECT_EQ(DeclarationsC(computation), c.declarations);
    EXPECT_EQ(AssignmentsC(computation, 0), c.assignments);
    EXPECT_EQ(ExpressionC(computation, 0), c.expression);
    EXPECT_NE(StandaloneC(computation).find(c.expression), std::string::npos);
  }
}

TEST(Reproducer, ReadsTheStandaloneProgramsVerdictsFromItsLastLine) {
  // A last line counts only if it is made of verdict letters: garbage followed by PPF gives PPF,
  // while hello gives an empty string. A lone F needs no line end.
  const struct {
    const char* capture;
    const char* verdicts;
  } cases[] = {
      {"PF\r\n", "PF"},
      {"\x01\xff garbage\r\nPPF\r\n", "PPF"},  // a UART's stray byte before the first line end
      {"F", "F"},
      {"", ""},
      {"hello\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capture);
    EXPECT_EQ(Verdicts(c.capture), c.verdicts);
  }
}

}  // namespace
}  // namespace exprgen::reduce
