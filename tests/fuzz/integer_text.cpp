// The 64-bit and 32-bit integer parses against a plain reference built on
// std::from_chars: the same texts are accepted with the same values, the
// 32-bit parse of a decimal text is the 64-bit one when that fits, every value
// prints back to a text that parses to it, and the throwing forms throw
// exactly when the trying forms find nothing.
#include "generator/integer_text.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "generator/error.h"

namespace {

using exprgen::AppError;

void Check(bool condition, const char* what, std::string_view text) {
  if (condition) return;
  std::fprintf(stderr, "property broken: %s, text \"%.*s\"\n", what, static_cast<int>(text.size()),
               text.data());
  std::abort();
}

bool IsAll(std::string_view digits, std::string_view alphabet) {
  return !digits.empty() && digits.find_first_not_of(alphabet) == digits.npos;
}

constexpr std::string_view kDecimal = "0123456789";
constexpr std::string_view kHex = "0123456789abcdefABCDEF";

std::optional<std::uint64_t> Magnitude(std::string_view digits, int base, std::uint64_t limit) {
  if (!IsAll(digits, base == 16 ? kHex : kDecimal)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc() || end != digits.data() + digits.size() || value > limit) {
    return std::nullopt;
  }
  return value;
}

std::string_view WithoutLeadingSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

constexpr std::uint64_t kInt64Max = 0x7FFF'FFFF'FFFF'FFFFull;

// Spaces, a sign, then "$", "0x" or "0X" and hexadecimal digits, or decimal
// digits.
std::optional<std::int64_t> Reference64(std::string_view text) {
  text = WithoutLeadingSpaces(text);
  const bool negative = TakePrefix(text, "-");
  if (!negative) TakePrefix(text, "+");
  const bool hex = TakePrefix(text, "$") || TakePrefix(text, "0x") || TakePrefix(text, "0X");
  const auto magnitude =
      Magnitude(text, hex ? 16 : 10, negative && !hex ? kInt64Max + 1 : kInt64Max);
  if (!magnitude) return std::nullopt;
  return static_cast<std::int64_t>(negative ? 0 - *magnitude : *magnitude);
}

// Spaces, then either "$", "0x", "0X", "x" or "X" and up to 32 bits of
// hexadecimal digits taken as two's complement, or a sign and decimal digits.
std::optional<std::int32_t> Reference32(std::string_view text) {
  text = WithoutLeadingSpaces(text);
  if (TakePrefix(text, "$") || TakePrefix(text, "0x") || TakePrefix(text, "0X") ||
      TakePrefix(text, "x") || TakePrefix(text, "X")) {
    const auto pattern = Magnitude(text, 16, 0xFFFF'FFFFull);
    if (!pattern) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*pattern));
  }
  const bool negative = TakePrefix(text, "-");
  if (!negative) TakePrefix(text, "+");
  const auto magnitude = Magnitude(text, 10, negative ? 0x8000'0000ull : 0x7FFF'FFFFull);
  if (!magnitude) return std::nullopt;
  const auto bits = static_cast<std::uint32_t>(*magnitude);
  return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

// Spaces, an optional sign and decimal digits only.
bool IsPlainDecimal(std::string_view text) {
  text = WithoutLeadingSpaces(text);
  if (!TakePrefix(text, "-")) TakePrefix(text, "+");
  return IsAll(text, kDecimal);
}

template <class Parse>
std::optional<std::int64_t> Thrown(Parse parse, std::string_view text) {
  try {
    return parse(text);
  } catch (const AppError& error) {
    // what() is a C string: a NUL in the text ends it there.
    const std::string message = "'" + std::string(text) + "' is not a valid integer value";
    Check(error.what() == message.substr(0, message.find('\0')), "the error message", text);
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int64_t> p64 = exprgen::TryParse64(text);
  const std::optional<std::int32_t> p32 = exprgen::TryParse32(text);

  Check(p64 == Reference64(text), "TryParse64 agrees with the reference", text);
  Check(p32 == Reference32(text), "TryParse32 agrees with the reference", text);
  if (IsPlainDecimal(text)) {
    const bool fits = p64 && *p64 >= INT32_MIN && *p64 <= INT32_MAX;
    Check(fits ? p32 && *p32 == *p64 : !p32, "TryParse32 is TryParse64 where it fits", text);
  }
  if (p64) Check(exprgen::TryParse64(std::to_string(*p64)) == p64, "64-bit prints back", text);
  if (p32) Check(exprgen::TryParse32(std::to_string(*p32)) == p32, "32-bit prints back", text);

  Check(Thrown(exprgen::Parse64, text) == p64, "Parse64 throws exactly when nothing parses", text);
  const std::optional<std::int64_t> widened =
      p32 ? std::optional<std::int64_t>(*p32) : std::nullopt;
  Check(Thrown(exprgen::Parse32, text) == widened, "Parse32 is TryParse32 widened", text);
  return 0;
}
