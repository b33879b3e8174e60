#pragma once

// What a wrong result most likely is, and what a right one cut short is.
//
// A BASIC program never cuts the expected value to the result's type, so a
// correct target prints a value that its result type cannot hold cut to that
// type's width: such a line is "wrapped", not failed.  A C program's expected
// value is already what C leaves in the result, so its lines never wrap.  A
// failed line is explained by every rule of a fixed table whose value, the
// one a specific wrong (or different) arithmetic gives, matches what was
// printed.  The rules go by the operands' types as the program's language
// has them: a C literal is signed or unsigned by its suffix, and where C
// computes in an unsigned type the rules about signs do not apply (a target
// that takes the operands as unsigned values is then right).
//
// Matching is by low bits: printed digits match a value in w bits when their
// low w bits are the value's and any bits above them in the printed digits are
// all zero or all one (a target widens a w-bit result with zeros or with its
// sign).  A wrong digit count matches nothing: that is the formatter's fault,
// not the arithmetic's.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "generator/c_arithmetic.h"
#include "generator/vocabulary.h"

namespace exprgen::checker {

// One failed line as the rules see it.
struct Operation {
  std::string_view op;  // the operator text
  std::int64_t operand1 = 0;
  std::int64_t operand2 = 0;
  // Declared types from the program; None where unknown.
  OperandKind kind1 = OperandKind::None;
  OperandKind kind2 = OperandKind::None;
  OperandKind resultKind = OperandKind::None;
  std::int64_t expected = 0;  // the value the program's print line states
  // What the program's language says beyond the declared kinds: the types of
  // its operands (a C literal's by its suffix and value) and the type it
  // computes in; nullopt where it says nothing (a BASIC literal has no type,
  // and BASIC computes exactly, in 64 signed bits).
  std::optional<CType> type1 = {};
  std::optional<CType> type2 = {};
  std::optional<CType> operationType = {};
};

// Which bits of a rule's value are compared with the printed digits.
enum class RuleWidth : std::uint8_t {
  Result,   // the result type's width (all printed digits for float or unknown)
  LowHalf,  // the low half of the printed digits
};

struct ExplanationRule {
  std::string_view id;       // in the JSON report and on the command line
  std::string_view meaning;  // what the target did, for people
  bool (*appliesTo)(const Operation&);
  // The value a target computing this way holds; nullopt when it would
  // divide by zero.
  std::optional<std::int64_t> (*value)(const Operation&);
  RuleWidth width;
};

inline constexpr std::size_t kExplanationCount = 15;
extern const std::array<ExplanationRule, kExplanationCount> kExplanationRules;

// A set of rules, bit i for kExplanationRules[i].
using Explanations = std::uint16_t;

// The rules that explain printed digits (upper or lower case) for a line
// that failed; 0 when none does.
Explanations Explain(const Operation& operation, std::string_view printed);

// A correct target's print of a value its result type cannot hold: the
// printed digits, as many as expected, are the expected value cut to the
// result type's width.  Never for float or unknown results.
bool IsWrapped(const Operation& operation, std::string_view expectedDigits,
               std::string_view printed);

// Bits of a declared type: 8, 16 or 32; 0 for float, the constants and None.
int TypeBits(OperandKind kind);
bool IsSignedType(OperandKind kind);

// "id, id": the ids of a set, in table order.
std::string ExplanationIds(Explanations explanations);

}  // namespace exprgen::checker
