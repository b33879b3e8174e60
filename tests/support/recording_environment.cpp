/*
 * Plays the window's part in a run: it answers from two maps that a test may edit and keeps what
 * the run sends back. Lines of both outputs pass through Append, which calls the afterLine hook;
 * hold, release and copy pass through Log, which adds the current code line count. Nothing is
 * locked, so a run and its test must not use it from two threads at once.
 */
#include "tests/support/recording_environment.h"

namespace exprgen::support {

// LiteralOperand has no entry, so ParameterText answers for it with an empty string until a test
// sets it.
RecordingEnvironment::RecordingEnvironment()
    : params{{Param::Operand1Type, "byte"},
             {Param::Operand2Type, "byte"},
             {Param::ResultType, "byte"},
             {Param::Operator, "+"},
             {Param::Start1, "-128"},
             {Param::Start2, "-128"},
             {Param::End1, "127"},
             {Param::End2, "127"},
             {Param::Increment1, "1"},
             {Param::Increment2, "1"},
             {Param::Pattern, ""},
             {Param::RandomPairs, "200"},
             {Param::RandomSeed, ""},
             {Param::Language, "basic"},
             {Param::Cpu, "z80"},
             {Param::PairsPerProgram, ""},
             {Param::Form, ""}},
      flags{
          {Flag::Ascending1, false},    {Flag::Ascending2, false}, {Flag::DifferentBanks, false},
          {Flag::Corvella, false},      {Flag::Veltra, true},      {Flag::Core14, true},
          {Flag::Core14e, false},       {Flag::Core16, false},     {Flag::VolatileOperands, false},
          {Flag::FullWidthPrint, false}} {}

// A test that sets its parameters whole, from before programs had forms,
// writes the unrolled form.
std::string RecordingEnvironment::ParameterText(Param param) {
  // Parameters a run may leave unset read empty: their defaults.
  if ((param == Param::Form || param == Param::LiteralOperand) && !params.contains(param))
    return {};
  // Any other parameter missing from the map throws std::out_of_range, so a gap in a test's setup
  // shows at once.
  return params.at(param);
}

bool RecordingEnvironment::IsChecked(Flag flag) {
  return flags.at(flag);
}

void RecordingEnvironment::AddCodeLine(std::string_view line) {
  Append(Output::Code, codeLines, line);
}

void RecordingEnvironment::AddInfoLine(std::string_view line) {
  Append(Output::Info, infoLines, line);
}

void RecordingEnvironment::Append(Output output, std::vector<std::string>& lines,
                                  std::string_view line) {
  lines.emplace_back(line);
  // The line is stored before the hook runs, so the hook finds it in the vector. A hook that
  // appends to the same output may invalidate the reference it was given.
  if (afterLine) afterLine(output, lines.size() - 1, lines.back());
}

void RecordingEnvironment::Clear(Output output) {
  if (output == Output::Code) {
    codeLines.clear();
    events.push_back("clear code");
  } else {
    infoLines.clear();
    events.push_back("clear info");
  }
}

void RecordingEnvironment::HoldCode() {
  ++holdCount;
  Log("hold");
}

void RecordingEnvironment::ReleaseCode() {
  --holdCount;
  Log("release");
}

void RecordingEnvironment::CopyCode() {
  // Each copy replaces the one before. Every line, the last included, ends in CR LF; no code lines
  // give an empty text.
  copiedText.clear();
  for (const std::string& line : codeLines) copiedText.append(line).append("\r\n");
  Log("copy");
}

void RecordingEnvironment::PairsPlanned(PairTotal total) {
  plannedPairs = total;
}

void RecordingEnvironment::PairDone(std::uint64_t visited) {
  pairsDone = visited;
  if (afterPair) afterPair(visited);
}

void RecordingEnvironment::Log(std::string_view event) {
  // With three code lines present, "copy" is logged as "copy@3".
  events.push_back(std::string(event) + "@" + std::to_string(codeLines.size()));
}

}  // namespace exprgen::support
