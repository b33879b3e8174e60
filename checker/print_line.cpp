/*
 * Takes one printed line apart into operands, operator, expected digits and printed digits, and
 * judges whether the target's result is right, wrong or not to be judged. ParsePrintLine only
 * splits the text. JudgeLine then tests whether the line agrees with itself and, through Finish,
 * compares the two results only when it does; one overload works the expected value out from the
 * line, the other gets it from its caller. AppendNotes turns the judgement into sentences and must
 * be given the same line the judgement was made from.
 */
#include "checker/print_line.h"

#include <charconv>

#include "generator/c_arithmetic.h"
#include "generator/operator.h"
#include "generator/test_case.h"

namespace exprgen::checker {
namespace {

// Together the marks frame a line of the shape 5($05) + 3($03) Should be $08: Is $08. The parser
// compares them exactly, spaces included.
constexpr std::string_view kIsMark = ": Is $";
constexpr std::string_view kShouldBeMark = ") Should be $";
constexpr std::string_view kHexOpen = "($";
constexpr std::string_view kHexClose = ") ";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexNibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsHex(char c) {
  return HexNibble(c) >= 0;
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when text ends with mark just before position end.
bool MarkBefore(std::string_view text, std::size_t end, std::string_view mark) {
  // The size is tested first, so that the unsigned subtraction cannot wrap when the mark is longer
  // than what precedes end.
  return end >= mark.size() && text.substr(end - mark.size(), mark.size()) == mark;
}

// The position must not lie beyond the end of the text, or the subtraction wraps. The parser's
// scans stop at the size at the latest, which keeps this true.
bool MarkAt(std::string_view text, std::size_t at, std::string_view mark) {
  return text.size() - at >= mark.size() && text.substr(at, mark.size()) == mark;
}

// Returns end itself when no hex digit stands before it, which is how callers notice an empty run.
std::size_t HexRunBefore(std::string_view text, std::size_t end) {
  std::size_t begin = end;
  while (begin > 0 && IsHex(text[begin - 1])) --begin;
  return begin;
}

// A decimal as a line writes it; one above INT64_MAX (a qword's) as its bits,
// with asUnsigned set.
std::optional<std::int64_t> Decimal(std::string_view text, bool& asUnsigned) {
  std::int64_t value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  auto result = std::from_chars(first, last, value);
  asUnsigned = false;
  // A positive number too large for 64 signed bits is read again as unsigned: 18446744073709551615
  // gives the value -1 with asUnsigned set. A negative number out of range keeps its error, and so
  // does one that exceeds 64 unsigned bits.
  if (result.ec == std::errc::result_out_of_range && first != last && *first != '-') {
    std::uint64_t bits = 0;
    result = std::from_chars(first, last, bits);
    value = static_cast<std::int64_t>(bits);
    asUnsigned = true;
  }
  if (result.ec != std::errc() || result.ptr != last) return std::nullopt;
  return value;
}

// The generator writes no leading zeros and no "-0".
bool CanonicalDecimal(std::string_view text) {
  // The text must not be empty, as its first character is read unconditionally. ParsePrintLine
  // sees to that by demanding at least one digit for each operand.
  const std::string_view digits = text.substr(text[0] == '-' ? 1 : 0);
  if (digits.size() > 1 && digits[0] == '0') return false;
  return !(text[0] == '-' && digits == "0");
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  out.append(text);
  out.push_back('"');
  return out;
}

std::string Dollar(std::string_view digits) {
  std::string out = "$";
  out.append(digits);
  return out;
}

// An operand's digits: as wide as a 64-bit value needs.
std::string OwnDigits(std::int64_t value, bool asUnsigned = false) {
  return HexDigits(value, WideHexWidth(value, asUnsigned));
}

// A hex field shows the value: BASIC cuts a value past 32 bits to 8 digits,
// C shows a 64-bit one whole, and a qword's bits read unsigned fill 16.
bool ShowsValue(std::string_view digits, std::int64_t value, bool asUnsigned = false) {
  if (SameDigits(digits, OwnDigits(value, asUnsigned))) return true;
  if (SameDigits(digits, HexDigits(value, HexWidth(value)))) return true;
  // A negative value may also be shown with all 16 digits, so -1 is accepted as FFFFFFFFFFFFFFFF
  // even where the widths tried above are shorter.
  return value < 0 && SameDigits(digits, HexDigits(value, 16));
}

// The widths a result type prints at in full: 8, 16, 32 and 64 bits.
bool FullWidth(std::size_t digits) {
  return digits == 2 || digits == 4 || digits == 8 || digits == 16;
}

std::string DigitCount(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " digit" : " digits");
}

}  // namespace

bool SameDigits(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// The value may fit as signed or as unsigned: 2 digits are 8 bits and hold -128 to 255. The early
// return for 16 digits also keeps the shift below 64 bits, and digits must be at least 1, because
// 0 would shift by -1.
bool DigitsHold(std::int64_t value, std::size_t digits) {
  if (digits >= 16) return true;
  const int bits = 4 * static_cast<int>(digits);
  return value >= -(std::int64_t{1} << (bits - 1)) && value < (std::int64_t{1} << bits);
}

std::optional<std::uint64_t> HexValue(std::string_view digits) {
  // More than 16 digits are refused even if the leading ones are zeros, since only 64 bits can be
  // kept.
  if (digits.empty() || digits.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    const int nibble = HexNibble(c);
    if (nibble < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint64_t>(nibble);
  }
  return value;
}

// The line is read from both ends because the operator has no form to search for: it is whatever
// remains between the two operands. The first part that does not fit ends in nullopt. Values are
// not judged here, so an operand written 007 or with the wrong hex digits still parses.
std::optional<PrintLine> ParsePrintLine(std::string_view s) {
  if (s.empty()) return std::nullopt;
  PrintLine line;

  // From the right: the target's digits, then the fixed marks and hex fields.
  std::size_t end = s.size();
  std::size_t begin = HexRunBefore(s, end);
  // Unlike the other fields this one may be empty: a target that printed no digits still yields a
  // line, and CompareDigits then fails it by its digit count.
  line.is = s.substr(begin, end - begin);
  if (!MarkBefore(s, begin, kIsMark)) return std::nullopt;
  line.textLength = begin;

  end = begin - kIsMark.size();
  begin = HexRunBefore(s, end);
  if (begin == end || !MarkBefore(s, begin, kShouldBeMark)) return std::nullopt;
  line.shouldBe = s.substr(begin, end - begin);

  end = begin - kShouldBeMark.size();
  begin = HexRunBefore(s, end);
  if (begin == end || !MarkBefore(s, begin, kHexOpen)) return std::nullopt;
  line.operand2Hex = s.substr(begin, end - begin);

  end = begin - kHexOpen.size();
  begin = end;
  while (begin > 0 && IsDigit(s[begin - 1])) --begin;
  if (begin == end) return std::nullopt;
  // A minus directly before the digits belongs to the operand, and a space must come before it. In
  // "5($05) - -3($" the operand is thus -3 and the lone minus is left over as the operator.
  if (begin > 0 && s[begin - 1] == '-') --begin;
  if (begin == 0 || s[begin - 1] != ' ') return std::nullopt;
  line.operand2Text = s.substr(begin, end - begin);
  const std::size_t operatorEnd = begin - 1;

  // From the left: operand 1 and its hex field.
  std::size_t at = s[0] == '-' ? 1 : 0;
  while (at < s.size() && IsDigit(s[at])) ++at;
  if (at == (s[0] == '-' ? 1u : 0u)) return std::nullopt;
  line.operand1Text = s.substr(0, at);
  if (!MarkAt(s, at, kHexOpen)) return std::nullopt;
  at += kHexOpen.size();
  const std::size_t hexBegin = at;
  while (at < s.size() && IsHex(s[at])) ++at;
  if (at == hexBegin) return std::nullopt;
  line.operand1Hex = s.substr(hexBegin, at - hexBegin);
  if (!MarkAt(s, at, kHexClose)) return std::nullopt;
  at += kHexClose.size();

  // What lies between the two ends is the operator; the ends must not overlap.
  if (at > operatorEnd) return std::nullopt;
  // Had the line read "5($05) -3($", the minus would have gone to operand 2 and the space after
  // the bracket would serve both ends; the test above refuses that overlap.
  line.operatorText = s.substr(at, operatorEnd - at);

  const auto operand1 = Decimal(line.operand1Text, line.operand1Unsigned);
  const auto operand2 = Decimal(line.operand2Text, line.operand2Unsigned);
  // The scans let only digits and a leading minus through, so a failure here means a number that
  // 64 bits cannot hold.
  if (!operand1 || !operand2) return std::nullopt;
  line.operand1 = *operand1;
  line.operand2 = *operand2;
  return line;
}

Judgement CompareDigits(std::string_view shouldBe, std::string_view is) {
  Judgement judgement;
  judgement.digitsExpected = shouldBe.size();
  // The count is compared before the value: 0008 against 08 fails although both are 8, and no
  // differing bits are worked out.
  if (shouldBe.size() != is.size()) {
    judgement.outcome = LineOutcome::Failed;
    judgement.digitCountDiffers = true;
    return judgement;
  }
  if (SameDigits(shouldBe, is)) return judgement;
  judgement.outcome = LineOutcome::Failed;
  const auto expected = HexValue(shouldBe);
  const auto actual = HexValue(is);
  // Each set bit is a position the target got wrong: $0F expected and $0B printed give $04. Digits
  // too many for HexValue leave the field as it was.
  if (expected && actual) judgement.differingBits = *expected ^ *actual;
  return judgement;
}

namespace {

bool DividesByZero(const PrintLine& line, const OperatorRow* row) {
  return row != nullptr && row->Divides() && line.operand2 == 0;
}

// Faults are gathered and not returned at the first one, so that AppendNotes can name each of
// them.
unsigned OperandFaults(const PrintLine& line, const OperatorRow* row) {
  unsigned faults = 0;
  if (DividesByZero(line, row)) faults |= kOperand2Zero;
  if (!CanonicalDecimal(line.operand1Text)) faults |= kOperand1Text;
  if (!CanonicalDecimal(line.operand2Text)) faults |= kOperand2Text;
  if (!ShowsValue(line.operand1Hex, line.operand1, line.operand1Unsigned)) faults |= kOperand1Hex;
  if (!ShowsValue(line.operand2Hex, line.operand2, line.operand2Unsigned)) faults |= kOperand2Hex;
  return faults;
}

// A line that contradicts itself says nothing about the target's arithmetic, so a single fault
// makes it corrupt and the digits are not compared. The last three fields are set after the
// comparison because CompareDigits returns a fresh judgement.
Judgement Finish(const PrintLine& line, unsigned faults, std::int64_t expected, bool computed) {
  Judgement judgement;
  if (faults == 0)
    judgement = CompareDigits(line.shouldBe, line.is);
  else
    judgement.outcome = LineOutcome::Corrupt;
  judgement.faults = faults;
  judgement.expected = expected;
  judgement.computed = computed;
  return judgement;
}

// The value C gives the line's operands in one of its common types,
// converted into one of its result types, whose digits are "Should be".
std::optional<std::int64_t> CValueShown(const PrintLine& line) {
  static constexpr CType kCommon[] = {kCInt,          kCUnsignedInt, kCLong,
                                      kCUnsignedLong, kCLongLong,    kCUnsignedLongLong};
  // {1, false}: _Bool, which holds 0 or 1.
  static constexpr CType kResults[] = {{8, false}, {8, true},  {16, false}, {16, true}, {32, false},
                                       {32, true}, {1, false}, {64, false}, {64, true}};
  // The line does not state its types, so each common type is tried with each result type and the
  // first match wins; the order of both tables therefore decides which value is reported. For 200
  // + 100 with $2C expected, the sum 300 converted to 8 unsigned bits is 44, which is $2C. A
  // common type in which Operate gives no value is passed over.
  for (const CType common : kCommon) {
    const auto value = Operate(line.operatorText, common, ConvertTo(common, line.operand1),
                               ConvertTo(common, line.operand2));
    if (!value) continue;
    for (const CType result : kResults) {
      const std::int64_t shown = ConvertTo(result, *value);
      if (ShowsValue(line.shouldBe, shown)) return shown;
    }
  }
  return std::nullopt;
}

}  // namespace

Judgement JudgeLine(const PrintLine& line) {
  const OperatorRow* row = FindOperator(line.operatorText);
  unsigned faults = OperandFaults(line, row);
  // A zero divisor is already a fault, and there is nothing to recompute.
  if (DividesByZero(line, row)) return Finish(line, faults, 0, false);
  // The generator's expected value: 0 for a text that names no operator.
  std::int64_t expected = row != nullptr ? row->wrapped(line.operand1, line.operand2) : 0;
  // The table's own value is tried first, and the C types only if the digits do not show it.
  // "Should be" itself is called wrong only when neither accounts for it.
  if (!ShowsValue(line.shouldBe, expected)) {
    if (const auto shown = CValueShown(line))
      expected = *shown;
    else
      faults |= kShouldBe;
  }
  Judgement judgement = Finish(line, faults, expected, true);
  // A result printed at another full width is compared again at that width if the value fits it.
  // With $05 expected and $0005 printed, 5 in 4 digits is 0005 and the line is right. Three
  // digits, or 300 printed in two, stay a wrong count. A corrupt line cannot get here, since
  // Finish did not compare its digits.
  if (judgement.digitCountDiffers && FullWidth(line.is.size()) &&
      DigitsHold(expected, line.is.size())) {
    const Judgement wide =
        CompareDigits(HexDigits(expected, static_cast<int>(line.is.size())), line.is);
    // Only what the comparison yields is replaced; the faults and the expected value remain those
    // of Finish.
    judgement.outcome = wide.outcome;
    judgement.digitCountDiffers = false;
    judgement.digitsExpected = wide.digitsExpected;
    judgement.differingBits = wide.differingBits;
  }
  return judgement;
}

// With the value known, no types are tried and the printed width is not reconsidered: a count
// other than that of "Should be" stays a failure. A nullopt means the operation has no value,
// which makes the line corrupt.
Judgement JudgeLine(const PrintLine& line, std::optional<std::int64_t> expected) {
  unsigned faults = OperandFaults(line, FindOperator(line.operatorText));
  if (!expected) return Finish(line, faults | kShouldBe, 0, false);
  if (!ShowsValue(line.shouldBe, *expected)) faults |= kShouldBe;
  return Finish(line, faults, *expected, true);
}

// Adds to the notes already there, in a fixed order. A line that merely has wrong digits in the
// right number gets no note.
void AppendNotes(const PrintLine& line, const Judgement& judgement,
                 std::vector<std::string>& notes) {
  const unsigned f = judgement.faults;
  if (f & kOperand2Zero) notes.push_back("operand 2 is 0, and no program divides by 0");
  if (f & kOperand1Text) {
    notes.push_back("operand 1 is written " + Quoted(line.operand1Text) +
                    ", not as the program writes " +
                    ValueText(line.operand1, line.operand1Unsigned));
  }
  if (f & kOperand2Text) {
    notes.push_back("operand 2 is written " + Quoted(line.operand2Text) +
                    ", not as the program writes " +
                    ValueText(line.operand2, line.operand2Unsigned));
  }
  if (f & kOperand1Hex) {
    notes.push_back("operand 1 is printed as " + Dollar(line.operand1Hex) + ", but " +
                    ValueText(line.operand1, line.operand1Unsigned) + " is " +
                    Dollar(OwnDigits(line.operand1, line.operand1Unsigned)));
  }
  if (f & kOperand2Hex) {
    notes.push_back("operand 2 is printed as " + Dollar(line.operand2Hex) + ", but " +
                    ValueText(line.operand2, line.operand2Unsigned) + " is " +
                    Dollar(OwnDigits(line.operand2, line.operand2Unsigned)));
  }
  // The computed flag separates a wrong expected value, whose right digits can be shown, from an
  // operation that has no value to show.
  if (f & kShouldBe) {
    const std::string operation = ValueText(line.operand1, line.operand1Unsigned) + " " +
                                  std::string(line.operatorText) + " " +
                                  ValueText(line.operand2, line.operand2Unsigned);
    notes.push_back("\"Should be\" is " + Dollar(line.shouldBe) + ", but " + operation +
                    (judgement.computed ? " gives " + Dollar(OwnDigits(judgement.expected))
                                        : " is undefined in the program's language"));
  }
  // In a judgement from JudgeLine this note stands alone, because digits are counted only when
  // there are no faults.
  if (judgement.digitCountDiffers) {
    notes.push_back(DigitCount(line.is.size()) + " printed, " +
                    std::to_string(judgement.digitsExpected) + " expected");
  }
}

}  // namespace exprgen::checker
