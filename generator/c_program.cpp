#include "generator/c_program.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "generator/c_arithmetic.h"
#include "generator/c_output.h"
#include "generator/error.h"
#include "generator/operator.h"
#include "generator/test_case.h"

namespace exprgen {
namespace {

struct CTypeRow {
  OperandKind kind;
  std::string_view name;
};

constexpr std::array<CTypeRow, 10> kCTypes{{
    {OperandKind::Byte, "uint8_t"},
    {OperandKind::Word, "uint16_t"},
    {OperandKind::Dword, "uint32_t"},
    {OperandKind::SByte, "int8_t"},
    {OperandKind::SWord, "int16_t"},
    {OperandKind::SDword, "int32_t"},
    {OperandKind::Bool, "_Bool"},
    {OperandKind::Char, "char"},
    {OperandKind::Qword, "uint64_t"},
    {OperandKind::SQword, "int64_t"},
}};

// The texts a C run accepts, in the order an error lists them.
// Plain char is a type of its own: compilers take other paths for it than
// for the signed or unsigned char it stands for.
// The 64-bit types are refused on a target whose compiler has none (language.cpp).
constexpr std::array<std::string_view, 11> kOperandTexts = {
    "byte", "word",  "dword", "sbyte", "sword", "sdword", "constant", "signed constant",
    "char", "qword", "sqword"};
constexpr std::array<std::string_view, 10> kResultTexts = {
    "byte", "word", "dword", "sbyte", "sword", "sdword", "bool", "char", "qword", "sqword"};

// The operators C programs offer (operator.h), in the order their lists
// show them, and how C writes each; a unary one stands before its operand.
struct CSpelling {
  std::string_view text;
  std::string_view c;
};
constexpr std::array<CSpelling, 21> kCOperators{
    {{"+", "+"}, {"-", "-"},   {"*", "*"},   {"/", "/"},   {"//", "%"},  {"&", "&"}, {"|", "|"},
     {"^", "^"}, {"<<", "<<"}, {">>", ">>"}, {"==", "=="}, {"!=", "!="}, {"<", "<"}, {"<=", "<="},
     {">", ">"}, {">=", ">="}, {"&&", "&&"}, {"||", "||"}, {"~", "~"},   {"!", "!"}, {"neg", "-"}}};

constexpr std::array<std::string_view, kCOperators.size()> COperatorTexts() {
  std::array<std::string_view, kCOperators.size()> texts{};
  for (std::size_t i = 0; i < kCOperators.size(); ++i) texts[i] = kCOperators[i].text;
  return texts;
}
constexpr std::array<std::string_view, kCOperators.size()> kOperators = COperatorTexts();

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
  return text;
}

// A recipe's command as a person types it for a program called PROGRAM.
std::string ByHand(std::string_view command) {
  std::string text(command);
  for (const auto& [placeholder, value] :
       {std::pair{"{program}", "PROGRAM.c"}, std::pair{"{stem}", "PROGRAM"},
        std::pair{"{dir}", "."}, std::pair{"{part}", "1"}}) {
    const std::string_view name = placeholder;
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
      text.replace(at, name.size(), value);
  }
  return text;
}

// The load command as a shell runs it: its input given with printf, its
// output into PROGRAM.ser when that is where the capture comes from.
std::string LoadByHand(const TargetRow& target) {
  std::string line = ByHand(target.load);
  if (!target.loadInput.empty()) {
    std::string input;
    for (char c : target.loadInput) input += c == '\n' ? std::string("\\n") : std::string(1, c);
    line = "printf '" + input + "' | " + line;
  }
  if (target.captureFile.empty()) line += " > PROGRAM.ser";
  return line;
}

std::string ListText(std::span<const std::string_view> texts) {
  std::string list;
  for (std::string_view text : texts) {
    if (!list.empty()) list.append(", ");
    list.append(text);
  }
  return list;
}

template <std::size_t N>
bool Holds(const std::array<std::string_view, N>& texts, std::string_view text) {
  for (std::string_view t : texts) {
    if (t == text) return true;
  }
  return false;
}

class CProgram final : public ProgramText {
 public:
  CProgram(const RunState& state, RunOutput& output, const ProgramSetup& setup)
      : state_(state),
        output_(output),
        setup_(setup),
        target_(setup.target ? *setup.target : DefaultTarget()) {
    line_.reserve(256);
  }

