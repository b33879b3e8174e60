#pragma once

// What C computes for `out = in1 op in2` on the compilers of small cores:
// int is 16 bits and long 32.  The operands are converted into their own
// types first (so a value outside a type's range is what the target really
// holds), then promoted, brought to their common type by the usual
// arithmetic conversions, combined there, and the result converted into the
// result's type modulo 2^N (these compilers wrap into signed types too).
// Where C leaves the operation undefined (a zero divisor, a signed result
// outside the common type, the most negative value divided by -1 and its
// remainder) there is no value: a program must not contain such a pair.

#include <cstdint>
#include <optional>
#include <string_view>

#include "generator/vocabulary.h"

namespace exprgen {

struct OperatorRow;

struct CType {
  int bits = 16;  // 8, 16, 32 or 64; 1 for _Bool
  bool isSigned = true;
  bool operator==(const CType&) const = default;
};

// C's integer widths on a target, and whether plain char is signed there.
struct CModel {
  int intBits = 16;
  int longBits = 32;
  int longLongBits = 64;  // 0: the compiler has no long long
  bool charIsSigned = false;
  bool operator==(const CModel&) const = default;

  CType Int() const { return {intBits, true}; }
  CType UnsignedInt() const { return {intBits, false}; }
  CType Long() const { return {longBits, true}; }
  CType UnsignedLong() const { return {longBits, false}; }
};
// The small cores' compilers: int 16 bits, long 32.
inline constexpr CModel kSmallCoreC{};

inline constexpr CType kCInt{16, true};
inline constexpr CType kCUnsignedInt{16, false};
inline constexpr CType kCLong{32, true};
inline constexpr CType kCUnsignedLong{32, false};
inline constexpr CType kCLongLong{64, true};
inline constexpr CType kCUnsignedLongLong{64, false};

// The type a variable of this kind is declared with; a "constant" is an
// unsigned 32-bit value and a "signed constant" a signed one; a qword is
// unsigned long long, whose values are held as their bits (vocabulary.h).  nullopt for
// float and for a kind no text has chosen.  Plain char is unsigned, as on
// the small cores' compilers.
std::optional<CType> CStorageType(OperandKind kind);
// The same where plain char is signed or not as the model says.
std::optional<CType> CStorageType(OperandKind kind, const CModel& model);

// The type C gives a literal of this kind holding this (already converted)
// value: unsigned int or unsigned long for a "constant", int or long for a
// "signed constant", the storage type for a variable.
std::optional<CType> CTypeOf(OperandKind kind, std::int64_t value);
// The same where int and long have the model's widths.
std::optional<CType> CTypeOf(OperandKind kind, std::int64_t value, const CModel& model);

// A value converted into a type as C converts it: modulo 2^bits, read as
// two's complement in a signed type; into _Bool, 1 for any value but 0.
std::int64_t ConvertTo(CType type, std::int64_t value);

// An operand value as the program holds it: converted into its kind's
// storage type.  Unchanged for a kind without one.
std::int64_t CValueOf(OperandKind kind, std::int64_t value);
std::int64_t CValueOf(OperandKind kind, std::int64_t value, const CModel& model);

// The integer promotions: the 8-bit types become int.
CType Promoted(CType type);
// The same where int has the model's width.
CType Promoted(CType type, const CModel& model);
// The usual arithmetic conversions of two promoted types.
CType CommonType(CType a, CType b);

// The type C does an operation in, given its promoted operands' types: their
// common type, or operand 1's for a shift and a unary operator.
// A comparison's or a logical operator's result is an int whatever this is.
CType OperationType(const OperatorRow& op, CType promoted1, CType promoted2);
CType OperationType(std::string_view op, CType promoted1, CType promoted2);

// a op b in type t, a already a value of t; "//" is C's %.  b is a value of
// t too, but for a shift it is the count as its own type holds it, and a
// unary operator ignores it.  nullopt where C leaves the operation undefined
// or the text names no operator.
std::optional<std::int64_t> Operate(const OperatorRow& op, CType type, std::int64_t a,
                                    std::int64_t b);
std::optional<std::int64_t> Operate(std::string_view op, CType type, std::int64_t a,
                                    std::int64_t b);
// The same from the operands' values as their own types hold them: both
// converted into t, but a shift's count keeps its value.
std::optional<std::int64_t> OperateOnValues(const OperatorRow& op, CType type, std::int64_t a,
                                            std::int64_t b);

// The whole rule, from the values as given (converted here) to the value the
// result variable holds; nullopt when undefined in C.  A unary operator
// needs no operand 2: its kind may be None.
std::optional<std::int64_t> CExpectedValue(std::string_view op, OperandKind kind1,
                                           std::int64_t value1, OperandKind kind2,
                                           std::int64_t value2, OperandKind resultKind);
// The same where int and long have the model's widths; the row once looked
// up, as a program's every pair asks it.
std::optional<std::int64_t> CExpectedValue(const OperatorRow& op, OperandKind kind1,
                                           std::int64_t value1, OperandKind kind2,
                                           std::int64_t value2, OperandKind resultKind,
                                           const CModel& model);
std::optional<std::int64_t> CExpectedValue(std::string_view op, OperandKind kind1,
                                           std::int64_t value1, OperandKind kind2,
                                           std::int64_t value2, OperandKind resultKind,
                                           const CModel& model);

}  // namespace exprgen
