#include "generator/pattern.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "generator/error.h"

namespace exprgen {
namespace {

// For an n-bit type: both ends of the range and the value next to each; -2 to 2
// where they exist; for each smaller size s of 8, 16 and 24 bits, one below, at
// and one above 2^s (a carry into the next byte) and 2^(s-1) (that size's sign
// edge), negated too in a signed type; in an unsigned type one below, at and
// one above its own sign edge 2^(n-1).
constexpr std::array<std::int64_t, 8> kByte = {0, 1, 2, 127, 128, 129, 254, 255};
constexpr std::array<std::int64_t, 9> kSByte = {-128, -127, -2, -1, 0, 1, 2, 126, 127};
constexpr std::array<std::int64_t, 14> kWord = {0,   1,   2,     127,   128,   129,   255,
                                                256, 257, 32767, 32768, 32769, 65534, 65535};
constexpr std::array<std::int64_t, 21> kSWord = {-32768, -32767, -257, -256, -255, -129,  -128,
                                                 -127,   -2,     -1,   0,    1,    2,     127,
                                                 128,    129,    255,  256,  257,  32766, 32767};
constexpr std::array<std::int64_t, 26> kDword = {
    0,          1,          2,          127,        128,       129,      255,
    256,        257,        32767,      32768,      32769,     65535,    65536,
    65537,      8388607,    8388608,    8388609,    16777215,  16777216, 16777217,
    2147483647, 2147483648, 2147483649, 4294967294, 4294967295};
constexpr std::array<std::int64_t, 45> kSDword = {
    -2147483648, -2147483647, -16777217, -16777216,  -16777215, -8388609, -8388608, -8388607,
    -65537,      -65536,      -65535,    -32769,     -32768,    -32767,   -257,     -256,
    -255,        -129,        -128,      -127,       -2,        -1,       0,        1,
    2,           127,         128,       129,        255,       256,      257,      32767,
    32768,       32769,       65535,     65536,      65537,     8388607,  8388608,  8388609,
    16777215,    16777216,    16777217,  2147483646, 2147483647};

// The 64-bit types by the same rule, every byte edge from 8 to 56 bits; a
// qword's values are held as their bits, in unsigned order.
constexpr std::uint64_t kZero = 0;
constexpr std::uint64_t kOne = 1;
constexpr std::array<std::int64_t, 50> kQword = [] {
  std::array<std::int64_t, 50> values{};
  std::size_t at = 0;
  for (std::uint64_t v : {kZero, kOne, kOne + 1}) values[at++] = static_cast<std::int64_t>(v);
  for (int s = 8; s <= 56; s += 8) {
    for (std::uint64_t edge : {kOne << (s - 1), kOne << s}) {
      for (std::uint64_t v : {edge - 1, edge, edge + 1})
        values[at++] = static_cast<std::int64_t>(v);
    }
  }
  for (std::uint64_t v : {(kOne << 63) - 1, kOne << 63, (kOne << 63) + 1, ~kOne, ~kZero})
    values[at++] = static_cast<std::int64_t>(v);
  return values;
}();
constexpr std::array<std::int64_t, 93> kSQword = [] {
  std::array<std::int64_t, 93> values{};
  std::size_t at = 0;
  const auto put = [&values, &at](std::uint64_t bits) {
    values[at++] = static_cast<std::int64_t>(bits);
  };
  put(kOne << 63);
  put((kOne << 63) + 1);
  for (int s = 56; s >= 8; s -= 8) {
    for (std::uint64_t edge : {kOne << s, kOne << (s - 1)}) {
      for (std::uint64_t v : {edge + 1, edge, edge - 1}) put(0 - v);
    }
  }
  for (std::uint64_t v : {kZero - 2, kZero - 1, kZero, kOne, kOne + 1}) put(v);
  for (int s = 8; s <= 56; s += 8) {
    for (std::uint64_t edge : {kOne << (s - 1), kOne << s}) {
      for (std::uint64_t v : {edge - 1, edge, edge + 1}) put(v);
    }
  }
  put((kOne << 63) - 2);
  put((kOne << 63) - 1);
  return values;
}();

std::uint64_t Bits(std::int64_t value) {
  return static_cast<std::uint64_t>(value);
}
std::int64_t FromBits(std::uint64_t bits) {
  return static_cast<std::int64_t>(bits);
}

// start <= value <= end, read as the kind reads its values.
bool Within(std::int64_t value, std::int64_t start, std::int64_t end, bool asUnsigned) {
  if (asUnsigned) return Bits(value) >= Bits(start) && Bits(value) <= Bits(end);
  return value >= start && value <= end;
}

}  // namespace

Pattern PatternFromText(std::string_view text) {
  if (text == "grid") return Pattern::Grid;
  if (text == "boundary") return Pattern::Boundary;
  if (text == "random") return Pattern::Random;
  if (text == "list") return Pattern::List;
  return Pattern::Sweep;
}

std::string_view PatternText(Pattern pattern) {
  switch (pattern) {
    case Pattern::Grid:
      return "grid";
    case Pattern::Boundary:
      return "boundary";
    case Pattern::Random:
      return "random";
    case Pattern::List:
      return "list";
    case Pattern::Sweep:
      break;
  }
  return "sweep";
}

std::span<const std::int64_t> BoundaryValues(OperandKind kind) {
  switch (kind) {
    case OperandKind::Byte:
    case OperandKind::Char:  // where unsigned; SizedKind gives a target's own
      return kByte;
    case OperandKind::SByte:
      return kSByte;
    case OperandKind::Word:
      return kWord;
    case OperandKind::SWord:
      return kSWord;
    case OperandKind::Dword:
    case OperandKind::Constant:
      return kDword;
    case OperandKind::Qword:
      return kQword;
    case OperandKind::SQword:
      return kSQword;
    // A float holds signed values; an unmatched type reads its range as a
    // signed 32-bit value, so it gets that type's edges.
    case OperandKind::SDword:
    case OperandKind::Float:
    case OperandKind::SignedConstant:
    case OperandKind::Bool:
    case OperandKind::None:
      break;
  }
  return kSDword;
}

OperandValues OperandValues::Walk(std::int64_t start, std::int64_t end, std::int64_t increment,
                                  bool ascending, bool asUnsigned) {
  OperandValues values;
  values.unsigned_ = asUnsigned;
  if (!Within(start, start, end, asUnsigned) || increment <= 0) return values;
  // end - start fits in 64 unsigned bits; the count may be 2^64.
  const std::uint64_t lastIndex = (Bits(end) - Bits(start)) / Bits(increment);
  values.count_ = PairTotal{lastIndex} + 1;
  values.first_ = ascending ? start : end;
  values.step_ = ascending ? increment : FromBits(0 - Bits(increment));
  return values;
}

OperandValues OperandValues::Boundary(OperandKind kind, std::int64_t start, std::int64_t end,
                                      bool ascending) {
  OperandValues values;
  const bool asUnsigned = Unsigned64(kind);
  for (std::int64_t value : BoundaryValues(kind)) {
    if (Within(value, start, end, asUnsigned)) values.list_.push_back(value);
  }
  if (!ascending) std::reverse(values.list_.begin(), values.list_.end());
  values.count_ = values.list_.size();
  return values;
}

OperandValues OperandValues::ShiftCounts(int countBelow, std::int64_t start, std::int64_t end,
                                         bool ascending) {
  OperandValues values;
  for (std::int64_t count = 0; count < countBelow; ++count) {
    const std::int64_t edge = (count + 1) % 8;  // 7, 8, 9 are edges 0, 1, 2 of the byte at 8
    const bool breaks = count <= 1 || edge <= 2;
    if (breaks && count >= start && count <= end) values.list_.push_back(count);
  }
  if (!ascending) std::reverse(values.list_.begin(), values.list_.end());
  values.count_ = values.list_.size();
  return values;
}

std::int64_t OperandValues::At(std::uint64_t index) const {
  if (!list_.empty()) return list_[index];
  return FromBits(Bits(first_) + index * Bits(step_));
}

bool OperandValues::HoldsZero() const {
  if (count_ == 0) return false;
  if (!list_.empty()) return std::find(list_.begin(), list_.end(), 0) != list_.end();
  // Zero is visited when it lies between the first and the last value and an
  // exact number of steps from the first.
  const std::int64_t last = At(static_cast<std::uint64_t>(count_ - 1));
  // No unsigned value lies below 0: it can only be an end.
  if (unsigned_) return first_ == 0 || last == 0;
  if (step_ > 0 ? (first_ > 0 || last < 0) : (first_ < 0 || last > 0)) return false;
  const std::uint64_t distance = step_ > 0 ? 0 - Bits(first_) : Bits(first_);
  const std::uint64_t step = step_ > 0 ? Bits(step_) : 0 - Bits(step_);
  return distance % step == 0;
}

std::uint64_t DrawIndex(std::mt19937_64& random, PairTotal count) {
  constexpr PairTotal kOutputs = PairTotal{1} << 64;
  if (count >= kOutputs) return random();
  const PairTotal limit = kOutputs - kOutputs % count;
  for (;;) {
    const std::uint64_t raw = random();
    if (raw < limit) return static_cast<std::uint64_t>(raw % count);
  }
}

bool WantsFreshSeed(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

std::uint64_t ParseSeed(std::string_view text) {
  const auto fail = [&] { return AppError("'" + std::string(text) + "' is not a valid seed"); };
  std::string_view digits = text.substr(std::min(text.find_first_not_of(' '), text.size()));
  if (digits.empty()) throw fail();
  std::uint64_t seed = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') throw fail();
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (seed > (UINT64_MAX - digit) / 10) throw fail();
    seed = seed * 10 + digit;
  }
  return seed;
}

std::uint64_t FreshSeed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // Mixed so that seeds taken close together differ in many digits.
  std::uint64_t z = Bits(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace exprgen
