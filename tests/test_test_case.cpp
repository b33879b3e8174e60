/*
 * Checks the lines one operand pair is turned into and the arithmetic behind them. ByteState fills
 * a RunState with three byte slots, and Write sends it with a pair through WriteTestCase into a
 * recording environment and hands back the recorded code lines. Other tests call HexWidth,
 * HexDigits, ValueText and ExpectedValue directly at the edges of their ranges, so a wrong print
 * line can be told from wrong arithmetic.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "generator/error.h"
#include "generator/test_case.h"
#include "tests/support/recording_environment.h"

namespace exprgen {
namespace {

using support::RecordingEnvironment;
using Lines = std::vector<std::string>;

constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

RunState ByteState(const std::string& operatorText) {
  RunState state;
  state.Operand1Kind = OperandKind::Byte;
  state.Operand2Kind = OperandKind::Byte;
  state.ResultKind = OperandKind::Byte;
  state.Operand1Name = "Bytein1";
  state.Operand2Name = "Bytein2";
  state.ResultName = "Byteout";
  state.OperatorText = operatorText;
  return state;
}

// Each call records into its own environment, so the lines of one pair never mix with those of
// another.
Lines Write(const RunState& state, std::int64_t operand1, std::int64_t operand2) {
  RecordingEnvironment env;
  WriteTestCase(state, env, operand1, operand2);
  return env.codeLines;
}

TEST(TestCase, ByteSumExample) {
  EXPECT_EQ(Write(ByteState("+"), 5, 3),
            (Lines{
                "    Bytein1 = 5",
                "    Bytein2 = 3",
                "    Byteout = Bytein1 + Bytein2",
                "    HRSOut \"5($05) + 3($03) Should be $08: Is $\",Hex2 Byteout,13",
                "'",
                "'-----------------",
                "'",
            }));
}

TEST(TestCase, ConstantOperandExample) {
  RunState state;
  state.Operand1Kind = OperandKind::SByte;
  state.Operand2Kind = OperandKind::Constant;
  state.ResultKind = OperandKind::SWord;
  state.Operand1Name = "sBytein1";
  state.Operand2Name = "300";  // the run puts the literal here before each pair
  state.ResultName = "sWordout";
  state.OperatorText = "*";
  // The constant gets no assignment line; its literal stands in the expression. -128 * 300 =
  // -38400 lies below -32768, so it needs six digits: 2^24 - 38400 = 16738816 = $FF6A00.
  EXPECT_EQ(Write(state, -128, 300),
            (Lines{
                "    sBytein1 = -128",
                "    sWordout = sBytein1 * 300",
                "    HRSOut \"-128($80) * 300($012C) Should be $FF6A00: Is $\",Hex6 sWordout,13",
                "'",
                "'-----------------",
                "'",
            }));
}

// The bands are signed ranges. 127 fits two digits, but 128 takes four, because $80 already stands
// for -128; the same step recurs at 32768 and 8388608.
TEST(TestCase, WidthBandsAndLowDigits) {
  struct Case {
    std::int64_t value;
    int width;
    std::string digits;
  };
  const Case cases[] = {
      {0, 2, "00"},
      {-1, 2, "FF"},
      {127, 2, "7F"},
      {-128, 2, "80"},
      {128, 4, "0080"},
      {-129, 4, "FF7F"},
      {32767, 4, "7FFF"},
      {-32768, 4, "8000"},
      {32768, 6, "008000"},
      {-32769, 6, "FF7FFF"},
      {8388607, 6, "7FFFFF"},
      {-8388608, 6, "800000"},
      {8388608, 8, "00800000"},
      {-8388609, 8, "FF7FFFFF"},
      // Beyond 32 bits only the low 32 show.
      {4294967296, 8, "00000000"},
      {-2147483649, 8, "7FFFFFFF"},
      {0x123456789A, 8, "3456789A"},
      {kMax64, 8, "FFFFFFFF"},
      {kMin64, 8, "00000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(HexWidth(c.value), c.width);
    EXPECT_EQ(HexDigits(c.value, c.width), c.digits);
  }
  // HexDigits itself can show all 64 bits; the cut to 32 comes from HexWidth, which stops at 8 in
  // the cases above.
  EXPECT_EQ(HexDigits(-2, 16), "FFFFFFFFFFFFFFFE");
}

TEST(TestCase, ValueTextDownToTheMostNegative) {
  EXPECT_EQ(ValueText(0), "0");
  EXPECT_EQ(ValueText(-42), "-42");
  EXPECT_EQ(ValueText(kMax64), "9223372036854775807");
  // The most negative value has no positive counterpart in 64 bits, so negating it before
  // conversion would overflow.
  EXPECT_EQ(ValueText(kMin64), "-9223372036854775808");
}

TEST(TestCase, ExpectedValueWrapsAndTruncates) {
  struct Case {
    std::string op;
    std::int64_t a, b, expected;
  };
  // Results wrap modulo 2^64: kMax64 * 2 is 2^64 - 2, read back as -2. kMin64 / -1 must wrap to
  // kMin64 too, although the plain C++ division would overflow.
  const Case cases[] = {
      {"+", 5, 3, 8},
      {"+", kMax64, 1, kMin64},
      {"-", 3, 5, -2},
      {"-", kMin64, 1, kMax64},
      {"*", -128, 300, -38400},
      {"*", kMax64, 2, -2},
      {"*", 4294967296, 4294967296, 0},
      {"/", -7, 2, -3},
      {"/", 7, -2, -3},
      {"/", 5, -1, -5},
      {"/", kMin64, -1, kMin64},
      // The remainder of the truncated quotient: its sign follows operand 1.
      {"//", 7, 3, 1},
      {"//", -7, 3, -1},
      {"//", 7, -3, 1},
      {"//", -7, -3, -1},
      {"//", kMin64, 3, -2},
      {"//", kMin64, -1, 0},
      // Any other operator text, compared exactly.
      {"", 5, 3, 0},
      {" +", 5, 3, 0},
      {"mod", 7, 3, 0},
      {"%", 7, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.op + "' " + std::to_string(c.a) + ", " + std::to_string(c.b));
    EXPECT_EQ(ExpectedValue(c.op, c.a, c.b), c.expected);
  }
  // A zero divisor is reported as an AppError for both division operators.
  EXPECT_THROW(ExpectedValue("/", 1, 0), AppError);
  EXPECT_THROW(ExpectedValue("//", 1, 0), AppError);
}

// The formatter word and digit count follow the expected value, not the operands
// nor the result type.
TEST(TestCase, PrintLineFollowsTheExpectedValue) {
  struct Case {
    std::string op;
    std::int64_t a, b;
    std::string line;
  };
  // 127 + 127 = 254 lies above 127, so it prints as $00FE with Hex4 even though the result is a
  // byte. "^" gives 0, hence $00 and Hex2 beside four-digit operands.
  const Case cases[] = {
      {"+", 127, 127, "    HRSOut \"127($7F) + 127($7F) Should be $00FE: Is $\",Hex4 Byteout,13"},
      {"/", -7, 2, "    HRSOut \"-7($F9) / 2($02) Should be $FD: Is $\",Hex2 Byteout,13"},
      {"//", -7, 2, "    HRSOut \"-7($F9) // 2($02) Should be $FF: Is $\",Hex2 Byteout,13"},
      {"^", 300, 300, "    HRSOut \"300($012C) ^ 300($012C) Should be $00: Is $\",Hex2 Byteout,13"},
      {"*", -2147483649, 2,
       "    HRSOut \"-2147483649($7FFFFFFF) * 2($02) Should be $FFFFFFFE: Is $\",Hex8 Byteout,13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Lines lines = Write(ByteState(c.op), c.a, c.b);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], "    Byteout = Bytein1 " + c.op + " Bytein2");
    EXPECT_EQ(lines[3], c.line);
  }
}

// A zero on either side drops the whole pair, for "+" as well as for "/".
TEST(TestCase, ZeroOperandSkipsThePair) {
  EXPECT_EQ(Write(ByteState("+"), 0, 5), Lines{});
  EXPECT_EQ(Write(ByteState("/"), 5, 0), Lines{});
  EXPECT_EQ(Write(ByteState("+"), 0, 0), Lines{});
}

TEST(TestCase, ConstantAndUnmatchedOperands) {
  RunState state = ByteState("-");
  state.Operand1Kind = OperandKind::SignedConstant;
  state.Operand2Kind = OperandKind::Constant;
  state.Operand1Name = "-5";
  state.Operand2Name = "9";
  EXPECT_EQ(Write(state, -5, 9),
            (Lines{
                "    Byteout = -5 - 9",
                "    HRSOut \"-5($FB) - 9($09) Should be $F2: Is $\",Hex2 Byteout,13",
                "'",
                "'-----------------",
                "'",
            }));

  // A slot no type text ever matched is still assigned, under its empty name.
  state.Operand1Kind = OperandKind::None;
  state.Operand1Name = "";
  const Lines lines = Write(state, 4, 9);
  // One assignment, the expression, the print line and three separator lines; operand 2 is still a
  // constant and adds none.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "     = 4");
  EXPECT_EQ(lines[1], "    Byteout =  - 9");
}

}  // namespace
}  // namespace exprgen
