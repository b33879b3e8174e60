/*
 * Checks a captured byte stream of printed calculations, line by line, against the pairs of a
 * program or, without one, against what each line says of itself. Feed cuts chunks into lines and
 * hands them to Judge; from there a line goes through JudgeFast, Unreadable or Readable, and a
 * line matched to a pair ends in Place, which records the pair's status. The position next_ and
 * the pass number drive the matching, and a jump back to an earlier pair starts a new pass. Lines
 * too garbled to match are held until a later match, or Finish, shows which pairs they stand for.
 * Feed may be called many times, then Finish once; Result and CurrentSummary only copy the state.
 */
#include "checker/checker.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <numeric>

#include "generator/language.h"
#include "generator/test_case.h"

namespace exprgen::checker {
namespace {

// Size of the ring of held lines. Beyond it a held line still marks its pair corrupt, but its kept
// failure no longer learns the pair number.
constexpr std::size_t kHeldKept = 1024;

// Bytes at which Feed's scan halts. NUL is among them although it ends no line: Feed drops it and
// lets the line go on.
constexpr std::array<bool, 256> StopBytes() {
  std::array<bool, 256> stop{};
  stop['\0'] = true;
  stop['\r'] = true;
  stop['\n'] = true;
  return stop;
}
constexpr std::array<bool, 256> kStop = StopBytes();

bool Printable(char c) {
  return c >= 0x20 && c <= 0x7E;
}

// Empty text passes, so a caller that needs digits must compare them as well, as JudgeFast does.
bool AllHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

PairStatus StatusOfOutcome(LineOutcome outcome) {
  switch (outcome) {
    case LineOutcome::Passed:
      return PairStatus::Passed;
    case LineOutcome::Failed:
      return PairStatus::Failed;
    case LineOutcome::Wrapped:
      return PairStatus::Wrapped;
    default:
      return PairStatus::Corrupt;
  }
}

// Slot of a status in passCounts_.
std::size_t Index(PairStatus status) {
  return static_cast<std::size_t>(status);
}

// The lines of a generated program, as they would arrive when a program's
// text is checked in place of a capture.
bool ProgramTextLine(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  // The lines of every language are tried, because the text given as a capture need not be in the
  // language of the program being checked.
  for (const Language& language : Languages()) {
    for (std::string_view start : language.reading.lineStarts) {
      if (line.starts_with(start)) return true;
    }
  }
  return false;
}

// A tab counts as text here, although Printable rejects it and Judge strips it as noise at the
// start of a line.
std::uint64_t NonText(std::string_view bytes) {
  std::uint64_t count = 0;
  for (char c : bytes) count += (Printable(c) || c == '\t') ? 0 : 1;
  return count;
}

}  // namespace

// ---------------------------------------------------------------- checker

Checker::Checker(const Program* program, CheckOptions options)
    : program_(program), options_(options) {
  counts_.hasProgram = program_ != nullptr;
  // The program is kept as a pointer and read on each line, so it must outlive the checker. Passes
  // count from 1, so the stamp 0 in statusPass_ means that a pair has not been seen in any pass.
  if (program_ != nullptr) {
    counts_.pairs = program_->PairCount();
    status_.assign(counts_.pairs, PairStatus::Missing);
    statusPass_.assign(counts_.pairs, 0);
    explanations_.assign(counts_.pairs, 0);
    strayLeft_ = program_->PairTarget().strayStartBytes;
  }
  counts_.strict = options_.strict;
}

// Returns how many bytes were taken, so that the caller can stop reading once the last pair's line
// has ended. If that line ends in CR LF, the LF is left untaken. A call after the last pair has
// been read takes nothing.
std::size_t Checker::FeedToLastPair(std::string_view bytes) {
  if (program_ == nullptr) {
    Feed(bytes);
    return bytes.size();
  }
  std::size_t taken = 0;
  while (taken < bytes.size() && !lastPairRead_) {
    const std::size_t end = bytes.find_first_of("\r\n", taken);
    const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    // The line end goes in together with its line, because a line is judged only when its end
    // arrives; without it lastPairRead_ would be set one round too late.
    Feed(bytes.substr(taken, next - taken));
    taken = next;
  }
  return taken;
}

void Checker::Feed(std::string_view bytes) {
  if (finished_) return;
  // At this point nobody knows whether these bytes are garbage, so the start of the stream is kept
  // as it came, and Result cuts it to the garbage proper.
  if (head_.size() < options_.maxGarbageKept) {
    head_.append(bytes.substr(0, options_.maxGarbageKept - head_.size()));
  }
  const char* data = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t p = SkipStrayBytes(bytes);
  while (p < n) {
    std::size_t q = p;
    while (q < n && !kStop[static_cast<unsigned char>(data[q])]) ++q;
    // The chunk ends inside a line. The piece is copied, since the caller's bytes need not last
    // until the next call.
    if (q == n) {
      // Set only when the line opens, so that later pieces don't move its offset.
      if (!lineOpen_) partialOffset_ = offset_ + p;
      AppendPartial(data + p, data + q);
      break;
    }
    // A NUL inside a line is cut out and the pieces on both sides are joined: "5 +", NUL, " 3" is
    // judged as "5 + 3". The NUL opens a line even when no text stands before it.
    if (data[q] == '\0') {
      if (!lineOpen_) partialOffset_ = offset_ + p;
      AppendPartial(data + p, data + q);
      ++counts_.noiseBytes;
    } else if (lineOpen_) {
      AppendPartial(data + p, data + q);
      // The view points into partial_, so the line must be judged before partial_ is cleared.
      EndLine(partial_, partialLength_, partialOffset_);
      lineOpen_ = false;
      partial_.clear();
      partialLength_ = 0;
    } else {
      // The whole line is in this chunk: judge it where it lies.
      const std::size_t length = q - p;
      // At most one byte beyond the limit is passed on, while the length stays the true one; Judge
      // decides by the length.
      EndLine(std::string_view(data + p, std::min(length, kMaxLineBytes + 1)), length, offset_ + p);
    }
    p = q + 1;
  }
  // Moved only after the loop, as the line offsets above are counted from the start of this chunk.
  offset_ += n;
  counts_.bytes = offset_;
}

// Whatever their value: the first line end, or as many as the target sends,
// ends them.
std::size_t Checker::SkipStrayBytes(std::string_view bytes) {
  std::size_t skipped = 0;
  while (strayLeft_ > 0 && skipped < bytes.size() && bytes[skipped] != '\r' &&
         bytes[skipped] != '\n') {
    ++skipped;
    --strayLeft_;
  }
  // Bytes left over mean that the quota is used up or a line end was met, and either way the
  // skipping is over for good. If the chunk ran out first, the rest of the quota waits: with 2
  // expected and a chunk of 1, the next chunk may lose one more.
  if (skipped < bytes.size()) strayLeft_ = 0;
  counts_.strayBytes += skipped;
  return skipped;
}

void Checker::AppendPartial(const char* begin, const char* end) {
  lineOpen_ = true;
  const std::size_t length = static_cast<std::size_t>(end - begin);
  // Cannot go below zero, because partial_ never grows past kMaxLineBytes + 1. The text stops
  // growing there but partialLength_ counts on, which is how Judge sees that the line was too
  // long.
  const std::size_t room = kMaxLineBytes + 1 - partial_.size();
  partial_.append(begin, std::min(length, room));
  partialLength_ += length;
}

void Checker::EndLine(std::string_view content, std::uint64_t length, std::uint64_t offset) {
  // Empty lines are not counted. This also swallows the LF of a CR LF, which Feed sees as a line
  // of its own.
  if (length == 0) return;
  Judge(content, length, offset);
}

void Checker::Judge(std::string_view content, std::uint64_t length, std::uint64_t offset) {
  // Such a line may have been cut on its way here, so it is not parsed at all.
  if (length > kMaxLineBytes) {
    Unreadable(content, length, offset);
    return;
  }
  // Leading unprintable bytes are dropped so that the line behind them can still be read. The
  // offset stays that of the line's first byte, noise included.
  std::size_t noise = 0;
  while (noise < content.size() && !Printable(content[noise])) ++noise;
  counts_.noiseBytes += noise;
  if (noise == content.size()) return;  // nothing but noise: not a line
  content.remove_prefix(noise);
  length -= noise;

  if (JudgeFast(content, offset)) return;
  const auto parsed = ParsePrintLine(content);
  if (!parsed) {
    Unreadable(content, length, offset);
    return;
  }
  // JudgeLine goes by the line's own fields; Readable judges again once it knows the pair.
  Readable(content, *parsed, JudgeLine(*parsed), offset);
}

// The common case with a program: the line is the pair expected next, with the
// right digits.  Anything else takes the full road, which gives the same answer.
bool Checker::JudgeFast(std::string_view content, std::uint64_t offset) {
  // The first readable line takes the full road, because Readable has to note where the garbage
  // ended and begin the pass. So does a line after the last pair, which may be a restart.
  if (program_ == nullptr || next_ >= program_->PairCount() || pass_ == 0) return false;
  const ProgramPair& pair = program_->Pair(next_);
  // For a pair whose print is too narrow, equal digits are no pass, so the shortcut must not
  // decide it.
  if (!pair.consistent || !pair.shown) return false;
  const std::string_view text = program_->PrintText(next_);
  if (content.size() < text.size() || std::memcmp(content.data(), text.data(), text.size()) != 0) {
    return false;
  }
  // PrintText is everything before the printed digits, so the remainder is the value alone.
  // Anything behind it, even a space, sends the line to the full road.
  const std::string_view is = content.substr(text.size());
  if (!AllHex(is) || !SameDigits(is, program_->IsDigits(next_))) return false;

  ++counts_.lines;
  ++counts_.passed;
  // The expected pair came, so the lines held since the previous one stand for no pair and are
  // forgotten.
  held_.clear();
  heldCount_ = 0;
  // The null line and judgement are fine for a passed line: Place returns before it would build a
  // failure from them.
  Place(next_, {LineOutcome::Passed}, content, nullptr, nullptr, offset);
  return true;
}

void Checker::Count(const LineVerdict& verdict) {
  ++counts_.lines;
  // Counted apart from the outcome: in a strict check a wrapped line stays failed and adds to both
  // counts.
  if (verdict.wrapped) ++counts_.wrapped;
  switch (verdict.outcome) {
    case LineOutcome::Passed:
      ++counts_.passed;
      break;
    case LineOutcome::Wrapped:
      break;
    case LineOutcome::Failed:
      ++counts_.failed;
      if (verdict.explanations == 0) ++counts_.unexplained;
      for (std::size_t i = 0; i < kExplanationCount; ++i) {
        // A failure explained by two rules adds to both, so these counts may sum to more than the
        // failed lines.
        if ((verdict.explanations & (1u << i)) != 0) ++counts_.explained[i];
      }
      break;
    case LineOutcome::Corrupt:
      ++counts_.corrupt;
      break;
    case LineOutcome::Unreadable:
      ++counts_.unreadable;
      break;
  }
}

void Checker::Unreadable(std::string_view content, std::uint64_t length, std::uint64_t offset) {
  // Counting comes first, as the observer and MakeFailure take counts_.lines as the number of this
  // line.
  Count({LineOutcome::Unreadable});
  const bool garbage = !seenReadable_;
  if (garbage) ++counts_.garbageLines;
  if (ProgramTextLine(content)) ++counts_.programTextLines;
  counts_.nonTextBytes += NonText(content);
  counts_.unreadableBytes += content.size();
  std::size_t kept = kNoPair;
  if (Wanted(true)) {
    Failure failure =
        MakeFailure({LineOutcome::Unreadable}, content, length, offset, nullptr, nullptr);
    failure.beforeFirstReadable = garbage;
    if (observer_ != nullptr) {
      observer_->OnLine(counts_.lines, LineOutcome::Unreadable, kNoPair);
      observer_->OnFailure(failure);
    }
    kept = Keep(std::move(failure), true);
  } else {
    ++failuresNotKept_;
  }
  // Lines before the first readable one are the target's garbage and stand for no pair. Later ones
  // are held even when their failure was not kept, since they still take a pair's place.
  if (!garbage && program_ != nullptr) Hold(kept);
}

void Checker::Readable(std::string_view content, const PrintLine& line, const Judgement& judgement,
                       std::uint64_t offset) {
  if (!seenReadable_) {
    seenReadable_ = true;
    // Everything before this line is garbage, line ends and noise included.
    counts_.garbageBytes = offset;
  }

  if (program_ == nullptr) {
    const LineVerdict verdict = Classify(line, judgement, kNoPair);
    Count(verdict);
    if (verdict.outcome == LineOutcome::Passed) {
      if (observer_ != nullptr) observer_->OnLine(counts_.lines, verdict.outcome, kNoPair);
      return;
    }
    if (!Wanted(false)) {
      ++failuresNotKept_;
      return;
    }
    Failure failure = MakeFailure(verdict, content, content.size(), offset, &line, &judgement);
    if (observer_ != nullptr) {
      observer_->OnLine(counts_.lines, verdict.outcome, kNoPair);
      observer_->OnFailure(failure);
    }
    Keep(std::move(failure), false);
    return;
  }

  // Which pair the line is, before anything changes.
  enum class Match { Next, Restart, Later, Earlier, None };
  Match match = Match::None;
  std::size_t pair = kNoPair;
  const std::size_t pairs = program_->PairCount();
  // This part stops before the printed result, so a line with a wrong result still finds its pair.
  const std::string_view text = content.substr(0, line.textLength);
  // The order of these tests settles texts that several pairs share: the pair expected next wins,
  // then a restart at the first pair, then a pair further on, and only then one already gone by.
  // With pair 5 expected, pair 7's line means a gap and pair 3's line a new pass.
  if (next_ < pairs && text == program_->PrintText(next_)) {
    match = Match::Next;
    pair = next_;
  } else if (pass_ > 0 && pairs > 0 && text == program_->PrintText(0)) {
    match = Match::Restart;
    pair = 0;
  } else if (const auto later = program_->FindText(text, next_ + 1)) {
    match = Match::Later;
    pair = *later;
  } else if (const auto earlier =
                 pass_ > 0 ? program_->FindTextBefore(text, next_) : std::nullopt) {
    match = Match::Earlier;
    pair = *earlier;
  }
  const Judgement judged = pair == kNoPair ? judgement : JudgedForPair(line, judgement, pair);
  const LineVerdict verdict = Classify(line, judged, pair);
  Count(verdict);

  switch (match) {
    case Match::Next:
      if (pass_ == 0) BeginPass(pair, offset);
      held_.clear();
      heldCount_ = 0;
      Place(pair, verdict, content, &line, &judged, offset);
      return;
    case Match::Restart:
    case Match::Earlier:
      // Must come before Place, which stamps the status with the current pass. It also drops the
      // held lines, as nothing shows which pairs of the old pass they were.
      BeginPass(pair, offset);
      Place(pair, verdict, content, &line, &judged, offset);
      return;
    case Match::Later:
      // When the capture starts in the middle of the program, the pairs before the first one seen
      // just stay missing.
      if (pass_ == 0) {
        BeginPass(pair, offset);
      } else {
        // The newest held lines lie right before this one: they stand for the
        // pairs right before it.
        const std::size_t given =
            static_cast<std::size_t>(std::min<std::uint64_t>(heldCount_, pair - next_));
        // Counting from 0, with pair 5 expected and pair 8 arriving: 2 held lines make pairs 6 and
        // 7 corrupt and leave 5 missing; of 4 held lines, the oldest is passed over and the other
        // three go to 5, 6 and 7.
        GiveHeldTo(pair - given, given, heldCount_ - given);
      }
      held_.clear();
      heldCount_ = 0;
      Place(pair, verdict, content, &line, &judged, offset);
      return;
    case Match::None:
      break;
  }

  // No pair prints this line.  A corrupt one is most likely a garbled pair
  // line and waits for its pair; one whose fields agree is another program's.
  const bool corrupt = verdict.outcome == LineOutcome::Corrupt;
  if (!corrupt) NoteForeign(line);
  std::size_t kept = kNoPair;
  if (Wanted(false)) {
    Failure failure = MakeFailure(verdict, content, content.size(), offset, &line, &judgement);
    failure.unmatched = !corrupt;
    if (observer_ != nullptr) {
      observer_->OnLine(counts_.lines, verdict.outcome, kNoPair);
      observer_->OnFailure(failure);
    }
    kept = Keep(std::move(failure), false);
  } else {
    ++failuresNotKept_;
  }
  // A line of another program is not held, or it would mark one of this program's pairs as
  // corrupt.
  if (corrupt) Hold(kept);
}

// Counts an unmatched line and what it shows of the program that printed it.
void Checker::NoteForeign(const PrintLine& line) {
  // A few operators say whose lines they are; a capture of many programs
  // run together needs no longer list.
  constexpr std::size_t kOperatorsKept = 4;
  ForeignCapture& f = foreign_;
  // The first unmatched line sets both ends of the ranges; otherwise the starting values would
  // count as operands seen.
  if (counts_.unmatched++ == 0) {
    f.from1 = f.to1 = line.operand1;
    f.from2 = f.to2 = line.operand2;
  }
  f.from1 = std::min(f.from1, line.operand1);
  f.to1 = std::max(f.to1, line.operand1);
  f.from2 = std::min(f.from2, line.operand2);
  f.to2 = std::max(f.to2, line.operand2);
  f.digits1 = std::max(f.digits1, line.operand1Hex.size());
  f.digits2 = std::max(f.digits2, line.operand2Hex.size());
  f.resultDigits = std::max(f.resultDigits, line.shouldBe.size());
  if (f.operators.size() < kOperatorsKept &&
      std::find(f.operators.begin(), f.operators.end(), line.operatorText) == f.operators.end()) {
    f.operators.emplace_back(line.operatorText);
  }
}

// A line of a known pair shows the expected value at the width its program
// prints (a C result's full width), which a line alone does not say.
Judgement Checker::JudgedForPair(const PrintLine& line, const Judgement& judgement,
                                 std::size_t pair) const {
  if (judgement.outcome == LineOutcome::Corrupt) return judgement;
  // Outcome and differing bits come from the program's digits; the faults and the two values below
  // are carried over from the line's own judgement.
  Judgement judged = CompareDigits(program_->IsDigits(pair), line.is);
  // A print too narrow for the value never shows it: at best it is wrapped.
  if (!program_->Pair(pair).shown) judged.outcome = LineOutcome::Failed;
  judged.faults = judgement.faults;
  judged.expected = judgement.expected;
  judged.computed = judgement.computed;
  return judged;
}

// A failed line of a known pair may be a wrapped value; every failed line
// gets the rules that explain it, with the pair's declared types when known.
Checker::LineVerdict Checker::Classify(const PrintLine& line, const Judgement& judgement,
                                       std::size_t pair) const {
  LineVerdict verdict{judgement.outcome};
  if (verdict.outcome != LineOutcome::Failed) return verdict;
  Operation operation{line.operatorText, line.operand1, line.operand2};
  operation.expected = judgement.expected;
  if (pair != kNoPair) {
    const ProgramPair& p = program_->Pair(pair);
    operation.kind1 = p.kind1;
    operation.kind2 = p.kind2;
    operation.resultKind = p.resultKind;
    // The language is given the operand values and the target as well as the kinds, and answers
    // with the types the operation is done in, which IsWrapped and Explain build on.
    const PairTypes types = program_->PairLanguage().pairTypes(
        line.operatorText, p.kind1, p.operand1, p.kind2, p.operand2, program_->PairTarget());
    operation.type1 = types.operand1;
    operation.type2 = types.operand2;
    operation.operationType = types.operation;
    verdict.wrapped = IsWrapped(operation, program_->IsDigits(pair), line.is);
    // A strict check goes on instead: the line stays failed, keeps its wrapped mark and still gets
    // its explanations.
    if (verdict.wrapped && !options_.strict) {
      verdict.outcome = LineOutcome::Wrapped;
      return verdict;
    }
  }
  // With a different number of digits no rule is asked, and Count books the failure as
  // unexplained.
  if (!judgement.digitCountDiffers) verdict.explanations = Explain(operation, line.is);
  return verdict;
}

void Checker::Place(std::size_t pair, const LineVerdict& verdict, std::string_view content,
                    const PrintLine* line, const Judgement* judgement, std::uint64_t offset) {
  const LineOutcome outcome = verdict.outcome;
  SetStatus(pair, StatusOfOutcome(outcome));
  // Must follow SetStatus, which clears the pair's explanations.
  explanations_[pair] = verdict.explanations;
  next_ = pair + 1;
  // One past the highest pair, so it reads as a count.
  current_.reached = std::max(current_.reached, pair + 1);
  // Set whatever the outcome: a failed last pair ends FeedToLastPair too.
  if (pair + 1 == program_->PairCount()) lastPairRead_ = true;
  if (outcome == LineOutcome::Passed || outcome == LineOutcome::Wrapped) {
    lastMatched_ = pair;
    if (observer_ != nullptr) observer_->OnLine(counts_.lines, outcome, pair);
    return;
  }
  if (Wanted(false)) {
    Failure failure = MakeFailure(verdict, content, content.size(), offset, line, judgement);
    failure.pair = pair;
    if (outcome == LineOutcome::Failed) AddRangeNotes(failure, pair);
    if (observer_ != nullptr) {
      observer_->OnLine(counts_.lines, outcome, pair);
      observer_->OnFailure(failure);
    }
    Keep(std::move(failure), false);
  } else {
    ++failuresNotKept_;
  }
  // Moved only after the failure is built, because MakeFailure reports lastMatched_ as the pair
  // before this line.
  lastMatched_ = pair;
}

void Checker::BeginPass(std::size_t firstPair, std::uint64_t offset) {
  if (pass_ > 0) {
    // The finished pass gets its totals now, before passCounts_ is cleared for the next one.
    current_.passed = passCounts_[Index(PairStatus::Passed)];
    current_.failed = passCounts_[Index(PairStatus::Failed)];
    current_.corrupt = passCounts_[Index(PairStatus::Corrupt)];
    current_.wrapped = passCounts_[Index(PairStatus::Wrapped)];
    // Keep the first passes; the last one is always at hand in current_.
    if (passes_.size() + 1 < options_.maxPassesKept)
      passes_.push_back(current_);
    else
      ++passesNotKept_;
    ++counts_.restarts;
  }
  // This alone makes every pair missing again, since StatusOf ignores statuses stamped with an
  // older pass; the arrays need no clearing.
  ++pass_;
  next_ = firstPair;
  lastMatched_ = kNoPair;
  passCounts_.fill(0);
  held_.clear();
  heldCount_ = 0;
  current_ = Pass{};
  current_.number = pass_;
  // The line that begins the pass has already been counted, so this is its own number.
  current_.line = counts_.lines;
  current_.offset = offset;
  current_.firstPair = firstPair;
  if (pass_ > 1 && observer_ != nullptr) observer_->OnRestart(current_);
}

void Checker::SetStatus(std::size_t pair, PairStatus status) {
  // Takes the old status out only if it was set in this pass; those of earlier passes left the
  // counts in BeginPass. So the counts always sum to the pairs that have a status in this pass,
  // which CurrentSummary relies on.
  if (statusPass_[pair] == pass_) --passCounts_[Index(status_[pair])];
  status_[pair] = status;
  statusPass_[pair] = static_cast<std::uint32_t>(pass_);
  explanations_[pair] = 0;
  ++passCounts_[Index(status)];
  if (observer_ != nullptr) observer_->OnPairStatus(pair, status);
}

// Held lines are counted from the oldest since they were last cleared; held
// line firstHeld + i stands for pair firstPair + i.
void Checker::GiveHeldTo(std::size_t firstPair, std::size_t count, std::uint64_t firstHeld) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t pair = firstPair + i;
    SetStatus(pair, PairStatus::Corrupt);
    current_.reached = std::max(current_.reached, pair + 1);
    const std::uint64_t held = firstHeld + i;
    // With 1030 lines held, numbers 0 to 5 have been overwritten: 5 + 1024 is below 1030, 6 + 1024
    // is not.
    if (held + kHeldKept >= heldCount_) {  // still in the ring
      const std::size_t failure = held_[static_cast<std::size_t>(held % kHeldKept)].failure;
      if (failure != kNoPair) failures_[failure].pair = pair;
    }
  }
}

