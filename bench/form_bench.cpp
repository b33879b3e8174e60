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
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator/program_form.h"
#include "generator/target.h"
#include "runner/command.h"
#include "runner/recipe.h"
#include "tests/support/temp_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

constexpr int kFewer = 10;
constexpr int kMore = 150;
constexpr int kRounds = 3;

std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  throw std::runtime_error(name + " is not installed");
}

// Runs a command in the folder, standard input from `input` (or /dev/null),
// its output dropped; the processor seconds it took.
double CpuSeconds(Args args, const fs::path& folder, const std::string& input = "") {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                   input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(args[0] + " failed in " + folder.string());
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One program of `pairs` pairs in the form, written, built and run: the
// build's and the run's processor seconds.
double BuildAndRun(const exprgen::TargetRow& target, const exprgen::ProgramForm& form, int pairs) {
  const exprgen::support::TempFolder folder;
  CpuSeconds({EXPRGEN_BINARY,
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
  build[0] = OnPath(build[0]);
  const double built = CpuSeconds(build, folder.Path());
  std::ofstream(folder.Path() / "input") << recipe.loadInput;
  Args load = exprgen::runner::Command::Parse(recipe.load).Expand(values);
  load[0] = OnPath(load[0]);
  return built + CpuSeconds(load, folder.Path(), (folder.Path() / "input").string());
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
