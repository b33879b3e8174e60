// A "word" + "word" into "word" sweep, both operands -32768 to 32767 by 1,
// both ascending: 65,535 pairs, 458,755 lines.  Measures, side by side in one
// process, the generator alone and the real window from Generate to the
// clipboard under both event policies of its line sink (a full event pass
// after every line, or at most once a millisecond); the longest step of the
// event loop during and at the end of a run; then, in fresh processes, the
// window run's peak resident memory and the time from a click on Close during
// a run to the end of the process.
//
// With --million it also runs a 1,000,000-pair "dword" sweep (7 million
// lines) through the window in a fresh process and reports its peak memory
// and its ratio to the generator; that takes a while.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "bench/bench_sweep.h"
#include "generator/environment.h"
#include "generator/run.h"
#include "generator/vocabulary.h"
#include "window/unit_main.h"

namespace {

using exprgen::Flag;
using exprgen::Output;
using exprgen::Param;
using Clock = std::chrono::steady_clock;

using exprgen::bench::kMillionSweep;
using exprgen::bench::kWordSweep;
using exprgen::bench::ParamValue;
using exprgen::bench::Sweep;
using exprgen::bench::SweepEnvironment;

// Processor time of this thread: what the run itself costs when other
// programs share the machine and stretch the wall-clock figures.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Figures {
  double gen = std::numeric_limits<double>::max();
  double genCpu = std::numeric_limits<double>::max();
  double window = std::numeric_limits<double>::max();
  double windowCpu = std::numeric_limits<double>::max();
  double windowEveryLine = std::numeric_limits<double>::max();
  double events = std::numeric_limits<double>::max();
  double longestStep = 0;
  double endStep = 0;
  std::size_t lines = 0;
} figures;

// The program as the clipboard must hold it: CR LF after every line.
std::string ReferenceClipboard(const Sweep& sweep, std::size_t* lines = nullptr) {
  return exprgen::bench::SweepProgram(sweep, lines);
}

std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037u;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211u;
  }
  return hash;
}

// What a client reading the clipboard gets.
QByteArray ClipboardBytes() {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  return mime == nullptr ? QByteArray() : mime->data(QStringLiteral("text/plain"));
}

void SetUpSweep(TForm1& form, const Sweep& sweep) {
  form.show();  // loads or seeds the settings first, so set the sweep afterwards
  for (Param p :
       {Param::Operand1Type, Param::Operand2Type, Param::ResultType, Param::Operator, Param::Start1,
        Param::Start2, Param::End1, Param::End2, Param::Increment1, Param::Increment2}) {
    form.ParameterBox(p)->setEditText(QString::fromStdString(ParamValue(sweep, p)));
  }
  form.Operator1IncrementUp->setChecked(true);
  form.Operator2IncrementUp->setChecked(true);
  form.SetFlagChecked(Flag::Veltra, true);
  form.SetFlagChecked(Flag::Core14, true);
  QApplication::processEvents();
  QGuiApplication::clipboard()->clear();
}