void Checker::Hold(std::size_t failure) {
  // The ring and heldCount_ are always cleared together, so until the ring is full a new line's
  // slot equals its number, and after that the oldest line is replaced.
  if (held_.size() < kHeldKept)
    held_.push_back({failure});
  else
    held_[static_cast<std::size_t>(heldCount_ % kHeldKept)] = {failure};
  ++heldCount_;
}

bool Checker::Wanted(bool unreadable) const {
  // An observer is told of every failure, so each one is built even when Keep will then turn it
  // away. Without one, a failure past the limit is only counted.
  if (observer_ != nullptr) return true;
  return unreadable ? unreadableKept_ < options_.maxUnreadableKept
                    : otherKept_ < options_.maxFailuresKept;
}

std::size_t Checker::Keep(Failure&& failure, bool unreadable) {
  // Unreadable lines have their own limit, so a flood of them leaves the room for failed lines
  // untouched.
  std::size_t& kept = unreadable ? unreadableKept_ : otherKept_;
  const std::size_t limit = unreadable ? options_.maxUnreadableKept : options_.maxFailuresKept;
  if (kept >= limit) {
    ++failuresNotKept_;
    return kNoPair;
  }
  ++kept;
  failures_.push_back(std::move(failure));
  // This index stays good for the held ring, as failures are only ever appended.
  return failures_.size() - 1;
}

