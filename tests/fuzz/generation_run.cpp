// A whole generation run from arbitrary parameter texts and flags, stopped
// after a few pairs as Cancel would stop it.  The input is the sixteen
// parameter texts separated by LF (missing ones empty), then one byte of
// flags (the ninth flag shares the first one's bit).  The run either fails
// with a message before its pairs (or, for a zero increment on the sweep's
// driving operand, after its first) or ends with its language's last line,
// the copy and the report; it visits each pair once, in order, and the
// estimate, which runs nothing, foresees how many pairs and programs an
// uninterrupted run makes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "generator/environment.h"
#include "generator/error.h"
#include "generator/language.h"
#include "generator/run.h"
#include "generator/vocabulary.h"

namespace {

using exprgen::Flag;
using exprgen::Output;
using exprgen::Param;

constexpr std::uint64_t kPairLimit = 40;
constexpr std::size_t kTexts = static_cast<std::size_t>(Param::PairsPerProgram) + 1;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

class FuzzEnvironment final : public exprgen::RunEnvironment {
 public:
  FuzzEnvironment(std::array<std::string, kTexts> texts, std::uint8_t flags,
                  exprgen::StopFlags& stop)
      : texts_(std::move(texts)), flags_(flags), stop_(stop) {}

  // The form is no text of the fuzzed input: its programs are unrolled.
  std::string ParameterText(Param param) override {
    const auto index = static_cast<std::size_t>(param);
    return index < kTexts ? texts_[index] : std::string();
  }
  bool IsChecked(Flag flag) override { return (flags_ >> (static_cast<int>(flag) % 8)) & 1u; }
  void AddCodeLine(std::string_view line) override {
    code.emplace_back(line);
    // Each program has its header (at most 120 lines) and end; each pair at most 7 lines.
    Check(code.size() < (kPairLimit + 1) * 120 + kPairLimit * 7,
          "a bounded run writes bounded lines");
  }
  void AddInfoLine(std::string_view line) override { info.emplace_back(line); }
  void Clear(Output output) override { (output == Output::Code ? code : info).clear(); }
  void HoldCode() override { ++held; }
  void ReleaseCode() override {
    Check(held > 0, "release follows hold");
    --held;
  }
  void CopyCode() override { ++copies; }
  void PairsPlanned(exprgen::PairTotal total) override {
    Check(!planned, "the run plans once");
    planned = true;
    plannedPairs = total;
  }
  void PairDone(std::uint64_t visited) override {
    Check(visited == pairs + 1, "pairs are counted one by one");
    pairs = visited;
    if (visited >= kPairLimit) stop_.CancelRequested = true;
  }
  void NextProgram() override {
    Check(pairs > 0, "a program ends after a pair");
    ++programs;
  }

  std::vector<std::string> code;
  std::vector<std::string> info;
  int copies = 0;
  bool planned = false;
  exprgen::PairTotal plannedPairs = 0;
  std::uint64_t pairs = 0;
  exprgen::PairTotal programs = 1;
  int held = 0;

 private:
  std::array<std::string, kTexts> texts_;
  std::uint8_t flags_;
  exprgen::StopFlags& stop_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size - 1);
  const std::uint8_t flags = data[size - 1];
  std::array<std::string, kTexts> texts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < texts.size() && start <= input.size(); ++i) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    texts[i] = std::string(input.substr(start, end - start));
    start = end + 1;
  }
  // A seed from the clock would make a failure impossible to repeat.
  if (texts[static_cast<std::size_t>(Param::RandomSeed)].find_first_not_of(' ') ==
      std::string::npos) {
    texts[static_cast<std::size_t>(Param::RandomSeed)] = "1";
  }

  exprgen::StopFlags stop;
  exprgen::RunState state;
  FuzzEnvironment env(texts, flags, stop);
  const exprgen::RunEstimate estimate = exprgen::EstimateRun(env, state);
  Check(env.code.empty() && env.info.empty(), "the estimate writes nothing");

  std::string error;
  try {
    exprgen::GenerationRun(env, state, stop);
  } catch (const exprgen::AppError& e) {
    error = e.Message();
  }
  Check(env.held == 0, "every hold is released");
  if (!error.empty()) {
    Check(env.copies == 0, "a failed run copies nothing");
    Check(error == estimate.error || (error == "Division by zero" && env.pairs == 1),
          "the estimate names the error the run ends with");
    return 0;
  }
  Check(estimate.error.empty(), "the estimate names no error for a run that works");
  Check(env.planned, "the run plans its pairs");
  const exprgen::Language& language =
      exprgen::LanguageOf(texts[static_cast<std::size_t>(Param::Language)]);
  Check(!env.code.empty() && env.code.back() == (language.name == "c" ? "}" : "    Stop"),
        "the program ends with its language's last line");
  Check(env.copies == 1, "the program is copied once");
  // The count and the clipboard, then where a Cancel stopped the run and how
  // many pairs were left out.
  std::size_t report = 0;
  while (report < env.info.size() &&
         env.info[report] != "The test program is now in the clipboard") {
    ++report;
  }
  Check(report >= 2 && report < env.info.size(), "the report follows the summary");
  Check(env.info[report - 1] == std::to_string(env.pairs) + " Expressions",
        "the report counts the pairs visited");
  for (std::size_t i = report + 1; i < env.info.size(); ++i) {
    Check(env.info[i].starts_with("Cancelled after pair " + std::to_string(env.pairs) + " of ") ||
              env.info[i].find(" left out: ") != std::string::npos,
          "after the report only where the run stopped and what it left out");
  }
  Check(exprgen::PairTotal{env.pairs} <= env.plannedPairs, "no more pairs than planned");
  if (!stop.CancelRequested) {
    Check(exprgen::PairTotal{env.pairs} == env.plannedPairs,
          "an uninterrupted run visits its plan");
    Check(estimate.pairs == env.plannedPairs, "the estimate foresees the pairs");
    Check(estimate.programs == env.programs, "the estimate foresees the programs");
  }
  return 0;
}
