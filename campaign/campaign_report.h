#pragma once

// A campaign's reports.  The JSON is for programs: a top-level "verdict"
// ("pass" or "fail"), "exit_code", "summary" and "combinations", each the
// object its folder's combination.json holds; and what shards of one
// campaign must agree on: "shard" (null for a whole campaign), "matrix" (its
// axes and size) and "parameters" (the campaign's ParameterRecord).  The HTML is for people: one
// file with its style inside, no script and nothing fetched, readable in any
// browser: the summary, then per operator a table of operand 1's type down
// and operand 2's type across, each cell one mark per result type, coloured
// by verdict, with its failure count and leading explanation, linking to the
// combination's report and its program of failures.  Before the tables, a
// row per operator of its verdicts' counts, linking to its table: a matrix of
// thousands of combinations is read from there.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "campaign/campaign.h"

namespace exprgen::campaign {

// One combination as JSON, and back; the second throws AppError for a text
// that is no combination's report.
std::string CombinationJson(const CombinationResult& result);
CombinationResult ReadCombinationJson(std::string_view text);

std::string CampaignJson(const Campaign& campaign);
std::string CampaignHtml(const Campaign& campaign);
// The campaign as a JUnit XML test suite: one test case per combination; a
// failed one a <failure> with its first failing pairs, one not built or not
// loaded an <error> with why, one not run <skipped>.
std::string CampaignJunit(const Campaign& campaign);
// One campaign's <testsuite> element alone; a target's name, when several are
// compared, tells its cases from the others'.
std::string CampaignJunitSuite(const Campaign& campaign, const std::string& target);
inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A mark's words, as the HTML shows them: the verdict's sign, the result
// type, and for failures their count and leading explanation ("\u2717 word 3
// high-bits-lost").  Without a result the combination has not run.
std::string MarkText(const Combination& combination, const CombinationResult* result);

// The pieces every HTML report of a campaign is made of: text and links
// made safe, a time in words, the style, and each verdict's look (colour
// says the verdict; the sign beside it says it without colour).
std::string HtmlText(std::string_view text);
// A path relative to the report as a link: each byte outside the safe set
// percent-encoded, so a type's space or an operator's word stays one link.
std::string HtmlHref(std::string_view path);
std::string SecondsText(double seconds);
extern const char* const kReportStyle;
struct VerdictLook {
  Verdict verdict;
  const char* css;
  const char* sign;
  const char* plainSign;  // the same sign as UTF-8, for a matrix drawn elsewhere
  const char* counted;    // a count's heading: "passed", "not built"
};
// Every verdict, in the order the reports count them.
std::span<const VerdictLook> AllLooks();
const VerdictLook& LookOf(Verdict verdict);

// "combinations 12, passed 10, failed 1, not built 1, not loaded 0, not run
// 0, failing pairs 3, 41 s".
std::string SummaryText(const CampaignSummary& summary);

}  // namespace exprgen::campaign
