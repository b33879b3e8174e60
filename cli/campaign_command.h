#pragma once

// `exprgen campaign`: the campaign library's matrix and reports, run by the
// command line's POSIX host several combinations at a time.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "campaign/campaign.h"
#include "cli/run_command.h"
#include "cli/run_host.h"

namespace exprgen::cli {

// `exprgen campaign` as parsed: run's options (--keep required) less the
// types and the operator, which the matrix's lists give.
struct CampaignCommandOptions {
  CampaignCommandOptions() { run.command = "campaign"; }

  RunCommandOptions run;
  std::optional<std::string> ops;  // comma-separated lists, as typed
  std::optional<std::string> types1;
  std::optional<std::string> types2;
  std::optional<std::string> results;
  std::optional<std::string> forms;
  std::optional<std::string> literals;
  std::optional<unsigned> jobs;
  bool again = false;
  bool rerunFailed = false;
  // --targets: the same matrix on each, one campaign folder per target
  // inside --keep, compared side by side; empty: the one target the
  // parameters name, in --keep itself.
  std::vector<std::string> targets;
  // --shard K/N: only the matrix's combinations i with i mod N == K - 1.
  std::optional<campaign::Shard> shard;
  // --list: the combinations, their parts and the time foretold; nothing
  // run, built or written.
  bool list = false;
  // --reduce: each combination that failed with a finding about the
  // compiler is reduced (exprgen reduce) once the campaign has run, each
  // within reduceSeconds, its reproducer linked from the reports.
  bool reduce = false;
  double reduceSeconds = 120;
};

// `exprgen campaign merge --keep OUT DIR...`.
struct CampaignMergeOptions {
  std::string keep;
  std::vector<std::string> shards;
  bool json = false;
  std::optional<std::string> junit;
  bool quiet = false;
};

// Runs `exprgen campaign`: the combinations without a report in the folder,
// --jobs of them at once in one POSIX host; a status line per combination
// and the progress on standard error, the summary (or the JSON) on standard
// output, campaign.json and campaign.html in the folder.  With several
// targets, each target's campaign in turn in its own folder, then
// comparison.json and comparison.html beside them.  Returns the campaigns'
// worst exit code, or kExitUsage.
int RunCampaign(const CampaignCommandOptions& options);

// Runs `exprgen campaign merge`: the shards' folders put together in
// --keep's (campaign/merge.h); the summary (or the JSON) on standard
// output.  Returns the merged campaign's exit code, kExitUsage when the
// folders are not every shard of one campaign, or kRunStepFailed when its
// files cannot be written.
int RunCampaignMerge(const CampaignMergeOptions& options);

// Runs the campaign's combinations without a report, `jobs` at once, each
// loop on a POSIX host of its own on the one driver, until none is left or
// a signal stops them; `finished` as each loop ends (once the campaign has
// recorded it), `tick` as the driver's.  Errors writing a combination's
// files stop the campaign; the first one is returned.
std::optional<std::string> DriveCampaign(
    campaign::Campaign& campaign, RunDriver& driver, const Interrupts& interrupts, unsigned jobs,
    const std::function<void(const campaign::CampaignJob&)>& finished,
    const std::function<void()>& tick = {});

}  // namespace exprgen::cli
