/*
 * Writes a run's programs, has them loaded and judged part by part, and reports the result. RunRun
 * settles the parameters, lets ResolveSteps turn options and recipe into a plan, writes the parts
 * into a work folder and gives both to a RunLoop, which the driver serves until it ends.
 * RunReporter observes that loop and draws on the same Progress the writing used before. Messages
 * go to standard error and only the report to standard output, so the report can be piped by
 * itself.
 */
#include "cli/run_command.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "checker/check_report.h"
#include "cli/colour.h"
#include "cli/progress.h"
#include "cli/run_host.h"
#include "cli/write_all.h"
#include "files/replacement_file.h"
#include "generator/error.h"
#include "generator/run.h"
#include "runner/parts.h"
#include "runner/recipe.h"
#include "runner/run_loop.h"
#include "runner/run_report.h"
#include "runner/tool_versions.h"

namespace exprgen::cli {
namespace {

namespace fs = std::filesystem;

// Standard error while the loop runs: each failing line as it is judged,
// one status line per part, and on a terminal the progress line.
class RunReporter final : public runner::RunObserver {
 public:
  RunReporter(Progress& progress, bool quiet) : progress_(progress), quiet_(quiet) {}

  // The loop takes the reporter by reference, so the reporter exists first and learns of the loop
  // here. This must happen before the loop starts: OnPartDone uses loop_ without a check.
  void Watch(const runner::RunLoop& loop) { loop_ = &loop; }

  void OnStepStarted(const runner::PartResult&, runner::Step step) override {
    step_ = step == runner::Step::Build ? "building" : "loading";
    Draw();
  }
  void OnFailure(const runner::PartResult& part, const checker::Failure& failure) override {
    // Show counts the failure even when it answers false; Rest later turns that count into the
    // "more failing lines" text.
    if (quiet_ || !failures_.Show()) return;
    // The progress line has no line end, so it is erased first; otherwise the message would be
    // appended to it.
    progress_.Clear();
    WriteError("exprgen: part " + std::to_string(part.number) + ": " +
               checker::FormatFailure(failure) + "\n");
  }
  void OnProgress() override { Draw(); }
  void OnPartDone(const runner::PartResult& part) override {
    if (quiet_) return;
    progress_.Clear();
    // Rest also starts the count again, which gives the next part its own allowance of shown
    // failures.
    WriteError(failures_.Rest("part " + std::to_string(part.number) + ": ") +
               Painted("exprgen: " + runner::StatusLine(part, loop_->Result().parts.size()),
                       ColourOn(STDERR_FILENO)));
  }

  // Also on the driver's tick: a step that says nothing for a while still shows.
  void Draw() {
    // Draw can be called before Watch, hence the null check, and after the end, when a line drawn
    // again would be left standing.
    if (quiet_ || loop_ == nullptr || loop_->Finished()) return;
    const runner::RunProgress now = loop_->Progress();
    // "part 2 of 3 loading, 250 of 600 pairs, 12 s, about 17 s left, 1 failure": the
    // pairs judged so far set the pace of the rest, builds and loads included.
    const std::chrono::duration<double> elapsed = now.elapsed;
    // The smaller number is shown, so 610 judged lines for 600 pairs read as 600 of 600 and the
    // estimate never runs past the total.
    progress_.ShowText(
        "part " + std::to_string(now.part) + " of " + std::to_string(now.parts) + " " + step_ +
        ", " + ProgressText(std::min(now.lines, now.pairs), now.pairs, elapsed.count()) + ", " +
        std::to_string(now.failures) + (now.failures == 1 ? " failure" : " failures"));
  }

