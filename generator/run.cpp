#include "run.h"

#include <charconv>
#include <string>

#include "error.h"
#include "header.h"
#include "integer_text.h"
#include "test_case.h"

namespace exprgen {
namespace {

// Sweep values wrap around in two's complement like the target's words; the
// arithmetic is done on the unsigned bit patterns so it never overflows.
std::int64_t WrapAdd(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t WrapSub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
// |INT64_MIN| is INT64_MIN itself.
std::int64_t WrapAbs(std::int64_t a) {
  return a < 0 ? WrapSub(0, a) : a;
}

struct Sweep {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t increment = 0;
  std::int64_t current = 0;
  std::int64_t span = 0;

  // A step past the far end lands exactly on the near end; the overshoot is dropped.
  void Step(bool ascending) {
    if (ascending) {
      current = WrapAdd(current, increment);
      if (current > end) current = start;
    } else {
      current = WrapSub(current, increment);
      if (current < start) current = end;
    }
  }

  // The pairs this operand calls for when it drives the sweep: the low 32 bits of
  // (end - start) / increment.
  std::int32_t PairCount() const {
    if (increment == 0) throw AppError("Division by zero");
    const std::int64_t length = WrapSub(end, start);
    const std::int64_t quotient = increment == -1 ? WrapSub(0, length) : length / increment;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(quotient));
  }
};

std::int64_t ParseRangeText(RunEnvironment& env, Param param, bool uses64Bit) {
  const std::string text = env.ParameterText(param);
  return uses64Bit ? Parse64(text) : Parse32(text);
}

// Keeps the code output held for the sweep and releases it on every way out,
// an error included, so the window redraws again.
class CodeHold {
 public:
  explicit CodeHold(RunEnvironment& env) : env_(env) { env_.HoldCode(); }
  ~CodeHold() {
    if (held_) env_.ReleaseCode();
  }
  CodeHold(const CodeHold&) = delete;
  CodeHold& operator=(const CodeHold&) = delete;

  void Release() {
    held_ = false;
    env_.ReleaseCode();
  }

 private:
  RunEnvironment& env_;
  bool held_ = true;
};

void SetConstantName(std::string& name, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  name.assign(digits, result.ptr);
}

}  // namespace

void GenerationRun(RunEnvironment& env, RunState& state, StopFlags& flags) {
  flags.CloseRequested = false;
  flags.CancelRequested = false;
  env.Clear(Output::Code);
  env.Clear(Output::Info);

  state.OperatorText = env.ParameterText(Param::Operator);
  const std::string operand1Type = env.ParameterText(Param::Operand1Type);
  const std::string operand2Type = env.ParameterText(Param::Operand2Type);
  const std::string resultType = env.ParameterText(Param::ResultType);
  ResolveTypes(state, env, operand1Type, operand2Type, resultType);

  Sweep sweep1;
  Sweep sweep2;
  sweep1.increment = Parse64(env.ParameterText(Param::Increment1));
  sweep2.increment = Parse64(env.ParameterText(Param::Increment2));
  const bool wide1 = RangeUses64BitParse(state.Operand1Kind, 1);
  sweep1.start = ParseRangeText(env, Param::Start1, wide1);
  sweep1.end = ParseRangeText(env, Param::End1, wide1);
  const bool wide2 = RangeUses64BitParse(state.Operand2Kind, 2);
  sweep2.start = ParseRangeText(env, Param::Start2, wide2);
  sweep2.end = ParseRangeText(env, Param::End2, wide2);
  sweep1.span = WrapAdd(WrapAbs(sweep1.end), WrapAbs(sweep1.start));
  sweep2.span = WrapAdd(WrapAbs(sweep2.end), WrapAbs(sweep2.start));

  WriteProgramHeader(state, env, state.Operand1Kind, state.Operand2Kind);

  sweep1.current = env.IsChecked(Flag::Ascending1) ? sweep1.start : sweep1.end;
  sweep2.current = env.IsChecked(Flag::Ascending2) ? sweep2.start : sweep2.end;
  // A tie in span goes to operand 2.
  const Sweep& driving = sweep1.span > sweep2.span ? sweep1 : sweep2;

  CodeHold hold(env);
  TestCaseWriter writer(state, env);
  std::int32_t pairs = 0;
  for (;;) {
    if (IsConstant(state.Operand1Kind)) SetConstantName(state.Operand1Name, sweep1.current);
    if (IsConstant(state.Operand2Kind)) SetConstantName(state.Operand2Name, sweep2.current);
    writer.Write(sweep1.current, sweep2.current);

    // Directions are read before every step, so a flipped flag takes effect at once.
    sweep1.Step(env.IsChecked(Flag::Ascending1));
    sweep2.Step(env.IsChecked(Flag::Ascending2));
    pairs = static_cast<std::int32_t>(static_cast<std::uint32_t>(pairs) + 1u);

    const std::int32_t pairCount = driving.PairCount();
    if (flags.CloseRequested || flags.CancelRequested || pairCount <= pairs) break;
  }

  env.AddCodeLine("    Stop");
  hold.Release();
  if (flags.CloseRequested) return;

  env.CopyCode();
  env.AddInfoLine(std::to_string(pairs) + " Expressions");
  env.AddInfoLine("The test program is now in the clipboard");
}

}  // namespace exprgen
