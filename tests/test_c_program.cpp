// C as the program's language: the value C gives `out = in1 op in2` on the
// small cores' compilers (int 16 bits, long 32), its literals, and the
// programs a run writes.  Whether sdcc builds them and the simulators run
// them is test_sdcc_runs.cpp's business.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "generator/c_arithmetic.h"
#include "generator/c_program.h"
#include "generator/error.h"
#include "generator/language.h"
#include "generator/run.h"
#include "tests/support/recording_environment.h"

namespace exprgen {
namespace {

using K = OperandKind;
using Lines = std::vector<std::string>;

struct ExpectedCase {
  const char* what;
  const char* op;
  K kind1;
  std::int64_t value1;
  K kind2;
  std::int64_t value2;
  K result;
  std::optional<std::int64_t> expected;  // nullopt: undefined in C
};

TEST(CArithmetic, ExpectedValuesFollowCsRules) {
  const ExpectedCase cases[] = {
      // The 8-bit types promote to int, so their sums and products do not wrap at 8 bits.
      {"uint8_t + uint8_t in int", "+", K::Byte, 200, K::Byte, 100, K::Word, 300},
      {"... converted into uint8_t", "+", K::Byte, 200, K::Byte, 100, K::Byte, 44},
      {"int8_t * int8_t in int, into int8_t", "*", K::SByte, -128, K::SByte, -1, K::SByte, -128},
      {"int8_t * int8_t in int, into int16_t", "*", K::SByte, -128, K::SByte, -1, K::SWord, 128},
      {"int8_t / int8_t: -128 / -1 fits int", "/", K::SByte, -128, K::SByte, -1, K::SWord, 128},
      {"uint8_t * uint8_t overflows int", "*", K::Byte, 255, K::Byte, 255, K::Word, std::nullopt},
      // unsigned int is as wide as int, so it wins and wraps at 16 bits.
      {"uint16_t - uint16_t wraps before it widens", "-", K::Word, 0, K::Word, 1, K::SDword, 65535},
      {"int16_t + uint16_t in unsigned int", "+", K::SWord, -1, K::Word, 0, K::SDword, 65535},
      {"int16_t / uint16_t in unsigned int", "/", K::SWord, -1, K::Word, 2, K::SWord, 32767},
      {"uint16_t / int16_t -1 in unsigned int", "/", K::Word, 65535, K::SWord, -1, K::Word, 1},
      // long holds every unsigned int, so long wins.
      {"uint16_t + int32_t in long", "+", K::Word, 65535, K::SDword, -1, K::SDword, 65534},
      {"uint16_t - int32_t in long, into uint32_t", "-", K::Word, 1, K::SDword, 2, K::Dword,
       4294967295},
      // unsigned long wins over long.
      {"uint32_t + int32_t in unsigned long", "+", K::Dword, 0, K::SDword, -1, K::Dword,
       4294967295},
      {"int32_t / uint32_t in unsigned long", "/", K::SDword, -1, K::Dword, 2, K::SDword,
       2147483647},
      {"int8_t // uint32_t in unsigned long", "//", K::SByte, -1, K::Dword, 10, K::Dword, 5},
      // Division truncates toward zero; the remainder takes the dividend's sign.
      {"-7 / 2", "/", K::SWord, -7, K::SWord, 2, K::SWord, -3},
      {"-7 // 2", "//", K::SWord, -7, K::SWord, 2, K::SWord, -1},
      {"7 // -2", "//", K::SWord, 7, K::SWord, -2, K::SWord, 1},
      // A result converted into each result type.
      {"into uint8_t", "+", K::Dword, 0x89ABCDEF, K::Dword, 0, K::Byte, 0xEF},
      {"into int8_t", "+", K::Dword, 0x89ABCDEF, K::Dword, 0, K::SByte, -17},
      {"into uint16_t", "+", K::Dword, 0x89ABCDEF, K::Dword, 0, K::Word, 0xCDEF},
      {"into int16_t", "+", K::Dword, 0x89ABCDEF, K::Dword, 0, K::SWord, -12817},
      {"into uint32_t", "+", K::Dword, 0x89ABCDEF, K::Dword, 0, K::Dword, 0x89ABCDEF},
      {"into int32_t", "+", K::Dword, 0x89ABCDEF, K::Dword, 0, K::SDword, -1985229329},
      // An operand outside its type is what the variable holds.
      {"300 in a uint8_t", "+", K::Byte, 300, K::Byte, 0, K::Word, 44},
      {"40000 in an int16_t", "-", K::SWord, 40000, K::SWord, 0, K::SDword, -25536},
      // A constant's type follows its value: unsigned int or unsigned long,
      // int or long.
      {"int16_t + unsigned constant 5 in unsigned int", "+", K::SWord, -6, K::Constant, 5,
       K::SDword, 65535},
      {"int16_t + unsigned constant 70000 in unsigned long", "+", K::SWord, -1, K::Constant, 70000,
       K::SDword, 69999},
      {"signed constant 70000 is long", "*", K::SignedConstant, 70000, K::SWord, 2, K::SDword,
       140000},
      {"signed constant 1000 is int", "*", K::SignedConstant, 1000, K::SWord, 1000, K::SDword,
       std::nullopt},
      {"a constant -1 is 4294967295", "/", K::Constant, -1, K::SWord, 16, K::Dword, 268435455},
      // Undefined: every such pair is left out.
      {"zero divisor", "/", K::Word, 5, K::Word, 0, K::Word, std::nullopt},
      {"zero divisor of the remainder", "//", K::Byte, 5, K::Byte, 0, K::Byte, std::nullopt},
      {"int overflow", "+", K::SWord, 32767, K::SWord, 1, K::SDword, std::nullopt},
      {"int overflow below", "-", K::SWord, -32768, K::SWord, 1, K::SDword, std::nullopt},
      {"long overflow", "*", K::SDword, 65536, K::SDword, 32768, K::SDword, std::nullopt},
      {"INT_MIN / -1", "/", K::SWord, -32768, K::SWord, -1, K::SWord, std::nullopt},
      {"INT_MIN // -1", "//", K::SWord, -32768, K::SWord, -1, K::SWord, std::nullopt},
      {"LONG_MIN / -1", "/", K::SDword, -2147483648LL, K::SDword, -1, K::SDword, std::nullopt},
      {"LONG_MIN // -1", "//", K::SDword, -2147483648LL, K::SDword, -1, K::SDword, std::nullopt},
      {"unsigned arithmetic never overflows", "*", K::Dword, 4294967295, K::Dword, 4294967295,
       K::Dword, 1},
  };
  for (const ExpectedCase& c : cases) {
    EXPECT_EQ(CExpectedValue(c.op, c.kind1, c.value1, c.kind2, c.value2, c.result), c.expected)
        << c.what;
  }
}

TEST(CProgram, LiteralsHaveTheTypeCWouldGiveTheirValue) {
  const std::pair<std::int64_t, const char*> signedCases[] = {{5, "5"},
                                                              {-5, "-5"},
                                                              {32767, "32767"},
                                                              {-32767, "-32767"},
                                                              {-32768, "(-32767 - 1)"},
                                                              {32768, "32768L"},
                                                              {-32769, "-32769L"},
                                                              {-2147483648LL, "(-2147483647L - 1)"},
                                                              {2147483647, "2147483647L"}};
  for (const auto& [value, text] : signedCases) EXPECT_EQ(CLiteral(value, false), text);
  const std::pair<std::int64_t, const char*> unsignedCases[] = {
      {0, "0U"}, {65535, "65535U"}, {65536, "65536UL"}, {4294967295, "4294967295UL"}};
  for (const auto& [value, text] : unsignedCases) EXPECT_EQ(CLiteral(value, true), text);
}

class CRunTest : public ::testing::Test {
 protected:
  CRunTest() {
    env.params[Param::Language] = "c";
    env.flags[Flag::Ascending1] = true;
    env.flags[Flag::Ascending2] = true;
  }
  void Set(const std::map<Param, std::string>& params) {
    for (const auto& [param, text] : params) env.params[param] = text;
  }
  std::string RunError() {
    try {
      GenerationRun(env, state, flags);
    } catch (const ParameterError& error) {
      return "parameter: " + error.Message();
    } catch (const AppError& error) {
      return error.Message();
    }
    return "";
  }
  std::vector<std::string> LinesStartingWith(std::string_view prefix) const {
    std::vector<std::string> lines;
    for (const std::string& line : env.codeLines) {
      if (line.starts_with(prefix)) lines.push_back(line);
    }
    return lines;
  }

