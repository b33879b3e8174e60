/*
 * Pins down which texts count as integers, through three parsers with different ranges: signed
 * 64-bit, 32-bit, and 64 bits taken as a pattern. The Try forms answer nullopt for a bad text; the
 * throwing forms raise AppError with the text quoted in the message. The tables concentrate on the
 * borders, where a value one step further must be rejected instead of wrapping around.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "generator/error.h"
#include "generator/integer_text.h"

namespace exprgen {
namespace {

// The minimum has no direct literal: the minus is applied to 9223372036854775808, which by itself
// is already too large for the type.
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();

// T is the result type of the parser under test, so the expected values are held in the same width
// as the results.
template <typename T>
struct ParseCase {
  std::string text;
  std::optional<T> value;  // nullopt: rejected
};

TEST(IntegerText, Parse64AcceptsAndRejects) {
  // Leading spaces and one sign are allowed, a tab or anything after the digits is not.
  // Hexadecimal is a magnitude here, with an optional sign before the prefix, and ends at 2^63 -
  // 1. So "-$8000000000000000" is rejected although the same number in decimal is accepted.
  // Leading zeros do not count towards the size.
  const ParseCase<std::int64_t> cases[] = {
      {"0", 0},
      {"123", 123},
      {"   42", 42},
      {"+7", 7},
      {"-0", 0},
      {"0004294967295", 4294967295},
      {"9223372036854775807", kMax64},
      {"-9223372036854775808", kMin64},
      {"$10", 16},
      {"-$10", -16},
      {"+$10", 16},
      {"0x1f", 31},
      {"0XAb", 171},
      {"$0000000000000000001", 1},
      {"$7FFFFFFFFFFFFFFF", kMax64},
      {"-0x7FFFFFFFFFFFFFFF", -kMax64},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"5 ", std::nullopt},
      {"\t5", std::nullopt},
      {"- 5", std::nullopt},
      {"--5", std::nullopt},
      {"12a", std::nullopt},
      {"1e3", std::nullopt},
      {"x10", std::nullopt},
      {"X10", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"$-10", std::nullopt},
      {"$G", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$8000000000000000", std::nullopt},
      {"-$8000000000000000", std::nullopt},
      {"$FFFFFFFFFFFFFFFF", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text '" + c.text + "'");
    EXPECT_EQ(TryParse64(c.text), c.value);
  }
}

TEST(IntegerText, Parse32AcceptsAndRejects) {
  // Unlike the 64-bit form, hexadecimal here gives the 32 bits themselves: "$FFFFFFFF" is -1,
  // while decimal 4294967295 is out of range. A sign before the prefix is therefore refused, and a
  // bare x works as a prefix. The value decides, not the number of digits: "$000000001" is 1, but
  // "$100000000" is 2^32 and too large.
  const ParseCase<std::int32_t> cases[] = {
      {"5", 5},
      {" 5", 5},
      {"+5", 5},
      {"-5", -5},
      {"2147483647", 2147483647},
      {"-2147483648", kMin32},
      {"$10", 16},
      {"x10", 16},
      {"X10", 16},
      {"0x10", 16},
      {"0X10", 16},
      {"  $7fffffff", 2147483647},
      {"$80000000", kMin32},
      {"$FFFFFFFF", -1},
      {"$000000001", 1},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"4294967295", std::nullopt},
      {"5 ", std::nullopt},
      {"", std::nullopt},
      {"x", std::nullopt},
      {"0x", std::nullopt},
      {"-$10", std::nullopt},
      {"+$10", std::nullopt},
      {"-x10", std::nullopt},
      {"$100000000", std::nullopt},
      {"$12345678 ", std::nullopt},
      {"0x1G", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text '" + c.text + "'");
    EXPECT_EQ(TryParse32(c.text), c.value);
  }
}

TEST(IntegerText, ThrowingFormsCarryTheTextAndWiden) {
  // The 32-bit result keeps its sign as a wider number: -1, not 4294967295.
  EXPECT_EQ(Parse32("$FFFFFFFF"), -1);
  EXPECT_EQ(Parse32("-2147483648"), std::int64_t{kMin32});
  EXPECT_EQ(Parse64("-$10"), -16);

  // Takes any of the parsers as an argument. Another exception type is not caught and fails the
  // test, and "no error" matches none of the expected messages.
  const auto messageOf = [](auto parse, const std::string& text) -> std::string {
    try {
      parse(text);
    } catch (const AppError& error) {
      return error.what();
    }
    return "no error";
  };
  // The text appears unchanged between the quotes, leading blank included.
  EXPECT_EQ(messageOf(Parse64, " abc"), "' abc' is not a valid integer value");
  EXPECT_EQ(messageOf(Parse32, "2147483648"), "'2147483648' is not a valid integer value");
  EXPECT_EQ(messageOf(Parse64, ""), "'' is not a valid integer value");
  EXPECT_EQ(messageOf(ParseBits64, "18446744073709551616"),
            "'18446744073709551616' is not a valid integer value");
}

// A qword's range texts reach 2^64 - 1, held as the bits of a uint64_t.
TEST(IntegerText, ParseBits64TakesTheWholeUnsignedRangeAsBits) {
  // Values from 2^63 upwards come out negative: 2^64 - 1 has all bits set and reads as -1, and
  // 2^63 gives INT64_MIN, the same result as "-9223372036854775808". Two texts may thus share one
  // result. The first value refused is 2^64, in decimal and in hexadecimal alike, and below zero
  // the signed minimum remains the limit.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"18446744073709551615", -1},
      {" +9223372036854775808", INT64_MIN},
      {"$FFFFFFFFFFFFFFFE", -2},
      {"0x8000000000000000", INT64_MIN},
      {"-1", -1},
      {"-9223372036854775808", INT64_MIN},
      {"42", 42},
      {"18446744073709551616", std::nullopt},
      {"$10000000000000000", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"1x", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(TryParseBits64(text), value) << text;
}

}  // namespace
}  // namespace exprgen
