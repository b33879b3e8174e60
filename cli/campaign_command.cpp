#include "cli/campaign_command.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "campaign/campaign.h"
#include "campaign/campaign_report.h"
#include "cli/progress.h"
#include "cli/run_host.h"
#include "cli/write_all.h"
#include "generator/error.h"
#include "generator/language.h"
#include "runner/recipe.h"
#include "runner/run_report.h"

namespace exprgen::cli {
namespace {

namespace fs = std::filesystem;

std::string Minutes(std::chrono::steady_clock::duration left) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left).count();
  if (seconds >= 3600)
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
  if (seconds >= 60) return std::to_string(seconds / 60) + " min";
  return std::to_string(seconds) + " s";
}

// "combination 3 of 12 (sword * sbyte -> sword): fail, 3 failing pairs, high-bits-lost"
std::string StatusOf(const campaign::CombinationResult& result, std::size_t number,
                     std::size_t total) {
  std::string line = "combination " + std::to_string(number) + " of " + std::to_string(total) +
                     " (" + campaign::TitleOf(result.combination) +
                     "): " + std::string(campaign::VerdictName(result.verdict));
  if (result.Failures() > 0) {
    line += ", " + std::to_string(result.Failures()) +
            (result.Failures() == 1 ? " failing pair" : " failing pairs");
    line += ", " + result.LeadingExplanation();
  }
  line = TerminalText(line) + "\n";
  // The error's own lines (a step's last output) stay lines, each shown safely.
  std::string_view error = result.error;
  while (!error.empty()) {
    const std::size_t end = std::min(error.find('\n'), error.size());
    line += "  " + TerminalText(error.substr(0, end)) + "\n";
    error.remove_prefix(std::min(end + 1, error.size()));
  }
  return line;
}

}  // namespace

std::optional<std::string> DriveCampaign(
    campaign::Campaign& campaign, RunDriver& driver, const Interrupts& interrupts, unsigned jobs,
    const std::function<void(const campaign::CampaignJob&)>& finished,
    const std::function<void()>& tick) {
  campaign::CampaignDriver slots(
      campaign, jobs, [&driver] { return std::make_unique<PosixRunHost>(driver); },
      [](runner::RunHost& host, runner::RunLoop& loop) {
        static_cast<PosixRunHost&>(host).Bind(loop);
      },
      finished);
  // The driver stops the loops on a signal; the campaign then hands out no more.
  const auto round = [&] {
    if (interrupts.Count() > 0) campaign.Stop();
    slots.Pump();
  };
  driver.Run(tick, round);
  return slots.Error();
}