  support::RecordingEnvironment env;
  RunState state;
  StopFlags flags;
};

TEST_F(CRunTest, APairIsAssignedConstantsComputedAndPrintedWithCsValue) {
  const std::string kDeclarations[] = {"int32_t sDwordout;", "int16_t sWordin1;",
                                       "uint16_t Wordin2;"};
  Set({{Param::Operand1Type, "sword"},
       {Param::Operand2Type, "word"},
       {Param::ResultType, "sdword"},
       {Param::Operator, "//"},
       {Param::Start1, "-32768"},
       {Param::End1, "-32768"},
       {Param::Start2, "40000"},
       {Param::End2, "40000"},
       {Param::Cpu, "hc08"}});
  ASSERT_EQ(RunError(), "");
  const auto first =
      std::find(env.codeLines.begin(), env.codeLines.end(), "static void pairs_1(void)");
  ASSERT_NE(first, env.codeLines.end());
  // -32768 % 40000 in unsigned int: 32768 % 40000.
  EXPECT_EQ(Lines(first, first + 7),
            (Lines{"static void pairs_1(void)", "{", "    sWordin1 = (-32767 - 1);",
                   "    Wordin2 = 40000U;", "    sDwordout = sWordin1 % Wordin2;",
                   "    print_result(\"-32768($8000) // 40000($009C40) Should be $008000: Is $\", "
                   "sDwordout, 6);",
                   "}"}));
  const auto declarations = std::search(env.codeLines.begin(), env.codeLines.end(),
                                        std::begin(kDeclarations), std::end(kDeclarations));
  EXPECT_NE(declarations, env.codeLines.end()) << "the result, then the operands";
  EXPECT_EQ(env.codeLines.back(), "}");
  EXPECT_EQ(env.infoLines, (Lines{"sdword = sword // word", "1 Expressions",
                                  "The test program is now in the clipboard"}));
}

TEST_F(CRunTest, TheOpeningCommentStatesTheRunsParameters) {
  Set({{Param::Operand1Type, "constant"},
       {Param::Operand2Type, "sbyte"},
       {Param::ResultType, "byte"},
       {Param::Operator, "*"},
       {Param::Pattern, "random"},
       {Param::RandomPairs, "3"},
       {Param::RandomSeed, "11"},
       {Param::Cpu, "stm8"}});
  env.flags[Flag::VolatileOperands] = true;
  ASSERT_EQ(RunError(), "");
  ASSERT_GE(env.codeLines.size(), 20u);
  EXPECT_EQ(Lines(env.codeLines.begin(), env.codeLines.begin() + 12),
            (Lines{"/* Expression test in C, written by exprgen.", " *", " * language: c",
                   " * cpu: stm8", " * type1: constant", " * type2: sbyte", " * result: byte",
                   " * operator: *", " * volatile: 1", " * pattern: random", " * seed: 11", " *"}));
  // Only the variable operand is declared, volatile; the constant stands as
  // an unsigned literal.
  EXPECT_EQ(LinesStartingWith("volatile "), Lines{"volatile int8_t sBytein2;"});
  EXPECT_EQ(LinesStartingWith("uint8_t "), Lines{"uint8_t Byteout;"});
  for (const std::string& line : LinesStartingWith("    Byteout = ")) {
    EXPECT_TRUE(line.find("U * sBytein2;") != std::string::npos) << line;
  }
}

// Each core sends its characters its own way; all stop through the
// simulator's interface byte.
TEST_F(CRunTest, EachCoreGetsItsOutputRoutine) {
  const std::pair<const char*, Lines> cases[] = {
      {"z80", {"#define SIF (*(volatile unsigned char *)0xE000)", "    SIF = c;"}},
      {"hc08", {"#define SIF (*(volatile unsigned char *)0x1000)", "    SIF = c;"}},
      {"mcs51",
       {"#include <8051.h>", "#define SIF (*(volatile __xdata unsigned char *)0xFFFF)",
        "    SBUF = c;"}},
      {"stm8", {"#define SIF (*(volatile unsigned char *)0x7FFF)", "    UART1_DR = c;"}},
  };
  for (const auto& [cpu, wanted] : cases) {
    SCOPED_TRACE(cpu);
    env.params[Param::Cpu] = cpu;
    ASSERT_EQ(RunError(), "");
    for (const std::string& line : wanted) {
      EXPECT_NE(std::find(env.codeLines.begin(), env.codeLines.end(), line), env.codeLines.end())
          << line;
    }
  }
}

// sdcc's time and stack grow fast with a function's size; a core holds only
// so many pairs, so a larger run makes several complete programs.
TEST_F(CRunTest, PairsGoInFunctionsOfFiftyAndProgramsWithinTheCoresBudget) {
  Set({{Param::Operand1Type, "word"},
       {Param::Operand2Type, "word"},
       {Param::ResultType, "word"},
       {Param::Start1, "1"},
       {Param::End1, "60"},
       {Param::Start2, "1"},
       {Param::End2, "10"},
       {Param::Pattern, "grid"},
       {Param::PairsPerProgram, "120"}});
  ASSERT_EQ(RunError(), "");
  EXPECT_EQ(env.infoLines.at(1), "600 Expressions");
  ASSERT_EQ(env.programEnds.size(), 4u);
  const RunEstimate estimate = EstimateRun(env, state);
  EXPECT_TRUE(estimate.programs == 5);
  EXPECT_TRUE(EstimateText(estimate).starts_with("600 pairs, 5 programs, about "))
      << EstimateText(estimate);

  std::vector<std::size_t> ends = env.programEnds;
  ends.push_back(env.codeLines.size());
  std::size_t begin = 0;
  for (std::size_t end : ends) {
    const Lines program(env.codeLines.begin() + begin, env.codeLines.begin() + end);
    EXPECT_EQ(program.front(), "/* Expression test in C, written by exprgen.");
    EXPECT_EQ(std::count_if(program.begin(), program.end(),
                            [](const std::string& l) { return l.starts_with(kCPrintCall); }),
              120);
    // 50, 50 and 20 pairs, each function called once from main.
    std::vector<std::size_t> perFunction;
    for (const std::string& line : program) {
      if (line.starts_with("static void pairs_")) perFunction.push_back(0);
      if (line.starts_with(kCPrintCall)) ++perFunction.back();
    }
    EXPECT_EQ(perFunction, (std::vector<std::size_t>{50, 50, 20}));
    const auto main = std::find(program.begin(), program.end(), "void main(void)");
    ASSERT_NE(main, program.end());
    EXPECT_EQ(Lines(main, program.end()),
              (Lines{"void main(void)", "{", "    start();", "    put_text(\"\\r\\n\");",
                     "    pairs_1();", "    pairs_2();", "    pairs_3();", "    stop();", "}"}));
    begin = end;
  }

  // Without a number of its own, a program holds its core's budget.
  env = support::RecordingEnvironment();
  env.params[Param::Language] = "c";
  Set({{Param::Operand1Type, "word"},
       {Param::Start1, "0"},
       {Param::End1, "1000"},
       {Param::Pattern, "grid"},
       {Param::Start2, "1"},
       {Param::End2, "1"},
       {Param::Cpu, "mcs51"}});
  const RunEstimate mcs51 = EstimateRun(env, state);
  EXPECT_TRUE(mcs51.pairs == 1001 && mcs51.pairsPerProgram == CpuOf(Cpu::Mcs51).pairBudget);
  EXPECT_TRUE(mcs51.programs ==
              (1001 + CpuOf(Cpu::Mcs51).pairBudget - 1) / CpuOf(Cpu::Mcs51).pairBudget);
  // A 32-bit type makes every pair larger.
  env.params[Param::ResultType] = "sdword";
  EXPECT_TRUE(EstimateRun(env, state).pairsPerProgram == CpuOf(Cpu::Mcs51).longPairBudget);
}

TEST_F(CRunTest, UndefinedPairsAreLeftOutAndCounted) {
  // Both 21 boundary values of int16_t against each other: the products that
  // overflow int are undefined.
  Set({{Param::Operand1Type, "sword"},
       {Param::Operand2Type, "sword"},
       {Param::ResultType, "sword"},
       {Param::Operator, "*"},
       {Param::Pattern, "boundary"},
       {Param::Start1, "-32768"},
       {Param::End1, "32767"},
       {Param::Start2, "-32768"},
       {Param::End2, "32767"},
       {Param::PairsPerProgram, "0"}});
  const RunEstimate estimate = EstimateRun(env, state);
  ASSERT_EQ(RunError(), "");
  std::int64_t undefined = 0;
  for (std::int64_t a : BoundaryValues(K::SWord)) {
    for (std::int64_t b : BoundaryValues(K::SWord)) {
      if (a * b < -32768 || a * b > 32767) ++undefined;
    }
  }
  ASSERT_GT(undefined, 0);
  EXPECT_EQ(LinesStartingWith(std::string(kCPrintCall)).size(), std::size_t(441 - undefined));
  EXPECT_EQ(env.infoLines.back(), std::to_string(undefined) + " pairs left out: undefined in C");
  EXPECT_EQ(PairTotalText(estimate.lines), std::to_string(env.codeLines.size()));
}

TEST_F(CRunTest, TextsCProgramsDoNotOfferEndTheRunAsParameterErrors) {
  const std::pair<std::map<Param, std::string>, std::string> cases[] = {
      {{{Param::Operand1Type, "float"}}, "float is not offered for C"},
      {{{Param::ResultType, "float"}}, "float is not offered for C"},
      {{{Param::Operand2Type, "wrod"}},
       "'wrod' is not a type C programs offer (byte, word, dword, sbyte, sword, sdword, constant, "
       "signed constant)"},
      {{{Param::ResultType, "constant"}},
       "'constant' is not a result type C programs offer (byte, word, dword, sbyte, sword, "
       "sdword)"},
      {{{Param::Operator, "<>"}}, "'<>' is not an operator C programs offer (+, -, *, /, //)"},
      {{{Param::Cpu, "6502"}},
       "'6502' is not a core C programs are written for (mcs51, z80, stm8, hc08)"},
  };
  for (const auto& [params, message] : cases) {
    SCOPED_TRACE(message);
    env = support::RecordingEnvironment();
    env.params[Param::Language] = "c";
    Set(params);
    EXPECT_EQ(EstimateRun(env, state).error, message);
    EXPECT_EQ(RunError(), "parameter: " + message);
    EXPECT_TRUE(env.codeLines.empty());
  }
  // BASIC writes whatever it is given, float included.
  env = support::RecordingEnvironment();
  Set({{Param::Operand1Type, "float"}, {Param::Cpu, "6502"}});
  EXPECT_EQ(RunError(), "");
}

}  // namespace
}  // namespace exprgen
