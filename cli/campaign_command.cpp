/*
 * Carries out `exprgen campaign` and `exprgen campaign merge`. A campaign's options become one
 * plan per target, each plan becomes a Campaign, and the campaigns run one after another on a
 * single RunDriver, with up to `jobs` loops at once inside each. One Interrupts is shared by the
 * runs and the later reductions, so a signal in one phase also ends the phases behind it. The
 * order is fixed: plans, folders, runs, reductions, report files, standard output, exit code.
 * Errors before the first run are reported as usage errors; later ones give kRunStepFailed.
 */
#include "cli/campaign_command.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "campaign/campaign.h"
#include "campaign/campaign_report.h"
#include "campaign/comparison.h"
#include "campaign/merge.h"
#include "cli/colour.h"
#include "cli/progress.h"
#include "cli/reduce_command.h"
#include "cli/run_host.h"
#include "cli/write_all.h"
#include "files/replacement_file.h"
#include "generator/error.h"
#include "generator/language.h"
#include "generator/program_form.h"
#include "generator/run.h"
#include "generator/target.h"
#include "runner/recipe.h"
#include "runner/run_report.h"
#include "runner/time_left.h"

namespace exprgen::cli {
namespace {

namespace fs = std::filesystem;

// "combination 3 of 12 (sword * sbyte -> sword): fail, 3 failing pairs, high-bits-lost"
std::string StatusOf(const campaign::CombinationResult& result, std::size_t number,
                     std::size_t total, bool colour) {
  // `number` counts from 1. The first line is built whole and filtered once at the end, so nothing
  // appended to it needs TerminalText of its own.
  std::string line = "combination " + std::to_string(number) + " of " + std::to_string(total) +
                     " (" + campaign::TitleOf(result.combination) +
                     "): " + std::string(campaign::VerdictName(result.verdict));
  if (result.Failures() > 0) {
    line += ", " + std::to_string(result.Failures()) +
            (result.Failures() == 1 ? " failing pair" : " failing pairs");
    line += ", " + result.LeadingExplanation();
  }
  if (!result.OutcomeNote().empty()) {
    line += ", " + std::string(result.OutcomeNote());
    // The quote is added only where there is no error text, as the error's lines follow below and
    // would say more.
    if (!result.outcomeQuote.empty() && result.error.empty()) line += ": " + result.outcomeQuote;
  }
  // Painted comes after TerminalText, so the colour codes it adds do not go through the filter
  // meant for the text.
  line = Painted(TerminalText(line), colour) + "\n";
  // The error's own lines (a step's last output) stay lines, each shown safely.
  std::string_view error = result.error;
  // Takes one line per turn. Without a newline, find gives npos and the min brings it down to the
  // size. For "a\nb", end is 1 and two characters go; then end is 1 again, min(2, 1) removes the
  // last one and the loop ends. A newline at the very end therefore adds no blank line.
  while (!error.empty()) {
    const std::size_t end = std::min(error.find('\n'), error.size());
    line += "  " + TerminalText(error.substr(0, end)) + "\n";
    error.remove_prefix(std::min(end + 1, error.size()));
  }
  return line;
}

// Each combination this campaign ran that failed with a finding about the
// compiler, reduced in its own folder; earlier campaigns' reports are left
// as they are, and a stop (Ctrl+C) keeps what was reduced so far.
void ReduceFailures(campaign::Campaign& campaign, const CampaignCommandOptions& options,
                    const Interrupts& interrupts) {
  const bool quiet = options.run.program.quiet;
  // The signal count is looked at before each reduction, so a campaign that was itself interrupted
  // starts none.
  for (std::size_t i = 0; i < campaign.Size() && interrupts.Count() == 0; ++i) {
    const auto& result = campaign.Results()[i];
    // Skips slots without a result, results without an outcome, passes, runs that could not be
    // made, and results that already name a reproducer, so that none is reduced twice.
    if (!result || result->outcome.empty() || result->outcome == "pass" ||
        result->outcome == "could-not-run" || !result->reproducer.empty() ||
        result->verdict == campaign::Verdict::NotRun) {
      continue;
    }
    ReduceCommandOptions reduce;
    const std::filesystem::path folder = campaign.Plan().folder / result->folder;
    reduce.from = folder.string();
    reduce.output = (folder / "reproducer").string();
    reduce.timeLimitSeconds = options.reduceSeconds;
    // The reduction itself is kept quiet, because this function writes its own two lines for each
    // combination, and only where the campaign is not quiet.
    reduce.quiet = true;
    if (!quiet) {
      WriteError("exprgen: reducing " + TerminalText(campaign::TitleOf(result->combination)) +
                 "\n");
    }
    try {
      const ReduceOutcome reduced = ReduceRun(reduce, interrupts);
      if (!reduced.folder.empty()) {
        // The reproducer is recorded relative to the campaign's folder, unlike the full path in
        // reduce.output: a result in "x" gets "x/reproducer". CampaignReport later adds
        // "/REPORT.md" to it.
        campaign.SetReproducer(i, result->folder + "/reproducer");
        if (!quiet) {
          WriteError("exprgen:   " + std::to_string(reduced.pairs) +
                     (reduced.pairs == 1 ? " pair" : " pairs") + " in " +
                     TerminalText(reduced.folder.string()) + "\n");
        }
      } else if (!quiet && !reduced.error.empty()) {
        WriteError("exprgen:   " + TerminalText(reduced.error) + "\n");
      }
    } catch (const std::exception& error) {
      // A reduction that throws costs only its own combination; the loop goes on with the next.
      // The pointer cast gives null for other exceptions, whose what() is then shown instead of an
      // AppError's Message().
      const auto* app = dynamic_cast<const AppError*>(&error);
      if (!quiet) {
        WriteError("exprgen:   not reduced: " +
                   TerminalText(app ? app->Message() : std::string(error.what())) + "\n");
      }
    }
  }
}

}  // namespace

// Joins two loops: the driver turns the event loop, and on its rounds the campaign's slots are
// pumped. `slots` is captured by reference and must outlive driver.Run, and its error is read only
// after Run has returned.
std::optional<std::string> DriveCampaign(
    campaign::Campaign& campaign, RunDriver& driver, const Interrupts& interrupts, unsigned jobs,
    const std::function<void(const campaign::CampaignJob&)>& finished,
    const std::function<void()>& tick) {
  campaign::CampaignDriver slots(
      campaign, jobs, [&driver] { return std::make_unique<PosixRunHost>(driver); },
      [](runner::RunHost& host, runner::RunLoop& loop) {
        // The cast needs no check, since the factory just above makes nothing but PosixRunHost. A
        // factory with another host type would have to change this line too.
        static_cast<PosixRunHost&>(host).Bind(loop);
      },
      finished);
  // The driver stops the loops on a signal; the campaign then hands out no more.
  const auto round = [&] {
    // Stop comes before Pump, so that the round which notices a signal already hands out no new
    // combination.
    if (interrupts.Count() > 0) campaign.Stop();
    slots.Pump();
  };
  driver.Run(tick, round);
  return slots.Error();
}

namespace {

// The summary (or JSON) of one target's campaign, as standard output gets it.
std::string CampaignReport(const campaign::Campaign& campaign, bool json) {
  // JSON goes out without colour or terminal filtering, so that it stays as the library wrote it
  // for whatever program reads it.
  if (json) return campaign::CampaignJson(campaign) + "\n";
  std::string report = campaign::SummaryText(campaign.Summary()) + "\n";
  // Reports read back from the folder say what they say: shown, never acted on.
  for (const auto& result : campaign.Results()) {
    // Only results other than a pass get a line; slots still without a result are left to the
    // summary's counts.
    if (!result || result->verdict == campaign::Verdict::Pass) continue;
    std::string line = campaign::TitleOf(result->combination) + ": " +
                       std::string(campaign::VerdictName(result->verdict));
    if (result->Failures() > 0)
      line +=
          ", " + std::to_string(result->Failures()) + " failing, " + result->LeadingExplanation();
    if (!result->OutcomeNote().empty()) line += ", " + std::string(result->OutcomeNote());
    report += TerminalText(line + " (" + result->report + ")") + "\n";
    if (!result->reproducer.empty())
      report += TerminalText("  reproducer: " + result->reproducer + "/REPORT.md") + "\n";
  }
  report += "report: " + TerminalText((campaign.Plan().folder / "campaign.html").string()) + "\n";
  report += "verdict: " + std::string(campaign.VerdictText()) + "\n";
  // The text's last verdict word is its verdict line's.
  return Painted(report, ColourOn(STDOUT_FILENO));
}

// ", about 3 s" where a time is foretold.
std::string AboutText(const std::optional<double>& seconds) {
  if (!seconds) return {};
  // Estimates under one second are raised to one: 0.2 is shown as the time for 1.0.
  return ", about " +
         runner::RoughTimeText(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             std::chrono::duration<double>(std::max(1.0, *seconds))));
}

// What --list prints of one target's campaign: a line per combination,
// numbered by its place in the whole matrix, with the parts it makes and
// its time; where the matrix holds several forms, each form's share, whose
// costs differ; then the whole, with the time foretold.
std::string ListingOf(const campaign::CampaignPlan& plan, const std::string& target,
                      unsigned jobs) {
  std::string listing = target.empty() ? std::string() : TerminalText(target) + ":\n";
  if (plan.shard) {
    listing += "shard " + campaign::ShardText(*plan.shard) + ": " +
               std::to_string(plan.combinations.size()) + " of the matrix's " +
               std::to_string(plan.matrix.combinations) + " combinations\n";
  }
  // Turns a place in the shard back into a place in the whole matrix. For shard 2/3, count is 3
  // and first is 1, so k = 0, 1, 2 give the numbers 2, 5, 8. Without a shard, count is 1 and first
  // is 0, which gives 1, 2, 3. This must agree with how ShareOf deals the combinations out.
  const std::size_t count = plan.shard ? plan.shard->count : 1;
  const std::size_t first = plan.shard ? plan.shard->index - 1 : 0;
  for (std::size_t k = 0; k < plan.combinations.size(); ++k) {
    const campaign::Combination& combination = plan.combinations[k];
    // Each combination is estimated as a list of one, with the plan's own range flags, so its line
    // rests on the same reckoning as the totals below.
    const campaign::CampaignEstimate one = campaign::EstimateCampaign(
        plan.parameters, {combination}, plan.wholeRange1, plan.wholeRange2);
    listing += std::to_string(first + k * count + 1) + " " +
               TerminalText(campaign::TitleOf(combination)) + ": " +
               PairTotalText(one.programs, true) + (one.programs == 1 ? " part, " : " parts, ") +
               PairTotalText(one.pairs, true) + (one.pairs == 1 ? " pair" : " pairs") +
               AboutText(one.seconds) + "\n";
  }
  // One bucket per row of ProgramForms(), in that table's order. The index is the distance between
  // two pointers, which holds only while FormOfText returns a pointer into that same table. A form
  // it does not find gets no bucket, but still counts in the final total.
  std::vector<std::vector<campaign::Combination>> byForm(ProgramForms().size());
  for (const campaign::Combination& combination : plan.combinations) {
    const ProgramForm* form = FormOfText(combination.form);
    if (form != nullptr)
      byForm[static_cast<std::size_t>(form - ProgramForms().data())].push_back(combination);
  }
  // With a single form in use, its share would be the same estimate as the closing line, so shares
  // are printed only from two forms up.
  if (std::count_if(byForm.begin(), byForm.end(), [](const auto& c) { return !c.empty(); }) > 1) {
    for (std::size_t f = 0; f < byForm.size(); ++f) {
      if (byForm[f].empty()) continue;
      listing +=
          std::string(ProgramForms()[f].name) + " form: " +
          campaign::EstimateText(campaign::EstimateCampaign(plan.parameters, byForm[f],
                                                            plan.wholeRange1, plan.wholeRange2),
                                 jobs) +
          "\n";
    }
  }
  return listing +
         campaign::EstimateText(campaign::EstimateCampaign(plan.parameters, plan.combinations,
                                                           plan.wholeRange1, plan.wholeRange2),
                                jobs) +
         "\n";
}

// "Campaign across targets: c, boundary pattern".
std::string ComparisonTitle(const campaign::CampaignPlan& plan) {
  ParameterValues parameters = plan.parameters;
  return "Campaign across targets: " + parameters.Text(Param::Language) + ", " +
         parameters.Text(Param::Pattern) + " pattern";
}

}  // namespace

