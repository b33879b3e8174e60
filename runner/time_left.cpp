/*
 * Foretells the time left from the average pace, set by Ended and counted down by At.
 */
#include "runner/time_left.h"

#include <algorithm>

namespace exprgen::runner {

void TimeLeft::Ended(Clock::time_point now, std::size_t done, std::size_t left) {
  if (done == 0) return;
  lastEnd_ = now;
  // Three jobs done in 60 s with two left foretell 60 * 2 / 3 = 40 s.
  foretold_ = (now - started_) * static_cast<long>(left) / static_cast<long>(done);
}

std::optional<TimeLeft::Clock::duration> TimeLeft::At(Clock::time_point now) const {
  if (!foretold_) return std::nullopt;
  // A job slower than the pace would drive this below zero, so it rests at 1 s.
  return std::max<Clock::duration>(*foretold_ - (now - lastEnd_), std::chrono::seconds(1));
}

std::string RoughTimeText(std::chrono::steady_clock::duration time) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time).count();
  if (seconds >= 3600)
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
  if (seconds >= 60) return std::to_string(seconds / 60) + " min";
  return std::to_string(seconds) + " s";
}

}  // namespace exprgen::runner
