/*
 * Checks the checker against captures whose correct verdict is known. A program text is generated
 * from a Sweep, a TargetSimulator built on that text prints what its target would send, with
 * chosen faults, and the checker's counts, failures and report are compared with what those faults
 * must cause. Fixtures() supplies one table to two parameterized tests, so every capture is judged
 * both whole and in pieces. Other tests cover limits, large inputs and foreign captures, and read
 * programs back through Program::Parse to compare pairs, types and expected values. Indices into
 * programs and captures count from 0, pairs in expectations and reports from 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "checker/check_report.h"
#include "checker/checker.h"
#include "checker/program_parameters.h"
#include "generator/c_program.h"
#include "generator/language.h"
#include "generator/run.h"
#include "generator/target.h"
#include "generator/test_case.h"
#include "tests/support/recording_environment.h"
#include "tests/support/target_simulator.h"

namespace exprgen::checker {
namespace {

using support::GenerateProgram;
using support::Sweep;
using support::TargetFaults;
using support::TargetSimulator;

// byte + byte into byte, both 1..20 ascending: 19 pairs, (1,1) to (19,19).
const std::string& ByteProgram() {
  // Built once and kept for the whole run. Fixtures store the address of this string, so it must
  // be a static and not a value made anew on each call.
  static const std::string text = GenerateProgram(Sweep{});
  return text;
}
const TargetSimulator& ByteTarget() {
  // Shared by the tests that need the default program's lines. It is const, so the faults go in as
  // an argument of Capture() and one test's faults cannot reach the next.
  static const TargetSimulator target(ByteProgram());
  return target;
}

// Unlike ByteProgram() this returns a fresh string on each call. A caller that puts its address
// into a Fixture has to keep it in a static of its own.
std::string Generated(const Sweep& sweep) {
  return GenerateProgram(sweep);
}

// The digits with some bits flipped, as wide as they were.
std::string Flip(const std::string& digits, std::uint64_t mask) {
  // The digits are read as one hexadecimal number and xored with the mask, so the mask is exactly
  // the set of differing bits the checker should report: "0A" with 0x10 gives "1A". Passing the
  // old width on keeps leading zeros, without which a bit fault would turn into a digit count
  // fault. Text that does not start with a hex number makes stoull throw.
  const std::uint64_t value = std::stoull(digits, nullptr, 16) ^ mask;
  return HexDigits(static_cast<std::int64_t>(value), static_cast<int>(digits.size()));
}

// Replaces the first occurrence only, which is what lets a fixture damage operand 1 in "7($07) +
// 7($07)" and leave operand 2 as it was. If the text is not found, find() gives npos and replace()
// throws, so a fixture cannot go on unnoticed with an undamaged line.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

using support::ProgramOfPairs;

// The standard fixes the sequence mt19937 gives for a seed, so a size and seed name the same bytes
// on every platform and a failing binary capture can be made again.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// The part of a Summary that table rows spell out, in the order in which the rows list it. Wrapped
// lines have no field here, so in a row the outcomes can add up to less than lines:
// ResultCutToItsTypeIsWrapped has 10 lines, 9 passed, and checks the wrapped one in its own
// function.
struct Counts {
  std::uint64_t lines = 0;
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  std::uint64_t corrupt = 0;
  std::uint64_t unreadable = 0;
  std::size_t missing = 0;
  std::uint64_t restarts = 0;
  std::uint64_t unmatched = 0;
  bool pass = false;
  // Comparing all fields at once gives one expectation per fixture, and a mismatch then prints
  // both sets of counts through PrintTo.
  bool operator==(const Counts&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Counts. Naming the numbers makes a failed comparison readable.
void PrintTo(const Counts& c, std::ostream* os) {
  *os << "{lines " << c.lines << ", passed " << c.passed << ", failed " << c.failed << ", corrupt "
      << c.corrupt << ", unreadable " << c.unreadable << ", missing " << c.missing << ", restarts "
      << c.restarts << ", unmatched " << c.unmatched << ", " << (c.pass ? "pass" : "fail") << "}";
}

// The values are matched to the fields by position alone. Several neighbours have the same type,
// so a changed order in Counts would compile and mix up the counts; both have to be changed
// together.
Counts CountsOf(const Summary& s) {
  return {s.lines,   s.passed,   s.failed,    s.corrupt, s.unreadable,
          s.missing, s.restarts, s.unmatched, s.pass};
}

// What one entry of CheckResult::failures must look like. A row gives only the leading members it
// needs; the defaults mean no notes, no differing bits and a line that matched a pair.
struct Expected {
  LineOutcome outcome;
  std::size_t pair;  // counted from 1; 0 for none
  std::vector<std::string> notes = {};
  // Empty when the failure names no differing bits, as with a wrong number of digits or a line
  // that could not be read.
  std::optional<std::uint64_t> bits = {};
  bool unmatched = false;
};

// One capture with the verdict it must get. The two optionals leave a check out when empty, which
// suits random captures whose exact counts are not worked out in advance.
struct Fixture {
  std::string name;
  // Not owned. The fixtures are used after Fixtures() has returned, so the string pointed to needs
  // static storage.
  const std::string* program;  // nullptr: checked without one
  std::string capture;
  std::optional<Counts> counts;
  // An empty list demands that there are no failures; no list at all leaves them unchecked.
  std::optional<std::vector<Expected>> failures;
  // Runs after the counts and failures have been compared, for facts that have no column in the
  // table, such as passes, missing ranges and pair statuses.
  std::function<void(const CheckResult&)> more = nullptr;
};

// Shows a fixture by its name. GoogleTest would otherwise describe the parameter by dumping the
// bytes of the struct.
void PrintTo(const Fixture& f, std::ostream* os) {
  *os << f.name;
}

constexpr LineOutcome kFailed = LineOutcome::Failed;
constexpr LineOutcome kCorrupt = LineOutcome::Corrupt;
constexpr LineOutcome kUnreadable = LineOutcome::Unreadable;
// A passed line can still be listed among the failures: in CaptureOfAnotherProgram the lines agree
// with themselves but belong to no pair of the program.
constexpr LineOutcome kPassed = LineOutcome::Passed;

// Builds the table. Faults are placed by index from 0 while the expected pair counts from 1, so
// digits[4] is reported as pair 5. The numbers in Counts are lines, passed, failed, corrupt,
// unreadable, missing, restarts, unmatched, then the verdict.
std::vector<Fixture> Fixtures() {
  const TargetSimulator& t = ByteTarget();
  const std::string* p = &ByteProgram();
  std::vector<Fixture> f;

  f.push_back({"CleanPass", p, t.Capture(), Counts{19, 19, 0, 0, 0, 0, 0, 0, true}, {{}}});

  {
    TargetFaults faults;
    faults.digits[4] = Flip(t.Expected(4), 0x10);  // 5 + 5: $0A printed as $1A
    // $0A and $1A differ in $10, which is the value expected as the differing bits.
    f.push_back({"OneWrongBit",
                 p,
                 t.Capture(faults),
                 Counts{19, 18, 1, 0, 0, 0, 0, 0, false},
                 {{{kFailed, 5, {}, 0x10}}}});
  }
  {
    TargetFaults faults;
    // 3 + 3 is then printed as 0006 where 06 is due. The value is right, so there are no differing
    // bits to name; the line fails on its width alone.
    faults.digits[2] = "00" + t.Expected(2);
    f.push_back({"WrongDigitCount",
                 p,
                 t.Capture(faults),
                 Counts{19, 18, 1, 0, 0, 0, 0, 0, false},
                 {{{kFailed, 3, {"4 digits printed, 2 expected"}}}}});
  }
  {
    TargetFaults faults;
    // The decimal 7 and the hex $17 now contradict each other inside one line. That shows damage
    // to the line and not a wrong sum, so it counts as corrupt and not as failed.
    faults.lines[6] = Replace(t.Line(6), "7($07)", "7($17)");
    f.push_back({"CorruptHexField",
                 p,
                 t.Capture(faults),
                 Counts{19, 18, 0, 1, 0, 0, 0, 0, false},
                 {{{kCorrupt, 7, {"operand 1 is printed as $17, but 7 is $07"}}}},
                 [](const CheckResult& r) { EXPECT_EQ(r.pairStatuses[6], PairStatus::Corrupt); }});
  }
  {
    TargetFaults faults;
    // Both fields change together, so comparing "Is" with "Should be" finds nothing. The damage
    // shows only because the checker works out 7 + 7 = $0E itself.
    faults.lines[6] = Replace(t.Line(6), "Should be $0E: Is $0E", "Should be $0F: Is $0F");
    f.push_back({"CorruptShouldBe",
                 p,
                 t.Capture(faults),
                 Counts{19, 18, 0, 1, 0, 0, 0, 0, false},
                 {{{kCorrupt, 7, {"\"Should be\" is $0F, but 7 + 7 gives $0E"}}}}});
  }
  {
    TargetFaults faults;
    // Pairs 13 to 19 are never printed, which makes 7 missing.
    faults.stopAfter = 12;
    f.push_back(
        {"MissingTail",
         p,
         t.Capture(faults),
         Counts{12, 12, 0, 0, 0, 7, 0, 0, false},
         {{}},
         [](const CheckResult& r) {
           // The range counts from 0 and includes both ends: 12 to 18 stands for pairs 13 to 19.
           // The report text below counts from 1 and so says pair 12 of 19.
           EXPECT_EQ(r.missingRanges, (std::vector<std::pair<std::size_t, std::size_t>>{{12, 18}}));
           EXPECT_NE(ReportText(r).find("the last pass ends after pair 12 of 19\n"),
                     std::string::npos);
         }});
  }
  {
    TargetFaults faults;
    faults.resetAfter = 8;
    // The length is given because the last byte is a NUL, at which a plain string literal would
    // end.
    faults.resetNoise = std::string("\xF8\xFF\0", 3);
    // 8 lines before the reset and 19 after it make 27. The verdict is a pass because the second
    // pass is complete; a restart alone does not spoil it.
    f.push_back({"ResetMidRun",
                 p,
                 t.Capture(faults),
                 Counts{27, 27, 0, 0, 0, 0, 1, 0, true},
                 {{}},
                 [](const CheckResult& r) {
                   ASSERT_EQ(r.passes.size(), 2u);
                   EXPECT_EQ(r.passes[0].reached, 8u);
                   EXPECT_EQ(r.passes[1].line, 9u);
                   EXPECT_EQ(r.passes[1].firstPair, 0u);
                   EXPECT_EQ(r.passes[1].passed, 19u);
                   EXPECT_EQ(r.summary.noiseBytes, 3u);
                 }});
  }
  {
    TargetFaults faults;
    // 10 lines, a reset, then 5 more. Only the last pass decides what is missing: 19 - 5 = 14,
    // though pairs 6 to 10 were printed before the reset.
    faults.resetAfter = 10;
    faults.stopAfter = 5;
    f.push_back(
        {"ResetThenHang", p, t.Capture(faults), Counts{15, 15, 0, 0, 0, 14, 1, 0, false}, {{}}});
  }
  {
    // The reset garbage is printable and glued to pair 1's line: the new pass
    // shows itself at pair 2.
    TargetFaults faults;
    faults.resetAfter = 8;
    faults.resetNoise = "garbage";
    // Pair 1 passed before the reset, yet it is missing in the end, since its line in the second
    // pass could not be read. The unreadable line is given to no pair.
    f.push_back({"ResetFirstLineLost",
                 p,
                 t.Capture(faults),
                 Counts{27, 26, 0, 0, 1, 1, 1, 0, false},
                 {{{kUnreadable, 0}}},
                 [](const CheckResult& r) {
                   ASSERT_EQ(r.passes.size(), 2u);
                   EXPECT_EQ(r.passes[1].firstPair, 1u);
                   EXPECT_EQ(r.pairStatuses[0], PairStatus::Missing);
                 }});
  }
  {
    TargetFaults faults;
    // Ten bytes: $FF, $FE, a NUL, "junk", CR, LF and $F0. The length is passed so that the NUL
    // stays inside.
    faults.noiseBefore = std::string("\xFF\xFE\0junk\r\n\xF0", 10);
    faults.afterEachLine = std::string(1, '\0');
    // Unreadable text before the first readable line does not cost the pass, so the verdict is
    // true with one unreadable line. Compare SpuriousLine, where such a line comes later and the
    // verdict is a fail.
    f.push_back({"NoiseBeforeFirstLineAndNulBytes",
                 p,
                 t.Capture(faults),
                 Counts{20, 19, 0, 0, 1, 0, 0, 0, true},
                 {{{kUnreadable, 0}}},
                 [](const CheckResult& r) {
                   EXPECT_TRUE(r.failures[0].beforeFirstReadable);
                   EXPECT_EQ(r.failures[0].text, "junk");
                   EXPECT_EQ(r.summary.garbageLines, 1u);
                   // Garbage is counted up to and including the line end, which makes 9 of the 10
                   // bytes; $F0 comes after it, on the line of pair 1.
                   EXPECT_EQ(r.summary.garbageBytes, 9u);
                   EXPECT_EQ(r.garbage, std::string("\xFF\xFE\0junk\r\n", 9));
                   // The NUL, $FF with $FE, $F0 and one NUL after each of the 19 lines give 23.
                   // The three in front are counted as garbage bytes too, so the two numbers
                   // overlap.
                   EXPECT_EQ(r.summary.noiseBytes, 1u + 2u + 1u + 19u);
                 }});
  }
  // The four line ends must give the same 19 lines. A two-byte end may not produce an additional
  // empty line between two prints, whichever byte comes first.
  for (const auto& [name, end] : std::vector<std::pair<std::string, std::string>>{
           {"CrOnly", "\r"}, {"LfOnly", "\n"}, {"CrLf", "\r\n"}, {"LfCr", "\n\r"}}) {
    TargetFaults faults;
    faults.lineEnd = end;
    f.push_back({name, p, t.Capture(faults), Counts{19, 19, 0, 0, 0, 0, 0, 0, true}, {{}}});
  }
  {
    TargetFaults faults;
    // The other lines must pass with their letters in lower case, such as 5 + 5 printed as 0a, so
    // digits are compared by value and not by character.
    faults.lowerCase = true;
    faults.digits[9] = Flip(t.Expected(9), 0x01);  // $14 printed as $15
    f.push_back({"LowerCaseDigits",
                 p,
                 t.Capture(faults),
                 Counts{19, 18, 1, 0, 0, 0, 0, 0, false},
                 {{{kFailed, 10, {}, 0x01}}}});
  }
  {
    TargetFaults faults;
    faults.tear = 2;  // "...Is $26\r" ends as "...Is $2"
    // The cut removes the CR and the last digit. What is left is neither judged nor counted as a
    // line: 18 lines remain, pair 19 is missing, and the rest is handed back as the torn text.
    f.push_back({"TornLastLine",
                 p,
                 t.Capture(faults),
                 Counts{18, 18, 0, 0, 0, 1, 0, 0, false},
                 {{}},
                 [&t](const CheckResult& r) {
                   EXPECT_TRUE(r.torn);
                   const std::string line = t.Line(18);
                   EXPECT_EQ(r.tornText, line.substr(0, line.size() - 1));
                 }});
  }
  {
    TargetFaults faults;
    faults.tear = 1;  // only the last CR is gone
    // The digits of pair 19 are all there, so the line counts although its end never came. This is
    // the border to TornLastLine, where one more byte is lost.
    f.push_back({"LastLineEndCutOff",
                 p,
                 t.Capture(faults),
                 Counts{19, 19, 0, 0, 0, 0, 0, 0, true},
                 {{}},
                 [](const CheckResult& r) { EXPECT_FALSE(r.torn); }});
  }
  {
    // Static because the fixture keeps its address. The simulator beside it may be a local, since
    // Capture() has already produced the bytes when the block ends. The operator holds a blank and
    // parentheses, the characters that also set off the operands' hex fields in a print line.
    static const std::string program = Generated(Sweep{.op = "a (b)"});
    const TargetSimulator target(program);
    TargetFaults faults;
    faults.digits[3] = "01";
    f.push_back({"OperatorWithBlankAndParentheses",
                 &program,
                 target.Capture(faults),
                 Counts{19, 18, 1, 0, 0, 0, 0, 0, false},
                 {{{kFailed, 4, {}, 0x01}}},
                 [](const CheckResult& r) { EXPECT_EQ(r.failures[0].operatorText, "a (b)"); }});
  }
  {
    // Operand 1 a constant -300 (no Dim, a literal in the expression), operand 2
    // a Byte swept from -1000 in steps of 100: no claim about the constant.
    static const std::string program = Generated(Sweep{.type1 = "constant",
                                                       .start1 = "-300",
                                                       .end1 = "-300",
                                                       .start2 = "-1000",
                                                       .end2 = "1000",
                                                       .increment2 = "100"});
    const TargetSimulator target(program);
    TargetFaults faults;
    // The differing bits are $FAEC xor $0AEC = $F000. The notes name operand 2 and the result,
    // which do not fit the declared Byte, and say nothing of operand 1, as a constant has no
    // declared range.
    faults.digits[0] = "0AEC";  // -1300 is $FAEC
    // 20 pairs, of which (-300, 0) prints nothing.
    f.push_back({"ConstantOperand",
                 &program,
                 target.Capture(faults),
                 Counts{19, 18, 1, 0, 0, 0, 0, 0, false},
                 {{{kFailed,
                    1,
                    {"operand 2 -1000 lies outside Byte (0..255)",
                     "the expected value -1300 lies outside Byte (0..255)"},
                    0xF000}}}});
  }
  {
    // Operand 1 stays 7 while operand 2 runs through the default 1 to 19, so the pairs are as many
    // as in the default program.
    static const std::string program = Generated(
        Sweep{.type1 = "constant", .type2 = "signed constant", .start1 = "7", .end1 = "7"});
    f.push_back({"BothOperandsConstant",
                 &program,
                 TargetSimulator(program).Capture(),
                 Counts{19, 19, 0, 0, 0, 0, 0, 0, true},
                 {{}}});
  }
  {
    // -4 / 2 with Byte operands: a target holding -4 in a Byte divides 252 by 2.
    static const std::string program = Generated(Sweep{
        .op = "/", .start1 = "-4", .end1 = "4", .start2 = "2", .end2 = "2", .increment2 = "0"});
    const TargetSimulator target(program);
    TargetFaults faults;
    // The right result is -2, printed as $FE; 252 / 2 is 126, printed as $7E; the two differ in
    // $80. The sweep runs from -4 to 3 and prints nothing for 0, which leaves 7 lines.
    faults.digits[0] = "7E";
    f.push_back({"OperandOutsideItsType",
                 &program,
                 target.Capture(faults),
                 Counts{7, 6, 1, 0, 0, 0, 0, 0, false},
                 {{{kFailed,
                    1,
                    {"operand 1 -4 lies outside Byte (0..255)",
                     "the expected value -2 lies outside Byte (0..255)"},
                    0x80}}}});
  }
  {
    static const std::string program = Generated(
        Sweep{.start1 = "200", .end1 = "210", .start2 = "100", .end2 = "100", .increment2 = "0"});
    const TargetSimulator target(program);
    TargetFaults faults;
    // 300 is $012C, and the cut value is 300 - 256 = 44. The line is wrapped instead of failed
    // because the digits are exactly what the result type can hold of the sum. The other nine
    // lines print their sums uncut and pass.
    faults.digits[0] = "002C";  // 300 kept in a Byte is 44: what a correct target prints
    f.push_back({"ResultCutToItsTypeIsWrapped",
                 &program,
                 target.Capture(faults),
                 Counts{10, 9, 0, 0, 0, 0, 0, 0, true},
                 {{}},
                 [](const CheckResult& r) {
                   EXPECT_EQ(r.summary.wrapped, 1u);
                   EXPECT_EQ(r.pairStatuses[0], PairStatus::Wrapped);
                 }});
  }
  {
    // The same print text twice: matched in order, not taken for a restart.
    static const std::string program = ProgramOfPairs({{1, 2}, {3, 4}, {1, 2}, {5, 6}});
    const TargetSimulator target(program);
    TargetFaults faults;
    // 1 + 2 is 3, and 3 xor 4 gives the differing bits $07. The fault sits on the second
    // appearance of the text, so reporting it as pair 3 proves that the line was matched to the
    // later pair.
    faults.digits[2] = "04";
    f.push_back({"RepeatedPrintTextInOrder",
                 &program,
                 target.Capture(faults),
                 Counts{4, 3, 1, 0, 0, 0, 0, 0, false},
                 {{{kFailed, 3, {}, 0x07}}}});
  }
  {
    TargetFaults faults;
    // An empty line is not counted at all, so 18 lines are left and pair 6, index 5, is missing.
    faults.lines[5] = "";  // lost whole
    f.push_back(
        {"LostLine",
         p,
         t.Capture(faults),
         Counts{18, 18, 0, 0, 0, 1, 0, 0, false},
         {{}},
         [](const CheckResult& r) {
           EXPECT_EQ(r.missingRanges, (std::vector<std::pair<std::size_t, std::size_t>>{{5, 5}}));
         }});
  }
  {
    TargetFaults faults;
    faults.lines[5] = t.Line(5) + "\r~x";  // an extra line: belongs to no pair
    f.push_back({"SpuriousLine",
                 p,
                 t.Capture(faults),
                 Counts{20, 19, 0, 0, 1, 0, 0, 0, false},
                 {{{kUnreadable, 0}}},
                 [](const CheckResult& r) { EXPECT_EQ(r.failures[0].afterPair, 5u); }});
  }
  {
    TargetFaults faults;
    // The neighbours before and after are pairs 5 and 7, so exactly one pair is due here. The
    // unreadable line is charged to it: pair 6 is corrupt and no longer missing.
    faults.lines[5] = "6($06) + 6($0";  // garbled where pair 6 belongs
    f.push_back({"GarbledLineStandsForItsPair",
                 p,
                 t.Capture(faults),
                 Counts{19, 18, 0, 0, 1, 0, 0, 0, false},
                 {{{kUnreadable, 6}}},
                 [](const CheckResult& r) { EXPECT_EQ(r.pairStatuses[5], PairStatus::Corrupt); }});
  }
  {
    TargetFaults faults;
    // The same at the end of the program, where no later line closes the gap. Pair 18 came before
    // and one pair remains.
    faults.lines[18] = "19($13) + 1";
    f.push_back({"GarbledLastLine",
                 p,
                 t.Capture(faults),
                 Counts{19, 18, 0, 0, 1, 0, 0, 0, false},
                 {{{kUnreadable, 19}}}});
  }
  {
    TargetFaults faults;  // a stretch of the line lost in transmission: two lines run together
    // The line becomes "8($08) + 8($08) Shou9($09) + 9($09) ...", the first 20 characters of pair
    // 8 followed by the whole of pair 9. It ends as pair 9 does, so that pair is marked corrupt
    // and pair 8 is missing.
    faults.lines[7] = t.Line(7).substr(0, 20) + t.Line(8);
    faults.lines[8] = "";
    f.push_back({"TwoLinesRunTogether", p, t.Capture(faults),
                 Counts{18, 17, 0, 1, 0, 1, 0, 0, false}, std::nullopt, [](const CheckResult& r) {
                   ASSERT_EQ(r.failures.size(), 1u);
                   EXPECT_EQ(r.failures[0].outcome, kCorrupt);
                   EXPECT_EQ(r.failures[0].pair, 8u);  // given to pair 9, the one before pair 10
                   EXPECT_EQ(r.pairStatuses[8], PairStatus::Corrupt);
                   EXPECT_EQ(r.pairStatuses[7], PairStatus::Missing);
                 }});
  }
  // Nothing came, which is a fail with 19 missing pairs and not a capture without faults.
  f.push_back({"EmptyCapture",
               p,
               "",
               Counts{0, 0, 0, 0, 0, 19, 0, 0, false},
               {{}},
               [](const CheckResult& r) {
                 EXPECT_NE(ReportText(r).find("the capture is empty\n"), std::string::npos);
               }});
  // 65,536 random bytes. The numbers of lines are not predicted, but they must fit together: no
  // line is readable, so every one is unreadable and also garbage before the first readable line.
  f.push_back({"BinaryCapture", p, RandomBytes(1 << 16, 1), std::nullopt, std::nullopt,
               [](const CheckResult& r) {
                 const Summary& s = r.summary;
                 EXPECT_FALSE(s.pass);
                 EXPECT_EQ(s.passed + s.failed + s.corrupt, 0u);
                 EXPECT_EQ(s.lines, s.unreadable);
                 EXPECT_EQ(s.garbageLines, s.unreadable);
                 EXPECT_EQ(s.garbageBytes, 1u << 16);
                 EXPECT_EQ(s.missing, 19u);
                 // The byte count covers the whole capture while the garbage kept for the report
                 // stops at 256 bytes.
                 EXPECT_EQ(r.garbage.size(), 256u);
               }});
  {
    // The operands pair up as 1 - 2, 2 - 3 and so on to 19 - 20, none of which the default program
    // prints.
    static const std::string other = Generated(Sweep{.op = "-", .start2 = "2", .end2 = "21"});
    // The lines count as passed and as unmatched at once, because each is right in itself.
    // Unmatched is therefore not one more outcome to add to the others. No pass is recorded, as no
    // line was matched to a pair.
    f.push_back({"CaptureOfAnotherProgram", p, TargetSimulator(other).Capture(),
                 Counts{19, 19, 0, 0, 0, 19, 0, 19, false}, std::nullopt, [](const CheckResult& r) {
                   ASSERT_EQ(r.failures.size(), 19u);
                   EXPECT_TRUE(r.failures[0].unmatched);
                   EXPECT_EQ(r.failures[0].outcome, kPassed);
                   EXPECT_EQ(r.passes.size(), 0u);
                 }});
  }

  // Without the program: lines are judged on their own.
  f.push_back(
      {"NoProgramCleanPass", nullptr, t.Capture(), Counts{19, 19, 0, 0, 0, 0, 0, 0, true}, {{}}});
  {
    TargetFaults faults;
    faults.digits[4] = Flip(t.Expected(4), 0x10);
    faults.lines[6] = Replace(t.Line(6), "7($07)", "7($17)");
    faults.tear = 3;
    f.push_back(
        {"NoProgramFailures",
         nullptr,
         t.Capture(faults),
         Counts{18, 16, 1, 1, 0, 0, 0, 0, false},
         {{{kFailed, 0, {}, 0x10}, {kCorrupt, 0, {"operand 1 is printed as $17, but 7 is $07"}}}},
         [](const CheckResult& r) { EXPECT_TRUE(r.torn); }});
  }
  {
    TargetFaults faults;
    faults.tear = 3;
    faults.noiseBefore = "boot\r";
    // "boot" and 18 whole lines make 19. Neither the start text nor the torn end costs the pass
    // when there is no program to say that a pair is missing.
    f.push_back({"NoProgramTornLastLine",
                 nullptr,
                 t.Capture(faults),
                 Counts{19, 18, 0, 0, 1, 0, 0, 0, true},
                 {{{kUnreadable, 0}}}});
  }
  // The verdict is a fail: without a program and without lines nothing has been shown to be right.
  f.push_back({"NoProgramEmpty", nullptr, "", Counts{}, {{}}});
  // Another seed than in BinaryCapture, so the case does not repeat the same bytes.
  f.push_back({"NoProgramBinary", nullptr, RandomBytes(1 << 16, 2), std::nullopt, std::nullopt,
               [](const CheckResult& r) {
                 EXPECT_FALSE(r.summary.pass);
                 EXPECT_EQ(r.summary.passed, 0u);
               }});
  return f;
}

// Feeds the capture in random pieces, as a serial port hands them over.
struct Replay : CheckObserver {
  // The picture starts with nothing seen, like the statuses in a result. It is then changed only
  // by what the checker reports, so it can be compared with the final statuses.
  explicit Replay(std::size_t pairs) : picture(pairs, PairStatus::Missing) {}
  // Line numbers must arrive as 1, 2, 3 and so on; a line skipped or reported twice shows up here
  // at once.
  void OnLine(std::uint64_t line, LineOutcome, std::size_t) override { EXPECT_EQ(line, ++lines); }
  void OnFailure(const Failure&) override { ++failures; }
  void OnPairStatus(std::size_t pair, PairStatus status) override { picture[pair] = status; }
  // A restart drops what the earlier pass showed. Without the reset, a pair that passed before it
  // and got lost after it, as in ResetFirstLineLost, could keep its old status here.
  void OnRestart(const Pass&) override {
    std::fill(picture.begin(), picture.end(), PairStatus::Missing);
    ++restarts;
  }
  // One status per pair of the program, by index from 0; empty when there is no program.
  std::vector<PairStatus> picture;
  std::uint64_t lines = 0;
  std::uint64_t failures = 0;
  std::uint64_t restarts = 0;
};

// Feeds a checker piece by piece and ends it. Finish() must come before Result(), since a last
// line without a line end is settled only when no more bytes can follow. The observer may be null.
CheckResult CheckInPieces(std::string_view capture, const Program* program, unsigned seed,
                          CheckObserver* observer) {
  Checker checker(program);
  checker.SetObserver(observer);
  std::mt19937 random(seed);
  std::size_t at = 0;
  while (at < capture.size()) {
    // Seed 0 is the extreme case of single bytes; the other seeds give pieces of 1 to 97 bytes, so
    // that cuts fall inside numbers, between CR and LF and across several lines.
    const std::size_t size = seed == 0 ? 1 : 1 + random() % 97;
    // substr() shortens the last piece to what is left, so the position may step past the end and
    // stop the loop.
    checker.Feed(capture.substr(at, size));
    at += size;
  }
  checker.Finish();
  return checker.Result();
}

// Carries no state of its own; both tests below parse the fixture's program anew.
class CaptureFixtures : public testing::TestWithParam<Fixture> {};

TEST_P(CaptureFixtures, SummaryAndFailures) {
  const Fixture& f = GetParam();
  std::optional<Program> program;
  // The parsed program lives to the end of the test, since the checker is given only a pointer to
  // it.
  if (f.program != nullptr) program = Program::Parse(*f.program);
  const CheckResult r = CheckCapture(f.capture, program ? &*program : nullptr);
  const Summary& s = r.summary;

  // The whole report is attached to a mismatch, as the counts alone do not tell which line was
  // judged differently.
  if (f.counts) {
    EXPECT_EQ(CountsOf(s), *f.counts) << ReportText(r);
  }
  if (f.failures) {
    // An assertion and not an expectation: the loop uses one index for both lists, so unequal
    // lengths must end the test here.
    ASSERT_EQ(r.failures.size(), f.failures->size()) << ReportText(r);
    for (std::size_t i = 0; i < r.failures.size(); ++i) {
      const Failure& got = r.failures[i];
      const Expected& want = (*f.failures)[i];
      SCOPED_TRACE(FormatFailure(got));
      EXPECT_EQ(got.outcome, want.outcome);
      // Maps the checker's index to the table's way of counting: no pair becomes 0 and index 4
      // becomes 5.
      EXPECT_EQ(got.pair == kNoPair ? 0 : got.pair + 1, want.pair);
      EXPECT_EQ(got.notes, want.notes);
      EXPECT_EQ(got.differingBits, want.bits);
      EXPECT_EQ(got.unmatched, want.unmatched);
    }
  }
  if (f.more) f.more(r);

  // What holds for every capture.
  EXPECT_EQ(s.lines, s.passed + s.wrapped + s.failed + s.corrupt + s.unreadable);
  // Bytes are counted as received, including noise, garbage, line ends and a torn tail.
  EXPECT_EQ(s.bytes, f.capture.size());
  EXPECT_EQ(s.hasProgram, program.has_value());
  if (program) {
    EXPECT_EQ(s.pairs, program->PairCount());
    // The assertion guards the counts below, which read the statuses as one per pair.
    ASSERT_EQ(r.pairStatuses.size(), s.pairs);
    EXPECT_EQ(static_cast<std::size_t>(
                  std::count(r.pairStatuses.begin(), r.pairStatuses.end(), PairStatus::Missing)),
              s.missing);
    // A pass needs more than the absence of failures: every pair must have been seen and be passed
    // or wrapped, with none missing or corrupt. It is checked one way only, since this table does
    // not claim the reverse.
    if (s.pass) {
      EXPECT_EQ(std::count_if(r.pairStatuses.begin(), r.pairStatuses.end(),
                              [](PairStatus p) {
                                return p == PairStatus::Passed || p == PairStatus::Wrapped;
                              }),
                static_cast<std::ptrdiff_t>(s.pairs));
    }
  }
}

// The outcome may not depend on where the bytes are cut. JSON and text reports are compared as
// strings, which covers the fields they print without listing them here.
TEST_P(CaptureFixtures, PiecesGiveTheSameResultAsTheWhole) {
  const Fixture& f = GetParam();
  std::optional<Program> program;
  if (f.program != nullptr) program = Program::Parse(*f.program);
  const Program* prog = program ? &*program : nullptr;
  const CheckResult whole = CheckCapture(f.capture, prog);
  const std::string json = ReportJson(whole);
  const std::string text = ReportText(whole);

  for (unsigned seed : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    // Without a program there are no pairs, so the picture is empty, as the statuses in the result
    // have to be.
    Replay replay(prog ? prog->PairCount() : 0);
    const CheckResult pieces = CheckInPieces(f.capture, prog, seed, &replay);
    EXPECT_EQ(ReportJson(pieces), json);
    EXPECT_EQ(ReportText(pieces), text);
    // What the observer saw adds up to the result.
    EXPECT_EQ(replay.lines, whole.summary.lines);
    // The observer hears of each failure, also of those the result does not store because a limit
    // was reached. Hence the sum of kept and dropped ones.
    EXPECT_EQ(replay.failures, whole.failures.size() + whole.failuresNotKept);
    EXPECT_EQ(replay.restarts, whole.summary.restarts);
    EXPECT_EQ(replay.picture, whole.pairStatuses);
  }
}

// The table is built when GoogleTest registers the tests and used when they run. The names become
// part of the test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Checker, CaptureFixtures, testing::ValuesIn(Fixtures()),
                         [](const testing::TestParamInfo<Fixture>& info) {
                           return info.param.name;
                         });

TEST(Checker, JudgesEachLineAsSoonAsItsLineEndArrives) {
  const std::string capture = ByteTarget().Capture();
  const Program program = Program::Parse(ByteProgram());
  Replay replay(program.PairCount());
  Checker checker(&program);
  checker.SetObserver(&replay);
  std::uint64_t ended = 0;
  for (char c : capture) {
    checker.Feed(std::string_view(&c, 1));
    // The default capture ends its lines with CR alone. The count has to move on with that very
    // byte: judging at the last digit would be too early, and waiting to see whether an LF follows
    // would leave it one line behind.
    if (c == '\r') ++ended;
    ASSERT_EQ(replay.lines, ended);
    ASSERT_EQ(checker.CurrentSummary().passed, ended);
  }
  // The summary is already complete without a call of Finish(), as each line was closed by its own
  // end.
  EXPECT_EQ(checker.CurrentSummary().missing, 0u);
  EXPECT_TRUE(checker.CurrentSummary().pass);
}

TEST(Checker, CountsEverythingButKeepsOnlyWhatTheLimitsAllow) {
  const Program program = Program::Parse(ByteProgram());
  // The limits are set far below what the capture produces, and differ from one another, so that a
  // mixed-up limit would show in the sizes below.
  CheckOptions options;
  options.maxFailuresKept = 5;
  options.maxUnreadableKept = 3;
  options.maxTextKept = 10;
  options.maxGarbageKept = 8;
  options.maxPassesKept = 2;
  options.maxMissingRangesKept = 1;

  // Four passes, each missing two pairs; wrong digits everywhere; overlong
  // unreadable lines after pairs 1 and 2 of every pass.
  const TargetSimulator& t = ByteTarget();
  // Unreadable text before the first pair: 12 characters, of which the limit of 8 keeps "garbage
  // ".
  std::string capture = "garbage line\r";
  for (int pass = 0; pass < 4; ++pass) {
    for (std::size_t pair = 0; pair < t.Pairs(); ++pair) {
      // Indices 3 and 9 are not neighbours, so they form two missing ranges, of which one is kept
      // and one counted.
      if (pair == 3 || pair == 9) continue;
      // The lowest bit is wrong in each line, so 17 lines fail per pass and 4 * 17 = 68 in all.
      capture += t.PrintText(pair) + Flip(t.Expected(pair), 1) + "\r";
      if (pair < 2) capture += "#" + std::string(5000, 'x') + "\r";
    }
  }
  const CheckResult r = CheckCapture(capture, &program, options);
  const Summary& s = r.summary;
  EXPECT_EQ(s.failed, 4u * 17u);
  EXPECT_EQ(s.unreadable, 1u + 4u * 2u);
  EXPECT_EQ(s.restarts, 3u);
  // Missing pairs are counted for the last pass and not summed over the four.
  EXPECT_EQ(s.missing, 2u);
  EXPECT_EQ(r.failures.size(), 5u + 3u);
  // 68 failed and 9 unreadable lines make 77; 5 and 3 of them are kept, so 69 are only counted.
  EXPECT_EQ(r.failuresNotKept, s.failed + s.unreadable - 8u);
  for (const Failure& failure : r.failures) EXPECT_LE(failure.text.size(), 10u);
  // The length of the original line, 1 + 5000, survives although the text is cut to 10. Of the
  // three unreadable lines kept, the first is the garbage line and the other two are the long
  // ones.
  EXPECT_EQ(std::count_if(r.failures.begin(), r.failures.end(),
                          [](const Failure& failure) { return failure.textLength == 5001; }),
            2);
  EXPECT_EQ(r.garbage, "garbage ");
  // With room for two, the middle passes are dropped: numbers 1 and 4 stay, and 2 and 3 make up
  // the two not kept.
  ASSERT_EQ(r.passes.size(), 2u);  // the first and the last
  EXPECT_EQ(r.passes.front().number, 1u);
  EXPECT_EQ(r.passes.back().number, 4u);
  EXPECT_EQ(r.passesNotKept, 2u);
  EXPECT_EQ(r.missingRanges.size(), 1u);
  EXPECT_EQ(r.missingRangesNotKept, 1u);
}

// 100 MB of binary garbage with another program's lines between, fed as a
// serial port would: a clear verdict, everything counted, little kept.
TEST(Checker, LargeCaptureOfGarbageStaysBounded) {
  const Program program = Program::Parse(ByteProgram());
  const std::string other = TargetSimulator(Generated(Sweep{.op = "*"})).Capture();
  std::string block;
  std::mt19937 random(7);
  // One block of at least 1 MiB is built and fed again and again, so the test covers 100 MiB
  // without holding it in memory.
  while (block.size() < (1u << 20)) {
    block += RandomBytes(4096 + random() % 8192, random());
    // The CR closes the random stretch. Without it the first line of the other program would be
    // glued to garbage and not be readable.
    block += "\r";
    block += other;
  }
  Checker checker(&program);
  // The division rounds down, so one more round makes sure that the total reaches 100 MiB.
  const std::size_t rounds = (100u << 20) / block.size() + 1;
  for (std::size_t i = 0; i < rounds; ++i) checker.Feed(block);
  checker.Finish();
  const CheckResult r = checker.Result();
  const Summary& s = r.summary;
  EXPECT_GE(s.bytes, 100u << 20);
  EXPECT_FALSE(s.pass);
  EXPECT_EQ(s.missing, 19u);
  // A rough count: a stretch of random bytes averages about 8 KB and is followed by 19 foreign
  // lines, which gives some 117 stretches per block and over 200,000 foreign lines in all.
  EXPECT_GT(s.unmatched, 100'000u);
  EXPECT_GT(s.unreadable, 100'000u);
  EXPECT_EQ(s.failed, 0u);  // the other program's lines agree with themselves
  // What is kept is bounded by the two limits and not by the length of the capture.
  EXPECT_LE(r.failures.size(), CheckOptions{}.maxFailuresKept + CheckOptions{}.maxUnreadableKept);
  // Nothing gets lost between stored and dropped failures. Failed lines are left out of the sum,
  // as they were shown to be 0 above; unmatched lines are in it, though their outcome is passed.
  EXPECT_EQ(r.failures.size() + r.failuresNotKept, s.corrupt + s.unreadable + s.unmatched);
}

// The benchmark's capture: 65,535 pairs of word + word, about 4 MB.
TEST(Checker, FullWordSweep) {
  const std::string text = Generated(Sweep{.type1 = "word",
                                           .type2 = "word",
                                           .result = "word",
                                           .start1 = "-32768",
                                           .end1 = "32767",
                                           .start2 = "-32768",
                                           .end2 = "32767"});
  const Program program = Program::Parse(text);
  ASSERT_EQ(program.PairCount(), 65534u);  // the pair (0, 0) prints nothing
  const TargetSimulator target(text);
  TargetFaults faults;
  // The highest of the 16 bits is flipped far inside the sweep, where an index that drifts by one
  // would give other operands.
  faults.digits[40000] = Flip(target.Expected(40000), 0x8000);
  faults.stopAfter = 65000;
  const CheckResult r = CheckCapture(target.Capture(faults), &program);
  // 65534 pairs less the 65000 printed leave 534 missing, and one of the printed lines is wrong.
  EXPECT_EQ(CountsOf(r.summary), (Counts{65000, 64999, 1, 0, 0, 534, 0, 0, false}));
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(r.failures[0].pair, 40000u);
  // Print line 40000 is sweep step 40001, past the silent (0, 0): 7233 + 7233.
  EXPECT_EQ(r.failures[0].operand1, 7233);
  // The first 32768 pairs are -32768 to -1. As 0 prints nothing, index 32768 holds 1 and index
  // 40000 holds 40000 - 32768 + 1 = 7233.
  EXPECT_EQ(program.Pair(0).operand1, -32768);
  EXPECT_EQ(program.Pair(40000).operand2, 7233);
  EXPECT_EQ(r.failures[0].notes, std::vector<std::string>{});
  // The text counts pairs and lines from 1, so index 40000 reads as 40001. 7233 + 7233 is 14466 =
  // $3882, and with the top bit flipped $B882.
  EXPECT_EQ(FormatFailure(r.failures[0]),
            "pair 40001, line 40001 (byte " + std::to_string(r.failures[0].offset) +
                "): 7233 + 7233: expected $3882, printed $B882, bits $8000 differ");
}

// ---------------------------------------------------------------- the program

TEST(Program, ReadsPairsAndTypesFromAGeneratedProgram) {
  // Three different types are used so that a parser which confused the operands or took the
  // result's type for an operand's would be caught.
  const std::string crlf = Generated(Sweep{.type1 = "sbyte",
                                           .type2 = "word",
                                           .result = "sword",
                                           .op = "*",
                                           .start1 = "-3",
                                           .end1 = "3",
                                           .start2 = "250",
                                           .end2 = "260",
                                           .differentBanks = true});
  // Makes sure that the text has the two things under test, bank addresses in the declarations and
  // CR LF line ends, before their reading is judged.
  ASSERT_NE(crlf.find(" At $A0\r\n"), std::string::npos);
  // The same program with LF alone; both forms must give the same pairs.
  std::string lf;
  for (char c : crlf) {
    if (c != '\r') lf.push_back(c);
  }
  const Program a = Program::Parse(crlf);
  const Program b = Program::Parse(lf);
  // op2 drives: 10 pairs; op1 -3..3 wraps and skips 0 once.
  std::size_t prints = 0;
  // Counts the print statements in the text itself, which gives a number of pairs that does not
  // come from the parser.
  for (std::size_t at = crlf.find("HRSOut"); at != std::string::npos;
       at = crlf.find("HRSOut", at + 1)) {
    ++prints;
  }
  ASSERT_EQ(a.PairCount(), prints);
  ASSERT_EQ(b.PairCount(), prints);
  for (std::size_t i = 0; i < a.PairCount(); ++i) {
    EXPECT_EQ(a.PrintText(i), b.PrintText(i));
    EXPECT_EQ(a.Pair(i).kind1, OperandKind::SByte);
    EXPECT_EQ(a.Pair(i).kind2, OperandKind::Word);
    EXPECT_EQ(a.Pair(i).resultKind, OperandKind::SWord);
    EXPECT_TRUE(a.Pair(i).consistent);
  }
  const ProgramPair& first = a.Pair(0);
  EXPECT_EQ(first.operand1, -3);
  EXPECT_EQ(first.operand2, 250);
  // -3 * 250 is -750, which in 16 bits is 65536 - 750 = 64786 = $FD12. That explains the 4 digits
  // and the text after "Should be".
  EXPECT_EQ(first.expected, -750);
  EXPECT_EQ(first.digits, 4);
  EXPECT_EQ(a.PrintText(0), "-3($FD) * 250($00FA) Should be $FD12: Is $");
  EXPECT_EQ(a.ShouldBe(0), "FD12");
}

// A C program's pairs: the types from its declarations and literals, and
// the value C gives them, which need not be the 64-bit one.
TEST(Program, ReadsACProgramsPairsTypesAndCsValues) {
  support::RecordingEnvironment env;
  // The grid has two values on each side, as the increments lead exactly from start to end: -32768
  // + 102768 = 70000 and 3 + 39997 = 40000. That makes 4 pairs.
  env.params = {{Param::Language, "c"},
                {Param::Cpu, "z80"},
                {Param::Operand1Type, "signed constant"},
                {Param::Operand2Type, "word"},
                {Param::ResultType, "sword"},
                {Param::Operator, "/"},
                {Param::Pattern, "grid"},
                {Param::Start1, "-32768"},
                {Param::End1, "70000"},
                {Param::Increment1, "102768"},
                {Param::Start2, "3"},
                {Param::End2, "40000"},
                {Param::Increment2, "39997"},
                {Param::PairsPerProgram, ""},
                {Param::RandomPairs, ""},
                {Param::RandomSeed, ""}};
  env.flags[Flag::Ascending1] = env.flags[Flag::Ascending2] = true;
  RunState state;
  StopFlags flags;
  GenerationRun(env, state, flags);
  // The smallest 16-bit value is written as a difference because 32768 does not fit a 16-bit int:
  // -32768 would be a negated long, and the division would then run in another type.
  ASSERT_NE(env.copiedText.find("    sWordout = (-32767 - 1) / Wordin2;\r\n"), std::string::npos);
  ASSERT_NE(env.copiedText.find("    sWordout = 70000L / Wordin2;\r\n"), std::string::npos);

  const Program program = Program::Parse(env.copiedText);
  ASSERT_EQ(program.PairCount(), 4u);
  // -32768 is an int, so unsigned int divides (32768 / 3); 70000 is a long,
  // which holds every unsigned int, so long divides.
  const std::int64_t expected[] = {10922, 0, 23333, 1};
  // Operand 2 changes first: 32768 / 3 = 10922, 32768 / 40000 = 0, 70000 / 3 = 23333 and 70000 /
  // 40000 = 1. With plain 64-bit arithmetic the first would be -10922.
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(program.PrintText(i));
    EXPECT_EQ(program.Pair(i).kind1, OperandKind::SignedConstant);
    EXPECT_EQ(program.Pair(i).kind2, OperandKind::Word);
    EXPECT_EQ(program.Pair(i).resultKind, OperandKind::SWord);
    EXPECT_EQ(program.Pair(i).expected, expected[i]);
    EXPECT_TRUE(program.Pair(i).consistent);
  }

  // 0 - 1 in unsigned int is 65535, not -1: with its program and alone, a
  // target that prints what C gives passes, and one off by a bit fails.
  env.params[Param::Operand1Type] = "word";
  env.params[Param::ResultType] = "sdword";
  env.params[Param::Operator] = "-";
  env.params[Param::Start1] = "0";
  env.params[Param::End1] = "0";
  env.params[Param::Start2] = env.params[Param::End2] = "1";
  GenerationRun(env, state, flags);
  const Program minus = Program::Parse(env.copiedText);
  ASSERT_EQ(minus.PairCount(), 1u);
  // The value is stated with a leading zero byte, as the positive number 65535 and not as -1.
  EXPECT_EQ(minus.PrintText(0), "0($00) - 1($01) Should be $00FFFF: Is $");
  EXPECT_TRUE(minus.Pair(0).consistent);
  // The result is an sdword and is printed with 8 digits, though "Should be" states only 6. The
  // two fields are compared by value.
  const std::string right = "0($00) - 1($01) Should be $00FFFF: Is $0000FFFF\r\n";
  // $0001FFFF differs from the right value in one bit, the one just above the low 16.
  const std::string wrong = "0($00) - 1($01) Should be $00FFFF: Is $0001FFFF\r\n";
  EXPECT_TRUE(CheckCapture(right, &minus).summary.pass);
  EXPECT_TRUE(CheckCapture(right).summary.pass);
  // The cast gives both list entries the same type, without which the type of the list could not
  // be deduced.
  for (const Program* with : {&minus, static_cast<const Program*>(nullptr)}) {
    const CheckResult result = CheckCapture(wrong, with);
    EXPECT_EQ(result.summary.failed, 1u);
    // The line has to fail and not be corrupt: its "Should be" agrees with what the checker works
    // out by C's rules, also when no program tells it the types.
    EXPECT_EQ(result.summary.corrupt, 0u);
  }
}

// Every operator C offers, over the boundary values of two types of
// different signedness: the checker reads back the value each pair states,
// a target that prints it passes (with its program and alone), and one that
// prints a value off by one bit fails.
TEST(Program, EveryCOperatorReadsBackTheValueItsProgramStates) {
  const Language& c = *FindLanguage("c");
  // The operators are taken from the language itself, so one that is added there is tested here
  // without a change.
  for (std::string_view op : c.offered(Param::Operator)) {
    SCOPED_TRACE(op);
    support::RecordingEnvironment env;
    env.params = {{Param::Language, "c"},         {Param::Cpu, "z80"},
                  {Param::Operand1Type, "sword"}, {Param::Operand2Type, "byte"},
                  {Param::ResultType, "dword"},   {Param::Operator, std::string(op)},
                  {Param::Pattern, "boundary"},   {Param::Start1, "-32768"},
                  {Param::End1, "32767"},         {Param::Increment1, "1"},
                  {Param::Start2, "0"},           {Param::End2, "255"},
                  {Param::Increment2, "1"},       {Param::PairsPerProgram, "100000"},
                  {Param::RandomPairs, ""},       {Param::RandomSeed, ""}};
    env.flags[Flag::Ascending1] = env.flags[Flag::Ascending2] = true;
    RunState state;
    StopFlags flags;
    GenerationRun(env, state, flags);
    const Program program = Program::Parse(env.copiedText);
    // Without pairs the loop would check nothing, and the empty capture made from it would not
    // pass without a program.
    ASSERT_GT(program.PairCount(), 0u);
    std::string right;
    std::string wrong;
    for (std::size_t i = 0; i < program.PairCount(); ++i) {
      ASSERT_TRUE(program.Pair(i).consistent) << program.PrintText(i);
      // What a right target prints: the value at the result's full width.
      const std::string is(program.IsDigits(i));
      right.append(program.PrintText(i)).append(is).append("\r\n");
      std::string flipped = is;
      // A last digit of 0 becomes 1 and any other becomes 0, so the digits differ from the right
      // ones whatever they were, and their number stays the same.
      flipped.back() = flipped.back() == '0' ? '1' : '0';
      // Only the first pair gets the wrong digits, which is why exactly one failure is expected
      // below.
      wrong.append(program.PrintText(i)).append(i == 0 ? flipped : is).append("\r\n");
    }
    EXPECT_TRUE(CheckCapture(right, &program).summary.pass);
    EXPECT_TRUE(CheckCapture(right).summary.pass);
    EXPECT_EQ(CheckCapture(wrong, &program).summary.failed, 1u);
  }
}

// A table form program holds the same pairs as the volatile unrolled one,
// read from its rows and its loop: the same texts, types, expected values and
// widths, whatever the operator's arity, the result type or where the target
// keeps the table.
TEST(Program, ATableFormProgramReadsAsItsVolatileUnrolledTwin) {
  struct Case {
    const char* cpu;
    const char* type1;
    const char* type2;
    const char* result;
    const char* op;
  };
  // The rows mix signed and unsigned operands of different widths, a bool result and several
  // targets, so that reading a table row with the wrong width or sign shows in some case.
  const Case cases[] = {
      {"z80", "sword", "byte", "sdword", "/"},
      {"z80", "sbyte", "word", "word", "~"},
      {"hc08", "word", "sword", "bool", "<"},
      {"mcs51", "dword", "sbyte", "sdword", "<<"},
      {"avr-atmega328p", "sdword", "sdword", "sdword", "//"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cpu) + " " + c.type1 + " " + c.op + " " + c.type2);
    // Generates a program from the case with only the form left open. All other settings are
    // shared, so a difference between the twins can come only from the form.
    const auto program = [&c](const char* form) {
      support::RecordingEnvironment env;
      env.params = {{Param::Language, "c"},
                    {Param::Cpu, c.cpu},
                    {Param::Operand1Type, c.type1},
                    {Param::Operand2Type, c.type2},
                    {Param::ResultType, c.result},
                    {Param::Operator, c.op},
                    {Param::Pattern, "boundary"},
                    {Param::Start1, "-2147483648"},
                    {Param::End1, "2147483647"},
                    {Param::Increment1, "1"},
                    {Param::Start2, "-2147483648"},
                    {Param::End2, "2147483647"},
                    {Param::Increment2, "1"},
                    {Param::PairsPerProgram, "0"},
                    {Param::RandomPairs, ""},
                    {Param::RandomSeed, ""},
                    {Param::Form, form}};
      env.flags[Flag::Ascending1] = env.flags[Flag::Ascending2] = true;
      env.flags[Flag::VolatileOperands] = true;
      RunState state;
      StopFlags flags;
      GenerationRun(env, state, flags);
      return env.copiedText;
    };
    const std::string tableText = program("table");
    // If the table text held a print call for a pair, the parser could read the pairs from there
    // and the comparison would prove nothing about the table.
    ASSERT_EQ(tableText.find(kCPrintCall), std::string::npos) << "no pair is unrolled";
    const Program table = Program::Parse(tableText);
    const Program unrolled = Program::Parse(program("unrolled"));
    ASSERT_GT(unrolled.PairCount(), 0u);
    // An assertion, because the loop below uses the same index for both programs.
    ASSERT_EQ(table.PairCount(), unrolled.PairCount());
    EXPECT_EQ(table.Parameters().form, "table");
    EXPECT_EQ(unrolled.Parameters().form, "unrolled");
    EXPECT_TRUE(table.Parameters().volatileOperands);
    for (std::size_t i = 0; i < table.PairCount(); ++i) {
      SCOPED_TRACE(unrolled.PrintText(i));
      EXPECT_EQ(table.PrintText(i), unrolled.PrintText(i));
      EXPECT_EQ(table.IsDigits(i), unrolled.IsDigits(i));
      const ProgramPair& a = table.Pair(i);
      const ProgramPair& b = unrolled.Pair(i);
      // The tuples compare everything the checker needs from a pair, including whether it agrees
      // with itself, and a mismatch prints both sides.
      EXPECT_EQ(std::tuple(a.kind1, a.kind2, a.resultKind, a.expected, a.digits, a.consistent),
                std::tuple(b.kind1, b.kind2, b.resultKind, b.expected, b.digits, b.consistent));
    }
  }
}

// A program with an operand written as a typed literal holds the pairs of its
// twin with two variables: the checker reads the literal's type from its cast
// ("(int16_t)(-32767 - 1)", "(uint32_t)4294967295UL", "(char)200U"), so the
// types, expected values and widths are the same; the header says which.
TEST(Program, ALiteralOperandProgramReadsAsItsVariableTwin) {
  struct Case {
    const char* cpu;
    const char* type1;
    const char* type2;
    const char* result;
    const char* op;
    const char* literal;
  };
  // The last column tells which operand is written as a literal. Both sides occur, with signed,
  // unsigned and char types.
  const Case cases[] = {
      {"z80", "sword", "sword", "sword", "/", "2"},   {"z80", "sdword", "word", "sdword", "*", "1"},
      {"hc08", "char", "byte", "bool", "<", "1"},     {"z80", "byte", "dword", "dword", "//", "2"},
      {"mcs51", "sbyte", "sbyte", "sword", "~", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cpu) + " " + c.type1 + " " + c.op + " " + c.type2 + ", literal " +
                 c.literal);
    // Only the choice of the literal operand differs between the two programs, so the variable
    // twin serves as the expected reading.
    const auto program = [&c](const char* literal) {
      support::RecordingEnvironment env;
      env.params = {{Param::Language, "c"},          {Param::Cpu, c.cpu},
                    {Param::Operand1Type, c.type1},  {Param::Operand2Type, c.type2},
                    {Param::ResultType, c.result},   {Param::Operator, c.op},
                    {Param::Pattern, "boundary"},    {Param::Start1, "-2147483648"},
                    {Param::End1, "2147483647"},     {Param::Increment1, "1"},
                    {Param::Start2, "-2147483648"},  {Param::End2, "2147483647"},
                    {Param::Increment2, "1"},        {Param::PairsPerProgram, "0"},
                    {Param::RandomPairs, ""},        {Param::RandomSeed, ""},
                    {Param::LiteralOperand, literal}};
      env.flags[Flag::Ascending1] = env.flags[Flag::Ascending2] = true;
      env.flags[Flag::VolatileOperands] = true;
      RunState state;
      StopFlags flags;
      GenerationRun(env, state, flags);
      return env.copiedText;
    };
    const std::string literalText = program(c.literal);
    const Program literal = Program::Parse(literalText);
    const Program variables = Program::Parse(program("none"));
    ASSERT_GT(variables.PairCount(), 0u);
    ASSERT_EQ(literal.PairCount(), variables.PairCount());
    EXPECT_EQ(literal.Parameters().literalOperand, c.literal);
    // The setting "none" is read back as an empty string and not as the word.
    EXPECT_EQ(variables.Parameters().literalOperand, "");
    // The choice must also appear in the description shown to the user, not only in the parsed
    // field.
    EXPECT_NE(
        ParametersText(literal.Parameters()).find(std::string(", literal operand ") + c.literal),
        std::string::npos)
        << ParametersText(literal.Parameters());
    for (std::size_t i = 0; i < literal.PairCount(); ++i) {
      SCOPED_TRACE(variables.PrintText(i));
      EXPECT_EQ(literal.PrintText(i), variables.PrintText(i));
      const ProgramPair& a = literal.Pair(i);
      const ProgramPair& b = variables.Pair(i);
      // The twins could agree and both be wrong; this also demands that the stated value is the
      // one computed from the types read.
      EXPECT_TRUE(a.consistent);
      EXPECT_EQ(std::tuple(a.kind1, a.kind2, a.resultKind, a.expected, a.digits, a.consistent),
                std::tuple(b.kind1, b.kind2, b.resultKind, b.expected, b.digits, b.consistent));
    }
  }
}

// A C program prints its result at the type's full width, and its check
// compares every one of those digits: a quotient of 0 stored as $FF00 into
// a uint16_t fails though its low byte is right, and a print as short as
// "Should be" no longer passes.
TEST(Program, ACProgramsResultIsComparedAtItsTypesFullWidth) {
  struct Case {
    const char* result;
    const char* printed;
    bool passes;
    const char* fact;  // the failure's differing bits or note
  };
  // -1 / 2 is 0, so any digit other than 0 is wrong. The width follows the result type: 2 digits
  // for byte, 4 for word and 8 for sdword. The third row has the right value in too few digits and
  // must fail all the same.
  const Case cases[] = {
      {"word", "0000", true, ""},
      {"word", "FF00", false, "bits $FF00 differ"},
      {"word", "00", false, "2 digits printed, 4 expected"},
      {"sdword", "00000000", true, ""},
      {"sdword", "FFFF0000", false, "bits $FFFF0000 differ"},
      {"byte", "00", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.result) + " " + c.printed);
    const Program program = Program::Parse(Generated(Sweep{.type1 = "sbyte",
                                                           .type2 = "sbyte",
                                                           .result = c.result,
                                                           .op = "/",
                                                           .start1 = "-1",
                                                           .end1 = "-1",
                                                           .start2 = "2",
                                                           .end2 = "2",
                                                           .language = "c",
                                                           .cpu = "mcs51"}));
    ASSERT_EQ(program.PairCount(), 1u);
    EXPECT_EQ(program.PrintText(0), "-1($FF) / 2($02) Should be $00: Is $");
    // The line end in front belongs to the output of a C program, which starts a new line before
    // its first print. It must not count as a line of its own.
    const CheckResult result =
        CheckCapture("\r\n" + std::string(program.PrintText(0)) + c.printed + "\r\n", &program);
    EXPECT_EQ(result.summary.pass, c.passes) << ReportText(result);
    if (c.passes) continue;
    // The capture has a single line, so one damage may not be reported as several failures.
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_NE(ReportText(result).find(c.fact), std::string::npos) << ReportText(result);
  }
}

// A BASIC program prints at the result type's full width only when asked:
// then a high byte left set fails where the expected value's own two digits
// let it pass, and a value the type cannot hold, cut to it, is still wrapped.
TEST(Program, ABasicProgramAskedForFullWidthIsComparedAtIt) {
  struct Case {
    const char* result;
    const char* operand1;
    const char* operand2;
    bool fullWidth;
    const char* hex;  // the print line's formatter
    const char* printed;
    bool passes;
    std::uint64_t wrapped;
  };
  // In the first four rows -1 / 2 gives 0. FF00 fails because the upper byte is compared too, and
  // 00 fails because 4 digits are due. In the last two rows 128 is cut to -128, which is $80 in
  // two digits and $FF80 in four.
  const Case cases[] = {
      {"word", "-1", "2", false, ",Hex2 Wordout,13", "00", true, 0},
      {"word", "-1", "2", true, ",Hex4 Wordout,13", "0000", true, 0},
      {"word", "-1", "2", true, ",Hex4 Wordout,13", "FF00", false, 0},
      {"word", "-1", "2", true, ",Hex4 Wordout,13", "00", false, 0},
      {"sdword", "-1", "2", true, ",Hex8 sDwordout,13", "00000000", true, 0},
      // -128 / -1 is 128, which an sbyte cannot hold: cut to it, $80.
      {"sbyte", "-128", "-1", true, ",Hex2 sByteout,13", "80", true, 1},
      {"sbyte", "-128", "-1", false, ",Hex4 sByteout,13", "FF80", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hex) + " " + c.printed);
    const std::string text = Generated(Sweep{.type1 = "sbyte",
                                             .type2 = "sbyte",
                                             .result = c.result,
                                             .op = "/",
                                             .start1 = c.operand1,
                                             .end1 = c.operand1,
                                             .start2 = c.operand2,
                                             .end2 = c.operand2,
                                             .fullWidth = c.fullWidth});
    // Confirms that the generator chose the print width of the row. Otherwise the digits below
    // would be judged against a program that prints another width.
    EXPECT_NE(text.find(c.hex), std::string::npos) << text;
    const Program program = Program::Parse(text);
    ASSERT_EQ(program.PairCount(), 1u);
    const CheckResult result =
        CheckCapture(std::string(program.PrintText(0)) + c.printed + "\r\n", &program);
    EXPECT_EQ(result.summary.pass, c.passes) << ReportText(result);
    // A wrapped line belongs to a pass, so the verdict alone does not show whether the value was
    // cut. The count tells the two apart.
    EXPECT_EQ(result.summary.wrapped, c.wrapped) << ReportText(result);
  }

  // A correct target over a sweep: every line passes, a product beyond the
  // sbyte wrapped.
  const std::string text = Generated(Sweep{.type1 = "sbyte",
                                           .type2 = "sbyte",
                                           .result = "sbyte",
                                           .op = "*",
                                           .start1 = "-128",
                                           .end1 = "127",
                                           .start2 = "-128",
                                           .end2 = "127",
                                           .fullWidth = true});
  const Program program = Program::Parse(text);
  TargetFaults correct;
  // The simulated target now cuts each result to its type instead of printing the value the
  // program states.
  correct.arithmetic = support::Arithmetic::Correct;
  const CheckResult result = CheckCapture(TargetSimulator(text).Capture(correct), &program);
  EXPECT_TRUE(result.summary.pass) << ReportText(result);
  EXPECT_GT(result.summary.wrapped, 100u);
  // With no line outside these two outcomes, the whole program is accounted for.
  EXPECT_EQ(result.summary.passed + result.summary.wrapped, program.PairCount());
}

// A program written for a target whose int is 32 bits is read by that
// target's widths: 65535 + 65535 keeps its carry there, where the small
// cores' unsigned int wraps.  The same text stating a small core is judged
// by the small cores' rule, so its print line no longer agrees.
TEST(Program, ReadsAProgramByTheWidthsOfTheTargetItStates) {
  // A target of the test's own, so that the widths it relies on are stated right here.
  auto wide = std::make_unique<UserTarget>();
  wide->row.name = "checker-wide-int";
  wide->row.title = "int 32 bits, long 64";
  wide->row.c = CModel{32, 64, 64, true};
  wide->row.print = PrintRoutine::PosixWrite;
  // Hands over ownership, so the row may not be touched afterwards. The target must be added
  // before the program is generated and parsed, since both refer to it by name.
  AddUserTarget(std::move(wide));

  support::RecordingEnvironment env;
  env.params = {{Param::Language, "c"},        {Param::Cpu, "checker-wide-int"},
                {Param::Operand1Type, "word"}, {Param::Operand2Type, "word"},
                {Param::ResultType, "dword"},  {Param::Operator, "+"},
                {Param::Pattern, "grid"},      {Param::Start1, "65535"},
                {Param::End1, "65535"},        {Param::Increment1, "1"},
                {Param::Start2, "65535"},      {Param::End2, "65535"},
                {Param::Increment2, "1"},      {Param::PairsPerProgram, ""},
                {Param::RandomPairs, ""},      {Param::RandomSeed, ""}};
  env.flags[Flag::Ascending1] = env.flags[Flag::Ascending2] = true;
  RunState state;
  StopFlags flags;
  GenerationRun(env, state, flags);
  const Program program = Program::Parse(env.copiedText);
  ASSERT_EQ(program.PairCount(), 1u);
  EXPECT_EQ(program.PairTarget().name, "checker-wide-int");
  // 65535 + 65535 = 131070, which needs 17 bits and is only reached if the addition runs in more
  // than 16.
  EXPECT_EQ(program.Pair(0).expected, 131070);
  EXPECT_TRUE(program.Pair(0).consistent);
  // With an int of 32 bits C promotes 16-bit unsigned operands to int, so the operation has 32
  // bits and the sum keeps its carry.
  const PairTypes types = program.PairLanguage().pairTypes(
      "+", OperandKind::Word, 65535, OperandKind::Word, 65535, program.PairTarget());
  EXPECT_EQ(types.operation, (CType{32, true}));

  std::string onZ80 = env.copiedText;
  const std::size_t cpu = onZ80.find(" * cpu: checker-wide-int");
  ASSERT_NE(cpu, std::string::npos);
  // Only the cpu named in the header changes; the declarations, the expression and the stated
  // value stay as they were.
  onZ80.replace(cpu, std::string_view(" * cpu: checker-wide-int").size(), " * cpu: z80");
  const Program small = Program::Parse(onZ80);
  ASSERT_EQ(small.PairCount(), 1u);
  // In a 16-bit unsigned int the sum is 131070 - 65536 = 65534. The text still states 131070, so
  // the pair contradicts itself.
  EXPECT_EQ(small.Pair(0).expected, 65534);
  EXPECT_FALSE(small.Pair(0).consistent);
}

TEST(Program, ReadInPiecesIsReadAsAWhole) {
  // The mix of a signed variable, a constant operand and negative values puts many kinds of tokens
  // where a cut can fall.
  const std::string text = Generated(Sweep{.type1 = "sword",
                                           .type2 = "constant",
                                           .result = "sdword",
                                           .op = "-",
                                           .start1 = "-300",
                                           .end1 = "300",
                                           .increment1 = "7",
                                           .start2 = "-9",
                                           .end2 = "9"});
  const Program whole = Program::Parse(text);
  ASSERT_GT(whole.PairCount(), 50u);
  std::mt19937 random(5);
  // Pieces have 1 to this many bytes. With 1 each byte comes alone, and with 4096 a piece holds
  // many lines.
  for (std::size_t most : {1u, 2u, 7u, 4096u}) {
    SCOPED_TRACE(most);
    // The constructor gets 0 in one round and the length of the text in the others; the pairs read
    // may not depend on that number.
    ProgramParser parser(most == 1 ? 0 : text.size());
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t piece = 1 + random() % most;
      parser.Feed(std::string_view(text).substr(at, piece));
      at += piece;
    }
    const Program pieces = parser.Finish();
    ASSERT_EQ(pieces.PairCount(), whole.PairCount());
    for (std::size_t i = 0; i < whole.PairCount(); ++i) {
      EXPECT_EQ(pieces.PrintText(i), whole.PrintText(i));
      EXPECT_EQ(pieces.Pair(i).kind1, whole.Pair(i).kind1);
      EXPECT_EQ(pieces.Pair(i).kind2, whole.Pair(i).kind2);
      EXPECT_EQ(pieces.Pair(i).resultKind, whole.Pair(i).resultKind);
      EXPECT_EQ(pieces.Pair(i).expected, whole.Pair(i).expected);
      // The search by text must work as well on a program read in pieces, as it is what assigns
      // lines to pairs.
      EXPECT_EQ(pieces.FindText(whole.PrintText(i), 0), whole.FindText(whole.PrintText(i), 0));
    }
  }
  // A last line without a line end still counts.
  const std::string two = ProgramOfPairs({{1, 2}, {3, 4}});
  ProgramParser parser;
  // Cuts the text just before the LF that ends the last print statement. The second pair is then
  // complete only when Finish() takes the open line.
  parser.Feed(two.substr(0, two.find('\n', two.rfind("HRSOut"))));
  EXPECT_EQ(parser.Finish().PairCount(), 2u);
}

TEST(Program, ConstantOperandsHaveNoDeclaration) {
  // With no declaration to read, the kind of operand 2 has to come from the literal in the
  // expression, while operand 1 and the result keep their declared types.
  const Program program = Program::Parse(Generated(
      Sweep{.type1 = "word", .type2 = "constant", .result = "dword", .start2 = "5", .end2 = "5"}));
  ASSERT_GT(program.PairCount(), 0u);
  EXPECT_EQ(program.Pair(0).kind1, OperandKind::Word);
  EXPECT_EQ(program.Pair(0).kind2, OperandKind::Constant);
  EXPECT_EQ(program.Pair(0).resultKind, OperandKind::Dword);
  EXPECT_EQ(program.Pair(0).operand2, 5);
}

TEST(Program, FindsRepeatedTextsInOrder) {
  // The text of 1 + 2 stands at indices 0, 2 and 4.
  const Program program = Program::Parse(ProgramOfPairs({{1, 2}, {3, 4}, {1, 2}, {5, 6}, {1, 2}}));
  ASSERT_EQ(program.PairCount(), 5u);
  const std::string_view text = program.PrintText(0);
  EXPECT_EQ(program.FindText(text, 0), 0u);
  // The search includes its start index: from 0 it finds 0, from 1 it finds 2 and from 3 it finds
  // 4. From 5, the end of the program, it finds nothing.
  EXPECT_EQ(program.FindText(text, 1), 2u);
  EXPECT_EQ(program.FindText(text, 3), 4u);
  EXPECT_EQ(program.FindText(text, 5), std::nullopt);
  // The bound itself is left out, and of the two places before index 3 the earliest is given, 0
  // and not 2. A text that first appears at the bound is not found, as the next line shows.
  EXPECT_EQ(program.FindTextBefore(text, 3), 0u);
  EXPECT_EQ(program.FindTextBefore(program.PrintText(1), 1), std::nullopt);
  EXPECT_EQ(program.FindText("nothing", 0), std::nullopt);
}

TEST(Program, AnythingElseHasNoPairs) {
  EXPECT_EQ(Program::Parse("").PairCount(), 0u);
  EXPECT_EQ(Program::Parse(RandomBytes(4096, 3)).PairCount(), 0u);
  // A capture repeats the print texts but has no print statements, so it must not be taken for a
  // program.
  EXPECT_EQ(Program::Parse(ByteTarget().Capture()).PairCount(), 0u);
  // A print line cut short still counts as a pair, with nothing to check against.
  const Program cut = Program::Parse("    HRSOut \"5($05) + 3(");
  ASSERT_EQ(cut.PairCount(), 1u);
  // The pair is kept and marked unreadable instead of being dropped, so it still counts towards
  // the number of pairs.
  EXPECT_FALSE(cut.Pair(0).readable);
}

TEST(Program, RangesOfTheDeclaredTypes) {
  using Range = std::pair<std::int64_t, std::int64_t>;
  // Both ends are included. Float, constants and a missing type have no range, so a value can
  // never be reported as lying outside it.
  EXPECT_EQ(DeclaredRange(OperandKind::Byte), (Range{0, 255}));
  EXPECT_EQ(DeclaredRange(OperandKind::SByte), (Range{-128, 127}));
  EXPECT_EQ(DeclaredRange(OperandKind::Word), (Range{0, 65535}));
  EXPECT_EQ(DeclaredRange(OperandKind::SWord), (Range{-32768, 32767}));
  EXPECT_EQ(DeclaredRange(OperandKind::Dword), (Range{0, 4294967295}));
  // The LL suffix makes the literal wide enough before the minus sign is applied, as 2147483648
  // does not fit a 32-bit int.
  EXPECT_EQ(DeclaredRange(OperandKind::SDword), (Range{-2147483648LL, 2147483647}));
  EXPECT_EQ(DeclaredRange(OperandKind::Float), std::nullopt);
  EXPECT_EQ(DeclaredRange(OperandKind::Constant), std::nullopt);
  EXPECT_EQ(DeclaredRange(OperandKind::None), std::nullopt);
}

TEST(Checker, ProgramWithoutPairsAndEmptyCapturePasses) {
  const Program none = Program::Parse("    Stop\r\n");
  // All of the program's zero pairs were seen, so nothing is missing. This differs from an empty
  // capture without any program, which fails.
  EXPECT_TRUE(CheckCapture("", &none).summary.pass);
  const CheckResult r = CheckCapture(ByteTarget().Capture(), &none);
  EXPECT_FALSE(r.summary.pass);
  // Each line is right in itself, but a program without pairs can claim none of them, so the
  // verdict is a fail.
  EXPECT_EQ(r.summary.unmatched, 19u);
}

// The variant that takes both inputs as text and does the parsing itself. An absent program must
// lead to judging the lines on their own, not to a program with no pairs.
TEST(Checker, CheckCaptureTextTakesRawBytes) {
  const CheckResult with = CheckCaptureText(ByteTarget().Capture(), ByteProgram());
  EXPECT_TRUE(with.summary.pass);
  EXPECT_EQ(with.summary.pairs, 19u);
  const CheckResult without = CheckCaptureText(ByteTarget().Capture(), std::nullopt);
  EXPECT_TRUE(without.summary.pass);
  EXPECT_FALSE(without.summary.hasProgram);
}

TEST(NotACapture, AProgramTextOrBinaryIsReportedInOneLine) {
  const std::string program = GenerateProgram(Sweep{});
  std::mt19937 random(3);
  std::string binary(20000, '\0');
  for (char& c : binary) c = static_cast<char>(random());
  const Program parsed = Program::Parse(program);
  // The two wrong files a user might hand in, each with the start of the one sentence the report
  // should give. The sentences stop at the parenthesis, so what follows in it is left open.
  struct Case {
    const std::string* capture;
    NotACapture kind;
    const char* line;
  };
  const Case cases[] = {
      {&program, NotACapture::ProgramText,
       "no readable line in the capture: it is the text of a program ("},
      {&binary, NotACapture::Binary, "no readable line in the capture: it is no text ("},
  };
  for (const Case& c : cases) {
    const CheckResult r = CheckCapture(*c.capture, &parsed);
    EXPECT_EQ(r.notACapture, c.kind);
    const std::string report = ReportText(r);
    EXPECT_NE(report.find(c.line), std::string::npos) << report;
    // The single lines must not be listed as unreadable as well; one sentence for the whole file
    // replaces them.
    EXPECT_EQ(report.find("unreadable: \""), std::string::npos) << report;
    // Holds the report to fewer than 10 lines, however many lines the wrong file has.
    EXPECT_LT(std::count(report.begin(), report.end(), '\n'), 10);
  }
  // A capture with reset garbage before its lines is a capture.
  EXPECT_EQ(
      CheckCapture("\xF8\xFF\x80\r" + TargetSimulator(program).Capture(), &parsed).notACapture,
      NotACapture::No);
}

// Another program's capture is said once, with what its lines show of that
// program, when its lines are most of the readable ones; a few stray lines
// among this program's own are listed one by one as before.
TEST(ForeignCapture, MostLinesOfNoPairAreSaidOnceWithWhatTheyShow) {
  const Program program = Program::Parse(ByteProgram());
  const std::string own = ByteTarget().Capture();
  // The line is taken with its CR, so that it stays a line of its own when another capture is put
  // behind it.
  const std::string ownFirstLine = own.substr(0, own.find('\r') + 1);
  // The sweep gives 10 lines, from -300 - 2 to -291 - 11, which are the ranges the expected
  // sentence names.
  const std::string other = TargetSimulator(Generated(Sweep{.type1 = "sword",
                                                            .result = "sword",
                                                            .op = "-",
                                                            .start1 = "-300",
                                                            .end1 = "-290",
                                                            .start2 = "2",
                                                            .end2 = "12"}))
                                .Capture();
  const std::string multiplied =
      TargetSimulator(Generated(Sweep{.op = "*", .start2 = "2", .end2 = "21"})).Capture();
  const std::string shows =
      "; they show operand 1 from -300 to -291 (16-bit hex), operator -, operand 2 from 2 to 11 "
      "(8-bit hex), results in 16-bit hex\n";
  struct Case {
    const char* name;
    std::string capture;
    std::string sentence;  // the report's one line; empty: not another program's
  };
  // The share of foreign lines among the readable ones decides: 10 of 10, 10 of 11 and 29 of 29
  // belong to another program. One stray line of 20, or 10 of 29 in the last row, are too few and
  // get listed.
  const Case cases[] = {
      {"another program's capture", other,
       "the capture does not belong to this program: no pair of it prints 10 of its 10 readable "
       "lines" +
           shows},
      {"another program's with one line of this one's", ownFirstLine + other,
       "the capture does not belong to this program: no pair of it prints 10 of its 11 readable "
       "lines" +
           shows},
      {"two other programs' run together", other + multiplied, "operators -, *, operand 2 from 2"},
      {"this program's with one stray line", own + multiplied.substr(0, multiplied.find('\r') + 1),
       ""},
      {"this program's and a shorter one of another", own + other, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckResult r = CheckCapture(c.capture, &program);
    const std::string report = ReportText(r);
    // The verdict is a fail in each case; only the way of saying it differs.
    EXPECT_FALSE(r.summary.pass);
    const bool listed = report.find("no pair of the program prints this line") != std::string::npos;
    if (c.sentence.empty()) {
      EXPECT_FALSE(r.foreign.has_value()) << report;
      EXPECT_TRUE(listed) << report;
      EXPECT_EQ(report.find("does not belong"), std::string::npos) << report;
      continue;
    }
    ASSERT_TRUE(r.foreign.has_value()) << report;
    EXPECT_NE(report.find(c.sentence), std::string::npos) << report;
    // The function that words the sentence and the full report must agree, so the text is not
    // formed in two ways.
    EXPECT_NE(report.find(ForeignCaptureText(*r.foreign) + "\n"), std::string::npos);
    EXPECT_FALSE(listed) << report;  // said once, not line by line
  }
}

// sstm8 sends one byte before the program's first line end, whatever the
// program prints: its target row expects it, and the checker drops it without
// a word; more noise, on that target or another, is still reported.
TEST(StrayStartBytes, TheTargetsExpectedOnesAreDroppedSilentlyAndMoreIsReported) {
  // Builds the output of a faultless target by repeating each "Should be" value as the printed
  // digits. That works here because a byte result is printed with two digits, as many as the
  // stated sums have.
  const auto capture = [](const std::string& text) {
    const Program program = Program::Parse(text);
    std::string lines = "\r\n";  // a C program's first print
    for (std::size_t i = 0; i < program.PairCount(); ++i) {
      lines += std::string(program.PrintText(i)) + std::string(program.ShouldBe(i)) + "\r\n";
    }
    return lines;
  };
  // Both programs come from the same sweep and differ in the target only, so a different treatment
  // of the same bytes must come from the target's row.
  static const std::string stm8 = Generated(Sweep{.language = "c", .cpu = "stm8"});
  static const std::string z80 = Generated(Sweep{.language = "c", .cpu = "z80"});
  struct Case {
    const char* name;
    const std::string* program;
    std::string before;  // the bytes before the program's own
    std::string after;   // put after the first line end
    std::uint64_t stray;
    std::uint64_t noise;
    std::uint64_t garbageLines;
  };
  // The allowance is one byte before the first line end, whatever its value. A second printable
  // byte makes a garbage line and a second unprintable one counts as noise. After the line end
  // nothing is dropped, and z80 has no allowance at all.
  const Case cases[] = {
      {"stm8's stray letter", &stm8, "o", "", 1, 0, 0},
      {"stm8's stray byte of another value", &stm8, "\xFF", "", 1, 0, 0},
      {"stm8 without it", &stm8, "", "", 0, 0, 0},
      {"stm8 with a second byte", &stm8, "oo", "", 1, 0, 1},
      {"stm8 with a second, unprintable byte", &stm8, std::string("\0\xFE", 2), "", 1, 1, 0},
      {"stm8 with a byte after the first line end", &stm8, "", "o\r\n", 0, 0, 1},
      {"z80 with the same letter", &z80, "o", "", 0, 0, 1},
      {"z80 with the same byte", &z80, "\xFF", "", 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = c.before + capture(*c.program);
    // The 2 skips the CR and LF the output starts with, so the bytes land behind the first line
    // end and before the first print.
    bytes.insert(c.before.size() + 2, c.after);
    const Program program = Program::Parse(*c.program);
    const CheckResult whole = CheckCapture(bytes, &program);
    const Summary& s = whole.summary;
    const std::string report = ReportText(whole);
    EXPECT_EQ(s.strayBytes, c.stray) << report;
    EXPECT_EQ(s.noiseBytes, c.noise) << report;
    EXPECT_EQ(s.garbageLines, c.garbageLines) << report;
    EXPECT_EQ(s.passed, program.PairCount()) << report;
    // None of these bytes costs the pass, since they all come before the first readable line. What
    // differs is only whether the report mentions them.
    EXPECT_TRUE(s.pass) << report;
    // Checked in both directions: noise must be reported when there is some, and the word must not
    // appear when the only unusual byte was the expected one.
    EXPECT_EQ(report.find("noise:") != std::string::npos, c.noise > 0) << report;
    EXPECT_EQ(report.find("before the first readable line") != std::string::npos,
              c.garbageLines > 0)
        << report;
    // A byte at a time: the same.
    EXPECT_EQ(ReportJson(CheckInPieces(bytes, &program, 0, nullptr)), ReportJson(whole));
  }
}

}  // namespace
}  // namespace exprgen::checker
