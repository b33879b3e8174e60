// The run loop driven by the command line's host in this process: several
// runs side by side in one host (as a campaign runs its combinations), and a
// command that will not end when asked.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/run_host.h"
#include "runner/parts.h"
#include "runner/run_loop.h"
#include "runner/run_report.h"
#include "runner/time_left.h"
#include "settings/settings_controls.h"
#include "tests/support/temp_files.h"

namespace exprgen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using runner::RunLoop;
using runner::RunPlan;

const std::string kTarget = EXPRGEN_TARGET_SIMULATOR;

// word + word into word, both operands 1 to 401 ascending: 400 pairs.
ParameterValues Sweep() {
  ParameterValues values;
  for (Param p : {Param::Operand1Type, Param::Operand2Type, Param::ResultType})
    values.SetText(p, "word");
  for (Param p : {Param::Start1, Param::Start2}) values.SetText(p, "1");
  for (Param p : {Param::End1, Param::End2}) values.SetText(p, "401");
  values.SetChecked(Flag::Ascending1, true);
  values.SetChecked(Flag::Ascending2, true);
  return values;
}

// Notes what one loop tells, in order, into a log shared by all loops.
class Recorder final : public runner::RunObserver {
 public:
  Recorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void OnStepStarted(const runner::PartResult& part, runner::Step step) override {
    log_.push_back(name_ + (step == runner::Step::Build ? " build " : " load ") +
                   std::to_string(part.number));
  }
  void OnFailure(const runner::PartResult& part, const checker::Failure& failure) override {
    log_.push_back(name_ + " failure " + std::to_string(part.number) + " pair " +
                   std::to_string(failure.pair + 1));
  }
  void OnPartDone(const runner::PartResult& part) override {
    log_.push_back(name_ + " done " + std::to_string(part.number));
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

std::size_t IndexOf(const std::vector<std::string>& log, const std::string& entry) {
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i] == entry) return i;
  }
  ADD_FAILURE() << "no " << entry;
  return log.size();
}

// A campaign of 10 jobs whose first ends after 60 s: 9 left at that pace is
// 540 s, and it only falls until the next end, however long that takes.
TEST(TimeLeft, CountsDownBetweenEndsInsteadOfClimbing) {
  using std::chrono::seconds;
  const runner::TimeLeft::Clock::time_point start{};
  runner::TimeLeft left(start);
  EXPECT_FALSE(left.At(start + seconds(30)));
  left.Ended(start + seconds(60), 1, 9);
  EXPECT_EQ(*left.At(start + seconds(60)), seconds(540));
  EXPECT_EQ(*left.At(start + seconds(100)), seconds(500));
  EXPECT_EQ(*left.At(start + seconds(2000)), seconds(1));  // late, but never nothing
  // The second end sets the pace again: 200 s for 2, 8 left.
  left.Ended(start + seconds(200), 2, 8);
  EXPECT_EQ(*left.At(start + seconds(250)), seconds(750));
}

