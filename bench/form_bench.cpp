// What a pair costs to compile and simulate in each program form on z80:
// programs of kFewer and kMore pairs (sword / sword into sword, random pairs
// from a fixed seed; the unrolled form plain, as a campaign runs it, the
// table form with its volatile operands) are built by the target's recipe
// and run by its simulator, and the processor time of both steps (user and
// system, of the compiler's and simulator's processes) is taken, the least
// of a few rounds.  The growth from the fewer to the more is the cost per
// pair, the fewer less their pairs the cost per program; pairs per second are
// those of a program as large as the form's budget.  Each form is one
// benchmark ("form/unrolled", "form/table"); the counters give the figures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/spawn.h"
#include "generator/program_form.h"
#include "generator/target.h"
#include "runner/command.h"
#include "runner/recipe.h"
#include "tests/support/temp_files.h"

namespace {

namespace fs = std::filesystem;
using exprgen::bench::Spawn;
using Args = std::vector<std::string>;

constexpr int kFewer = 10;
constexpr int kMore = 150;
constexpr int kRounds = 3;

// One program of `pairs` pairs in the form, written, built and run: the
// build's and the run's processor seconds.
double BuildAndRun(const exprgen::TargetRow& target, const exprgen::ProgramForm& form, int pairs) {
  const exprgen::support::TempFolder folder;
  Spawn({EXPRGEN_BINARY,
         "generate",
         "-q",
         "--language",
         "c",
         "--cpu",
         std::string(target.name),
         "--form",
         std::string(form.name),
         "--pattern",
         "random",
         "--pairs",
         std::to_string(pairs),
         "--seed",
         "1",
         "--type1",
         "sword",
         "--type2",
         "sword",
         "--result",
         "sword",
         "--op",
         "/",
         "--from1=-32768",
         "--to1",
         "32767",
         "--from2=-32768",
         "--to2",
         "32767",
         "--split",
         std::to_string(pairs),
         "-o",
         "t.c"},
        folder.Path());
  fs::rename(folder.Path() / "t_001.c", folder.Path() / "t.c");
  const exprgen::runner::Recipe recipe = exprgen::runner::RecipeFor(target);
  const exprgen::runner::Placeholders values{"t.c", folder.Path().string(), "t", "1"};
  Args build = exprgen::runner::Command::Parse(recipe.build).Expand(values);
  const double built = Spawn(build, folder.Path()).cpuSeconds;
  std::ofstream(folder.Path() / "input") << recipe.loadInput;
  Args load = exprgen::runner::Command::Parse(recipe.load).Expand(values);
  return built + Spawn(load, folder.Path(), 0, (folder.Path() / "input").string()).cpuSeconds;
}

void PairCost(benchmark::State& state, const exprgen::ProgramForm* form) {
  const exprgen::TargetRow& target = *exprgen::FindTarget("z80");
  for (auto _ : state) {
    try {
      double fewer = std::numeric_limits<double>::max();
      double more = std::numeric_limits<double>::max();
      for (int round = 0; round < kRounds; ++round) {
        fewer = std::min(fewer, BuildAndRun(target, *form, kFewer));
        more = std::min(more, BuildAndRun(target, *form, kMore));
      }
      const double perPair = (more - fewer) / (kMore - kFewer);
      const double perProgram = fewer - perPair * kFewer;
      const double budget = static_cast<double>(target.*form->pairBudget);
      state.counters["ms_per_pair"] = perPair * 1000;
      state.counters["ms_per_program"] = perProgram * 1000;
      state.counters["budget"] = budget;
      state.counters["pairs_per_second"] = budget / (perProgram + budget * perPair);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const exprgen::ProgramForm& form : exprgen::ProgramForms()) {
    benchmark::RegisterBenchmark(("form/" + std::string(form.name)).c_str(), PairCost, &form)
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
