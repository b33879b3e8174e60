#include "bench_sweep.h"

#include "run.h"

namespace exprgen::bench {

std::string ParamValue(const Sweep& sweep, Param param) {
  switch (param) {
    case Param::Operand1Type:
    case Param::Operand2Type:
    case Param::ResultType: return sweep.type;
    case Param::Operator: return "+";
    case Param::Start1:
    case Param::Start2: return sweep.start;
    case Param::End1:
    case Param::End2: return sweep.end;
    case Param::Increment1:
    case Param::Increment2: return "1";
    case Param::Pattern:
    case Param::RandomPairs:
    case Param::RandomSeed: break;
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

}  // namespace exprgen::bench