Failure Checker::MakeFailure(const LineVerdict& verdict, std::string_view content,
                             std::uint64_t length, std::uint64_t offset, const PrintLine* line,
                             const Judgement* judgement) const {
  Failure failure;
  failure.outcome = verdict.outcome;
  failure.wrapped = verdict.wrapped;
  failure.explanations = verdict.explanations;
  failure.line = counts_.lines;
  failure.offset = offset;
  failure.pass = pass_;
  failure.afterPair = lastMatched_;
  // Copied, since content points into the caller's chunk or into partial_. The full length is kept
  // beside it and shows when the text was cut.
  failure.text = std::string(content.substr(0, options_.maxTextKept));
  failure.textLength = length;
  if (line != nullptr && judgement != nullptr) {
    failure.readable = true;
    failure.operand1 = line->operand1;
    failure.operand2 = line->operand2;
    failure.operatorText = std::string(line->operatorText.substr(0, options_.maxTextKept));
    failure.expected = std::string(line->shouldBe.substr(0, options_.maxTextKept));
    failure.actual = std::string(line->is.substr(0, options_.maxTextKept));
    failure.differingBits = judgement->differingBits;
    failure.digitCountDiffers = judgement->digitCountDiffers;
    AppendNotes(*line, *judgement, failure.notes);
    if (verdict.wrapped) {
      failure.notes.push_back(
          "the target printed the value cut to its result type, as a correct target "
          "does (a failure in a strict check)");
    }
  }
  return failure;
}

