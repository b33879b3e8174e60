/*
 * Turns a part's result into a symptom, decides whether a later trial shows that symptom, and
 * searches for a small list of pairs that still does. SymptomOf and Shows serve the caller, who
 * wraps a real run and Shows in a TrialRun; ReducePairs sees only that function's three answers
 * and knows nothing of programs. Within the search, Search adds the anchor to each subset and
 * remembers the answers, while Chunks and Without cut up the current list. Index lists must be
 * ascending throughout: the binary searches, the set difference and the memory's keys depend on
 * it.
 */
#include "reduce/pair_reduction.h"

#include <algorithm>
#include <map>

namespace exprgen::reduce {
namespace {

using runner::Outcome;

bool IsFinding(Outcome outcome) {
  switch (outcome) {
    case Outcome::WrongValue:
    case Outcome::Derailed:
    case Outcome::TargetError:
    case Outcome::TargetHung:
    case Outcome::CompilerError:
      return true;
    case Outcome::Passed:
    case Outcome::CouldNotRun:
    case Outcome::Stopped:
    case Outcome::NotRun:
      break;
  }
  return false;
}

// The first pair whose value was wrong: that of the first failed line a
// pair of the program printed.
std::optional<std::size_t> FirstWrongPair(const runner::PartResult& part) {
  if (!part.check) return std::nullopt;
  for (const checker::Failure& f : part.check->failures) {
    if (f.outcome == checker::LineOutcome::Failed && !f.unmatched && f.pair != checker::kNoPair)
      return f.pair;
  }
  return std::nullopt;
}

// The first pair that did not pass: where a target that stopped or hung
// went wrong, as far as its lines tell.
std::optional<std::size_t> FirstPairNotPassed(const runner::PartResult& part) {
  // Without a check, or when every pair passed, there is no pair to tie the failure to, and the
  // search then runs without an anchor.
  if (!part.check) return std::nullopt;
  const auto& statuses = part.check->pairStatuses;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    if (statuses[i] != checker::PairStatus::Passed) return i;
  }
  return std::nullopt;
}

// Where in a trial's program the failing program's pair stands.
std::optional<std::size_t> PositionOf(std::size_t pair, std::span<const std::size_t> pairs) {
  // The result is a position in the trial's program, which numbers its pairs from 0. With pairs
  // {2, 5, 9}, pair 5 is at 1; for pair 6 the search lands on 9, which differs, so the answer is
  // none.
  const auto it = std::lower_bound(pairs.begin(), pairs.end(), pair);
  if (it == pairs.end() || *it != pair) return std::nullopt;
  return static_cast<std::size_t>(it - pairs.begin());
}

// The search's state: the subsets tried and what they showed.
class Search {
 public:
  // The TrialRun is held by reference and must outlive the search.
  Search(std::optional<std::size_t> anchor, const TrialRun& run) : anchor_(anchor), run_(run) {}

  // Whether the pairs, with the anchor, show it; nullopt when stopped.
  std::optional<bool> Test(const std::vector<std::size_t>& items) {
    std::vector<std::size_t> pairs = items;
    // Inserting in order gives a subset one spelling only, so the map recognises it again. The
    // items must not hold the anchor already, or it would stand there twice.
    if (anchor_) pairs.insert(std::lower_bound(pairs.begin(), pairs.end(), *anchor_), *anchor_);
    if (pairs.empty()) return false;
    if (const auto known = tried_.find(pairs); known != tried_.end()) return known->second;
    const Trial trial = run_(pairs);
    // A stopped trial showed nothing, so it is neither counted nor remembered.
    if (trial == Trial::Stopped) return std::nullopt;
    ++trials_;
    const bool shows = trial == Trial::Shows;
    tried_.emplace(std::move(pairs), shows);
    return shows;
  }

  std::vector<std::size_t> WithAnchor(std::vector<std::size_t> items) const {
    if (anchor_) items.insert(std::lower_bound(items.begin(), items.end(), *anchor_), *anchor_);
    return items;
  }
  std::size_t Trials() const { return trials_; }

 private:
  std::optional<std::size_t> anchor_;
  const TrialRun& run_;
  std::map<std::vector<std::size_t>, bool> tried_;
  std::size_t trials_ = 0;
};

// The n chunks of items, as even as they come, in order.
std::vector<std::vector<std::size_t>> Chunks(const std::vector<std::size_t>& items, std::size_t n) {
  std::vector<std::vector<std::size_t>> chunks;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Dividing what is left by the chunks still to come spreads the remainder: 10 items in 4
    // chunks end at 2, 4, 7 and 10, so the sizes are 2, 2, 3 and 3. No chunk is empty as long as n
    // is at most the number of items, which ReducePairs sees to.
    const std::size_t end = begin + (items.size() - begin) / (n - i);
    chunks.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(begin),
                        items.begin() + static_cast<std::ptrdiff_t>(end));
    begin = end;
  }
  return chunks;
}

std::vector<std::size_t> Without(const std::vector<std::size_t>& items,
                                 const std::vector<std::size_t>& chunk) {
  std::vector<std::size_t> rest;
  std::set_difference(items.begin(), items.end(), chunk.begin(), chunk.end(),
                      std::back_inserter(rest));
  return rest;
}

}  // namespace

std::optional<Symptom> SymptomOf(const runner::PartResult& part) {
  const runner::PartOutcome outcome = runner::OutcomeOf(part);
  if (!IsFinding(outcome.outcome)) return std::nullopt;
  Symptom symptom;
  symptom.outcome = outcome.outcome;
  symptom.quote = outcome.quote;
  if (outcome.outcome == Outcome::Derailed) symptom.pair = outcome.fromPair;
  if (outcome.outcome == Outcome::WrongValue) symptom.pair = FirstWrongPair(part);
  if (outcome.outcome == Outcome::TargetError || outcome.outcome == Outcome::TargetHung)
    symptom.pair = FirstPairNotPassed(part);
  return symptom;
}