void gen(benchmark::State& state) {
  SweepEnvironment env(kWordSweep);
  env.code.reserve(24u << 20);
  for (auto _ : state) {
    exprgen::RunState runState;
    exprgen::StopFlags flags;
    const auto start = Clock::now();
    const double startCpu = ThreadSeconds();
    exprgen::GenerationRun(env, runState, flags);
    const double cpu = ThreadSeconds() - startCpu;
    const std::chrono::duration<double> took = Clock::now() - start;
    benchmark::DoNotOptimize(env.code.data());
    figures.gen = std::min(figures.gen, took.count());
    figures.genCpu = std::min(figures.genCpu, cpu);
    figures.lines = env.lines;
  }
  state.counters["lines"] = static_cast<double>(env.lines);
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(env.lines) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// One window run per iteration under the given event policy; keeps the best
// time in `best` and, for the chosen policy, the steps and processor time.
void WindowRuns(benchmark::State& state, TForm1::EventPolicy policy, double& best) {
  const bool chosen = policy == TForm1::EventPolicy::ClockLimited;
  const std::string expected = ReferenceClipboard(kWordSweep);
  const QTemporaryDir settingsDir;
  const std::string settingsPath = settingsDir.filePath("Expression_Gen.ini").toStdString();
  bool clipboardRight = true;
  for (auto _ : state) {
    state.PauseTiming();
    {
      TForm1 form(settingsPath);
      form.eventPolicy = policy;
      SetUpSweep(form, kWordSweep);
      // Each line's signal comes after the line reached its pane and before
      // the event pass: the gap between two of them is one event pass plus
      // one step of work.  The gap from the stop line to the first report
      // line holds the release and the copy.
      Clock::time_point previous{};
      Clock::time_point lastCode{};
      double longest = 0;
      double end = -1;
      QObject::connect(&form, &TForm1::LineAdded, &form, [&](Output output) {
        const auto now = Clock::now();
        if (previous != Clock::time_point{}) {
          longest = std::max(longest, std::chrono::duration<double>(now - previous).count());
        }
        previous = now;
        if (output == Output::Code) {
          lastCode = now;
        } else if (lastCode != Clock::time_point{} && end < 0) {
          end = std::chrono::duration<double>(now - lastCode).count();
        }
      });
      state.ResumeTiming();

      const auto start = Clock::now();
      const double startCpu = ThreadSeconds();
      form.GoButtonClick();
      const QByteArray clipboard = ClipboardBytes();
      const double cpu = ThreadSeconds() - startCpu;
      const std::chrono::duration<double> took = Clock::now() - start;

      state.PauseTiming();
      best = std::min(best, took.count());
      if (chosen) {
        figures.windowCpu = std::min(figures.windowCpu, cpu);
        figures.longestStep = std::max(figures.longestStep, longest);
        figures.endStep = std::max(figures.endStep, end);
      }
      clipboardRight = clipboardRight &&
                       std::string_view(clipboard.constData(),
                                        static_cast<std::size_t>(clipboard.size())) == expected;
      form.hide();
    }
    QApplication::processEvents();
    state.ResumeTiming();
  }
  if (!clipboardRight) state.SkipWithError("the clipboard does not hold the program");
}

void window(benchmark::State& state) {
  WindowRuns(state, TForm1::EventPolicy::ClockLimited, figures.window);
}

void window_every_line(benchmark::State& state) {
  WindowRuns(state, TForm1::EventPolicy::EveryLine, figures.windowEveryLine);
}

// The event policy alone: one empty event pass per line, as AddCodeLine makes.
void events(benchmark::State& state) {
  const std::size_t lines = figures.lines;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (std::size_t i = 0; i < lines; ++i) QCoreApplication::processEvents();
    const std::chrono::duration<double> took = Clock::now() - start;
    figures.events = std::min(figures.events, took.count());
  }
}

// In a fresh process: one window run, then its hash, size and peak memory on stdout.
int WindowChild(const Sweep& sweep) {
  const QTemporaryDir settingsDir;
  TForm1 form(settingsDir.filePath("Expression_Gen.ini").toStdString());
  SetUpSweep(form, sweep);
  const auto start = Clock::now();
  form.GoButtonClick();
  const QByteArray clipboard = ClipboardBytes();
  const std::chrono::duration<double> took = Clock::now() - start;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "%" PRIu64 " %lld %ld %.3f\n",
      Fnv1a(std::string_view(clipboard.constData(), static_cast<std::size_t>(clipboard.size()))),
      static_cast<long long>(clipboard.size()), usage.ru_maxrss, took.count());
  return 0;
}

// In a fresh process, as the program's main routine runs the window: a
// Generate click, then a click on Close during the run.  Prints the moment of
// the Close click (CLOCK_MONOTONIC, which the parent shares) just before it.
int CloseChild(const Sweep& sweep) {
  const QTemporaryDir settingsDir;
  auto* form = new TForm1(settingsDir.filePath("Expression_Gen.ini").toStdString());
  SetUpSweep(*form, sweep);
  QTimer::singleShot(0, form, [form] { form->GoButton->click(); });
  QTimer::singleShot(150, form, [form] {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("%lld %ld %d\n", static_cast<long long>(now.tv_sec), now.tv_nsec,
                form->RunGoing() ? 1 : 0);
    std::fflush(stdout);
    form->CloseButton->click();
  });
  const int code = QApplication::exec();
  delete form;
  return code;
}

// Seconds from the Close click to the end of the child process; negative when
// the child failed or the click came after the run.
double CloseToExit() {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return -1;
  self[length] = '\0';
  const std::string command = std::string("'") + self + "' --close-child";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  long long seconds = 0;
  long nanoseconds = 0;
  int running = 0;
  const int fields = std::fscanf(pipe, "%lld %ld %d", &seconds, &nanoseconds, &running);
  const int status = pclose(pipe);
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (fields != 3 || status != 0 || running != 1) return -1;
  return static_cast<double>(end.tv_sec - seconds) +
         static_cast<double>(end.tv_nsec - nanoseconds) * 1e-9;
}

struct ChildResult {
  bool ran = false;
  bool clipboardRight = false;
  double peakMB = 0;
  double seconds = 0;
};

