#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "error.h"
#include "header.h"
#include "recording_environment.h"
#include "run.h"

namespace exprgen {
namespace {

using support::RecordingEnvironment;
using Lines = std::vector<std::string>;
using Pair = std::pair<std::int64_t, std::int64_t>;
using Params = std::map<Param, std::string>;

constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::size_t kCore14HeaderLines = 16;  // byte operands on the design choice
constexpr std::size_t kLinesPerPair = 7;

// The operand values of every pair that was written, read back from the print lines.
std::vector<Pair> PrintedPairs(const Lines& lines) {
  std::vector<Pair> pairs;
  const std::string_view marker = "    HRSOut \"";
  for (const std::string& line : lines) {
    if (!line.starts_with(marker)) continue;
    const char* text = line.data() + marker.size();
    const char* end = line.data() + line.size();
    Pair pair;
    text = std::from_chars(text, end, pair.first).ptr;
    text = std::find(std::find(text, end, ' ') + 1, end, ' ') + 1;  // past ") <operator> "
    std::from_chars(text, end, pair.second);
    pairs.push_back(pair);
  }
  return pairs;
}

class RunTest : public ::testing::Test {
 protected:
  void Run() { GenerationRun(env, state, flags); }

  // The message of the error that ends the run, or "" when it completes.
  std::string RunError() {
    try {
      Run();
    } catch (const AppError& error) {
      return error.what();
    }
    return "";
  }

  void Set(const Params& params) {
    for (const auto& [param, text] : params) env.params[param] = text;
  }

  RecordingEnvironment env;
  RunState state;
  StopFlags flags;
};

TEST_F(RunTest, DesignValuesSweepBothOperandsDownward) {
  Run();

  RecordingEnvironment headerOnly;
  WriteProgramHeader(state, headerOnly, OperandKind::Byte, OperandKind::Byte);
  ASSERT_EQ(headerOnly.codeLines.size(), kCore14HeaderLines);
  ASSERT_GT(env.codeLines.size(), kCore14HeaderLines);
  EXPECT_EQ(Lines(env.codeLines.begin(), env.codeLines.begin() + kCore14HeaderLines),
            headerOnly.codeLines);
  EXPECT_EQ(env.codeLines[kCore14HeaderLines], "    Bytein1 = 127");

  std::vector<Pair> expected;
  for (std::int64_t v = 127; v >= -127; --v) {
    if (v != 0) expected.emplace_back(v, v);  // (0, 0) writes nothing
  }
  EXPECT_EQ(PrintedPairs(env.codeLines), expected);
  const std::size_t total = kCore14HeaderLines + 254 * kLinesPerPair + 1;
  ASSERT_EQ(env.codeLines.size(), total);
  EXPECT_EQ(env.codeLines.back(), "    Stop");

  EXPECT_EQ(env.infoLines, (Lines{"byte = byte + byte", "255 Expressions",
                                  "The test program is now in the clipboard"}));
  const std::string n = std::to_string(total);
  EXPECT_EQ(env.events,
            (Lines{"clear code", "clear info", "hold@16", "release@" + n, "copy@" + n}));
  EXPECT_EQ(env.holdCount, 0);

  std::string clipboard;
  for (const std::string& line : env.codeLines) clipboard += line + "\r\n";
  EXPECT_EQ(env.copiedText, clipboard);
  EXPECT_TRUE(env.copiedText.ends_with("'\r\n    Stop\r\n"));
}

struct SweepCase {
  std::string name;
  Params params;
  bool ascending1, ascending2;
  int pairCount;  // the number in "N Expressions"
  std::vector<Pair> firstPrinted;
  Pair lastPrinted;
};

TEST_F(RunTest, SweepsWrapsAndPairCounts) {
  const std::string min = "-9223372036854775808";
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
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.name);
    env = RecordingEnvironment();
    Set(c.params);
    env.flags[Flag::Ascending1] = c.ascending1;
    env.flags[Flag::Ascending2] = c.ascending2;
    ASSERT_EQ(RunError(), "");

    ASSERT_EQ(env.infoLines.size(), 3u);
    EXPECT_EQ(env.infoLines[1], std::to_string(c.pairCount) + " Expressions");
    const std::vector<Pair> printed = PrintedPairs(env.codeLines);
    ASSERT_GE(printed.size(), c.firstPrinted.size());
    EXPECT_EQ(std::vector<Pair>(printed.begin(), printed.begin() + c.firstPrinted.size()),
              c.firstPrinted);
    EXPECT_EQ(printed.back(), c.lastPrinted);
    EXPECT_EQ(env.codeLines.back(), "    Stop");
  }
}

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

  const std::size_t header = kCore14HeaderLines - 2;  // no operand declarations
  ASSERT_EQ(env.codeLines.size(), header + 2 * 5 + 1);
  EXPECT_EQ(env.codeLines[header - 4], "    Dim Byteout As Byte");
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
  const std::string tooWide = "4294967295";
  const std::string rejected = "'4294967295' is not a valid integer value";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    for (int operand : {1, 2}) {
      env = RecordingEnvironment();
      state = RunState();
      Set({{operand == 1 ? Param::Operand1Type : Param::Operand2Type, c.type},
           {operand == 1 ? Param::End1 : Param::End2, tooWide}});
      const bool wide = operand == 1 ? c.wide1 : c.wide2;
      EXPECT_EQ(RunError(), wide ? "" : rejected) << "operand " << operand;
    }
  }
}

