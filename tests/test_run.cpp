/*
 * Runs the program generator against a recording environment and checks the code lines, info
 * lines, events and copied text that it leaves behind. The tests lay parameter texts and direction
 * flags over a set of defaults, run, and read the operand pairs back out of the generated print
 * lines to compare them with expected walks. Replacing the environment restores its defaults and
 * drops old recordings and hooks, so in a loop it comes before the case's own settings. Hooks
 * called after a line or a pair let a test cancel, close or change direction in the middle of a
 * run. Further tests hold the estimate made beforehand against the real run and check how progress
 * and sizes are worded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "generator/error.h"
#include "generator/header.h"
#include "generator/run.h"
#include "tests/support/recording_environment.h"
#include "tests/support/temp_files.h"

namespace exprgen {
namespace {

using support::RecordingEnvironment;
using Lines = std::vector<std::string>;
using Pair = std::pair<std::int64_t, std::int64_t>;
using Params = std::map<Param, std::string>;

// Named because the value has no direct literal: the minus sign would apply to
// 9223372036854775808, which does not fit in a signed 64-bit integer.
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::size_t kCore14HeaderLines = 16;  // byte operands on the design choice
// Two lines that load the operands, then the calculation, the print line and three comment lines.
// A pair of two constants needs no loading and takes 5 lines, as ConstantOperandsStandAsLiterals
// shows.
constexpr std::size_t kLinesPerPair = 7;

// The operand values of every pair that was written, read back from the print lines.
std::vector<Pair> PrintedPairs(const Lines& lines) {
  std::vector<Pair> pairs;
  // The opening quote is part of the marker, so the first operand's digits begin right after it.
  const std::string_view marker = "    HRSOut \"";
  for (const std::string& line : lines) {
    if (!line.starts_with(marker)) continue;
    const char* text = line.data() + marker.size();
    const char* end = line.data() + line.size();
    Pair pair;
    // Parsing stops at the first character that is not part of the number. In "1($01) + -3($FD)"
    // that leaves text at the "(" after the 1.
    text = std::from_chars(text, end, pair.first).ptr;
    // The inner find reaches the space before the operator and the outer one the space after it,
    // so an operator of any length, such as "//", is skipped. It relies on the line holding both
    // spaces; in the example above text ends at "-3".
    text = std::find(std::find(text, end, ' ') + 1, end, ' ') + 1;  // past ") <operator> "
    std::from_chars(text, end, pair.second);
    pairs.push_back(pair);
  }
  return pairs;
}

// googletest builds a new fixture for each test, so nothing carries over between tests. Within one
// test, env, state and flags persist from run to run, and a loop over cases must reset what the
// next case should not inherit.
class RunTest : public ::testing::Test {
 protected:
  // The whole run happens inside this call, so the recordings can be checked as soon as it
  // returns. An AppError passes through to the caller; tests that expect one use RunError instead.
  void Run() { GenerationRun(env, state, flags); }

  // The message of the error that ends the run, or "" when it completes.
  std::string RunError() {
    // Only AppError is turned into text. Any other exception leaves the helper and fails the test.
    try {
      Run();
    } catch (const AppError& error) {
      return error.what();
    }
    return "";
  }

  // Overwrites the given parameters and leaves the others as they are. Repeated calls therefore
  // add up, with the later text winning, until env is replaced.
  void Set(const Params& params) {
    for (const auto& [param, text] : params) env.params[param] = text;
  }

  RecordingEnvironment env;
  RunState state;
  StopFlags flags;
};

// Checks a run with untouched parameters from end to end: header, sweep, closing line, info lines,
// event order and clipboard text.
TEST_F(RunTest, DesignValuesSweepBothOperandsDownward) {
  Run();

  RecordingEnvironment headerOnly;
  // Writes the header a second time from the state that the run has just filled in, so this has to
  // come after Run().
  WriteProgramHeader(state, headerOnly, OperandKind::Byte, OperandKind::Byte);
  ASSERT_EQ(headerOnly.codeLines.size(), kCore14HeaderLines);
  // Guards the iterator arithmetic and the index below, which need more lines than the header
  // alone.
  ASSERT_GT(env.codeLines.size(), kCore14HeaderLines);
  EXPECT_EQ(Lines(env.codeLines.begin(), env.codeLines.begin() + kCore14HeaderLines),
            headerOnly.codeLines);
  EXPECT_EQ(env.codeLines[kCore14HeaderLines], "    Bytein1 = 127");

  std::vector<Pair> expected;
  // Both operands start at 127 and take 255 steps' worth of values, down to -127. The count is the
  // length of the range divided by the increment, (127 - -128) / 1 = 255, so the far end, -128, is
  // not reached.
  for (std::int64_t v = 127; v >= -127; --v) {
    if (v != 0) expected.emplace_back(v, v);  // (0, 0) writes nothing
  }
  EXPECT_EQ(PrintedPairs(env.codeLines), expected);
  // 254 pairs are written out of 255 visited, which gives 16 + 254 * 7 + 1 = 1795 lines; the last
  // 1 is the "Stop" line.
  const std::size_t total = kCore14HeaderLines + 254 * kLinesPerPair + 1;
  ASSERT_EQ(env.codeLines.size(), total);
  EXPECT_EQ(env.codeLines.back(), "    Stop");

  // The expression count covers visited pairs, including the (0, 0) that wrote nothing. The last
  // line accounts for the difference.
  EXPECT_EQ(env.infoLines,
            (Lines{"byte = byte + byte", "255 Expressions",
                   "The test program is now in the clipboard", "1 pair left out: a zero operand"}));
  const std::string n = std::to_string(total);
  // The number after "@" is the count of code lines at that moment. The hold begins once the
  // header is complete and must be released before the copy.
  EXPECT_EQ(env.events,
            (Lines{"clear code", "clear info", "hold@16", "release@" + n, "copy@" + n}));
  EXPECT_EQ(env.holdCount, 0);

  // Every line of the copied text ends in CR LF, the last one included.
  std::string clipboard;
  for (const std::string& line : env.codeLines) clipboard += line + "\r\n";
  EXPECT_EQ(env.copiedText, clipboard);
  EXPECT_TRUE(env.copiedText.ends_with("'\r\n    Stop\r\n"));
}

// One sweep and what it should produce. Parameters that are not named in params keep their
// defaults: bytes from -128 to 127 in steps of 1.
struct SweepCase {
  std::string name;
  Params params;
  bool ascending1, ascending2;
  // Counts the pairs visited, so it can be larger than the number printed.
  int pairCount;  // the number in "N Expressions"
  std::vector<Pair> firstPrinted;
  Pair lastPrinted;
};

// Pins down which operand drives the sweep, how many pairs result and how the other operand wraps,
// including the arithmetic at the edges of 32 and 64 bits.
TEST_F(RunTest, SweepsWrapsAndPairCounts) {
  const std::string min = "-9223372036854775808";
  // The driving operand is the one with the larger |start| + |end|, and operand 2 wins a tie. So
  // -100..-90 (190) drives over 0..100 (100) and gives 10 pairs, while -50..50 and 25..75 tie at
  // 100 and operand 2 gives 50. The driver's length divided by its increment is cut to a signed
  // 32-bit count: 4294967306 is 2^32 + 10 and becomes 10. A count of zero or below still visits
  // one pair. The other operand returns to its first value when a step leaves its range, so 1, 5,
  // 9 is followed by 1.
  const SweepCase cases[] = {
      {"both ascending", {}, true, true, 255, {{-128, -128}, {-127, -127}}, {126, 126}},
      {"operand 2 drives by span",
       {{Param::Start2, "-32768"}, {Param::End2, "32767"}, {Param::Increment2, "1000"}},
       true,
       true,
       65,
       {{-128, -32768}, {-127, -31768}},
       {-64, 31232}},
      {"short operand wraps to its start",
       {{Param::Start1, "1"}, {Param::End1, "3"}, {Param::Start2, "-10"}, {Param::End2, "10"}},
       true,
       true,
       20,
       {{1, -10}, {2, -9}, {3, -8}, {1, -7}, {2, -6}},
       {2, 9}},
      {"short operand wraps to its end",
       {{Param::Start1, "1"}, {Param::End1, "3"}, {Param::Start2, "-10"}, {Param::End2, "10"}},
       false,
       false,
       20,
       {{3, 10}, {2, 9}, {1, 8}, {3, 7}},
       {2, -9}},
      {"overshoot is dropped",
       {{Param::Start1, "1"},
        {Param::End1, "10"},
        {Param::Increment1, "4"},
        {Param::Start2, "-10"},
        {Param::End2, "10"}},
       true,
       true,
       20,
       {{1, -10}, {5, -9}, {9, -8}, {1, -7}},
       {5, 9}},
      {"equal spans go to operand 2",
       {{Param::Start1, "-50"}, {Param::End1, "50"}, {Param::Start2, "25"}, {Param::End2, "75"}},
       false,
       false,
       50,
       {{50, 75}, {49, 74}},
       {1, 26}},
      {"the larger span drives, not the longer range",
       {{Param::Start1, "-100"}, {Param::End1, "-90"}, {Param::Start2, "0"}, {Param::End2, "100"}},
       false,
       false,
       10,
       {{-90, 100}, {-91, 99}},
       {-99, 91}},
      {"zero increment on the other operand",
       {{Param::Start1, "-5"},
        {Param::End1, "5"},
        {Param::Increment1, "0"},
        {Param::Start2, "-10"},
        {Param::End2, "10"}},
       true,
       true,
       20,
       {{-5, -10}, {-5, -9}},
       {-5, 9}},
      {"negative pair count",
       {{Param::Start2, "-128"}, {Param::End2, "-200"}},
       true,
       true,
       1,
       {{-128, -128}},
       {-128, -128}},
      {"quotient 4294967295 reads as -1",
       {{Param::Operand1Type, "sdword"},
        {Param::Operand2Type, "sdword"},
        {Param::Start1, "-2147483648"},
        {Param::End1, "2147483647"},
        {Param::Start2, "-2147483648"},
        {Param::End2, "2147483647"}},
       false,
       false,
       1,
       {{2147483647, 2147483647}},
       {2147483647, 2147483647}},
      {"quotient beyond 32 bits keeps its low bits",
       {{Param::Operand2Type, "dword"}, {Param::Start2, "1"}, {Param::End2, "4294967307"}},
       false,
       true,
       10,
       {{127, 1}, {126, 2}},
       {118, 10}},
      {"quotient 2^31 reads as negative",
       {{Param::Operand2Type, "dword"}, {Param::Start2, "1"}, {Param::End2, "2147483649"}},
       false,
       true,
       1,
       {{127, 1}},
       {127, 1}},
      {"span of the most negative value wraps",
       {{Param::Start1, min}, {Param::End1, min}, {Param::Start2, "1"}, {Param::End2, "5"}},
       true,
       true,
       4,
       {{kMin64, 1}, {kMin64, 2}, {kMin64, 3}},
       {kMin64, 4}},
      {"step past the largest value wraps",
       {{Param::Operand1Type, "dword"},
        {Param::Start1, "9223372036854775806"},
        {Param::End1, "9223372036854775807"},
        {Param::Start2, "1"},
        {Param::End2, "5"}},
       true,
       true,
       4,
       {{9223372036854775806, 1}, {9223372036854775807, 2}, {kMin64, 3}},
       {kMin64 + 1, 4}},
      {"most negative length divided by -1",
       {{Param::Start1, "0"},
        {Param::End1, min},
        {Param::Increment1, "-1"},
        {Param::Start2, "0"},
        {Param::End2, min},
        {Param::Increment2, "-1"}},
       false,
       false,
       1,
       {{kMin64, kMin64}},
       {kMin64, kMin64}},
  };
  // The flags are assigned after the environment is replaced, since replacing it would discard
  // them. The name in the trace tells which case failed.
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.name);
    env = RecordingEnvironment();
    Set(c.params);
    env.flags[Flag::Ascending1] = c.ascending1;
    env.flags[Flag::Ascending2] = c.ascending2;
    ASSERT_EQ(RunError(), "");

    // Expected counts refer to visited pairs, while the print lines show only the written ones, so
    // the difference must match what the run reports.
    const std::vector<Pair> printed = PrintedPairs(env.codeLines);
    // The pairs with a zero operand are left out, and counted.
    const std::size_t leftOut = std::size_t(c.pairCount) - printed.size();
    // The fourth info line appears only when something was left out, which is why index 3 may be
    // read only in that case.
    ASSERT_EQ(env.infoLines.size(), leftOut > 0 ? 4u : 3u);
    EXPECT_EQ(env.infoLines[1], std::to_string(c.pairCount) + " Expressions");
    if (leftOut > 0) {
      EXPECT_EQ(env.infoLines[3], std::to_string(leftOut) + (leftOut == 1 ? " pair" : " pairs") +
                                      " left out: a zero operand");
    }
    // Stops before the iterator arithmetic below could run past the end, and before back() could
    // be called on an empty vector.
    ASSERT_GE(printed.size(), c.firstPrinted.size());
    EXPECT_EQ(std::vector<Pair>(printed.begin(), printed.begin() + c.firstPrinted.size()),
              c.firstPrinted);
    EXPECT_EQ(printed.back(), c.lastPrinted);
    EXPECT_EQ(env.codeLines.back(), "    Stop");
  }
}

// Constant operands get no variables: the header loses two declarations and each pair loses the
// two lines that load them. Their values stand directly in the calculation.
TEST_F(RunTest, ConstantOperandsStandAsLiterals) {
  Set({{Param::Operand1Type, "constant"},
       {Param::Operand2Type, "signed constant"},
       {Param::Start1, "1"},
       {Param::End1, "2"},
       {Param::Start2, "-3"},
       {Param::End2, "-1"}});
  env.flags[Flag::Ascending1] = true;
  env.flags[Flag::Ascending2] = true;
  Run();

  // With 14 header lines the whole program has 14 + 2 * 5 + 1 = 25 lines.
  const std::size_t header = kCore14HeaderLines - 2;  // no operand declarations
  ASSERT_EQ(env.codeLines.size(), header + 2 * 5 + 1);
  EXPECT_EQ(env.codeLines[header - 4], "    Dim Byteout As Byte");
  // Operand 2 drives, since 3 + 1 exceeds 1 + 2, and its length of 2 gives two pairs; -1 is not
  // reached. The expected results are cut to the byte result: 1 + -3 = -2 is printed as $FE and 2
  // + -2 as $00.
  EXPECT_EQ(Lines(env.codeLines.begin() + header, env.codeLines.end()),
            (Lines{
                "    Byteout = 1 + -3",
                "    HRSOut \"1($01) + -3($FD) Should be $FE: Is $\",Hex2 Byteout,13",
                "'",
                "'-----------------",
                "'",
                "    Byteout = 2 + -2",
                "    HRSOut \"2($02) + -2($FE) Should be $00: Is $\",Hex2 Byteout,13",
                "'",
                "'-----------------",
                "'",
                "    Stop",
            }));
}

// Which parse reads the range texts depends on the kind and on the operand.
TEST_F(RunTest, RangeTextWidthFollowsKindAndOperand) {
  // wide1 and wide2 say whether a range text above the signed 32-bit maximum is accepted when the
  // type belongs to operand 1 or operand 2. The two constant kinds differ between the operands.
  struct Case {
    std::string type;
    bool wide1, wide2;
  };
  const Case cases[] = {
      {"byte", true, true},
      {"word", true, true},
      {"dword", true, true},
      {"constant", true, false},
      {"signed constant", false, true},
      {"float", false, false},
      {"sbyte", false, false},
      {"sword", false, false},
      {"sdword", false, false},
      {"Byte", false, false},  // never matched: None
  };
  // Fits in 64 bits but not in a signed 32-bit integer, so it tells the two parses apart. Accepted
  // cases stay short: from -128 the length is 4294967423, or 2^32 + 127, which the sweep cuts to
  // 127 pairs.
  const std::string tooWide = "4294967295";
  const std::string rejected = "'4294967295' is not a valid integer value";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    for (int operand : {1, 2}) {
      // The state is replaced along with the environment so that kinds set by the previous case
      // cannot influence this one.
      env = RecordingEnvironment();
      state = RunState();
      // Only the operand under test gets the type and the wide text. The other one keeps its
      // defaults, so an error can come from this operand alone.
      Set({{operand == 1 ? Param::Operand1Type : Param::Operand2Type, c.type},
           {operand == 1 ? Param::End1 : Param::End2, tooWide}});
      const bool wide = operand == 1 ? c.wide1 : c.wide2;
      EXPECT_EQ(RunError(), wide ? "" : rejected) << "operand " << operand;
    }
  }
}

// Several texts are bad at once in most cases, and the one reported shows the order of reading:
// both increments, then start and end of operand 1, then start and end of operand 2.
TEST_F(RunTest, UnreadableTextStopsTheRunInReadingOrder) {
  struct Case {
    Params bad;
    std::string reported;
  };
  // Each case drops the text that the case before it reported, which uncovers the next one in the
  // order. The last shows that a trailing space is enough to make a number unreadable.
  const Case cases[] = {
      {{{Param::Increment1, "abc"}, {Param::Increment2, "?"}, {Param::Start1, "x"}}, "abc"},
      {{{Param::Increment2, "1.5"}, {Param::Start1, ""}}, "1.5"},
      {{{Param::Start1, ""}, {Param::End1, "zz"}, {Param::Start2, "-"}}, ""},
      {{{Param::End1, "zz"}, {Param::Start2, "-"}}, "zz"},
      {{{Param::Start2, "-"}, {Param::End2, "q"}}, "-"},
      {{{Param::End2, "5 "}}, "5 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.reported + "'");
    env = RecordingEnvironment();
    // Old lines are planted so that the checks below prove the run clears both outputs before it
    // reads the numbers.
    env.codeLines = {"left from an earlier run"};
    env.infoLines = {"left from an earlier run"};
    state = RunState();
    Set({{Param::Operand1Type, "word"},
         {Param::Operand2Type, "sbyte"},
         {Param::ResultType, "sword"},
         {Param::Operator, "*"}});
    // Applied after the types and the operator, which are valid in every case, so the failure
    // comes from the numeric texts.
    Set(c.bad);

    EXPECT_EQ(RunError(), "'" + c.reported + "' is not a valid integer value");
    // The summary line is already written when the numbers are read, so it remains as the only
    // output.
    EXPECT_EQ(env.infoLines, Lines{"sword = word * sbyte"});
    EXPECT_TRUE(env.codeLines.empty());
    // No hold is taken before the numbers are read, so there is none to release, and nothing is
    // copied.
    EXPECT_EQ(env.events, (Lines{"clear code", "clear info"}));
    EXPECT_EQ(env.copiedText, "");
    // Kinds, names and the operator are stored in the state before the numbers are read, so they
    // survive the failed run.
    EXPECT_EQ(state.Operand1Kind, OperandKind::Word);
    EXPECT_EQ(state.Operand2Name, "sBytein2");
    EXPECT_EQ(state.ResultKind, OperandKind::SWord);
    EXPECT_EQ(state.OperatorText, "*");
  }
}

// The pair count is worked out only after the first pair has been handled, so the division fails
// with that pair already written or skipped. A zero increment on the operand that does not drive
// is harmless, as the sweep cases show.
TEST_F(RunTest, ZeroIncrementOnTheDrivingOperandFailsAfterTheFirstPair) {
  struct Case {
    std::string name;
    Params params;
    std::size_t codeLinesAtError;
  };
  // In the first case both spans are 255 and the tie goes to operand 2, whose increment is 0. In
  // the second, |-300| + 0 exceeds 255, so operand 2 drives again; descending, it starts at 0, and
  // that pair writes nothing.
  const Case cases[] = {
      {"first pair written", {{Param::Increment2, "0"}}, kCore14HeaderLines + kLinesPerPair},
      {"first pair skipped",
       {{Param::Start2, "-300"}, {Param::End2, "0"}, {Param::Increment2, "0"}},
       kCore14HeaderLines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env = RecordingEnvironment();
    Set(c.params);
    EXPECT_EQ(RunError(), "Division by zero");
    EXPECT_EQ(env.codeLines.size(), c.codeLinesAtError);
    EXPECT_NE(env.codeLines.back(), "    Stop");
    EXPECT_EQ(env.infoLines, Lines{"byte = byte + byte"});
    // The hold is released even though the run ends in an error, and no copy follows. Without that
    // release the hold count below would not return to 0.
    EXPECT_EQ(env.events, (Lines{"clear code", "clear info", "hold@16",
                                 "release@" + std::to_string(c.codeLinesAtError)}));
    EXPECT_EQ(env.holdCount, 0);
  }
}

// Cancel and Close arrive between lines, as the window handles clicks there.
TEST_F(RunTest, StopRequestsTakeEffectAfterTheCurrentPair) {
  // afterLineIndex is the line, counted from 0 within the chosen output, after which the request
  // is raised. pairs is the number of pairs that the program then holds.
  struct Case {
    std::string name;
    Output output;
    std::size_t afterLineIndex;
    bool close;
    std::size_t pairs;
  };
  // With 16 header lines and 7 per pair, the fourth pair takes indexes 37 to 43. The two mid-sweep
  // cases strike at 39 and 37, and that pair is still finished. A request before the first pair
  // still lets one pair through.
  const Case cases[] = {
      {"Cancel during the summary line", Output::Info, 0, false, 1},
      {"Cancel during the header", Output::Code, 0, false, 1},
      {"Close during the header", Output::Code, 5, true, 1},
      {"Cancel mid-sweep", Output::Code, kCore14HeaderLines + 3 * kLinesPerPair + 2, false, 4},
      {"Close mid-sweep", Output::Code, kCore14HeaderLines + 3 * kLinesPerPair, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env = RecordingEnvironment();
    // The hook is set after env is replaced, because the new environment would drop it. It
    // captures c by reference, which holds since it is called only during this iteration's run.
    env.afterLine = [&](Output output, std::size_t index, const std::string&) {
      if (output != c.output || index != c.afterLineIndex) return;
      (c.close ? flags.CloseRequested : flags.CancelRequested) = true;
    };
    // The stop flags raised by the previous case need no reset here, as the run clears them when
    // it starts.
    Run();

    const std::size_t total = kCore14HeaderLines + c.pairs * kLinesPerPair + 1;
    ASSERT_EQ(env.codeLines.size(), total);
    // The last line of a pair comes directly before "Stop", so the program is not cut off inside a
    // pair.
    EXPECT_EQ(env.codeLines[total - 2], "'");
    EXPECT_EQ(env.codeLines.back(), "    Stop");
    // The sweep descends from 127, so pair number n is (128 - n, 128 - n); after four pairs that
    // is (124, 124).
    EXPECT_EQ(PrintedPairs(env.codeLines).back(),
              Pair(128 - std::int64_t(c.pairs), 128 - std::int64_t(c.pairs)));
    const std::string n = std::to_string(total);
    // Closing still completes the program text and releases the hold, but skips the count, the
    // copy and the final messages. Cancelling does all of these and adds how far the run got.
    if (c.close) {
      EXPECT_EQ(env.infoLines, Lines{"byte = byte + byte"});
      EXPECT_EQ(env.events, (Lines{"clear code", "clear info", "hold@16", "release@" + n}));
      EXPECT_EQ(env.copiedText, "");
    } else {
      EXPECT_EQ(env.infoLines,
                (Lines{"byte = byte + byte", std::to_string(c.pairs) + " Expressions",
                       "The test program is now in the clipboard",
                       "Cancelled after pair " + std::to_string(c.pairs) + " of 255"}));
      EXPECT_EQ(env.events,
                (Lines{"clear code", "clear info", "hold@16", "release@" + n, "copy@" + n}));
    }
    EXPECT_EQ(env.holdCount, 0);
  }
}

// Requests count only if they arrive during the run. If old flags were kept, this run would end
// after its first pair instead of reaching 255.
TEST_F(RunTest, StaleStopFlagsAreClearedAtTheStart) {
  flags.CloseRequested = true;
  flags.CancelRequested = true;
  Run();
  EXPECT_EQ(env.infoLines.at(1), "255 Expressions");
}

// The direction is read again at every step, not once at the start. Operand 1 turns round while
// operand 2 goes on downward.
TEST_F(RunTest, FlippedAscendingFlagReversesFromTheNextStep) {
  int printLines = 0;
  env.afterLine = [&](Output, std::size_t, const std::string& line) {
    // The count is raised only for print lines, because && skips the increment for others. The
    // third print line belongs to (125, 125), so the next step already goes up to 126.
    if (line.starts_with("    HRSOut") && ++printLines == 3) env.flags[Flag::Ascending1] = true;
  };
  Run();

  const std::vector<Pair> printed = PrintedPairs(env.codeLines);
  ASSERT_GE(printed.size(), 7u);
  // After 127 a further step up leaves the range, and operand 1 wraps to its start, -128.
  EXPECT_EQ(
      std::vector<Pair>(printed.begin(), printed.begin() + 7),
      (std::vector<Pair>{
          {127, 127}, {126, 126}, {125, 125}, {126, 124}, {127, 123}, {-128, 122}, {-127, 121}}));
  EXPECT_EQ(env.infoLines.at(1), "255 Expressions");  // the driving operand is unaffected
}

// ---- Patterns beside the sweep ----

TEST_F(RunTest, GridCrossesEveryValueOfOperand1WithEveryValueOfOperand2) {
  struct Case {
    std::string name;
    Params params;
    bool ascending1, ascending2;
    std::vector<Pair> printed;
    int pairs;  // the number in "N Expressions"
  };
  // Descending begins at the end and steps down while the value is not below the start: 10, 6, 2
  // for 1..10 by 4, as the next would be -2. A start above the end gives zero pairs, not the
  // single one that the sweep would still visit.
  const Case cases[] = {
      {"both ascending, zero tested",
       {{Param::Start1, "1"}, {Param::End1, "3"}, {Param::Start2, "-1"}, {Param::End2, "1"}},
       true,
       true,
       {{1, -1}, {1, 0}, {1, 1}, {2, -1}, {2, 0}, {2, 1}, {3, -1}, {3, 0}, {3, 1}},
       9},
      {"descending from the end, last value never past the start",
       {{Param::Start1, "1"},
        {Param::End1, "10"},
        {Param::Increment1, "4"},
        {Param::Start2, "5"},
        {Param::End2, "7"},
        {Param::Increment2, "2"}},
       false,
       true,
       {{10, 5}, {10, 7}, {6, 5}, {6, 7}, {2, 5}, {2, 7}},
       6},
      {"operand 2 descending",
       {{Param::Start1, "-2"},
        {Param::End1, "-1"},
        {Param::Start2, "-9"},
        {Param::End2, "-3"},
        {Param::Increment2, "3"}},
       true,
       false,
       {{-2, -3}, {-2, -6}, {-2, -9}, {-1, -3}, {-1, -6}, {-1, -9}},
       6},
      {"an empty range makes no pairs",
       {{Param::Start1, "5"}, {Param::End1, "4"}},
       true,
       true,
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env = RecordingEnvironment();
    env.params[Param::Pattern] = "grid";
    Set(c.params);
    env.flags[Flag::Ascending1] = c.ascending1;
    env.flags[Flag::Ascending2] = c.ascending2;
    ASSERT_EQ(RunError(), "");
    // The default operator is an addition, so no zero is left out and the printed list must be the
    // full grid.
    EXPECT_EQ(PrintedPairs(env.codeLines), c.printed);
    EXPECT_EQ(env.infoLines.at(1), std::to_string(c.pairs) + " Expressions");
    EXPECT_TRUE(env.plannedPairs == PairTotal(c.pairs));
    EXPECT_EQ(env.pairsDone, std::uint64_t(c.pairs));
    EXPECT_EQ(env.codeLines.back(), "    Stop");
    // With no pairs at all this still expects the header and "Stop".
    EXPECT_EQ(env.codeLines.size(), kCore14HeaderLines + c.printed.size() * kLinesPerPair + 1);
  }
}

// Outside the sweep a zero operand is tested; only a zero divisor is left
// out, and the report says how many so that it agrees with the program.
TEST_F(RunTest, PatternsBesideTheSweepTestZeroExceptAsADivisor) {
  struct Case {
    const char* pattern;
    const char* op;
    Params params;
    std::size_t printed;
    std::string leftOut;  // the report's last line, or "" for none
  };
  const Params small = {
      {Param::Start1, "-1"}, {Param::End1, "1"}, {Param::Start2, "-1"}, {Param::End2, "1"}};
  // All five values from -2 to 2 are used by the boundary pattern for this type, so the cross has
  // 25 pairs, 5 of them with a zero divisor.
  const Params sbytes = {{Param::Operand1Type, "sbyte"}, {Param::Operand2Type, "sbyte"},
                         {Param::Start1, "-2"},          {Param::End1, "2"},
                         {Param::Start2, "-2"},          {Param::End2, "2"}};
  // In the sweep case the length is 2, so only (-1, -1) and (0, 0) are visited and the second is
  // left out. The grid over the same ranges visits 9 pairs, of which 3 have operand 2 equal to 0.
  const Case cases[] = {
      {"grid", "+", small, 9, ""},
      {"grid", "*", small, 9, ""},
      {"grid", "/", small, 6, "3 pairs left out: a zero divisor"},
      {"boundary", "//", sbytes, 20, "5 pairs left out: a zero divisor"},
      {"boundary", "-", sbytes, 25, ""},
      // The sweep keeps its rule: no pair with a zero operand.
      {"sweep", "+", small, 1, "1 pair left out: a zero operand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.op);
    env = RecordingEnvironment();
    Set(c.params);
    Set({{Param::Pattern, c.pattern}, {Param::Operator, c.op}});
    env.flags[Flag::Ascending1] = true;
    env.flags[Flag::Ascending2] = true;
    // Taken before the run from the same parameters, so that its line count can be compared with
    // what the run then writes.
    const RunEstimate estimate = EstimateRun(env, state);
    ASSERT_EQ(RunError(), "");
    const std::vector<Pair> printed = PrintedPairs(env.codeLines);
    EXPECT_EQ(printed.size(), c.printed);
    const bool divides = std::string_view(c.op).starts_with("/");
    for (const auto& [a, b] : printed) {
      // When dividing, only operand 2 must be nonzero. Otherwise a zero is refused only in the
      // sweep, where neither operand may be 0.
      EXPECT_TRUE(divides ? b != 0 : (std::string_view(c.pattern) != "sweep" || (a != 0 && b != 0)))
          << a << ", " << b;
    }
    EXPECT_EQ(env.infoLines.back(),
              c.leftOut.empty() ? "The test program is now in the clipboard" : c.leftOut);
    // The estimate has to allow for the pairs left out, since these add no lines.
    EXPECT_EQ(PairTotalText(estimate.lines), std::to_string(env.codeLines.size()));
  }

  // A random run leaves out what it draws as a divisor of 0, and says so.
  env = RecordingEnvironment();
  Set(small);
  Set({{Param::Pattern, "random"},
       {Param::RandomPairs, "60"},
       {Param::RandomSeed, "7"},
       {Param::Operator, "/"}});
  Run();
  const std::vector<Pair> printed = PrintedPairs(env.codeLines);
  // Operand 2 is drawn from -1, 0 and 1, so about a third of the 60 pairs should fall away. The
  // fixed seed keeps the result the same from run to run.
  ASSERT_LT(printed.size(), 60u);
  EXPECT_GT(printed.size(), 20u);
  EXPECT_EQ(env.infoLines.back(),
            std::to_string(60 - printed.size()) + " pairs left out: a zero divisor");
  EXPECT_TRUE(std::any_of(printed.begin(), printed.end(), [](const Pair& p) {
    return p.first == 0;
  })) << "a zero dividend is tested";
}

TEST_F(RunTest, AListWritesItsPairsInOrderWhateverTheRangesAndNeedsSome) {
  // Chosen to lie mostly outside the ranges set below, with a repeated pair and the most negative
  // value, to show that the list is neither filtered, sorted nor reduced.
  const std::vector<Pair> listed = {{300, -7}, {5, 5}, {-128, 1}, {5, 5}, {kMin64, -1}};
  env.params[Param::Pattern] = "list";
  // The ranges play no part; they are read, as by every run, and must read.
  Set({{Param::Start1, "1"},
       {Param::End1, "2"},
       {Param::Operand1Type, "sword"},
       {Param::Operator, "*"}});
  env.listed = listed;
  ASSERT_EQ(RunError(), "");
  EXPECT_EQ(PrintedPairs(env.codeLines), listed);
  EXPECT_EQ(env.infoLines.at(1), "5 Expressions");
  EXPECT_TRUE(env.plannedPairs == PairTotal(5));
  // A list's size is foreseen from its own pairs.
  PairTotal bytes = 0;
  for (const std::string& line : env.codeLines) bytes += line.size() + 2;
  EXPECT_EQ(EstimateText(EstimateRun(env, state)), "5 pairs, about 52 lines, " + SizeText(bytes));

  env = RecordingEnvironment();
  env.params[Param::Pattern] = "list";
  const std::string error =
      "The list pattern writes the pairs that a check report lists, and none are listed";
  EXPECT_EQ(RunError(), error);
  // EstimateRun does not throw for a bad setup. The estimate carries the message, and EstimateText
  // returns it in place of the counts.
  EXPECT_EQ(EstimateText(EstimateRun(env, state)), error);
}

// The refusal comes after the summary line and before the first header line. It applies to
// patterns that walk or draw from stepped values.
TEST_F(RunTest, GridAndRandomRefuseIncrementsThatAreNotPositive) {
  struct Case {
    const char* pattern;
    Param param;
    const char* increment;
    std::string message;
  };
  const Case cases[] = {
      {"grid", Param::Increment1, "0", "The increment of operand 1 must be greater than 0"},
      {"grid", Param::Increment2, "-3", "The increment of operand 2 must be greater than 0"},
      {"random", Param::Increment1, "-1", "The increment of operand 1 must be greater than 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.increment);
    env = RecordingEnvironment();
    env.params[Param::Pattern] = c.pattern;
    env.params[c.param] = c.increment;
    EXPECT_EQ(RunError(), c.message);
    EXPECT_TRUE(env.codeLines.empty());
    EXPECT_EQ(env.infoLines, Lines{"byte = byte + byte"});
  }
  // The boundary pattern takes no steps, so its increments are not checked.
  env = RecordingEnvironment();
  Set({{Param::Pattern, "boundary"}, {Param::Increment1, "0"}});
  EXPECT_EQ(RunError(), "");
}

TEST_F(RunTest, BoundaryCrossesTheEdgesOfEachOperandsTypeWithinItsRange) {
  Set({{Param::Pattern, "boundary"},
       {Param::Operand2Type, "sbyte"},
       {Param::Start1, "100"},
       {Param::End1, "300"},
       {Param::Start2, "-128"},
       {Param::End2, "-1"}});
  env.flags[Flag::Ascending1] = true;
  env.flags[Flag::Ascending2] = true;
  Run();
  std::vector<Pair> expected;
  // Both signed and unsigned edges of a byte count, 127 to 129 and 254 to 255. The ends of the
  // range, 100 and 300, only limit the choice and are not added to it. Five values times four give
  // the 20 pairs.
  for (std::int64_t a : {127, 128, 129, 254, 255}) {
    for (std::int64_t b : {-128, -127, -2, -1}) expected.emplace_back(a, b);
  }
  EXPECT_EQ(PrintedPairs(env.codeLines), expected);
  EXPECT_EQ(env.infoLines.at(1), "20 Expressions");
}

// Sets up a seeded random run for each test. The tests also call SetUp themselves after replacing
// env, since that discards these parameters.
class RandomRunTest : public RunTest {
 protected:
  void SetUp() override {
    Set({{Param::Pattern, "random"},
         {Param::RandomPairs, "40"},
         {Param::RandomSeed, "42"},
         {Param::Operand1Type, "sword"},
         {Param::Start1, "-1000"},
         {Param::End1, "1000"},
         {Param::Increment1, "7"},
         {Param::Start2, "-3"},
         {Param::End2, "3"}});
  }
};

TEST_F(RandomRunTest, ASeedMakesTheSameProgramEverywhere) {
  Run();
  const std::string program = env.copiedText;
  // The complete program text is compared with a stored file, so any change to the draws, their
  // order or the layout of a line shows up here.
  EXPECT_EQ(program, support::ReadText(EXPRGEN_FIXTURES "/random_seed_42.bas"))
      << "the draws for seed 42 changed";
  EXPECT_EQ(env.infoLines, (Lines{"byte = sword + byte", "Random seed 42", "40 Expressions",
                                  "The test program is now in the clipboard"}));
  // The seed line follows the header and adds one line to a random program. In the info lines the
  // seed takes index 1, which moves the expression count to index 2.
  EXPECT_EQ(env.codeLines.at(kCore14HeaderLines), "' Random pairs, seed 42");

  // Every value is one that the operand's grid walk visits.
  const std::vector<Pair> printed = PrintedPairs(env.codeLines);
  ASSERT_FALSE(printed.empty());
  for (const auto& [a, b] : printed) {
    // Descending is the default, so the grid walk starts at 1000 and its values are 1000, 993, 986
    // and so on. The remainder test works for negative differences too, as a multiple of 7 leaves
    // 0 either way.
    EXPECT_TRUE(a >= -1000 && a <= 1000 && (a - 1000) % 7 == 0) << a;  // descending from the end
    EXPECT_TRUE(b >= -3 && b <= 3) << b;
  }
  std::set<std::int64_t> values2;
  for (const auto& pair : printed) values2.insert(pair.second);
  // The range -3..3 offers seven values, zero included since the operator is not a division.
  EXPECT_GE(values2.size(), 5u) << "draws should spread over the range";

  // A second run in a new environment must repeat the program exactly, although state is left over
  // from the first.
  env = RecordingEnvironment();
  SetUp();
  Run();
  EXPECT_EQ(env.copiedText, program);
}

TEST_F(RandomRunTest, AnEmptySeedTakesAFreshOneAndWritesIt) {
  // With no seed given the run picks one, so the test cannot know it in advance and reads it back
  // from the info line.
  env.params[Param::RandomSeed] = "";
  Run();
  const std::string seedLine = env.infoLines.at(1);
  ASSERT_TRUE(seedLine.starts_with("Random seed ")) << seedLine;
  // "Random seed " is 12 characters long, so the rest of the line is the seed itself.
  const std::string seed = seedLine.substr(12);
  EXPECT_EQ(env.codeLines.at(kCore14HeaderLines), "' Random pairs, seed " + seed);
  const std::string program = env.copiedText;

  env = RecordingEnvironment();
  SetUp();
  env.params[Param::RandomSeed] = seed;
  Run();
  EXPECT_EQ(env.copiedText, program) << "the written seed makes the program again";
}

TEST_F(RandomRunTest, PairCountAndSeedTextsAreChecked) {
  // The last case puts the start of operand 2 at 4, above its end of 3. The grid accepts an empty
  // range, but a draw needs at least one value.
  const std::pair<Params, std::string> cases[] = {
      {{{Param::RandomPairs, "many"}}, "'many' is not a valid integer value"},
      {{{Param::RandomPairs, "-1"}}, "'-1' is not a valid pair count"},
      {{{Param::RandomSeed, "x1"}}, "'x1' is not a valid seed"},
      {{{Param::Start2, "4"}}, "Operand 2 has no values to draw from: its start is above its end"},
  };
  for (const auto& [params, message] : cases) {
    SCOPED_TRACE(message);
    env = RecordingEnvironment();
    SetUp();
    Set(params);
    EXPECT_EQ(RunError(), message);
  }
  // A count of 0 is valid and gives a program without pairs, in contrast to the negative count
  // refused above.
  env = RecordingEnvironment();
  SetUp();
  Set({{Param::RandomPairs, "0"}});
  EXPECT_EQ(RunError(), "");
  EXPECT_EQ(env.infoLines.at(2), "0 Expressions");
  EXPECT_EQ(env.codeLines.back(), "    Stop");
}

TEST_F(RunTest, EveryPairReportsItselfSoARunThatWritesNothingStillHearsCancel) {
  // Operand 1 is always 0, so no pair writes a line; the sweep would take
  // 2^31 - 1 pairs.
  Set({{Param::Operand2Type, "dword"},
       {Param::Start1, "0"},
       {Param::End1, "0"},
       {Param::Start2, "0"},
       {Param::End2, "2147483647"}});
  std::uint64_t expected = 0;
  // The hook receives a running count that starts at 1 and rises by one for each visited pair,
  // written or not. Cancelling from here works where a hook on code lines would not be called
  // again after the header.
  env.afterPair = [&](std::uint64_t visited) {
    EXPECT_EQ(visited, ++expected);
    if (visited == 1000) flags.CancelRequested = true;
  };
  Run();
  EXPECT_TRUE(env.plannedPairs == PairTotal{2147483647});
  EXPECT_EQ(env.pairsDone, 1000u);
  // The count reports visited pairs, although none of the 1000 produced a line.
  EXPECT_EQ(env.infoLines.at(1), "1000 Expressions");
  EXPECT_EQ(env.codeLines.size(), kCore14HeaderLines + 1);  // the header and "Stop"
}

TEST_F(RunTest, EstimateForeseesPairsAndLinesWithoutRunning) {
  struct Case {
    std::string name;
    Params params;
    bool ascending1, ascending2;
  };
  // The dword case guards the size estimate against a plain average of the range's ends: 1 has one
  // digit and 30001 has five, but two thirds of the 30000 values visited have five.
  const Case cases[] = {
      {"design sweep", {}, false, false},
      {"sweep, operand 2 drives and operand 1 wraps",
       {{Param::Start1, "-3"}, {Param::End1, "2"}, {Param::Start2, "-100"}, {Param::End2, "50"}},
       true,
       false},
      {"sweep, operand 1 drives, different increments",
       {{Param::Start1, "-300"},
        {Param::End1, "300"},
        {Param::Increment1, "3"},
        {Param::Start2, "-5"},
        {Param::End2, "5"},
        {Param::Increment2, "2"}},
       false,
       true},
      {"sweep with a constant operand",
       {{Param::Operand1Type, "constant"}, {Param::Start1, "0"}, {Param::End1, "40"}},
       true,
       true},
      {"sweep where most values have the most digits",
       {{Param::Operand1Type, "dword"},
        {Param::Operand2Type, "dword"},
        {Param::ResultType, "dword"},
        {Param::Start1, "1"},
        {Param::End1, "30001"},
        {Param::Start2, "1"},
        {Param::End2, "30001"}},
       true,
       true},
      {"grid",
       {{Param::Pattern, "grid"},
        {Param::Start1, "-4"},
        {Param::End1, "9"},
        {Param::Increment2, "5"}},
       true,
       false},
      {"boundary",
       {{Param::Pattern, "boundary"},
        {Param::Operand1Type, "sword"},
        {Param::Start1, "-32768"},
        {Param::End1, "300"}},
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env = RecordingEnvironment();
    Set(c.params);
    env.flags[Flag::Ascending1] = c.ascending1;
    env.flags[Flag::Ascending2] = c.ascending2;
    // Made before Run() so that it cannot lean on anything the run writes. The check that follows
    // confirms that it leaves both outputs empty.
    const RunEstimate estimate = EstimateRun(env, state);
    EXPECT_TRUE(env.codeLines.empty() && env.infoLines.empty()) << "the estimate writes nothing";
    Run();
    // Takes the number in front of " Expressions". Pair and line counts must match exactly; only
    // the size has a tolerance.
    EXPECT_EQ(PairTotalText(estimate.pairs),
              env.infoLines.at(1).substr(0, env.infoLines.at(1).find(' ')));
    EXPECT_EQ(PairTotalText(estimate.lines), std::to_string(env.codeLines.size()));
    // The size is an estimate: the pairs at the ends of the ranges stand for all.
    const auto bytes = static_cast<double>(env.copiedText.size());
    // Allows the estimate to differ from the real size by 5 percent in either direction.
    EXPECT_NEAR(static_cast<double>(estimate.bytes), bytes, bytes * 0.05);
  }
}

TEST(ProgressText, GroupsTheCountsAndGivesTheTimeSoFarAndTheTimeLeft) {
  struct Case {
    PairTotal done;
    PairTotal total;
    double seconds;
    const char* text;
  };
  // The time left is the time so far scaled by the pairs still to do: 24 s for 1 of 3 million
  // leaves 2 million, so 48 s. It is omitted at 0 pairs, where there is no rate yet, and at the
  // end. Short times keep a tenth, as in 5.2 s, and 12.5 s is shown as 13 s. Long ones use two
  // units: about 1073741823 s becomes 12427 d 13 h, with the rest cut off.
  const Case cases[] = {
      {0, 255, 0.0, "0 of 255 pairs, 0.0 s"},
      {1234567, 3000000, 5.23, "1,234,567 of 3,000,000 pairs, 5.2 s, about 7.5 s left"},
      {1000000, 3000000, 24.0, "1,000,000 of 3,000,000 pairs, 24 s, about 48 s left"},
      {10, 70, 12.5, "10 of 70 pairs, 13 s, about 1 min 15 s left"},
      {1, 2147483647, 0.5, "1 of 2,147,483,647 pairs, 0.5 s, about 12427 d 13 h left"},
      {3, 4, 3 * 3600.0, "3 of 4 pairs, 3 h 0 min, about 1 h 0 min left"},
      {255, 255, 1.25, "255 of 255 pairs, 1.2 s"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressText(c.done, c.total, c.seconds), c.text);
}

TEST(SizeText, UsesDecimalUnits) {
  // The unit is chosen with rounding in mind: 999950000 would round to 1000 MB and is shown as 1.0
  // GB. Values such as 99.9 keep one decimal, while 598 has none.
  const std::pair<PairTotal, const char*> cases[] = {
      {1, "1 byte"},      {999, "999 bytes"},    {1000, "1.0 KB"},     {41234, "41.2 KB"},
      {99949, "99.9 KB"}, {598123456, "598 MB"}, {999950000, "1.0 GB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text);
}

TEST_F(RunTest, EstimateTextCoversHugeRunsAndErrors) {
  Set({{Param::Operand1Type, "word"},
       {Param::Operand2Type, "word"},
       {Param::ResultType, "word"},
       {Param::Start1, "-32768"},
       {Param::End1, "32767"},
       {Param::Start2, "-32768"},
       {Param::End2, "32767"}});
  env.flags[Flag::Ascending1] = true;
  env.flags[Flag::Ascending2] = true;
  // The length 65535 gives that many pairs, and (0, 0) is left out: 16 + 65534 * 7 + 1 = 458755
  // lines.
  EXPECT_EQ(EstimateText(EstimateRun(env, state)), "65,535 pairs, about 458,755 lines, 12.0 MB");

  // The word types and ranges set above stay in force. The lines are 16 for the header, 1 for the
  // seed, 200 * 7 for the pairs and 1 for "Stop", 1418 in all.
  Set({{Param::Pattern, "random"}, {Param::RandomPairs, "200"}});
  EXPECT_EQ(EstimateText(EstimateRun(env, state)), "200 pairs, about 1,418 lines, 37.0 KB");

  // Two full 32-bit ranges: 2^64 pairs, counted without overflow.
  Set({{Param::Pattern, "grid"},
       {Param::Operand1Type, "dword"},
       {Param::Operand2Type, "dword"},
       {Param::Start1, "-2147483648"},
       {Param::End1, "2147483647"},
       {Param::Start2, "-2147483648"},
       {Param::End2, "2147483647"}});
  const RunEstimate huge = EstimateRun(env, state);
  // Each range holds 2^32 values, both ends included. PairTotal has to be wider than 64 bits for
  // this comparison to hold, and the text switches to a bound instead of the figure.
  EXPECT_TRUE(huge.pairs == PairTotal{1} << 64);
  EXPECT_EQ(EstimateText(huge), "more than 2^63 pairs");

  Set({{Param::Start2, "1e3"}});
  EXPECT_EQ(EstimateText(EstimateRun(env, state)), "'1e3' is not a valid integer value");
  // Single values on both sides bring the grid down to one pair, with 16 + 7 + 1 = 24 lines, and
  // show the singular "1 pair".
  Set({{Param::Start2, "1"}, {Param::End2, "1"}, {Param::Start1, "7"}, {Param::End1, "7"}});
  EXPECT_EQ(EstimateText(EstimateRun(env, state)), "1 pair, about 24 lines, 558 bytes");
}

// The run must not collect the pairs beforehand, as it could not finish doing so. Visiting them
// one by one lets the cancel at the third pair end it.
TEST_F(RunTest, AHugeGridStopsOnCancelAfterTheCurrentPair) {
  Set({{Param::Pattern, "grid"},
       {Param::Operand1Type, "dword"},
       {Param::Operand2Type, "dword"},
       {Param::Start1, "-9223372036854775808"},
       {Param::End1, "9223372036854775807"},
       {Param::Start2, "-9223372036854775808"},
       {Param::End2, "9223372036854775807"}});
  env.afterPair = [&](std::uint64_t visited) {
    if (visited == 3) flags.CancelRequested = true;
  };
  Run();
  // Each operand has 2^64 values, so the product is 2^128. The planned count stops at the largest
  // PairTotal instead of wrapping round.
  EXPECT_TRUE(env.plannedPairs == ~PairTotal{0});
  EXPECT_EQ(env.infoLines.at(1), "3 Expressions");
}

}  // namespace
}  // namespace exprgen