  void Header() override;
  void Pair(std::int64_t operand1, std::int64_t operand2) override;
  void End() override;
  PairTotal BodyLines(PairTotal pairs) const override;

 private:
  void Lines(std::span<const std::string_view> lines) {
    for (std::string_view line : lines) output_.AddCodeLine(line);
  }
  void Line(std::string_view line) { output_.AddCodeLine(line); }
  // A text of lines each ended by '\n' (a target's own C), and a blank line
  // after it when asked.
  void TextLines(std::string_view text, bool blankAfter) {
    if (text.empty()) return;
    while (!text.empty()) {
      const std::size_t end = std::min(text.find('\n'), text.size());
      std::string_view line = text.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      Line(line);
      text.remove_prefix(std::min(end + 1, text.size()));
    }
    if (blankAfter) Line("");
  }
  void Declare(std::string_view name, OperandKind kind, bool isOperand);
  // A variable operand 2: a unary operator has none.
  bool UsesOperand2() const { return !unary_ && !IsConstant(state_.Operand2Kind) && !IsLiteral(2); }
  // The operand written in place as a typed literal: its kind is a
  // variable's, but the program has no variable of it.
  bool IsLiteral(int operand) const { return setup_.literalOperand == operand; }
  bool UsesOperand1() const { return !IsConstant(state_.Operand1Kind) && !IsLiteral(1); }
  void WriteAssignment(std::string_view name, OperandKind kind, std::int64_t value);
  // "<result> = <operand 1> <op> <operand 2>;" of the values, after the indent.
  void AppendExpression(std::string_view indent, std::int64_t value1, std::int64_t value2);
  // "<result>, <digits>);": a print line's tail, its result at its type's full width.
  void AppendPrintTail();
  // Which of a line's values are a qword's bits.
  UnsignedValues Reading() const {
    return {Unsigned64(state_.Operand1Kind), !unary_ && Unsigned64(state_.Operand2Kind),
            Unsigned64(state_.ResultKind)};
  }
  // The value a pair's line says it should be.
  std::int64_t Expected(std::int64_t value1, std::int64_t value2) const;
  void CloseFunction();
  bool InTable() const { return form_.pairsInTable; }
  void AddRow(std::int64_t value1, std::int64_t value2);
  void EndTable();

