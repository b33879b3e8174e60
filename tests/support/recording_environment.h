#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "generator/environment.h"

namespace exprgen::support {

// A run environment that keeps everything a run does, for inspection.  Starts
// with the window's design values: "byte" types, "+", -128 to 127 in steps of
// 1, both operands descending, Veltra with the standard 14-bit core, BASIC.
class RecordingEnvironment : public RunEnvironment {
 public:
  RecordingEnvironment();

  std::map<Param, std::string> params;
  std::map<Flag, bool> flags;

  std::vector<std::string> codeLines;
  std::vector<std::string> infoLines;
  // "clear code", "clear info", "hold@N", "release@N", "copy@N"; N is the
  // number of code lines at that moment.
  std::vector<std::string> events;
  int holdCount = 0;
  std::string copiedText;

  // Called after every appended line, where a window would handle its pending
  // clicks: (which output, index of the line in it, the line).
  std::function<void(Output, std::size_t, const std::string&)> afterLine;
  // Called after every pair the run visits, skipped ones included.
  std::function<void(std::uint64_t visited)> afterPair;
  // The number of code lines at each end of a program the run reported
  // (NextProgram), for a run that makes several.
  std::vector<std::size_t> programEnds;
  PairTotal plannedPairs = 0;
  std::uint64_t pairsDone = 0;
  // What the list pattern writes.
  std::vector<std::pair<std::int64_t, std::int64_t>> listed;

  std::string ParameterText(Param param) override;
  bool IsChecked(Flag flag) override;
  void AddCodeLine(std::string_view line) override;
  void AddInfoLine(std::string_view line) override;
  void Clear(Output output) override;
  void HoldCode() override;
  void ReleaseCode() override;
  void CopyCode() override;
  void PairsPlanned(PairTotal total) override;
  void PairDone(std::uint64_t visited) override;
  void NextProgram() override { programEnds.push_back(codeLines.size()); }
  std::span<const std::pair<std::int64_t, std::int64_t>> ListedPairs() override { return listed; }

 private:
  void Append(Output output, std::vector<std::string>& lines, std::string_view line);
  void Log(std::string_view event);
};

}  // namespace exprgen::support
