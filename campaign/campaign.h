#pragma once

// A campaign: one run of the run loop per combination of the matrix, each in
// a folder of its own inside the campaign's folder.  The campaign owns no
// process and never waits: a host asks it for the next combination (its
// programs written, a RunLoop on the host's RunHost, not yet started), drives
// that loop as it drives any, and tells the campaign when the loop has
// finished.  Several combinations may be under way at once, each loop with
// its own RunHost.
//
// A combination is done when its folder holds "combination.json", its line
// of the campaign's report, written whole as the combination ends; a
// combination that was stopped gets none, and one made from other
// parameters or steps (another pattern, range or compiler) does not count,
// nor does one that was not built or not loaded (a missing tool says nothing
// of the arithmetic).  A combination that runs again loses its earlier
// files first, so none of them passes for the new run's.  So the folder is the
// campaign's whole state: a second campaign on it (unless told to run again) takes only the
// combinations without one, and its reports are those an uninterrupted campaign writes.
// A shard's campaign is one like any, over its share of the matrix
// (matrix.h); shards' folders are put together by merge.h.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "campaign/matrix.h"
#include "files/private_folder.h"
#include "runner/run_loop.h"
#include "settings/settings_controls.h"

namespace exprgen::campaign {

enum class Verdict { NotRun, Pass, Fail, NotBuilt, NotLoaded };

// "not run", "pass", "fail", "not built", "not loaded".
std::string_view VerdictName(Verdict verdict);

// A failed or corrupt line of a combination's capture.
struct FailingPair {
  std::int64_t operand1 = 0;
  std::int64_t operand2 = 0;
  std::string expected;                   // the digits the line says it should be
  std::string printed;                    // the digits it printed
  std::vector<std::string> explanations;  // rule ids
};

struct CombinationResult {
  Combination combination;
  std::string folder;  // relative to the campaign's folder, as every path below
  Verdict verdict = Verdict::NotRun;
  std::uint64_t pairs = 0;
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  std::uint64_t corrupt = 0;
  std::uint64_t unreadable = 0;
  std::uint64_t missing = 0;
  std::uint64_t wrapped = 0;
  // Failed lines by the rules that explain them, most first; then those no
  // rule explains.
  std::vector<std::pair<std::string, std::uint64_t>> explanations;
  std::uint64_t unexplained = 0;
  std::vector<FailingPair> failingPairs;  // the first kFailingPairsKept
  std::uint64_t failingPairsNotKept = 0;
  std::vector<std::string> programs;  // one per part
  // Each part's capture beside its program; empty for a part that captured nothing.
  std::vector<std::string> captures;
  std::string report;           // the run's report (text; .json beside it)
  std::string failuresProgram;  // the program of its failures; empty for none
  std::string error;            // why it was not built or not loaded
  // What its first part that did not pass shows (runner/outcome.h: "wrong-value",
  // "compiler-error", ...), "pass", or empty in a report from before outcomes;
  // it refines the verdict and never changes it.  The quote is the outcome's
  // words (a simulator's or compiler's message).
  std::string outcome;
  std::string outcomeQuote;
  // The folder of its reduced reproducer (exprgen reduce); empty for none.
  std::string reproducer;
  double seconds = 0;
  // Everything the run was made from (parameters and steps), one line each:
  // a report counts for a later campaign only when its run would be the same.
  std::string runParameters;

