// The whole loop for one 250-pair C program per core: exprgen generate,
// sdcc's build, the simulator's run and exprgen check, each as a process, as
// a user would type them; then the tool's own share of that time (generate
// and check against the whole).  The program is byte + byte into word from a
// fixed seed, small enough that 250 pairs fit every core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/spawn.h"
#include "generator/target.h"
#include "runner/command.h"
#include "runner/recipe.h"
#include "tests/support/temp_files.h"

namespace {

namespace fs = std::filesystem;
using exprgen::bench::Spawn;
using Args = std::vector<std::string>;

// The values index kStepNames and the seconds arrays, and kSteps, being last, is their length. A
// new step goes before kSteps, with its name at the same place in kStepNames.
enum Step { kGenerate, kBuild, kLoad, kCheck, kSteps };
constexpr std::array<const char*, kSteps> kStepNames = {"generate", "build", "load", "check"};

// One core's best time for each step. The largest double stands for "not measured yet", so the
// first measured time replaces it.
struct Figures {
  std::array<double, kSteps> seconds;
  Figures() { seconds.fill(std::numeric_limits<double>::max()); }
};
// Indexed like BuiltInTargets(): loop fills the row of its range argument and main prints the row
// beside the target of the same index. The length has to agree with DenseRange(0, 3) below.
std::array<Figures, 4> figures;

void loop(benchmark::State& state) {
  const exprgen::TargetRow& cpu =
      exprgen::BuiltInTargets()[static_cast<std::size_t>(state.range(0))];
  Figures& best = figures[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(cpu.name));
  const exprgen::runner::Recipe recipe = exprgen::runner::RecipeFor(cpu);
  for (auto _ : state) {
    const exprgen::support::TempFolder folder;
    std::array<double, kSteps> took{};
    // The split size equals the pair count, so all 250 pairs land in one program.
    took[kGenerate] = Spawn({EXPRGEN_BINARY,
                             "generate",
                             "-q",
                             "--language",
                             "c",
                             "--cpu",
                             std::string(cpu.name),
                             "--pattern",
                             "random",
                             "--pairs",
                             "250",
                             "--seed",
                             "1",
                             "--type1",
                             "byte",
                             "--type2",
                             "byte",
                             "--result",
                             "word",
                             "--op",
                             "+",
                             "--from1",
                             "0",
                             "--to1",
                             "255",
                             "--from2",
                             "0",
                             "--to2",
                             "255",
                             "--split",
                             "250",
                             "-o",
                             "t.c"},
                            folder.Path())
                          .wallSeconds;
    // With --split the output name gets a part number. The placeholders and the check below use
    // the plain t.c, so the file is renamed, outside the timed steps.
    fs::rename(folder.Path() / "t_001.c", folder.Path() / "t.c");
    const exprgen::runner::Placeholders values{"t.c", folder.Path().string(), "t", "1"};
    Args build = exprgen::runner::Command::Parse(recipe.build).Expand(values);
    took[kBuild] = Spawn(build, folder.Path()).wallSeconds;
    // The stream is a temporary, closed at the end of this statement, so the text is complete
    // before the load step opens the file.
    std::ofstream(folder.Path() / "input") << recipe.loadInput;
    Args load = exprgen::runner::Command::Parse(recipe.load).Expand(values);
    // The 0 repeats the default exit code, only to reach the input parameter after it.
    took[kLoad] = Spawn(load, folder.Path(), 0, (folder.Path() / "input").string()).wallSeconds;
    took[kCheck] =
        Spawn({EXPRGEN_BINARY, "check", "t.ser", "--program", "t.c"}, folder.Path()).wallSeconds;
    // Reached only when all four processes exited with 0, since Spawn throws otherwise. Each step
    // keeps its own minimum, so a row can mix times of different iterations.
    for (int step = 0; step < kSteps; ++step) {
      best.seconds[static_cast<std::size_t>(step)] = std::min(
          best.seconds[static_cast<std::size_t>(step)], took[static_cast<std::size_t>(step)]);
    }
  }
}

}  // namespace

// The heading's "best of 3" rests on this iteration count.
BENCHMARK(loop)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf(
      "\nOne 250-pair C program (byte + byte into word) through the loop, best of 3, ms:\n");
  std::printf("  %-6s", "core");
  for (const char* name : kStepNames) std::printf(" %9s", name);
  std::printf(" %9s  %s\n", "whole", "the tool's share (generate + check) / whole");
  for (std::size_t i = 0; i < figures.size(); ++i) {
    const Figures& f = figures[i];
    double whole = 0;
    // The whole is the sum of the best steps, not the best single iteration. Steps of 20, 300, 150
    // and 30 ms give 500 ms and a share of 50 / 500 = 0.100.
    for (double s : f.seconds) whole += s;
    std::printf("  %-6s", std::string(exprgen::BuiltInTargets()[i].name).c_str());
    for (double s : f.seconds) std::printf(" %9.1f", s * 1e3);
    std::printf(" %9.1f  %.3f\n", whole * 1e3, (f.seconds[kGenerate] + f.seconds[kCheck]) / whole);
  }
  return 0;
}
