/*
 * Answers questions about operand types from one constant table and resolves a run's three type
 * texts into kinds and names. A text is matched to its row, checked against the lists that permit
 * it, and then copied into the caller's RunState, the only state kept between runs. The lookups by
 * kind or keyword scan the same table and fall back to None, false or empty text. Which integer
 * parse a range needs is decided by a separate switch, so a new kind has to be considered there as
 * well as in the table.
 */
#include "generator/vocabulary.h"

#include <algorithm>
#include <array>
#include <string>

#include "generator/operator.h"

namespace exprgen {
namespace {

// Empty names carry meaning: a non-constant row without operand names cannot be an operand, and a
// row without a keyword is never found by KindOfKeyword.
struct TypeRow {
  std::string_view text;
  OperandKind kind;
  std::string_view operand1Name;
  std::string_view operand2Name;
  std::string_view resultName;  // empty: not accepted as a result type
  std::string_view keyword;
  bool unsigned64 = false;  // values held as the bits of a uint64_t
  // Taken by a campaign's matrix only where named: the 64-bit types, whose
  // run-time routines would double the default matrix's time.
  bool namedOnly = false;
};

// The first nine rows must keep the order of kOperandTypeTexts; the rows after them are reachable
// in MatchTypes only through `more`. The array size must equal the number of rows, since a spare
// element would have an empty text that an empty type text would match.
constexpr std::array<TypeRow, 13> kTypes{{
    {"byte", OperandKind::Byte, "Bytein1", "Bytein2", "Byteout", "Byte"},
    {"word", OperandKind::Word, "Wordin1", "Wordin2", "Wordout", "Word"},
    {"dword", OperandKind::Dword, "Dwordin1", "Dwordin2", "Dwordout", "Dword"},
    {"float", OperandKind::Float, "Floatin1", "Floatin2", "Floatout", "Float"},
    {"sbyte", OperandKind::SByte, "sBytein1", "sBytein2", "sByteout", "SByte"},
    {"sword", OperandKind::SWord, "sWordin1", "sWordin2", "sWordout", "SWord"},
    {"sdword", OperandKind::SDword, "sDwordin1", "sDwordin2", "sDwordout", "SDword"},
    {"constant", OperandKind::Constant, "", "", "", ""},
    {"signed constant", OperandKind::SignedConstant, "", "", "", ""},
    {"bool", OperandKind::Bool, "", "", "Boolout", ""},
    {"char", OperandKind::Char, "Charin1", "Charin2", "Charout", ""},
    {"qword", OperandKind::Qword, "Qwordin1", "Qwordin2", "Qwordout", "", true, true},
    {"sqword", OperandKind::SQword, "sQwordin1", "sQwordin2", "sQwordout", "", false, true},
}};

// The type texts in table order; a result cannot be a constant.
constexpr std::array<std::string_view, 9> kOperandTypeTexts = {
    "byte", "word", "dword", "float", "sbyte", "sword", "sdword", "constant", "signed constant"};
// The result list is a prefix of the operand list, which works only while the two constants stay
// last.
constexpr std::size_t kResultTypeCount = 7;

constexpr bool TypeTextsFollowTheTable() {
  for (std::size_t i = 0; i < kOperandTypeTexts.size(); ++i) {
    // The second test ties the prefix to the table: index 6 (sdword) must have a result name,
    // index 7 (constant) must not.
    if (kOperandTypeTexts[i] != kTypes[i].text ||
        (i < kResultTypeCount) != !kTypes[i].resultName.empty()) {
      return false;
    }
  }
  return true;
}
static_assert(TypeTextsFollowTheTable());

const TypeRow* FindType(std::string_view text) {
  for (const TypeRow& row : kTypes) {
    if (row.text == text) return &row;
  }
  return nullptr;
}

// The row of a text the window's lists offer or `more` holds.
const TypeRow* FindType(std::string_view text, std::span<const std::string_view> more) {
  const TypeRow* row = FindType(text);
  if (row == nullptr) return nullptr;
  const auto listed = [text](std::span<const std::string_view> texts) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  // Having a row is not enough: "qword" has one, yet gives null unless `more` holds it.
  return listed(kOperandTypeTexts) || listed(more) ? row : nullptr;
}

// A constant operand keeps its name slot: the run fills it with the literal.
void ResolveOperand(std::string_view text, OperandKind& kind, std::string& name, int operand,
                    std::span<const std::string_view> more) {
  const TypeRow* row = FindType(text, more);
  // "bool" ends here even when `more` permits it, leaving both kind and name as they were;
  // otherwise the slot would get a kind with an empty name.
  if (row != nullptr && row->operand1Name.empty() && !IsConstant(row->kind)) return;
  if (row == nullptr) return;
  kind = row->kind;
  if (!IsConstant(row->kind)) name = operand == 1 ? row->operand1Name : row->operand2Name;
}

}  // namespace

std::span<const std::string_view> OfferedTexts(Param param) {
  switch (param) {
    case Param::Operand1Type:
    case Param::Operand2Type:
      return kOperandTypeTexts;
    case Param::ResultType:
      return std::span(kOperandTypeTexts).first(kResultTypeCount);
    case Param::Operator:
      return OperatorTexts();
    default:
      return {};
  }
}

OperandKind SizedKind(OperandKind kind, bool charIsSigned) {
  if (kind != OperandKind::Char) return kind;
  return charIsSigned ? OperandKind::SByte : OperandKind::Byte;
}

bool IsConstant(OperandKind kind) {
  return kind == OperandKind::Constant || kind == OperandKind::SignedConstant;
}

bool Unsigned64(OperandKind kind) {
  for (const TypeRow& row : kTypes) {
    if (row.kind == kind) return row.unsigned64;
  }
  return false;
}

bool NamedOnly(OperandKind kind) {
  for (const TypeRow& row : kTypes) {
    if (row.kind == kind) return row.namedOnly;
  }
  return false;
}

// Looks at the whole table, not the offered lists, so "qword" gives Qword even where MatchTypes
// would not accept it.
OperandKind KindOfTypeText(std::string_view text) {
  const TypeRow* row = FindType(text);
  return row != nullptr ? row->kind : OperandKind::None;
}

std::string_view TypeText(OperandKind kind) {
  for (const TypeRow& row : kTypes) {
    if (row.kind == kind) return row.text;
  }
  return {};
}

std::string_view DeclarationKeyword(OperandKind kind) {
  for (const TypeRow& row : kTypes) {
    if (row.kind == kind) return row.keyword;
  }
  return {};
}

OperandKind KindOfKeyword(std::string_view keyword) {
  for (const TypeRow& row : kTypes) {
    // Without the empty check, an empty keyword would match the first row lacking one and return
    // Constant.
    if (!row.keyword.empty() && row.keyword == keyword) return row.kind;
  }
  return OperandKind::None;
}

// The unsigned kinds need the wider parse because a dword reaches 4294967295, beyond a signed
// 32-bit integer. For the constant kinds the answer depends on position, so callers must pass the
// right operand number.
bool RangeUses64BitParse(OperandKind kind, int operand) {
  switch (kind) {
    case OperandKind::Byte:
    case OperandKind::Word:
    case OperandKind::Dword:
    case OperandKind::Char:  // -128 to 255 hold either signedness's values
    case OperandKind::Qword:
    case OperandKind::SQword:
      return true;
    case OperandKind::Constant:
      return operand == 1;
    case OperandKind::SignedConstant:
      return operand == 2;
    default:
      return false;
  }
}

void MatchTypes(RunState& state, std::string_view operand1Type, std::string_view operand2Type,
                std::string_view resultType, std::span<const std::string_view> more) {
  ResolveOperand(operand1Type, state.Operand1Kind, state.Operand1Name, 1, more);
  ResolveOperand(operand2Type, state.Operand2Kind, state.Operand2Name, 2, more);

  const TypeRow* result = FindType(resultType, more);
  // FindType accepts the constants for a result too, as they are in the shared list, so they are
  // turned away here.
  if (result != nullptr && !IsConstant(result->kind)) {
    state.ResultKind = result->kind;
    state.ResultName = result->resultName;
  }
}

void ResolveTypes(RunState& state, RunOutput& output, std::string_view operand1Type,
                  std::string_view operand2Type, std::string_view resultType,
                  std::span<const std::string_view> more) {
  MatchTypes(state, operand1Type, operand2Type, resultType, more);

  // The summary shows the texts as passed, even one that matched nothing and left its slot
  // unchanged. OperatorText is read from the state, so it must be set before this call.
  std::string summary;
  summary.append(resultType).append(" = ").append(operand1Type).append(" ");
  summary.append(state.OperatorText).append(" ").append(operand2Type);
  output.AddInfoLine(summary);
}

}  // namespace exprgen
