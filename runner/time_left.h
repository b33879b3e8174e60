#pragma once

// The time a series of jobs still needs (a run's parts, a campaign's
// combinations), for a progress line on a terminal or in the window.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace exprgen::runner {

// As the last job to end foretold it (the pace so far times the jobs left),
// counted down since.  Worked out afresh between ends, it would climb while
// each job runs.
class TimeLeft {
 public:
  using Clock = std::chrono::steady_clock;
  explicit TimeLeft(Clock::time_point started) : started_(started) {}

  // A job ended at `now`: `done` have ended since the start, `left` have not.
  void Ended(Clock::time_point now, std::size_t done, std::size_t left);
  // Nothing before the first end; never less than a second while any is left.
  std::optional<Clock::duration> At(Clock::time_point now) const;

 private:
  Clock::time_point started_;
  Clock::time_point lastEnd_{};
  std::optional<Clock::duration> foretold_;
};

// "40 s", "12 min", "2 h 5 min": a rough time, as a progress line says it.
std::string RoughTimeText(std::chrono::steady_clock::duration time);

}  // namespace exprgen::runner