// Both "program_003.c:12" and "program.c:7" become "program.c:#": digits after an underscore
// vanish together with it, other runs become one mark. Letters count as digits only after "0x", so
// "3a" gives "#a".
std::string MaskedQuote(std::string_view quote) {
  std::string masked;
  for (std::size_t i = 0; i < quote.size(); ++i) {
    const char c = quote[i];
    const bool digit = c >= '0' && c <= '9';
    // "0x1A2B" and "program_003" alike: a run of digits, hex digits after "0x".
    if (digit) {
      std::size_t end = i;
      const bool hex =
          c == '0' && i + 1 < quote.size() && (quote[i + 1] == 'x' || quote[i + 1] == 'X');
      if (hex) end += 2;
      while (end < quote.size() && ((quote[end] >= '0' && quote[end] <= '9') ||
                                    (hex && ((quote[end] >= 'a' && quote[end] <= 'f') ||
                                             (quote[end] >= 'A' && quote[end] <= 'F'))))) {
        ++end;
      }
      // A part's program is "program_003.c", a trial's "program.c".
      if (!masked.empty() && masked.back() == '_')
        masked.pop_back();
      else
        masked.push_back('#');
      // The loop's own increment then lands on the first character after the run.
      i = end - 1;
      continue;
    }
    masked.push_back(c);
  }
  return masked;
}

bool Shows(const Symptom& symptom, const runner::PartResult& trial,
           std::span<const std::size_t> pairs) {
  const runner::PartOutcome outcome = runner::OutcomeOf(trial);
  if (outcome.outcome != symptom.outcome) return false;
  const std::optional<std::size_t> at =
      symptom.pair ? PositionOf(*symptom.pair, pairs) : std::nullopt;
  // Without its pair, a trial cannot show a failure tied to that pair, whatever else went wrong in
  // it.
  if (symptom.pair && !at) return false;
  switch (symptom.outcome) {
    case Outcome::WrongValue:
      if (!at) return true;
      // The check may be missing or its statuses may end before this pair; neither counts as
      // showing the failure.
      return trial.check && *at < trial.check->pairStatuses.size() &&
             trial.check->pairStatuses[*at] == checker::PairStatus::Failed;
    case Outcome::Derailed:
      return !at || outcome.fromPair == *at;
    case Outcome::TargetError:
    case Outcome::TargetHung:
      // Its message may change with the pairs ("Stack overflow" with many,
      // "Halted" with one): the same pair is the first to go wrong.
      return !at || FirstPairNotPassed(trial) == at;
    case Outcome::CompilerError:
      return MaskedQuote(outcome.quote) == MaskedQuote(symptom.quote);
    default:
      return true;
  }
}

Reduction ReducePairs(std::size_t pairCount, std::optional<std::size_t> anchor,
                      const TrialRun& run) {
  Search search(anchor, run);
  Reduction reduction;
  std::vector<std::size_t> current;
  for (std::size_t i = 0; i < pairCount; ++i) {
    // An empty anchor compares unequal to every index, so all pairs stay in the list.
    if (i != anchor) current.push_back(i);
  }
  const auto done = [&](bool minimal) {
    reduction.pairs = search.WithAnchor(current);
    reduction.trials = search.Trials();
    reduction.minimal = minimal && reduction.reproduced;
    return reduction;
  };
  if (anchor) {
    const std::optional<bool> alone = search.Test({});
    if (!alone) return done(false);
    if (*alone) {
      reduction.reproduced = true;
      current.clear();
      return done(true);
    }
  }
  const std::optional<bool> whole = search.Test(current);
  if (!whole || !*whole) return done(false);
  reduction.reproduced = true;

  // n is the number of chunks. From here on, current with the anchor has shown the failure, so
  // stopping at any point leaves a usable result. If 8 pairs fail only through 2 and 5, halves and
  // quarters fail to show it, dropping {0, 1} and then {6, 7} does, and single pairs then go until
  // {2, 5} is left.
  std::size_t n = 2;
  while (current.size() >= 2) {
    const auto chunks = Chunks(current, n);
    bool reduced = false;
    for (const auto& chunk : chunks) {
      const std::optional<bool> shows = search.Test(chunk);
      if (!shows) return done(false);
      if (*shows) {
        current = chunk;
        n = 2;
        reduced = true;
        break;
      }
    }
    // With two chunks, leaving one out is the same as trying the other, which was just done.
    if (!reduced && n > 2) {
      for (const auto& chunk : chunks) {
        std::vector<std::size_t> rest = Without(current, chunk);
        const std::optional<bool> shows = search.Test(rest);
        if (!shows) return done(false);
        if (*shows) {
          current = std::move(rest);
          // The rest is made of the n - 1 other chunks, so this keeps the chunk size about as it
          // was instead of starting again with halves.
          n = std::max<std::size_t>(n - 1, 2);
          reduced = true;
          break;
        }
      }
    }
    if (reduced) continue;
    // At this point each chunk was a single pair and leaving out any one of them lost the failure,
    // which is what minimal promises.
    if (n >= current.size()) break;
    n = std::min(n * 2, current.size());
  }
  // One pair left without an anchor is as few as there can be; with one,
  // the anchor alone was tried first.
  if (current.size() == 1 && !anchor) return done(true);
  if (current.size() == 1) {
    const std::optional<bool> alone = search.Test({});
    if (!alone) return done(false);
    if (*alone) current.clear();
  }
  return done(true);
}

}  // namespace exprgen::reduce
