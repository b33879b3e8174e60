// The campaign and its driver in this process, on a fake host: a RunHost
// whose commands are not run but finished by the test's script, as an event
// loop would finish them, later or at once.  It shows what the driver
// promises any host: Jobs combinations under way and never more, every
// combination recorded by its verdict, a stop that leaves the folder for the
// next campaign to go on from, and the first of the campaign's own files
// that cannot be written ending it.  The same campaigns on real processes
// are test_cli_campaign.cpp's.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "campaign/campaign.h"
#include "campaign/campaign_report.h"
#include "generator/language.h"
#include "runner/command.h"
#include "runner/run_loop.h"
#include "tests/support/target_simulator.h"
#include "tests/support/temp_files.h"

namespace exprgen::campaign {
namespace {

namespace fs = std::filesystem;
using runner::ProcessEnd;
using runner::ProcessRequest;
using support::ReadText;
using support::TempFolder;

// How a scripted command ends; no end: it runs until it is stopped.
struct Outcome {
  std::string output;
  std::optional<ProcessEnd> end;
};
using Script = std::function<Outcome(const ProcessRequest& request)>;

// The hosts whose loops are under way, as the driver binds and drops them.
struct HostCensus {
  std::vector<class ScriptedHost*> bound;
  std::size_t most = 0;
  std::vector<std::string> started;  // each command's folder and program, in order
};

class ScriptedHost final : public runner::RunHost {
 public:
  ScriptedHost(const Script& script, HostCensus& census, bool atOnce)
      : script_(script), census_(census), atOnce_(atOnce) {}
  ~ScriptedHost() override { std::erase(census_.bound, this); }
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;

  void Bind(runner::RunLoop& loop) {
    loop_ = &loop;
    census_.bound.push_back(this);
    census_.most = std::max(census_.most, census_.bound.size());
  }

  void StartProcess(const ProcessRequest& request) override {
    census_.started.push_back(fs::path(request.folder).filename().string() + " " +
                              request.words.front());
    pending_ = script_(request);
    if (atOnce_) Deliver();
  }
  void StopProcess(bool force) override {
    pending_ = Outcome{"", ProcessEnd{ProcessEnd::Kind::Signalled, force ? 9 : 15, ""}};
  }
  void ReleaseProcess() override {}
  std::string OpenPort(const std::string& /*device*/, std::uint32_t /*baud*/) override {
    return "no port here";
  }
  void ClosePort() override {}
  void WakeAt(runner::Clock::time_point when) override { wake_ = when; }

  // Gives the loop what is due: the command's output and end, or its timer.
  // False when nothing is.
  bool Deliver() {
    if (pending_ && pending_->end) {
      const Outcome outcome = *std::exchange(pending_, std::nullopt);
      if (!outcome.output.empty()) loop_->OnProcessOutput(outcome.output, true);
      loop_->OnProcessEnded(*outcome.end);
      return true;
    }
    if (wake_ && runner::Clock::now() >= *wake_) {
      wake_.reset();
      loop_->OnTimer();
      return true;
    }
    return false;
  }

 private:
  const Script& script_;
  HostCensus& census_;
  bool atOnce_;
  runner::RunLoop* loop_ = nullptr;
  std::optional<Outcome> pending_;
  std::optional<runner::Clock::time_point> wake_;
};

ProcessEnd Exit(int code) {
  return {ProcessEnd::Kind::Exited, code, ""};
}

// BASIC, + and - over byte and word into word, operands 1 to 5: four
// combinations of a few pairs each.
CampaignPlan SmallPlan(const fs::path& folder) {
  CampaignPlan plan;
  plan.folder = folder;
  plan.combinations =
      MatrixOf(*FindLanguage("basic"), "", {{"+", "-"}, {"byte", "word"}, {"byte"}, {"word"}});
  for (Param param : {Param::Start1, Param::Start2}) plan.parameters.SetText(param, "1");
  for (Param param : {Param::End1, Param::End2}) plan.parameters.SetText(param, "5");
  plan.wholeRange1 = plan.wholeRange2 = false;
  plan.steps.build = runner::Command::Parse("build {program}");
  plan.steps.load = runner::Command::Parse("target {program}");
  return plan;
}

// The target plays the program it is given, as a correct one would, but
// for what the script's table says of a combination's folder.
struct Target {
  std::map<std::string, std::string> buildFails;  // folder -> the compiler's output
  std::set<std::string> notStarted;
  std::set<std::string> wrongFirstPair;
  std::set<std::string> hangs;  // prints nothing and never ends

