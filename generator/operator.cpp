/*
 * Holds the table that gives each operator text its words, its typing and two function pointers:
 * one computes the result on 64-bit words, the other tells whether the exact result would leave
 * the signed range. The small functions ahead of the table are what those pointers name, so each
 * has the same two-operand signature even where it reads only the first. Lookups scan the table by
 * text and return a pointer into it, and the division and unary questions are answered from the
 * row found. The table is constant and built at compile time, so lookups share no changing state
 * and need no call order.
 */
#include "generator/operator.h"

#include <array>
#include <cstdint>

namespace exprgen {
namespace {

// The target's operators apply to two's-complement words, so every result is
// taken modulo 2^64; unsigned arithmetic gives that without overflow.
std::int64_t FromBits(std::uint64_t bits) {
  return static_cast<std::int64_t>(bits);
}
std::uint64_t Bits(std::int64_t value) {
  return static_cast<std::uint64_t>(value);
}

std::int64_t Add(std::int64_t a, std::int64_t b) {
  return FromBits(Bits(a) + Bits(b));
}
std::int64_t Subtract(std::int64_t a, std::int64_t b) {
  return FromBits(Bits(a) - Bits(b));
}
// The low 64 bits of a product are the same for signed and unsigned factors: -3 * 5 becomes (2^64
// - 3) * 5, which is -15 modulo 2^64.
std::int64_t Multiply(std::int64_t a, std::int64_t b) {
  return FromBits(Bits(a) * Bits(b));
}
// INT64_MIN / -1 is the one quotient that does not fit: it wraps to itself,
// and its remainder is 0.  Dividing by -1 is negation in any case.
std::int64_t Quotient(std::int64_t a, std::int64_t b) {
  // Any other b goes to the built-in division, which drops the fraction: -7 / 2 is -3. A zero b
  // would be undefined here, so callers must leave it out first.
  return b == -1 ? FromBits(0 - Bits(a)) : a / b;
}
// Truncated: the sign of operand 1.
std::int64_t Remainder(std::int64_t a, std::int64_t b) {
  // -7 % 2 is -1 and 7 % -2 is 1. The -1 case must not reach %, where INT64_MIN would be
  // undefined.
  return b == -1 ? 0 : a % b;
}

bool AddOverflows(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  // The builtin reports whether the exact sum fits the type of its third argument; the stored sum
  // is wrapped and unused. INT64_MAX + 1 gives true, INT64_MAX + -1 false.
  return __builtin_add_overflow(a, b, &sum);
}
bool SubtractOverflows(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  return __builtin_sub_overflow(a, b, &difference);
}
bool MultiplyOverflows(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  return __builtin_mul_overflow(a, b, &product);
}
// The quotient INT64_MIN / -1 does not fit, which leaves its remainder undefined too.
bool DivideOverflows(std::int64_t a, std::int64_t b) {
  return a == INT64_MIN && b == -1;
}
// Only INT64_MIN has no positive counterpart in 64 bits. The unnamed second operand keeps the
// signature the table's pointer needs.
bool NegateOverflows(std::int64_t a, std::int64_t) {
  return a == INT64_MIN;
}

std::int64_t And(std::int64_t a, std::int64_t b) {
  return FromBits(Bits(a) & Bits(b));
}
std::int64_t Or(std::int64_t a, std::int64_t b) {
  return FromBits(Bits(a) | Bits(b));
}
std::int64_t Xor(std::int64_t a, std::int64_t b) {
  return FromBits(Bits(a) ^ Bits(b));
}
// Bits shifted past either end are gone; a right shift fills with the sign.
std::int64_t ShiftLeft(std::int64_t a, std::int64_t count) {
  // The range test comes first because C++ leaves a shift by a negative count or by 64 and more
  // undefined.
  return count < 0 || count > 63 ? 0 : FromBits(Bits(a) << count);
}
std::int64_t ShiftRight(std::int64_t a, std::int64_t count) {
  // Out of range, only copies of the sign bit remain: -5 gives -1 and 5 gives 0. A negative count
  // is treated the same way.
  if (count < 0 || count > 63) return a < 0 ? -1 : 0;
  return a >> count;
}
std::int64_t Truth(bool value) {
  return value ? 1 : 0;
}
std::int64_t Equal(std::int64_t a, std::int64_t b) {
  return Truth(a == b);
}
std::int64_t NotEqual(std::int64_t a, std::int64_t b) {
  return Truth(a != b);
}
// The order is that of signed words: a value with its top bit set counts as negative and so sorts
// below 0.
std::int64_t Less(std::int64_t a, std::int64_t b) {
  return Truth(a < b);
}
std::int64_t LessOrEqual(std::int64_t a, std::int64_t b) {
  return Truth(a <= b);
}
std::int64_t Greater(std::int64_t a, std::int64_t b) {
  return Truth(a > b);
}
std::int64_t GreaterOrEqual(std::int64_t a, std::int64_t b) {
  return Truth(a >= b);
}
std::int64_t BothTrue(std::int64_t a, std::int64_t b) {
  return Truth(a != 0 && b != 0);
}
std::int64_t EitherTrue(std::int64_t a, std::int64_t b) {
  return Truth(a != 0 || b != 0);
}
// Flips all 64 bits, so 5 becomes -6 and 0 becomes -1, where the logical Not gives 0 and 1.
std::int64_t Complement(std::int64_t a, std::int64_t) {
  return FromBits(~Bits(a));
}
std::int64_t Not(std::int64_t a, std::int64_t) {
  return Truth(a == 0);
}
std::int64_t Negate(std::int64_t a, std::int64_t) {
  return FromBits(0 - Bits(a));
}

// The texts after BASIC's five are C's own spellings, "neg" aside: a lone
// "-" is already subtraction.
constexpr std::array<OperatorRow, 21> kOperators{{
    {"+", "plus", "add", Division::None, 2, Typing::Common, true, Add, AddOverflows},
    {"-", "minus", "sub", Division::None, 2, Typing::Common, true, Subtract, SubtractOverflows},
    {"/", "div", "div", Division::Quotient, 2, Typing::Common, true, Quotient, DivideOverflows},
    {"*", "times", "mul", Division::None, 2, Typing::Common, true, Multiply, MultiplyOverflows},
    {"//", "mod", "mod", Division::Remainder, 2, Typing::Common, true, Remainder, DivideOverflows},
    {"&", "and", "and", Division::None, 2, Typing::Common, false, And, nullptr},
    {"|", "or", "or", Division::None, 2, Typing::Common, false, Or, nullptr},
    {"^", "xor", "xor", Division::None, 2, Typing::Common, false, Xor, nullptr},
    {"<<", "shl", "shl", Division::None, 2, Typing::LeftShift, false, ShiftLeft, nullptr},
    {">>", "shr", "shr", Division::None, 2, Typing::RightShift, false, ShiftRight, nullptr},
    {"==", "eq", "eq", Division::None, 2, Typing::Comparison, false, Equal, nullptr},
    {"!=", "ne", "ne", Division::None, 2, Typing::Comparison, false, NotEqual, nullptr},
    {"<", "lt", "lt", Division::None, 2, Typing::Comparison, false, Less, nullptr},
    {"<=", "le", "le", Division::None, 2, Typing::Comparison, false, LessOrEqual, nullptr},
    {">", "gt", "gt", Division::None, 2, Typing::Comparison, false, Greater, nullptr},
    {">=", "ge", "ge", Division::None, 2, Typing::Comparison, false, GreaterOrEqual, nullptr},
    {"&&", "land", "land", Division::None, 2, Typing::Logical, false, BothTrue, nullptr},
    {"||", "lor", "lor", Division::None, 2, Typing::Logical, false, EitherTrue, nullptr},
    {"~", "compl", "compl", Division::None, 1, Typing::Unary, false, Complement, nullptr},
    {"!", "not", "not", Division::None, 1, Typing::Unary, false, Not, nullptr},
    {"neg", "neg", "neg", Division::None, 1, Typing::Unary, false, Negate, NegateOverflows},
}};

constexpr std::size_t kBasicOperatorCount = 5;
// Checks both directions: the first five rows must be marked as BASIC's and no later row may be. A
// new BASIC operator therefore goes into the leading block and raises the count, or the build
// stops.
constexpr bool BasicOperatorsComeFirst() {
  for (std::size_t i = 0; i < kOperators.size(); ++i) {
    if (kOperators[i].basic != (i < kBasicOperatorCount)) return false;
  }
  return true;
}
static_assert(BasicOperatorsComeFirst());

// Relies on the order checked above to take the leading rows. The copied views point at string
// literals, so they stay valid for the whole run.
constexpr std::array<std::string_view, kBasicOperatorCount> TextsOf() {
  std::array<std::string_view, kBasicOperatorCount> texts{};
  for (std::size_t i = 0; i < kBasicOperatorCount; ++i) texts[i] = kOperators[i].text;
  return texts;
}
constexpr std::array<std::string_view, kBasicOperatorCount> kOperatorTexts = TextsOf();

}  // namespace

std::span<const OperatorRow> Operators() {
  return kOperators;
}

std::span<const std::string_view> OperatorTexts() {
  return kOperatorTexts;
}

// Looked up for every line a check reads: texts of a character or two are
// compared in place, not by a library call.
const OperatorRow* FindOperator(std::string_view text) {
  for (const OperatorRow& row : kOperators) {
    // Equal lengths keep the loop below within both texts and stop "<" from matching "<<" or "<=".
    if (row.text.size() != text.size()) continue;
    std::size_t same = 0;
    while (same < text.size() && row.text[same] == text[same]) ++same;
    // No two rows share a text, so the first match is the only one. No row's text is empty, so an
    // empty text finds nothing.
    if (same == text.size()) return &row;
  }
  return nullptr;
}

Division DivisionOf(std::string_view text) {
  const OperatorRow* row = FindOperator(text);
  // An unknown text counts as no division, so callers need no null check of their own.
  return row != nullptr ? row->division : Division::None;
}

bool IsUnary(std::string_view text) {
  const OperatorRow* row = FindOperator(text);
  return row != nullptr && row->Unary();
}

}  // namespace exprgen
