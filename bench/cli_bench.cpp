// The command-line program on the word sweep (word + word into word, both
// operands -32768 to 32767 by 1, both ascending: 65,535 pairs, 458,755
// lines), written to a file, against the generator alone in this process and
// against the bare start of the program (`exprgen --version`); then the
// program's peak memory on a sweep of a million pairs, about 7 million lines.
// Then `exprgen check` of that sweep's capture (what a target whose
// arithmetic is right prints, about 4 MB) as a process, with and without the
// program file, against the checker library in this process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_sweep.h"
#include "checker/checker.h"
#include "generator/run.h"
#include "tests/support/temp_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kWordSweep = {
    "generate", "--type1", "word",   "--type2",      "word",         "--result",
    "word",     "--from1", "-32768", "--to1",        "32767",        "--from2",
    "-32768",   "--to2",   "32767",  "--ascending1", "--ascending2", "-q"};
const std::vector<std::string> kMillionPairs = {
    "generate", "--type1", "dword",   "--type2",      "dword",        "--result",
    "dword",    "--from1", "0",       "--to1",        "1000000",      "--from2",
    "0",        "--to2",   "1000000", "--ascending1", "--ascending2", "-q"};

struct Child {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system time, which other load does not stretch
  long peakKiB = 0;
};

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs the program with these arguments, standard output to /dev/null, and
// waits for it: the wall time from spawn to reaped, and its peak memory.
// It must exit with `exitCode`.
Child RunExprgen(const std::vector<std::string>& args, const std::string& output = "",
                 int exitCode = 0) {
  std::vector<std::string> all = {EXPRGEN_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  if (!output.empty()) all.insert(all.end(), {"-o", output});
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start exprgen");
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != exitCode)
    throw std::runtime_error("exprgen failed");
  return {took.count(), Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss};
}

std::size_t LinesIn(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::size_t lines = 0;
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    lines += static_cast<std::size_t>(std::count(buffer, buffer + in.gcount(), '\n'));
  }
  return lines;
}

struct Figures {
  double gen = std::numeric_limits<double>::max();
  double start = std::numeric_limits<double>::max();
  double process = std::numeric_limits<double>::max();
  double genCpu = std::numeric_limits<double>::max();
  double startCpu = std::numeric_limits<double>::max();
  double processCpu = std::numeric_limits<double>::max();
  std::size_t lines = 0;
  long sweepPeakKiB = 0;
  long millionPeakKiB = 0;
  std::size_t millionLines = 0;
  long parentKiB = 0;
  double checkLibrary = std::numeric_limits<double>::max();
  double checkLibraryWithParse = std::numeric_limits<double>::max();
  double checkProcess = std::numeric_limits<double>::max();
  double checkProcessCpu = std::numeric_limits<double>::max();
  double checkProcessWithout = std::numeric_limits<double>::max();
  double checkProcessProgramOnly = std::numeric_limits<double>::max();
  std::size_t captureBytes = 0;
  std::size_t captureLines = 0;
} figures;

long OwnPeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void gen(benchmark::State& state) {
  exprgen::bench::SweepEnvironment env(exprgen::bench::kWordSweep);
  env.code.reserve(24u << 20);
  for (auto _ : state) {
    exprgen::RunState runState;
    exprgen::StopFlags flags;
    const double cpu = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    exprgen::GenerationRun(env, runState, flags);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(env.code.data());
    figures.gen = std::min(figures.gen, took.count());
    figures.genCpu = std::min(figures.genCpu, ThreadCpuSeconds() - cpu);
    figures.lines = env.lines;
  }
}

void start(benchmark::State& state) {
  for (auto _ : state) {
    const Child child = RunExprgen({"--version"});
    figures.start = std::min(figures.start, child.seconds);
    figures.startCpu = std::min(figures.startCpu, child.cpuSeconds);
  }
}

