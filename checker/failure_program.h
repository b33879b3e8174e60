#pragma once

// The program of a check's failures: the pairs of the chosen statuses, in
// the program's order, written by one generation run of the "list" pattern
// with the parameters the checked program states (its language, BASIC's
// compiler, device and banks, C's core and volatile operands), so that its
// header is the original's but for the pattern.  From a finished check (the
// window) or from its JSON report read back (exprgen generate --pairs-from).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checker/checker.h"
#include "generator/environment.h"

namespace exprgen::checker {

// Statuses a program of failures takes pairs of; a pair is taken when any
// chosen one fits it.  "unexplained" is a failed pair no rule explains.
enum PairChoice : unsigned {
  kChooseFailed = 1u << 0,
  kChooseCorrupt = 1u << 1,
  kChooseMissing = 1u << 2,
  kChooseUnexplained = 1u << 3,
  kChooseWrapped = 1u << 4,
};

// "failed,corrupt": names joined by commas; nullopt for an unknown name or
// an empty list.
std::optional<unsigned> ParsePairChoice(std::string_view text);
// "failed, corrupt, missing, unexplained, wrapped", for messages.
std::string PairChoiceNames();

// What a run needs to write the program: parameter texts and flags over the
// run's defaults (the pattern "list" among them), and the pairs.
struct ListedProgram {
  std::vector<std::pair<Param, std::string>> texts;
  std::vector<std::pair<Flag, bool>> flags;
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
};

// Throws AppError when the parameters cannot give the same header (a type
// the program does not state) or no pair has a chosen status.
ListedProgram ProgramOfPairs(const ProgramParameters& parameters,
                             std::span<const PairOutcome> outcomes, unsigned choice);

// A JSON report (ReportJson) read back: what a program of its pairs needs.
struct ReportedPairs {
  ProgramParameters parameters;
  std::vector<PairOutcome> outcomes;
  std::uint64_t notKept = 0;  // pairs the report could not list
};
// Throws AppError "<why>" when the text is no check report with a program.
ReportedPairs ReadReportJson(std::string_view json);

}  // namespace exprgen::checker