TEST_F(RunTest, UnreadableTextStopsTheRunInReadingOrder) {
  struct Case {
    Params bad;
    std::string reported;
  };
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
    env.codeLines = {"left from an earlier run"};
    env.infoLines = {"left from an earlier run"};
    state = RunState();
    Set({{Param::Operand1Type, "word"},
         {Param::Operand2Type, "sbyte"},
         {Param::ResultType, "sword"},
         {Param::Operator, "*"}});
    Set(c.bad);

    EXPECT_EQ(RunError(), "'" + c.reported + "' is not a valid integer value");
    EXPECT_EQ(env.infoLines, Lines{"sword = word * sbyte"});
    EXPECT_TRUE(env.codeLines.empty());
    EXPECT_EQ(env.events, (Lines{"clear code", "clear info"}));
    EXPECT_EQ(env.copiedText, "");
    EXPECT_EQ(state.Operand1Kind, OperandKind::Word);
    EXPECT_EQ(state.Operand2Name, "sBytein2");
    EXPECT_EQ(state.ResultKind, OperandKind::SWord);
    EXPECT_EQ(state.OperatorText, "*");
  }
}

TEST_F(RunTest, ZeroIncrementOnTheDrivingOperandFailsAfterTheFirstPair) {
  struct Case {
    std::string name;
    Params params;
    std::size_t codeLinesAtError;
  };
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
    EXPECT_EQ(env.events, (Lines{"clear code", "clear info", "hold@16",
                                 "release@" + std::to_string(c.codeLinesAtError)}));
    EXPECT_EQ(env.holdCount, 0);
  }
}

// Cancel and Close arrive between lines, as the window handles clicks there.
TEST_F(RunTest, StopRequestsTakeEffectAfterTheCurrentPair) {
  struct Case {
    std::string name;
    Output output;
    std::size_t afterLineIndex;
    bool close;
    std::size_t pairs;
  };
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
    env.afterLine = [&](Output output, std::size_t index, const std::string&) {
      if (output != c.output || index != c.afterLineIndex) return;
      (c.close ? flags.CloseRequested : flags.CancelRequested) = true;
    };
    Run();

    const std::size_t total = kCore14HeaderLines + c.pairs * kLinesPerPair + 1;
    ASSERT_EQ(env.codeLines.size(), total);
    EXPECT_EQ(env.codeLines[total - 2], "'");
    EXPECT_EQ(env.codeLines.back(), "    Stop");
    EXPECT_EQ(PrintedPairs(env.codeLines).back(),
              Pair(128 - std::int64_t(c.pairs), 128 - std::int64_t(c.pairs)));
    const std::string n = std::to_string(total);
    if (c.close) {
      EXPECT_EQ(env.infoLines, Lines{"byte = byte + byte"});
      EXPECT_EQ(env.events, (Lines{"clear code", "clear info", "hold@16", "release@" + n}));
      EXPECT_EQ(env.copiedText, "");
    } else {
      EXPECT_EQ(env.infoLines,
                (Lines{"byte = byte + byte", std::to_string(c.pairs) + " Expressions",
                       "The test program is now in the clipboard"}));
      EXPECT_EQ(env.events,
                (Lines{"clear code", "clear info", "hold@16", "release@" + n, "copy@" + n}));
    }
    EXPECT_EQ(env.holdCount, 0);
  }
}

TEST_F(RunTest, StaleStopFlagsAreClearedAtTheStart) {
  flags.CloseRequested = true;
  flags.CancelRequested = true;
  Run();
  EXPECT_EQ(env.infoLines.at(1), "255 Expressions");
}

TEST_F(RunTest, FlippedAscendingFlagReversesFromTheNextStep) {
  int printLines = 0;
  env.afterLine = [&](Output, std::size_t, const std::string& line) {
    if (line.starts_with("    HRSOut") && ++printLines == 3) env.flags[Flag::Ascending1] = true;
  };
  Run();

  const std::vector<Pair> printed = PrintedPairs(env.codeLines);
  ASSERT_GE(printed.size(), 7u);
  EXPECT_EQ(
      std::vector<Pair>(printed.begin(), printed.begin() + 7),
      (std::vector<Pair>{
          {127, 127}, {126, 126}, {125, 125}, {126, 124}, {127, 123}, {-128, 122}, {-127, 121}}));
  EXPECT_EQ(env.infoLines.at(1), "255 Expressions");  // the driving operand is unaffected
}

}  // namespace
}  // namespace exprgen
