// Shards of a campaign put together, in this process: folders made as each
// shard's campaign leaves them (a combination folder with a file, and
// campaign.json) from results given, merged, and held to the campaign that
// ran whole; and the folders a merge refuses, each for its own reason.  The
// same on real campaigns is test_cli_campaign.cpp's.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "campaign/campaign.h"
#include "campaign/campaign_report.h"
#include "campaign/merge.h"
#include "generator/error.h"
#include "runner/command.h"
#include "tests/support/temp_files.h"

namespace exprgen::campaign {
namespace {

namespace fs = std::filesystem;
using support::ReadText;
using support::TempFolder;
using support::WriteText;

// Position in this list decides which shard gets a combination: dealt to three shards, entries 0
// and 3 go to the first, 1 and 4 to the second, 2 to the third. The tests rely on these positions,
// so adding or reordering entries changes the expected counts and folders below.
const std::vector<Combination> kMatrix = {
    {"+", "byte", "byte", "word"},  {"+", "byte", "sbyte", "word"}, {"-", "byte", "byte", "word"},
    {"-", "byte", "sbyte", "word"}, {"*", "word", "byte", "word"},
};

// Every verdict, and one combination not run.
std::optional<CombinationResult> ResultOf(std::size_t i) {
  // Entry 3 stands for the combination that was not run, so Verdict::NotRun in the table below is
  // not reached; it holds its place so that entry 4 gets NotLoaded.
  if (i == 3) return std::nullopt;
  CombinationResult result;
  result.combination = kMatrix[i];
  result.folder = FolderOf(kMatrix[i]);
  const Verdict verdicts[] = {Verdict::Pass, Verdict::Fail, Verdict::NotBuilt, Verdict::NotRun,
                              Verdict::NotLoaded};
  result.verdict = verdicts[i];
  result.failed = result.verdict == Verdict::Fail ? 2 : 0;
  result.report = result.folder + "/report.txt";
  result.seconds = 1.5 + static_cast<double>(i);
  result.runParameters = "run " + std::to_string(i) + "\n";
  return result;
}

// Without a shard the plan holds the whole matrix. With one it holds that shard's share, while the
// axes still come from the whole matrix.
CampaignPlan PlanOf(const fs::path& folder, std::optional<Shard> shard,
                    const std::string& pattern = "boundary") {
  CampaignPlan plan;
  plan.folder = folder;
  plan.parameters.SetText(Param::Language, "c");
  plan.parameters.SetText(Param::Cpu, "z80");
  plan.parameters.SetText(Param::Pattern, pattern);
  plan.steps.load = runner::Command::Parse("sz80 {program}");
  plan.steps.versions = {{"compiler", "SDCC 4.2.0"}, {"simulator", "sz80 0.2"}};
  plan.combinations = shard ? ShareOf(kMatrix, *shard) : kMatrix;
  plan.shard = shard;
  plan.matrix = AxesOf(kMatrix);
  return plan;
}

// The folder as the shard's campaign (or the whole one) leaves it.
void MakeCampaignFolder(const fs::path& folder, std::optional<Shard> shard,
                        const std::string& pattern = "boundary") {
  CampaignPlan plan = PlanOf(folder, shard, pattern);
  std::vector<std::optional<CombinationResult>> results;
  for (std::size_t i = 0; i < kMatrix.size(); ++i) {
    // Shard indexes count from 1, hence the minus one. The selection has to agree with ShareOf in
    // PlanOf, because results are matched to the plan's combinations by position: shard 2 of 3
    // takes entries 1 and 4.
    if (shard && i % shard->count != shard->index - 1) continue;
    results.push_back(ResultOf(i));
    // The empty result is already pushed and keeps its place in the list; it just gets no folder
    // and no files.
    if (!results.back()) continue;
    fs::create_directories(folder / results.back()->folder);
    WriteText(folder / results.back()->report, TitleOf(kMatrix[i]) + "\n");
    WriteText(folder / results.back()->folder / "combination.json",
              CombinationJson(*results.back()) + "\n");
  }
  // The index makes each shard's times distinct: shard 2 takes 20 seconds, from 05:02 to 06:02,
  // and the whole campaign takes 0 from 05:00. It fills a single digit of the minutes, so it must
  // stay below 10.
  const unsigned index = shard ? shard->index : 0;
  const CampaignTimes times{10.0 * index, "2026-12-18 05:0" + std::to_string(index) + ":00 +0000",
                            "2026-12-18 06:0" + std::to_string(index) + ":00 +0000"};
  Campaign(std::move(plan), std::move(results), times).WriteReports();
}

// Reads the shards, builds the merged campaign, copies the combinations' files, then writes the
// reports over the result. An error from any step passes to the caller, which is how the refusal
// tests see it.
Campaign Merge(const std::vector<fs::path>& shards, const fs::path& out) {
  const ShardSet set = ReadShards(shards);
  Campaign merged = MergedCampaign(set, out);
  CopyShards(set, merged);
  merged.WriteReports();
  return merged;
}

// Drops what must differ between a merged and a whole campaign, their times and their own folder,
// so that the rest of campaign.json can be compared for equality.
nlohmann::json Timeless(const fs::path& file) {
  nlohmann::json json = nlohmann::json::parse(ReadText(file));
  for (const char* field : {"started", "ended", "folder"}) json.erase(field);
  json["summary"].erase("seconds");
  return json;
}

TEST(CampaignMerge, ShardsPutTogetherAreTheCampaignRunWholeButForItsTimes) {
  TempFolder folder;
  MakeCampaignFolder(folder.Path() / "whole", std::nullopt);
  std::vector<fs::path> shards;
  // Given in any order.
  for (unsigned index : {3u, 1u, 2u}) {
    shards.push_back(folder.Path() / ("shard-" + std::to_string(index)));
    MakeCampaignFolder(shards.back(), Shard{index, 3});
  }
  const Campaign merged = Merge(shards, folder.Path() / "out");
  // Each shard holds entries that are not neighbours and the shards come as 3, 1, 2, so joining
  // their lists end to end would not give this order.
  EXPECT_EQ(merged.Plan().combinations, kMatrix);
  EXPECT_EQ(Timeless(folder.Path() / "out" / "campaign.json"),
            Timeless(folder.Path() / "whole" / "campaign.json"));
  EXPECT_EQ(nlohmann::json::parse(ReadText(folder.Path() / "out" / "campaign.json"))["shard"],
            nullptr);
  // The shards ran side by side: from the first start to the last end, as
  // long as the longest.
  const CampaignSummary summary = merged.Summary();
  // The shards took 10, 20 and 30 seconds: the longest counts, not the sum of 60. The start below
  // is shard 1's and the end shard 3's.
  EXPECT_EQ(summary.seconds, 30);
  EXPECT_EQ(summary.started, "2026-12-18 05:01:00 +0000");
  EXPECT_EQ(summary.ended, "2026-12-18 06:03:00 +0000");
  EXPECT_EQ(merged.ExitCode(), runner::kRunStopped);  // one combination was not run

  // Each combination's files beside the merged reports; none for the one not run.
  for (std::size_t i = 0; i < kMatrix.size(); ++i) {
    const fs::path report = folder.Path() / "out" / FolderOf(kMatrix[i]) / "report.txt";
    EXPECT_EQ(fs::exists(report), i != 3) << i;
    if (i != 3) {
      EXPECT_EQ(ReadText(report), TitleOf(kMatrix[i]) + "\n");
    }
  }
  // A campaign on the merged folder takes the combinations it ran as done.
  const std::size_t done = ReportsInFolder(folder.Path() / "out").size();
  // Entries 0, 1, 2 and 4 have a combination.json, whatever their verdict; entry 3 has none.
  EXPECT_EQ(done, kMatrix.size() - 1);
}

TEST(CampaignMerge, FoldersThatAreNotEveryShardOfOneCampaignOnceAreRefused) {
  struct Case {
    const char* what;
    // Makes the folders to merge in the temporary folder, returns them.
    std::function<std::vector<fs::path>(const fs::path&)> make;
    // A part of the expected error text, enough to tell this refusal from the others.
    std::string message;
  };
  const auto shard = [](const fs::path& root, unsigned index, unsigned count = 3,
                        const std::string& pattern = "boundary") {
    const fs::path path =
        root / ("s" + std::to_string(index) + "of" + std::to_string(count) + pattern);
    // The path is made of index, count and pattern, as in "s2of3boundary", so asking again for the
    // same shard returns the folder already made. A case can therefore call this before or after
    // all() and get the same folders.
    if (!fs::exists(path)) MakeCampaignFolder(path, Shard{index, count}, pattern);
    return path;
  };
  const auto all = [shard](const fs::path& root) {
    return std::vector<fs::path>{shard(root, 1), shard(root, 2), shard(root, 3)};
  };
  const Case cases[] = {
      {"another pattern",
       [&](const fs::path& root) {
         return std::vector<fs::path>{shard(root, 1), shard(root, 2), shard(root, 3, 3, "grid")};
       },
       "the shards were made from different parameters: the pattern is 'boundary' in "},
      {"another split",
       [&](const fs::path& root) {
         return std::vector<fs::path>{shard(root, 1), shard(root, 2, 2)};
       },
       "the number of shards is '3' in "},
      {"one missing",
       [&](const fs::path& root) {
         return std::vector<fs::path>{shard(root, 3), shard(root, 1)};
       },
       "shard 2/3 is missing"},
      {"one twice",
       [&](const fs::path& root) {
         // The copy has another path but the same shard number inside, so it is the content that
         // gives it away.
         fs::copy(shard(root, 2), root / "copy", fs::copy_options::recursive);
         auto folders = all(root);
         folders.push_back(root / "copy");
         return folders;
       },
       "are both shard 2/3: each shard is merged once"},
      {"one folder twice",
       [&](const fs::path& root) {
         auto folders = all(root);
         // Another spelling of the first folder's path, which comparing the paths as text would
         // miss.
         folders.push_back(folders.front() / ".");
         return folders;
       },
       "are the same folder"},
      {"a whole campaign",
       [&](const fs::path& root) {
         MakeCampaignFolder(root / "whole", std::nullopt);
         return std::vector<fs::path>{root / "whole"};
       },
       "holds a whole campaign, not a shard"},
      {"a shard that has not run",
       [&](const fs::path& root) {
         auto folders = all(root);
         fs::remove(folders.back() / "campaign.json");
         return folders;
       },
       "campaign.json: No such file or directory (its shard has not run there)"},
      {"a report short of a combination",
       [&](const fs::path& root) {
         auto folders = all(root);
         nlohmann::json json = nlohmann::json::parse(ReadText(folders[0] / "campaign.json"));
         // Shard 1 of 3 holds entries 0 and 3, the one not run included; removing the first leaves
         // one where two are due.
         json["combinations"].erase(json["combinations"].begin());
         WriteText(folders[0] / "campaign.json", json.dump());
         return folders;
       },
       "shard 1/3 of 5 combinations holds 2, not 1"},
      {"a combination placed outside its folder",
       [&](const fs::path& root) {
         auto folders = all(root);
         nlohmann::json json = nlohmann::json::parse(ReadText(folders[1] / "campaign.json"));
         // Shard 2's first combination is entry 1, whose folder is add/byte_sbyte_word. Here it
         // points at entry 0's folder, which belongs to shard 1. The report path moves along, so
         // that the two still agree with each other.
         json["combinations"][0]["folder"] = "add/byte_byte_word";
         json["combinations"][0]["report"] = "add/byte_byte_word/report.txt";
         WriteText(folders[1] / "campaign.json", json.dump());
         return folders;
       },
       "no shard's report: a combination outside its folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    // Made outside the try, so that an error while preparing the folders is not taken for the
    // refusal.
    const std::vector<fs::path> shards = c.make(folder.Path());
    try {
      Merge(shards, folder.Path() / "out");
      ADD_FAILURE() << "merged";
    } catch (const AppError& error) {
      EXPECT_NE(error.Message().find(c.message), std::string::npos) << error.Message();
    }
    // A refused merge must leave nothing behind, so the refusal has to come before the output
    // folder is created.
    EXPECT_FALSE(fs::exists(folder.Path() / "out"));
  }

  // Nor into a shard's own folder, whose combinations would be removed to be copied.
  TempFolder folder;
  const std::vector<fs::path> shards = all(folder.Path());
  try {
    // Leads back to shard 2's folder by way of its parent, so the check has to see through the
    // spelling of the path.
    Merge(shards, shards[1] / ".." / shards[1].filename());
    ADD_FAILURE() << "merged into a shard";
  } catch (const ParameterError& error) {
    EXPECT_NE(error.Message().find("is a shard's folder: merge into another"), std::string::npos)
        << error.Message();
  }
  // Entry 1 is shard 2's first combination; its report still being there shows that the refusal
  // came before anything of it was removed.
  EXPECT_TRUE(fs::exists(shards[1] / FolderOf(kMatrix[1]) / "report.txt"));
}

}  // namespace
}  // namespace exprgen::campaign
