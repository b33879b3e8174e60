#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generator/environment.h"

namespace CLI {
class App;
}

namespace exprgen::cli {

struct GenerateOptions;
struct CheckCommandOptions;
struct RunCommandOptions;
struct CampaignCommandOptions;
struct CampaignMergeOptions;

// `exprgen generate` and its options on the program's command line.
// Returns the subcommand, which is parsed() when it was chosen.
CLI::App* AddGenerateCommand(CLI::App& app, GenerateOptions& options);

// The longest duration any option takes, in seconds (a week): every clock's
// count of it fits.  The shortest is a millisecond: below it no step could
// end in time, and the reports' times would round what was asked.
inline constexpr double kMaxDurationSeconds = 7 * 24 * 3600;
inline constexpr double kMinDurationSeconds = 0.001;

// The option that sets a parameter's text ("--type1"); empty for none.
std::string_view OptionNameOf(Param param);

// `exprgen check` and its options.
CLI::App* AddCheckCommand(CLI::App& app, CheckCommandOptions& options);

// `exprgen run` and its options: generate's parameter options and the steps.
CLI::App* AddRunCommand(CLI::App& app, RunCommandOptions& options);

// `exprgen campaign`: generate's parameter options but the types and the
// operator, the matrix's lists, run's steps.
CLI::App* AddCampaignCommand(CLI::App& app, CampaignCommandOptions& options);

// `exprgen campaign merge`: shards' folders put together.
CLI::App* AddCampaignMergeCommand(CLI::App& campaign, CampaignMergeOptions& options);

// An example that --help shows after a command's notes and its manual page
// under EXAMPLES: what it does, then the command line.
struct Example {
  std::string_view what;
  std::string_view line;
};

// The examples of a command, named by its words after the program's name
// ("" for exprgen itself, "generate", ...); empty for none.
std::span<const Example> ExamplesOf(std::string_view command);

// The heading above them in --help, after a blank line.
inline constexpr std::string_view kExamplesHeading = "Examples:";

// What an option's value is chosen from, for the shell's completion: the
// texts its box offers (--type1, --op), or for a comma-separated list
// (--ops, --targets) what each item is; no words for an option without such
// a set, or one whose set CLI11 already knows (--pattern).
struct OptionValues {
  std::vector<std::string> words;
  bool list = false;
};
OptionValues ValuesOf(std::string_view option);

// Hands the whole command line, every subcommand and option as Main defines
// them, to `read` without parsing anything: the manual pages and the shell
// completion are written from it, so they say what --help says.
void ReadCommandLine(const std::function<void(const CLI::App&)>& read);

// The whole program: parses the command line, runs the subcommand chosen,
// returns the exit code (see generate.h and check.h).
int Main(int argc, char** argv);

}  // namespace exprgen::cli
