/*
 * Checks how a printed result line is read, judged and explained. ParsePrintLine splits the text
 * into fields or returns nothing, JudgeLine weighs those fields against each other, and
 * AppendNotes words the findings from both the line and its judgement. Reading tests only the
 * shape, so a line whose fields contradict each other still parses and is called Corrupt later.
 * Most cases are rows of two parameter tables, and a new line form or verdict needs only a new
 * row.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checker/print_line.h"

namespace exprgen::checker {
namespace {

// The two results are kept as text, not numbers, because letter case and leading zeros must
// survive parsing: "ff6a00" and "0008" come back as printed.
struct ParseCase {
  std::string line;
  std::int64_t operand1;
  std::string operatorText;
  std::int64_t operand2;
  std::string shouldBe;
  std::string is;
};

class ParsesFromBothEnds : public testing::TestWithParam<ParseCase> {};

TEST_P(ParsesFromBothEnds, Fields) {
  const ParseCase& c = GetParam();
  const auto line = ParsePrintLine(c.line);
  // ASSERT rather than EXPECT, as the checks below dereference the optional.
  ASSERT_TRUE(line.has_value()) << c.line;
  EXPECT_EQ(line->operand1, c.operand1);
  EXPECT_EQ(line->operatorText, c.operatorText);
  EXPECT_EQ(line->operand2, c.operand2);
  EXPECT_EQ(line->shouldBe, c.shouldBe);
  EXPECT_EQ(line->is, c.is);
  // textLength covers everything up to and including the last "$". In "5($05) + 3($03) Should be
  // $08: Is $08" it is 35, and the two digits after it complete the line.
  EXPECT_EQ(c.line.substr(0, line->textLength) + c.is, c.line);
}

// Operand 1 is taken from the front and operand 2 from just before "Should be"; what lies between
// is the operator. So "1($01) 2($02) x 3($03)" has the operator "2($02) x", and two blanks in a
// row mean an empty one. The digits after "Is $" may be missing, which is still a readable line.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParsesFromBothEnds,
    testing::Values(
        ParseCase{"5($05) + 3($03) Should be $08: Is $08", 5, "+", 3, "08", "08"},
        ParseCase{"-128($80) * 300($012C) Should be $FF6A00: Is $ff6a00", -128, "*", 300, "FF6A00",
                  "ff6a00"},
        // The operator is free text: blanks, parentheses, even something that
        // looks like an operand field.
        ParseCase{"7($07) a (b) c 2($02) Should be $00: Is $00", 7, "a (b) c", 2, "00", "00"},
        ParseCase{"1($01) 2($02) x 3($03) Should be $00: Is $00", 1, "2($02) x", 3, "00", "00"},
        ParseCase{"1($01)  2($02) Should be $00: Is $00", 1, "", 2, "00", "00"},
        ParseCase{"5($05) - -3($FD) Should be $08: Is $08", 5, "-", -3, "08", "08"},
        ParseCase{"5($05) + 3($03) Should be $08: Is $", 5, "+", 3, "08", ""},
        ParseCase{"5($05) + 3($03) Should be $08: Is $0008", 5, "+", 3, "08", "0008"},
        ParseCase{"-9223372036854775808($00000000) / -1($FF) Should be $00000000: Is $00000000",
                  INT64_MIN, "/", -1, "00000000", "00000000"}));

// Nearly every row is a good line with one thing broken: a missing part, a blank too many or too
// few, a non-hex digit, or a decimal too large for int64_t. Empty digits are refused in the
// operands and in "Should be", unlike after "Is $".
TEST(PrintLine, LinesWithoutTheShapeAreUnreadable) {
  for (const std::string line : {
           "",
           "hello",
           "5($05) + 3($03) Should be $08",
           "5($05) + 3($03) Should be $08: Is $08 ",
           "5($05) + 3($03) Should be $08: Is $0G",
           "5($05) + 3($03) Should be $: Is $08",
           "5($) + 3($03) Should be $08: Is $08",
           "($05) + 3($03) Should be $08: Is $08",
           "-($05) + 3($03) Should be $08: Is $08",
           "5 + 3($03) Should be $08: Is $08",
           "5($05) +3($03) Should be $08: Is $08",
           "5($05) 3($03) Should be $08: Is $08",
           "5($05) Should be $08: Is $08",
           " 5($05) + 3($03) Should be $08: Is $08",
           "99999999999999999999($FF) + 3($03) Should be $08: Is $08",
           "5($05) + 3($03) should be $08: Is $08",
       }) {
    EXPECT_FALSE(ParsePrintLine(line).has_value()) << line;
  }
}

// In the rows below, faults is nonzero only for Corrupt lines. A Failed line has either
// differingBits or digitCountDiffers, not both: bits can be compared only when the printed width
// is one the value can be shown at.
struct JudgeCase {
  std::string line;
  LineOutcome outcome;
  unsigned faults;
  std::optional<std::uint64_t> differingBits;
  bool digitCountDiffers;
};

class Judges : public testing::TestWithParam<JudgeCase> {};

TEST_P(Judges, Line) {
  const JudgeCase& c = GetParam();
  const auto line = ParsePrintLine(c.line);
  ASSERT_TRUE(line.has_value()) << c.line;
  const Judgement judgement = JudgeLine(*line);
  EXPECT_EQ(judgement.outcome, c.outcome) << c.line;
  EXPECT_EQ(judgement.faults, c.faults) << c.line;
  // The exclusive or of expected and printed value: $08 against $0C gives $04.
  EXPECT_EQ(judgement.differingBits, c.differingBits) << c.line;
  EXPECT_EQ(judgement.digitCountDiffers, c.digitCountDiffers) << c.line;
}

// "Should be" is checked against the decimal operands: -7 / 2 rounds toward zero to -3, $FD, and
// -7 // 2 is the remainder -1, $FF. When "Is" has another width, the expected value is taken at
// that width: -1 - 1 = -2 is $FFFE in four digits, so a printed $00FE differs by $FF00. An
// operand's hex must match in width as well as value, which makes 3($0003) Corrupt, and its
// decimal must be in plain form, so 05 and -0 are Corrupt too.
INSTANTIATE_TEST_SUITE_P(
    Lines, Judges,
    testing::Values(
        JudgeCase{"5($05) + 3($03) Should be $08: Is $08", LineOutcome::Passed, 0, {}, false},
        JudgeCase{
            "250($00FA) + 5($05) Should be $00FF: Is $00ff", LineOutcome::Passed, 0, {}, false},
        JudgeCase{
            "127($7F) + 127($7F) Should be $00FE: Is $00FE", LineOutcome::Passed, 0, {}, false},
        JudgeCase{"-7($F9) / 2($02) Should be $FD: Is $FD", LineOutcome::Passed, 0, {}, false},
        JudgeCase{"-7($F9) // 2($02) Should be $FF: Is $FF", LineOutcome::Passed, 0, {}, false},
        JudgeCase{"-9223372036854775808($00000000) / -1($FF) Should be $00000000: Is $00000000",
                  LineOutcome::Passed,
                  0,
                  {},
                  false},
        JudgeCase{"4($04) <> 3($03) Should be $00: Is $00", LineOutcome::Passed, 0, {}, false},
        // Zero operands are printed wherever 0 is no divisor.
        JudgeCase{"0($00) - 3($03) Should be $FD: Is $FD", LineOutcome::Passed, 0, {}, false},
        JudgeCase{"5($05) * 0($00) Should be $00: Is $00", LineOutcome::Passed, 0, {}, false},
        // What a C program prints: the value its result variable holds, in
        // the types C computes in (uint16_t - uint16_t into int32_t; int16_t
        // / uint16_t in unsigned int; uint8_t + uint8_t into uint8_t).
        JudgeCase{
            "0($00) - 1($01) Should be $00FFFF: Is $00FFFF", LineOutcome::Passed, 0, {}, false},
        JudgeCase{"-1($FF) / 2($02) Should be $7FFF: Is $7FFF", LineOutcome::Passed, 0, {}, false},
        JudgeCase{"200($00C8) + 100($64) Should be $2C: Is $2D", LineOutcome::Failed, 0, 0x01,
                  false},
        // Results the target got wrong.
        JudgeCase{"5($05) + 3($03) Should be $08: Is $0C", LineOutcome::Failed, 0, 0x04, false},
        JudgeCase{"200($00C8) * 200($00C8) Should be $009C40: Is $009c41", LineOutcome::Failed, 0,
                  0x000001, false},
        JudgeCase{"5($05) + 3($03) Should be $08: Is $008", LineOutcome::Failed, 0, {}, true},
        // A C program prints its result at the type's full width, wider or
        // narrower than "Should be": alone, a line may be such a program's.
        JudgeCase{"5($05) + 3($03) Should be $08: Is $00000008", LineOutcome::Passed, 0, {}, false},
        JudgeCase{"0($00) - 1($01) Should be $00FFFF: Is $FFFF", LineOutcome::Passed, 0, {}, false},
        JudgeCase{"-1($FF) / 2($02) Should be $00: Is $FF00", LineOutcome::Failed, 0, 0xFF00,
                  false},
        JudgeCase{"-1($FF) - 1($01) Should be $FE: Is $00FE", LineOutcome::Failed, 0, 0xFF00,
                  false},
        // Too narrow for the value: no print at full width shows it.
        JudgeCase{"0($00) - 1($01) Should be $00FFFF: Is $FF", LineOutcome::Failed, 0, {}, true},
        JudgeCase{"5($05) + 3($03) Should be $08: Is $", LineOutcome::Failed, 0, {}, true},
        // The line's own fields disagree.
        JudgeCase{
            "5($06) + 3($03) Should be $08: Is $08", LineOutcome::Corrupt, kOperand1Hex, {}, false},
        JudgeCase{"5($05) + 3($0003) Should be $08: Is $08",
                  LineOutcome::Corrupt,
                  kOperand2Hex,
                  {},
                  false},
        JudgeCase{
            "5($05) + 3($03) Should be $09: Is $09", LineOutcome::Corrupt, kShouldBe, {}, false},
        JudgeCase{
            "5($05) * 3($03) Should be $08: Is $08", LineOutcome::Corrupt, kShouldBe, {}, false},
        JudgeCase{"05($05) + 3($03) Should be $08: Is $08",
                  LineOutcome::Corrupt,
                  kOperand1Text,
                  {},
                  false},
        JudgeCase{"5($05) / 0($00) Should be $00: Is $00",
                  LineOutcome::Corrupt,
                  kOperand2Zero,
                  {},
                  false},
        JudgeCase{"-0($00) + 3($03) Should be $03: Is $03",
                  LineOutcome::Corrupt,
                  kOperand1Text,
                  {},
                  false},
        // No type C computes in gives 5 - 3 = -2 a "Should be" of $1FE.
        JudgeCase{"5($05) - 7($07) Should be $01FE: Is $01FE",
                  LineOutcome::Corrupt,
                  kShouldBe,
                  {},
                  false}));

TEST(PrintLine, NotesStateTheFacts) {
  // The parsed line is dereferenced unchecked, so pass only text that ParsePrintLine accepts.
  const auto notesOf = [](const std::string& text) {
    const auto line = ParsePrintLine(text);
    std::vector<std::string> notes;
    AppendNotes(*line, JudgeLine(*line), notes);
    return notes;
  };
  // One line can earn several notes. The sum is worked out from the decimal 5, not from the wrong
  // $06, and so gives $08.
  EXPECT_EQ(notesOf("5($06) + 3($03) Should be $09: Is $09"),
            (std::vector<std::string>{"operand 1 is printed as $06, but 5 is $05",
                                      "\"Should be\" is $09, but 5 + 3 gives $08"}));
  EXPECT_EQ(notesOf("5($05) + 3($03) Should be $08: Is $008"),
            (std::vector<std::string>{"3 digits printed, 2 expected"}));
  // A single digit takes the singular form.
  EXPECT_EQ(notesOf("5($05) + 3($03) Should be $08: Is $8"),
            (std::vector<std::string>{"1 digit printed, 2 expected"}));
  // The order of notes is fixed and is not that of the line: the zero divisor is reported before
  // the spelling of operand 1.
  EXPECT_EQ(notesOf("05($05) / 0($00) Should be $00: Is $00"),
            (std::vector<std::string>{"operand 2 is 0, and no program divides by 0",
                                      "operand 1 is written \"05\", not as the program writes 5"}));
  // A wrong result with the right number of digits adds no note, even though the line is judged
  // Failed.
  EXPECT_TRUE(notesOf("5($05) + 3($03) Should be $08: Is $0C").empty());
}

TEST(PrintLine, HexValueAndSameDigits) {
  // Both letter cases are read, and 16 digits are the most a value can need without leading zeros.
  // The next text is 2^64, which gives nullopt instead of wrapping to 0, and empty text is
  // likewise no value rather than 0.
  EXPECT_EQ(HexValue("00fE"), 0xFEu);
  EXPECT_EQ(HexValue("FFFFFFFFFFFFFFFF"), UINT64_MAX);
  EXPECT_EQ(HexValue("10000000000000000"), std::nullopt);
  EXPECT_EQ(HexValue(""), std::nullopt);
  EXPECT_EQ(HexValue("0x1"), std::nullopt);
  // Compares digit by digit and ignores only letter case. "0FE" and "00FE" are the same number but
  // not the same digits, so width counts here.
  EXPECT_TRUE(SameDigits("00fe", "00FE"));
  EXPECT_FALSE(SameDigits("0FE", "00FE"));
  EXPECT_FALSE(SameDigits("00FD", "00FE"));
}

}  // namespace
}  // namespace exprgen::checker
