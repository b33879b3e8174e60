// A campaign's folder as later campaigns find it: each combination's folder
// name, what it records of the combination's run, and which reports it takes
// as done.  The campaign library itself, no run made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "campaign/campaign.h"
#include "campaign/campaign_report.h"
#include "tests/support/temp_files.h"

namespace exprgen::campaign {
namespace {

using support::TempFolder;

CampaignPlan SmallPlan(const std::filesystem::path& folder) {
  CampaignPlan plan;
  plan.folder = folder;
  plan.combinations = {{"*", "sword", "sbyte", "sword"}, {"+", "byte", "byte", "word"}};
  plan.parameters.SetText(Param::Language, "c");
  plan.steps.load = runner::Command::Parse("true");
  return plan;
}

// A report of the combination, recording its run as given.
void WriteReport(const CampaignPlan& plan, std::size_t index, const std::string& run,
                 Verdict verdict = Verdict::Pass) {
  CombinationResult result;
  result.combination = plan.combinations[index];
  result.folder = FolderOf(result.combination);
  result.verdict = verdict;
  result.runParameters = run;
  std::filesystem::create_directories(plan.folder / result.folder);
  support::WriteText(plan.folder / result.folder / "combination.json",
                     CombinationJson(result) + "\n");
}

// A record as campaigns wrote it before: "param 3 *", "flag 5 1".
std::string Positional(const std::string& record) {
  std::string older;
  int params = 0;
  int flags = 0;
  for (std::size_t at = 0; at < record.size();) {
    const std::size_t end = record.find('\n', at) + 1;
    std::string line = record.substr(at, end - at);
    for (auto [kind, count] : {std::pair{"param ", &params}, std::pair{"flag ", &flags}}) {
      if (!line.starts_with(kind)) continue;
      const std::size_t name = std::string_view(kind).size();
      line.replace(name, line.find(' ', name) - name, std::to_string((*count)++));
    }
    older += line;
    at = end;
  }
  return older;
}

TEST(CampaignFolder, ParametersAreRecordedByTheirKeyNamesAndOlderRecordsRunAgain) {
  TempFolder folder;
  const CampaignPlan plan = SmallPlan(folder.Path());
  const std::string record = Campaign(plan).RunParametersOf(0);
  for (const char* line :
       {"param Operator1Type sword\n", "param ExpressionType *\n", "param Language c\n",
        "param PairsPerProgram \n", "flag Veltra 1\n", "flag VolatileOperands 0\n"}) {
    EXPECT_NE(record.find(line), std::string::npos) << line << " in\n" << record;
  }

  // A folder made when parameters and flags were recorded by their positions
  // in their lists ("param 3 *"): its combinations run again.
  WriteReport(plan, 0, record);
  WriteReport(plan, 1, Positional(Campaign(plan).RunParametersOf(1)));
  const Campaign resumed(plan);
  EXPECT_EQ(resumed.DoneBefore(), 1u);
  EXPECT_TRUE(resumed.Results()[0].has_value());
  EXPECT_FALSE(resumed.Results()[1].has_value());
}

// A report counts as done when it says something of the compiler's
// arithmetic: one not built or not loaded (a missing tool, a board not
// plugged in) runs again on resume, a failed one with --rerun-failed.
TEST(CampaignFolder, ResumeRunsAgainWhatWasNotBuiltOrLoadedAndFailuresWhenAsked) {
  struct Case {
    Verdict verdict;
    bool rerunFailed;
    bool done;
  };
  const Case cases[] = {
      {Verdict::Pass, false, true},      {Verdict::Fail, false, true},
      {Verdict::NotBuilt, false, false}, {Verdict::NotLoaded, false, false},
      {Verdict::Pass, true, true},       {Verdict::Fail, true, false},
      {Verdict::NotBuilt, true, false},  {Verdict::NotLoaded, true, false},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    CampaignPlan plan = SmallPlan(folder.Path());
    plan.rerunFailed = c.rerunFailed;
    WriteReport(plan, 0, Campaign(plan).RunParametersOf(0), c.verdict);
    const Campaign resumed(plan);
    const std::string label =
        std::string(VerdictName(c.verdict)) + (c.rerunFailed ? ", --rerun-failed" : "");
    EXPECT_EQ(resumed.Results()[0].has_value(), c.done) << label;
    EXPECT_EQ(resumed.DoneBefore(), c.done ? 1u : 0u) << label;
    EXPECT_EQ(resumed.Replaced(), c.done ? 0u : 1u) << label;
  }
}

// The words folders made by earlier campaigns carry: a new word would run
// every combination of its operator again, in a folder of its own.
TEST(CampaignFolder, EachOperatorKeepsTheFolderWordEarlierCampaignsGaveIt) {
  const std::pair<const char*, const char*> words[] = {
      {"+", "add"}, {"-", "sub"}, {"*", "mul"}, {"/", "div"}, {"//", "mod"}};
  for (const auto& [op, word] : words) {
    EXPECT_EQ(FolderOf({op, "sword", "sbyte", "signed constant"}),
              std::string(word) + "/sword_sbyte_signed-constant");
  }
  EXPECT_EQ(FolderOf({"<>", "byte", "byte", "byte"}), "op/byte_byte_byte");
}

// What a window shows of a folder before a campaign runs on it: the reports
// where their combinations put them, and nothing that is torn, misplaced or
// reached through a link.
TEST(CampaignFolder, ItsReportsAreReadWithoutACampaignAndOnlyWhereTheyBelong) {
  TempFolder folder;
  const CampaignPlan plan = SmallPlan(folder.Path() / "night");
  WriteReport(plan, 0, "run", Verdict::Fail);
  WriteReport(plan, 1, "run");
  const auto kept = ReportsInFolder(plan.folder);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].combination, plan.combinations[1]);  // add/ before mul/
  EXPECT_EQ(kept[1].verdict, Verdict::Fail);

  // The same report copied elsewhere, a torn one, and a linked folder.
  std::filesystem::create_directories(plan.folder / "sub/byte_byte_word");
  std::filesystem::copy_file(plan.folder / "add/byte_byte_word/combination.json",
                             plan.folder / "sub/byte_byte_word/combination.json");
  std::filesystem::create_directories(plan.folder / "div/byte_byte_word");
  support::WriteText(plan.folder / "div/byte_byte_word/combination.json", "{\"combin");
  std::filesystem::create_directories(folder.Path() / "elsewhere");
  WriteReport(SmallPlan(folder.Path() / "elsewhere"), 0, "run");
  std::filesystem::create_directory_symlink(folder.Path() / "elsewhere/mul", plan.folder / "mod");
  EXPECT_EQ(ReportsInFolder(plan.folder).size(), 2u);

  EXPECT_TRUE(ReportsInFolder(folder.Path() / "missing").empty());
}

}  // namespace
}  // namespace exprgen::campaign
