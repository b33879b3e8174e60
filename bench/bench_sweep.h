#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "generator/environment.h"

namespace exprgen::bench {

// The benchmarks' sweeps: both operands of one type from start to end by 1,
// both ascending, "+" into the same type, Veltra with the standard 14-bit core.
struct Sweep {
  const char* name;
  const char* type;
  const char* start;
  const char* end;
};
// 65,535 pairs, 458,755 lines.
inline constexpr Sweep kWordSweep{"sweep", "word", "-32768", "32767"};
// Operands from 1, so that no pair has a zero operand and every pair writes its 7 lines.
inline constexpr Sweep kMillionSweep{"million", "dword", "1", "1000001"};

std::string ParamValue(const Sweep& sweep, Param param);

// The cheapest provider of a run: every code line appended to one string,
// followed by `lineEnd`.
class SweepEnvironment final : public RunEnvironment {
 public:
  explicit SweepEnvironment(const Sweep& sweep, std::string_view lineEnd = "\r\n")
      : sweep_(sweep), lineEnd_(lineEnd) {}

  std::string code;
  std::size_t lines = 0;

  std::string ParameterText(Param param) override { return ParamValue(sweep_, param); }
  bool IsChecked(Flag flag) override;
  void AddCodeLine(std::string_view line) override {
    code.append(line);
    code.append(lineEnd_);
    ++lines;
  }
  void AddInfoLine(std::string_view) override {}
  void Clear(Output output) override;
  void HoldCode() override {}
  void ReleaseCode() override {}
  void CopyCode() override {}

 private:
  const Sweep& sweep_;
  std::string_view lineEnd_;
};

// The sweep's program as the clipboard holds it: CR LF after every line.
std::string SweepProgram(const Sweep& sweep, std::size_t* lines = nullptr);

// What a target that gets every pair right prints for a program: each print
// line's text, the expected digits, CR.  `lines` gets the number of lines.
std::string PerfectCapture(std::string_view program, std::size_t* lines = nullptr);

}  // namespace exprgen::bench
