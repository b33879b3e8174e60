#include "generator/c_arithmetic.h"

#include "generator/operator.h"

namespace exprgen {
namespace {

std::uint64_t Bits(std::int64_t value) {
  return static_cast<std::uint64_t>(value);
}

std::uint64_t Mask(int bits) {
  return bits >= 64 ? ~0ull : (1ull << bits) - 1;
}

// The bits of the lowest value, so that a 64-bit long's is no negated overflow.
std::int64_t Lowest(CType type) {
  return type.isSigned ? static_cast<std::int64_t>(~Mask(type.bits - 1)) : 0;
}
std::int64_t Highest(CType type) {
  return static_cast<std::int64_t>(Mask(type.isSigned ? type.bits - 1 : type.bits));
}

// A 64-bit operation, whose result the 64-bit words hold only modulo 2^64:
// unsigned, the quotient, remainder and right shift are those of the bits;
// signed, a result outside the type is undefined, as the row tells.
std::optional<std::int64_t> Operate64(const OperatorRow& op, bool isSigned, std::int64_t a,
                                      std::int64_t b) {
  if (isSigned) {
    if (op.overflows64 != nullptr && op.overflows64(a, b)) return std::nullopt;
    return op.wrapped(a, b);
  }
  const std::uint64_t x = Bits(a);
  const std::uint64_t y = Bits(b);
  if (op.division == Division::Quotient) return static_cast<std::int64_t>(x / y);
  if (op.division == Division::Remainder) return static_cast<std::int64_t>(x % y);
  if (op.typing == Typing::RightShift) return static_cast<std::int64_t>(x >> y);
  return op.wrapped(a, b);
}

}  // namespace

std::optional<CType> CStorageType(OperandKind kind) {
  return CStorageType(kind, kSmallCoreC);
}

std::optional<CType> CStorageType(OperandKind kind, const CModel& model) {
  switch (SizedKind(kind, model.charIsSigned)) {
    case OperandKind::Byte:
      return CType{8, false};
    case OperandKind::SByte:
      return CType{8, true};
    case OperandKind::Word:
      return kCUnsignedInt;
    case OperandKind::SWord:
      return kCInt;
    case OperandKind::Dword:
    case OperandKind::Constant:
      return kCUnsignedLong;
    case OperandKind::SDword:
    case OperandKind::SignedConstant:
      return kCLong;
    case OperandKind::Bool:
      return CType{1, false};
    case OperandKind::Qword:
      return kCUnsignedLongLong;
    case OperandKind::SQword:
      return kCLongLong;
    case OperandKind::Float:
    case OperandKind::None:
    case OperandKind::Char:  // sized above
      break;
  }
  return std::nullopt;
}

std::optional<CType> CTypeOf(OperandKind kind, std::int64_t value) {
  return CTypeOf(kind, value, kSmallCoreC);
}

std::optional<CType> CTypeOf(OperandKind kind, std::int64_t value, const CModel& model) {
  // A decimal literal takes the first of its suffix's types that holds it.
  if (kind == OperandKind::Constant)
    return value <= Highest(model.UnsignedInt()) ? model.UnsignedInt() : model.UnsignedLong();
  if (kind == OperandKind::SignedConstant) {
    const CType integer = model.Int();
    return value >= Lowest(integer) && value <= Highest(integer) ? integer : model.Long();
  }
  return CStorageType(kind, model);
}

std::int64_t ConvertTo(CType type, std::int64_t value) {
  // _Bool holds 1 for any value but 0, not the value's low bit.
  if (type.bits == 1) return value != 0 ? 1 : 0;
  const std::uint64_t mask = Mask(type.bits);
  std::uint64_t bits = Bits(value) & mask;
  if (type.isSigned && (bits >> (type.bits - 1)) != 0) bits |= ~mask;
  return static_cast<std::int64_t>(bits);
}

std::int64_t CValueOf(OperandKind kind, std::int64_t value) {
  return CValueOf(kind, value, kSmallCoreC);
}

std::int64_t CValueOf(OperandKind kind, std::int64_t value, const CModel& model) {
  const auto type = CStorageType(kind, model);
  return type ? ConvertTo(*type, value) : value;
}

CType Promoted(CType type) {
  return Promoted(type, kSmallCoreC);
}

CType Promoted(CType type, const CModel& model) {
  return type.bits < model.intBits ? model.Int() : type;
}

CType CommonType(CType a, CType b) {
  if (a == b) return a;
  if (a.isSigned == b.isSigned) return a.bits >= b.bits ? a : b;
  const CType& unsignedType = a.isSigned ? b : a;
  const CType& signedType = a.isSigned ? a : b;
  if (unsignedType.bits >= signedType.bits) return unsignedType;
  // long holds every unsigned int.
  return signedType;
}

CType OperationType(const OperatorRow& op, CType promoted1, CType promoted2) {
  if (op.Shifts() || op.Unary()) return promoted1;
  return CommonType(promoted1, promoted2);
}

CType OperationType(std::string_view op, CType promoted1, CType promoted2) {
  const OperatorRow* row = FindOperator(op);
  return row != nullptr ? OperationType(*row, promoted1, promoted2)
                        : CommonType(promoted1, promoted2);
}

std::optional<std::int64_t> Operate(const OperatorRow& op, CType type, std::int64_t a,
                                    std::int64_t b) {
  if (op.Divides() && b == 0) return std::nullopt;
  if (op.Unary()) b = 0;
  if (op.Shifts()) {
    if (b < 0 || b >= type.bits) return std::nullopt;
    // Shifting a negative value left, or a 1 into or past the sign bit.
    if (op.typing == Typing::LeftShift && type.isSigned && (a < 0 || a > (Highest(type) >> b)))
      return std::nullopt;
    // An unsigned value's own bits, so that the vacated ones fill with zeros.
    if (!type.isSigned) a = static_cast<std::int64_t>(Bits(a) & Mask(type.bits));
  }
  if (op.typing == Typing::Comparison && !type.isSigned) {
    // The same order of unsigned values as of the signed ones with the top bit flipped.
    const std::uint64_t top = std::uint64_t{1} << 63;
    return op.wrapped(static_cast<std::int64_t>((Bits(a) & Mask(type.bits)) ^ top),
                      static_cast<std::int64_t>((Bits(b) & Mask(type.bits)) ^ top));
  }
  if (op.typing == Typing::Comparison || op.typing == Typing::Logical) return op.wrapped(a, b);
  if (type.bits == 64) return Operate64(op, type.isSigned, a, b);
  // Both operands fit 32 bits, so the 64-bit result is the exact one, and
  // for values of an unsigned type its low bits are C's.
  const std::int64_t exact = op.wrapped(a, b);
  if (!type.isSigned) return static_cast<std::int64_t>(Bits(exact) & Mask(type.bits));
  // A quotient that does not fit (the most negative value by -1) leaves its
  // remainder undefined too.
  if (op.Divides() && a / b > Highest(type)) return std::nullopt;
  if (exact < Lowest(type) || exact > Highest(type)) return std::nullopt;
  return exact;
}

std::optional<std::int64_t> Operate(std::string_view op, CType type, std::int64_t a,
                                    std::int64_t b) {
  const OperatorRow* row = FindOperator(op);
  if (row == nullptr) return std::nullopt;
  return Operate(*row, type, a, b);
}

std::optional<std::int64_t> OperateOnValues(const OperatorRow& op, CType type, std::int64_t a,
                                            std::int64_t b) {
  // A shift's count is not converted to operand 1's type.
  return Operate(op, type, ConvertTo(type, a), op.Shifts() ? b : ConvertTo(type, b));
}

std::optional<std::int64_t> CExpectedValue(std::string_view op, OperandKind kind1,
                                           std::int64_t value1, OperandKind kind2,
                                           std::int64_t value2, OperandKind resultKind) {
  return CExpectedValue(op, kind1, value1, kind2, value2, resultKind, kSmallCoreC);
}

std::optional<std::int64_t> CExpectedValue(std::string_view op, OperandKind kind1,
                                           std::int64_t value1, OperandKind kind2,
                                           std::int64_t value2, OperandKind resultKind,
                                           const CModel& model) {
  const OperatorRow* row = FindOperator(op);
  if (row == nullptr) return std::nullopt;
  return CExpectedValue(*row, kind1, value1, kind2, value2, resultKind, model);
}

std::optional<std::int64_t> CExpectedValue(const OperatorRow& op, OperandKind kind1,
                                           std::int64_t value1, OperandKind kind2,
                                           std::int64_t value2, OperandKind resultKind,
                                           const CModel& model) {
  if (op.Unary()) {
    kind2 = OperandKind::SWord;
    value2 = 0;
  }
  const auto stored1 = CStorageType(kind1, model);
  const auto stored2 = CStorageType(kind2, model);
  const auto result = CStorageType(resultKind, model);
  if (!stored1 || !stored2 || !result || IsConstant(resultKind)) return std::nullopt;
  // Each operand as its own type holds it, which its promoted type holds too.
  const std::int64_t a = ConvertTo(*stored1, value1);
  const std::int64_t b = ConvertTo(*stored2, value2);
  const CType promoted1 = Promoted(*CTypeOf(kind1, a, model), model);
  const CType promoted2 = Promoted(*CTypeOf(kind2, b, model), model);
  const auto value = OperateOnValues(op, OperationType(op, promoted1, promoted2), a, b);
  if (!value) return std::nullopt;
  return ConvertTo(*result, *value);
}

}  // namespace exprgen