  const RunState& state_;
  RunOutput& output_;
  ProgramSetup setup_;
  const TargetRow& target_;
  const ProgramForm& form_ = setup_.form ? *setup_.form : DefaultForm();
  // Looked up once: every pair asks it.  nullptr for a text that names no operator.
  const OperatorRow* operator_ = FindOperator(state_.OperatorText);
  bool unary_ = operator_ != nullptr && operator_->Unary();
  std::size_t functions_ = 0;        // in the program being written
  std::size_t pairsInFunction_ = 0;  // 0: none open
  // The table form's rows, "{<operand 1>, <operand 2>, " and the text, until
  // the end: its row type's text is as long as the longest.
  std::vector<std::pair<std::string, std::string>> rows_;
  std::size_t longestText_ = 0;
  std::string line_;
};

void CProgram::Header() {
  functions_ = 0;
  pairsInFunction_ = 0;
  rows_.clear();
  longestText_ = 0;
  const auto key = [this](std::string_view key, std::string_view value) {
    line_.assign(key).append(value);
    Line(line_);
  };
  Line(std::string(kCHeaderOpening) + ", written by exprgen.");
  Line(" *");
  Line(" * language: c");
  key(kCpuKey, target_.name);
  key(kType1Key, TypeText(state_.Operand1Kind));
  key(kType2Key, TypeText(state_.Operand2Kind));
  key(kResultKey, TypeText(state_.ResultKind));
  key(kOperatorKey, state_.OperatorText);
  key(kVolatileKey, setup_.volatileOperands ? "1" : "0");
  // Only when asked: a program without literals keeps the lines it always had.
  if (setup_.literalOperand != 0) key(kLiteralKey, std::to_string(setup_.literalOperand));
  key(kFormKey, form_.name);
  key(kPatternKey, PatternText(setup_.pattern));
  if (setup_.pattern == Pattern::Random) key(kSeedKey, std::to_string(setup_.seed));
  Line(" *");
  Line(" * Build it and run it in the simulator, which writes what the program");
  Line(" * printed to PROGRAM.ser:");
  Line(" *   " + ByHand(target_.build));
  Line(" *   " + LoadByHand(target_));
  Line(kCHeaderClosing);
  const COutputCode& output = COutputOf(target_.print);
  Lines(output.includes);
  Line("");
  TextLines(target_.preamble, true);
  if (output.usesInterface) {
    Line("/* The simulator's interface byte: 'w' and a character append the character");
    Line("   to its output file; 's' stops the simulation. */");
    std::string sif = "#define SIF (*(volatile ";
    if (!target_.interfaceSpace.empty()) sif.append(target_.interfaceSpace).append(" ");
    Line(sif + "unsigned char *)" + Hex(target_.interfaceAddress) + ")");
    Line("");
  }
  if (output.fromTarget) {
    TextLines(target_.ownRoutine, true);
  } else {
    Lines(output.routine);
    Line("static void stop(void)");
    Line("{");
    Lines(output.stop);
    Line("}");
    Line("");
  }
  const bool wideResult = CStorageType(state_.ResultKind).value_or(CType{}).bits == 64;
  Lines(wideResult ? output.printer64 : output.printer);
  Declare(state_.ResultName, state_.ResultKind, false);
  if (UsesOperand1()) Declare(state_.Operand1Name, state_.Operand1Kind, true);
  if (UsesOperand2()) Declare(state_.Operand2Name, state_.Operand2Kind, true);
  Line("");
}

void CProgram::Declare(std::string_view name, OperandKind kind, bool isOperand) {
  line_.clear();
  if (isOperand && setup_.volatileOperands) line_.append("volatile ");
  line_.append(CTypeName(kind)).append(" ").append(name).append(";");
  Line(line_);
}

void CProgram::WriteAssignment(std::string_view name, OperandKind kind, std::int64_t value) {
  line_.assign("    ").append(name).append(" = ");
  line_.append(CLiteral(value, !CStorageType(kind, target_.c)->isSigned, target_.c)).append(";");
  Line(line_);
}

void CProgram::AppendExpression(std::string_view indent, std::int64_t value1, std::int64_t value2) {
  const OperandKind kind1 = state_.Operand1Kind;
  const OperandKind kind2 = state_.Operand2Kind;
  const CModel& model = target_.c;
  const auto operandText = [this, &model](int operand, OperandKind kind, const std::string& name,
                                          std::int64_t value) {
    if (IsLiteral(operand)) return CTypedLiteral(value, kind, model);
    if (!IsConstant(kind)) return name;
    return CLiteral(value, kind == OperandKind::Constant, model);
  };
  line_.assign(indent).append(state_.ResultName).append(" = ");
  if (unary_) {
    // A literal in parentheses: "-(5)" is no decrement, and "-(-5)" no "--".
    line_.append(COperator(state_.OperatorText));
    if (IsConstant(kind1)) line_.append("(");
    line_.append(operandText(1, kind1, state_.Operand1Name, value1));
    if (IsConstant(kind1)) line_.append(")");
  } else {
    line_.append(operandText(1, kind1, state_.Operand1Name, value1));
    line_.append(" ").append(COperator(state_.OperatorText)).append(" ");
    line_.append(operandText(2, kind2, state_.Operand2Name, value2));
  }
  line_.append(";");
}

void CProgram::AppendPrintTail() {
  // The result at its type's full width: digits as few as the expected
  // value's would hide wrong high bits (a quotient of 0 stored as $FF00).
  line_.append(state_.ResultName).append(", ");
  // Whole bytes: a _Bool prints the byte it is kept in.
  const int bits = CStorageType(state_.ResultKind).value_or(CType{}).bits;
  line_.append(std::to_string((bits + 7) / 8 * 2));
  line_.append(");");
}

void CProgram::Pair(std::int64_t operand1, std::int64_t operand2) {
  const OperandKind kind1 = state_.Operand1Kind;
  const OperandKind kind2 = state_.Operand2Kind;
  const std::int64_t value1 = CValueOf(kind1, operand1, target_.c);
  const std::int64_t value2 = CValueOf(kind2, operand2, target_.c);
  if (InTable()) {
    AddRow(value1, value2);
    return;
  }
  if (pairsInFunction_ == kPairsPerFunction) CloseFunction();
  if (pairsInFunction_ == 0) {
    Line("static void pairs_" + std::to_string(++functions_) + "(void)");
    Line("{");
  }
  ++pairsInFunction_;

  if (UsesOperand1()) WriteAssignment(state_.Operand1Name, kind1, value1);
  if (UsesOperand2()) WriteAssignment(state_.Operand2Name, kind2, value2);
  AppendExpression("    ", value1, value2);
  Line(line_);

  line_.assign(kCPrintCall);
  AppendPrintText(line_, state_.OperatorText, value1, value2, Expected(value1, value2), Reading());
  line_.append(kCPrintTextEnd);
  AppendPrintTail();
  Line(line_);
}

std::int64_t CProgram::Expected(std::int64_t value1, std::int64_t value2) const {
  if (operator_ == nullptr) return 0;
  return CExpectedValue(*operator_, state_.Operand1Kind, value1, state_.Operand2Kind, value2,
                        state_.ResultKind, target_.c)
      .value_or(0);
}

void CProgram::AddRow(std::int64_t value1, std::int64_t value2) {
  std::string operands = "    {";
  for (const auto& [kind, value, written] :
       {std::tuple{state_.Operand1Kind, value1, true},
        std::tuple{state_.Operand2Kind, value2, UsesOperand2()}}) {
    if (!written) continue;
    operands.append(CLiteral(value, !CStorageType(kind, target_.c)->isSigned, target_.c))
        .append(", ");
  }
  std::string text;
  AppendPrintText(text, state_.OperatorText, value1, value2, Expected(value1, value2), Reading());
  longestText_ = std::max(longestText_, text.size());
  rows_.emplace_back(std::move(operands), std::move(text));
}

// The row type, the loop and the table, written once the longest text is
// known; a program whose pairs were all left out has none of them.
void CProgram::EndTable() {
  if (rows_.empty()) return;
  const COutputCode& output = COutputOf(target_.print);
  std::string space = "const ";
  if (!output.tableSpace.empty()) space.append(output.tableSpace).append(" ");
  Line("/* A pair of the table: its operands and the text of its line. */");
  Line("struct pair_row {");
  Line("    " + std::string(CTypeName(state_.Operand1Kind)) + " operand1;");
  if (UsesOperand2()) Line("    " + std::string(CTypeName(state_.Operand2Kind)) + " operand2;");
  Line("    char text[" + std::to_string(longestText_ + 1) + "];");
  Line("};");
  Line("");
  Line("/* The table's pairs in turn: the operands into the volatile variables,");
  Line("   then the expression and its line as the unrolled form writes them. */");
  Line("static void run_pairs(" + space + "struct pair_row *row, unsigned int count)");
  Line("{");
  Line("    for (; count != 0; --count, ++row) {");
  Line("        " + state_.Operand1Name + " = row->operand1;");
  if (UsesOperand2()) Line("        " + state_.Operand2Name + " = row->operand2;");
  AppendExpression("        ", 0, 0);
  Line(line_);
  line_.assign("        ").append(output.tablePrint).append(kCTableText);
  AppendPrintTail();
  Line(line_);
  Line("    }");
  Line("}");
  Line("");
  Line("static " + space + "struct pair_row pairs[] = {");
  for (const auto& [operands, text] : rows_) {
    line_.assign(operands).append("\"").append(text).append("\"},");
    Line(line_);
  }
  Line("};");
  Line("");
}

void CProgram::CloseFunction() {
  Line("}");
  Line("");
  pairsInFunction_ = 0;
}

void CProgram::End() {
  if (pairsInFunction_ > 0) CloseFunction();
  EndTable();
  const bool returnsInt = COutputOf(target_.print).mainReturnsInt;
  Line(returnsInt ? "int main(void)" : "void main(void)");
  Line("{");
  Line("    start();");
  // Whatever the port sent before the program's first line stands on a line of its own.
  Line("    put_text(\"\\r\\n\");");
  for (std::size_t f = 1; f <= functions_; ++f) Line("    pairs_" + std::to_string(f) + "();");
  if (!rows_.empty()) Line("    run_pairs(pairs, sizeof pairs / sizeof pairs[0]);");
  Line("    stop();");
  if (returnsInt) Line("    return 0;");
  Line("}");
}

PairTotal CProgram::BodyLines(PairTotal pairs) const {
  const PairTotal mainEnd = COutputOf(target_.print).mainReturnsInt ? 1 : 0;
  if (InTable()) {
    // A row each; the row type, the loop and the table's braces, each
    // with a line per operand in the first two; main with its one call.
    const PairTotal operands = UsesOperand2() ? 2 : 1;
    return pairs == 0 ? 6 + mainEnd : pairs + 18 + 2 * operands + 7 + mainEnd;
  }
  const PairTotal perPair = 2 + (UsesOperand1() ? 1 : 0) + (UsesOperand2() ? 1 : 0);
  const PairTotal functions = (pairs + kPairsPerFunction - 1) / kPairsPerFunction;
  // Each function: its name, braces and a blank line; main: 6 lines, a call
  // each, and its return.
  return pairs * perPair + functions * 5 + 6 + mainEnd;
}

}  // namespace