void Checker::AddRangeNotes(Failure& failure, std::size_t pair) const {
  const ProgramPair& p = program_->Pair(pair);
  // Gives an empty note when the value fits or the kind has no declared range. Both ends belong to
  // the range: for 0..255, 255 gives no note and 256 does.
  const auto outside = [](std::int64_t value, OperandKind kind) -> std::string {
    const auto range = DeclaredRange(kind);
    if (!range || (value >= range->first && value <= range->second)) return {};
    return ValueText(value) + " lies outside " + std::string(KindName(kind)) + " (" +
           ValueText(range->first) + ".." + ValueText(range->second) + ")";
  };
  if (std::string note = outside(p.operand1, p.kind1); !note.empty()) {
    failure.notes.push_back("operand 1 " + note);
  }
  if (std::string note = outside(p.operand2, p.kind2); !note.empty()) {
    failure.notes.push_back("operand 2 " + note);
  }
  if (std::string note = outside(p.expected, p.resultKind); !note.empty()) {
    failure.notes.push_back("the expected value " + note);
  }
}

void Checker::Finish() {
  if (finished_) return;
  if (lineOpen_ && partialLength_ > 0) {
    const std::string_view content = partial_;
    std::size_t noise = 0;
    // An overlong line is neither stripped nor parsed; it goes to the torn line below with its
    // text as it is.
    if (partialLength_ <= kMaxLineBytes) {
      while (noise < content.size() && !Printable(content[noise])) ++noise;
    }
    const std::string_view rest = content.substr(noise);
    std::optional<PrintLine> parsed;
    if (partialLength_ <= kMaxLineBytes) parsed = ParsePrintLine(rest);
    // The line counts as complete only when the printed value has as many digits as the expected
    // one. With $012C expected, a capture ending in $01 is torn, not failed.
    if (parsed && parsed->is.size() == parsed->shouldBe.size()) {
      // Only the line end is missing: judge it like any other line.
      Judge(content, partialLength_, partialOffset_);
    } else if (rest.empty()) {
      // Added here and in the next branch only, because Judge counts the noise itself.
      counts_.noiseBytes += noise;
    } else {
      counts_.noiseBytes += noise;
      torn_ = true;
      tornText_ = std::string(rest.substr(0, options_.maxTextKept));
      tornLength_ = partialLength_ - noise;
      tornOffset_ = partialOffset_;
    }
  }
  lineOpen_ = false;
  partial_.clear();
  partialLength_ = 0;

  // Held lines after the last matched one stand for the pairs that follow it,
  // the oldest first.
  if (program_ != nullptr && pass_ > 0 && heldCount_ > 0 && next_ < program_->PairCount()) {
    const std::uint64_t room = program_->PairCount() - next_;
    GiveHeldTo(next_, static_cast<std::size_t>(std::min<std::uint64_t>(heldCount_, room)), 0);
  }
  finished_ = true;
}

