// Checks the capture of the 65,535-pair sweep "word" + "word" into "word",
// both operands -32768 to 32767 by 1, both ascending: what a target whose
// arithmetic is right prints, about 4 MB.  Measures the checker with and
// without the program, fed whole and fed in serial-port-sized pieces, and the
// reading of the program itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>

#include "bench/bench_sweep.h"
#include "checker/checker.h"

namespace {

using exprgen::checker::CheckCapture;
using exprgen::checker::Checker;
using exprgen::checker::CheckObserver;
using exprgen::checker::CheckResult;
using exprgen::checker::LineOutcome;
using exprgen::checker::PairStatus;
using exprgen::checker::Program;

struct Data {
  std::string program;
  std::string capture;
  // Print lines in the program, which is also the number of lines in the capture and of pairs the
  // checks expect.
  std::size_t printLines = 0;
};

// What the target sends: each HRSOut text, then the expected digits, then CR.
const Data& SweepData() {
  // Built once, at the first call. The benchmarks call this before their loops, so generating the
  // program is in no measured time.
  static const Data data = [] {
    Data d;
    d.program = exprgen::bench::SweepProgram(exprgen::bench::kWordSweep);
    // Needs the program filled in first: the capture is derived from its text.
    d.capture = exprgen::bench::PerfectCapture(d.program, &d.printLines);
    return d;
  }();
  return data;
}

// Keeps the shortest time seen; the start value is the largest double, so the first measurement
// replaces it.
struct Best {
  double seconds = std::numeric_limits<double>::max();
  void Take(std::chrono::steady_clock::duration took) {
    seconds = std::min(seconds, std::chrono::duration<double>(took).count());
  }
};

// Filled while the benchmarks run and read by main afterwards for its own table.
Best withoutProgram;
Best withProgram;
Best liveWithProgram;
Best parseProgram;

// A pass alone is not enough: the number of passed lines must match too, so a checker that skipped
// lines cannot post a good time. Missing pairs are looked at only when a program was given to
// compare with.
bool Clean(const CheckResult& result, bool program) {
  const auto& s = result.summary;
  return s.pass && s.passed == SweepData().printLines && (!program || s.missing == 0);
}

void check_without_program(benchmark::State& state) {
  const Data& data = SweepData();
  for (auto _ : state) {
    // Timed by hand beside the library's own clock, because the closing table shows the best
    // iteration. The result is examined after the time is taken.
    const auto start = std::chrono::steady_clock::now();
    const CheckResult result = CheckCapture(data.capture, nullptr);
    withoutProgram.Take(std::chrono::steady_clock::now() - start);
    if (!Clean(result, false)) state.SkipWithError("the capture did not pass");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(data.capture.size() * state.iterations()));
}

void check_with_program(benchmark::State& state) {
  const Data& data = SweepData();
  // Parsed once outside the loop, so that the loop times the checking alone; parse_program
  // measures the reading.
  const Program program = Program::Parse(data.program);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const CheckResult result = CheckCapture(data.capture, &program);
    withProgram.Take(std::chrono::steady_clock::now() - start);
    if (!Clean(result, true)) state.SkipWithError("the capture did not pass");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(data.capture.size() * state.iterations()));
}

// As the window would: 1 KiB pieces, an observer that updates a picture.
class Picture final : public CheckObserver {
 public:
  // Every pair starts as missing, and the vector never grows: OnPairStatus indexes it unchecked,
  // so `pairs` has to cover each pair number the checker reports.
  explicit Picture(std::size_t pairs) : status_(pairs, PairStatus::Missing) {}
  void OnLine(std::uint64_t, LineOutcome, std::size_t) override { ++lines; }
  void OnPairStatus(std::size_t pair, PairStatus status) override { status_[pair] = status; }
  std::uint64_t lines = 0;

 private:
  std::vector<PairStatus> status_;
};

void check_live_with_program(benchmark::State& state) {
  const Data& data = SweepData();
  const Program program = Program::Parse(data.program);
  const std::string_view capture = data.capture;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // A new picture and checker for each iteration, since both gather state; setting them up is
    // part of the measured time.
    Picture picture(program.PairCount());
    Checker checker(&program);
    checker.SetObserver(&picture);
    // The pieces cut lines wherever 1024 bytes end, so the checker has to join them again. substr
    // shortens the last piece: 2500 bytes would go in as 1024, 1024 and 452.
    for (std::size_t at = 0; at < capture.size(); at += 1024)
      checker.Feed(capture.substr(at, 1024));
    checker.Finish();
    // Read only after Finish, when the whole capture is in. The observer's line count shows that
    // no line was lost or reported twice at a cut.
    const bool clean = checker.CurrentSummary().pass && picture.lines == data.printLines;
    liveWithProgram.Take(std::chrono::steady_clock::now() - start);
    if (!clean) state.SkipWithError("the capture did not pass");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(data.capture.size() * state.iterations()));
}

void parse_program(benchmark::State& state) {
  const Data& data = SweepData();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const Program program = Program::Parse(data.program);
    parseProgram.Take(std::chrono::steady_clock::now() - start);
    // Each print line has to give one pair; a parser that dropped some would look faster than it
    // is.
    if (program.PairCount() != data.printLines) state.SkipWithError("pairs lost");
  }
  // The throughput here is of program text, not of the capture as in the checks.
  state.SetBytesProcessed(static_cast<std::int64_t>(data.program.size() * state.iterations()));
}

}  // namespace

// A fixed count instead of the library's own choice, so each best time is picked from 10
// iterations.
BENCHMARK(check_without_program)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(check_with_program)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(check_live_with_program)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(parse_program)->Unit(benchmark::kMillisecond)->Iterations(10);

// Written out instead of BENCHMARK_MAIN so that the table can be printed once the benchmarks have
// filled in their best times.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const Data& data = SweepData();
  // Millions of bytes, not MiB. A 4 MB capture checked in 80 ms gives 4 / 0.08 = 50 MB/s, just the
  // target.
  const double mb = static_cast<double>(data.capture.size()) / 1e6;
  const auto rate = [mb](const Best& best) { return mb / best.seconds; };
  std::printf(
      "\nCapture of word + word -> word, -32768..32767 by 1, ascending: %zu lines, %.2f MB\n",
      data.printLines, mb);
  std::printf("  without the program  %7.1f ms  %7.1f MB/s  (target >= 50)\n",
              withoutProgram.seconds * 1e3, rate(withoutProgram));
  std::printf("  with the program     %7.1f ms  %7.1f MB/s  (target >= 50)\n",
              withProgram.seconds * 1e3, rate(withProgram));
  std::printf("  live, 1 KiB pieces   %7.1f ms  %7.1f MB/s  (target >= 50; with the program)\n",
              liveWithProgram.seconds * 1e3, rate(liveWithProgram));
  std::printf("  reading the program  %7.1f ms  (%.2f MB of program text)\n",
              parseProgram.seconds * 1e3, static_cast<double>(data.program.size()) / 1e6);
  return 0;
}
