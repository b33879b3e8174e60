// The run loop's own time per part against the part's whole time.  A run of
// parts of 250 pairs is written into a work folder and driven by the command
// line's host, in this process:
//   - part_ms: a part's whole time, its share of writing the parts included;
//   - commands_ms: the build and load commands' time in it;
//   - tool_ms and tool_share: the rest, everything but the two commands
//     (writing, starting commands, reading and checking what arrives after
//     the load command's end, reports), and its share of the part;
//   - write_ms: of it, writing the part's program (each part is synced to
//     the disk as it is committed, as every program file is);
//   - cpu_ms and cpu_share: this process's own processor time per part,
//     which also counts the checking done while the load command runs.
// Two sets of commands: the tests' stand-ins (a compiler that is a shell
// script copying the program, and the target simulator printing every pair
// at once to its standard output: about the cheapest commands there are, so
// their shares are an upper bound), and the z80 recipe with the real sdcc and
// simulator.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "cli/run_host.h"
#include "generator/target.h"
#include "runner/parts.h"
#include "runner/recipe.h"
#include "runner/run_loop.h"
#include "settings/settings_controls.h"
#include "tests/support/temp_files.h"

namespace {

using namespace exprgen;
using Clock = std::chrono::steady_clock;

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

ParameterValues WordSweep(const char* end) {
  ParameterValues values;
  for (Param p : {Param::Operand1Type, Param::Operand2Type, Param::ResultType})
    values.SetText(p, "word");
  for (Param p : {Param::Start1, Param::Start2}) values.SetText(p, "1");
  for (Param p : {Param::End1, Param::End2}) values.SetText(p, end);
  values.SetChecked(Flag::Ascending1, true);
  values.SetChecked(Flag::Ascending2, true);
  return values;
}

struct Steps {
  ParameterValues values;
  std::uint64_t split;
  std::string build;
  std::string load;
  std::string loadInput;
  runner::CaptureSource capture;
};

void RunParts(benchmark::State& state, const Steps& steps) {
  double part = 0, commands = 0, cpu = 0, write = 0;
  std::size_t parts = 0;
  bool passed = true;
  for (auto _ : state) {
    support::TempFolder folder;
    const double cpuBefore = CpuSeconds();
    const auto started = Clock::now();
    runner::RunPlan plan;
    plan.folder = folder.Path();
    ParameterValues values = steps.values;
    if (steps.split > 0) values.SetText(Param::PairsPerProgram, std::to_string(steps.split));
    plan.programs = runner::WriteParts(values, plan.folder, "\r\n").programs;
    write += Seconds(Clock::now() - started);
    plan.build = runner::Command::Parse(steps.build);
    plan.load = runner::Command::Parse(steps.load);
    plan.loadInput = steps.loadInput;
    plan.capture = steps.capture;
    runner::RunObserver quiet;
    cli::Interrupts interrupts;
    cli::RunDriver driver(interrupts);
    cli::PosixRunHost host(driver);
    runner::RunLoop loop(std::move(plan), host, quiet);
    host.Bind(loop);
    loop.Start();
    driver.Run();
    const double whole = Seconds(Clock::now() - started);
    cpu += CpuSeconds() - cpuBefore;
    part += whole;
    for (const runner::PartResult& p : loop.Result().parts)
      commands += p.build.seconds + p.load.seconds;
    parts += loop.Result().parts.size();
    passed = passed && runner::Passed(loop.Result());
    state.SetIterationTime(whole);
  }
  if (!passed) state.SkipWithError("a part did not pass");
  const double n = static_cast<double>(parts);
  state.counters["parts"] = n / static_cast<double>(state.iterations());
  state.counters["part_ms"] = 1e3 * part / n;
  state.counters["commands_ms"] = 1e3 * commands / n;
  state.counters["tool_ms"] = 1e3 * (part - commands) / n;
  state.counters["tool_share"] = (part - commands) / part;
  state.counters["write_ms"] = 1e3 * write / n;
  state.counters["cpu_ms"] = 1e3 * cpu / n;
  state.counters["cpu_share"] = cpu / part;
}

void BM_StandIns(benchmark::State& state) {
  RunParts(state, {WordSweep("2501"),
                   250,
                   std::string(EXPRGEN_FIXTURES) + "/stand_in_compiler.sh {program} {stem}.hex",
                   std::string(EXPRGEN_TARGET_SIMULATOR) + " {stem}.hex",
                   "",
                   {}});
}
BENCHMARK(BM_StandIns)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The z80 recipe: 1,000 pairs of C in 4 programs of the core's 250, built by
// sdcc and run by its simulator, what the program sent read from the file
// the simulator writes.
void BM_Z80Recipe(benchmark::State& state) {
  ParameterValues values = WordSweep("1001");
  values.SetText(Param::Language, "c");
  values.SetText(Param::Cpu, "z80");
  const runner::Recipe recipe = runner::RecipeFor(*FindTarget("z80"));
  RunParts(state, {values,
                   0,
                   recipe.build,
                   recipe.load,
                   recipe.loadInput,
                   {runner::CaptureKind::File, recipe.captureFile, "", 0}});
}
BENCHMARK(BM_Z80Recipe)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