Summary Checker::CurrentSummary() const {
  Summary summary = counts_;
  // Until a readable line comes, all that was read counts as garbage.
  if (!seenReadable_) summary.garbageBytes = offset_;
  // Garbage before the first readable line does not spoil the verdict, but an unreadable line
  // after it does. The counts run over all passes, so a failure in an early pass fails the check
  // even if the last pass is perfect.
  const std::uint64_t lateUnreadable = summary.unreadable - summary.garbageLines;
  const bool clean = summary.failed == 0 && summary.corrupt == 0 && lateUnreadable == 0;
  if (program_ != nullptr) {
    const std::size_t pairs = program_->PairCount();
    // Only lines set a status, so no pair of the pass is counted as missing.
    const std::size_t reached =
        pass_ == 0 ? 0 : std::accumulate(passCounts_.begin(), passCounts_.end(), std::size_t{0});
    summary.missing = pairs - reached;
    // Without a strict check a wrapped value is what a correct target prints.
    const std::size_t passedPairs = pass_ == 0 ? 0
                                               : passCounts_[Index(PairStatus::Passed)] +
                                                     passCounts_[Index(PairStatus::Wrapped)];
    summary.pass = clean && passedPairs == pairs && summary.unmatched == 0;
  } else {
    // A capture without a single passed line is no pass, even if nothing in it failed.
    summary.pass = clean && summary.passed > 0;
  }
  return summary;
}