  // The outcome where it says more than the verdict: a failure other than a
  // wrong value, or a build that failed inside the compiler; empty otherwise.
  std::string_view OutcomeNote() const;
  // The failures' most frequent explanation, "unexplained" when none
  // explains most, empty without failures.
  std::string LeadingExplanation() const;
  // Failed, corrupt and missing pairs.
  std::uint64_t Failures() const { return failed + corrupt + missing; }
};

inline constexpr std::size_t kFailingPairsKept = 64;

// Everything a campaign's combinations are made from but the combination
// itself, name and value: its parameters and flags by their settings key
// names (an operand's range "whole" when it is each type's), and the steps.
// Shards are of one campaign only when they record the same.
using ParameterRecord = std::vector<std::pair<std::string, std::string>>;

struct CampaignPlan {
  std::filesystem::path folder;  // absolute, made when missing
  std::vector<Combination> combinations;
  ParameterValues parameters;  // all but the combination's own
  bool wholeRange1 = true;     // operand 1 over its type's whole range
  bool wholeRange2 = true;
  runner::RunPlan steps;  // its folder and programs are each combination's
  std::string lineEnd = "\r\n";
  bool again = false;  // run every combination, also those with a report
  // Run those whose report says they failed, too.  Combinations that were
  // not built or not loaded always run again: their reports say nothing of
  // the compiler's arithmetic.
  bool rerunFailed = false;
  // A shard's campaign runs a share of a larger matrix (ShareOf):
  // combinations holds that share, and matrix the whole matrix's axes.
  std::optional<Shard> shard;
  MatrixAxes matrix;  // none (no combinations): combinations' own
  // What the reports record the campaign was made from (ParameterRecord);
  // empty: worked out from the parameters and steps.  A campaign put
  // together from shards takes theirs.
  ParameterRecord record;
};

// When a campaign ran, as its summary tells it.
struct CampaignTimes {
  double seconds = 0;
  std::string started;
  std::string ended;
};

struct CampaignSummary {
  std::size_t combinations = 0;
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t notBuilt = 0;
  std::size_t notLoaded = 0;
  std::size_t notRun = 0;
  std::uint64_t failures = 0;  // failing pairs, all combinations
  // From this campaign's first combination to its last end: side-by-side
  // jobs count once.  Combinations done by an earlier campaign on the folder
  // are not in it.
  double seconds = 0;
  std::string started;  // local time with its zone; empty before the first combination
  std::string ended;
};

// What a campaign of these combinations would make and take, worked out
// from the parameters alone, nothing written: its pairs and programs (pairs
// left out not counted), and the processor time its target's measured
// costs foretell.
struct CampaignEstimate {
  std::size_t combinations = 0;
  PairTotal pairs = 0;
  PairTotal programs = 0;
  std::optional<double> seconds;  // none: the target's costs are not measured
};
CampaignEstimate EstimateCampaign(const ParameterValues& parameters,
                                  const std::vector<Combination>& combinations, bool wholeRange1,
                                  bool wholeRange2);
// "12 combinations, 2,040 pairs in 14 programs, about 3 min with 2 jobs";
// without the time where none is foretold.
std::string EstimateText(const CampaignEstimate& estimate, unsigned jobs);

// The combinations' reports a folder holds, read without locking it (a
// campaign may be writing it): what a window shows of a folder before any
// campaign runs on it.  Unreadable or torn reports are passed over.
std::vector<CombinationResult> ReportsInFolder(const std::filesystem::path& folder);

// One combination under way.
struct CampaignJob {
  std::size_t index = 0;  // in the matrix
  std::unique_ptr<runner::RunLoop> loop;
  // The generation's "12 pairs left out: undefined in C", or empty.
  std::string leftOut;
};

class Campaign {
 public:
  // Reads which combinations the folder already holds a report of, and
  // locks the folder for the campaign's life.  Throws AppError when the
  // folder cannot be made, another user could change it
  // (files/private_folder.h), or another run holds it.
  explicit Campaign(CampaignPlan plan);
  // A campaign that ran elsewhere, in shards, put together in plan.folder
  // (made and locked as any campaign's folder; nothing is read from it):
  // each combination's result as reported, none for one not run, and the
  // time the shards took.  It runs nothing: Next hands out none.
  Campaign(CampaignPlan plan, std::vector<std::optional<CombinationResult>> results,
           CampaignTimes times);

  const CampaignPlan& Plan() const { return plan_; }
  std::size_t Size() const { return plan_.combinations.size(); }
  // Combinations neither done nor under way.
  std::size_t Pending() const;
  // Done before this campaign began (their reports were in the folder).
  std::size_t DoneBefore() const { return doneBefore_; }
  // Reports in the folder this campaign runs again: made from other
  // parameters or steps (another core, volatile operands), or by a
  // combination that was not built or not loaded, or that failed when
  // failures are rerun.
  std::size_t Replaced() const { return replaced_; }

