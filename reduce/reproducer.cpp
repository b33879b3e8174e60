/*
 * Builds the texts of a reproducer as strings: C fragments, a standalone program, a shell script
 * and a Markdown report, plus the reading of what the standalone program wrote. The declarations,
 * assignments and expression come from one set of helpers, used both by the standalone program and
 * by the report, so the two show the same C. Expected values are worked out here from the same
 * pair values that the assignments write. Nothing is kept between calls and no file is touched; a
 * caller passes a Computation whose target is set, and pair indexes that lie inside its pairs.
 */
#include "reduce/reproducer.h"

#include <cstdio>

#include "generator/c_arithmetic.h"
#include "generator/c_output.h"
#include "generator/c_program.h"
#include "generator/operator.h"
#include "runner/command.h"

namespace exprgen::reduce {
namespace {

constexpr std::string_view kName1 = "a";
constexpr std::string_view kName2 = "b";
constexpr std::string_view kResultName = "r";

// A variable operand: neither a constant kind nor written in place.
bool UsesOperand1(const Computation& c) {
  // Declarations and assignments both ask this, and ExpressionC picks the name or the literal by
  // the same two conditions. Change them together, or the C will use a variable it never declares.
  return !IsConstant(c.kind1) && c.literalOperand != 1;
}
bool UsesOperand2(const Computation& c) {
  // A unary operator has no second operand whatever kind2 says, so b is neither declared nor
  // assigned for one.
  return !IsUnary(c.op) && !IsConstant(c.kind2) && c.literalOperand != 2;
}

bool IsUnsignedKind(OperandKind kind) {
  const auto type = CStorageType(kind);
  // A kind without a storage type counts as signed here.
  return type && !type->isSigned;
}

std::string Literal(const Computation& c, OperandKind kind, std::int64_t value) {
  if (IsConstant(kind)) return CLiteral(value, kind == OperandKind::Constant, c.target->c);
  return CLiteral(value, IsUnsignedKind(kind), c.target->c);
}

std::int64_t Value1(const Computation& c, std::size_t pair) {
  // The written literals and the expected value both start from this conversion, so they speak of
  // the same operand. The index is not checked, and ExpressionC evaluates this even when it writes
  // only the name, so the pair must exist.
  return CValueOf(c.kind1, c.pairs[pair].first);
}
std::int64_t Value2(const Computation& c, std::size_t pair) {
  return CValueOf(c.kind2, c.pairs[pair].second);
}

// Lines each ended by '\n', as a text.
void AppendLines(std::string& text, std::string_view lines) {
  // An empty block adds nothing, not even the blank line that otherwise follows. A block that
  // lacks its last line end gets one first, so the blank line really is blank.
  if (lines.empty()) return;
  text.append(lines);
  if (text.back() != '\n') text.push_back('\n');
  text.push_back('\n');
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
  return text;
}

// A shell word: quoted when it needs to be.
std::string ShellWord(const std::string& word) {
  return runner::QuotedText({word});
}

std::string CommandLine(const StepLine& step) {
  std::string line;
  // The input becomes the format of a printf inside single quotes, so it is escaped twice over:
  // backslash and percent are doubled for printf, a quote is closed, escaped and reopened for the
  // shell. An input of "50%" and a line end gives printf '50%%\n'.
  if (!step.input.empty()) {
    std::string input;
    for (char c : step.input) {
      if (c == '\n')
        input += "\\n";
      else if (c == '\'')
        input += "'\\''";
      else if (c == '\\' || c == '%')
        input += std::string(2, c);
      else
        input += c;
    }
    line = "printf '" + input + "' | ";
  }
  line += runner::QuotedText(step.words);
  if (!step.output.empty()) line += " > " + ShellWord(step.output);
  return line;
}

}  // namespace

std::string DeclarationsC(const Computation& c) {
  std::string text;
  // Only operands can be volatile; the result is declared plain even when volatileOperands is set.
  const auto declare = [&](OperandKind kind, std::string_view name, bool operand) {
    if (operand && c.volatileOperands) text += "volatile ";
    text.append(CTypeName(kind)).append(" ").append(name).append(";\n");
  };
  if (UsesOperand1(c)) declare(c.kind1, kName1, true);
  if (UsesOperand2(c)) declare(c.kind2, kName2, true);
  declare(c.result, kResultName, false);
  return text;
}

std::string AssignmentsC(const Computation& c, std::size_t pair) {
  std::string text;
  // With a constant or in-place operand there is no variable to set, so the text may hold one line
  // or none.
  if (UsesOperand1(c))
    text.append(kName1).append(" = ").append(Literal(c, c.kind1, Value1(c, pair))).append(";\n");
  if (UsesOperand2(c))
    text.append(kName2).append(" = ").append(Literal(c, c.kind2, Value2(c, pair))).append(";\n");
  return text;
}

std::string ExpressionC(const Computation& c, std::size_t pair) {
  const auto operand = [&](int which, OperandKind kind, std::string_view name, std::int64_t value) {
    // The in-place operand is tested before the constant kinds because it needs a literal that
    // carries its type; a constant kind takes the same literal as elsewhere, and the rest go by
    // name.
    if (c.literalOperand == which) return CTypedLiteral(value, kind, c.target->c);
    return IsConstant(kind) ? Literal(c, kind, value) : std::string(name);
  };
  std::string text(kResultName);
  text += " = ";
  if (IsUnary(c.op)) {
    // A literal in parentheses: "-(5)" is no decrement.
    const bool literal = IsConstant(c.kind1);
    text.append(COperator(c.op)).append(literal ? "(" : "");
    text.append(operand(1, c.kind1, kName1, Value1(c, pair))).append(literal ? ")" : "");
  } else {
    text.append(operand(1, c.kind1, kName1, Value1(c, pair)));
    text.append(" ").append(COperator(c.op)).append(" ");
    text.append(operand(2, c.kind2, kName2, Value2(c, pair)));
  }
  return text + ";";
}

std::optional<std::int64_t> ExpectedValue(const Computation& c, std::size_t pair) {
  return CExpectedValue(c.op, c.kind1, Value1(c, pair), c.kind2, Value2(c, pair), c.result,
                        c.target->c);
}

std::string ResultHex(const Computation& c, std::int64_t value) {
  const int bits = CStorageType(c.result).value_or(CType{}).bits;
  // Whole bytes, two digits each: 16 bits give (16 + 7) / 8 * 2 = 4 digits, and a single bit would
  // still give 2.
  const int digits = (bits + 7) / 8 * 2;
  const std::uint64_t v = static_cast<std::uint64_t>(value);
  std::string text = "0x";
  // Takes the highest digit first and drops the bits above the result's width, so -2 in a 16-bit
  // result reads 0xFFFE.
  for (int d = digits - 1; d >= 0; --d) text += "0123456789ABCDEF"[(v >> (4 * d)) & 15];
  return text;
}

// The order of the pieces matters to C: includes, preamble, interface macro, output routines,
// globals, checks, then main, each defined before its use. The checks run in pair order on shared
// globals, so a fault that depends on an earlier computation keeps its history.
std::string StandaloneC(const Computation& c) {
  const TargetRow& target = *c.target;
  const COutputCode& output = COutputOf(target.print);
  std::string text = "/* " + std::string(target.title) + ": each check writes P when " +
                     std::string(kResultName) + " holds the value C gives it, F when not. */\n";
  for (std::string_view include : output.includes) text.append(include).append("\n");
  text += "\n";
  AppendLines(text, target.preamble);
  if (output.usesInterface) {
    text += "/* The simulator's interface byte: 'w' and a character append the character\n";
    text += "   to its output file; 's' stops the simulation. */\n";
    text += "#define SIF (*(volatile ";
    // A memory space, where the target has one, goes between volatile and the type: space S at
    // address 0xFF00 gives (*(volatile S unsigned char *)0xFF00).
    if (!target.interfaceSpace.empty()) text.append(target.interfaceSpace).append(" ");
    text += "unsigned char *)" + Hex(target.interfaceAddress) + ")\n\n";
  }
  // The main below calls start, put_char and stop by name. With fromTarget set, the target's own
  // text has to define them all; otherwise the routine lines come from the output code and stop is
  // wrapped around its stop lines here.
  if (output.fromTarget) {
    AppendLines(text, target.ownRoutine);
  } else {
    for (std::string_view line : output.routine) text.append(line).append("\n");
    text += "static void stop(void)\n{\n";
    for (std::string_view line : output.stop) text.append(line).append("\n");
    text += "}\n\n";
  }
  text += DeclarationsC(c) + "\n";
  for (std::size_t i = 0; i < c.pairs.size(); ++i) {
    text += "static void check_" + std::to_string(i + 1) + "(void)\n{\n";
    const std::string assignments = AssignmentsC(c, i);
    for (std::size_t at = 0; at < assignments.size();) {
      // AssignmentsC ends each line with a line end, so the search finds one every time. Without
      // it, end + 1 would wrap to 0 and the loop would start over for ever.
      const std::size_t end = assignments.find('\n', at);
      text += "    " + assignments.substr(at, end - at) + "\n";
      at = end + 1;
    }
    text += "    " + ExpressionC(c, i) + "\n";
    const std::optional<std::int64_t> expected = ExpectedValue(c, i);
    text += "    if (" + std::string(kResultName) +
            " == " + CLiteral(expected.value_or(0), IsUnsignedKind(c.result), target.c) + ")\n";
    text += "        put_char('P');\n    else\n        put_char('F');\n}\n\n";
  }
  text += output.mainReturnsInt ? "int main(void)\n{\n" : "void main(void)\n{\n";
  text += "    start();\n";
  for (std::size_t i = 0; i < c.pairs.size(); ++i)
    text += "    check_" + std::to_string(i + 1) + "();\n";
  // The line end goes out before stop, since nothing after stop can be relied on to run. It also
  // closes the line of verdicts that Verdicts looks for.
  text += "    put_char('\\r');\n    put_char('\\n');\n    stop();\n";
  if (output.mainReturnsInt) text += "    return 0;\n";
  text += "}\n";
  return text;
}

std::string Verdicts(std::string_view capture) {
  // The last line of P and F alone: bytes a port sends before the program's
  // first character stand apart from it.
  std::string verdicts;
  std::string line;
  for (char ch : capture) {
    if (ch == 'P' || ch == 'F') {
      line.push_back(ch);
    } else if (ch == '\r' || ch == '\n') {
      // An empty line does not replace an earlier find, so the '\n' after '\r' leaves the verdicts
      // alone: "PPF\r\n" gives "PPF".
      if (!line.empty()) verdicts = line;
      line.clear();
    } else {
      // Any other character drops what the line held so far: "xPF" still gives "PF", but "PFx"
      // gives nothing.
      line.clear();
    }
  }
  // A capture cut off before its line end still counts, so a program that stopped midway shows the
  // checks it reached.
  if (!line.empty()) verdicts = line;
  return verdicts;
}

std::string Script(const std::vector<std::pair<StepLine, StepLine>>& programs) {
  std::string text =
      "#!/bin/sh\n# Builds and runs each program here, as the report's results were made.\n";
  // The steps name files relative to the script's folder, so it changes there first and gives up
  // with status 2 if it can't. The trace from set -x shows each command beside its output.
  text += "set -x\ncd \"$(dirname \"$0\")\" || exit 2\n";
  for (const auto& [build, load] : programs) {
    text += "\n" + CommandLine(build) + "\n" + CommandLine(load) + "\n";
  }
  return text;
}

std::string ReportMarkdown(const ReportFacts& f) {
  const Computation& c = f.computation;
  // Without a usable fault pair the title and the result section fall back to the first
  // computation, so the computation must hold at least one pair.
  const std::size_t at = f.faultPair && *f.faultPair < c.pairs.size() ? *f.faultPair : 0;
  std::string text;
  text += "# " + std::string(c.target->title) + ": " + ExpressionC(c, at) + " gives " + f.outcome +
          "\n\n";
  text += "## Versions\n\n";
  for (const runner::ToolVersion& version : f.versions)
    text += "- " + version.role + ": `" + version.version + "`\n";
  if (f.versions.empty()) text += "- (the tools did not say)\n";
  text += "\n## Target and commands\n\n";
  text += "- core: " + std::string(c.target->name) + "\n";
  text += "- build: `" + CommandLine(f.steps.first) + "`\n";
  text += "- run: `" + CommandLine(f.steps.second) + "`\n";
  text += "\n## The computation\n\n```c\n" + DeclarationsC(c) + "\n";
  for (std::size_t i = 0; i < c.pairs.size(); ++i) {
    const std::optional<std::int64_t> value = ExpectedValue(c, i);
    // The mark is left out when there is a single computation, where it would tell the reader
    // nothing.
    const bool wrong = f.faultPair && i == at && c.pairs.size() > 1;
    text += AssignmentsC(c, i) + ExpressionC(c, i) + "  /* C gives " +
            (value ? ResultHex(c, *value) : std::string("no value")) +
            (wrong ? "; this one goes wrong" : "") + " */\n";
  }
  text += "```\n\n";
  text += "Operands are " + std::string(c.volatileOperands ? "volatile" : "plain") +
          " globals, assigned just before the computation";
  if (c.literalOperand != 0)
    text += ", but for operand " + std::to_string(c.literalOperand) +
            ", written in place as a constant of its type";
  if (c.pairs.size() > 1) {
    text += "; the " + std::to_string(c.pairs.size()) +
            " computations run in this order, and fewer do not show it";
  }
  text += ".\n\n";
  text += "## Result\n\n";
  const std::optional<std::int64_t> expected = ExpectedValue(c, at);
  // A compiler's or simulator's error has no fault pair, and an undefined result has no expected
  // value; in both cases the line is left out.
  if (expected && f.faultPair)
    text += "- expected (C's rules): `" + ResultHex(c, *expected) + "`\n";
  if (!f.printed.empty()) text += "- printed by the target: `0x" + f.printed + "`\n";
  text += "- outcome: " + f.outcome + "\n";
  if (!f.quote.empty()) text += "- message: `" + f.quote + "`\n";
  for (const std::string& explanation : f.explanations)
    text += "- the wrong value is " + explanation + "\n";
  text += "\n## Plain and volatile operands\n\n";
  for (const TryFacts& t : f.tries) {
    text += "- " + std::string(t.volatileOperands ? "volatile" : "plain") + " operands, " +
            std::to_string(t.pairs) + (t.pairs == 1 ? " computation: " : " computations: ") +
            t.outcome + (t.printed.empty() ? "" : " (printed `0x" + t.printed + "`)") + "\n";
  }
  text += "\n## Standalone program\n\n";
  text +=
      "`standalone.c` checks each computation with `if` and writes P (right) or F (wrong) "
      "through the simulator's output; `run.sh` builds and runs it.\n\n";
  // A failure text takes precedence: the verdicts are then not mentioned, though standaloneShows
  // still decides whether the fault counts as shown.
  if (!f.standaloneFailure.empty()) {
    text += "It did not run to its checks: `" + f.standaloneFailure + "`" +
            (f.standaloneShows ? ": the fault shows there too." : ".") + "\n";
  } else {
    text += "It wrote `" +
            (f.standaloneVerdicts.empty() ? std::string("nothing") : f.standaloneVerdicts) + "`: " +
            (f.standaloneShows ? "the fault shows there too."
                               : "the fault does not show there: it shows only in `program.c`, "
                                 "which prints each result (its output is `program.ser`).") +
            "\n";
  }
  // Says nothing when the failing program already held no more pairs than the reduced one.
  if (f.originalPairs > c.pairs.size()) {
    text += "\nCut down from a program of " + std::to_string(f.originalPairs) +
            " computations of the same kind.\n";
  }
  if (!f.minimal) {
    text +=
        "\nThe search for fewer computations was cut short (a time limit or a stop): "
        "fewer may still show it.\n";
  }
  return text;
}

}  // namespace exprgen::reduce