TEST(TimeLeft, IsSaidRoughly) {
  using namespace std::chrono_literals;
  const std::pair<std::chrono::steady_clock::duration, const char*> cases[] = {
      {40s, "40 s"}, {59'900ms, "59 s"}, {12min + 30s, "12 min"}, {2h + 5min + 59s, "2 h 5 min"}};
  for (const auto& [time, text] : cases) EXPECT_EQ(runner::RoughTimeText(time), text);
}

TEST(RunLoop, SeveralRunsGoSideBySideInOneHostEachWithItsOwnVerdict) {
  struct Run {
    std::string name;
    std::uint64_t split;
    std::string load;
    runner::CaptureSource capture;
    int exitCode;
  };
  const Run runs[] = {
      {"right", 0, kTarget + " {program}", {}, 0},
      {"wrong", 250, kTarget + " {program} --wrong 3", {}, 1},
      {"file",
       150,
       kTarget + " {program} --out {stem}.txt",
       {runner::CaptureKind::File, "{stem}.txt", "", 0},
       0},
  };
  cli::Interrupts interrupts;
  cli::RunDriver driver(interrupts);
  std::vector<std::string> log;
  std::vector<std::unique_ptr<support::TempFolder>> folders;
  std::vector<std::unique_ptr<Recorder>> recorders;
  std::vector<std::unique_ptr<cli::PosixRunHost>> hosts;
  std::vector<std::unique_ptr<RunLoop>> loops;
  for (const Run& run : runs) {
    folders.push_back(std::make_unique<support::TempFolder>());
    RunPlan plan;
    plan.folder = folders.back()->Path();
    ParameterValues sweep = Sweep();
    if (run.split > 0) sweep.SetText(Param::PairsPerProgram, std::to_string(run.split));
    plan.programs = runner::WriteParts(sweep, plan.folder, "\r\n").programs;
    plan.load = runner::Command::Parse(run.load);
    plan.capture = run.capture;
    recorders.push_back(std::make_unique<Recorder>(run.name, log));
    hosts.push_back(std::make_unique<cli::PosixRunHost>(driver));
    loops.push_back(std::make_unique<RunLoop>(std::move(plan), *hosts.back(), *recorders.back()));
    hosts.back()->Bind(*loops.back());
  }
  for (auto& loop : loops) loop->Start();
  driver.Run();

  for (std::size_t i = 0; i < std::size(runs); ++i) {
    SCOPED_TRACE(runs[i].name);
    ASSERT_TRUE(loops[i]->Finished());
    const runner::RunResult& result = loops[i]->Result();
    EXPECT_EQ(runner::ExitCode(result), runs[i].exitCode) << runner::ReportText(result);
    EXPECT_EQ(result.folder, folders[i]->Path());
    std::size_t pairs = 0;
    for (const runner::PartResult& part : result.parts) {
      ASSERT_TRUE(part.check.has_value());
      pairs += part.check->summary.lines;
      EXPECT_EQ(part.capture.end, runner::CaptureEnd::LastPair);
    }
    EXPECT_EQ(pairs, 400u);
    // Each loop wrote its own files only.
    EXPECT_TRUE(fs::exists(folders[i]->Path() / "report.json"));
    EXPECT_EQ(support::ReadText(folders[i]->Path() / "report.txt"), runner::ReportText(result));
  }
  EXPECT_EQ(loops[0]->Result().parts.size(), 1u);
  EXPECT_EQ(loops[1]->Result().parts.size(), 2u);
  EXPECT_EQ(loops[2]->Result().parts.size(), 3u);
  // The wrong target's third pair, in each of its parts, as it came.
  EXPECT_LT(IndexOf(log, "wrong failure 1 pair 3"), IndexOf(log, "wrong done 1"));
  EXPECT_LT(IndexOf(log, "wrong failure 2 pair 3"), IndexOf(log, "wrong done 2"));
  // Side by side: every run had its first load going before any part was done.
  std::size_t firstDone = log.size();
  for (std::size_t i = 0; i < log.size() && firstDone == log.size(); ++i) {
    if (log[i].find(" done ") != std::string::npos) firstDone = i;
  }
  for (const Run& run : runs) EXPECT_LT(IndexOf(log, run.name + " load 1"), firstDone);
}

TEST(RunLoop, ACommandThatIgnoresTheRequestToEndIsKilledAfterTheGrace) {
  support::TempFolder folder;
  RunPlan plan;
  plan.folder = folder.Path();
  ParameterValues sweep = Sweep();
  plan.programs = runner::WriteParts(sweep, plan.folder, "\r\n").programs;
  // SIGTERM ignored, by the shell and the sleep it starts.
  plan.build = runner::Command::Parse("sh -c 'trap \"\" TERM; sleep 60; true'");
  plan.load = runner::Command::Parse(kTarget + " {program}");
  plan.stepTimeout = 1s;
  runner::RunObserver quiet;
  cli::Interrupts interrupts;
  cli::RunDriver driver(interrupts);
  cli::PosixRunHost host(driver);
  RunLoop loop(std::move(plan), host, quiet);
  host.Bind(loop);
  const auto started = std::chrono::steady_clock::now();
  loop.Start();
  driver.Run();
  const auto took = std::chrono::steady_clock::now() - started;

  const runner::PartResult& part = loop.Result().parts.at(0);
  EXPECT_EQ(part.status, runner::PartStatus::BuildFailed);
  EXPECT_EQ(part.build.end, runner::StepEnd::TimedOut);
  EXPECT_EQ(part.load.end, runner::StepEnd::NotRun);
  EXPECT_EQ(runner::ExitCode(loop.Result()), runner::kRunStepFailed);
  // The step's second, then the grace, then SIGKILL.
  EXPECT_GE(took, 1s + runner::kEndGrace);
  EXPECT_LT(took, 1s + runner::kEndGrace + 5s);
}

}  // namespace
}  // namespace exprgen