  Outcome operator()(const ProcessRequest& request) const {
    const fs::path folder(request.folder);
    const std::string name =
        folder.parent_path().filename().string() + "/" + folder.filename().string();
    if (request.words.front() == "build") {
      const auto fails = buildFails.find(name);
      if (fails == buildFails.end()) return {"", Exit(0)};
      return {fails->second, Exit(1)};
    }
    if (notStarted.count(name) > 0)
      return {"", ProcessEnd{ProcessEnd::Kind::NotStarted, 0, "No such file or directory"}};
    if (hangs.count(name) > 0) return {"", std::nullopt};
    support::TargetFaults faults;
    if (wrongFirstPair.count(name) > 0) faults.digits[0] = "FFFF";
    return {support::TargetSimulator(ReadText(folder / request.words[1])).Capture(faults), Exit(0)};
  }
};

// One campaign on scripted hosts, driven as an event loop drives it: every
// event that is due, then Pump, until no loop is under way or nothing more
// can happen (what is left hangs).
struct ScriptedCampaign {
  ScriptedCampaign(CampaignPlan plan, Script target, unsigned jobs, bool atOnce)
      : script(std::move(target)),
        campaign(std::move(plan)),
        driver(
            campaign, jobs,
            [this, atOnce] { return std::make_unique<ScriptedHost>(script, census, atOnce); },
            [](runner::RunHost& host, runner::RunLoop& loop) {
              static_cast<ScriptedHost&>(host).Bind(loop);
            },
            [this](const CampaignJob& job) { ++ended[job.index]; }) {}

  void RunUntilQuiet() {
    driver.Pump();
    for (bool delivered = true; driver.UnderWay() && delivered;) {
      delivered = false;
      for (ScriptedHost* host : std::vector<ScriptedHost*>(census.bound))
        delivered = host->Deliver() || delivered;
      driver.Pump();
    }
  }

  std::vector<Verdict> Verdicts() const {
    std::vector<Verdict> verdicts;
    for (const auto& result : campaign.Results())
      verdicts.push_back(result ? result->verdict : Verdict::NotRun);
    return verdicts;
  }

