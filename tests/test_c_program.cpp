// C as the program's language: its literals and the programs a run writes.
// The values they state are test_c_arithmetic.cpp's; whether sdcc builds
// them and the simulators run them is test_sdcc_runs.cpp's business.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "generator/c_program.h"
#include "generator/error.h"
#include "generator/language.h"
#include "generator/run.h"
#include "tests/support/recording_environment.h"

namespace exprgen {
namespace {

using Lines = std::vector<std::string>;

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
  const std::string print =
      "    print_result(\"-32768($8000) // 40000($009C40) Should be $008000: Is $\", sDwordout, "
      "8);";
  EXPECT_EQ(Lines(first, first + 7),
            (Lines{"static void pairs_1(void)", "{", "    sWordin1 = (-32767 - 1);",
                   "    Wordin2 = 40000U;", "    sDwordout = sWordin1 % Wordin2;", print, "}"}));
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
  EXPECT_EQ(
      Lines(env.codeLines.begin(), env.codeLines.begin() + 12),
      (Lines{"/* Expression test in C, written by exprgen.", " *", " * language: c", " * cpu: stm8",
             " * type1: constant", " * type2: sbyte", " * result: byte", " * operator: *",
             " * volatile: 1", " * form: unrolled", " * pattern: random", " * seed: 11"}));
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
  EXPECT_TRUE(mcs51.pairs == 1001 && mcs51.pairsPerProgram == FindTarget("mcs51")->pairBudget);
  EXPECT_TRUE(mcs51.programs ==
              (1001 + FindTarget("mcs51")->pairBudget - 1) / FindTarget("mcs51")->pairBudget);
  // A 32-bit type makes every pair larger.
  env.params[Param::ResultType] = "sdword";
  EXPECT_TRUE(EstimateRun(env, state).pairsPerProgram == FindTarget("mcs51")->longPairBudget);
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
  for (std::int64_t a : BoundaryValues(OperandKind::SWord)) {
    for (std::int64_t b : BoundaryValues(OperandKind::SWord)) {
      if (a * b < -32768 || a * b > 32767) ++undefined;
    }
  }
  ASSERT_GT(undefined, 0);
  EXPECT_EQ(LinesStartingWith(std::string(kCPrintCall)).size(), std::size_t(441 - undefined));
  EXPECT_EQ(env.infoLines.back(), std::to_string(undefined) + " pairs left out: undefined in C");
  EXPECT_EQ(PairTotalText(estimate.lines), std::to_string(env.codeLines.size()));
}

// A unary operator walks operand 1 alone: operand 2's range is not read (a
// text that is no number does no harm), nor is it declared or assigned, and
// the run says its type and range are ignored.
TEST_F(CRunTest, AUnaryOperatorWritesOperand1AloneAndSaysOperand2IsIgnored) {
  Set({{Param::Operand1Type, "sbyte"},
       {Param::Operand2Type, "word"},
       {Param::ResultType, "word"},
       {Param::Operator, "~"},
       {Param::Pattern, "boundary"},
       {Param::Start1, "-128"},
       {Param::End1, "127"},
       {Param::Start2, "not a number"},
       {Param::End2, ""},
       {Param::PairsPerProgram, "0"}});
  const RunEstimate estimate = EstimateRun(env, state);
  ASSERT_EQ(RunError(), "");
  EXPECT_EQ(LinesStartingWith(std::string(kCPrintCall)).size(),
            BoundaryValues(OperandKind::SByte).size());
  EXPECT_EQ(LinesStartingWith("uint16_t Wordin2").size(), 0u);
  EXPECT_EQ(LinesStartingWith("    Wordin2").size(), 0u);
  const auto print = std::string(kCPrintCall) + "-1($FF) ~ 0($00) Should be $00: Is $\"";
  const auto assignment =
      std::find(env.codeLines.begin(), env.codeLines.end(), "    sBytein1 = -1;");
  ASSERT_NE(assignment, env.codeLines.end());
  EXPECT_EQ(assignment[1], "    Wordout = ~sBytein1;");
  EXPECT_TRUE(assignment[2].starts_with(print)) << assignment[2];
  EXPECT_NE(std::find(env.infoLines.begin(), env.infoLines.end(),
                      "Operand 2 plays no part in ~: its type and range are ignored"),
            env.infoLines.end());
  EXPECT_EQ(PairTotalText(estimate.lines), std::to_string(env.codeLines.size()));

  // A constant operand is written in parentheses: "-(-5)" is no decrement.
  Set({{Param::Operand1Type, "signed constant"},
       {Param::Operator, "neg"},
       {Param::Start1, "-5"},
       {Param::End1, "-5"},
       {Param::ResultType, "sword"},
       {Param::Pattern, "sweep"}});
  ASSERT_EQ(RunError(), "");
  EXPECT_EQ(LinesStartingWith("    sWordout").size(), 1u);
  EXPECT_EQ(LinesStartingWith("    sWordout = -(-5);").size(), 1u);
}

// A literal operand stands in the expression as a constant of its type, its
// text exact C for the core's int (the lowest int and long as expressions, an
// unsigned one suffixed), and has neither a declaration nor an assignment;
// the other operand is the variable it always was.
TEST_F(CRunTest, ALiteralOperandIsWrittenInPlaceAsAConstantOfItsType) {
  struct LiteralCase {
    const char* literal;
    const char* type1;
    const char* type2;
    const char* op;
    const char* value1;
    const char* value2;
    const char* cpu;
    const char* expression;
    const char* assignment;  // of the variable operand
  };
  const LiteralCase cases[] = {
      {"2", "sword", "sword", "/", "100", "-32768", "z80",
       "sWordout = sWordin1 / (int16_t)(-32767 - 1);", "sWordin1 = 100;"},
      {"1", "sbyte", "sbyte", "*", "-128", "3", "z80", "sWordout = (int8_t)-128 * sBytein2;",
       "sBytein2 = 3;"},
      {"2", "word", "word", "/", "7", "65535", "z80", "sWordout = Wordin1 / (uint16_t)65535U;",
       "Wordin1 = 7U;"},
      {"1", "sdword", "sword", "/", "-2147483648", "1", "z80",
       "sWordout = (int32_t)(-2147483647L - 1) / sWordin2;", "sWordin2 = 1;"},
      {"2", "byte", "dword", "//", "9", "4294967295", "z80",
       "sWordout = Bytein1 % (uint32_t)4294967295UL;", "Bytein1 = 9U;"},
      {"1", "byte", "word", "*", "255", "2", "z80", "sWordout = (uint8_t)255U * Wordin2;",
       "Wordin2 = 2U;"},
      // A unary operator has no operand 2 to write in place.
      {"2", "sbyte", "sbyte", "neg", "-5", "0", "z80", "sWordout = -sBytein1;", "sBytein1 = -5;"},
      {"1", "sbyte", "sbyte", "~", "-5", "0", "z80", "sWordout = ~(int8_t)-5;", nullptr},
  };
  for (const LiteralCase& c : cases) {
    SCOPED_TRACE(c.expression);
    env = support::RecordingEnvironment();
    env.params[Param::Language] = "c";
    Set({{Param::Operand1Type, c.type1},
         {Param::Operand2Type, c.type2},
         {Param::ResultType, "sword"},
         {Param::Operator, c.op},
         {Param::Start1, c.value1},
         {Param::End1, c.value1},
         {Param::Start2, c.value2},
         {Param::End2, c.value2},
         {Param::Increment1, "1"},
         {Param::Increment2, "1"},
         {Param::Pattern, "sweep"},
         {Param::Cpu, c.cpu},
         {Param::LiteralOperand, c.literal}});
    const RunEstimate estimate = EstimateRun(env, state);
    ASSERT_EQ(RunError(), "");
    const auto expression =
        std::find(env.codeLines.begin(), env.codeLines.end(), std::string("    ") + c.expression);
    ASSERT_NE(expression, env.codeLines.end());
    EXPECT_TRUE(expression[1].starts_with(kCPrintCall)) << expression[1];
    const bool unaryOperand2 = c.literal == std::string("2") && std::string(c.op) == "neg";
    if (c.assignment != nullptr) {
      EXPECT_EQ(expression[-1], std::string("    ") + c.assignment);
      EXPECT_EQ(expression[-2], "{");
    } else {
      EXPECT_EQ(expression[-1], "{");
    }
    // The result and the variable operand are declared; the literal is not.
    const std::size_t declared = c.assignment != nullptr ? 2 : 1;
    std::size_t declarations = 0;
    for (const char* type :
         {"int8_t ", "uint8_t ", "int16_t ", "uint16_t ", "int32_t ", "uint32_t "})
      declarations += LinesStartingWith(type).size();
    EXPECT_EQ(declarations, declared);
    EXPECT_EQ(LinesStartingWith(" * literal: "),
              unaryOperand2 ? Lines{} : Lines{std::string(" * literal: ") + c.literal});
    EXPECT_EQ(PairTotalText(estimate.lines), std::to_string(env.codeLines.size()));
    EXPECT_EQ(std::count(env.infoLines.begin(), env.infoLines.end(),
                         "Operand 2 plays no part in neg: no literal operand is written"),
              unaryOperand2 ? 1 : 0);
  }
  // Where int has 32 bits the lowest int16_t is an int literal like any.
  const CModel wideInt{.intBits = 32, .longBits = 64};
  EXPECT_EQ(CTypedLiteral(-32768, OperandKind::SWord, wideInt), "(int16_t)-32768");
  EXPECT_EQ(CTypedLiteral(-2147483648LL, OperandKind::SDword, wideInt),
            "(int32_t)(-2147483647 - 1)");
}

// A boundary run of a shift takes the counts where shifting breaks, below
// the promoted left operand's width: 0, 1, 7, 8, 9 and 15 for an int.
TEST_F(CRunTest, AShiftsBoundaryCountsAreTheByteEdgesBelowTheLeftOperandsWidth) {
  const std::pair<const char*, std::vector<std::int64_t>> cases[] = {
      {"byte", {0, 1, 7, 8, 9, 15}},
      {"dword", {0, 1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31}},
  };
  for (const auto& [type1, counts] : cases) {
    SCOPED_TRACE(type1);
    Set({{Param::Operand1Type, type1},
         {Param::Operand2Type, "sword"},
         {Param::ResultType, "dword"},
         {Param::Operator, ">>"},
         {Param::Pattern, "boundary"},
         {Param::Start1, "1"},
         {Param::End1, "1"},
         {Param::Start2, "-32768"},
         {Param::End2, "32767"},
         {Param::PairsPerProgram, "0"}});
    ASSERT_EQ(RunError(), "");
    std::vector<std::int64_t> written;
    for (const std::string& line : LinesStartingWith("    sWordin2 = ")) {
      written.push_back(std::stoll(line.substr(15)));
    }
    EXPECT_EQ(written, counts);
  }
}

// Plain char is declared as such, and its boundary values, literals and
// expected values are those of the 8-bit type it is on the target: unsigned
// for sdcc, signed for avr-gcc.
TEST_F(CRunTest, PlainCharTakesItsTargetsSignedness) {
  struct Case {
    const char* cpu;
    std::vector<std::string> assigned;
    std::string firstPrint;
  };
  const Case cases[] = {
      {"z80",
       {"    Charin1 = 0U;", "    Charin1 = 1U;", "    Charin1 = 2U;", "    Charin1 = 127U;",
        "    Charin1 = 128U;", "    Charin1 = 129U;", "    Charin1 = 254U;", "    Charin1 = 255U;"},
       "    print_result(\"0($00) - 1($01) Should be $00FF: Is $\", Charout, 2);"},
      {"avr-atmega2560",
       {"    Charin1 = -128;", "    Charin1 = -127;", "    Charin1 = -2;", "    Charin1 = -1;",
        "    Charin1 = 0;", "    Charin1 = 1;", "    Charin1 = 2;", "    Charin1 = 126;",
        "    Charin1 = 127;"},
       "    print_result(\"-128($80) - 1($01) Should be $7F: Is $\", Charout, 2);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpu);
    env = support::RecordingEnvironment();
    env.params[Param::Language] = "c";
    env.flags[Flag::Ascending1] = true;
    Set({{Param::Operand1Type, "char"},
         {Param::Operand2Type, "byte"},
         {Param::ResultType, "char"},
         {Param::Operator, "-"},
         {Param::Pattern, "boundary"},
         {Param::Start1, "-128"},
         {Param::End1, "255"},
         {Param::Start2, "1"},
         {Param::End2, "1"},
         {Param::Cpu, c.cpu}});
    ASSERT_EQ(RunError(), "");
    EXPECT_EQ(LinesStartingWith("    Charin1 = "), c.assigned);
    EXPECT_EQ(LinesStartingWith("char Char"), (Lines{"char Charout;", "char Charin1;"}));
    EXPECT_EQ(LinesStartingWith("    Charout = "),
              Lines(c.assigned.size(), "    Charout = Charin1 - Bytein2;"));
    const auto prints = LinesStartingWith("    print_result(");
    ASSERT_FALSE(prints.empty());
    EXPECT_EQ(prints.front(), c.firstPrint);
  }
}

TEST_F(CRunTest, TextsCProgramsDoNotOfferEndTheRunAsParameterErrors) {
  const std::pair<std::map<Param, std::string>, std::string> cases[] = {
      {{{Param::Operand1Type, "float"}}, "float is not offered for C"},
      {{{Param::ResultType, "float"}}, "float is not offered for C"},
      {{{Param::Operand2Type, "wrod"}},
       "'wrod' is not a type C programs offer (byte, word, dword, sbyte, sword, sdword, constant, "
       "signed constant, char, qword, sqword)"},
      {{{Param::ResultType, "constant"}},
       "'constant' is not a result type C programs offer (byte, word, dword, sbyte, sword, "
       "sdword, bool, char, qword, sqword)"},
      // sdcc 4.2's 8051 libraries have no 64-bit multiply, divide or remainder.
      {{{Param::Operand2Type, "sqword"}, {Param::Cpu, "mcs51"}},
       "'sqword' is not offered on mcs51: its compiler has no 64-bit integers"},
      {{{Param::ResultType, "qword"}, {Param::Cpu, "ds390"}},
       "'qword' is not offered on ds390: its compiler has no 64-bit integers"},
      {{{Param::Operand1Type, "qword"}, {Param::Cpu, "cc65-6502"}},
       "'qword' is not offered on cc65-6502: its compiler has no 64-bit integers"},
      {{{Param::Operator, "<>"}},
       "'<>' is not an operator C programs offer (+, -, *, /, //, &, |, ^, <<, >>, ==, !=, <, <=, "
       ">, >=, &&, ||, ~, !, neg)"},
      {{{Param::Cpu, "6502"}},
       "'6502' is not a target C programs are written for (mcs51, z80, stm8, hc08, z180, "
       "ez80_z80, z80n, r2k, r2ka, r3ka, sm83, s08, ds390, avr-atmega328p, avr-atmega2560, "
       "cc65-6502)"},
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

// The 64-bit types: uint64_t and int64_t variables, literals C reads as
// the exact value (the lowest int64_t as a difference, since its digits
// alone are no int64_t), 16 digits for every value past 32 bits and the
// result, and a print routine that takes a uint64_t.
TEST_F(CRunTest, SixtyFourBitValuesAreWrittenWholeAndPrintedIn16Digits) {
  env.params[Param::Language] = "c";
  env.flags[Flag::Ascending1] = true;
  env.flags[Flag::Ascending2] = true;
  Set({{Param::Operand1Type, "qword"},
       {Param::Operand2Type, "sqword"},
       {Param::ResultType, "qword"},
       {Param::Operator, "-"},
       {Param::Pattern, "grid"},
       {Param::Start1, "18446744073709551615"},
       {Param::End1, "18446744073709551615"},
       {Param::Increment1, "1"},
       {Param::Start2, "-9223372036854775808"},
       {Param::End2, "-9223372036854775807"},
       {Param::Increment2, "1"},
       {Param::Cpu, "z80"}});
  ASSERT_EQ(RunError(), "");
  EXPECT_EQ(LinesStartingWith("uint64_t "), (Lines{"uint64_t Qwordout;", "uint64_t Qwordin1;"}));
  EXPECT_EQ(LinesStartingWith("int64_t "), (Lines{"int64_t sQwordin2;"}));
  EXPECT_EQ(LinesStartingWith("    Qwordin1 = "),
            Lines(2, "    Qwordin1 = 18446744073709551615ULL;"));
  EXPECT_EQ(LinesStartingWith("    sQwordin2 = "),
            (Lines{"    sQwordin2 = (-9223372036854775807LL - 1);",
                   "    sQwordin2 = -9223372036854775807LL;"}));
  // 2^64 - 1 - (-2^63) wraps to 2^63 - 1 in uint64_t.
  EXPECT_EQ(LinesStartingWith("    print_result("),
            (Lines{"    print_result(\"18446744073709551615($FFFFFFFFFFFFFFFF) - "
                   "-9223372036854775808($8000000000000000) Should be $7FFFFFFFFFFFFFFF: Is $\", "
                   "Qwordout, 16);",
                   "    print_result(\"18446744073709551615($FFFFFFFFFFFFFFFF) - "
                   "-9223372036854775807($8000000000000001) Should be $7FFFFFFFFFFFFFFE: Is $\", "
                   "Qwordout, 16);"}));
  EXPECT_EQ(LinesStartingWith("static void print_result("),
            (Lines{"static void print_result(const char *text, uint64_t value, unsigned char "
                   "digits)"}));

  // A 32-bit result keeps the 32-bit printer; a 64-bit operand's value
  // still shows all its digits.
  env = support::RecordingEnvironment();
  env.params[Param::Language] = "c";
  Set({{Param::Operand1Type, "sqword"},
       {Param::Operand2Type, "byte"},
       {Param::ResultType, "dword"},
       {Param::Operator, ">>"},
       {Param::Pattern, "grid"},
       {Param::Start1, "-4294967296"},
       {Param::End1, "-4294967296"},
       {Param::Start2, "4"},
       {Param::End2, "4"},
       {Param::Cpu, "z80"}});
  ASSERT_EQ(RunError(), "");
  EXPECT_EQ(LinesStartingWith("    print_result("),
            (Lines{"    print_result(\"-4294967296($FFFFFFFF00000000) >> 4($04) Should be "
                   "$F0000000: Is $\", Dwordout, 8);"}));
  EXPECT_EQ(LinesStartingWith("static void print_result("),
            (Lines{"static void print_result(const char *text, uint32_t value, unsigned char "
                   "digits)"}));
}

// The table form: the pairs as rows of a constant table, after one loop
// that assigns a row's operands to the volatile variables, computes and
// prints; a program the estimate foresees line for line, within the core's
// table budget.
TEST_F(CRunTest, TheTableFormPutsThePairsInATableThatOneLoopWalks) {
  Set({{Param::Operand1Type, "sword"},
       {Param::Operand2Type, "byte"},
       {Param::ResultType, "sdword"},
       {Param::Operator, "-"},
       {Param::Start1, "-3"},
       {Param::End1, "2"},
       {Param::Start2, "250"},
       {Param::End2, "251"},
       {Param::Pattern, "grid"},
       {Param::Form, "table"}});
  const RunEstimate estimate = EstimateRun(env, state);
  ASSERT_EQ(RunError(), "");
  EXPECT_EQ(PairTotalText(estimate.lines), std::to_string(env.codeLines.size()));
  EXPECT_TRUE(estimate.pairsPerProgram == FindTarget("z80")->tableLongPairBudget);
  // The operands are volatile though the run did not ask: nothing is left to fold.
  EXPECT_EQ(LinesStartingWith(" * volatile: "), Lines{" * volatile: 1"});
  EXPECT_EQ(LinesStartingWith(" * form: "), Lines{" * form: table"});
  EXPECT_EQ(LinesStartingWith("volatile "),
            (Lines{"volatile int16_t sWordin1;", "volatile uint8_t Bytein2;"}));
  EXPECT_TRUE(LinesStartingWith(std::string(kCPrintCall)).empty());
  const auto loop =
      std::find(env.codeLines.begin(), env.codeLines.end(),
                "static void run_pairs(const struct pair_row *row, unsigned int count)");
  ASSERT_NE(loop, env.codeLines.end());
  EXPECT_EQ(Lines(loop + 2, loop + 7),
            (Lines{"    for (; count != 0; --count, ++row) {", "        sWordin1 = row->operand1;",
                   "        Bytein2 = row->operand2;", "        sDwordout = sWordin1 - Bytein2;",
                   "        print_result(&row->text[0], sDwordout, 8);"}));
  const auto table =
      std::find(loop, env.codeLines.end(), "static const struct pair_row pairs[] = {");
  ASSERT_NE(table, env.codeLines.end());
  EXPECT_EQ(table[1], "    {-3, 250U, \"-3($FD) - 250($00FA) Should be $FF03: Is $\"},");
  EXPECT_EQ(table[12], "    {2, 251U, \"2($02) - 251($00FB) Should be $FF07: Is $\"},");
  EXPECT_EQ(table[13], "};");
  // The text array is as long as the longest text and its end.
  EXPECT_NE(
      std::find(
          env.codeLines.begin(), loop,
          "    char text[" +
              std::to_string(std::string("-3($FD) - 250($00FA) Should be $FF03: Is $").size() + 1) +
              "];"),
      loop);
  EXPECT_NE(std::find(table, env.codeLines.end(),
                      "    run_pairs(pairs, sizeof pairs / sizeof pairs[0]);"),
            env.codeLines.end());
}

// Where RAM is small the table stays in code space, and the AVR's texts in
// flash are printed by the printer that reads flash.
TEST_F(CRunTest, TheTableSitsWhereEachCoreKeepsItsConstants) {
  const std::pair<const char*, Lines> cases[] = {
      {"mcs51",
       {"static const __code struct pair_row pairs[] = {",
        "        print_result(&row->text[0], Wordout, 4);"}},
      {"avr-atmega328p",
       {"static const __memx struct pair_row pairs[] = {",
        "        print_flash(&row->text[0], Wordout, 4);"}},
      {"hc08",
       {"static const struct pair_row pairs[] = {",
        "        print_result(&row->text[0], Wordout, 4);"}},
  };
  for (const auto& [cpu, wanted] : cases) {
    SCOPED_TRACE(cpu);
    Set({{Param::Cpu, cpu}, {Param::ResultType, "word"}, {Param::Form, "table"}});
    ASSERT_EQ(RunError(), "");
    for (const std::string& line : wanted) {
      EXPECT_NE(std::find(env.codeLines.begin(), env.codeLines.end(), line), env.codeLines.end())
          << line;
    }
  }
}

// A unary operator's rows hold operand 1 alone; a bool result prints two
// digits; a program whose pairs are all left out has no table at all.
TEST_F(CRunTest, TableRowsHoldTheOperandsTheExpressionReads) {
  Set({{Param::Operand1Type, "sbyte"},
       {Param::ResultType, "word"},
       {Param::Operator, "~"},
       {Param::Start1, "-1"},
       {Param::End1, "-1"},
       {Param::Form, "table"}});
  ASSERT_EQ(RunError(), "");
  EXPECT_EQ(LinesStartingWith("    {"),
            Lines{"    {-1, \"-1($FF) ~ 0($00) Should be $00: Is $\"},"});
  EXPECT_EQ(LinesStartingWith("        Wordout = "), Lines{"        Wordout = ~sBytein1;"});
  EXPECT_TRUE(LinesStartingWith("        Wordin2").empty());

  Set({{Param::Operand2Type, "sbyte"},
       {Param::ResultType, "bool"},
       {Param::Operator, "<"},
       {Param::Start2, "0"},
       {Param::End2, "0"}});
  ASSERT_EQ(RunError(), "");
  EXPECT_EQ(LinesStartingWith("        print_result("),
            Lines{"        print_result(&row->text[0], Boolout, 2);"});

  // -32768 / -1 overflows int: undefined, left out, and nothing to tabulate.
  Set({{Param::Operand1Type, "sword"},
       {Param::Operand2Type, "sword"},
       {Param::ResultType, "sword"},
       {Param::Operator, "/"},
       {Param::Start1, "-32768"},
       {Param::End1, "-32768"},
       {Param::Start2, "-1"},
       {Param::End2, "-1"}});
  const RunEstimate estimate = EstimateRun(env, state);
  ASSERT_EQ(RunError(), "");
  EXPECT_EQ(env.infoLines.back(), "1 pair left out: undefined in C");
  EXPECT_TRUE(LinesStartingWith("static const struct pair_row").empty());
  EXPECT_TRUE(LinesStartingWith("    run_pairs(").empty());
  EXPECT_EQ(PairTotalText(estimate.lines), std::to_string(env.codeLines.size()));
}

// A form that no row names, BASIC asked for a table, and a constant operand
// (whose literal's type its value decides) in a table are usage errors.
TEST_F(CRunTest, FormsAProgramCannotTakeEndTheRunAsParameterErrors) {
  const std::pair<std::map<Param, std::string>, std::string> cases[] = {
      {{{Param::Form, "rolled"}}, "'rolled' is not a program form (unrolled, table)"},
      {{{Param::Form, "table"}, {Param::Language, "basic"}},
       "Veltra BASIC programs are written unrolled only: the table form is for C"},
      {{{Param::Form, "table"}, {Param::Operand2Type, "constant"}},
       "The table form holds variable operands only, not 'constant'"},
      {{{Param::Form, "table"}, {Param::Operand1Type, "signed constant"}},
       "The table form holds variable operands only, not 'signed constant'"},
      {{{Param::LiteralOperand, "3"}}, "'3' is not a literal operand (none, 1, 2)"},
      {{{Param::LiteralOperand, "1"}, {Param::Language, "basic"}},
       "Veltra BASIC programs write their operands as variables: a literal operand is for C"},
      {{{Param::LiteralOperand, "2"}, {Param::Form, "table"}},
       "The table form holds variable operands only: a literal operand is written unrolled"},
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
  // A unary operator's operand 2 is never written, whatever its type says.
  env = support::RecordingEnvironment();
  env.params[Param::Language] = "c";
  Set({{Param::Form, "table"}, {Param::Operator, "neg"}, {Param::Operand2Type, "constant"}});
  EXPECT_EQ(RunError(), "");
}

}  // namespace
}  // namespace exprgen
