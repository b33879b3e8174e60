// The check dialog on the 65,535-pair sweep "word" + "word" into "word", both
// operands -32768 to 32767 by 1, ascending (a capture of about 4 MB):
//   - a paste, judged and drawn (the dialog grabbed, which paints the
//     summary, the table and the plane), for a clean capture, one where every
//     pair failed (65,535 table rows) and one where every other line is lost
//     (32,768 runs of missing pairs);
//   - a live capture over a real serial line (two pseudo-terminals joined by
//     socat), written as fast as the line takes it: the bytes a second the
//     dialog keeps up with, against the 11,520 a second of 115200 baud, and
//     the longest the window's event loop went without handling a 5 ms timer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>

#include "checker/check_report.h"
#include "checker/checker.h"
#include "tests/support/serial_line.h"
#include "tests/support/target_simulator.h"
#include "tests/support/temp_files.h"
#include "window/check_dialog.h"

namespace {

using Clock = std::chrono::steady_clock;
using exprgen::support::TargetFaults;
using exprgen::support::TargetSimulator;

struct Data {
  std::string program;
  std::string clean;
  std::string allFailed;
  std::string halfLost;
};

const Data& SweepData() {
  static const Data data = [] {
    exprgen::support::Sweep sweep;
    sweep.type1 = sweep.type2 = sweep.result = "word";
    sweep.start1 = sweep.start2 = "-32768";
    sweep.end1 = sweep.end2 = "32767";
    Data d;
    d.program = exprgen::support::GenerateProgram(sweep);
    const TargetSimulator target(d.program);
    d.clean = target.Capture();
    TargetFaults failing;
    for (std::size_t i = 0; i < target.Pairs(); ++i) {
      std::string digits = target.Expected(i);
      digits.back() = digits.back() == '0' ? '1' : '0';
      failing.digits[i] = digits;
    }
    d.allFailed = target.Capture(failing);
    for (std::size_t i = 0; i < target.Pairs(); i += 2) d.halfLost += target.Line(i) + "\r";
    return d;
  }();
  return data;
}

QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

struct Best {
  double seconds = std::numeric_limits<double>::max();
  void Take(Clock::duration took) {
    seconds = std::min(seconds, std::chrono::duration<double>(took).count());
  }
};

struct PasteTimes {
  Best judge;
  Best draw;
  std::size_t rows = 0;
};
PasteTimes pasteTimes[3];

void paste(benchmark::State& state) {
  const Data& data = SweepData();
  const std::string* captures[] = {&data.clean, &data.allFailed, &data.halfLost};
  const QByteArray capture = Bytes(*captures[state.range(0)]);
  const QByteArray program = Bytes(data.program);
  CheckDialog dialog([&] { return program; });
  dialog.resize(1100, 760);
  dialog.show();
  QApplication::processEvents();
  PasteTimes& times = pasteTimes[state.range(0)];
  for (auto _ : state) {
    const auto start = Clock::now();
    dialog.CheckCapture(capture, QStringLiteral("the benchmark"));
    const auto judged = Clock::now();
    const QPixmap shown = dialog.grab();
    const auto drawn = Clock::now();
    times.judge.Take(judged - start);
    times.draw.Take(drawn - judged);
    benchmark::DoNotOptimize(shown);
    if (dialog.CurrentSummary().lines == 0) state.SkipWithError("nothing was checked");
  }
  times.rows = static_cast<std::size_t>(dialog.FailureModel->rowCount());
}

struct LiveFigures {
  double seconds = 0;
  double bytesPerSecond = 0;
  double longestGapMs = 0;
  bool same = false;
  std::string error;
} live;

void live_serial_line(benchmark::State& state) {
  const Data& data = SweepData();
  const QByteArray program = Bytes(data.program);
  const exprgen::checker::Program parsed = exprgen::checker::Program::Parse(data.program);
  const std::string report =
      exprgen::checker::ReportText(exprgen::checker::CheckCapture(data.clean, &parsed));
  for (auto _ : state) {
    exprgen::support::TempFolder folder;
    exprgen::support::SerialLine line(folder.Path());
    if (!line.Up()) {
      live.error = line.Error();
      state.SkipWithError(live.error.c_str());
      break;
    }
    exprgen::support::PacedWriter writer(line.WriterEnd());
    CheckDialog dialog([&] { return program; });
    dialog.resize(1100, 760);
    dialog.show();
    dialog.PortComboBox->setEditText(QString::fromStdString(line.ReaderEnd().string()));
    if (!dialog.StartLive()) {
      live.error = dialog.MessageLabel->text().toStdString();
      state.SkipWithError(live.error.c_str());
      break;
    }
    // A timer that should fire every 5 ms: the longest gap is how long the
    // window went without handling its events.
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longest = std::max(longest, sinceTick.nsecsElapsed());
      sinceTick.restart();
    });
    tick.start(5);
    sinceTick.start();
    const auto start = Clock::now();
    writer.Start(data.clean, 4096, std::chrono::microseconds(0));
    const bool all = QTest::qWaitFor(
        [&] { return static_cast<std::size_t>(dialog.CaptureBytes().size()) >= data.clean.size(); },
        600000);
    const auto end = Clock::now();
    if (!all) state.SkipWithError("the capture did not arrive whole");
    tick.stop();
    writer.Wait();
    dialog.StopLive();
    live.seconds = std::chrono::duration<double>(end - start).count();
    live.bytesPerSecond = static_cast<double>(dialog.CaptureBytes().size()) / live.seconds;
    live.longestGapMs = static_cast<double>(longest) / 1e6;
    live.same = dialog.Report() == report;
  }
}

}  // namespace

BENCHMARK(paste)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(live_serial_line)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const Data& data = SweepData();
  std::printf(
      "\nCheck dialog, word + word -> word, -32768..32767 by 1: 65,535 pairs (%zu print lines), "
      "%.2f MB capture\n",
      exprgen::checker::Program::Parse(data.program).PairCount(),
      static_cast<double>(data.clean.size()) / 1e6);
  const char* names[] = {"clean", "every pair failed", "every other line lost"};
  for (int i = 0; i < 3; ++i) {
    std::printf("  paste, %-22s judge %7.1f ms   draw %6.1f ms   %6zu table rows\n", names[i],
                pasteTimes[i].judge.seconds * 1e3, pasteTimes[i].draw.seconds * 1e3,
                pasteTimes[i].rows);
  }
  if (!live.error.empty()) {
    std::printf("  live: not measured: %s\n", live.error.c_str());
  } else {
    std::printf(
        "  live over a pty pair: %.2f s for the capture, %.0f bytes/s = %.0f x 115200 baud (11,520 "
        "bytes/s);\n"
        "    longest wait of a 5 ms timer meanwhile %.1f ms; report equal to the batch check: %s\n",
        live.seconds, live.bytesPerSecond, live.bytesPerSecond / 11520.0, live.longestGapMs,
        live.same ? "yes" : "NO");
  }
  return 0;
}
