#pragma once

// Cutting a failing program down to the fewest of its pairs that still fail
// the same way: delta debugging over the pairs, which keep their order
// (a fault may need a pair before it, a value left in a register or a
// folded constant).  "The same way" is the same outcome (runner/outcome.h)
// on the same pair: a wrong value is that pair's, printing derails from
// that pair on, a target stops with an error or hangs with that pair the
// first that did not pass (its message may change as pairs go: a stack
// that overflows with many pairs is only off with one); a compiler's error
// is the same message, its numbers aside (line numbers move as pairs go).
// A pair the failure is tied to is in every subset tried, and tried alone
// first: most faults need no other pair, and one trial says so.
//
// Nothing here runs anything: a trial is the caller's (a real build and
// load, seconds each), so the search tries few subsets and never one twice.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runner/outcome.h"
#include "runner/run_result.h"

namespace exprgen::reduce {

// What a part's failure looked like.
struct Symptom {
  runner::Outcome outcome = runner::Outcome::NotRun;
  // The pair (0-based, in the failing program) it shows on; none for a
  // compiler's error, or a target's when every pair printed right.
  std::optional<std::size_t> pair;
  std::string quote;  // the outcome's words, as OutcomeOf quotes them
};

// The failure of a part worth reducing; none for a part that passed, was
// stopped, or whose step could not run (no finding about the compiler).
std::optional<Symptom> SymptomOf(const runner::PartResult& part);

// A message with its numbers masked: what stays when pairs come and go.
std::string MaskedQuote(std::string_view quote);

// Whether a trial's part, whose program holds `pairs` (indices into the
// failing program, ascending), fails the way the symptom says.
bool Shows(const Symptom& symptom, const runner::PartResult& trial,
           std::span<const std::size_t> pairs);

enum class Trial { Shows, DoesNotShow, Stopped };
using TrialRun = std::function<Trial(std::span<const std::size_t> pairs)>;

struct Reduction {
  std::vector<std::size_t> pairs;  // the fewest that showed it, ascending
  std::size_t trials = 0;          // subsets run
  bool reproduced = false;         // some subset (the whole program at most) showed it
  // No subset left out one pair more and still showed it: the search ran to
  // its end, neither stopped nor out of time.
  bool minimal = false;
};

// Reduces a program of pairCount pairs.  `anchor`, when given, is in every
// subset.  A trial that answers Stopped ends the search with the best so far.
Reduction ReducePairs(std::size_t pairCount, std::optional<std::size_t> anchor,
                      const TrialRun& run);

}  // namespace exprgen::reduce
