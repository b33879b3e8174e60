#include "generator/c_program.h"

#include <array>
#include <cstdio>
#include <initializer_list>
#include <span>

#include "generator/c_arithmetic.h"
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

// The operators C programs offer (operator.h), in the order their lists
// show them, and how C writes each.
struct CSpelling {
  std::string_view text;
  std::string_view c;
};
constexpr std::array<CSpelling, 5> kCOperators{
    {{"+", "+"}, {"-", "-"}, {"*", "*"}, {"/", "/"}, {"//", "%"}}};

constexpr std::array<std::string_view, kCOperators.size()> COperatorTexts() {
  std::array<std::string_view, kCOperators.size()> texts{};
  for (std::size_t i = 0; i < kCOperators.size(); ++i) texts[i] = kCOperators[i].text;
  return texts;
}
constexpr std::array<std::string_view, kCOperators.size()> kOperators = COperatorTexts();

// How a core's characters leave it, as C: the lines before the shared
// printer (the output routine and its set-up), and the stop's body.
struct OutputCode {
  CpuOutput output;
  std::span<const std::string_view> includes;
  std::span<const std::string_view> routine;  // put_char and start
  std::span<const std::string_view> beforeStop;
};

constexpr std::array<std::string_view, 1> kNoIncludes = {"#include <stdint.h>"};
constexpr std::array<std::string_view, 2> k8051Includes = {"#include <stdint.h>",
                                                           "#include <8051.h>"};

constexpr std::array<std::string_view, 10> kInterfaceRoutine = {
    "static void put_char(char c)",
    "{",
    "    SIF = 'w';",
    "    SIF = c;",
    "}",
    "",
    "static void start(void)",
    "{",
    "}",
    "",
};

constexpr std::array<std::string_view, 22> kUart0Routine = {
    "static void put_char(char c)",
    "{",
    "    while (!TI)",
    "        ;",
    "    TI = 0;",
    "    SBUF = c;",
    "}",
    "",
    "/* UART0 in mode 1 at 57,600 baud: timer 1 in mode 2 reloading 0xFF with",
    "   SMOD set, from the 11.0592 MHz clock.  TI set once so that the first",
    "   character need not wait. */",
    "static void start(void)",
    "{",
    "    SCON = 0x50;",
    "    TMOD = 0x20;",
    "    PCON |= 0x80;",
    "    TH1 = 0xFF;",
    "    TL1 = 0xFF;",
    "    TR1 = 1;",
    "    TI = 1;",
    "}",
    "",
};
constexpr std::array<std::string_view, 2> kUart0BeforeStop = {"    while (!TI)", "        ;"};

constexpr std::array<std::string_view, 24> kUart1Routine = {
    "#define UART1_SR (*(volatile unsigned char *)0x5230)",
    "#define UART1_DR (*(volatile unsigned char *)0x5231)",
    "#define UART1_BRR1 (*(volatile unsigned char *)0x5232)",
    "#define UART1_BRR2 (*(volatile unsigned char *)0x5233)",
    "#define UART1_CR2 (*(volatile unsigned char *)0x5235)",
    "#define UART1_TC 0x40",
    "",
    "/* Waits for transmission complete, not for an empty data register: the",
    "   simulator loses characters written on an empty register alone. */",
    "static void put_char(char c)",
    "{",
    "    while (!(UART1_SR & UART1_TC))",
    "        ;",
    "    UART1_DR = c;",
    "}",
    "",
    "/* UART1 at 125,000 baud from the 2 MHz clock after reset; transmitter on. */",
    "static void start(void)",
    "{",
    "    UART1_BRR2 = 0x00;",
    "    UART1_BRR1 = 0x01;",
    "    UART1_CR2 = 0x08;",
    "}",
    "",
};
constexpr std::array<std::string_view, 2> kUart1BeforeStop = {"    while (!(UART1_SR & UART1_TC))",
                                                              "        ;"};