void process(benchmark::State& state) {
  const exprgen::support::TempFolder folder;
  const fs::path output = folder.Path() / "sweep.bas";
  for (auto _ : state) {
    const Child child = RunExprgen(kWordSweep, output.string());
    figures.process = std::min(figures.process, child.seconds);
    figures.processCpu = std::min(figures.processCpu, child.cpuSeconds);
  }
  // The file holds exactly what the generator writes.
  exprgen::bench::SweepEnvironment env(exprgen::bench::kWordSweep);
  exprgen::RunState runState;
  exprgen::StopFlags flags;
  exprgen::GenerationRun(env, runState, flags);
  std::ifstream in(output, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (written != env.code) state.SkipWithError("the file does not hold the program");
}

// The word sweep's program and the capture of a target that prints every
// pair right: each HRSOut text, the expected digits, CR.
struct CheckFiles {
  CheckFiles() {
    program = exprgen::bench::SweepProgram(exprgen::bench::kWordSweep);
    std::size_t lines = 0;
    capture = exprgen::bench::PerfectCapture(program, &lines);
    figures.captureLines = lines;
    programPath = folder.Path() / "sweep.bas";
    capturePath = folder.Path() / "sweep.txt";
    emptyPath = folder.Path() / "empty.txt";
    std::ofstream(programPath, std::ios::binary) << program;
    std::ofstream(capturePath, std::ios::binary) << capture;
    std::ofstream(emptyPath, std::ios::binary).flush();
    figures.captureBytes = capture.size();
  }

  exprgen::support::TempFolder folder;
  std::string program;
  std::string capture;
  fs::path programPath;
  fs::path capturePath;
  fs::path emptyPath;
};

const CheckFiles& SweepFiles() {
  static const CheckFiles files;
  return files;
}

// The library on the capture in memory: the reference the command is held to.
void check_library(benchmark::State& state) {
  const CheckFiles& files = SweepFiles();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const exprgen::checker::Program program = exprgen::checker::Program::Parse(files.program);
    const auto parsed = std::chrono::steady_clock::now();
    const exprgen::checker::CheckResult result =
        exprgen::checker::CheckCapture(files.capture, &program);
    const auto end = std::chrono::steady_clock::now();
    figures.checkLibrary =
        std::min(figures.checkLibrary, std::chrono::duration<double>(end - parsed).count());
    figures.checkLibraryWithParse =
        std::min(figures.checkLibraryWithParse, std::chrono::duration<double>(end - start).count());
    if (!result.summary.pass || result.summary.passed != figures.captureLines) {
      state.SkipWithError("the capture did not pass");
    }
  }
}

void check_process(benchmark::State& state) {
  const CheckFiles& files = SweepFiles();
  for (auto _ : state) {
    const Child child =
        RunExprgen({"check", files.capturePath.string(), "--program", files.programPath.string()});
    figures.checkProcess = std::min(figures.checkProcess, child.seconds);
    figures.checkProcessCpu = std::min(figures.checkProcessCpu, child.cpuSeconds);
  }
}

void check_process_without_program(benchmark::State& state) {
  const CheckFiles& files = SweepFiles();
  for (auto _ : state) {
    const Child child = RunExprgen({"check", files.capturePath.string()});
    figures.checkProcessWithout = std::min(figures.checkProcessWithout, child.seconds);
  }
}

// The program read and an empty capture checked (the verdict: fail): what
// the process costs before the capture's first byte.
void check_process_program_only(benchmark::State& state) {
  const CheckFiles& files = SweepFiles();
  for (auto _ : state) {
    const Child child = RunExprgen(
        {"check", files.emptyPath.string(), "--program", files.programPath.string()}, "", 1);
    figures.checkProcessProgramOnly = std::min(figures.checkProcessProgramOnly, child.seconds);
  }
}

