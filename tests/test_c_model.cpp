// C's arithmetic where a target's int and long are wider than the small
// cores' and its plain char is signed: the same pair can be defined on one
// and undefined on the other, and the promotions, a literal's type and
// plain char's signedness change the value.
#include <gtest/gtest.h>

#include <optional>

#include "generator/c_arithmetic.h"

namespace exprgen {
namespace {

constexpr CModel kWideInt{32, 64, 64, true};

TEST(CModel, IntAndLongWidthsDecideThePromotionsTheLiteralsAndWhatIsUndefined) {
  struct Case {
    const char* what;
    const char* op;
    OperandKind kind1;
    std::int64_t value1;
    OperandKind kind2;
    std::int64_t value2;
    OperandKind result;
    std::optional<std::int64_t> small;  // int 16 bits, long 32
    std::optional<std::int64_t> wide;   // int 32 bits, long 64
  };
  using K = OperandKind;
  const Case cases[] = {
      {"unsigned int wraps, int overflows", "*", K::Word, 65535, K::Word, 65535, K::Dword, 1,
       std::nullopt},
      {"a small product fits both", "*", K::Word, 255, K::Word, 255, K::Word, 65025, 65025},
      {"-1 meets unsigned int, or an int", "/", K::SByte, -1, K::Word, 2, K::Word, 32767, 0},
      {"40000U is unsigned int on both", "/", K::SWord, -1, K::Constant, 40000, K::Dword, 1,
       107374},
      {"40000 is long, or int", "*", K::SWord, -1, K::SignedConstant, 40000, K::SDword, -40000,
       -40000},
      {"unsigned long, or unsigned int", "/", K::SDword, -1, K::Dword, 2, K::SDword, 2147483647,
       2147483647},
      {"a byte's sum never overflows", "+", K::Byte, 255, K::Byte, 255, K::Word, 510, 510},
      {"int's lowest by -1", "/", K::SWord, -32768, K::SWord, -1, K::SWord, std::nullopt, -32768},
      {"plain char 200 is 200, or -56", "/", K::Char, 200, K::Byte, 2, K::SWord, 100, -28},
      {"and compares so", "<", K::Char, 200, K::SByte, 0, K::SWord, 0, 1},
      {"a char result holds 255, or -1", "+", K::Byte, 255, K::Byte, 0, K::Char, 255, -1},
      {"a char operand holds its low byte", "-", K::Char, 0x1FF, K::Byte, 0, K::SWord, 255, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CExpectedValue(c.op, c.kind1, c.value1, c.kind2, c.value2, c.result, kSmallCoreC),
              c.small);
    EXPECT_EQ(CExpectedValue(c.op, c.kind1, c.value1, c.kind2, c.value2, c.result), c.small);
    EXPECT_EQ(CExpectedValue(c.op, c.kind1, c.value1, c.kind2, c.value2, c.result, kWideInt),
              c.wide);
  }
  EXPECT_EQ(Promoted(CType{16, false}, kWideInt), (CType{32, true}));
  EXPECT_EQ(Promoted(CType{16, false}, kSmallCoreC), (CType{16, false}));
  EXPECT_EQ(CTypeOf(K::SignedConstant, 40000, kWideInt), (CType{32, true}));
  EXPECT_EQ(CTypeOf(K::Constant, 4294967295, kWideInt), (CType{32, false}));
  EXPECT_EQ(CTypeOf(K::Constant, 65536, kSmallCoreC), (CType{32, false}));
}

}  // namespace
}  // namespace exprgen
