/*
 * Carries a run from the parameter texts to the finished code, and words the counts, times and
 * sizes shown to the user. GenerationRun resolves the types, then reads the plan and the setup,
 * each step using what the one before it left. It then takes pairs one by one from a source and
 * either hands them to the language's writer or counts them as left out. The code output is held
 * during that loop and released before the code is copied.
 */
#include "generator/run.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

#include "generator/error.h"
#include "generator/language.h"
#include "generator/pair_sources.h"
#include "generator/run_plan.h"

namespace exprgen {
namespace {

// Keeps the code output held for the sweep and releases it on every way out,
// an error included, so the window redraws again.
class CodeHold {
 public:
  explicit CodeHold(RunOutput& output) : output_(output) { output_.HoldCode(); }
  ~CodeHold() {
    // Release clears held_ first, so after a normal finish the destructor does not release a
    // second time.
    if (held_) output_.ReleaseCode();
  }
  CodeHold(const CodeHold&) = delete;
  CodeHold& operator=(const CodeHold&) = delete;

  void Release() {
    held_ = false;
    output_.ReleaseCode();
  }

 private:
  RunOutput& output_;
  bool held_ = true;
};

// The remainder gives the lowest digit first, so the buffer is filled backwards from its end. The
// loop body runs once even for 0, which gives "0".
std::string Decimal(PairTotal value) {
  char digits[40];
  char* first = digits + sizeof digits;
  do {
    *--first = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  return std::string(first, digits + sizeof digits);
}

std::string Grouped(PairTotal value) {
  const std::string digits = Decimal(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, this one included, are a multiple of
    // three. In 1234567 that is at i = 1 (6 left) and i = 4 (3 left): "1,234,567". The test for i
    // > 0 keeps 123456 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

// "12 pairs left out: undefined in C"; "1 pair left out: a zero operand".
std::string LeftOutLine(PairTotal pairs, std::string_view reason) {
  std::string line = Decimal(pairs);
  line.append(pairs == 1 ? " pair left out: " : " pairs left out: ").append(reason);
  return line;
}

}  // namespace

void GenerationRun(RunParameters& parameters, RunOutput& output, RunState& state,
                   StopFlags& flags) {
  // Cleared first, so a stop left over from an earlier run does not end this one.
  flags.CloseRequested = false;
  flags.CancelRequested = false;
  output.Clear(Output::Code);
  output.Clear(Output::Info);

  state.OperatorText = parameters.ParameterText(Param::Operator);
  const std::string operand1Type = parameters.ParameterText(Param::Operand1Type);
  const std::string operand2Type = parameters.ParameterText(Param::Operand2Type);
  const std::string resultType = parameters.ParameterText(Param::ResultType);
  // Comes before ReadPlan, which parses each range text by the operand kinds held in state.
  ResolveTypes(state, output, operand1Type, operand2Type, resultType,
               LanguageOf(parameters.ParameterText(Param::Language)).offered(Param::ResultType));
  const ProgramTarget target =
      CheckTarget(parameters, operand1Type, operand2Type, resultType, state.OperatorText);
  const Language& language = *target.language;

  PairPlan plan = ReadPlan(parameters, state, target);
  if (plan.unary) {
    output.AddInfoLine("Operand 2 plays no part in " + state.OperatorText +
                       ": its type and range are ignored");
    const LiteralOperand* literal =
        LiteralOperandOfText(parameters.ParameterText(Param::LiteralOperand));
    if (literal != nullptr && literal->operand == 2)
      output.AddInfoLine("Operand 2 plays no part in " + state.OperatorText +
                         ": no literal operand is written");
  }
  if (plan.pattern == Pattern::Random) {
    // The seed has to be in the plan before ReadSetup copies it into the program setup. The info
    // line lets the user enter the same seed again and repeat the draws.
    if (plan.freshSeed) plan.seed = FreshSeed();
    output.AddInfoLine("Random seed " + std::to_string(plan.seed));
  }
  const RunSetup setup = ReadSetup(parameters, target, state, plan);

  const std::unique_ptr<ProgramText> program =
      language.writer(state, parameters, output, setup.program);
  program->Header();

  PairTotal planned = 0;
  const std::unique_ptr<PairSource> source = MakeSource(plan, parameters, state, planned);
  output.PairsPlanned(planned);

  CodeHold hold(output);
  std::uint64_t visited = 0;
  std::uint64_t inProgram = 0;
  const bool cutByWritten = language.target == Language::Target::Core;
  PairTotal leftOut = 0;
  std::string_view leftOutReason;
  if (!source->Empty()) {
    for (;;) {
      const std::int64_t value1 = source->Current1();
      const std::int64_t value2 = source->Current2();
      // A constant's name changes with each pair, so it is set before the language judges the pair
      // from state.
      if (IsConstant(state.Operand1Kind)) SetConstantName(state.Operand1Name, value1);
      if (IsConstant(state.Operand2Kind)) SetConstantName(state.Operand2Name, value2);
      const std::string_view reason =
          language.leftOut(state, plan.pattern, value1, value2, target.Target());
      if (reason.empty()) {
        // A core's program is full of the pairs it holds, not of those
        // visited: a run that leaves many out would otherwise make lopsided
        // parts, and more than its budget needs.
        if (cutByWritten && setup.pairsPerProgram > 0 && inProgram == setup.pairsPerProgram) {
          // The split waits until another pair is about to be written, so no empty program is left
          // at the end: with 100 per program, 200 written pairs make two programs, and the 201st
          // opens a third.
          program->End();
          output.NextProgram();
          program->Header();
          inProgram = 0;
        }
        program->Pair(value1, value2);
        if (cutByWritten) ++inProgram;
      } else {
        ++leftOut;
        // Kept as a view and read after the loop, so the text leftOut returns must outlive the
        // loop.
        leftOutReason = reason;
      }
      output.PairDone(++visited);

      const bool more = source->Advance();
      // The flags are looked at between pairs, so a stop does not cut a pair in half. Leaving
      // here, ahead of the split below, also keeps the last pair from opening an empty program.
      if (flags.CloseRequested || flags.CancelRequested || !more) break;
      // A split of a program for the user's own tools counts visited pairs, as it always has.
      if (!cutByWritten && setup.pairsPerProgram > 0 && ++inProgram == setup.pairsPerProgram) {
        program->End();
        output.NextProgram();
        program->Header();
        inProgram = 0;
      }
    }
  }

  program->End();
  hold.Release();
  // A closing run ends here, its program complete but neither copied nor reported. A cancelled run
  // goes on and copies what it has written.
  if (flags.CloseRequested) return;

  output.CopyCode();
  output.AddInfoLine(std::to_string(visited) + " Expressions");
  output.AddInfoLine("The test program is now in the clipboard");
  // So that the count and the program agree for whoever reads both.
  if (flags.CancelRequested && PairTotal{visited} < planned) {
    // A cancel that arrives during the last pair has cut nothing off, so it gets no line.
    output.AddInfoLine("Cancelled after pair " + std::to_string(visited) + " of " +
                       Decimal(planned));
  }
  if (leftOut > 0) output.AddInfoLine(LeftOutLine(leftOut, leftOutReason));
}

namespace {

// "0.4 s", "12 s", "3 min 5 s", "2 h 10 min", "3 d 4 h".
std::string DurationText(double seconds) {
  char text[48];
  // Written as a negated test so that NaN, which fails every comparison, becomes 0 as well.
  if (!(seconds >= 0)) seconds = 0;
  if (seconds < 10) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
  }
  // The cap keeps the value within the range of the cast. Rounding comes before the unit is
  // chosen, so 59.6 becomes 60 and reads "1 min 0 s", not "60 s".
  const auto whole = static_cast<std::uint64_t>(std::min(seconds, 1e15) + 0.5);
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%llu s", static_cast<unsigned long long>(whole));
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%llu min %llu s", static_cast<unsigned long long>(whole / 60),
                  static_cast<unsigned long long>(whole % 60));
  } else if (whole < 86400) {
    std::snprintf(text, sizeof text, "%llu h %llu min",
                  static_cast<unsigned long long>(whole / 3600),
                  static_cast<unsigned long long>(whole % 3600 / 60));
  } else {
    std::snprintf(text, sizeof text, "%llu d %llu h",
                  static_cast<unsigned long long>(whole / 86400),
                  static_cast<unsigned long long>(whole % 86400 / 3600));
  }
  return text;
}

}  // namespace

std::string ProgressText(PairTotal done, PairTotal total, double elapsedSeconds) {
  std::string text =
      Grouped(done) + " of " + Grouped(total) + " pairs, " + DurationText(elapsedSeconds);
  // The pairs so far set the pace of the rest; before the first there is none.
  if (done > 0 && done < total) {
    // Time left is elapsed * (total - done) / done. With 1,234,567 of 3,000,000 pairs done in 12
    // s, 12 * 1,765,433 / 1,234,567 is about 17 s. The test above rules out a division by zero and
    // a difference that wraps.
    const long double left = static_cast<long double>(elapsedSeconds) *
                             static_cast<long double>(total - done) /
                             static_cast<long double>(done);
    text += ", about " +
            DurationText(static_cast<double>(std::min(left, static_cast<long double>(1e15)))) +
            " left";
  }
  return text;
}

std::string SizeText(PairTotal bytes) {
  if (bytes < 1000) return Decimal(bytes) + (bytes == 1 ? " byte" : " bytes");
  constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
  long double value = static_cast<long double>(bytes);
  std::size_t unit = 0;
  // The first division already gives KB, and each further one moves up a unit: 598,000,000 bytes
  // become 598,000 KB, then 598 MB. The last unit has no successor, so larger values stay in it.
  for (value /= 1000; value >= 999.95L && unit + 1 < std::size(kUnits); value /= 1000) ++unit;
  char text[64];
  // The limit is 99.95 because one decimal would round that up to "100.0"; from there on no
  // decimals are shown.
  std::snprintf(text, sizeof text, value < 99.95L ? "%.1Lf %s" : "%.0Lf %s", value, kUnits[unit]);
  return text;
}

std::string PairTotalText(PairTotal value, bool grouped) {
  return grouped ? Grouped(value) : Decimal(value);
}

}  // namespace exprgen