// A child's peak memory counts its parent's peak from before the exec (the
// kernel keeps the high-water mark across it), so this runs first, while this
// process is still small; what it is then is printed beside the figures.
void MeasureMemory() {
  const exprgen::support::TempFolder folder;
  figures.parentKiB = OwnPeakKiB();
  figures.sweepPeakKiB = RunExprgen(kWordSweep, (folder.Path() / "sweep.bas").string()).peakKiB;
  const fs::path million = folder.Path() / "million.bas";
  figures.millionPeakKiB = RunExprgen(kMillionPairs, million.string()).peakKiB;
  figures.millionLines = LinesIn(million);
}

}  // namespace

BENCHMARK(gen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(start)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(process)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(check_library)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(check_process)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(check_process_without_program)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(check_process_program_only)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
  MeasureMemory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double budget = 3 * figures.gen + figures.start;
  std::printf(
      "\nexprgen generate, word + word -> word, -32768..32767 by 1, ascending, to a file: "
      "%zu lines\n",
      figures.lines);
  std::printf("  gen      %8.1f ms  (the generator alone, in process)\n", figures.gen * 1e3);
  std::printf("  start    %8.1f ms  (exprgen --version)\n", figures.start * 1e3);
  std::printf("  process  %8.1f ms  (exprgen generate -o FILE, spawn to exit)\n",
              figures.process * 1e3);
  std::printf("  process / (3 x gen + start) = %.3f  (target < 1)\n", figures.process / budget);
  std::printf("  (process - start) / gen = %.2f  (target < 3)\n",
              (figures.process - figures.start) / figures.gen);
  // The process waits for the disk (the file is synced before its rename);
  // the processor times show what is the program's own work.
  std::printf(
      "  processor time: gen %.1f ms, start %.1f ms, process %.1f ms; "
      "(process - start) / gen = %.2f\n",
      figures.genCpu * 1e3, figures.startCpu * 1e3, figures.processCpu * 1e3,
      (figures.processCpu - figures.startCpu) / figures.genCpu);
  std::printf(
      "  peak resident memory: %.1f MB for 65,535 pairs; %.1f MB for 1,000,000 pairs "
      "(%zu lines)  (target < 20; an upper bound: the spawning process stood at %.1f MB)\n",
      static_cast<double>(figures.sweepPeakKiB) / 1024.0,
      static_cast<double>(figures.millionPeakKiB) / 1024.0, figures.millionLines,
      static_cast<double>(figures.parentKiB) / 1024.0);

  const double mb = static_cast<double>(figures.captureBytes) / 1e6;
  std::printf(
      "\nexprgen check of that sweep's capture: %zu lines, %.2f MB, and its %.2f MB program\n",
      figures.captureLines, mb, static_cast<double>(SweepFiles().program.size()) / 1e6);
  std::printf("  library, checking only        %7.1f ms  %7.1f MB/s\n", figures.checkLibrary * 1e3,
              mb / figures.checkLibrary);
  std::printf("  library, program read too     %7.1f ms  %7.1f MB/s\n",
              figures.checkLibraryWithParse * 1e3, mb / figures.checkLibraryWithParse);
  std::printf(
      "  process, --program FILE       %7.1f ms  %7.1f MB/s  (spawn to exit; target >= 50)\n",
      figures.checkProcess * 1e3, mb / figures.checkProcess);
  std::printf(
      "  process, without a program    %7.1f ms  %7.1f MB/s  (spawn to exit; target >= 50)\n",
      figures.checkProcessWithout * 1e3, mb / figures.checkProcessWithout);
  std::printf(
      "  process, the program and an empty capture %7.1f ms  (the program read, before any "
      "capture)\n",
      figures.checkProcessProgramOnly * 1e3);
  const double capturePart = figures.checkProcess - figures.checkProcessProgramOnly;
  std::printf(
      "  the capture's share of the process  %7.1f ms  %7.1f MB/s  (with the program - program "
      "only; "
      "target >= 50)\n",
      capturePart * 1e3, mb / capturePart);
  std::printf(
      "  process / library with the program read = %.2f; processor time of the process %.1f ms\n",
      figures.checkProcess / figures.checkLibraryWithParse, figures.checkProcessCpu * 1e3);
  return 0;
}