constexpr std::array<OutputCode, 3> kOutputs{{
    {CpuOutput::SimulatorInterface, kNoIncludes, kInterfaceRoutine, {}},
    {CpuOutput::Uart0, k8051Includes, kUart0Routine, kUart0BeforeStop},
    {CpuOutput::Uart1, kNoIncludes, kUart1Routine, kUart1BeforeStop},
}};

const OutputCode& OutputOf(CpuOutput output) {
  for (const OutputCode& code : kOutputs) {
    if (code.output == output) return code;
  }
  return kOutputs[0];
}

constexpr std::array<std::string_view, 24> kPrinter = {
    "static void put_text(const char *text)",
    "{",
    "    while (*text)",
    "        put_char(*text++);",
    "}",
    "",
    "/* The low digits of a value in upper-case hexadecimal. */",
    "static void put_hex(uint32_t value, unsigned char digits)",
    "{",
    "    while (digits) {",
    "        --digits;",
    "        put_char(\"0123456789ABCDEF\"[(unsigned char)(value >> (4 * digits)) & 15]);",
    "    }",
    "}",
    "",
    "/* One pair's line: its text, the result in as many digits as the",
    "   expected value has (a signed result sign-extended), a line end. */",
    "static void print_result(const char *text, uint32_t value, unsigned char digits)",
    "{",
    "    put_text(text);",
    "    put_hex(value, digits);",
    "    put_text(\"\\r\\n\");",
    "}",
    "",
};

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
  return text;
}

// "sdcc -mz80 PROGRAM.c", with the core's extra words.
std::string BuildCommand(const CpuRow& cpu) {
  std::string command = "sdcc -m";
  command.append(cpu.name);
  if (!cpu.buildArgs.empty()) command.append(" ").append(cpu.buildArgs);
  return command + " PROGRAM.c";
}

