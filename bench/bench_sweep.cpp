/*
 * Answers a generation run's questions from one fixed sweep, gathers the code lines it writes in
 * one string, and works out from that text what a faultless target would print. The two halves
 * meet only in the program text: PerfectCapture finds the print lines by their opening characters
 * and splits at CR LF, so it depends on the format of the generated lines. SweepProgram counts
 * every code line, PerfectCapture just the print lines.
 */
#include "bench/bench_sweep.h"

#include <algorithm>

#include "generator/run.h"

namespace exprgen::bench {

std::string ParamValue(const Sweep& sweep, Param param) {
  switch (param) {
    case Param::Operand1Type:
    case Param::Operand2Type:
    case Param::ResultType:
      return sweep.type;
    case Param::Operator:
      return "+";
    case Param::Start1:
    case Param::Start2:
      return sweep.start;
    case Param::End1:
    case Param::End2:
      return sweep.end;
    case Param::Increment1:
    case Param::Increment2:
      return "1";
    case Param::Pattern:
    case Param::RandomPairs:
    case Param::RandomSeed:
    case Param::Language:
    case Param::Cpu:
    case Param::PairsPerProgram:
    case Param::Form:
    case Param::LiteralOperand:
      break;
  }
  return {};
}

bool SweepEnvironment::IsChecked(Flag flag) {
  return flag == Flag::Ascending1 || flag == Flag::Ascending2 || flag == Flag::Veltra ||
         flag == Flag::Core14;
}

void SweepEnvironment::Clear(Output output) {
  if (output == Output::Code) {
    code.clear();
    lines = 0;
  }
}

std::string SweepProgram(const Sweep& sweep, std::size_t* lines) {
  SweepEnvironment env(sweep);
  RunState state;
  StopFlags flags;
  GenerationRun(env, state, flags);
  if (lines != nullptr) *lines = env.lines;
  return std::move(env.code);
}

std::string PerfectCapture(std::string_view program, std::size_t* lines) {
  constexpr std::string_view kPrint = "    HRSOut \"";
  std::string capture;
  std::size_t count = 0;
  while (!program.empty()) {
    std::size_t end = program.find("\r\n");
    if (end == std::string_view::npos) end = program.size();
    const std::string_view line = program.substr(0, end);
    // A last line without CR LF puts `end + 2` past the text; the minimum keeps remove_prefix
    // within it.
    program.remove_prefix(std::min(program.size(), end + 2));
    if (!line.starts_with(kPrint)) continue;
    const std::string_view text = line.substr(kPrint.size(), line.rfind("\",Hex") - kPrint.size());
    // 11 is the length of the searched words, and the text's last 6 characters come after the
    // digits. In a text of 40 characters with the words at 19, the digits start at 30 and 40 - 6 -
    // 30 = 4 are copied.
    const std::size_t digits = text.rfind("Should be $") + 11;
    capture.append(text);
    capture.append(text.substr(digits, text.size() - 6 - digits));
    capture.push_back('\r');
    ++count;
  }
  if (lines != nullptr) *lines = count;
  return capture;
}

}  // namespace exprgen::bench
