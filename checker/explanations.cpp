#include "checker/explanations.h"

#include "checker/checker.h"
#include "checker/print_line.h"
#include "generator/operator.h"

namespace exprgen::checker {
namespace {

// Every value below is worked out on unsigned bit patterns: wrong arithmetic
// wraps exactly like the target's, and never overflows here.
std::uint64_t Bits(std::int64_t value) {
  return static_cast<std::uint64_t>(value);
}
std::int64_t FromBits(std::uint64_t bits) {
  return static_cast<std::int64_t>(bits);
}

std::uint64_t Mask(int bits) {
  return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

// The low `bits` bits of value, widened with its sign bit or with zeros.
std::int64_t Cut(std::int64_t value, int bits, bool isSigned) {
  const std::uint64_t low = Bits(value) & Mask(bits);
  if (isSigned && bits < 64 && (low >> (bits - 1)) != 0) return FromBits(low | ~Mask(bits));
  return FromBits(low);
}

bool KnownOperator(const Operation& o) {
  return FindOperator(o.op) != nullptr;
}

// The generator's arithmetic, nullopt for a zero divisor.
std::optional<std::int64_t> Compute(std::string_view op, std::int64_t a, std::int64_t b) {
  const OperatorRow* row = FindOperator(op);
  if (row == nullptr) return 0;  // as the generator's expected value of such a text
  if (row->Divides() && b == 0) return std::nullopt;
  return row->wrapped(a, b);
}

// An operand's type: the language's, else the declared kind's; none for a
// literal the language gives no type.
struct OperandType {
  bool typed = false;
  int bits = 0;  // 0 for float
  bool isSigned = false;
};

OperandType TypeOf(OperandKind kind, const std::optional<CType>& type) {
  if (type) return {true, type->bits, type->isSigned};
  if (IsConstant(kind)) return {};
  return {true, TypeBits(kind), IsSignedType(kind)};
}
OperandType Type1(const Operation& o) {
  return TypeOf(o.kind1, o.type1);
}
OperandType Type2(const Operation& o) {
  return TypeOf(o.kind2, o.type2);
}

// A signed operation: BASIC's exact one, or C's in a signed common type.
bool SignedArithmetic(const Operation& o) {
  return !o.operationType || o.operationType->isSigned;
}

// An operand without a type does not decide the signedness, unless neither
// has one: then it is signed when either is negative.
bool SignedOperation(const Operation& o) {
  const OperandType t1 = Type1(o);
  const OperandType t2 = Type2(o);
  if (!t1.typed && !t2.typed) return o.operand1 < 0 || o.operand2 < 0;
  return (!t1.typed || t1.isSigned) && (!t2.typed || t2.isSigned);
}

std::optional<std::int64_t> InWidth(const Operation& o, int bits) {
  const bool isSigned = SignedOperation(o);
  const auto value =
      Compute(o.op, Cut(o.operand1, bits, isSigned), Cut(o.operand2, bits, isSigned));
  if (!value) return std::nullopt;
  return Cut(*value, bits, isSigned);
}

bool Outside(std::int64_t value, OperandKind kind) {
  const auto range = DeclaredRange(kind);
  return range && (value < range->first || value > range->second);
}

// A value as its declared type holds it.
std::int64_t AsDeclared(std::int64_t value, OperandKind kind) {
  const int bits = TypeBits(kind);
  return bits == 0 ? value : Cut(value, bits, IsSignedType(kind));
}

// A negative value of a signed type, read as the unsigned value of its bits.
std::int64_t AsUnsigned(std::int64_t value, const OperandType& type) {
  return type.bits == 0 || !type.isSigned || value >= 0 ? value : Cut(value, type.bits, false);
}

// Truncated quotient and remainder of a by b (b not 0), without the
// overflow of INT64_MIN / -1.
std::int64_t Quotient(std::int64_t a, std::int64_t b) {
  return b == -1 ? FromBits(0 - Bits(a)) : a / b;
}
std::int64_t Remainder(std::int64_t a, std::int64_t b) {
  return b == -1 ? 0 : a % b;
}

bool AnyOperator(const Operation& o) {
  return KnownOperator(o);
}
// Widened into a bool, a value done in fewer bits would still be 0 or 1.
bool IntoANumber(const Operation& o) {
  return KnownOperator(o) && o.resultKind != OperandKind::Bool;
}
bool OperandOutsideItsType(const Operation& o) {
  return KnownOperator(o) && (Outside(o.operand1, o.kind1) || Outside(o.operand2, o.kind2));
}
bool NegativeSignedOperand(const Operation& o) {
  return KnownOperator(o) && SignedArithmetic(o) &&
         ((Type1(o).isSigned && o.operand1 < 0) || (Type2(o).isSigned && o.operand2 < 0));
}
bool SignedDivision(const Operation& o) {
  return DivisionOf(o.op) != Division::None && SignedArithmetic(o);
}
bool RemainderOperator(const Operation& o) {
  return DivisionOf(o.op) == Division::Remainder && SignedArithmetic(o);
}

std::optional<std::int64_t> OperandsCut(const Operation& o) {
  return Compute(o.op, AsDeclared(o.operand1, o.kind1), AsDeclared(o.operand2, o.kind2));
}
std::optional<std::int64_t> In8Bits(const Operation& o) {
  return InWidth(o, 8);
}
std::optional<std::int64_t> In16Bits(const Operation& o) {
  return InWidth(o, 16);
}
std::optional<std::int64_t> In32Bits(const Operation& o) {
  return InWidth(o, 32);
}
std::optional<std::int64_t> UnsignedOperation(const Operation& o) {
  return Compute(o.op, AsUnsigned(o.operand1, Type1(o)), AsUnsigned(o.operand2, Type2(o)));
}

// Rounded toward minus infinity; for a remainder the one that goes with that
// quotient, which takes the divisor's sign.
std::optional<std::int64_t> FlooredDivision(const Operation& o) {
  const std::int64_t a = o.operand1;
  const std::int64_t b = o.operand2;
  if (b == 0) return std::nullopt;
  const std::int64_t r = Remainder(a, b);
  const bool adjust = r != 0 && ((r < 0) != (b < 0));
  if (DivisionOf(o.op) == Division::Remainder) return adjust ? FromBits(Bits(r) + Bits(b)) : r;
  const std::int64_t q = Quotient(a, b);
  return adjust ? FromBits(Bits(q) - 1) : q;
}

// The remainder's size right, its sign the divisor's rather than the dividend's.
std::optional<std::int64_t> RemainderSign(const Operation& o) {
  if (o.operand2 == 0) return std::nullopt;
  const std::int64_t r = Remainder(o.operand1, o.operand2);
  return r != 0 && ((r < 0) != (o.operand2 < 0)) ? -r : r;
}

std::optional<std::int64_t> Expected(const Operation& o) {
  return o.expected;
}

// The rules of C's other operators need the type the language computes in.
const OperatorRow* TypedRow(const Operation& o) {
  return o.operationType ? FindOperator(o.op) : nullptr;
}
bool ShiftCountAtLeast(const Operation& o, std::int64_t modulus) {
  const OperatorRow* row = TypedRow(o);
  return row != nullptr && row->Shifts() && o.operand2 >= modulus;
}
bool CountAtLeast8(const Operation& o) {
  return ShiftCountAtLeast(o, 8);
}
bool CountAtLeast16(const Operation& o) {
  return ShiftCountAtLeast(o, 16);
}
// The shift done on the operation type's bits with the count cut short, as
// a core that masks the count to its shift loop's counter does.
std::optional<std::int64_t> ShiftByCountModulo(const Operation& o, std::int64_t modulus) {
  const CType type = *o.operationType;
  const std::int64_t a = ConvertTo(type, o.operand1);
  const std::int64_t count = o.operand2 % modulus;
  // An unsigned type's value is its own bits, so the vacated ones fill with zeros.
  return ConvertTo(type, FindOperator(o.op)->wrapped(a, count));
}
std::optional<std::int64_t> CountModulo8(const Operation& o) {
  return ShiftByCountModulo(o, 8);
}
std::optional<std::int64_t> CountModulo16(const Operation& o) {
  return ShiftByCountModulo(o, 16);
}

bool NegativeShiftedRight(const Operation& o) {
  const OperatorRow* row = TypedRow(o);
  return row != nullptr && row->typing == Typing::RightShift && o.operationType->isSigned &&
         ConvertTo(*o.operationType, o.operand1) < 0;
}
std::optional<std::int64_t> ZeroFilledRightShift(const Operation& o) {
  const int bits = o.operationType->bits;
  if (o.operand2 < 0 || o.operand2 >= bits) return std::nullopt;
  return FromBits((Bits(o.operand1) & Mask(bits)) >> o.operand2);
}

bool Comparison(const Operation& o) {
  const OperatorRow* row = TypedRow(o);
  return row != nullptr && row->typing == Typing::Comparison;
}
// The same comparison in the type of the other signedness.
std::optional<std::int64_t> ComparedWithOtherSignedness(const Operation& o) {
  const CType other{o.operationType->bits, !o.operationType->isSigned};
  return Operate(o.op, other, ConvertTo(other, o.operand1), ConvertTo(other, o.operand2));
}

// Printed digits match value in `bits` bits (see the top of the header).
bool Matches(std::string_view printed, std::int64_t value, int bits) {
  const auto shown = HexValue(printed);
  if (!shown) return false;
  const int n = static_cast<int>(printed.size()) * 4;
  if (bits >= n) return *shown == (Bits(value) & Mask(n));
  if ((*shown & Mask(bits)) != (Bits(value) & Mask(bits))) return false;
  const std::uint64_t above = (*shown >> bits) & Mask(n - bits);
  return above == 0 || above == Mask(n - bits);
}

bool BoolResult(const Operation& o) {
  return o.resultKind == OperandKind::Bool && TypedRow(o) != nullptr;
}
// The operation's own value, stored without making it 0 or 1.
std::optional<std::int64_t> NotNormalised(const Operation& o) {
  return OperateOnValues(*FindOperator(o.op), *o.operationType, o.operand1, o.operand2);
}

// A result wider than a byte: a code generator that stores one byte's value
// into each byte of it (a folded comparison's 1 as 0x01010101).
bool WideResult(const Operation& o) {
  const auto result = CStorageType(o.resultKind);
  return TypedRow(o) != nullptr && result && result->bits > 8;
}
std::optional<std::int64_t> LowByteInEveryByte(const Operation& o) {
  const int bits = CStorageType(o.resultKind)->bits;
  const std::uint64_t low = Bits(o.expected) & 0xFF;
  std::uint64_t every = 0;
  for (int at = 0; at < bits; at += 8) every |= low << at;
  return ConvertTo(*CStorageType(o.resultKind), FromBits(every));
}

// A 64-bit result: a run-time routine or a store that kept the low 32 bits
// and left the high ones 0.
bool Result64Bits(const Operation& o) {
  const auto result = CStorageType(o.resultKind);
  return KnownOperator(o) && result && result->bits == 64;
}
std::optional<std::int64_t> High32BitsLost(const Operation& o) {
  return FromBits(Bits(o.expected) & Mask(32));
}

}  // namespace

// Each rule's value is compared with what was printed in the low-bits sense;
// the table's order is the order of the ids in every report.
const std::array<ExplanationRule, kExplanationCount> kExplanationRules = {{
    {"operands-cut", "each operand first cut to its declared type", OperandOutsideItsType,
     OperandsCut, RuleWidth::Result},
    {"computed-in-8-bits", "the operation done in 8 bits, then widened into the result",
     IntoANumber, In8Bits, RuleWidth::Result},
    {"computed-in-16-bits", "the operation done in 16 bits, then widened into the result",
     IntoANumber, In16Bits, RuleWidth::Result},
    {"computed-in-32-bits", "the operation done in 32 bits, then widened into the result",
     IntoANumber, In32Bits, RuleWidth::Result},
    {"unsigned-operation", "signed operands taken as unsigned values of their width",
     NegativeSignedOperand, UnsignedOperation, RuleWidth::Result},
    {"floored-division", "the quotient rounded toward minus infinity instead of toward zero",
     SignedDivision, FlooredDivision, RuleWidth::Result},
    {"remainder-sign", "the remainder with the divisor's sign instead of the dividend's",
     RemainderOperator, RemainderSign, RuleWidth::Result},
    {"high-bits-lost", "only the low half of the digits is right", AnyOperator, Expected,
     RuleWidth::LowHalf},
    {"shift-count-mod-8", "the shift count taken modulo 8", CountAtLeast8, CountModulo8,
     RuleWidth::Result},
    {"shift-count-mod-16", "the shift count taken modulo 16", CountAtLeast16, CountModulo16,
     RuleWidth::Result},
    {"right-shift-zero-fill", "a right shift of a negative value filled with zeros",
     NegativeShiftedRight, ZeroFilledRightShift, RuleWidth::Result},
    {"comparison-signedness",
     "compared as unsigned values where C compares signed ones, or the reverse", Comparison,
     ComparedWithOtherSignedness, RuleWidth::Result},
    {"bool-not-normalised", "a bool result holding the value's low bits instead of 0 or 1",
     BoolResult, NotNormalised, RuleWidth::Result},
    {"low-byte-in-every-byte", "the result's low byte stored into every byte of it", WideResult,
     LowByteInEveryByte, RuleWidth::Result},
    {"high-32-bits-lost", "the high 32 bits of a 64-bit result lost", Result64Bits, High32BitsLost,
     RuleWidth::Result},
}};

int TypeBits(OperandKind kind) {
  switch (kind) {
    case OperandKind::Byte:
    case OperandKind::SByte:
      return 8;
    case OperandKind::Word:
    case OperandKind::SWord:
      return 16;
    case OperandKind::Dword:
    case OperandKind::SDword:
      return 32;
    case OperandKind::Qword:
    case OperandKind::SQword:
      return 64;
    default:
      return 0;
  }
}

bool IsSignedType(OperandKind kind) {
  return kind == OperandKind::SByte || kind == OperandKind::SWord || kind == OperandKind::SDword ||
         kind == OperandKind::SQword;
}

Explanations Explain(const Operation& operation, std::string_view printed) {
  const int resultBits = TypeBits(operation.resultKind);
  const int printedBits = static_cast<int>(printed.size()) * 4;
  Explanations found = 0;
  for (std::size_t i = 0; i < kExplanationRules.size(); ++i) {
    const ExplanationRule& rule = kExplanationRules[i];
    if (!rule.appliesTo(operation)) continue;
    const auto value = rule.value(operation);
    if (!value) continue;
    const int bits = rule.width == RuleWidth::LowHalf
                         ? printedBits / 2
                         : (resultBits == 0 ? printedBits : resultBits);
    if (bits > 0 && Matches(printed, *value, bits)) found |= static_cast<Explanations>(1u << i);
  }
  return found;
}

bool IsWrapped(const Operation& operation, std::string_view expectedDigits,
               std::string_view printed) {
  const int bits = TypeBits(operation.resultKind);
  if (bits == 0 || printed.size() != expectedDigits.size()) return false;
  if (!Outside(operation.expected, operation.resultKind)) return false;
  return Matches(printed, operation.expected, bits);
}

std::string ExplanationIds(Explanations explanations) {
  std::string ids;
  for (std::size_t i = 0; i < kExplanationRules.size(); ++i) {
    if ((explanations & (1u << i)) == 0) continue;
    if (!ids.empty()) ids += ", ";
    ids += kExplanationRules[i].id;
  }
  return ids;
}

}  // namespace exprgen::checker
