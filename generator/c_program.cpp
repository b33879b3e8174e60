#include "generator/c_program.h"

#include <array>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <utility>

#include "generator/c_arithmetic.h"
#include "generator/c_output.h"
#include "generator/error.h"
#include "generator/test_case.h"

namespace exprgen {
namespace {

struct CTypeRow {
  OperandKind kind;
  std::string_view name;
};

constexpr std::array<CTypeRow, 6> kCTypes{{
    {OperandKind::Byte, "uint8_t"},
    {OperandKind::Word, "uint16_t"},
    {OperandKind::Dword, "uint32_t"},
    {OperandKind::SByte, "int8_t"},
    {OperandKind::SWord, "int16_t"},
    {OperandKind::SDword, "int32_t"},
}};

// The texts a C run accepts, in the order an error lists them.
constexpr std::array<std::string_view, 8> kOperandTexts = {
    "byte", "word", "dword", "sbyte", "sword", "sdword", "constant", "signed constant"};
constexpr std::array<std::string_view, 6> kResultTexts = {"byte",  "word",  "dword",
                                                          "sbyte", "sword", "sdword"};
constexpr std::array<std::string_view, 5> kOperators = {"+", "-", "*", "/", "//"};

struct OperatorRow {
  std::string_view text;
  std::string_view c;
};
constexpr std::array<OperatorRow, 5> kCOperators{
    {{"+", "+"}, {"-", "-"}, {"*", "*"}, {"/", "/"}, {"//", "%"}}};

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
std::string LoadByHand(const CpuRow& target) {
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
  CProgram(const RunState& state, RunEnvironment& env, const ProgramSetup& setup)
      : state_(state), env_(env), setup_(setup), cpu_(setup.cpu ? *setup.cpu : CpuOf(kDefaultCpu)) {
    line_.reserve(256);
  }

  void Header() override;
  void Pair(std::int64_t operand1, std::int64_t operand2) override;
  void End() override;
  PairTotal BodyLines(PairTotal pairs) const override;

 private:
  void Lines(std::span<const std::string_view> lines) {
    for (std::string_view line : lines) env_.AddCodeLine(line);
  }
  void Line(std::string_view line) { env_.AddCodeLine(line); }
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
  void WriteAssignment(std::string_view name, OperandKind kind, std::int64_t value);
  void CloseFunction();

  const RunState& state_;
  RunEnvironment& env_;
  ProgramSetup setup_;
  const CpuRow& cpu_;
  std::size_t functions_ = 0;        // in the program being written
  std::size_t pairsInFunction_ = 0;  // 0: none open
  std::string line_;
};

void CProgram::Header() {
  functions_ = 0;
  pairsInFunction_ = 0;
  Line("/* Expression test in C, written by exprgen.");
  Line(" *");
  Line(" * language: c");
  Line(" * cpu: " + std::string(cpu_.name));
  Line(" * type1: " + std::string(TypeText(state_.Operand1Kind)));
  Line(" * type2: " + std::string(TypeText(state_.Operand2Kind)));
  Line(" * result: " + std::string(TypeText(state_.ResultKind)));
  Line(" * operator: " + state_.OperatorText);
  Line(std::string(" * volatile: ") + (setup_.volatileOperands ? "1" : "0"));
  Line(" * pattern: " + std::string(PatternText(setup_.pattern)));
  if (setup_.pattern == Pattern::Random) Line(" * seed: " + std::to_string(setup_.seed));
  Line(" *");
  Line(" * Build it and run it in the simulator, which writes what the program");
  Line(" * printed to PROGRAM.ser:");
  Line(" *   " + ByHand(cpu_.build));
  Line(" *   " + LoadByHand(cpu_));
  Line(" */");
  const COutputCode& output = COutputOf(cpu_.print);
  Lines(output.includes);
  Line("");
  TextLines(cpu_.preamble, true);
  if (output.usesInterface) {
    Line("/* The simulator's interface byte: 'w' and a character append the character");
    Line("   to its output file; 's' stops the simulation. */");
    std::string sif = "#define SIF (*(volatile ";
    if (!cpu_.interfaceSpace.empty()) sif.append(cpu_.interfaceSpace).append(" ");
    Line(sif + "unsigned char *)" + Hex(cpu_.interfaceAddress) + ")");
    Line("");
  }
  if (output.fromTarget) {
    TextLines(cpu_.ownRoutine, true);
  } else {
    Lines(output.routine);
    Line("static void stop(void)");
    Line("{");
    Lines(output.stop);
    Line("}");
    Line("");
  }
  Lines(output.printer);
  Declare(state_.ResultName, state_.ResultKind, false);
  if (!IsConstant(state_.Operand1Kind)) Declare(state_.Operand1Name, state_.Operand1Kind, true);
  if (!IsConstant(state_.Operand2Kind)) Declare(state_.Operand2Name, state_.Operand2Kind, true);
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
  line_.append(CLiteral(value, !CStorageType(kind)->isSigned, cpu_.c)).append(";");
  Line(line_);
}

void CProgram::Pair(std::int64_t operand1, std::int64_t operand2) {
  if (pairsInFunction_ == kPairsPerFunction) CloseFunction();
  if (pairsInFunction_ == 0) {
    Line("static void pairs_" + std::to_string(++functions_) + "(void)");
    Line("{");
  }
  ++pairsInFunction_;

  const OperandKind kind1 = state_.Operand1Kind;
  const OperandKind kind2 = state_.Operand2Kind;
  const std::int64_t value1 = CValueOf(kind1, operand1);
  const std::int64_t value2 = CValueOf(kind2, operand2);
  if (!IsConstant(kind1)) WriteAssignment(state_.Operand1Name, kind1, value1);
  if (!IsConstant(kind2)) WriteAssignment(state_.Operand2Name, kind2, value2);

  const CModel& model = cpu_.c;
  const auto operandText = [&model](OperandKind kind, const std::string& name, std::int64_t value) {
    if (!IsConstant(kind)) return name;
    return CLiteral(value, kind == OperandKind::Constant, model);
  };
  line_.assign("    ").append(state_.ResultName).append(" = ");
  line_.append(operandText(kind1, state_.Operand1Name, value1));
  line_.append(" ").append(COperator(state_.OperatorText)).append(" ");
  line_.append(operandText(kind2, state_.Operand2Name, value2)).append(";");
  Line(line_);

  const std::int64_t expected =
      CExpectedValue(state_.OperatorText, kind1, value1, kind2, value2, state_.ResultKind, cpu_.c)
          .value_or(0);
  line_.assign(kCPrintCall);
  AppendPrintText(line_, state_.OperatorText, value1, value2, expected);
  line_.append("\", ").append(state_.ResultName).append(", ");
  line_.append(std::to_string(HexWidth(expected))).append(");");
  Line(line_);
}

void CProgram::CloseFunction() {
  Line("}");
  Line("");
  pairsInFunction_ = 0;
}

void CProgram::End() {
  if (pairsInFunction_ > 0) CloseFunction();
  const bool returnsInt = COutputOf(cpu_.print).mainReturnsInt;
  Line(returnsInt ? "int main(void)" : "void main(void)");
  Line("{");
  Line("    start();");
  // Whatever the port sent before the program's first line stands on a line of its own.
  Line("    put_text(\"\\r\\n\");");
  for (std::size_t f = 1; f <= functions_; ++f) Line("    pairs_" + std::to_string(f) + "();");
  Line("    stop();");
  if (returnsInt) Line("    return 0;");
  Line("}");
}

PairTotal CProgram::BodyLines(PairTotal pairs) const {
  const PairTotal perPair =
      2 + (IsConstant(state_.Operand1Kind) ? 0 : 1) + (IsConstant(state_.Operand2Kind) ? 0 : 1);
  const PairTotal functions = (pairs + kPairsPerFunction - 1) / kPairsPerFunction;
  // Each function: its name, braces and a blank line; main: 6 lines, a call
  // each, and its return.
  const PairTotal mainEnd = COutputOf(cpu_.print).mainReturnsInt ? 1 : 0;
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
  const std::int64_t intHighest = (std::int64_t{1} << (model.intBits - 1)) - 1;
  if (isUnsigned) return std::to_string(value) + (value <= 2 * intHighest + 1 ? "U" : "UL");
  const char* suffix = value >= -intHighest - 1 && value <= intHighest ? "" : "L";
  // The lowest int or long: its digits alone name a value the type does not hold.
  if (value == -intHighest - 1 || value == -2147483648LL)
    return "(" + std::to_string(value + 1) + suffix + " - 1)";
  return std::to_string(value) + suffix;
}

std::string_view COperator(std::string_view op) {
  for (const OperatorRow& row : kCOperators) {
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
                 std::string_view op, std::string_view cpu) {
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
  if (CpuOfText(cpu) == nullptr) {
    std::string targets;
    for (const CpuRow* row : AllTargets())
      targets.append(targets.empty() ? "" : ", ").append(row->name);
    throw ParameterError("'" + std::string(cpu) + "' is not a target C programs are written for (" +
                         targets + ")");
  }
}

std::unique_ptr<ProgramText> MakeCProgram(const RunState& state, RunEnvironment& env,
                                          const ProgramSetup& setup) {
  return std::make_unique<CProgram>(state, env, setup);
}

}  // namespace exprgen