 private:
  Progress& progress_;
  bool quiet_;
  const runner::RunLoop* loop_ = nullptr;
  std::string step_;
  FailureLines failures_;
};

}  // namespace

runner::RunPlan ResolveSteps(const RunCommandOptions& options, SettingsControls& parameters) {
  // The user's steps; what they leave out, a C run takes from its core's recipe.
  const std::optional<runner::Recipe> recipe = runner::RecipeForRun(parameters);
  runner::StepTexts texts;
  texts.build = options.build;
  // Build and load fall back to the recipe separately, so a user's --build can go with the
  // recipe's load.
  if (!texts.build && recipe) texts.build = recipe->build;
  texts.load = options.load;
  // The recipe's load command, its input and its capture file belong together: with --load given,
  // none of them is taken. A capture option still goes before the recipe's file.
  if (!options.load && recipe) {
    texts.load = recipe->load;
    texts.loadInput = recipe->loadInput;
    if (!options.captureFile && !options.port && !recipe->captureFile.empty())
      texts.capture = {runner::CaptureKind::File, recipe->captureFile, "", 0};
  }
  // When both are set, --capture-file wins and the port is ignored.
  if (options.captureFile) {
    texts.capture = {runner::CaptureKind::File, *options.captureFile, "", 0};
  } else if (options.port) {
    texts.capture = {runner::CaptureKind::Port, "", *options.port, options.baud};
  }
  const std::string noLoad = std::string(options.command) +
                             " needs --load, the command that starts the program on the target";
  runner::RunPlan plan;
  try {
    runner::SetSteps(plan, texts, {"--build", "--load", "--capture-file", noLoad});
  } catch (const runner::StepError& error) {
    // Rethrown as a usage error, which is what RunRun catches and reports with exit code 2.
    throw UsageError(error.what());
  }
  // The two flags are true for the steps the user did not replace.
  plan.versions = runner::VersionsOf(recipe, !options.build, !options.load);
  plan.check.strict = options.strict;
  // Without the option the plan keeps its own default; the same goes for the timeout below, while
  // the step timeout is always set.
  if (options.idleSeconds) plan.idle = runner::DurationOf(*options.idleSeconds);
  if (options.timeoutSeconds) plan.timeout = runner::DurationOf(*options.timeoutSeconds);
  plan.stepTimeout = runner::DurationOf(options.stepTimeoutSeconds);
  // A program named by a relative path is the one beside the user, though it
  // runs in the work folder.
  const std::string here = fs::current_path().string();
  plan.load.ResolveProgramFrom(here);
  if (plan.build) plan.build->ResolveProgramFrom(here);
  return plan;
}

int RunRun(const RunCommandOptions& options) {
  // Parameters and steps are settled before a work folder is asked for, so a mistake in them makes
  // no folder.
  runner::RunPlan plan;
  ResolvedParameters parameters;
  try {
    parameters = ResolveRunParameters(options.program);
    plan = ResolveSteps(options, parameters.values);
  } catch (const UsageError& error) {
    return ReportUsageError(error);
  } catch (const AppError& error) {
    return ReportUsageError(error);
  }

  std::optional<runner::WorkFolder> folder;
  try {
    folder =
        options.keep ? runner::WorkFolder::Kept(*options.keep) : runner::WorkFolder::Temporary();
  } catch (const AppError& error) {
    return ReportUsageError(error);
  }
  const bool quiet = options.program.quiet;
  Progress progress(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1 && !quiet);
  // One object serves both phases: the writing polls its count below, and the driver takes it over
  // for the loop.
  Interrupts interrupts;

  runner::PartsWritten written;
  try {
    runner::PartsHooks hooks;
    hooks.planned = [&progress](PairTotal total) { progress.Start(total); };
    hooks.pairDone = [&](std::uint64_t visited) {
      progress.Update(visited);
      // False asks the writer to stop; a stopped writing is then handled through written.stopped
      // rather than an exception.
      return interrupts.Count() == 0;
    };
    written = runner::WriteParts(parameters.values, folder->Path(),
                                 options.program.lf ? "\n" : "\r\n", hooks, parameters.listed);
  } catch (const AppError& error) {
    progress.Clear();
    std::error_code ignored;
    // Only a temporary folder is removed, never one the user named with --keep. The error code
    // keeps a failed removal from throwing over the error being reported.
    if (folder->IsTemporary()) fs::remove_all(folder->Path(), ignored);
    // The parameters' faults are the command line's; a write's, the folder's.
    const bool file = dynamic_cast<const FileSystemError*>(&error) != nullptr;
    return file ? ReportFileError(ReportText(error.Message()))
                : ReportUsageError(ReportText(error.Message()));
  }
  progress.Clear();
  if (!quiet) {
    for (const std::string& line : written.info) {
      if (line.starts_with("Random seed ")) WriteError("exprgen: " + line + "\n");
    }
    if (const std::string leftOut = runner::LeftOutLine(written); !leftOut.empty())
      WriteError("exprgen: " + leftOut + "\n");
  }
  if (written.stopped) {
    // Said even when quiet, as the line naming the folder further down is not reached.
    WriteError("exprgen: interrupted while writing the programs; what was written is in " +
               folder->Path().string() + "\n");
    return runner::kRunStopped;
  }
  if (const std::string removed = runner::RemovedText(written); !quiet && !removed.empty()) {
    WriteError("exprgen: removed " + removed + ", left in " + folder->Path().string() +
               " by an earlier run\n");
  }
  if (!quiet) {
    WriteError("exprgen: " + std::to_string(written.programs.size()) +
               (written.programs.size() == 1 ? " part" : " parts") + " in " +
               folder->Path().string() + "\n");
  }

  plan.folder = folder->Path();
  plan.programs = written.programs;
  // The order of these objects matters: the loop refers to host and reporter, and the host to the
  // driver, so each is made before its user and destroyed after it.
  RunDriver driver(interrupts);
  PosixRunHost host(driver);
  RunReporter reporter(progress, quiet);
  runner::RunLoop loop(std::move(plan), host, reporter);
  host.Bind(loop);
  reporter.Watch(loop);
  // Restarts the clock, so that the times shown and the first quiet half second count from here
  // and not from the writing. The total of 0 does no harm, as the reporter draws through ShowText,
  // which does not use it.
  progress.Start(0);
  loop.Start();
  // Returns once the loop has ended; the callback redraws the line meanwhile, so the elapsed time
  // moves on even when no observer call comes.
  driver.Run([&reporter] { reporter.Draw(); });
  progress.Clear();

  const runner::RunResult& result = loop.Result();
  // The text's last verdict word is its verdict line's.
  const std::string report = options.json
                                 ? runner::ReportJson(result) + "\n"
                                 : Painted(runner::ReportText(result), ColourOn(STDOUT_FILENO));
  const bool reported = WriteAll(STDOUT_FILENO, report);
  // Saved at once, because the JUnit file and the tidying below may change errno before the
  // message is made.
  const int reportError = errno;
  if (options.junit) {
    try {
      files::WriteFileWhole(*options.junit, runner::RunJunit(result));
    } catch (const AppError& error) {
      WriteError("exprgen: " + ReportText(error.Message()) + "\n");
      // An interrupted run goes on instead, so that its own message and exit code are not lost to
      // this failure.
      if (!result.stopped) return kExitUsage;
    }
  }
  // Tidy needs the result to decide what stays. The folder is named afterwards only if it is
  // temporary, since the user chose the other kind.
  const bool kept = folder->Tidy(result);
  if (!result.error.empty()) WriteError("exprgen: " + ReportText(result.error) + "\n");
  if (result.stopped) {
    WriteError("exprgen: interrupted; everything so far is in " + folder->Path().string() + "\n");
  } else if (kept && folder->IsTemporary()) {
    WriteError("exprgen: the parts that did not pass are in " + folder->Path().string() + "\n");
  }
  if (!reported) {
    WriteError(std::string("exprgen: Unable to write the report: ") + std::strerror(reportError) +
               "\n");
    // A report that could not be written outranks the verdict, even a pass, but not an
    // interruption.
    return result.stopped ? runner::kRunStopped : kExitUsage;
  }
  return runner::ExitCode(result);
}

}  // namespace exprgen::cli