int RunCampaign(const CampaignCommandOptions& options) {
  const RunCommandOptions& run = options.run;
  // A template: it gets what all targets share, and is then copied once per target, where the
  // target, folder, matrix and steps are filled in.
  campaign::CampaignPlan plan;
  unsigned jobs = 1;
  // One plan per target: the same matrix, each target's recipe and folder.
  std::vector<campaign::CampaignPlan> plans;
  // Each campaign's target: its name and its row's title.
  std::vector<std::pair<std::string, std::string>> targets;
  try {
    if (run.program.pairsFrom) throw UsageError("campaign takes no --pairs-from");
    plan.parameters = ResolveParameters(run.program);
    // One pattern for all: boundary unless one is named.
    if (!run.program.texts.contains(Param::Pattern))
      plan.parameters.SetText(Param::Pattern, "boundary");
    // Filled by position with six lists of the same type, so the compiler would not notice two of
    // them swapped.
    campaign::MatrixChoice choice{campaign::SplitList(options.ops.value_or("")),
                                  campaign::SplitList(options.types1.value_or("")),
                                  campaign::SplitList(options.types2.value_or("")),
                                  campaign::SplitList(options.results.value_or("")),
                                  campaign::SplitList(options.forms.value_or("")),
                                  campaign::SplitList(options.literals.value_or(""))};
    // --literal alone is an axis of one: its folders and titles say it, and
    // a table form refuses it as for any literal.
    if (const std::string& literal = plan.parameters.TextOf(Param::LiteralOperand);
        choice.literals.empty() && !literal.empty())
      choice.literals = {literal};
    const auto& texts = run.program.texts;
    const bool settingsGiven = run.program.settingsFile.has_value();
    // An operand counts as whole-range only if neither of its bounds was given and there is no
    // settings file. Naming just Start1 clears this flag and leaves wholeRange2 set; a settings
    // file clears both, whatever it holds.
    plan.wholeRange1 =
        !settingsGiven && !texts.contains(Param::Start1) && !texts.contains(Param::End1);
    plan.wholeRange2 =
        !settingsGiven && !texts.contains(Param::Start2) && !texts.contains(Param::End2);
    plan.lineEnd = run.program.lf ? "\n" : "\r\n";
    plan.again = options.again;
    plan.rerunFailed = options.rerunFailed;
    // Only --list may go without a folder. Every path past the listing therefore has run.keep set,
    // and the code further down dereferences it without asking again.
    if (run.keep) {
      plan.folder = fs::absolute(*run.keep).lexically_normal();
    } else if (!options.list) {
      throw UsageError("--keep is required: the campaign's folder");
    }

    std::vector<std::string> names = options.targets;
    if (names.empty()) names.push_back(plan.parameters.Text(Param::Cpu));
    for (const std::string& name : names) {
      const TargetRow* target = FindTarget(name);
      // Only names typed in --targets must have a row. A target taken from the parameters may lack
      // one here, and then has an empty title.
      if (target == nullptr && !options.targets.empty()) {
        throw UsageError("--targets: no target is called '" + name +
                         "' (exprgen targets lists them)");
      }
      // Two campaigns of the same name would also share one folder inside --keep, so a repeated
      // name is refused before any plan is carried out.
      for (const auto& [taken, title] : targets) {
        if (taken == name) throw UsageError("--targets: " + name + " is named twice");
      }
      targets.emplace_back(name, target != nullptr ? std::string(target->title) : std::string());
      campaign::CampaignPlan each = plan;
      each.parameters.SetText(Param::Cpu, name);
      // With --keep out and targets a and b, the folders are out/a and out/b. A single target,
      // named or not, uses out itself.
      if (options.targets.size() > 1) each.folder /= name;
      const std::vector<campaign::Combination> matrix =
          campaign::MatrixOf(LanguageOf(each.parameters.Text(Param::Language)),
                             each.parameters.Text(Param::Cpu), choice);
      // The axes are taken from the whole matrix, before the shard is cut from it, so that
      // messages can give both sizes: shard 2/3 of 14 combinations holds 5 of 14.
      each.matrix = campaign::AxesOf(matrix);
      each.shard = options.shard;
      each.combinations = options.shard ? campaign::ShareOf(matrix, *options.shard) : matrix;
      each.steps = ResolveSteps(run, each.parameters);
      plans.push_back(std::move(each));
    }
    // Simulators run side by side; a device on a port, or the user's own
    // load command, one at a time unless told otherwise.
    const bool simulator = !run.load && runner::RecipeForRun(plans.front().parameters).has_value();
    if (options.jobs) {
      // --jobs 1 is accepted together with a port; only a larger number is refused.
      if (*options.jobs > 1 && run.port)
        throw UsageError("--jobs: one serial port serves one combination at a time");
      jobs = *options.jobs;
    } else if (simulator) {
      // hardware_concurrency may return 0 where the count is not known, hence the floor of one
      // job.
      jobs = std::max(1u, std::thread::hardware_concurrency());
    }
  } catch (const UsageError& error) {
    return ReportUsageError(error);
  } catch (const AppError& error) {
    return ReportUsageError(error);
  }
  // Returns before any Campaign is made, as making one creates its folder. `jobs` is settled by
  // now because the foretold time depends on it.
  if (options.list) {
    std::string listing;
    for (std::size_t t = 0; t < plans.size(); ++t)
      listing += ListingOf(plans[t], plans.size() > 1 ? targets[t].first : std::string(), jobs);
    return WriteAll(STDOUT_FILENO, listing) ? kExitDone : runner::kRunStepFailed;
  }
  // Not a thousand combinations written off one by one for want of a compiler.
  for (const campaign::CampaignPlan& each : plans) {
    // Checks every target's steps before any folder is made; the first missing program ends the
    // command.
    if (const std::string missing =
            runner::MissingStepProgram(each.steps, {"--build", "--load", "--capture-file", ""});
        !missing.empty()) {
      WriteError("exprgen: " + TerminalText(missing) + "; no combination was run\n");
      return runner::kRunStepFailed;
    }
  }

  // Every folder is made (and every earlier report read) before any runs.
  std::deque<campaign::Campaign> campaigns;
  try {
    // A deque keeps its elements in place as it grows, so the pointers and references taken to
    // campaigns below stay good. The plans are moved from here on: read them through
    // Campaign::Plan(). `targets` keeps the same order and is still matched by index.
    for (campaign::CampaignPlan& each : plans) campaigns.emplace_back(std::move(each));
  } catch (const AppError& error) {
    return ReportUsageError(error);
  }
  const bool quiet = run.program.quiet;
  const bool several = campaigns.size() > 1;
  // One counter and one driver serve all targets. The count is not reset between them, so a signal
  // during one target also keeps the next from starting.
  Interrupts interrupts;
  RunDriver driver(interrupts);
  std::optional<std::string> failure;
  for (std::size_t t = 0; t < campaigns.size() && !failure && interrupts.Count() == 0; ++t) {
    campaign::Campaign& campaign = campaigns[t];
    const std::size_t total = campaign.Size();
    const std::string label = several ? targets[t].first + ": " : std::string();
    if (!quiet) {
      const std::optional<campaign::Shard>& shard = campaign.Plan().shard;
      WriteError("exprgen: " + TerminalText(label) + std::to_string(total) +
                 (total == 1 ? " combination" : " combinations") +
                 (shard ? " (shard " + campaign::ShardText(*shard) + " of " +
                              std::to_string(campaign.Plan().matrix.combinations) + ")"
                        : std::string()) +
                 " in " + TerminalText(campaign.Plan().folder.string()) +
                 (campaign.DoneBefore() > 0
                      ? ", " + std::to_string(campaign.DoneBefore()) + " already reported"
                      : std::string()) +
                 "\n");
      if (const std::size_t replaced = campaign.Replaced(); replaced > 0) {
        WriteError("exprgen: " + TerminalText(label) + std::to_string(replaced) +
                   (replaced == 1 ? " earlier report runs again" : " earlier reports run again") +
                   " (not built, not loaded, made from other parameters or steps, or failed with "
                   "--rerun-failed); their files are replaced\n");
      }
    }

    Progress progress(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1 && !quiet);
    // Counts only the combinations that end in this run. Reports found in the folder took no time
    // now and would make the time left look too short.
    std::size_t finishedHere = 0;
    runner::TimeLeft timeLeft(std::chrono::steady_clock::now());

    const auto draw = [&] {
      if (quiet) return;
      const campaign::CampaignSummary summary = campaign.Summary();
      // Done includes what earlier runs reported. With 3 of 12 done the text says "combination 4
      // of 12"; the min keeps it at 12 when all are done. As several may run at once, the number
      // tells how far the campaign is, not which combination is running.
      const std::size_t done = total - summary.notRun;
      const std::size_t left = total - done;
      std::string text = label + "combination " + std::to_string(std::min(done + 1, total)) +
                         " of " + std::to_string(total) + ", " + std::to_string(summary.failed) +
                         " failed";
      if (const auto rest = timeLeft.At(std::chrono::steady_clock::now()); rest && left > 0)
        text += ", about " + runner::RoughTimeText(*rest) + " left";
      progress.ShowText(text);
    };
    const auto finished = [&](const campaign::CampaignJob& job) {
      const auto& result = campaign.Results()[job.index];
      // A loop can end without a recorded result; it then counts neither as finished nor towards
      // the time left.
      if (!result) return;
      ++finishedHere;
      timeLeft.Ended(std::chrono::steady_clock::now(), finishedHere, campaign.Summary().notRun);
      if (quiet) return;
      // Progress and status lines share standard error, so the progress text is cleared before a
      // line is written over it.
      progress.Clear();
      WriteError("exprgen: " + TerminalText(label) +
                 StatusOf(*result, job.index + 1, total, ColourOn(STDERR_FILENO)));
      if (!job.leftOut.empty()) WriteError("  " + job.leftOut + "\n");
    };
    progress.Start(0);
    // `finished` and `draw` refer to this turn's locals, which is sound because DriveCampaign
    // returns only once the driver has stopped calling them.
    failure = DriveCampaign(campaign, driver, interrupts, jobs, finished, draw);
    progress.Clear();
  }

  if (failure) WriteError("exprgen: " + TerminalText(ReportText(*failure)) + "\n");
  // Must come before WriteReports, since the reproducer paths set here are part of what the
  // reports link to. An interrupt needs no test here, as ReduceFailures looks at the count itself.
  if (options.reduce && !failure) {
    for (campaign::Campaign& campaign : campaigns) ReduceFailures(campaign, options, interrupts);
  }
  std::vector<campaign::TargetCampaign> compared;
  // Combinations have run: a failure of the campaign's own files is no
  // usage error.
  try {
    // Reports are written for every campaign, including those that a failure or a signal kept from
    // starting, so that each folder and the comparison show what is left.
    for (std::size_t t = 0; t < campaigns.size(); ++t) {
      campaigns[t].WriteReports();
      compared.push_back({targets[t].first, targets[t].second, targets[t].first, &campaigns[t]});
    }
    if (several) {
      // The comparison goes into --keep itself, one level above the targets' own folders.
      const fs::path folder = fs::absolute(*run.keep).lexically_normal();
      files::WriteFileWhole(folder / "comparison.json", campaign::ComparisonJson(compared) + "\n");
      files::WriteFileWhole(
          folder / "comparison.html",
          campaign::ComparisonHtml(compared, ComparisonTitle(campaigns.front().Plan())));
    }
    if (run.junit) {
      files::WriteFileWhole(*run.junit, several ? campaign::ComparisonJunit(compared)
                                                : campaign::CampaignJunit(campaigns.front()));
    }
  } catch (const AppError& error) {
    // Ends the command without a summary on standard output.
    WriteError("exprgen: " + TerminalText(ReportText(error.Message())) + "\n");
    return runner::kRunStepFailed;
  }

  std::string report;
  // Several targets in JSON must form one document, so they get the comparison's JSON instead of
  // one text after another. In the branch below, the target's name is therefore put only before
  // plain text, never before JSON.
  if (several && run.json) {
    report = campaign::ComparisonJson(compared) + "\n";
  } else {
    for (std::size_t t = 0; t < campaigns.size(); ++t) {
      if (several) report += TerminalText(targets[t].first) + ": ";
      report += CampaignReport(campaigns[t], run.json);
    }
    if (several)
      report +=
          "comparison: " +
          TerminalText((fs::absolute(*run.keep).lexically_normal() / "comparison.html").string()) +
          "\n";
  }
  WriteAll(STDOUT_FILENO, report);
  // Also used for a single campaign, as a comparison of one.
  const int exitCode = campaign::ComparisonExitCode(compared);
  const bool stopped = std::any_of(campaigns.begin(), campaigns.end(),
                                   [](const campaign::Campaign& each) { return each.Stopped(); });
  if (stopped && !quiet) {
    // Adds up every campaign, not just the stopped one: with two targets of 12, stopped with 4
    // left in the first, 16 remain.
    std::size_t left = 0;
    for (const campaign::Campaign& campaign : campaigns) left += campaign.Summary().notRun;
    WriteError(std::string("exprgen: ") + (failure ? "stopped by the error above" : "interrupted") +
               "; the same command on " +
               TerminalText(fs::absolute(*run.keep).lexically_normal().string()) +
               " goes on with the " + std::to_string(left) + " combinations left\n");
  }
  // An error writing a combination's files outranks the verdict, even where all finished
  // combinations passed.
  return failure ? runner::kRunStepFailed : exitCode;
}