ChildResult RunWindowChild(const Sweep& sweep, const std::string& expected) {
  ChildResult result;
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return result;
  self[length] = '\0';
  const std::string command = std::string("'") + self + "' --window-child=" + sweep.name;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  unsigned long long hash = 0;
  long long size = 0;
  long peakKiB = 0;
  double seconds = 0;
  const int fields = std::fscanf(pipe, "%llu %lld %ld %lf", &hash, &size, &peakKiB, &seconds);
  if (pclose(pipe) != 0 || fields != 4) return result;
  result.ran = true;
  result.clipboardRight =
      hash == Fnv1a(expected) && size == static_cast<long long>(expected.size());
  result.peakMB = static_cast<double>(peakKiB) / 1024.0;
  result.seconds = seconds;
  return result;
}

}  // namespace

BENCHMARK(gen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(window)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(window_every_line)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(events)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  bool million = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--close-child") {
      QApplication app(argc, argv);
      return CloseChild(kWordSweep);
    }
    if (arg.rfind("--window-child=", 0) == 0) {
      QApplication app(argc, argv);
      return WindowChild(arg.substr(15) == kMillionSweep.name ? kMillionSweep : kWordSweep);
    }
    if (arg == "--million") {
      million = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;

  int peakMB = 0;
  ChildResult sweepRun;
  {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sweepRun = RunWindowChild(kWordSweep, ReferenceClipboard(kWordSweep));
    peakMB = static_cast<int>(sweepRun.peakMB);
  }
  // The best of three: a busy machine can stall any one process start.
  double closeToExit = -1;
  for (int i = 0; i < 3; ++i) {
    const double took = CloseToExit();
    if (took >= 0 && (closeToExit < 0 || took < closeToExit)) closeToExit = took;
  }

  std::printf("\nSweep word + word -> word, -32768..32767 by 1, ascending: %zu lines\n",
              figures.lines);
  std::printf("  gen           %8.1f ms  (%.1f million lines/s; target >= 10)\n", figures.gen * 1e3,
              static_cast<double>(figures.lines) / figures.gen / 1e6);
  std::printf(
      "  window        %8.1f ms  (Generate click to clipboard; a full event pass at most"
      " once a millisecond, posted events after every line: the policy in use)\n",
      figures.window * 1e3);
  std::printf(
      "  window / gen = %.1f  (target <= 30; processor time of the thread: %.0f ms / %.1f ms"
      " = %.1f)\n",
      figures.window / figures.gen, figures.windowCpu * 1e3, figures.genCpu * 1e3,
      figures.windowCpu / figures.genCpu);
  std::printf(
      "  window, a full event pass after every line  %8.1f ms,  / gen = %.1f"
      "  (the other policy, for comparison)\n",
      figures.windowEveryLine * 1e3, figures.windowEveryLine / figures.gen);
  std::printf("  event passes  %8.1f ms  (one empty full pass per line, alone)\n",
              figures.events * 1e3);
  std::printf("  longest step between two lines  %6.2f ms  (target <= 50)\n",
              figures.longestStep * 1e3);
  std::printf(
      "  end of run: stop line to first report line, release and copy included  %6.2f ms"
      "  (target <= 50)\n",
      figures.endStep * 1e3);
  if (closeToExit >= 0) {
    std::printf(
        "  Close clicked during the run to the end of the process: %.0f ms  (target <= 200)\n",
        closeToExit * 1e3);
  } else {
    std::printf("  Close during a run: the fresh process failed or the run had ended\n");
  }
  if (sweepRun.ran) {
    std::printf(
        "  peak resident memory of a window run in a fresh process: %d MB  (target <= 120)%s\n",
        peakMB, sweepRun.clipboardRight ? "" : "  CLIPBOARD WRONG");
  } else {
    std::printf("  peak resident memory: the window run in a fresh process failed\n");
  }

  if (million) {
    std::size_t lines = 0;
    ChildResult run;
    double genSeconds = 0;
    {
      const auto start = Clock::now();
      const std::string expected = ReferenceClipboard(kMillionSweep, &lines);
      genSeconds = std::chrono::duration<double>(Clock::now() - start).count();
      run = RunWindowChild(kMillionSweep, expected);
    }
    std::printf(
        "\nSweep dword + dword -> dword, 1..1000001 by 1, ascending: 1,000,000 pairs, %zu lines\n",
        lines);
    if (run.ran) {
      std::printf(
          "  window %8.1f s, window / gen = %.1f (gen and its CR LF copy: %.2f s; target"
          " <= 30), peak resident memory %.0f MB  (target < 1024)%s\n",
          run.seconds, run.seconds / genSeconds, genSeconds, run.peakMB,
          run.clipboardRight ? "" : "  CLIPBOARD WRONG");
    } else {
      std::printf("  the window run in a fresh process failed\n");
    }
  }
  return 0;
}
