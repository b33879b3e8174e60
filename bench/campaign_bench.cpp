// A campaign's pace and the tool's own share of it, on the z80 recipe with
// two combinations side by side (the machine's two cores), driven as
// `exprgen campaign` drives it, in this process:
//   - combinations and per_minute: the matrix, and combinations finished per
//     minute of wall time;
//   - matrix_min: the whole matrix's wall time;
//   - tool_share: the slots' time not spent in a build or load command
//     (writing programs, starting commands, reading and checking, reports,
//     a slot left idle at the end), against both slots' whole time;
//   - cpu_share: this process's own processor time against the same.
// The small matrix is the tests' (2 operators, 2 by 2 operand types, 2
// result types) in both forms; the whole one, in one form each
// ("whole/unrolled", "whole/table"), is the five arithmetic operators over
// every type, the boundary pattern over each type's range: the unrolled
// form takes the better part of an hour.  With EXPRGEN_BENCH_KEEP=DIR each
// campaign's folder is kept in DIR.
// Then `exprgen campaign` as a process on the small matrix, the wall time:
//   - jobs/1 and jobs/2: --jobs 1 and 2 (jobs_speedup: 1's time over 2's);
//   - shards: the same as three shards run one after another and merged
//     (overhead: their time and the merge's over the unsharded campaign's).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/spawn.h"
#include "campaign/campaign.h"
#include "cli/campaign_command.h"
#include "cli/run_host.h"
#include "generator/language.h"
#include "runner/recipe.h"
#include "settings/settings_controls.h"
#include "tests/support/temp_files.h"

namespace {

using namespace exprgen;
using Clock = std::chrono::steady_clock;

constexpr unsigned kJobs = 2;

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void RunCampaign(benchmark::State& state, const char* name, const campaign::MatrixChoice& choice) {
  double wall = 0, commands = 0, cpu = 0;
  std::size_t combinations = 0, failed = 0, notBuilt = 0;
  for (auto _ : state) {
    support::TempFolder folder;
    campaign::CampaignPlan plan;
    // EXPRGEN_BENCH_KEEP names a folder to keep the campaign in, for its
    // reports and the programs of its failures.
    const char* keep = std::getenv("EXPRGEN_BENCH_KEEP");
    plan.folder = keep != nullptr ? std::filesystem::absolute(std::string(keep) + "/" + name)
                                  : folder.Path() / "campaign";
    plan.again = true;
    plan.parameters.SetText(Param::Language, "c");
    plan.parameters.SetText(Param::Cpu, "z80");
    plan.parameters.SetText(Param::Pattern, "boundary");
    plan.combinations = campaign::MatrixOf(*FindLanguage("c"), "z80", choice);
    const runner::Recipe recipe = *runner::RecipeForRun(plan.parameters);
    plan.steps.build = runner::Command::Parse(recipe.build);
    plan.steps.load = runner::Command::Parse(recipe.load);
    plan.steps.loadInput = recipe.loadInput;
    plan.steps.capture = {runner::CaptureKind::File, recipe.captureFile, "", 0};
    campaign::Campaign campaign(std::move(plan));

    const double cpuBefore = CpuSeconds();
    const auto started = Clock::now();
    cli::Interrupts interrupts;
    cli::RunDriver driver(interrupts);
    const auto finished = [&](const campaign::CampaignJob& job) {
      for (const runner::PartResult& part : job.loop->Result().parts)
        commands += part.build.seconds + part.load.seconds;
    };
    if (const auto failure = cli::DriveCampaign(campaign, driver, interrupts, kJobs, finished)) {
      state.SkipWithError(failure->c_str());
      return;
    }
    const double whole = Seconds(Clock::now() - started);
    wall += whole;
    cpu += CpuSeconds() - cpuBefore;
    const campaign::CampaignSummary summary = campaign.Summary();
    combinations += summary.combinations;
    failed += summary.failed;
    notBuilt += summary.notBuilt + summary.notLoaded;
    state.SetIterationTime(whole);
  }
  const double slots = kJobs * wall;
  state.counters["combinations"] =
      static_cast<double>(combinations) / static_cast<double>(state.iterations());
  state.counters["failed"] = static_cast<double>(failed) / static_cast<double>(state.iterations());
  state.counters["not_built"] =
      static_cast<double>(notBuilt) / static_cast<double>(state.iterations());
  state.counters["per_minute"] = static_cast<double>(combinations) / (wall / 60);
  state.counters["matrix_min"] = wall / 60 / static_cast<double>(state.iterations());
  state.counters["tool_share"] = (slots - commands) / slots;
  state.counters["cpu_share"] = cpu / slots;
}

void BM_SmallCampaign(benchmark::State& state) {
  RunCampaign(state, "small",
              {{"*", "//"}, {"byte", "sword"}, {"sbyte", "dword"}, {"word", "sdword"}});
}
BENCHMARK(BM_SmallCampaign)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void BM_WholeCMatrix(benchmark::State& state, const char* form) {
  RunCampaign(state, form, {{"+", "-", "*", "/", "//"}, {}, {}, {}, {form}});
}
BENCHMARK_CAPTURE(BM_WholeCMatrix, unrolled, "unrolled")
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_WholeCMatrix, table, "table")
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);

