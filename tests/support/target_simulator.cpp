#include "target_simulator.h"

#include <algorithm>

#include "environment.h"
#include "recording_environment.h"
#include "run.h"
#include "test_case.h"
#include "vocabulary.h"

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
  RunState state;
  StopFlags flags;
  GenerationRun(env, state, flags);
  return env.copiedText;
}

TargetSimulator::TargetSimulator(std::string_view programText) {
  constexpr std::string_view kPrint = "    HRSOut \"";
  std::size_t pos = 0;
  while (pos < programText.size()) {
    std::size_t end = programText.find('\n', pos);
    if (end == std::string_view::npos) end = programText.size();
    std::string_view line = programText.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.starts_with(kPrint)) continue;
    // The string literal ends at the last quote before ",HexN": the operator
    // may hold anything.
    const std::string_view text = line.substr(kPrint.size(), line.rfind("\",Hex") - kPrint.size());
    const std::size_t digits = text.rfind("Should be $") + 11;
    texts_.emplace_back(text);
    expected_.emplace_back(text.substr(digits, text.size() - 6 - digits));
  }
}

void TargetSimulator::PrintPass(std::string& out, std::size_t count,
                                const TargetFaults& faults) const {
  for (std::size_t pair = 0; pair < count && pair < Pairs(); ++pair) {
    std::string line;
    if (const auto garbled = faults.lines.find(pair); garbled != faults.lines.end()) {
      line = garbled->second;
    } else {
      std::string digits = expected_[pair];
      if (const auto wrong = faults.digits.find(pair); wrong != faults.digits.end()) digits = wrong->second;
      if (faults.lowerCase) {
        std::transform(digits.begin(), digits.end(), digits.begin(),
                       [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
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
  if (faults.resetAfter) {
    PrintPass(out, *faults.resetAfter, faults);
    out += faults.resetNoise;
  }
  PrintPass(out, faults.stopAfter.value_or(Pairs()), faults);
  out.resize(out.size() - std::min(faults.tear, out.size()));
  return out;
}

std::string ProgramOfPairs(const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs,
                           std::string_view lineEnd) {
  RecordingEnvironment env;
  RunState state;
  state.Operand1Kind = state.Operand2Kind = state.ResultKind = OperandKind::Byte;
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
  for (const std::string& line : env.codeLines) text.append(line).append(lineEnd);
  return text;
}

}  // namespace exprgen::support
