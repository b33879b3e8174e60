#include "generator/operator.h"

#include <array>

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
std::int64_t Multiply(std::int64_t a, std::int64_t b) {
  return FromBits(Bits(a) * Bits(b));
}
// INT64_MIN / -1 is the one quotient that does not fit: it wraps to itself,
// and its remainder is 0.  Dividing by -1 is negation in any case.
std::int64_t Quotient(std::int64_t a, std::int64_t b) {
  return b == -1 ? FromBits(0 - Bits(a)) : a / b;
}
// Truncated: the sign of operand 1.
std::int64_t Remainder(std::int64_t a, std::int64_t b) {
  return b == -1 ? 0 : a % b;
}

constexpr std::array<OperatorRow, 5> kOperators{{
    {"+", "plus", "add", Division::None, 2, Add},
    {"-", "minus", "sub", Division::None, 2, Subtract},
    {"/", "div", "div", Division::Quotient, 2, Quotient},
    {"*", "times", "mul", Division::None, 2, Multiply},
    {"//", "mod", "mod", Division::Remainder, 2, Remainder},
}};

constexpr std::array<std::string_view, kOperators.size()> TextsOf() {
  std::array<std::string_view, kOperators.size()> texts{};
  for (std::size_t i = 0; i < kOperators.size(); ++i) texts[i] = kOperators[i].text;
  return texts;
}
constexpr std::array<std::string_view, kOperators.size()> kOperatorTexts = TextsOf();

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
    if (row.text.size() != text.size()) continue;
    std::size_t same = 0;
    while (same < text.size() && row.text[same] == text[same]) ++same;
    if (same == text.size()) return &row;
  }
  return nullptr;
}

Division DivisionOf(std::string_view text) {
  const OperatorRow* row = FindOperator(text);
  return row != nullptr ? row->division : Division::None;
}

}  // namespace exprgen