std::string LoadCommand(const CpuRow& cpu) {
  std::string args(cpu.simulatorArgs);
  for (std::size_t at = args.find("{stem}"); at != std::string::npos; at = args.find("{stem}")) {
    args.replace(at, 6, "PROGRAM");
  }
  return "printf 'run\\nquit\\n' | " + std::string(cpu.simulator) + " " + args + " PROGRAM.ihx";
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
        cpu_(setup.cpu ? *setup.cpu : CpuOf(kDefaultCpu)) {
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
  void Declare(std::string_view name, OperandKind kind, bool isOperand);
  void WriteAssignment(std::string_view name, OperandKind kind, std::int64_t value);
  void CloseFunction();

  const RunState& state_;
  RunOutput& output_;
  ProgramSetup setup_;
  const CpuRow& cpu_;
  std::size_t functions_ = 0;        // in the program being written
  std::size_t pairsInFunction_ = 0;  // 0: none open
  std::string line_;
};

void CProgram::Header() {
  functions_ = 0;
  pairsInFunction_ = 0;
  const auto key = [this](std::string_view key, std::string_view value) {
    line_.assign(key).append(value);
    Line(line_);
  };
  Line(std::string(kCHeaderOpening) + ", written by exprgen.");
  Line(" *");
  Line(" * language: c");
  key(kCpuKey, cpu_.name);
  key(kType1Key, TypeText(state_.Operand1Kind));
  key(kType2Key, TypeText(state_.Operand2Kind));
  key(kResultKey, TypeText(state_.ResultKind));
  key(kOperatorKey, state_.OperatorText);
  key(kVolatileKey, setup_.volatileOperands ? "1" : "0");
  key(kPatternKey, PatternText(setup_.pattern));
  if (setup_.pattern == Pattern::Random) key(kSeedKey, std::to_string(setup_.seed));
  Line(" *");
  Line(" * Build it and run it in the simulator, which writes what the program");
  Line(" * printed to PROGRAM.ser:");
  Line(" *   " + BuildCommand(cpu_));
  Line(" *   " + LoadCommand(cpu_));
  Line(kCHeaderClosing);
  const OutputCode& output = OutputOf(cpu_.output);
  Lines(output.includes);
  Line("");
  Line("/* The simulator's interface byte: 'w' and a character append the character");
  Line("   to its output file; 's' stops the simulation. */");
  std::string sif = "#define SIF (*(volatile ";
  if (!cpu_.interfaceSpace.empty()) sif.append(cpu_.interfaceSpace).append(" ");
  Line(sif + "unsigned char *)" + Hex(cpu_.interfaceAddress) + ")");
  Line("");
  Lines(output.routine);
  Line("static void stop(void)");
  Line("{");
  Lines(output.beforeStop);
  Line("    SIF = 's';");
  Line("}");
  Line("");
  Lines(kPrinter);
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
  line_.append(CLiteral(value, !CStorageType(kind)->isSigned)).append(";");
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

  const auto operandText = [](OperandKind kind, const std::string& name, std::int64_t value) {
    if (!IsConstant(kind)) return name;
    return CLiteral(value, kind == OperandKind::Constant);
  };
  line_.assign("    ").append(state_.ResultName).append(" = ");
  line_.append(operandText(kind1, state_.Operand1Name, value1));
  line_.append(" ").append(COperator(state_.OperatorText)).append(" ");
  line_.append(operandText(kind2, state_.Operand2Name, value2)).append(";");
  Line(line_);

  const std::int64_t expected =
      CExpectedValue(state_.OperatorText, kind1, value1, kind2, value2, state_.ResultKind)
          .value_or(0);
  line_.assign(kCPrintCall);
  AppendPrintText(line_, state_.OperatorText, value1, value2, expected);
  line_.append(kCPrintTextEnd).append(state_.ResultName).append(", ");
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
  Line("void main(void)");
  Line("{");
  Line("    start();");
  // Whatever the port sent before the program's first line stands on a line of its own.
  Line("    put_text(\"\\r\\n\");");
  for (std::size_t f = 1; f <= functions_; ++f) Line("    pairs_" + std::to_string(f) + "();");
  Line("    stop();");
  Line("}");
}

PairTotal CProgram::BodyLines(PairTotal pairs) const {
  const PairTotal perPair =
      2 + (IsConstant(state_.Operand1Kind) ? 0 : 1) + (IsConstant(state_.Operand2Kind) ? 0 : 1);
  const PairTotal functions = (pairs + kPairsPerFunction - 1) / kPairsPerFunction;
  // Each function: its name, braces and a blank line; main: 6 lines and a call each.
  return pairs * perPair + functions * 5 + 6;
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
  if (isUnsigned) return std::to_string(value) + (value <= 0xFFFF ? "U" : "UL");
  if (value == -32768) return "(-32767 - 1)";
  if (value == -2147483648LL) return "(-2147483647L - 1)";
  return std::to_string(value) + (value >= -32768 && value <= 32767 ? "" : "L");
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
  if (!tail.empty() && tail[0] >= '0' && tail[0] <= '9') read.digits = tail[0] - '0';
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

std::pair<std::string_view, std::string_view> COperands(std::string_view expression) {
  if (expression.ends_with(';')) expression.remove_suffix(1);
  std::size_t end1 = expression.find(' ');
  if (expression.starts_with('(')) {
    end1 = expression.find(')');
    if (end1 != std::string_view::npos) ++end1;
  }
  const std::string_view name1 = expression.substr(0, end1);
  std::size_t begin2 = expression.rfind(' ');
  if (begin2 != std::string_view::npos) ++begin2;
  if (expression.ends_with(')')) begin2 = expression.rfind('(');
  const std::string_view name2 =
      begin2 == std::string_view::npos ? std::string_view{} : expression.substr(begin2);
  return {name1, name2};
}

OperandKind CLiteralKind(std::string_view text) {
  if (text.empty() || !(text[0] == '(' || text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) {
    return OperandKind::None;
  }
  return text.find('U') != std::string_view::npos ? OperandKind::Constant
                                                  : OperandKind::SignedConstant;
}

}  // namespace exprgen
