#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/generate.h"
#include "runner/run_loop.h"

namespace exprgen::cli {

// `exprgen run` as parsed: the program's options as for generate (no -o:
// the parts go to the work folder) and the steps.
struct RunCommandOptions {
  GenerateOptions program;
  std::optional<std::string> build;  // command texts, as typed
  std::optional<std::string> load;
  std::optional<std::string> port;
  std::uint32_t baud = 9600;
  std::optional<std::string> captureFile;
  std::optional<double> idleSeconds;
  std::optional<double> timeoutSeconds;
  double stepTimeoutSeconds = 600;
  std::optional<std::string> keep;  // the work folder; a temporary one without
  bool json = false;
  std::optional<std::string> junit;  // a JUnit XML report for CI, written there
  bool strict = false;               // wrapped values count as failures
  const char* command = "run";       // the subcommand, for messages
};

// The steps the options give (or, where they leave one out, a C run's
// recipe for its core): build and load commands, the capture, the time
// limits and the check.  Throws UsageError.
runner::RunPlan ResolveSteps(const RunCommandOptions& options, SettingsControls& parameters);

// Runs `exprgen run`: writes the parts, runs the loop with the POSIX host,
// status lines and live failures on standard error, the report on standard
// output.  Returns runner::ExitCode's code, or kExitUsage.
int RunRun(const RunCommandOptions& options);

}  // namespace exprgen::cli