// Nothing readable at all, and what was read is plainly a program's text or
// no text: a quarter of its bytes outside printable ASCII.
NotACapture Checker::JudgedNotACapture() const {
  if (seenReadable_ || counts_.lines == 0) return NotACapture::No;
  // At least half of the lines must look like program text: 3 of 6 will do, 2 of 5 will not.
  if (counts_.programTextLines > 0 && counts_.programTextLines * 2 >= counts_.lines) {
    return NotACapture::ProgramText;
  }
  const std::uint64_t looked = counts_.unreadableBytes + counts_.noiseBytes;
  // For example, 90 bytes in unreadable lines, 20 of them not text, and 10 bytes of noise: (20 +
  // 10) * 4 is 120, at least the 100 looked at, so it is binary.
  if ((counts_.nonTextBytes + counts_.noiseBytes) * 4 >= looked) return NotACapture::Binary;
  return NotACapture::No;
}

// Stops at next_, because the pairs from there on may still come. The runs count from 0 and
// include both ends: with only pairs 1 and 2 missing before next_, the answer is one run, 1 to 2.
std::vector<std::pair<std::size_t, std::size_t>> Checker::MissingSoFar() const {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  if (program_ == nullptr || pass_ == 0) return runs;
  std::size_t runStart = kNoPair;
  for (std::size_t i = 0; i < next_; ++i) {
    const bool missing = StatusOf(i) == PairStatus::Missing;
    if (missing && runStart == kNoPair) runStart = i;
    if (!missing && runStart != kNoPair) {
      runs.emplace_back(runStart, i - 1);
      runStart = kNoPair;
    }
  }
  if (runStart != kNoPair) runs.emplace_back(runStart, next_ - 1);
  return runs;
}

