/*
 * Turns decimal and hexadecimal text into signed integers by stripping leading spaces, a sign and
 * a base prefix, then handing the remainder to one digit reader with an upper limit. The limit
 * passed in is what sets the range, so signs are applied only to a magnitude already known to fit.
 * The optional-returning parsers hold the grammar, and the throwing ones wrap them and turn an
 * empty result into an AppError. No state is kept between calls.
 */
#include "generator/integer_text.h"

#include <initializer_list>
#include <string>

#include "generator/error.h"

namespace exprgen {
namespace {

int DigitValue(char c, int base) {
  // 99 is above both bases in use, so an unrecognized character fails the final comparison just as
  // a digit too large for the base does: 'a' gives 10, which base 10 rejects.
  int value = 99;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value < base ? value : -1;
}

// The whole rest of the text must be digits of the base, at least one, and
// their value must not exceed limit.
std::optional<std::uint64_t> ReadMagnitude(std::string_view digits, int base, std::uint64_t limit) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto ubase = static_cast<std::uint64_t>(base);
  for (char c : digits) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return std::nullopt;
    const auto udigit = static_cast<std::uint64_t>(digit);
    // Tests before multiplying, so value cannot wrap. With limit 2147483647 and value 214748364,
    // digit 7 passes (2147483640 / 10 = 214748364) but digit 8 fails (2147483639 / 10 =
    // 214748363). The limit must be at least the largest digit, or the unsigned subtraction wraps.
    if (value > (limit - udigit) / ubase) return std::nullopt;
    value = value * ubase + udigit;
  }
  return value;
}

std::string_view SkipLeadingSpaces(std::string_view text) {
  // Only blanks are skipped; a tab stays and is later refused as a digit. Text of blanks alone
  // becomes empty, which ReadMagnitude rejects.
  const auto first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// Removes the first prefix of the list that the text starts with.
bool ConsumePrefix(std::string_view& text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (text.starts_with(prefix)) {
      text.remove_prefix(prefix.size());
      return true;
    }
  }
  return false;
}

std::int64_t Negated(std::uint64_t magnitude) {
  // Modular conversion: 2^63 becomes INT64_MIN without overflow.
  return static_cast<std::int64_t>(std::uint64_t{0} - magnitude);
}

[[noreturn]] void ThrowNotAnInteger(std::string_view text) {
  throw AppError("'" + std::string(text) + "' is not a valid integer value");
}

constexpr std::uint64_t kInt64Max = 0x7FFF'FFFF'FFFF'FFFFull;
constexpr std::uint64_t kInt32Max = 0x7FFF'FFFFull;

}  // namespace

std::optional<std::int64_t> TryParse64(std::string_view text) {
  std::string_view rest = SkipLeadingSpaces(text);
  const bool negative = rest.starts_with('-');
  if (negative || rest.starts_with('+')) rest.remove_prefix(1);

  // The sign is already gone here, so "-$10" reads as -16.
  if (ConsumePrefix(rest, {"$", "0x", "0X"})) {
    const auto magnitude = ReadMagnitude(rest, 16, kInt64Max);
    if (!magnitude) return std::nullopt;
    return negative ? Negated(*magnitude) : static_cast<std::int64_t>(*magnitude);
  }
  const auto magnitude = ReadMagnitude(rest, 10, negative ? kInt64Max + 1 : kInt64Max);
  if (!magnitude) return std::nullopt;
  return negative ? Negated(*magnitude) : static_cast<std::int64_t>(*magnitude);
}

std::optional<std::int64_t> TryParseBits64(std::string_view text) {
  // Negative texts succeed only here: in the second reading a '-' is still in place and fails as a
  // digit.
  if (const auto value = TryParse64(text)) return value;
  std::string_view rest = SkipLeadingSpaces(text);
  if (rest.starts_with('+')) rest.remove_prefix(1);
  const int base = ConsumePrefix(rest, {"$", "0x", "0X"}) ? 16 : 10;
  const auto magnitude = ReadMagnitude(rest, base, ~std::uint64_t{0});
  if (!magnitude) return std::nullopt;
  return static_cast<std::int64_t>(*magnitude);
}

std::optional<std::int32_t> TryParse32(std::string_view text) {
  std::string_view rest = SkipLeadingSpaces(text);

  // Hexadecimal takes no sign; its 32-bit pattern is the two's-complement value.
  if (ConsumePrefix(rest, {"$", "0x", "0X", "x", "X"})) {
    const auto pattern = ReadMagnitude(rest, 16, 0xFFFF'FFFFull);
    if (!pattern) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*pattern));
  }
  // "-$10" gets this far because its prefix was hidden behind the sign, and then fails at '$'.
  const bool negative = rest.starts_with('-');
  if (negative || rest.starts_with('+')) rest.remove_prefix(1);
  const auto magnitude = ReadMagnitude(rest, 10, negative ? kInt32Max + 1 : kInt32Max);
  if (!magnitude) return std::nullopt;
  const auto value = static_cast<std::uint32_t>(*magnitude);
  // Subtracting unsigned keeps "-2147483648" well defined: 0u - 0x80000000 is 0x80000000 again,
  // the pattern of INT32_MIN.
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

std::int64_t Parse64(std::string_view text) {
  const auto value = TryParse64(text);
  if (!value) ThrowNotAnInteger(text);
  return *value;
}

std::int64_t ParseBits64(std::string_view text) {
  const auto value = TryParseBits64(text);
  if (!value) ThrowNotAnInteger(text);
  return *value;
}

// "$FFFFFFFF" is -1 here but 4294967295 from Parse64, so the two are not interchangeable for
// hexadecimal text.
std::int64_t Parse32(std::string_view text) {
  const auto value = TryParse32(text);
  if (!value) ThrowNotAnInteger(text);
  return *value;
}

}  // namespace exprgen