int RunCampaignMerge(const CampaignMergeOptions& options) {
  // Both are optional because they are made inside the try block and used after it.
  std::optional<campaign::ShardSet> set;
  std::optional<campaign::Campaign> merged;
  // Refused shards and a folder that cannot be a campaign's write nothing.
  try {
    set = campaign::ReadShards({options.shards.begin(), options.shards.end()});
    // Built from the set just read, so ReadShards has to succeed before the output folder is
    // considered.
    merged.emplace(campaign::MergedCampaign(*set, options.keep));
  } catch (const AppError& error) {
    return ReportUsageError(error);
  }
  try {
    // The shards' files are copied before the reports are written into the same folder. From here
    // on something may already be on disk, so a failure gives kRunStepFailed and no longer a usage
    // error.
    campaign::CopyShards(*set, *merged);
    merged->WriteReports();
    if (options.junit) files::WriteFileWhole(*options.junit, campaign::CampaignJunit(*merged));
  } catch (const AppError& error) {
    WriteError("exprgen: " + TerminalText(ReportText(error.Message())) + "\n");
    return runner::kRunStepFailed;
  }
  if (!options.quiet) {
    WriteError("exprgen: " + std::to_string(set->shards.size()) +
               (set->shards.size() == 1 ? " shard, " : " shards, ") +
               std::to_string(merged->Size()) +
               (merged->Size() == 1 ? " combination, merged in " : " combinations, merged in ") +
               TerminalText(merged->Plan().folder.string()) + "\n");
  }
  // Prints the same summary or JSON as a campaign run in one piece, and the exit code likewise
  // comes from the merged results, not from the merging.
  WriteAll(STDOUT_FILENO, CampaignReport(*merged, options.json));
  return merged->ExitCode();
}

}  // namespace exprgen::cli
