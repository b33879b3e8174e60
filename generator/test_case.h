#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "generator/environment.h"
#include "generator/vocabulary.h"

namespace exprgen {

// A BASIC pair's print line: HRSOut "<print text>",Hex<digits> <result>,13
inline constexpr std::string_view kBasicPrintCall = "    HRSOut \"";
inline constexpr std::string_view kBasicPrintTextEnd = "\",Hex";

// Decimal text, "-" before a negative value, down to INT64_MIN.
std::string ValueText(std::int64_t value);
// 2, 4, 6 or 8: the first signed band that holds the value.
int HexWidth(std::int64_t value);
// A value that may be 64 bits wide: 16 where no 32-bit band holds it (below
// -2^31, above 2^32 - 1, or any value read as unsigned whose top bit is set),
// else HexWidth.  Every 8-, 16- and 32-bit value keeps its width.
int WideHexWidth(std::int64_t value, bool asUnsigned);
// The low 4*digits bits of the two's-complement pattern, upper case, zero-padded.
std::string HexDigits(std::int64_t value, int digits);

// The same texts appended to a line under construction, without temporaries.
void AppendValueText(std::string& line, std::int64_t value);
// The same read as unsigned where asUnsigned says (a qword's bits): 2^64 - 1, not -1.
void AppendValueText(std::string& line, std::int64_t value, bool asUnsigned);
std::string ValueText(std::int64_t value, bool asUnsigned);
void AppendHexDigits(std::string& line, std::int64_t value, int digits);

// The text a pair's print line sends before the target's own digits, as
// every language writes it: "5($05) + 3($03) Should be $08: Is $".
void AppendPrintText(std::string& line, std::string_view operatorText, std::int64_t operand1,
                     std::int64_t operand2, std::int64_t expected);

// Which of a C line's values are a qword's bits, read as unsigned.
struct UnsignedValues {
  bool operand1 = false;
  bool operand2 = false;
  bool expected = false;
};
// A C pair's print text: as above, every value at its WideHexWidth, so that
// a 64-bit value shows all its digits.
void AppendPrintText(std::string& line, std::string_view operatorText, std::int64_t operand1,
                     std::int64_t operand2, std::int64_t expected, UnsignedValues reading);

// The operator's wrap-around 64-bit arithmetic (operator.h); 0 for a text
// that names no operator.  Throws AppError for a zero divisor.
std::int64_t ExpectedValue(std::string_view operatorText, std::int64_t operand1,
                           std::int64_t operand2);

// Writes the 5, 6 or 7 lines of one pair, or nothing when either operand is 0.
void WriteTestCase(const RunState& state, RunOutput& output, std::int64_t operand1,
                   std::int64_t operand2);

// WriteTestCase for a whole sweep: builds every line in one reused buffer, so a
// long run allocates nothing per line.  Reads the state anew for every pair.
class TestCaseWriter {
 public:
  // fullWidth: the result printed at its type's full width (a float's at
  // the expected value's own).
  TestCaseWriter(const RunState& state, RunOutput& output, bool fullWidth = false);
  void Write(std::int64_t operand1, std::int64_t operand2);
  // The lines of a pair whatever its operands (a zero divisor excepted): the run decides which
  // pairs are left out.
  void WriteLines(std::int64_t operand1, std::int64_t operand2);

 private:
  void WriteAssignment(std::string_view name, std::int64_t value);
  int PrintWidth(std::int64_t expected) const;

  const RunState& state_;
  RunOutput& output_;
  bool fullWidth_;
  std::string line_;
};

}  // namespace exprgen
