/*
 * Draws a progress text over itself on one terminal line, and words the count of failing lines
 * that were held back. Start sets the moment from which both Tick and ShowText measure; shown_ and
 * drawn_ then limit the redraws and tell Clear whether there is a line to erase.
 */
#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "cli/write_all.h"
#include "generator/run.h"

namespace exprgen::cli {
namespace {

using namespace std::chrono_literals;

constexpr auto kQuietStart = 500ms;  // shorter runs end before anyone could read it
constexpr auto kRedraw = 100ms;
// Back to the line's start, then erase to its end.
constexpr std::string_view kEraseLine = "\r\x1b[K";

}  // namespace

void Progress::Start(PairTotal total) {
  total_ = total;
  started_ = std::chrono::steady_clock::now();
}

void Progress::Tick(std::uint64_t visited) {
  if (total_ == 0) return;
  const auto now = std::chrono::steady_clock::now();
  // drawn_ counts only while a line is shown, so after Clear the text may return at once instead
  // of waiting out kRedraw.
  if (now - started_ < kQuietStart || (shown_ && now - drawn_ < kRedraw)) return;
  drawn_ = now;
  shown_ = true;
  const PairTotal done = std::min<PairTotal>(visited, total_);
  const std::chrono::duration<double> elapsed = now - started_;
  WriteAll(fd_, std::string(kEraseLine) + ProgressText(done, total_, elapsed.count()));
}

void Progress::ShowText(std::string_view text) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - started_ < kQuietStart || (shown_ && now - drawn_ < kRedraw)) return;
  drawn_ = now;
  shown_ = true;
  WriteAll(fd_, std::string(kEraseLine).append(text));
}

void Progress::Clear() {
  if (!shown_) return;
  shown_ = false;
  WriteAll(fd_, kEraseLine);
}

std::string FailureLines::Rest(std::string_view prefix) {
  // With 53 failures seen, 3 were hidden. The count is reset even when none were, so the next
  // capture shows its own first 50.
  const std::uint64_t hidden = seen_ > kShown ? seen_ - kShown : 0;
  seen_ = 0;
  if (hidden == 0) return {};
  return "exprgen: " + std::string(prefix) + "... and " + std::to_string(hidden) +
         " more failing " + (hidden == 1 ? "line" : "lines") + ", not shown here\n";
}

}  // namespace exprgen::cli