PairStatus Checker::StatusOf(std::size_t pair) const {
  if (pass_ == 0 || statusPass_[pair] != pass_) return PairStatus::Missing;
  return status_[pair];
}

// Can be called while the check is running, but an unfinished last line and the lines still held
// enter the result only through Finish.
CheckResult Checker::Result() const {
  CheckResult result;
  result.summary = CurrentSummary();
  result.failures = failures_;
  result.failuresNotKept = failuresNotKept_;
  result.passes = passes_;
  result.passesNotKept = passesNotKept_;
  if (pass_ > 0) {
    Pass last = current_;
    last.passed = passCounts_[Index(PairStatus::Passed)];
    last.failed = passCounts_[Index(PairStatus::Failed)];
    last.corrupt = passCounts_[Index(PairStatus::Corrupt)];
    last.wrapped = passCounts_[Index(PairStatus::Wrapped)];
    result.passes.push_back(last);
  }
  result.notACapture = JudgedNotACapture();
  if (program_ != nullptr) {
    result.parameters = program_->Parameters();
    // Most of the lines that read as pair lines are no pair's of this program.
    const Summary& s = result.summary;
    const std::uint64_t readable = s.lines - s.unreadable;
    // More than half is needed: 7 unmatched of 12 readable lines make the capture another
    // program's, 6 of 12 do not.
    if (s.unmatched > 0 && s.unmatched * 2 > readable) {
      result.foreign = foreign_;
      result.foreign->lines = s.unmatched;
      result.foreign->readable = readable;
    }
    const std::size_t pairs = program_->PairCount();
    for (std::size_t i = 0; i < pairs; ++i) {
      const PairStatus status = StatusOf(i);
      // Missing and wrapped pairs are listed too, as only a plain pass is left out.
      if (status == PairStatus::Passed) continue;
      if (result.pairOutcomes.size() >= options_.maxPairOutcomesKept) {
        ++result.pairOutcomesNotKept;
        continue;
      }
      const ProgramPair& p = program_->Pair(i);
      result.pairOutcomes.push_back(
          {i, status, p.operand1, p.operand2,
           status == PairStatus::Failed ? explanations_[i] : Explanations{0}});
    }
    result.pairStatuses.resize(pairs);
    std::size_t runStart = kNoPair;
    // The extra round past the last pair closes a run that reaches the end: of 5 pairs with 3 and
    // 4 missing, the run 3 to 4 is stored when i is 5.
    for (std::size_t i = 0; i <= pairs; ++i) {
      const bool missing = i < pairs && StatusOf(i) == PairStatus::Missing;
      if (i < pairs) result.pairStatuses[i] = StatusOf(i);
      if (missing && runStart == kNoPair) runStart = i;
      if (!missing && runStart != kNoPair) {
        if (result.missingRanges.size() < options_.maxMissingRangesKept) {
          result.missingRanges.emplace_back(runStart, i - 1);
        } else {
          ++result.missingRangesNotKept;
        }
        runStart = kNoPair;
      }
    }
  }
  // The kept start of the stream may reach past the garbage into good lines, or be shorter than
  // the garbage, so the smaller length counts.
  result.garbage = head_.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(
                                       head_.size(), result.summary.garbageBytes)));
  result.torn = torn_;
  result.tornText = tornText_;
  result.tornLength = tornLength_;
  result.tornOffset = tornOffset_;
  return result;
}

CheckResult CheckCapture(std::string_view capture, const Program* program,
                         const CheckOptions& options) {
  Checker checker(program, options);
  checker.Feed(capture);
  checker.Finish();
  return checker.Result();
}

CheckResult CheckCaptureText(std::string_view capture, std::optional<std::string_view> programText,
                             const CheckOptions& options) {
  // Only an absent program text means a check without a program; an empty one is still parsed.
  if (!programText) return CheckCapture(capture, nullptr, options);
  // A local is enough: the checker that points to it is gone when CheckCapture returns.
  const Program program = Program::Parse(*programText);
  return CheckCapture(capture, &program, options);
}

}  // namespace exprgen::checker
