#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "generator/environment.h"

namespace exprgen::cli {

// A one-line indicator of a long run on a terminal, in the window's words
// ("123,456 of 1,000,000 pairs, 1.2 s, about 8.6 s left"), redrawn in place on
// the same line and removed when the run ends.  Runs shorter than half a
// second never show it.
class Progress {
 public:
  // Draws on fd only when enabled (the caller decides that fd is a terminal).
  Progress(int fd, bool enabled) : fd_(fd), enabled_(enabled) {}
  ~Progress() { Clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Start(PairTotal total);

  // Cheap enough for every pair: looks at the clock every 64th call only.
  void Update(std::uint64_t visited) {
    if (enabled_ && (visited & 63u) == 0) Tick(visited);
  }

  // Any other one-line text in its place, with the same timing.
  void ShowText(std::string_view text);

  // Takes the line away, if one is shown.
  void Clear();

 private:
  void Tick(std::uint64_t visited);

  int fd_;
  bool enabled_;
  PairTotal total_ = 0;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point drawn_{};
  bool shown_ = false;
};

// Failing lines shown on standard error as they are judged: the first
// kShown of a capture, then only counted, so that a flood of garbage cannot
// fill a terminal or a log (the report has them).
class FailureLines {
 public:
  static constexpr std::uint64_t kShown = 50;

  // Counts one; true while it is to be shown.
  bool Show() { return ++seen_ <= kShown; }
  // "exprgen: <prefix>... and 1234 more failing lines, not shown here\n", or
  // "" when all were shown; starts counting again.
  std::string Rest(std::string_view prefix);

 private:
  std::uint64_t seen_ = 0;
};

}  // namespace exprgen::cli
