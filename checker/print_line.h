#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace exprgen::checker {

// One line that a generated program makes its target print:
//   <operand 1>($<hex>) <operator> <operand 2>($<hex>) Should be $<hex>: Is $<digits>
// The operator is free text (blanks and parentheses included), so the line is
// read from both ends.  Every view points into the parsed line.
struct PrintLine {
  std::string_view operand1Text;
  std::string_view operand1Hex;
  std::string_view operatorText;
  std::string_view operand2Text;
  std::string_view operand2Hex;
  std::string_view shouldBe;  // the digits after "Should be $"
  std::string_view is;        // the digits after "Is $", as many as the target sent
  std::int64_t operand1 = 0;
  std::int64_t operand2 = 0;
  // A decimal above INT64_MAX is a qword's: held as its bits, read unsigned.
  bool operand1Unsigned = false;
  bool operand2Unsigned = false;
  // Length of the print text: everything up to and including "Is $", which
  // is what the program's HRSOut line sends before the target's own digits.
  std::size_t textLength = 0;
};

// nullopt when the line lacks the shape: a field missing or of the wrong kind,
// a decimal beyond 64 bits, or anything after the "Is" digits.
std::optional<PrintLine> ParsePrintLine(std::string_view line);

enum class LineOutcome : std::uint8_t {
  Passed,      // "Is" equals "Should be", digit for digit, either case
  Failed,      // "Is" differs from "Should be": a wrong result
  Corrupt,     // the line's own fields disagree: a transmission fault or another program version
  Unreadable,  // not the shape of a print line
  // Set by the checker, which knows the result's type: "Is" is the expected
  // value cut to a result type that cannot hold it, as a correct target prints.
  Wrapped,
};

// Ways in which a line's own fields can disagree.
enum Fault : unsigned {
  kOperand2Zero = 1u << 1,  // a zero divisor: no program divides by 0
  kOperand1Text = 1u << 2,  // leading zeros or "-0": not how the program writes a value
  kOperand2Text = 1u << 3,
  kOperand1Hex = 1u << 4,  // the hex field is not the operand's own digits
  kOperand2Hex = 1u << 5,
  kShouldBe = 1u << 6,  // "Should be" is not what the operands and operator give
};

struct Judgement {
  LineOutcome outcome = LineOutcome::Passed;
  unsigned faults = 0;        // Fault bits; the line is corrupt when any is set
  std::int64_t expected = 0;  // recomputed from the decimal operands and the operator
  bool computed = false;      // false when a zero divisor left nothing to compute
  bool digitCountDiffers = false;
  std::size_t digitsExpected = 0;  // in "Is": the digits compared with it
  // Expected XOR actual, over the printed digits; set for a failure with the
  // right digit count.
  std::optional<std::uint64_t> differingBits;
};

// Recomputes the expected value, checks the hex fields and "Should be"
// against it, then "Is" against "Should be".
//
// A line judged alone does not say which language's program printed it, so
// its "Should be" counts as consistent, and its "Is" as right, when some
// program could have printed them: "Is" either as wide as "Should be" or the
// expected value whole at a result type's full width (2, 4 or 8 digits, as a
// C program prints it).  "Should be" is consistent when it is BASIC's 64-bit value, or what C gives
// for the line's operands in one of its four common types (int, unsigned int, long, unsigned long)
// converted into one of its result types (bool and the 64-bit ones too).  A C program prints the
// value its result variable holds, not the 64-bit one (200 * 200 into a uint8_t "Should be $40"),
// and such a line is no more corrupt than the target that printed it is wrong.  `expected` is then
// the value that matched.
Judgement JudgeLine(const PrintLine& line);
// The same against the value the line's own program says it should show
// (its language worked that out from the declared types); nullopt for a pair
// the language leaves undefined, which no program prints.
Judgement JudgeLine(const PrintLine& line, std::optional<std::int64_t> expected);

// Only "Is" against the digits a right print shows ("Should be", or the
// expected value at the program's print width), for a line whose fields are
// known to agree.
Judgement CompareDigits(std::string_view shown, std::string_view is);

// One plain sentence per fault and for a wrong digit count, in a fixed order.
void AppendNotes(const PrintLine& line, const Judgement& judgement,
                 std::vector<std::string>& notes);

// Case-insensitive, equal length.
bool SameDigits(std::string_view a, std::string_view b);
// A value that this many hex digits show whole, read as signed or unsigned.
bool DigitsHold(std::int64_t value, std::size_t digits);
// The value of up to 16 hex digits; nullopt for anything else.
std::optional<std::uint64_t> HexValue(std::string_view digits);

}  // namespace exprgen::checker
