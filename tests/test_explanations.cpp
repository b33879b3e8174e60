// Wrapped values and the explanations of failures, on captures of targets
// that compute a program's pairs one way or another (the simulator's own
// arithmetic, apart from the checker's).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <random>
#include <string>
#include <vector>

#include "checker/check_report.h"
#include "checker/checker.h"
#include "generator/test_case.h"
#include "tests/support/target_simulator.h"

namespace exprgen::checker {

namespace {

using support::Arithmetic;
using support::GenerateProgram;
using support::Sweep;
using support::TargetFaults;
using support::TargetSimulator;

Sweep Grid(const char* type1, const char* type2, const char* result, const char* op,
           std::vector<const char*> range1, std::vector<const char*> range2) {
  Sweep sweep;
  sweep.type1 = type1;
  sweep.type2 = type2;
  sweep.result = result;
  sweep.op = op;
  sweep.pattern = "grid";
  sweep.start1 = range1[0];
  sweep.end1 = range1[1];
  sweep.increment1 = range1[2];
  sweep.start2 = range2[0];
  sweep.end2 = range2[1];
  sweep.increment2 = range2[2];
  return sweep;
}

QJsonObject Json(const CheckResult& result) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(ReportJson(result))).object();
}

CheckResult Check(const std::string& capture, const Program& program, bool strict = false) {
  CheckOptions options;
  options.strict = strict;
  Checker checker(&program, options);
  checker.Feed(capture);
  checker.Finish();
  return checker.Result();
}

