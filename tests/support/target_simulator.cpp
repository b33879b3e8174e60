/*
 * Generates test programs and plays the target that would run them. GenerateProgram and
 * ProgramOfPairs produce program text through a RecordingEnvironment; the TargetSimulator
 * constructor reads such text back into three parallel vectors, one entry per print line. Capture
 * then builds the serial output: PrintPass writes the lines, and Digits works out each result
 * under the chosen arithmetic. The parser depends on the exact wording and spacing of the
 * generated lines, so a change in that wording has to be matched here.
 */
#include "tests/support/target_simulator.h"

#include <algorithm>
#include <charconv>
#include <functional>

#include "generator/environment.h"
#include "generator/run.h"
#include "generator/test_case.h"
#include "generator/vocabulary.h"
#include "tests/support/recording_environment.h"

namespace exprgen::support {

std::string GenerateProgram(const Sweep& sweep) {
  RecordingEnvironment env;
  env.params[Param::Operand1Type] = sweep.type1;
  env.params[Param::Operand2Type] = sweep.type2;
  env.params[Param::ResultType] = sweep.result;
  env.params[Param::Operator] = sweep.op;
  env.params[Param::Start1] = sweep.start1;
  env.params[Param::End1] = sweep.end1;
  env.params[Param::Increment1] = sweep.increment1;
  env.params[Param::Start2] = sweep.start2;
  env.params[Param::End2] = sweep.end2;
  env.params[Param::Increment2] = sweep.increment2;
  env.flags[Flag::Ascending1] = sweep.ascending1;
  env.flags[Flag::Ascending2] = sweep.ascending2;
  env.flags[Flag::DifferentBanks] = sweep.differentBanks;
  env.params[Param::Pattern] = sweep.pattern;
  env.params[Param::RandomSeed] = sweep.seed;
  // Comes after the single flags above, so choices can override them, but before VolatileOperands
  // and FullWidthPrint, which the sweep's own fields decide.
  for (const auto& [flag, checked] : sweep.choices) env.flags[flag] = checked;
  env.params[Param::Language] = sweep.language;
  env.params[Param::Cpu] = sweep.cpu;
  env.flags[Flag::VolatileOperands] = sweep.volatileOperands;
  env.params[Param::Form] = sweep.form;
  env.flags[Flag::FullWidthPrint] = sweep.fullWidth;
  RunState state;
  StopFlags flags;
  GenerationRun(env, state, flags);
  // The result is what the run copied, with CR LF line ends; it is empty if the run never copied.
  return env.copiedText;
}

namespace {

std::uint64_t Bits(std::int64_t value) {
  return static_cast<std::uint64_t>(value);
}
std::int64_t FromBits(std::uint64_t bits) {
  return static_cast<std::int64_t>(bits);
}

// The low bits of value, widened with its sign or with zeros; all of it for 0 bits.
std::int64_t Narrow(std::int64_t value, int bits, bool isSigned) {
  if (bits == 0) return value;
  // For 200 in 8 bits the mask is 255 and the top bit is set: signed gives 200 - 256 = -56,
  // unsigned stays 200. The width must be below 64, as a shift by 64 is undefined.
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  const std::uint64_t low = Bits(value) & mask;
  return FromBits(isSigned && (low >> (bits - 1)) != 0 ? low | ~mask : low);
}

// Reads an optional minus and digits and stops at the first other character; text without a number
// gives 0.
std::int64_t Decimal(std::string_view text) {
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

}  // namespace

// Sorts each line into one of three kinds: a declaration, a print line, or anything else, which is
// remembered as the latest expression. A print line is paired with that expression, so the
// assignment has to come directly before it and the declarations before both.
TargetSimulator::TargetSimulator(std::string_view programText) {
  constexpr std::string_view kPrint = "    HRSOut \"";
  constexpr std::string_view kDim = "    Dim ";
  std::map<std::string, Type, std::less<>> declared;
  std::string_view expression;
  std::size_t pos = 0;
  while (pos < programText.size()) {
    std::size_t end = programText.find('\n', pos);
    // A last line without a line end is still read.
    if (end == std::string_view::npos) end = programText.size();
    std::string_view line = programText.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with(kDim)) {
      // "    Dim sWordout As SWord At $A0"
      const std::string_view rest = line.substr(kDim.size());
      const std::size_t as = rest.find(" As ");
      std::string_view keyword = rest.substr(as + 4);
      keyword = keyword.substr(0, keyword.find(' '));
      Type type;
      // "SWord" becomes signed with 16 bits, "Byte" unsigned with 8.
      type.isSigned = keyword.starts_with("S");
      if (keyword.ends_with("Byte")) type.bits = 8;
      if (keyword.ends_with("Word") && !keyword.ends_with("Dword") && !keyword.ends_with("DWord"))
        type.bits = 16;
      if (keyword.ends_with("Dword")) type.bits = 32;
      declared[std::string(rest.substr(0, as))] = type;
      continue;
    }
    if (!line.starts_with(kPrint)) {
      expression = line;
      continue;
    }
    // The string literal ends at the last quote before ",HexN": the operator
    // may hold anything.
    const std::string_view text = line.substr(kPrint.size(), line.rfind("\",Hex") - kPrint.size());
    // "Should be $" is 11 characters long, so this is the index of the first expected digit.
    const std::size_t digits = text.rfind("Should be $") + 11;
    texts_.emplace_back(text);
    // The 6 is the length of ": Is $", which closes the text; what remains between is "08" in the
    // example below.
    expected_.emplace_back(text.substr(digits, text.size() - 6 - digits));

    // "5($05) + 3($03) Should be $08: Is $" beside "    Byteout = Bytein1 + Bytein2".
    Pair pair;
    const std::size_t hex = line.rfind("\",Hex") + 5;
    // Hex2 gives 2 digits. Without a number after Hex the field keeps its default, and Digits
    // falls back on the length of the expected text when that is not positive.
    if (hex < line.size() && line[hex] >= '1' && line[hex] <= '9') pair.digits = line[hex] - '0';
    const std::size_t open1 = text.find("($");
    pair.operand1 = Decimal(text.substr(0, open1));
    const std::size_t opBegin = text.find(") ", open1) + 2;
    // Searching backwards from the expected value finds the second operand even if the operator
    // itself contains "($". In the example open1 is 1, opBegin 7, open2 10 and opEnd 8, which
    // yields 5, "+" and 3.
    const std::size_t open2 = text.rfind("($", digits);
    const std::size_t opEnd = text.rfind(' ', open2);
    pair.op = std::string(text.substr(opBegin, opEnd - opBegin));
    pair.operand2 = Decimal(text.substr(opEnd + 1, open2 - opEnd - 1));
    const std::size_t equals = expression.find(" = ");
    if (equals != std::string_view::npos) {
      const std::string_view right = expression.substr(equals + 3);
      // A name that was not declared, such as a number written into the expression, gets a default
      // Type.
      const auto typeOf = [&declared](std::string_view name) {
        const auto it = declared.find(name);
        return it == declared.end() ? Type{} : it->second;
      };
      pair.result = typeOf(Trim(expression.substr(0, equals)));
      // Takes the first and the last word of the right side, so the operator between them need not
      // be understood.
      pair.type1 = typeOf(right.substr(0, right.find(' ')));
      pair.type2 = typeOf(right.substr(right.rfind(' ') + 1));
    }
    pairs_.push_back(std::move(pair));
  }
}

// Returns the digits the target would print for one pair. The index is not checked and must be
// below Pairs().
std::string TargetSimulator::Digits(std::size_t index, Arithmetic arithmetic) const {
  const std::string& expected = expected_[index];
  const Pair& p = pairs_[index];
  const int count = p.digits > 0 ? p.digits : static_cast<int>(expected.size());
  if (arithmetic == Arithmetic::AsWritten) return expected;
  if (arithmetic == Arithmetic::HighBitsLost) {
    // "1234" becomes "0034"; with an odd length the smaller half is zeroed.
    return std::string(expected.size() / 2, '0') + expected.substr(expected.size() / 2);
  }
  const std::int64_t a = p.operand1;
  const std::int64_t b = p.operand2;
  const bool divides = p.op == "/" || p.op == "//";
  const auto compute = [&](std::int64_t x, std::int64_t y) {
    // Cutting can turn a divisor into 0, as 256 does in 8 bits. The uncut operands are used then,
    // so that only a divisor that was 0 from the start reaches ExpectedValue as 0.
    return divides && y == 0 ? ExpectedValue(p.op, a, b) : ExpectedValue(p.op, x, y);
  };
  // Literals take the other operand's sign; two literals are signed when either is negative.
  const bool literal1 = p.type1.bits == 0;
  const bool literal2 = p.type2.bits == 0;
  const bool signedOperation =
      literal1 && literal2 ? (a < 0 || b < 0)
                           : (literal1 || p.type1.isSigned) && (literal2 || p.type2.isSigned);
  const auto inBits = [&](int bits) {
    // Cuts the operands first and the result again: 200 + 100 in 8 unsigned bits is 300, which
    // leaves 44.
    return Narrow(compute(Narrow(a, bits, signedOperation), Narrow(b, bits, signedOperation)), bits,
                  signedOperation);
  };
  const auto unsignedValue = [](std::int64_t x, const Type& t) {
    // A signed 8-bit -1 is read as 255; values from 0 up stay as they are.
    return t.isSigned && x < 0 ? Narrow(x, t.bits, false) : x;
  };
  // The correct value stands wherever a case below breaks off without setting another.
  std::int64_t value = ExpectedValue(p.op, a, b);
  switch (arithmetic) {
    case Arithmetic::OperandsCut:
      value = compute(Narrow(a, p.type1.bits, p.type1.isSigned),
                      Narrow(b, p.type2.bits, p.type2.isSigned));
      break;
    case Arithmetic::In8Bits:
      value = inBits(8);
      break;
    case Arithmetic::In16Bits:
      value = inBits(16);
      break;
    case Arithmetic::In32Bits:
      value = inBits(32);
      break;
    case Arithmetic::UnsignedOperation:
      value = compute(unsignedValue(a, p.type1), unsignedValue(b, p.type2));
      break;
    case Arithmetic::FlooredDivision:
    case Arithmetic::RemainderSign: {
      // Dividing by -1 leaves no remainder, and for the smallest 64-bit value it would overflow.
      if (!divides || b == 0 || b == -1) break;
      const std::int64_t r = a % b;
      // C++ rounds towards zero, so the two ways differ only when a remainder is left and its sign
      // is not the divisor's. For -7 and 2, r is -1: flooring gives -4 and remainder 1 instead of
      // -3 and -1, while RemainderSign only flips the remainder to 1.
      if (r == 0 || (r < 0) == (b < 0)) break;
      if (arithmetic == Arithmetic::RemainderSign)
        value = p.op == "//" ? -r : value;
      else
        value = p.op == "//" ? r + b : a / b - 1;
      break;
    }
    default:
      break;
  }
  // Held in the result variable, printed with the program's formatter.
  return HexDigits(Narrow(value, p.result.bits, p.result.isSigned), count);
}

void TargetSimulator::PrintPass(std::string& out, std::size_t count,
                                const TargetFaults& faults) const {
  // A count beyond the program's pairs is cut to their number.
  for (std::size_t pair = 0; pair < count && pair < Pairs(); ++pair) {
    std::string line;
    // A garbled line replaces text and digits together, so the digit and case faults do not touch
    // it; the line end still follows.
    if (const auto garbled = faults.lines.find(pair); garbled != faults.lines.end()) {
      line = garbled->second;
    } else {
      std::string digits = Digits(pair, faults.arithmetic);
      if (const auto wrong = faults.digits.find(pair); wrong != faults.digits.end())
        digits = wrong->second;
      // Runs after the replacement above, so digits set by a test are lowered as well.
      if (faults.lowerCase) {
        std::transform(digits.begin(), digits.end(), digits.begin(), [](char c) {
          return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
        });
      }
      line = texts_[pair] + digits;
    }
    out += line;
    out += faults.lineEnd;
    out += faults.afterEachLine;
  }
}

std::string TargetSimulator::Capture(const TargetFaults& faults) const {
  std::string out = faults.noiseBefore;
  // A reset prints the first pairs, then the noise, and the full pass below starts again at pair
  // 0. Both passes use the same faults, so a garbled line within the first part appears twice.
  if (faults.resetAfter) {
    PrintPass(out, *faults.resetAfter, faults);
    out += faults.resetNoise;
  }
  PrintPass(out, faults.stopAfter.value_or(Pairs()), faults);
  // The min keeps a tear longer than the output from wrapping the unsigned size; the capture is
  // then empty.
  out.resize(out.size() - std::min(faults.tear, out.size()));
  return out;
}

std::string ProgramOfPairs(const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs,
                           std::string_view lineEnd) {
  RecordingEnvironment env;
  RunState state;
  state.Operand1Kind = state.Operand2Kind = state.ResultKind = OperandKind::Byte;
  // These names match the Dim lines below, since TargetSimulator finds the types of an expression
  // by name.
  state.Operand1Name = "Bytein1";
  state.Operand2Name = "Bytein2";
  state.ResultName = "Byteout";
  state.OperatorText = "+";
  env.AddCodeLine("    Dim Byteout As Byte");
  env.AddCodeLine("    Dim Bytein1 As Byte");
  env.AddCodeLine("    Dim Bytein2 As Byte");
  for (const auto& [a, b] : pairs) WriteTestCase(state, env, a, b);
  env.AddCodeLine("    Stop");
  std::string text;
  // Joins codeLines itself because nothing here calls CopyCode, and so that the caller picks the
  // line end. TargetSimulator splits at "\n", so text meant for it needs one in lineEnd.
  for (const std::string& line : env.codeLines) text.append(line).append(lineEnd);
  return text;
}

}  // namespace exprgen::support
