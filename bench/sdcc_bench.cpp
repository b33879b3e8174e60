// The whole loop for one 250-pair C program per core: exprgen generate,
// sdcc's build, the simulator's run and exprgen check, each as a process, as
// a user would type them; then the tool's own share of that time (generate
// and check against the whole).  The program is byte + byte into word from a
// fixed seed, small enough that 250 pairs fit every core.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator/target.h"
#include "runner/command.h"
#include "runner/recipe.h"
#include "tests/support/temp_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

enum Step { kGenerate, kBuild, kLoad, kCheck, kSteps };
constexpr std::array<const char*, kSteps> kStepNames = {"generate", "build", "load", "check"};

struct Figures {
  std::array<double, kSteps> seconds;
  Figures() { seconds.fill(std::numeric_limits<double>::max()); }
};
std::array<Figures, 4> figures;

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
// standard output to /dev/null; the seconds from spawn to reaped.
double Run(Args args, const fs::path& folder, int exitCode = 0, const std::string& input = "") {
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
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + args[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != exitCode)
    throw std::runtime_error(args[0] + " failed");
  return took.count();
}

void loop(benchmark::State& state) {
  const exprgen::TargetRow& cpu =
      exprgen::BuiltInTargets()[static_cast<std::size_t>(state.range(0))];
  Figures& best = figures[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(cpu.name));
  const exprgen::runner::Recipe recipe = exprgen::runner::RecipeFor(cpu);
  for (auto _ : state) {
    const exprgen::support::TempFolder folder;
    std::array<double, kSteps> took{};
    took[kGenerate] = Run({EXPRGEN_BINARY,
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
                          folder.Path());
    fs::rename(folder.Path() / "t_001.c", folder.Path() / "t.c");
    const exprgen::runner::Placeholders values{"t.c", folder.Path().string(), "t", "1"};
    Args build = exprgen::runner::Command::Parse(recipe.build).Expand(values);
    build[0] = OnPath(build[0]);
    took[kBuild] = Run(build, folder.Path());
    std::ofstream(folder.Path() / "input") << recipe.loadInput;
    Args load = exprgen::runner::Command::Parse(recipe.load).Expand(values);
    load[0] = OnPath(load[0]);
    took[kLoad] = Run(load, folder.Path(), 0, (folder.Path() / "input").string());
    took[kCheck] = Run({EXPRGEN_BINARY, "check", "t.ser", "--program", "t.c"}, folder.Path());
    for (int step = 0; step < kSteps; ++step) {
      best.seconds[static_cast<std::size_t>(step)] = std::min(
          best.seconds[static_cast<std::size_t>(step)], took[static_cast<std::size_t>(step)]);
    }
  }
}

}  // namespace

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
    for (double s : f.seconds) whole += s;
    std::printf("  %-6s", std::string(exprgen::BuiltInTargets()[i].name).c_str());
    for (double s : f.seconds) std::printf(" %9.1f", s * 1e3);
    std::printf(" %9.1f  %.3f\n", whole * 1e3, (f.seconds[kGenerate] + f.seconds[kCheck]) / whole);
  }
  return 0;
}
