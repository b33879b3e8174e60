/*
 * Feeds hand-built serial captures to the checker and pins the exact wording of its text report
 * and the keys and values of its JSON report. Most tests go from program text through
 * Program::Parse and CheckCapture to a result that is then rendered. Others fill in a Failure or
 * Summary by hand to reach one formatter directly. The last part sends JSON back through
 * ReadReportJson and, for a C program, on to ProgramOfPairs, so the report also serves as input
 * for a new program. Expected strings are compared byte for byte, so a change of wording or key
 * name shows up here.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "checker/check_report.h"
#include "checker/checker.h"
#include "checker/failure_program.h"
#include "tests/support/target_simulator.h"
#include "tests/support/temp_files.h"

namespace exprgen::checker {
namespace {

using support::Sweep;

// 1 + 2, 3 + 4, 5 + 6, 7 + 8 as the generator writes them.
std::string FourPairProgram() {
  return support::ProgramOfPairs({{1, 2}, {3, 4}, {5, 6}, {7, 8}}, "\r\n");
}

// Reset garbage, a wrong bit, a wrong digit count, a stray line, a reset, and
// a target that hangs after pair 2 of the second pass.
const std::string kCapture =
    "\xFFhello\r"
    "1($01) + 2($02) Should be $03: Is $03\r"
    "3($03) + 4($04) Should be $07: Is $0F\r"
    "5($05) + 6($06) Should be $0B: Is $0b0\r"
    "zz\r"
    "1($01) + 2($02) Should be $03: Is $03\r"
    "3($03) + 4($04) Should be $07: Is $07\r";

// The program is a local that dies on return, so nothing the tests read from the result may point
// into it.
CheckResult Scenario() {
  const Program program = Program::Parse(FourPairProgram());
  return CheckCapture(kCapture, &program);
}

TEST(Report, Text) {
  EXPECT_EQ(
      ReportText(Scenario(), {"capture.txt", "program.bas", "2025-06-01 12:00:00 +0000"}),
      "capture: capture.txt\n"
      "program: program.bas\n"
      "program parameters: byte = byte + byte; no compiler chosen\n"
      "time of the check: 2025-06-01 12:00:00 +0000\n"
      "checked 201 bytes against a program of 4 pairs\n"
      "line 1 (byte 0): unreadable: \"hello\" (before the first readable line)\n"
      "pair 2, line 3 (byte 45): 3 + 4: expected $07, printed $0F, bits $08 differ\n"
      "pair 3, line 4 (byte 83): 5 + 6: expected $0B, printed $0b0; 3 digits printed, 2 expected\n"
      "line 5 (byte 122), after pair 3: unreadable: \"zz\"\n"
      "pass 1: reached pair 3 of 4; 1 passed, 2 failed, 0 corrupt, 1 missing\n"
      "restart at line 6 (byte 125): pass 2 begins at pair 1\n"
      "pass 2: reached pair 2 of 4; 2 passed, 0 failed, 0 corrupt, 2 missing\n"
      "the last pass ends after pair 2 of 4\n"
      "missing: pairs 3..4 (2)\n"
      "before the first readable line: 7 bytes, 1 unreadable line: \"\\xFFhello\\x0D\"\n"
      "noise: 1 byte (NUL bytes, and bytes outside printable ASCII before a line)\n"
      "failures by explanation:\n"
      "  unexplained: 2 lines; pair 2, pair 3\n"
      "pairs 4, lines 7, passed 3, failed 2, corrupt 0, unreadable 2, missing 2, restarts 1, "
      "unmatched 0\n"
      "verdict: fail (2 failed, 1 unreadable, 2 missing)\n");
}

// Uses EXPECT because gtest's ASSERT macros cannot return from a function that yields a value. If
// parsing fails, the document is null and object() gives an empty object, so the caller's checks
// go on and report their own mismatches.
QJsonObject ParseJson(const std::string& json) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n"
                                                   << json;
  EXPECT_TRUE(document.isObject());
  return document.object();
}

TEST(Report, JsonCarriesTheSummaryUnderFixedNames) {
  const QJsonObject o = ParseJson(ReportJson(Scenario()));
  EXPECT_EQ(o["pairs"].toInt(), 4);
  EXPECT_EQ(o["lines"].toInt(), 7);
  EXPECT_EQ(o["passed"].toInt(), 3);
  EXPECT_EQ(o["failed"].toInt(), 2);
  EXPECT_EQ(o["corrupt"].toInt(), 0);
  EXPECT_EQ(o["unreadable"].toInt(), 2);
  EXPECT_EQ(o["missing"].toInt(), 2);
  EXPECT_EQ(o["restarts"].toInt(), 1);
  EXPECT_EQ(o["verdict"].toString(), "fail");
  EXPECT_EQ(o["garbage_lines"].toInt(), 1);
  // JSON holds text rather than bytes, so each byte becomes the code point of the same value: 0xFF
  // arrives as U+00FF.
  EXPECT_EQ(o["garbage"].toString(), QString::fromUtf8("\u00FFhello\r"));

  // Failures come in capture order: the leading garbage, pair 2, pair 3 and the stray line. The
  // size is asserted first because the indexing below relies on it.
  const QJsonArray failures = o["failures"].toArray();
  ASSERT_EQ(failures.size(), 4);
  const QJsonObject bit = failures[1].toObject();
  EXPECT_EQ(bit["outcome"].toString(), "failed");
  EXPECT_EQ(bit["pair"].toInt(), 2);
  EXPECT_EQ(bit["line"].toInt(), 3);
  EXPECT_EQ(bit["operand1"].toInt(), 3);
  EXPECT_EQ(bit["operator"].toString(), "+");
  EXPECT_EQ(bit["operand2"].toInt(), 4);
  EXPECT_EQ(bit["expected"].toString(), "07");
  EXPECT_EQ(bit["actual"].toString(), "0F");
  // $07 and $0F differ in bit 3 alone, which gives the mask 08.
  EXPECT_EQ(bit["differing_bits"].toString(), "08");
  const QJsonObject count = failures[2].toObject();
  // With three digits against two there is no bit-by-bit comparison, so the mask is null and a
  // note gives the reason. An absent key would read as undefined, for which isNull() is false, so
  // this also proves that the key is written.
  EXPECT_TRUE(count["differing_bits"].isNull());
  EXPECT_EQ(count["notes"].toArray()[0].toString(), "3 digits printed, 2 expected");
  const QJsonObject stray = failures[3].toObject();
  // A stray line belongs to no pair; its place is given by the last pair seen before it, counted
  // from 1.
  EXPECT_TRUE(stray["pair"].isNull());
  EXPECT_EQ(stray["after_pair"].toInt(), 3);

  QJsonArray ranges;
  ranges.append(QJsonArray{3, 4});
  EXPECT_EQ(o["missing_ranges"].toArray(), ranges);
  EXPECT_EQ(o["passes"].toArray().size(), 2);
  EXPECT_TRUE(o["torn_last_line"].isNull());
}

TEST(Report, JsonSaysWhatAnotherProgramsCaptureShowsOrNull) {
  const Program program = Program::Parse(FourPairProgram());
  const QJsonObject own = ParseJson(ReportJson(Scenario()));
  EXPECT_TRUE(own["foreign_capture"].isNull());
  EXPECT_EQ(own["stray_bytes"].toInt(), 0);

  // Neither line matches a pair of the program. -300 as a 16-bit two's complement value is $FED4,
  // and -300 + 3 = -297 is $FED7.
  const CheckResult r = CheckCapture(
      "10($0A) - 3($03) Should be $07: Is $07\r"
      "-300($FED4) + 3($03) Should be $FED7: Is $FED7\r",
      &program);
  const QJsonObject o = ParseJson(ReportJson(r));
  const QJsonObject foreign = o["foreign_capture"].toObject();
  EXPECT_EQ(foreign["lines"].toInt(), 2);
  EXPECT_EQ(foreign["readable_lines"].toInt(), 2);
  // The operators stand in the order the capture shows them, not in byte order, where + would come
  // first.
  EXPECT_EQ(foreign["operators"].toArray(), (QJsonArray{"-", "+"}));
  // The width is the widest one seen: 10 is printed with two digits, but $FED4 needs 16 bits.
  // Comparing whole objects also catches an extra key.
  EXPECT_EQ(foreign["operand1"].toObject(),
            (QJsonObject{{"from", -300}, {"to", 10}, {"hex_bits", 16}}));
  EXPECT_EQ(foreign["operand2"].toObject(), (QJsonObject{{"from", 3}, {"to", 3}, {"hex_bits", 8}}));
  EXPECT_EQ(foreign["result_hex_bits"].toInt(), 16);
  EXPECT_EQ(foreign["text"].toString().toStdString(),
            "the capture does not belong to this program: no pair of it prints 2 of its 2 "
            "readable lines; they show operand 1 from -300 to 10 (16-bit hex), operators -, +, "
            "operand 2 from 3 to 3 (8-bit hex), results in 16-bit hex");
  // The lines are still there for a program to read.
  EXPECT_EQ(o["failures"].toArray().size(), 2);
}

TEST(Report, JsonStaysValidWhateverTheBytes) {
  // An unreadable line with quotes, backslashes, control bytes and high bytes,
  // then a torn last line of the same.
  const std::string capture = std::string(
                                  "a\"b\\c\x01"
                                  "d\xFF"
                                  "e\0f\r",
                                  12) +
                              "5($05) + 3($03) Should be $08: Is $08\r" + "x\"\x7F\xC3";
  // Without a program there is no list of pairs to measure against, so pairs and missing become
  // null in JSON and a dash in the text.
  const CheckResult r = CheckCapture(capture, nullptr);
  const QJsonObject o = ParseJson(ReportJson(r));
  EXPECT_TRUE(o["pairs"].isNull());
  EXPECT_TRUE(o["missing"].isNull());
  EXPECT_EQ(o["verdict"].toString(), "pass");
  const QJsonObject garbage = o["failures"].toArray()[0].toObject();
  // The NUL between e and f is dropped as noise, while the control byte and the high byte stay. In
  // the capture the literal is split after \x01 and \xFF because a following d or e would be read
  // as another hex digit, and the length 12 is explicit because of the NUL.
  EXPECT_EQ(garbage["text"].toString(), QString::fromUtf8("a\"b\\c\u0001d\u00FFef"));
  EXPECT_TRUE(garbage["before_first_readable"].toBool());
  const QJsonObject torn = o["torn_last_line"].toObject();
  EXPECT_EQ(torn["text"].toString(), QString::fromUtf8("x\"\u007F\u00C3"));
  EXPECT_EQ(torn["length"].toInt(), 4);

  const std::string text = ReportText(r);
  EXPECT_NE(text.find("line 1 (byte 0): unreadable: \"a\\\"b\\\\c\\x01d\\xFFef\" (before the first "
                      "readable line)\n"),
            std::string::npos)
      << text;
  // The torn line starts at 12 + 38 = 50. It is left out of the line count and does not keep the
  // verdict from being a pass.
  EXPECT_NE(text.find("torn last line at byte 50, not judged: \"x\\\"\\x7F\\xC3\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("pairs -, lines 2, passed 1, failed 0, corrupt 0, unreadable 1, missing -, "
                      "restarts 0, unmatched 0\nverdict: pass\n"),
            std::string::npos)
      << text;
}

TEST(Report, FailureLines) {
  Failure corrupt;
  corrupt.outcome = LineOutcome::Corrupt;
  corrupt.line = 12;
  corrupt.offset = 400;
  corrupt.pass = 2;
  // The pair index counts from 0 and is printed from 1, so 6 appears as pair 7; line and pass are
  // printed as stored.
  corrupt.pair = 6;
  corrupt.text = "7($17) + 7($07) Should be $0E: Is $0E";
  corrupt.textLength = corrupt.text.size();
  corrupt.notes = {"operand 1 is printed as $17, but 7 is $07"};
  EXPECT_EQ(
      FormatFailure(corrupt),
      "pair 7 in pass 2, line 12 (byte 400): corrupt: \"7($17) + 7($07) Should be $0E: Is $0E\"; "
      "operand 1 is printed as $17, but 7 is $07");

  Failure unmatched;
  // The line passed by its own arithmetic, -5 - 2 = -7 = $F9, yet it is reported because no pair
  // of the program prints it.
  unmatched.outcome = LineOutcome::Passed;
  unmatched.unmatched = true;
  unmatched.readable = true;
  unmatched.line = 3;
  unmatched.offset = 80;
  unmatched.operand1 = -5;
  unmatched.operatorText = "-";
  unmatched.operand2 = 2;
  unmatched.expected = "F9";
  unmatched.actual = "f9";
  EXPECT_EQ(FormatFailure(unmatched),
            "line 3 (byte 80): no pair of the program prints this line: -5 - 2: expected $F9, "
            "printed $f9");

  // The outcome is left at its default, which prints as unreadable. The stored text is shorter
  // than textLength, so the full length is added; the corrupt line above, where both agree, shows
  // none.
  Failure longLine;
  longLine.line = 9;
  longLine.offset = 1000;
  longLine.afterPair = 0;
  longLine.text = "#xxx";
  longLine.textLength = 5001;
  EXPECT_EQ(FormatFailure(longLine),
            "line 9 (byte 1000), after pair 1: unreadable: \"#xxx\" (5001 bytes)");
}

// FormatVerdict goes by the pass flag and uses the counts only to give reasons. With no count to
// blame, it falls back to saying that no line passed.
TEST(Report, VerdictReasons) {
  Summary s;
  s.hasProgram = true;
  s.pairs = 10;
  s.missing = 10;
  EXPECT_EQ(FormatVerdict(s), "verdict: fail (10 missing)");
  s.hasProgram = false;
  s.missing = 0;
  EXPECT_EQ(FormatVerdict(s), "verdict: fail (no line passed)");
  s.pass = true;
  EXPECT_EQ(FormatVerdict(s), "verdict: pass");
}

TEST(Report, JsonReadsBackWhatAProgramOfFailuresNeeds) {
  // Pairs that failed, went missing or were garbled.
  Sweep sweep;
  sweep.op = "//";
  sweep.end1 = sweep.end2 = "6";
  // Captures sweep by reference, so changing sweep.op later and calling this again checks a
  // different program.
  const auto check = [&sweep] {
    const std::string text = support::GenerateProgram(sweep);
    const Program program = Program::Parse(text);
    const support::TargetSimulator target(text);
    support::TargetFaults faults;
    faults.lines[1] = "1";
    faults.digits[2] = "07";
    faults.stopAfter = 4;
    return CheckCapture(target.Capture(faults), &program);
  };
  const CheckResult result = check();
  ASSERT_EQ(result.pairOutcomes.size(), 3u);
  const ReportedPairs read = ReadReportJson(ReportJson(result));
  EXPECT_EQ(read.parameters, *result.parameters);
  EXPECT_EQ(read.parameters.operatorText, sweep.op);
  ASSERT_EQ(read.outcomes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read.outcomes[i].pair, result.pairOutcomes[i].pair);
    EXPECT_EQ(read.outcomes[i].status, result.pairOutcomes[i].status);
    EXPECT_EQ(read.outcomes[i].operand1, result.pairOutcomes[i].operand1);
  }

  const std::pair<std::string, std::string> refused[] = {
      {"[1]", "it is no check report: it is no JSON object"},
      {"{\"parameters\":null}", "it is no check report: it was checked without a program"},
      {"{\"parameters\":{}}", "it is no check report: it lacks \"language\""},
  };
  // clang 14 cannot capture a structured binding.
  for (const auto& [json, message] : refused) {
    const std::string& text = json;
    EXPECT_EQ(support::ErrorOf([&text] { ReadReportJson(text); }), message);
  }

  // An operator of any bytes comes back byte for byte, and is refused: a
  // program of pairs takes only what the options could give.
  sweep.op = std::string("a\xC3\x01 \"", 5);
  // The operator's raw bytes inside the message show that it survived the trip through JSON; the
  // refusal comes only after it has been decoded.
  EXPECT_EQ(support::ErrorOf([&] { ReadReportJson(ReportJson(check())); }),
            "it is no check report: its operator \"" + sweep.op + "\" is none of +, -, /, *, //");
}

// A C program's header also needs its core and whether its operands are
// volatile; what cannot give the same header writes no program.
TEST(Report, JsonOfACProgramCarriesItsCoreAndVolatileFlag) {
  Sweep sweep;
  sweep.language = "c";
  sweep.cpu = "hc08";
  sweep.volatileOperands = true;
  sweep.type1 = "signed constant";
  sweep.pattern = "grid";
  sweep.end1 = sweep.end2 = "4";
  const Program program = Program::Parse(support::GenerateProgram(sweep));
  ASSERT_EQ(program.PairCount(), 16u);
  // Four values for each operand give 16 pairs. Index 5 is row 1, column 1 of the grid, the pair 2
  // and 2, and it alone gets a wrong result.
  std::string capture;
  for (std::size_t i = 0; i < program.PairCount(); ++i) {
    capture += std::string(program.PrintText(i)) +
               (i == 5 ? "7F" : std::string(program.ShouldBe(i))) + "\r\n";
  }
  const CheckResult result = CheckCapture(capture, &program);
  const std::string json = ReportJson(result);
  const ReportedPairs read = ReadReportJson(json);
  EXPECT_EQ(read.parameters, *result.parameters);
  EXPECT_EQ(read.parameters.cpu, "hc08");
  EXPECT_TRUE(read.parameters.volatileOperands);
  EXPECT_EQ(read.parameters.type1, "signed constant");

  // Only the failed pair is chosen, so the new program uses the list pattern instead of the grid,
  // while language, core, type and the volatile flag carry over.
  const ListedProgram listed = ProgramOfPairs(read.parameters, read.outcomes, kChooseFailed);
  EXPECT_EQ(listed.pairs, (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 2}}));
  const auto text = [&](Param param) {
    for (const auto& [p, value] : listed.texts) {
      if (p == param) return value;
    }
    return std::string("(none)");
  };
  EXPECT_EQ(text(Param::Language), "c");
  EXPECT_EQ(text(Param::Cpu), "hc08");
  EXPECT_EQ(text(Param::Operand1Type), "signed constant");
  EXPECT_EQ(text(Param::Pattern), "list");
  EXPECT_EQ(listed.flags, (std::vector<std::pair<Flag, bool>>{{Flag::VolatileOperands, true}}));

  std::string noCore = json;
  // The 13 characters include the leading comma, so the JSON stays well formed and the refusal is
  // about the lacking key. If the key were not found, erase would throw instead of leaving the
  // text unchanged.
  noCore.erase(noCore.find(",\"cpu\":\"hc08\""), 13);
  EXPECT_EQ(support::ErrorOf([&] { ReadReportJson(noCore); }),
            "it is no check report: it lacks \"cpu\"");

  // Each case spoils one field of parameters that were accepted above, so each message has a
  // single cause. These values are refused when the program is built, not when the report is read.
  struct Refusal {
    ProgramParameters parameters;
    std::string message;
  };
  ProgramParameters unknownCore = read.parameters;
  unknownCore.cpu = "pdp11";
  ProgramParameters otherLanguage = read.parameters;
  otherLanguage.language = "pascal";
  ProgramParameters untyped = read.parameters;
  untyped.result.clear();
  const Refusal refusals[] = {
      {unknownCore,
       "the checked C program does not name a core it was written for, so no program with its "
       "header can be written"},
      {otherLanguage,
       "the checked program's language (\"pascal\") is none a program of pairs is written in"},
      {untyped,
       "the checked program does not declare the types of all its variables, so no program with "
       "its header can be written"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(support::ErrorOf([&] { ProgramOfPairs(r.parameters, read.outcomes, kChooseFailed); }),
              r.message);
  }
}

TEST(Report, Escapes) {
  EXPECT_EQ(EscapeBytes(std::string("a\\\"\0\x7F\x80 ~", 8)), "a\\\\\\\"\\x00\\x7F\\x80 ~");
  EXPECT_EQ(JsonString(std::string("a\\\"\0\n\xFF", 6)), "\"a\\\\\\\"\\u0000\\u000A\\u00FF\"");
}

}  // namespace
}  // namespace exprgen::checker
