#include "cli/reduce_command.h"

#include <filesystem>
#include <string>
#include <utility>

#include "cli/generate.h"
#include "cli/write_all.h"
#include "generator/error.h"
#include "runner/run_loop.h"

namespace exprgen::cli {
namespace {

// The command line's runs: each on a loop of its own, served until it
// ends; Ctrl+C stops the run under way (the driver's) and the search.
class PosixTrialHost final : public reduce::TrialHost {
 public:
  PosixTrialHost(const Interrupts& interrupts, bool quiet)
      : interrupts_(interrupts), quiet_(quiet) {}

  runner::RunResult Run(runner::RunPlan plan) override {
    RunDriver driver(interrupts_);
    PosixRunHost host(driver);
    runner::RunObserver silent;
    runner::RunLoop loop(std::move(plan), host, silent);
    host.Bind(loop);
    loop.Start();
    driver.Run();
    return loop.Result();
  }
  bool StopAsked() const override { return interrupts_.Count() > 0; }
  void Say(const std::string& line) override {
    if (!quiet_) WriteError("exprgen: " + line + "\n");
  }

 private:
  const Interrupts& interrupts_;
  bool quiet_;
};

}  // namespace

ReduceOutcome ReduceRun(const ReduceCommandOptions& options, const Interrupts& interrupts) {
  // What cannot be reduced is the named file's fault, as the command line tells it.
  try {
    reduce::ReduceRequest request;
    request.failing = reduce::FindFailingPart(options.from, options.part);
    request.output = options.output ? std::filesystem::path(*options.output)
                                    : reduce::DefaultReproducerFolder(request.failing);
    request.timeLimitSeconds = options.timeLimitSeconds;
    PosixTrialHost host(interrupts, options.quiet);
    return reduce::ReducePart(request, host);
  } catch (const reduce::ReduceError& error) {
    throw FileError(error.Message());
  }
}

int RunReduce(const ReduceCommandOptions& options) {
  Interrupts interrupts;
  ReduceOutcome outcome;
  try {
    outcome = ReduceRun(options, interrupts);
  } catch (const UsageError& error) {
    return ReportUsageError(error);
  } catch (const AppError& error) {
    return ReportUsageError(error);
  } catch (const std::exception& error) {
    // A folder that cannot be made or read: the file's fault, not the command line's.
    return ReportFileError(error.what());
  }
  if (!outcome.error.empty()) {
    WriteError("exprgen: " + outcome.error + "\n");
    return kExitRunFailed;
  }
  if (outcome.folder.empty()) return kExitInterrupted;
  return kExitDone;
}

}  // namespace exprgen::cli
