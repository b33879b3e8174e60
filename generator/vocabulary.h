#pragma once

#include <span>
#include <string>
#include <string_view>

#include "generator/environment.h"

namespace exprgen {

// Codes are compared as numbers; 8 and 9 are the constant kinds.
enum class OperandKind : int {
  None = 0,
  Byte = 1,
  Word = 2,
  Dword = 3,
  Float = 4,
  SByte = 5,
  SWord = 6,
  SDword = 7,
  Constant = 8,
  SignedConstant = 9,
  Bool = 10,  // C's _Bool, a result type only: what it holds is 0 or 1
  Char = 11,  // C's plain char: signed or not as the target's compiler has it
  // C's 64-bit types.  A value is held in an int64_t as its bits: a qword
  // above INT64_MAX is negative there, and Unsigned64 says to read it unsigned.
  Qword = 12,
  SQword = 13,
};

// The kind of the 8-bit type plain char is where it is signed (or not); any
// other kind is its own.
OperandKind SizedKind(OperandKind kind, bool charIsSigned);

// Lives as long as the program; a slot whose type text does not match keeps
// what the last matching run gave it.
struct RunState {
  OperandKind Operand1Kind = OperandKind::None;
  OperandKind Operand2Kind = OperandKind::None;
  OperandKind ResultKind = OperandKind::None;
  std::string Operand1Name;
  std::string Operand2Name;
  std::string ResultName;
  std::string OperatorText;
};

bool IsConstant(OperandKind kind);

// Whether a kind's values are unsigned 64-bit ones held as their bits: its
// texts, ranges and order read an int64_t as a uint64_t.
bool Unsigned64(OperandKind kind);

// Whether a campaign's matrix takes the kind only where its text is named
// (the 64-bit types); otherwise an unnamed slot takes every kind it offers.
bool NamedOnly(OperandKind kind);

// The kind a type text chooses ("qword"); None for any other text.
OperandKind KindOfTypeText(std::string_view text);

// The texts a type or operator box offers, in the window's order: the nine
// operand types, the seven result types, the five operators; empty for every
// other parameter.  Whatever checks a text against its list asks here, so a
// language with other types has one list to supply.
std::span<const std::string_view> OfferedTexts(Param param);

// "byte", "signed constant", ...: the type text a kind is chosen by; empty for None.
std::string_view TypeText(OperandKind kind);

// "Byte", "SWord", ...; empty for None and the constant kinds.
std::string_view DeclarationKeyword(OperandKind kind);
// The kind a keyword declares; None for any other text.
OperandKind KindOfKeyword(std::string_view keyword);

// Whether operand 1 or 2 (operand = 1 or 2) of this kind reads its start and
// end texts with the 64-bit parse; otherwise the 32-bit parse applies.
bool RangeUses64BitParse(OperandKind kind, int operand);

// Matches the three type texts exactly and updates the matching slots; a slot
// whose text matches nothing keeps what it had.  A type outside the window's
// lists (C's bool and char) matches only where `more` holds it: the language's own.
void MatchTypes(RunState& state, std::string_view operand1Type, std::string_view operand2Type,
                std::string_view resultType, std::span<const std::string_view> more = {});

// MatchTypes, then writes the summary line ("word = byte * sbyte") through
// output.AddInfoLine.
void ResolveTypes(RunState& state, RunOutput& output, std::string_view operand1Type,
                  std::string_view operand2Type, std::string_view resultType,
                  std::span<const std::string_view> more = {});

}  // namespace exprgen
