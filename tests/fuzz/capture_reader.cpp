// Any bytes as a capture of what a target printed, checked against a small
// generated program, against a program made of the input itself, and without
// a program.  Nothing crashes; feeding the capture in pieces gives the same
// report as checking it whole; the counts add up; a passing verdict has no
// failed, corrupt or late unreadable line; the JSON report reads back; any
// bytes as a report are read or refused.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "checker/check_report.h"
#include "checker/checker.h"
#include "checker/failure_program.h"
#include "generator/error.h"

namespace {

using exprgen::checker::CheckCaptureText;
using exprgen::checker::Checker;
using exprgen::checker::CheckResult;
using exprgen::checker::Program;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// Three pairs of a byte program, the second with a constant operand.
constexpr std::string_view kProgram =
    "    Dim Byteout As Byte\r\n"
    "    Dim Bytein1 As Byte\r\n"
    "    Bytein1 = 5\r\n"
    "    Byteout = Bytein1 + 3\r\n"
    "    HRSOut \"5($05) + 3($03) Should be $08: Is $\",Hex2 Byteout,13\r\n"
    "    Bytein1 = -1\r\n"
    "    Byteout = Bytein1 + 3\r\n"
    "    HRSOut \"-1($FF) + 3($03) Should be $02: Is $\",Hex2 Byteout,13\r\n"
    "    Bytein1 = 127\r\n"
    "    Byteout = Bytein1 + 3\r\n"
    "    HRSOut \"127($7F) + 3($03) Should be $0082: Is $\",Hex4 Byteout,13\r\n"
    "    Stop\r\n";

const Program& Generated() {
  static const Program generated = Program::Parse(kProgram);
  return generated;
}

void CheckOne(std::string_view capture, const Program* program, std::size_t piece) {
  const CheckResult whole = exprgen::checker::CheckCapture(capture, program);
  const auto& s = whole.summary;
  Check(s.lines == s.passed + s.wrapped + s.failed + s.corrupt + s.unreadable, "the lines add up");
  if (s.pass) Check(s.failed == 0 && s.corrupt == 0, "a pass has no failed or corrupt line");
  if (program != nullptr) Check(s.missing <= s.pairs, "no more pairs missing than there are");

  Checker live(program);
  for (std::size_t at = 0; at < capture.size(); at += piece) live.Feed(capture.substr(at, piece));
  live.Finish();
  Check(exprgen::checker::ReportJson(live.Result()) == exprgen::checker::ReportJson(whole),
        "pieces give the report of the whole");
  Check(!exprgen::checker::ReportText(whole).empty(), "a report is written");

  // The JSON report read back lists the pairs that did not pass, as they
  // were; a program whose texts no option gives (any bytes as a program) is
  // refused instead.
  if (program != nullptr) {
    exprgen::checker::ReportedPairs read;
    try {
      read = exprgen::checker::ReadReportJson(exprgen::checker::ReportJson(whole));
    } catch (const exprgen::AppError&) {
      Check(program != &Generated(), "the generated program's report reads back");
      return;
    }
    Check(read.outcomes.size() == whole.pairOutcomes.size(),
          "the report lists every pair that did not pass");
    for (std::size_t i = 0; i < read.outcomes.size(); ++i) {
      const auto& a = read.outcomes[i];
      const auto& b = whole.pairOutcomes[i];
      Check(a.pair == b.pair && a.status == b.status && a.operand1 == b.operand1 &&
                a.operand2 == b.operand2 && a.explanations == b.explanations,
            "a pair reads back as it was written");
    }
    Check(read.parameters == *whole.parameters, "the parameters read back as they were written");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 17;

  CheckOne(input, &Generated(), piece);
  CheckOne(input, nullptr, piece);

  // The input as the program, and its second half as the capture; the
  // program read in pieces is the program read whole.
  const Program own = Program::Parse(input.substr(0, size / 2));
  exprgen::checker::ProgramParser parser;
  for (std::size_t at = 0; at < size / 2; at += piece) {
    parser.Feed(input.substr(at, std::min(piece, size / 2 - at)));
  }
  const Program pieces = parser.Finish();
  Check(pieces.PairCount() == own.PairCount(), "pieces of a program give its pairs");
  for (std::size_t i = 0; i < own.PairCount(); ++i) {
    Check(pieces.PrintText(i) == own.PrintText(i), "pieces of a program give its texts");
  }
  CheckOne(input.substr(size / 2), &own, piece);
  // Any bytes as a report: refused with a message or read, never a crash.
  try {
    exprgen::checker::ReadReportJson(input);
  } catch (const exprgen::AppError&) {
  }
  const CheckResult byText = CheckCaptureText(input.substr(size / 2), input.substr(0, size / 2));
  Check(exprgen::checker::ReportJson(byText) ==
            exprgen::checker::ReportJson(
                exprgen::checker::CheckCapture(input.substr(size / 2), &own)),
        "the program's text reads as its parse");
  return 0;
}