  Script script;
  HostCensus census;
  std::map<std::size_t, int> ended;
  Campaign campaign;
  CampaignDriver driver;
};

// add/byte_byte_word passes, add/word_byte_word prints a wrong first pair,
// sub/byte_byte_word's build fails, sub/word_byte_word's load cannot start.
Target EveryVerdict() {
  Target target;
  target.wrongFirstPair = {"add/word_byte_word"};
  target.buildFails = {{"sub/byte_byte_word", "error: <b>too large</b>\n"}};
  target.notStarted = {"sub/word_byte_word"};
  return target;
}

TEST(CampaignDriver, KeepsJobsCombinationsUnderWayAndRecordsEachByItsVerdict) {
  struct Case {
    unsigned jobs;
    bool atOnce;  // the host finishes a command inside the call that starts it
  };
  for (const Case& c : {Case{1, false}, Case{2, false}, Case{3, true}, Case{8, false}}) {
    SCOPED_TRACE("jobs " + std::to_string(c.jobs) + (c.atOnce ? ", at once" : ", later"));
    TempFolder folder;
    ScriptedCampaign run(SmallPlan(folder.Path() / "campaign"), EveryVerdict(), c.jobs, c.atOnce);
    run.RunUntilQuiet();
    ASSERT_FALSE(run.driver.UnderWay());
    ASSERT_FALSE(run.driver.Error()) << *run.driver.Error();

    // A loop whose commands end as they start has ended before the next starts.
    EXPECT_EQ(run.census.most, c.atOnce ? 1 : std::min<std::size_t>(c.jobs, 4));
    EXPECT_EQ(run.Verdicts(), (std::vector<Verdict>{Verdict::Pass, Verdict::Fail, Verdict::NotBuilt,
                                                    Verdict::NotLoaded}));
    EXPECT_EQ(run.ended, (std::map<std::size_t, int>{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
    const CombinationResult& failed = *run.campaign.Results()[1];
    EXPECT_EQ(failed.failed, 1u);
    EXPECT_EQ(failed.failingPairs.size(), 1u);
    EXPECT_FALSE(failed.failuresProgram.empty());
    EXPECT_TRUE(fs::exists(folder.Path() / "campaign" / failed.failuresProgram));
    // A step that failed outranks a failed check: the matrix has holes.
    EXPECT_EQ(run.campaign.ExitCode(), runner::kRunStepFailed);
    const CampaignSummary summary = run.campaign.Summary();
    EXPECT_EQ(summary.passed + summary.failed + summary.notBuilt + summary.notLoaded, 4u);

    for (const Combination& combination : run.campaign.Plan().combinations) {
      const fs::path report =
          folder.Path() / "campaign" / FolderOf(combination) / "combination.json";
      EXPECT_TRUE(fs::exists(report)) << report;
    }
  }
}

TEST(CampaignDriver, ItsReportsHoldEveryCombinationAndShowAStepsOutputAsText) {
  TempFolder folder;
  ScriptedCampaign run(SmallPlan(folder.Path()), EveryVerdict(), 2, false);
  run.RunUntilQuiet();
  run.campaign.WriteReports();

  const auto json = nlohmann::json::parse(ReadText(folder.Path() / "campaign.json"));
  EXPECT_EQ(json["exit_code"], runner::kRunStepFailed);
  std::vector<std::string> verdicts;
  for (const auto& combination : json["combinations"]) verdicts.push_back(combination["verdict"]);
  EXPECT_EQ(verdicts, (std::vector<std::string>{"pass", "fail", "not built", "not loaded"}));

  // The compiler's words reach the page as text, never as markup.
  const std::string html = ReadText(folder.Path() / "campaign.html");
  EXPECT_NE(html.find("error: &lt;b&gt;too large&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(html.find("<b>too large"), std::string::npos);
}

TEST(CampaignDriver, AStoppedCampaignLeavesTheRestForTheNextWhichEndsAsAnUnstoppedOne) {
  Target hanging;
  hanging.hangs = {"sub/byte_byte_word", "sub/word_byte_word"};
  TempFolder folder;
  const fs::path campaignFolder = folder.Path() / "campaign";
  {
    ScriptedCampaign stopped(SmallPlan(campaignFolder), hanging, 2, false);
    stopped.RunUntilQuiet();
    ASSERT_TRUE(stopped.driver.UnderWay());
    EXPECT_EQ(stopped.census.bound.size(), 2u);  // both sub loads hang
    stopped.driver.Stop();
    stopped.RunUntilQuiet();
    EXPECT_FALSE(stopped.driver.UnderWay());
    EXPECT_EQ(stopped.Verdicts(), (std::vector<Verdict>{Verdict::Pass, Verdict::Pass,
                                                        Verdict::NotRun, Verdict::NotRun}));
    EXPECT_EQ(stopped.ended.size(), 4u);  // a stopped loop ends too
    EXPECT_EQ(stopped.campaign.Pending(), 2u);
    EXPECT_EQ(stopped.campaign.ExitCode(), runner::kRunStopped);
    EXPECT_FALSE(fs::exists(campaignFolder / "sub/byte_byte_word/combination.json"));
  }

  ScriptedCampaign resumed(SmallPlan(campaignFolder), Target{}, 2, false);
  EXPECT_EQ(resumed.campaign.DoneBefore(), 2u);
  resumed.RunUntilQuiet();
  // Only the combinations without a report ran, each built and loaded once.
  EXPECT_EQ(resumed.census.started,
            (std::vector<std::string>{"byte_byte_word build", "word_byte_word build",
                                      "byte_byte_word target", "word_byte_word target"}));
  EXPECT_EQ(resumed.campaign.ExitCode(), runner::kRunPassed);

  TempFolder fresh;
  ScriptedCampaign whole(SmallPlan(fresh.Path()), Target{}, 2, false);
  whole.RunUntilQuiet();
  for (std::size_t i = 0; i < 4; ++i) {
    CombinationResult a = *resumed.campaign.Results()[i];
    CombinationResult b = *whole.campaign.Results()[i];
    a.seconds = b.seconds = 0;
    EXPECT_EQ(CombinationJson(a), CombinationJson(b));
  }
}

TEST(CampaignDriver, TheFirstOfTheCampaignsOwnFilesThatCannotBeWrittenEndsIt) {
  TempFolder folder;
  const fs::path campaignFolder = folder.Path() / "campaign";
  fs::create_directories(campaignFolder);
  // "sub" is a file: no combination of - has a folder.
  support::WriteText(campaignFolder / "sub", "");
  ScriptedCampaign run(SmallPlan(campaignFolder), Target{}, 1, false);
  run.RunUntilQuiet();
  EXPECT_FALSE(run.driver.UnderWay());
  ASSERT_TRUE(run.driver.Error());
  EXPECT_NE(run.driver.Error()->find("sub/byte_byte_word"), std::string::npos)
      << *run.driver.Error();
  EXPECT_TRUE(run.campaign.Stopped());
  EXPECT_EQ(run.Verdicts(),
            (std::vector<Verdict>{Verdict::Pass, Verdict::Pass, Verdict::NotRun, Verdict::NotRun}));
  EXPECT_EQ(run.campaign.ExitCode(), runner::kRunStopped);
}

// The count a campaign would make, and a time only where its target's costs
// were measured: a BASIC campaign has no target row to ask.
TEST(CampaignEstimate, AddsUpItsCombinationsAndForetellsATimeFromTheTargetsCosts) {
  ParameterValues c;
  c.SetText(Param::Language, "c");
  c.SetText(Param::Cpu, "z80");
  c.SetText(Param::Pattern, "boundary");
  const std::vector<Combination> both = {{"*", "byte", "byte", "word"},
                                         {"+", "sword", "sword", "sdword"}};
  const CampaignEstimate first = EstimateCampaign(c, {both[0]}, true, true);
  const CampaignEstimate second = EstimateCampaign(c, {both[1]}, true, true);
  const CampaignEstimate all = EstimateCampaign(c, both, true, true);
  EXPECT_EQ(all.combinations, 2u);
  EXPECT_GT(first.pairs, 0u);
  EXPECT_EQ(all.pairs, first.pairs + second.pairs);
  EXPECT_EQ(all.programs, first.programs + second.programs);
  ASSERT_TRUE(first.seconds && second.seconds && all.seconds);
  EXPECT_GT(*first.seconds, 0);
  EXPECT_DOUBLE_EQ(*all.seconds, *first.seconds + *second.seconds);
  // A form has its own costs: a table's pairs are rows of data, far cheaper
  // to compile than unrolled blocks, its loop dearer.
  Combination table = both[1];
  table.form = "table";
  const CampaignEstimate tabled = EstimateCampaign(c, {table}, true, true);
  EXPECT_EQ(tabled.pairs, second.pairs);
  ASSERT_TRUE(tabled.seconds);
  EXPECT_LT(*tabled.seconds, *second.seconds / 2);

  ParameterValues basic = c;
  basic.SetText(Param::Language, "basic");
  const CampaignEstimate untimed = EstimateCampaign(basic, {both[0]}, true, true);
  EXPECT_GT(untimed.pairs, 0u);
  EXPECT_FALSE(untimed.seconds);
}

TEST(CampaignEstimate, IsSaidWithItsCountsAndTheTimeSharedByTheJobs) {
  struct Case {
    CampaignEstimate estimate;
    unsigned jobs;
    const char* text;
  };
  const Case cases[] = {
      {{1, 1, 1, std::nullopt}, 2, "1 combination, 1 pair in 1 program"},
      {{1080, 170000, 1300, 7200.0},
       2,
       "1,080 combinations, 170,000 pairs in 1,300 programs, about 1 h 0 min with 2 jobs"},
      // Jobs share whole combinations: past their count they idle.
      {{2, 40, 2, 90.0}, 8, "2 combinations, 40 pairs in 2 programs, about 45 s with 2 jobs"},
      {{3, 30, 3, 0.2}, 1, "3 combinations, 30 pairs in 3 programs, about 1 s with 1 job"},
  };
  for (const Case& c : cases) EXPECT_EQ(EstimateText(c.estimate, c.jobs), c.text);
}

}  // namespace
}  // namespace exprgen::campaign