std::string_view CTypeName(OperandKind kind) {
  for (const CTypeRow& row : kCTypes) {
    if (row.kind == kind) return row.name;
  }
  return {};
}

OperandKind KindOfCTypeName(std::string_view name) {
  for (const CTypeRow& row : kCTypes) {
    if (row.name == name) return row.kind;
  }
  return OperandKind::None;
}

std::string CLiteral(std::int64_t value, bool isUnsigned) {
  return CLiteral(value, isUnsigned, kSmallCoreC);
}

std::string CLiteral(std::int64_t value, bool isUnsigned, const CModel& model) {
  // Unsigned arithmetic: a target's long may be 64 bits, whose highest value
  // is the most an int64_t holds.
  const auto unsignedMost = [](int bits) {
    return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  };
  const auto intHighest = static_cast<std::int64_t>(unsignedMost(model.intBits) >> 1);
  const auto longHighest = static_cast<std::int64_t>(unsignedMost(model.longBits) >> 1);
  if (isUnsigned) {
    // A value past unsigned long is a qword's, held as its bits.
    const auto bits = static_cast<std::uint64_t>(value);
    if (value < 0 || bits > unsignedMost(model.longBits)) return std::to_string(bits) + "ULL";
    return std::to_string(value) + (bits <= unsignedMost(model.intBits) ? "U" : "UL");
  }
  if (value < -longHighest - 1 || value > longHighest) {
    if (value == INT64_MIN) return "(-9223372036854775807LL - 1)";
    return std::to_string(value) + "LL";
  }
  const char* suffix = value >= -intHighest - 1 && value <= intHighest ? "" : "L";
  // The lowest int or long: its digits alone name a value the type does not hold.
  if (value == -intHighest - 1 || value == -2147483648LL)
    return "(" + std::to_string(value + 1) + suffix + " - 1)";
  return std::to_string(value) + suffix;
}

