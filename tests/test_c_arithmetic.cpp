// The value C gives `out = in1 op in2` on the small cores' compilers (int 16
// bits, long 32): the promotions, the usual arithmetic conversions, the
// result converted into its type, and the pairs C leaves undefined.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "generator/c_arithmetic.h"

namespace exprgen {
namespace {

using K = OperandKind;

struct ExpectedCase {
  const char* what;
  const char* op;
  K kind1;
  std::int64_t value1;
  K kind2;
  std::int64_t value2;
  K result;
  std::optional<std::int64_t> expected;  // nullopt: undefined in C
};

TEST(CArithmetic, ExpectedValuesFollowCsRules) {
  const ExpectedCase cases[] = {
      // The 8-bit types promote to int, so their sums and products do not wrap at 8 bits.
      {"uint8_t + uint8_t in int", "+", K::Byte, 200, K::Byte, 100, K::Word, 300},
      {"... converted into uint8_t", "+", K::Byte, 200, K::Byte, 100, K::Byte, 44},
      {"int8_t * int8_t in int, into int8_t", "*", K::SByte, -128, K::SByte, -1, K::SByte, -128},
      {"int8_t * int8_t in int, into int16_t", "*", K::SByte, -128, K::SByte, -1, K::SWord, 128},
      {"int8_t / int8_t: -128 / -1 fits int", "/", K::SByte, -128, K::SByte, -1, K::SWord, 128},
      {"uint8_t * uint8_t overflows int", "*", K::Byte, 255, K::Byte, 255, K::Word, std::nullopt},
      // unsigned int is as wide as int, so it wins and wraps at 16 bits.
      {"uint16_t - uint16_t wraps before it widens", "-", K::Word, 0, K::Word, 1, K::SDword, 65535},
      {"int16_t + uint16_t in unsigned int", "+", K::SWord, -1, K::Word, 0, K::SDword, 65535},
      {"int16_t / uint16_t in unsigned int", "/", K::SWord, -1, K::Word, 2, K::SWord, 32767},
      {"uint16_t / int16_t -1 in unsigned int", "/", K::Word, 65535, K::SWord, -1, K::Word, 1},
      // long holds every unsigned int, so long wins.
      {"uint16_t + int32_t in long", "+", K::Word, 65535, K::SDword, -1, K::SDword, 65534},
      {"uint16_t - int32_t in long, into uint32_t", "-", K::Word, 1, K::SDword, 2, K::Dword,
       4294967295},
      // unsigned long wins over long.
      {"uint32_t + int32_t in unsigned long", "+", K::Dword, 0, K::SDword, -1, K::Dword,
       4294967295},
      {"int32_t / uint32_t in unsigned long", "/", K::SDword, -1, K::Dword, 2, K::SDword,
       2147483647},
      {"int8_t // uint32_t in unsigned long", "//", K::SByte, -1, K::Dword, 10, K::Dword, 5},
      // Division truncates toward zero; the remainder takes the dividend's sign.
      {"-7 / 2", "/", K::SWord, -7, K::SWord, 2, K::SWord, -3},
      {"-7 // 2", "//", K::SWord, -7, K::SWord, 2, K::SWord, -1},
      {"7 // -2", "//", K::SWord, 7, K::SWord, -2, K::SWord, 1},
      // A result converted into each result type.
      {"into uint8_t", "+", K::Dword, 0x89ABCDEF, K::Dword, 0, K::Byte, 0xEF},
      {"into int8_t", "+", K::Dword, 0x89ABCDEF, K::Dword, 0, K::SByte, -17},
      {"into uint16_t", "+", K::Dword, 0x89ABCDEF, K::Dword, 0, K::Word, 0xCDEF},
      {"into int16_t", "+", K::Dword, 0x89ABCDEF, K::Dword, 0, K::SWord, -12817},
      {"into uint32_t", "+", K::Dword, 0x89ABCDEF, K::Dword, 0, K::Dword, 0x89ABCDEF},
      {"into int32_t", "+", K::Dword, 0x89ABCDEF, K::Dword, 0, K::SDword, -1985229329},
      // An operand outside its type is what the variable holds.
      {"300 in a uint8_t", "+", K::Byte, 300, K::Byte, 0, K::Word, 44},
      {"40000 in an int16_t", "-", K::SWord, 40000, K::SWord, 0, K::SDword, -25536},
      // A constant's type follows its value: unsigned int or unsigned long,
      // int or long.
      {"int16_t + unsigned constant 5 in unsigned int", "+", K::SWord, -6, K::Constant, 5,
       K::SDword, 65535},
      {"int16_t + unsigned constant 70000 in unsigned long", "+", K::SWord, -1, K::Constant, 70000,
       K::SDword, 69999},
      {"signed constant 70000 is long", "*", K::SignedConstant, 70000, K::SWord, 2, K::SDword,
       140000},
      {"signed constant 1000 is int", "*", K::SignedConstant, 1000, K::SWord, 1000, K::SDword,
       std::nullopt},
      {"a constant -1 is 4294967295", "/", K::Constant, -1, K::SWord, 16, K::Dword, 268435455},
      // Undefined: every such pair is left out.
      {"zero divisor", "/", K::Word, 5, K::Word, 0, K::Word, std::nullopt},
      {"zero divisor of the remainder", "//", K::Byte, 5, K::Byte, 0, K::Byte, std::nullopt},
      {"int overflow", "+", K::SWord, 32767, K::SWord, 1, K::SDword, std::nullopt},
      {"int overflow below", "-", K::SWord, -32768, K::SWord, 1, K::SDword, std::nullopt},
      {"long overflow", "*", K::SDword, 65536, K::SDword, 32768, K::SDword, std::nullopt},
      {"INT_MIN / -1", "/", K::SWord, -32768, K::SWord, -1, K::SWord, std::nullopt},
      {"INT_MIN // -1", "//", K::SWord, -32768, K::SWord, -1, K::SWord, std::nullopt},
      {"LONG_MIN / -1", "/", K::SDword, -2147483648LL, K::SDword, -1, K::SDword, std::nullopt},
      {"LONG_MIN // -1", "//", K::SDword, -2147483648LL, K::SDword, -1, K::SDword, std::nullopt},
      {"unsigned arithmetic never overflows", "*", K::Dword, 4294967295, K::Dword, 4294967295,
       K::Dword, 1},
  };
  for (const ExpectedCase& c : cases) {
    EXPECT_EQ(CExpectedValue(c.op, c.kind1, c.value1, c.kind2, c.value2, c.result), c.expected)
        << c.what;
  }
}

// The 64-bit types: long long on the small cores.  A qword's value is held
// as its bits (-1 is 2^64 - 1); it divides, compares and shifts right as an
// unsigned value.  A signed result outside int64_t is undefined, however
// the 64-bit words would wrap.
TEST(CArithmetic, SixtyFourBitValuesFollowCsRules) {
  constexpr std::int64_t kMin = INT64_MIN;
  constexpr std::int64_t kMax = INT64_MAX;
  constexpr std::int64_t kAllOnes = -1;  // 2^64 - 1 as a qword
  const ExpectedCase cases[] = {
      {"UINT64_MAX + 1 wraps", "+", K::Qword, kAllOnes, K::Qword, 1, K::Qword, 0},
      {"0 - 1 wraps to UINT64_MAX", "-", K::Qword, 0, K::Qword, 1, K::Qword, kAllOnes},
      {"UINT64_MAX / 3 unsigned", "/", K::Qword, kAllOnes, K::Qword, 3, K::Qword,
       0x5555555555555555},
      {"UINT64_MAX // 10 unsigned", "//", K::Qword, kAllOnes, K::Qword, 10, K::Qword, 5},
      {"2^63 / 2 unsigned", "/", K::Qword, kMin, K::Qword, 2, K::Qword, 0x4000000000000000},
      {"UINT64_MAX > 1", ">", K::Qword, kAllOnes, K::Qword, 1, K::Word, 1},
      {"UINT64_MAX * UINT64_MAX", "*", K::Qword, kAllOnes, K::Qword, kAllOnes, K::Qword, 1},
      {"INT64_MAX + 1 overflows", "+", K::SQword, kMax, K::SQword, 1, K::SQword, std::nullopt},
      {"INT64_MIN - 1 overflows", "-", K::SQword, kMin, K::SQword, 1, K::SQword, std::nullopt},
      {"INT64_MIN + -1 overflows", "+", K::SQword, kMin, K::SQword, -1, K::SQword, std::nullopt},
      {"2^32 * 2^31 overflows", "*", K::SQword, 4294967296, K::SQword, 2147483648, K::SQword,
       std::nullopt},
      {"3037000499^2 fits", "*", K::SQword, 3037000499, K::SQword, 3037000499, K::SQword,
       9223372030926249001},
      {"3037000500^2 overflows", "*", K::SQword, 3037000500, K::SQword, 3037000500, K::SQword,
       std::nullopt},
      {"INT64_MIN / -1", "/", K::SQword, kMin, K::SQword, -1, K::SQword, std::nullopt},
      {"INT64_MIN // -1", "//", K::SQword, kMin, K::SQword, -1, K::SQword, std::nullopt},
      {"INT64_MIN / 1", "/", K::SQword, kMin, K::SQword, 1, K::SQword, kMin},
      {"INT64_MIN // 7", "//", K::SQword, kMin, K::SQword, 7, K::SQword, -1},
      {"neg INT64_MIN", "neg", K::SQword, kMin, K::None, 0, K::SQword, std::nullopt},
      {"neg of a qword wraps", "neg", K::Qword, 1, K::None, 0, K::Qword, kAllOnes},
      {"~ of a qword", "~", K::Qword, 0, K::None, 0, K::Qword, kAllOnes},
      // The usual arithmetic conversions with long long.
      {"int64_t -1 < uint64_t 1 compares unsigned", "<", K::SQword, -1, K::Qword, 1, K::Word, 0},
      {"int64_t -1 < uint32_t 1: long long holds it", "<", K::SQword, -1, K::Dword, 1, K::Word, 1},
      {"int32_t -1 * uint64_t 1", "*", K::SDword, -1, K::Qword, 1, K::Qword, kAllOnes},
      {"int32_t -1 / uint64_t 2", "/", K::SDword, -1, K::Qword, 2, K::SQword, kMax},
      {"uint32_t * uint32_t wraps at 32 bits before it widens", "*", K::Dword, 4294967295, K::Dword,
       4294967295, K::Qword, 1},
      {"uint32_t * int64_t in long long", "*", K::Dword, 4294967295, K::SQword, 2, K::SQword,
       8589934590},
      {"int64_t into uint32_t", "+", K::SQword, -1, K::SQword, 0, K::Dword, 4294967295},
      {"uint64_t into int16_t", "+", K::Qword, 0x123456789ABCDEF0, K::Qword, 0, K::SWord, -8464},
      {"an int64_t operand holds its low 64 bits", "+", K::SQword, kMax, K::SQword, kMin, K::SQword,
       -1},
      {"zero divisor", "/", K::Qword, 5, K::Qword, 0, K::Qword, std::nullopt},
      // Shifts: counts up to 63, a right shift fills by the type.
      {"uint64_t >> 63 fills with zeros", ">>", K::Qword, kAllOnes, K::Byte, 63, K::Qword, 1},
      {"int64_t >> 63 fills with the sign", ">>", K::SQword, -1, K::Byte, 63, K::SQword, -1},
      {"uint64_t >> 32", ">>", K::Qword, kMin, K::Byte, 32, K::Qword, 0x80000000},
      {"uint64_t 1 << 63", "<<", K::Qword, 1, K::Byte, 63, K::Qword, kMin},
      {"int64_t 1 << 62", "<<", K::SQword, 1, K::Byte, 62, K::SQword, 0x4000000000000000},
      {"int64_t 1 << 63 reaches the sign", "<<", K::SQword, 1, K::Byte, 63, K::SQword,
       std::nullopt},
      {"int64_t -1 << 1", "<<", K::SQword, -1, K::Byte, 1, K::SQword, std::nullopt},
      {"a count of 64", "<<", K::Qword, 1, K::Byte, 64, K::Qword, std::nullopt},
      {"a qword count past INT64_MAX", ">>", K::Qword, 1, K::Qword, kAllOnes, K::Qword,
       std::nullopt},
      {"uint32_t << 32 is still undefined", "<<", K::Dword, 1, K::Qword, 32, K::Qword,
       std::nullopt},
  };
  for (const ExpectedCase& c : cases) {
    EXPECT_EQ(CExpectedValue(c.op, c.kind1, c.value1, c.kind2, c.value2, c.result), c.expected)
        << c.what;
  }
}

// The other integer operators: a shift is done in its promoted left
// operand's type whatever the count's type, a comparison in the common type
// and gives an int 0 or 1, a logical operator looks only at zero or not, and
// a unary operator at operand 1 alone.
TEST(CArithmetic, ShiftsComparisonsBitwiseLogicalAndUnaryFollowCsRules) {
  const ExpectedCase cases[] = {
      // With a 16-bit int, -1 < 1u compares 65535 with 1.
      {"int16_t < uint16_t in unsigned int", "<", K::SWord, -1, K::Word, 1, K::Word, 0},
      {"int8_t < uint8_t in int", "<", K::SByte, -1, K::Byte, 1, K::Word, 1},
      {"int32_t < uint16_t in long", "<", K::SDword, -1, K::Word, 1, K::Word, 1},
      {"int16_t < uint32_t in unsigned long", "<", K::SWord, -1, K::Dword, 1, K::Word, 0},
      {"uint16_t > signed constant -1 in unsigned int", ">", K::Word, 1, K::SignedConstant, -1,
       K::Byte, 0},
      {"int16_t -1 == uint16_t 65535", "==", K::SWord, -1, K::Word, 65535, K::Byte, 1},
      {"int8_t -1 != uint8_t 255", "!=", K::SByte, -1, K::Byte, 255, K::Byte, 1},
      {"<= at equality", "<=", K::SDword, -5, K::SDword, -5, K::SByte, 1},
      {">= signed", ">=", K::SDword, -6, K::SDword, -5, K::SByte, 0},
      // Bitwise operators never overflow; a signed operand is sign-extended first.
      {"int8_t & uint16_t", "&", K::SByte, -1, K::Word, 0x1234, K::Dword, 0x1234},
      {"int16_t ^ int32_t in long", "^", K::SWord, -1, K::SDword, 0, K::Dword, 4294967295},
      {"int16_t ^ uint16_t in unsigned int", "^", K::SWord, -1, K::Word, 0, K::Dword, 65535},
      {"int8_t | int8_t", "|", K::SByte, -128, K::SByte, 1, K::SWord, -127},
      // Shifts.
      {"uint8_t << 1 in int", "<<", K::Byte, 0x80, K::Byte, 1, K::Word, 0x100},
      {"uint8_t << 8 overflows int", "<<", K::Byte, 255, K::Byte, 8, K::Word, std::nullopt},
      {"uint8_t << 7 fits int", "<<", K::Byte, 255, K::Byte, 7, K::Word, 0x7F80},
      {"uint16_t << 15", "<<", K::Word, 0xFFFF, K::Byte, 15, K::Dword, 0x8000},
      {"the count's long type plays no part", "<<", K::Word, 0xFFFF, K::SDword, 4, K::Dword,
       0xFFF0},
      {"int16_t 1 << 14", "<<", K::SWord, 1, K::Byte, 14, K::SWord, 16384},
      {"int16_t 1 << 15 overflows", "<<", K::SWord, 1, K::Byte, 15, K::SWord, std::nullopt},
      {"negative << is undefined", "<<", K::SWord, -1, K::Byte, 1, K::SWord, std::nullopt},
      {"int32_t 1 << 30", "<<", K::SDword, 1, K::Byte, 30, K::SDword, 1073741824},
      {"uint32_t 1 << 31", "<<", K::Dword, 1, K::Byte, 31, K::Dword, 2147483648},
      {"count 16 on an int", ">>", K::SWord, 5, K::Byte, 16, K::SWord, std::nullopt},
      {"count 16 on a promoted uint8_t", "<<", K::Byte, 1, K::Byte, 16, K::SDword, std::nullopt},
      {"count 31 on a long", ">>", K::Dword, 0x80000000, K::Byte, 31, K::Dword, 1},
      {"count 32 on a long", ">>", K::Dword, 1, K::Byte, 32, K::Dword, std::nullopt},
      {"a negative count", ">>", K::SWord, 5, K::SByte, -1, K::SWord, std::nullopt},
      {"a count of 65537 in a long", "<<", K::SWord, 1, K::SDword, 65537, K::SWord, std::nullopt},
      {"int16_t >> fills with the sign", ">>", K::SWord, -32768, K::Byte, 15, K::SWord, -1},
      {"int8_t >> in int", ">>", K::SByte, -128, K::Byte, 1, K::Word, 0xFFC0},
      {"uint16_t >> fills with zeros", ">>", K::Word, 0x8000, K::Byte, 15, K::Word, 1},
      // Logical operators: a value that does not survive its own type is 0.
      {"256 in a uint8_t is false", "&&", K::Byte, 256, K::Byte, 1, K::Byte, 0},
      {"0 || -5", "||", K::Byte, 0, K::SWord, -5, K::Byte, 1},
      {"0x10000 && 1 in a uint32_t", "&&", K::Dword, 0x10000, K::SByte, 1, K::SDword, 1},
      // Unary operators: operand 2 plays no part.
      {"~ of a uint8_t is an int", "~", K::Byte, 0, K::None, 0, K::Word, 0xFFFF},
      {"~ of a uint8_t into uint32_t", "~", K::Byte, 0, K::None, 0, K::Dword, 4294967295},
      {"~ of a uint16_t into uint32_t", "~", K::Word, 0, K::Word, 7, K::Dword, 0xFFFF},
      {"neg of a uint16_t wraps", "neg", K::Word, 1, K::None, 0, K::SDword, 65535},
      {"neg of an int8_t -128 fits int", "neg", K::SByte, -128, K::None, 0, K::SWord, 128},
      {"neg of INT_MIN", "neg", K::SWord, -32768, K::None, 0, K::SWord, std::nullopt},
      {"neg of LONG_MIN", "neg", K::SDword, -2147483648LL, K::None, 0, K::SDword, std::nullopt},
      {"neg of a signed constant", "neg", K::SignedConstant, -5, K::None, 0, K::SWord, 5},
      {"! 0", "!", K::SWord, 0, K::None, 0, K::Dword, 1},
      {"! 0x10000 in a uint32_t", "!", K::Dword, 0x10000, K::None, 0, K::Dword, 0},
      // Into _Bool any value but 0 is 1, whatever its low bits.
      {"0x100 into bool", "+", K::Word, 0x100, K::Word, 0, K::Bool, 1},
      {"-1 into bool", "-", K::SWord, 0, K::SWord, 1, K::Bool, 1},
      {"0 into bool", "&", K::Word, 0xF0, K::Word, 0x0F, K::Bool, 0},
      {"a comparison into bool", "<", K::SWord, -1, K::Word, 1, K::Bool, 0},
  };
  for (const ExpectedCase& c : cases) {
    EXPECT_EQ(CExpectedValue(c.op, c.kind1, c.value1, c.kind2, c.value2, c.result), c.expected)
        << c.what;
  }
}

}  // namespace
}  // namespace exprgen
