/*
 * Turns one pair of operands into the program lines that test an operator: assignments, the
 * calculation, and a print of the expected value beside the computed one. The expected value comes
 * from the operator's own row, so text and check rest on the same arithmetic. Numbers pass through
 * the append helpers, which add to a caller's string; the writer shares one line buffer among its
 * steps, and each finished line goes to the output before the next is begun.
 */
#include "generator/test_case.h"

#include <charconv>

#include "generator/c_arithmetic.h"
#include "generator/error.h"
#include "generator/operator.h"

namespace exprgen {
namespace {

// Negative values become their two's complement pattern, so shifting right brings in zeros, not
// copies of the sign.
std::uint64_t Bits(std::int64_t value) {
  return static_cast<std::uint64_t>(value);
}

constexpr std::string_view kSeparator = "'-----------------";

}  // namespace

// The longest value, -9223372036854775808, takes 20 characters, so 24 always suffice and the
// conversion's error code needs no check.
void AppendValueText(std::string& line, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  line.append(digits, result.ptr);
}

// Fills from the right with the lowest digits and drops higher ones: -2 in 4 digits gives FFFE,
// 200 in 1 digit gives 8. Counts are held to 0 to 16, the size of the buffer.
void AppendHexDigits(std::string& line, std::int64_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char text[16];
  const int count = digits < 0 ? 0 : (digits > 16 ? 16 : digits);
  std::uint64_t bits = Bits(value);
  for (int i = count - 1; i >= 0; --i) {
    text[i] = kHex[bits & 0xF];
    bits >>= 4;
  }
  line.append(text, static_cast<std::size_t>(count));
}

void AppendValueText(std::string& line, std::int64_t value, bool asUnsigned) {
  if (!asUnsigned) return AppendValueText(line, value);
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, Bits(value));
  line.append(digits, result.ptr);
}

std::string ValueText(std::int64_t value, bool asUnsigned) {
  std::string text;
  AppendValueText(text, value, asUnsigned);
  return text;
}

std::string ValueText(std::int64_t value) {
  std::string text;
  AppendValueText(text, value);
  return text;
}

// The ranges are signed, so the top bit shown agrees with the sign: 127 is 7F, but 128 needs 0080
// because 80 stands for -128.
int HexWidth(std::int64_t value) {
  if (value >= -128 && value <= 127) return 2;
  if (value >= -32768 && value <= 32767) return 4;
  if (value >= -8388608 && value <= 8388607) return 6;
  return 8;
}

// A negative value read as unsigned has its top bit set, so it needs all 16 digits. Up to
// 4294967295 eight are enough.
int WideHexWidth(std::int64_t value, bool asUnsigned) {
  if (asUnsigned && value < 0) return 16;
  if (value < -2147483648LL || value > 4294967295LL) return 16;
  return HexWidth(value);
}

std::string HexDigits(std::int64_t value, int digits) {
  std::string text;
  AppendHexDigits(text, value, digits);
  return text;
}

// An unknown or non-basic operator gives 0, which a caller can't tell from a true zero result. The
// zero divisor is caught before the row's function runs.
std::int64_t ExpectedValue(std::string_view operatorText, std::int64_t operand1,
                           std::int64_t operand2) {
  const OperatorRow* row = FindOperator(operatorText);
  if (row == nullptr || !row->basic) return 0;
  if (row->Divides() && operand2 == 0) throw AppError("Division by zero");
  return row->wrapped(operand1, operand2);
}

void WriteTestCase(const RunState& state, RunOutput& output, std::int64_t operand1,
                   std::int64_t operand2) {
  TestCaseWriter(state, output).Write(operand1, operand2);
}

TestCaseWriter::TestCaseWriter(const RunState& state, RunOutput& output, bool fullWidth)
    : state_(state), output_(output), fullWidth_(fullWidth) {
  line_.reserve(256);
}

// Digits as few as the expected value's own would let a wrong value of
// another width pass on a short print; the type's full width shows every bit.
int TestCaseWriter::PrintWidth(std::int64_t expected) const {
  // With full width a 16-bit result prints 4 digits even when 5 is expected; a kind without a C
  // storage type falls back to the value's own width.
  if (fullWidth_) {
    if (const std::optional<CType> type = CStorageType(state_.ResultKind)) return type->bits / 4;
  }
  return HexWidth(expected);
}

void TestCaseWriter::WriteAssignment(std::string_view name, std::int64_t value) {
  line_.assign("    ").append(name).append(" = ");
  AppendValueText(line_, value);
  output_.AddCodeLine(line_);
}

// For 200 + -1 this appends "200($00C8) + -1($FF) Should be $00C7: Is $"; the program's own output
// follows the last dollar sign.
void AppendPrintText(std::string& line, std::string_view operatorText, std::int64_t operand1,
                     std::int64_t operand2, std::int64_t expected) {
  AppendValueText(line, operand1);
  line.append("($");
  AppendHexDigits(line, operand1, HexWidth(operand1));
  line.append(") ").append(operatorText).append(" ");
  AppendValueText(line, operand2);
  line.append("($");
  AppendHexDigits(line, operand2, HexWidth(operand2));
  line.append(") Should be $");
  AppendHexDigits(line, expected, HexWidth(expected));
  line.append(": Is $");
}

void AppendPrintText(std::string& line, std::string_view operatorText, std::int64_t operand1,
                     std::int64_t operand2, std::int64_t expected, UnsignedValues reading) {
  AppendValueText(line, operand1, reading.operand1);
  line.append("($");
  AppendHexDigits(line, operand1, WideHexWidth(operand1, reading.operand1));
  line.append(") ").append(operatorText).append(" ");
  AppendValueText(line, operand2, reading.operand2);
  line.append("($");
  AppendHexDigits(line, operand2, WideHexWidth(operand2, reading.operand2));
  line.append(") Should be $");
  AppendHexDigits(line, expected, WideHexWidth(expected, reading.expected));
  line.append(": Is $");
}

// A pair with a zero on either side is skipped silently, whatever the operator; WriteLines itself
// makes no such check.
void TestCaseWriter::Write(std::int64_t operand1, std::int64_t operand2) {
  if (operand1 == 0 || operand2 == 0) return;
  WriteLines(operand1, operand2);
}

void TestCaseWriter::WriteLines(std::int64_t operand1, std::int64_t operand2) {
  // A constant operand gets no assignment; its name goes straight into the calculation below.
  if (!IsConstant(state_.Operand1Kind)) WriteAssignment(state_.Operand1Name, operand1);
  if (!IsConstant(state_.Operand2Kind)) WriteAssignment(state_.Operand2Name, operand2);

  line_.assign("    ").append(state_.ResultName).append(" = ").append(state_.Operand1Name);
  line_.append(" ").append(state_.OperatorText).append(" ").append(state_.Operand2Name);
  output_.AddCodeLine(line_);

  const std::int64_t expected = ExpectedValue(state_.OperatorText, operand1, operand2);
  line_.assign(kBasicPrintCall);
  AppendPrintText(line_, state_.OperatorText, operand1, operand2, expected);
  line_.append(kBasicPrintTextEnd);
  line_.push_back(static_cast<char>('0' + PrintWidth(expected)));  // Hex2, Hex4, Hex6 or Hex8
  line_.append(" ");
  line_.append(state_.ResultName).append(",13");
  output_.AddCodeLine(line_);

  output_.AddCodeLine("'");
  output_.AddCodeLine(kSeparator);
  output_.AddCodeLine("'");
}

}  // namespace exprgen