std::string CTypedLiteral(std::int64_t value, OperandKind kind, const CModel& model) {
  const std::optional<CType> type = CStorageType(kind, model);
  return "(" + std::string(CTypeName(kind)) + ")" +
         CLiteral(value, type.has_value() && !type->isSigned, model);
}

std::string_view COperator(std::string_view op) {
  for (const CSpelling& row : kCOperators) {
    if (row.text == op) return row.c;
  }
  return {};
}

std::span<const std::string_view> COfferedTexts(Param param) {
  switch (param) {
    case Param::Operand1Type:
    case Param::Operand2Type:
      return kOperandTexts;
    case Param::ResultType:
      return kResultTexts;
    case Param::Operator:
      return kOperators;
    default:
      return {};
  }
}

void CheckCTexts(std::string_view type1, std::string_view type2, std::string_view result,
                 std::string_view op) {
  for (std::string_view type : {type1, type2, result}) {
    if (type == "float") throw ParameterError("float is not offered for C");
  }
  for (std::string_view type : {type1, type2}) {
    if (!Holds(kOperandTexts, type)) {
      throw ParameterError("'" + std::string(type) + "' is not a type C programs offer (" +
                           ListText(kOperandTexts) + ")");
    }
  }
  if (!Holds(kResultTexts, result)) {
    throw ParameterError("'" + std::string(result) + "' is not a result type C programs offer (" +
                         ListText(kResultTexts) + ")");
  }
  if (!Holds(kOperators, op)) {
    throw ParameterError("'" + std::string(op) + "' is not an operator C programs offer (" +
                         ListText(kOperators) + ")");
  }
}

