#pragma once

// The same matrix run on several targets, side by side.  Each target's
// campaign keeps its own folder (DIR/<target>/) and its own reports; these
// compare them: the HTML has a summary row per target, then per operator
// one row per combination and one column per target, each cell the mark of
// that target's verdict (its failure count and leading explanation),
// linking to the combination's report in the target's folder.  A cell of a
// combination a target's matrix lacks is empty.  The JSON has a top-level
// "verdict" and, per target, its name, title, folder, summary and exit code.

#include <span>
#include <string>

#include "campaign/campaign.h"

namespace exprgen::campaign {

struct TargetCampaign {
  std::string name;    // "z80"
  std::string title;   // the target row's title
  std::string folder;  // the campaign's folder, relative to the comparison's
  const Campaign* campaign = nullptr;
};

std::string ComparisonHtml(std::span<const TargetCampaign> targets, const std::string& title);
std::string ComparisonJson(std::span<const TargetCampaign> targets);
// Every target's campaign as a JUnit suite of its own.
std::string ComparisonJunit(std::span<const TargetCampaign> targets);

// The worst of the campaigns' exit codes: 130 when any was stopped, then 3,
// then 1, else 0.
int ComparisonExitCode(std::span<const TargetCampaign> targets);

}  // namespace exprgen::campaign
