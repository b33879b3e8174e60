#pragma once

// Shards of one campaign put together.  Each shard's folder holds a
// campaign of its share of the matrix, whose campaign.json records which
// share, the whole matrix's axes, the tool versions and what the campaign
// was made from.  Merging takes the folders only when they are every shard
// of one campaign, once each (else it says which parameter differs, which
// shard is twice or missing), deals the combinations back into the matrix's
// order, copies each combination's folder into the merged campaign's folder
// (so the reports' links reach their files, and a campaign later run there
// with the same options finds every combination done) and writes
// campaign.json and campaign.html there as one campaign run whole would,
// but for the times: the merged one started with the first shard, ended
// with the last, and took as long as the longest.
//
// A shard's combinations are read from its campaign.json, as strictly as a
// resumed campaign reads a combination's report; the shards' folders are
// only read, each locked meanwhile so that no campaign changes it.

#include <filesystem>
#include <string>
#include <vector>

#include "campaign/campaign.h"
#include "files/private_folder.h"

namespace exprgen::campaign {

// One shard's campaign as its folder reports it.
struct ShardReport {
  std::filesystem::path folder;
  Shard shard;
  std::string language;
  std::string cpu;
  std::string pattern;
  std::vector<runner::ToolVersion> versions;
  MatrixAxes matrix;
  ParameterRecord record;
  std::vector<Combination> combinations;                  // its share, in the matrix's order
  std::vector<std::optional<CombinationResult>> results;  // none: not run
  CampaignTimes times;
};

// Every shard of one campaign, by shard index, their folders locked.
struct ShardSet {
  std::vector<ShardReport> shards;
  std::vector<files::FolderLock> locks;
};

// Reads the shards' folders.  Throws FileSystemError for a folder without a
// readable campaign.json, ParameterError when the folders are not every
// shard of one campaign, once each, or a report is no shard's.
ShardSet ReadShards(const std::vector<std::filesystem::path>& folders);

// The shards as one campaign in `folder`, made when missing and locked as
// any campaign's folder, nothing yet copied or written.  Throws
// ParameterError when the folder is one of the shards', FileSystemError as
// Campaign's constructor does.
Campaign MergedCampaign(const ShardSet& set, const std::filesystem::path& folder);

// Each combination's folder copied from its shard's into the merged
// campaign's (one not run there has none); the reports are the caller's
// (Campaign::WriteReports).  Throws FileSystemError.
void CopyShards(const ShardSet& set, const Campaign& merged);

}  // namespace exprgen::campaign