// A C program's header reads nothing while it is written.
std::unique_ptr<ProgramText> MakeCProgram(const RunState& state, RunParameters&, RunOutput& output,
                                          const ProgramSetup& setup) {
  return std::make_unique<CProgram>(state, output, setup);
}

}  // namespace exprgen

namespace exprgen {

PrintTail CPrintTail(std::string_view tail) {
  PrintTail read;
  const std::size_t comma = tail.find(", ");
  read.result = tail.substr(0, comma);
  if (comma != std::string_view::npos) tail.remove_prefix(comma + 2);
  // 2 to 8 digits, or 16 for a 64-bit result.
  for (std::size_t at = 0; at < tail.size() && at < 2 && tail[at] >= '0' && tail[at] <= '9'; ++at)
    read.digits = read.digits * 10 + (tail[at] - '0');
  return read;
}

std::optional<Declared> CDeclaration(std::string_view line) {
  if (!line.ends_with(';')) return std::nullopt;
  line.remove_suffix(1);
  if (line.starts_with("volatile ")) line.remove_prefix(9);
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const OperandKind kind = KindOfCTypeName(line.substr(0, blank));
  const std::string_view name = line.substr(blank + 1);
  if (kind == OperandKind::None || name.empty() || name.find(' ') != std::string_view::npos) {
    return std::nullopt;
  }
  return Declared{name, kind};
}

namespace {

// Where the operand at the start of text ends: a name or literal ends at a
// blank; a parenthesised literal at its closing parenthesis, and a cast
// ("(int16_t)") is followed by the literal it types.
std::size_t OperandEnd(std::string_view text) {
  std::size_t at = 0;
  if (text.starts_with('(')) {
    const std::size_t close = text.find(')');
    if (close == std::string_view::npos) return text.size();
    if (KindOfCTypeName(text.substr(1, close - 1)) == OperandKind::None) return close + 1;
    at = close + 1;
    if (at < text.size() && text[at] == '(') {
      const std::size_t literalClose = text.find(')', at);
      return literalClose == std::string_view::npos ? text.size() : literalClose + 1;
    }
  }
  return std::min(text.find(' ', at), text.size());
}

}  // namespace

std::pair<std::string_view, std::string_view> COperands(std::string_view expression) {
  if (expression.ends_with(';')) expression.remove_suffix(1);
  // A unary operator and its one operand: a name or a literal in parentheses.
  if (expression.size() > 1 &&
      (expression[0] == '~' || expression[0] == '!' || expression[0] == '-')) {
    const char next = expression[1];
    if (next == '(' || next == '_' || (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z'))
      return {expression.substr(1), {}};
  }
  // "<operand 1> <op> <operand 2>": the operator is one word between blanks.
  const std::size_t end1 = OperandEnd(expression);
  const std::string_view name1 = expression.substr(0, end1);
  std::string_view rest = expression.substr(end1);
  if (rest.starts_with(' ')) rest.remove_prefix(1);
  const std::size_t blank = rest.find(' ');
  const std::string_view name2 =
      blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
  return {name1, name2};
}

OperandKind CLiteralKind(std::string_view text) {
  // A typed literal has its cast's kind.
  if (text.starts_with('(')) {
    const std::size_t close = text.find(')');
    if (close != std::string_view::npos && close + 1 < text.size()) {
      const OperandKind cast = KindOfCTypeName(text.substr(1, close - 1));
      if (cast != OperandKind::None) return cast;
    }
  }
  if (text.empty() || !(text[0] == '(' || text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) {
    return OperandKind::None;
  }
  return text.find('U') != std::string_view::npos ? OperandKind::Constant
                                                  : OperandKind::SignedConstant;
}

}  // namespace exprgen