TEST(Wrapped, ACorrectTargetOfAnOverflowingRunPassesAndFailsOnlyWhenStrict) {
  struct Case {
    Sweep sweep;
    const char* keyword;
  };
  const Case cases[] = {
      {Grid("byte", "byte", "byte", "+", {"240", "255", "1"}, {"1", "20", "1"}), "Byte"},
      {Grid("sword", "sword", "sword", "*", {"-300", "300", "50"}, {"-300", "300", "50"}), "SWord"},
      {Grid("sbyte", "sbyte", "sbyte", "-", {"-128", "127", "17"}, {"-128", "127", "17"}), "SByte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    const std::string text = GenerateProgram(c.sweep);
    const Program program = Program::Parse(text);
    const TargetSimulator target(text);
    TargetFaults faults;
    faults.arithmetic = Arithmetic::Correct;
    const std::string capture = target.Capture(faults);
    // The pairs whose printed digits differ from the program's: the value did not fit.
    std::uint64_t cut = 0;
    for (std::size_t i = 0; i < target.Pairs(); ++i) {
      cut += target.Digits(i, Arithmetic::Correct) != target.Expected(i) ? 1 : 0;
    }
    ASSERT_GT(cut, 10u);
    ASSERT_LT(cut, target.Pairs());

    const CheckResult lenient = Check(capture, program);
    EXPECT_TRUE(lenient.summary.pass) << ReportText(lenient);
    EXPECT_EQ(lenient.summary.wrapped, cut);
    EXPECT_EQ(lenient.summary.failed, 0u);
    EXPECT_EQ(lenient.summary.passed + cut, target.Pairs());
    EXPECT_TRUE(lenient.failures.empty());
    EXPECT_NE(ReportText(lenient).find(
                  "wrapped " + std::to_string(cut) +
                  ": the result type cannot hold the value; the target printed it cut to " +
                  c.keyword + "\n"),
              std::string::npos);
    EXPECT_EQ(Json(lenient)["wrapped"].toInt(), static_cast<int>(cut));
    EXPECT_EQ(Json(lenient)["verdict"].toString(), "pass");

    const CheckResult strict = Check(capture, program, true);
    EXPECT_FALSE(strict.summary.pass);
    EXPECT_EQ(strict.summary.wrapped, cut);
    EXPECT_EQ(strict.summary.failed, cut);
    EXPECT_EQ(FormatVerdict(strict.summary), "verdict: fail (" + std::to_string(cut) + " failed)");
    ASSERT_FALSE(strict.failures.empty());
    EXPECT_TRUE(strict.failures[0].wrapped);
    EXPECT_NE(ReportText(strict).find("(strict: wrapped values count as failures)\n"),
              std::string::npos);

    // A wrong value in a pair that overflows is a failure either way.
    std::size_t overflowing = 0;
    while (target.Digits(overflowing, Arithmetic::Correct) == target.Expected(overflowing))
      ++overflowing;
    faults.digits[overflowing] = std::string(target.Expected(overflowing).size(), '5');
    const CheckResult wrong = Check(target.Capture(faults), program);
    EXPECT_EQ(wrong.summary.failed, 1u);
    EXPECT_EQ(wrong.summary.wrapped, cut - 1);
  }
}

TEST(Explanations, ATargetComputingOneWrongWayIsExplainedByItsRule) {
  struct Case {
    const char* rule;
    Sweep sweep;
    Arithmetic arithmetic;
  };
  const Case cases[] = {
      {"operands-cut", Grid("byte", "byte", "word", "+", {"250", "300", "10"}, {"1", "5", "1"}),
       Arithmetic::OperandsCut},
      {"computed-in-8-bits",
       Grid("byte", "byte", "word", "+", {"200", "255", "5"}, {"100", "120", "5"}),
       Arithmetic::In8Bits},
      {"computed-in-16-bits",
       Grid("word", "word", "dword", "*", {"300", "400", "20"}, {"300", "400", "20"}),
       Arithmetic::In16Bits},
      {"computed-in-32-bits",
       Grid("constant", "word", "dword", "/", {"4294967306", "4294967316", "5"}, {"2", "5", "1"}),
       Arithmetic::In32Bits},
      {"unsigned-operation",
       Grid("sbyte", "sbyte", "sword", "*", {"-100", "-60", "10"}, {"40", "60", "10"}),
       Arithmetic::UnsignedOperation},
      {"floored-division",
       Grid("sword", "sword", "sword", "/", {"-90", "-50", "7"}, {"2", "9", "1"}),
       Arithmetic::FlooredDivision},
      {"floored-division",
       Grid("sword", "sword", "sword", "//", {"-90", "-50", "7"}, {"2", "9", "1"}),
       Arithmetic::FlooredDivision},
      {"remainder-sign",
       Grid("sword", "sword", "sword", "//", {"-90", "-50", "7"}, {"2", "9", "1"}),
       Arithmetic::RemainderSign},
      {"high-bits-lost",
       Grid("word", "word", "word", "+", {"4000", "4100", "20"}, {"300", "310", "5"}),
       Arithmetic::HighBitsLost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " " + c.sweep.op);
    const std::string text = GenerateProgram(c.sweep);
    const Program program = Program::Parse(text);
    TargetFaults faults;
    faults.arithmetic = c.arithmetic;
    const CheckResult r = Check(TargetSimulator(text).Capture(faults), program);
    std::size_t rule = 0;
    while (kExplanationRules[rule].id != c.rule) ++rule;

    ASSERT_GT(r.summary.failed, 0u) << ReportText(r);
    EXPECT_EQ(r.summary.explained[rule], r.summary.failed);
    EXPECT_EQ(r.summary.unexplained, 0u);
    for (const Failure& f : r.failures) {
      EXPECT_NE(f.explanations & (1u << rule), 0) << FormatFailure(f);
      EXPECT_NE(FormatFailure(f).find("; explained by "), std::string::npos);
    }
    const std::string report = ReportText(r);
    EXPECT_NE(report.find("  " + std::string(c.rule) + " (" +
                          std::string(kExplanationRules[rule].meaning) +
                          "): " + std::to_string(r.summary.failed) + " line"),
              std::string::npos)
        << report;

    const QJsonObject o = Json(r);
    EXPECT_EQ(o["explained"].toObject()[c.rule].toInt(), static_cast<int>(r.summary.failed));
    EXPECT_EQ(o["unexplained"].toInt(), 0);
    for (const QJsonValue failure : o["failures"].toArray()) {
      EXPECT_TRUE(failure.toObject()["explanations"].toArray().contains(QString(c.rule)));
    }
    for (const QJsonValue pair : o["pairs_not_passed"].toArray()) {
      EXPECT_TRUE(pair.toObject()["explanations"].toArray().contains(QString(c.rule)));
    }
  }
}

TEST(Explanations, RandomWrongValuesStayUnexplained) {
  const std::string text = GenerateProgram(
      Grid("word", "word", "word", "+", {"1000", "9000", "500"}, {"7", "99", "13"}));
  const TargetSimulator target(text);
  TargetFaults faults;
  std::mt19937 random(11);
  for (std::size_t i = 0; i < target.Pairs(); i += 3) {
    faults.digits[i] = HexDigits(static_cast<std::int64_t>(random() % 65536), 4);
    if (faults.digits[i] == target.Expected(i)) faults.digits.erase(i);
  }
  const Program program = Program::Parse(text);
  const CheckResult r = Check(target.Capture(faults), program);
  EXPECT_EQ(r.summary.failed, faults.digits.size());
  EXPECT_EQ(r.summary.unexplained, faults.digits.size());
  for (std::uint64_t count : r.summary.explained) EXPECT_EQ(count, 0u);
  EXPECT_NE(ReportText(r).find(
                "failures by explanation:\n  unexplained: " + std::to_string(faults.digits.size()) +
                " lines; pair 1, pair 4, pair 7, pair 10, pair 13, ...\n"),
            std::string::npos)
      << ReportText(r);
}

TEST(Explanations, LowBitsMatchWithTheBitsAboveAllZeroOrAllOne) {
  // 200 + 100 into a word, done in 8 bits: 44.
  const Operation add{"+", 200, 100, OperandKind::Byte, OperandKind::Byte, OperandKind::Word, 300};
  const auto in8 = [](Explanations e) { return (e & (1u << 1)) != 0; };
  EXPECT_TRUE(in8(Explain(add, "002C")));
  EXPECT_TRUE(in8(Explain(add, "002c")));
  EXPECT_FALSE(in8(Explain(add, "012C")));  // that is the right value
  EXPECT_FALSE(in8(Explain(add, "102C")));
  // Cut to a byte result: low 8 bits, the rest all zero or all one.
  const Operation byte{"+", 200, 100, OperandKind::Byte, OperandKind::Byte, OperandKind::Byte, 300};
  EXPECT_TRUE(IsWrapped(byte, "012C", "002C"));
  EXPECT_TRUE(IsWrapped(byte, "012C", "FF2C"));
  EXPECT_FALSE(IsWrapped(byte, "012C", "0F2C"));
  EXPECT_FALSE(IsWrapped(byte, "012C", "2C"));  // a wrong digit count is the formatter's fault
  const Operation fits{"+", 100, 100, OperandKind::Byte, OperandKind::Byte, OperandKind::Byte, 200};
  EXPECT_FALSE(IsWrapped(fits, "00C8", "FFC8"));  // a byte holds 200
  const Operation floating{"+", 200, 100, OperandKind::Byte, OperandKind::Byte, OperandKind::Float,
                           300};
  EXPECT_FALSE(IsWrapped(floating, "012C", "002C"));
}

// A C program states the value C leaves in the result, so a right line
// passes and none is wrapped; a wrong one is explained with C's types: a
// literal's by its suffix, and no sign rule where C computes unsigned.
TEST(Explanations, ACProgramsLinesAreExplainedByCsTypesAndNeverWrapped) {
  struct Case {
    std::vector<const char*> types;  // operand 1, operand 2, result, operator
    const char* operand1;
    const char* operand2;
    const char* printed;
    const char* explained;  // the ids; empty: unexplained
  };
  const Case cases[] = {
      // Promoted to int; a target that stayed in 8 bits.
      {{"byte", "byte", "word", "+"}, "200", "100", "002C", "computed-in-8-bits, high-bits-lost"},
      // An int8_t -1 not sign-extended into int: 255 * 200.
      {{"sbyte", "byte", "sword", "*"}, "-1", "200", "C738", "unsigned-operation"},
      // A literal without a suffix is a signed int: -7 taken as 65529.
      {{"sword", "signed constant", "sword", "/"}, "300", "-7", "0000", "unsigned-operation"},
      // 7U makes C divide unsigned (65236 / 7): a signed division is no rule's.
      {{"sword", "constant", "sword", "/"}, "-300", "7", "FFD6", ""},
      {{"sword", "sword", "sword", "/"}, "-700", "3", "FF16", "floored-division"},
      {{"sword", "sword", "sword", "//"}, "-700", "400", "012C", "remainder-sign"},
      // C multiplies in unsigned int, so -3 taken as 65533 is no fault there;
      // the product kept whole (327665) is.
      // A shift count cut to the 3 or 4 bits of a core's shift loop.
      {{"word", "byte", "word", "<<"}, "1", "9", "0002", "shift-count-mod-8"},
      {{"dword", "byte", "dword", "<<"}, "1", "24", "00000100", "shift-count-mod-16"},
      // -32768 >> 4 filled with zeros is also -32768 taken as 32768.
      {{"sword", "sbyte", "sword", ">>"},
       "-32768",
       "4",
       "0800",
       "unsigned-operation, right-shift-zero-fill"},
      // With a 16-bit int, -1 < 1u is false: a target that said true compared signed.
      {{"sword", "word", "word", "<"}, "-1", "1", "0001", "comparison-signedness"},
      {{"sbyte", "sbyte", "word", ">"},
       "-1",
       "1",
       "0001",
       "unsigned-operation, comparison-signedness"},
      // 0x1234 into a _Bool is 1; a target that kept the low byte printed 34.
      {{"word", "word", "bool", "+"}, "4660", "0", "34", "bool-not-normalised"},
      // hc08's folded comparison: its 1 stored into each byte of a long.
      {{"sword", "sbyte", "dword", "!="}, "127", "126", "01010101", "low-byte-in-every-byte"},
      {{"sword", "word", "sdword", "*"}, "-3", "5", "0004FFF1", ""},
      // A 64-bit result whose high half a run-time routine left 0; an
      // operand past INT64_MAX read back from its unsigned decimal.
      {{"qword", "qword", "qword", "*"},
       "18446744073709551615",
       "3",
       "00000000FFFFFFFD",
       "computed-in-32-bits, high-bits-lost, high-32-bits-lost"},
      {{"sqword", "sqword", "sqword", "-"},
       "0",
       "1",
       "00000000FFFFFFFF",
       "high-bits-lost, high-32-bits-lost"},
      {{"sqword", "sqword", "sqword", "*"}, "-4294967296", "3", "FFFFFFFE00000000", ""},
  };
  for (const Case& c : cases) {
    Sweep sweep = Grid(c.types[0], c.types[1], c.types[2], c.types[3],
                       {c.operand1, c.operand1, "1"}, {c.operand2, c.operand2, "1"});
    sweep.language = "c";
    const Program program = Program::Parse(GenerateProgram(sweep));
    ASSERT_EQ(program.PairCount(), 1u);
    const std::string text(program.PrintText(0));
    SCOPED_TRACE(text);
    const CheckResult right =
        Check(text + std::string(program.IsDigits(0)) + "\r\n", program, true);
    EXPECT_TRUE(right.summary.pass) << ReportText(right);
    EXPECT_EQ(right.summary.wrapped, 0u);

    const CheckResult wrong = Check(text + c.printed + "\r\n", program);
    ASSERT_EQ(wrong.summary.failed, 1u) << ReportText(wrong);
    EXPECT_EQ(ExplanationIds(wrong.failures[0].explanations), c.explained);
    EXPECT_EQ(wrong.summary.unexplained, std::string_view(c.explained).empty() ? 1u : 0u);
  }

  // Sums a byte cannot hold: C's value is already the byte's, so even a
  // strict check of a correct target passes.
  Sweep overflowing = Grid("byte", "byte", "byte", "+", {"200", "255", "5"}, {"50", "100", "10"});
  overflowing.language = "c";
  const Program program = Program::Parse(GenerateProgram(overflowing));
  std::string capture;
  std::size_t cut = 0;
  for (std::size_t i = 0; i < program.PairCount(); ++i) {
    capture += std::string(program.PrintText(i)) + std::string(program.IsDigits(i)) + "\r\n";
    cut += program.Pair(i).operand1 + program.Pair(i).operand2 > 255 ? 1 : 0;
  }
  ASSERT_GT(cut, 20u);
  const CheckResult strict = Check(capture, program, true);
  EXPECT_TRUE(strict.summary.pass) << ReportText(strict);
  EXPECT_EQ(strict.summary.passed, program.PairCount());
  EXPECT_EQ(strict.summary.wrapped, 0u);
}

}  // namespace
}  // namespace exprgen::checker