  // The next combination without a report: its programs written, its loop
  // made on host (Start is the caller's).  nullopt when none is left or the
  // campaign was stopped.  A combination whose programs cannot be written
  // is done at once, not built, and the next one is taken.
  std::optional<CampaignJob> Next(runner::RunHost& host, runner::RunObserver& observer);
  // The job's loop has finished: its combination is done unless it was
  // stopped.  Writes its report and its program of failures.
  void Finished(const CampaignJob& job);
  // No further combination is handed out.
  void Stop() { stopped_ = true; }
  bool Stopped() const { return stopped_; }

  const std::vector<std::optional<CombinationResult>>& Results() const { return results_; }
  CampaignSummary Summary() const;

  // A combination's failure was reduced: its reproducer's folder (relative
  // to the campaign's) goes into its report, rewritten whole.  Throws AppError.
  void SetReproducer(std::size_t index, std::string folder);

  // campaign.json and campaign.html, each written whole.  Throws AppError.
  void WriteReports() const;
  // The campaign is over: another may use the folder (a window keeps this
  // object to show its matrix).
  void Unlock() { lock_.reset(); }

  // 0 every combination passed; 1 one failed; 3 one was not built or not
  // loaded (and none failed); 130 stopped.  Combinations not run count as
  // stopped.
  int ExitCode() const;
  // "pass", "fail", or "incomplete" while combinations are left (stopped).
  std::string_view VerdictText() const;

  // Everything combination index's run is made from, one line each: its
  // parameters and flags by their settings key names, then the steps.  A
  // report in the folder counts only when it records the same.
  std::string RunParametersOf(std::size_t index) const;

 private:
  // Makes, checks and locks the folder; fills what the plan left to work out.
  void Open();
  void Done(std::size_t index, CombinationResult result);

  CampaignPlan plan_;
  std::optional<files::FolderLock> lock_;  // one campaign at a time in the folder
  std::vector<std::optional<CombinationResult>> results_;
  std::vector<bool> underWay_;
  std::size_t next_ = 0;
  std::size_t doneBefore_ = 0;
  std::size_t replaced_ = 0;
  std::optional<std::chrono::steady_clock::time_point> began_;
  std::chrono::steady_clock::time_point lastEnd_{};
  std::string startedAt_;
  std::string endedAt_;
  std::optional<CampaignTimes> ranElsewhere_;  // a campaign put together from shards
  bool stopped_ = false;
};

// Keeps up to `jobs` combinations of a campaign under way, each loop on a
// host of its own that the caller makes (a POSIX host on one poll, or a
// window's asynchronous processes).  Pump after any event of any loop (or
// from a zero timer): finished loops are handed to the campaign and new ones
// started.  It never waits.
class CampaignDriver {
 public:
  using MakeHost = std::function<std::unique_ptr<runner::RunHost>()>;
  // The loop made on the host, before it starts: where a host learns whose
  // events it gives.
  using Bind = std::function<void(runner::RunHost& host, runner::RunLoop& loop)>;
  // A loop ended; the campaign has recorded it (Results()[job.index], none
  // when it was stopped).
  using Ended = std::function<void(const CampaignJob& job)>;

  CampaignDriver(Campaign& campaign, unsigned jobs, MakeHost makeHost, Bind bind, Ended ended,
                 runner::RunObserver* observer = nullptr);

  void Pump();
  // No new combination, and every loop under way ends its step (a second
  // Stop kills at once); Pump still collects them.
  void Stop();
  bool UnderWay() const { return !slots_.empty(); }
  // The first of the campaign's own files that could not be written; the
  // campaign stopped there.
  const std::optional<std::string>& Error() const { return error_; }

 private:
  struct Slot {
    std::unique_ptr<runner::RunHost> host;
    CampaignJob job;
  };

  Campaign& campaign_;
  unsigned jobs_;
  MakeHost makeHost_;
  Bind bind_;
  Ended ended_;
  runner::RunObserver silent_;
  runner::RunObserver& observer_;
  std::vector<Slot> slots_;
  std::optional<std::string> error_;
};

// What a finished loop's result says of its combination.
CombinationResult ResultOf(const Combination& combination, const std::string& folder,
                           const runner::RunResult& run);

}  // namespace exprgen::campaign