int RunCampaign(const CampaignCommandOptions& options) {
  const RunCommandOptions& run = options.run;
  campaign::CampaignPlan plan;
  unsigned jobs = 1;
  try {
    if (run.program.pairsFrom) throw UsageError("campaign takes no --pairs-from");
    plan.parameters = ResolveParameters(run.program);
    // One pattern for all: boundary unless one is named.
    if (!run.program.texts.contains(Param::Pattern))
      plan.parameters.SetText(Param::Pattern, "boundary");
    const campaign::MatrixChoice choice{campaign::SplitList(options.ops.value_or("")),
                                        campaign::SplitList(options.types1.value_or("")),
                                        campaign::SplitList(options.types2.value_or("")),
                                        campaign::SplitList(options.results.value_or(""))};
    plan.combinations = campaign::MatrixOf(LanguageOf(plan.parameters.Text(Param::Language)),
                                           plan.parameters.Text(Param::Cpu), choice);
    plan.steps = ResolveSteps(run, plan.parameters);
    // Simulators run side by side; a device on a port, or the user's own
    // load command, one at a time unless told otherwise.
    const bool simulator = !run.load && runner::RecipeForRun(plan.parameters).has_value();
    if (options.jobs) {
      if (*options.jobs > 1 && run.port)
        throw UsageError("--jobs: one serial port serves one combination at a time");
      jobs = *options.jobs;
    } else if (simulator) {
      jobs = std::max(1u, std::thread::hardware_concurrency());
    }
  } catch (const UsageError& error) {
    return ReportUsageError(error.what());
  } catch (const AppError& error) {
    return ReportUsageError(error.Message());
  }
  const auto& texts = run.program.texts;
  const bool settingsGiven = run.program.settingsFile.has_value();
  plan.wholeRange1 =
      !settingsGiven && !texts.contains(Param::Start1) && !texts.contains(Param::End1);
  plan.wholeRange2 =
      !settingsGiven && !texts.contains(Param::Start2) && !texts.contains(Param::End2);
  plan.lineEnd = run.program.lf ? "\n" : "\r\n";
  plan.again = options.again;
  plan.folder = fs::absolute(*run.keep).lexically_normal();

  std::optional<campaign::Campaign> campaign;
  try {
    campaign.emplace(std::move(plan));
  } catch (const AppError& error) {
    return ReportUsageError(error.Message());
  }
  const bool quiet = run.program.quiet;
  const std::size_t total = campaign->Size();
  if (!quiet) {
    WriteError("exprgen: " + std::to_string(total) +
               (total == 1 ? " combination" : " combinations") + " in " +
               TerminalText(campaign->Plan().folder.string()) +
               (campaign->DoneBefore() > 0
                    ? ", " + std::to_string(campaign->DoneBefore()) + " already reported"
                    : std::string()) +
               "\n");
  }

  Progress progress(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1 && !quiet);
  Interrupts interrupts;
  RunDriver driver(interrupts);
  std::size_t finishedHere = 0;
  const auto started = std::chrono::steady_clock::now();

  const auto draw = [&] {
    if (quiet) return;
    const campaign::CampaignSummary summary = campaign->Summary();
    const std::size_t done = total - summary.notRun;
    const std::size_t left = total - done;
    std::string text = "combination " + std::to_string(std::min(done + 1, total)) + " of " +
                       std::to_string(total) + ", " + std::to_string(summary.failed) + " failed";
    if (finishedHere > 0 && left > 0) {
      const auto elapsed = std::chrono::steady_clock::now() - started;
      text += ", about " +
              Minutes(elapsed * static_cast<long>(left) / static_cast<long>(finishedHere)) +
              " left";
    }
    progress.ShowText(text);
  };
  const auto finished = [&](const campaign::CampaignJob& job) {
    const auto& result = campaign->Results()[job.index];
    if (!result) return;
    ++finishedHere;
    if (quiet) return;
    progress.Clear();
    WriteError("exprgen: " + StatusOf(*result, job.index + 1, total));
  };
  progress.Start(0);
  const std::optional<std::string> failure =
      DriveCampaign(*campaign, driver, interrupts, jobs, finished, draw);

  progress.Clear();

  if (failure) WriteError("exprgen: " + TerminalText(ReportText(*failure)) + "\n");
  // Combinations have run: a failure of the campaign's own files is no
  // usage error.
  try {
    campaign->WriteReports();
  } catch (const AppError& error) {
    WriteError("exprgen: " + TerminalText(ReportText(error.Message())) + "\n");
    return runner::kRunStepFailed;
  }
  const campaign::CampaignSummary summary = campaign->Summary();
  std::string report;
  if (run.json) {
    report = campaign::CampaignJson(*campaign) + "\n";
  } else {
    report = campaign::SummaryText(summary) + "\n";
    // Reports read back from the folder say what they say: shown, never acted on.
    for (const auto& result : campaign->Results()) {
      if (!result || result->verdict == campaign::Verdict::Pass) continue;
      std::string line = campaign::TitleOf(result->combination) + ": " +
                         std::string(campaign::VerdictName(result->verdict));
      if (result->Failures() > 0)
        line +=
            ", " + std::to_string(result->Failures()) + " failing, " + result->LeadingExplanation();
      report += TerminalText(line + " (" + result->report + ")") + "\n";
    }
    report +=
        "report: " + TerminalText((campaign->Plan().folder / "campaign.html").string()) + "\n";
  }
  WriteAll(STDOUT_FILENO, report);
  if (campaign->Stopped() && !quiet) {
    WriteError(std::string("exprgen: ") + (failure ? "stopped by the error above" : "interrupted") +
               "; the same command on " + TerminalText(campaign->Plan().folder.string()) +
               " goes on with the " + std::to_string(summary.notRun) + " combinations left\n");
  }
  return failure ? runner::kRunStepFailed : campaign->ExitCode();
}

}  // namespace exprgen::cli