// The small matrix as `exprgen campaign` runs it, kept in `keep` under the
// folder, with `more` after it; the wall's seconds.  z80's remainder fault
// fails some of it: exit code 1 (0 for a shard without it).
double SmallByProcess(const std::filesystem::path& folder, const std::string& keep,
                      std::vector<std::string> more) {
  std::vector<std::string> args = {
      EXPRGEN_BINARY, "campaign",  "-q",          "--language", "c",          "--cpu",
      "z80",          "--ops",     "*,//",        "--types1",   "byte,sword", "--types2",
      "sbyte,dword",  "--results", "word,sdword", "--keep",     keep};
  args.insert(args.end(), more.begin(), more.end());
  const bench::Took took = bench::Spawn(args, folder, std::nullopt);
  if (took.exitCode > 1) throw std::runtime_error("the campaign did not run: " + keep);
  return took.wallSeconds;
}

double jobsOneSeconds = 0;

void BM_Jobs(benchmark::State& state) {
  const std::string jobs = std::to_string(state.range(0));
  double wall = 0;
  for (auto _ : state) {
    support::TempFolder folder;
    const double seconds = SmallByProcess(folder.Path(), "c", {"--jobs", jobs});
    wall += seconds;
    state.SetIterationTime(seconds);
  }
  const double mean = wall / static_cast<double>(state.iterations());
  if (state.range(0) == 1) jobsOneSeconds = mean;
  if (state.range(0) > 1 && jobsOneSeconds > 0)
    state.counters["jobs_speedup"] = jobsOneSeconds / mean;
}
BENCHMARK(BM_Jobs)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void BM_ShardsMerged(benchmark::State& state) {
  double whole = 0, sharded = 0;
  for (auto _ : state) {
    support::TempFolder folder;
    const double one = SmallByProcess(folder.Path(), "whole", {"--jobs", "2"});
    double parts = 0;
    for (const char* shard : {"1", "2", "3"}) {
      parts += SmallByProcess(folder.Path(), std::string("shard-") + shard,
                              {"--jobs", "2", "--shard", std::string(shard) + "/3"});
    }
    parts += bench::Spawn({EXPRGEN_BINARY, "campaign", "merge", "-q", "--keep", "merged", "shard-1",
                           "shard-2", "shard-3"},
                          folder.Path(), 1)
                 .wallSeconds;
    whole += one;
    sharded += parts;
    state.SetIterationTime(parts);
  }
  state.counters["whole_s"] = whole / static_cast<double>(state.iterations());
  state.counters["overhead"] = sharded / whole;
}
BENCHMARK(BM_ShardsMerged)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
