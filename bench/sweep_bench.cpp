// A "word" + "word" into "word" sweep, both operands -32768 to 32767 by 1,
// both ascending: 65,535 pairs, about 458,000 lines.  Measures, side by side in
// one process, the generator alone, the real window from Generate to the
// clipboard, and the floor the window cannot go below for the same text.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "environment.h"
#include "run.h"
#include "unit_main.h"
#include "vocabulary.h"

namespace {

using exprgen::Flag;
using exprgen::Output;
using exprgen::Param;

std::string ParamValue(Param param) {
  switch (param) {
    case Param::Operand1Type:
    case Param::Operand2Type:
    case Param::ResultType: return "word";
    case Param::Operator: return "+";
    case Param::Start1:
    case Param::Start2: return "-32768";
    case Param::End1:
    case Param::End2: return "32767";
    case Param::Increment1:
    case Param::Increment2: return "1";
    case Param::Pattern:
    case Param::RandomPairs:
    case Param::RandomSeed: break;
  }
  return {};
}

// The cheapest possible provider: every code line appended to one string.
class StringEnvironment final : public exprgen::RunEnvironment {
 public:
  std::string code;
  std::size_t lines = 0;

  std::string ParameterText(Param param) override { return ParamValue(param); }
  bool IsChecked(Flag flag) override {
    return flag == Flag::Ascending1 || flag == Flag::Ascending2 || flag == Flag::Veltra ||
           flag == Flag::Core14;
  }
  void AddCodeLine(std::string_view line) override {
    code.append(line);
    code.push_back('\n');
    ++lines;
  }
  void AddInfoLine(std::string_view) override {}
  void Clear(Output output) override {
    if (output == Output::Code) {
      code.clear();
      lines = 0;
    }
  }
  void HoldCode() override {}
  void ReleaseCode() override {}
  void CopyCode() override {}
};

struct Figures {
  double gen = std::numeric_limits<double>::max();
  double window = std::numeric_limits<double>::max();
  double floor = std::numeric_limits<double>::max();
  std::size_t lines = 0;
  long peakKiB = 0;
} figures;

std::string ReferenceText() {
  StringEnvironment env;
  exprgen::RunState state;
  exprgen::StopFlags flags;
  exprgen::GenerationRun(env, state, flags);
  return env.code;
}

void gen(benchmark::State& state) {
  StringEnvironment env;
  env.code.reserve(24u << 20);
  for (auto _ : state) {
    exprgen::RunState runState;
    exprgen::StopFlags flags;
    const auto start = std::chrono::steady_clock::now();
    exprgen::GenerationRun(env, runState, flags);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(env.code.data());
    figures.gen = std::min(figures.gen, took.count());
    figures.lines = env.lines;
  }
  state.counters["lines"] = static_cast<double>(env.lines);
  state.counters["lines_per_s"] = benchmark::Counter(
      static_cast<double>(env.lines) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void window(benchmark::State& state) {
  const std::string expected = ReferenceText();
  const QTemporaryDir settingsDir;
  const std::string settingsPath = settingsDir.filePath("Expression_Gen.ini").toStdString();
  std::string clipboard;
  for (auto _ : state) {
    state.PauseTiming();
    {
      TForm1 form(settingsPath);
      form.show();  // loads or seeds the settings first, so set the sweep afterwards
      for (Param p : {Param::Operand1Type, Param::Operand2Type, Param::ResultType,
                      Param::Operator, Param::Start1, Param::Start2, Param::End1, Param::End2,
                      Param::Increment1, Param::Increment2}) {
        form.ParameterBox(p)->setEditText(QString::fromStdString(ParamValue(p)));
      }
      form.Operator1IncrementUp->setChecked(true);
      form.Operator2IncrementUp->setChecked(true);
      form.SetFlagChecked(Flag::Veltra, true);
      form.SetFlagChecked(Flag::Core14, true);
      QApplication::processEvents();
      QGuiApplication::clipboard()->clear();
      state.ResumeTiming();

      const auto start = std::chrono::steady_clock::now();
      form.GoButtonClick();
      const QString text = QGuiApplication::clipboard()->text();
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

      state.PauseTiming();
      figures.window = std::min(figures.window, took.count());
      clipboard = text.toStdString();
      form.hide();
    }
    QApplication::processEvents();
    state.ResumeTiming();
  }
  // The clipboard holds the reference text with CR LF line ends.
  std::string crlf;
  crlf.reserve(expected.size() + figures.lines);
  for (char c : expected) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  if (clipboard != crlf) state.SkipWithError("the clipboard does not hold the program");
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  figures.peakKiB = usage.ru_maxrss;
}

void floor(benchmark::State& state) {
  const std::string reference = ReferenceText();
  const QString text = QString::fromStdString(reference).chopped(1);
  const auto lines = static_cast<std::size_t>(std::count(reference.begin(), reference.end(), '\n'));
  for (auto _ : state) {
    QPlainTextEdit pane;
    pane.show();
    QApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < lines; ++i) QCoreApplication::processEvents();
    pane.setPlainText(text);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    figures.floor = std::min(figures.floor, took.count());
  }
}

}  // namespace

// Registered in this order on purpose: the peak memory is read right after the
// window run, before the floor builds a document of its own.
BENCHMARK(gen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(window)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(floor)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nSweep word + word -> word, -32768..32767 by 1, ascending: %zu lines\n",
              figures.lines);
  std::printf("  gen     %8.1f ms  (%.1f million lines/s; target >= 10)\n", figures.gen * 1e3,
              static_cast<double>(figures.lines) / figures.gen / 1e6);
  std::printf("  window  %8.1f ms  (Generate click to clipboard)\n", figures.window * 1e3);
  std::printf("  floor   %8.1f ms  (one event pass per line + one hand-over to the pane)\n",
              figures.floor * 1e3);
  std::printf("  window / floor = %.3f  (target <= 1.25)\n", figures.window / figures.floor);
  std::printf("  peak resident memory after window: %.1f MB  (target <= 260)\n",
              static_cast<double>(figures.peakKiB) / 1024.0);
  return 0;
}
