/*
 * Builds the reports that set several targets' campaigns side by side, as an HTML page, a JSON
 * text and a JUnit text, and reduces their exit codes to one. The HTML rows come from the union of
 * the targets' matrices, and for each row every target is asked for its own cell, so the targets
 * need not share one matrix. The HTML and JSON verdicts both come from the combined exit code and
 * so agree. The functions only read the campaigns through the pointers in TargetCampaign, which
 * must not be null, and they return text without writing a file.
 */
#include "campaign/comparison.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "campaign/campaign_report.h"
#include "runner/run_result.h"

namespace exprgen::campaign {
namespace {

using Json = nlohmann::ordered_json;

// The combinations of every target's matrix, in the order they first appear.
std::vector<Combination> AllCombinations(std::span<const TargetCampaign> targets) {
  std::vector<Combination> all;
  for (const TargetCampaign& target : targets) {
    for (const Combination& c : target.campaign->Plan().combinations) {
      // A linear search instead of a set keeps the order of first appearance, which becomes the
      // order of the rows.
      if (std::find(all.begin(), all.end(), c) == all.end()) all.push_back(c);
    }
  }
  return all;
}

// A target's cell of one combination: nullopt where its matrix lacks it.
std::optional<std::optional<CombinationResult>> CellOf(const TargetCampaign& target,
                                                       const Combination& combination) {
  const auto& combinations = target.campaign->Plan().combinations;
  const auto at = std::find(combinations.begin(), combinations.end(), combination);
  if (at == combinations.end()) return std::nullopt;
  // Results() runs parallel to the plan's combinations, so the position found in one indexes the
  // other. The inner optional is empty for a combination that the matrix holds but that has no
  // result yet; the outer one is empty only when the matrix lacks it.
  return target.campaign->Results()[static_cast<std::size_t>(at - combinations.begin())];
}

// Turns one result into a span with the verdict's sign, a tooltip and up to two links. A null
// result is drawn as NotRun, with no failure count and no links.
std::string Mark(const TargetCampaign& target, const Combination& combination,
                 const CombinationResult* result) {
  const Verdict verdict = result ? result->verdict : Verdict::NotRun;
  const VerdictLook& look = LookOf(verdict);
  std::string tip =
      target.name + ": " + TitleOf(combination) + ": " + std::string(VerdictName(verdict));
  if (result && !result->error.empty()) tip += ": " + result->error;
  // From here on the text is HTML already: the sign goes in as it is, and the explanation is
  // escaped as it is added, so the finished text must not be escaped again below.
  std::string text = look.sign;
  if (result && result->Failures() > 0) {
    text += " " + std::to_string(result->Failures()) + " " + HtmlText(result->LeadingExplanation());
  }
  std::string html =
      std::string("<span class=\"mark ") + look.css + "\" title=\"" + HtmlText(tip) + "\">";
  if (result && !result->report.empty()) {
    // The result's paths are relative to the target's own folder, so the folder is put in front to
    // make the link work from the comparison's page.
    html += "<a href=\"" + HtmlHref(target.folder + "/" + result->report) + "\">" + text + "</a>";
  } else {
    html += text;
  }
  if (result && !result->failuresProgram.empty()) {
    html +=
        " <a href=\"" + HtmlHref(target.folder + "/" + result->failuresProgram) + "\">failures</a>";
  }
  return html + "</span>";
}

}  // namespace

int ComparisonExitCode(std::span<const TargetCampaign> targets) {
  // The codes are the outer loop, so the severity decides and not the order of the targets: with
  // exit codes 1, 0 and 130 the answer is 130, although the target with 1 comes first. An empty
  // list of targets passes.
  for (const int code : {runner::kRunStopped, runner::kRunStepFailed, runner::kRunFailed}) {
    for (const TargetCampaign& target : targets) {
      if (target.campaign->ExitCode() == code) return code;
    }
  }
  return runner::kRunPassed;
}

std::string ComparisonHtml(std::span<const TargetCampaign> targets, const std::string& title) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      HtmlText(title) + "</title>\n<style>" + kReportStyle + "</style>\n</head>\n<body>\n";
  html += "<h1>" + HtmlText(title) + "</h1>\n";
  const bool pass = ComparisonExitCode(targets) == runner::kRunPassed;
  html += std::string("<p class=\"verdict ") + (pass ? "pass" : "fail") +
          "\">verdict: " + (pass ? "pass" : "fail") + "</p>\n";

  html +=
      "<table class=\"summary\">\n<tr><th>target</th><th>compiler and simulator</th>"
      "<th>combinations</th><th>passed</th><th>failed</th><th>not built</th><th>not loaded</th>"
      "<th>not run</th><th>failing pairs</th><th>time</th></tr>\n";
  for (const TargetCampaign& target : targets) {
    const CampaignSummary s = target.campaign->Summary();
    // A row is marked as failed only for real failures. With 10 combinations, 8 passed, 0 failed
    // and 2 not run, it gets neither class, since nothing failed but not everything passed.
    const std::string cls = s.combinations == s.passed ? "pass" : (s.failed > 0 ? "fail" : "");
    html += "<tr><th class=\"" + cls + "\"><a href=\"" +
            HtmlHref(target.folder + "/campaign.html") + "\">" + HtmlText(target.name) +
            "</a></th><td>" + HtmlText(target.title) + "</td>";
    for (const std::size_t count :
         {s.combinations, s.passed, s.failed, s.notBuilt, s.notLoaded, s.notRun}) {
      html += "<td class=\"count\">" + std::to_string(count) + "</td>";
    }
    html += "<td class=\"count\">" + std::to_string(s.failures) + "</td><td class=\"time\">" +
            SecondsText(s.seconds) + "</td></tr>\n";
  }
  html += "</table>\n";
  html +=
      "<p>One column per target: &#10003; pass, &#10007; fail (failing pairs, leading "
      "explanation), B not built, L not loaded, &#183; not run; an empty cell is a "
      "combination that target's matrix does not hold. A mark links to the combination's "
      "report; &#8220;failures&#8221; to the program of its failures.</p>\n";

  // Taken once over all targets, so a combination that only one target holds still gets its row,
  // with empty cells under the others.
  const std::vector<Combination> combinations = AllCombinations(targets);
  for (const std::string& op : AxesOf(combinations).ops) {
    html += "<h2>Operator " + HtmlText(op) +
            "</h2>\n<table class=\"matrix\">\n<tr><th>operand 1</th><th>operand 2</th>"
            "<th>result</th>";
    for (const TargetCampaign& target : targets) html += "<th>" + HtmlText(target.name) + "</th>";
    html += "</tr>\n";
    for (const Combination& c : combinations) {
      // Each operator has a table of its own; the whole list is walked again for each and the
      // other operators' rows are skipped.
      if (c.op != op) continue;
      // A form other than the default is named beside the result, as its marks are.
      html += "<tr><th>" + HtmlText(c.type1) + "</th><th>" + HtmlText(c.type2) + "</th><th>" +
              HtmlText(c.result) + (c.form.empty() ? "" : " " + HtmlText(c.form)) + "</th>";
      for (const TargetCampaign& target : targets) {
        html += "<td>";
        // Two tests for two cases: an empty outer optional leaves the cell blank, while an empty
        // inner one passes a null pointer to Mark, which draws the sign for not run.
        if (const auto cell = CellOf(target, c))
          html += Mark(target, c, cell->has_value() ? &**cell : nullptr);
        html += "</td>";
      }
      html += "</tr>\n";
    }
    html += "</table>\n";
  }
  html += "</body>\n</html>\n";
  return html;
}

std::string ComparisonJson(std::span<const TargetCampaign> targets) {
  // The top-level verdict and code are the combined ones; each entry of the list carries its own
  // campaign's code and the verdict that follows from it.
  const int exitCode = ComparisonExitCode(targets);
  Json list = Json::array();
  for (const TargetCampaign& target : targets) {
    const CampaignSummary s = target.campaign->Summary();
    const int code = target.campaign->ExitCode();
    list.push_back({{"target", target.name},
                    {"title", target.title},
                    {"folder", target.folder},
                    {"verdict", code == runner::kRunPassed ? "pass" : "fail"},
                    {"exit_code", code},
                    {"summary",
                     {{"combinations", s.combinations},
                      {"passed", s.passed},
                      {"failed", s.failed},
                      {"not_built", s.notBuilt},
                      {"not_loaded", s.notLoaded},
                      {"not_run", s.notRun},
                      {"failing_pairs", s.failures},
                      {"seconds", s.seconds}}}});
  }
  const Json json = {{"verdict", exitCode == runner::kRunPassed ? "pass" : "fail"},
                     {"exit_code", exitCode},
                     {"targets", list}};
  // Indent -1 puts everything on one line. The replace handler writes U+FFFD for bytes that are
  // not valid UTF-8, where the default handler would throw.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string ComparisonJunit(std::span<const TargetCampaign> targets) {
  std::string suites;
  for (const TargetCampaign& each : targets)
    suites += CampaignJunitSuite(*each.campaign, each.name);
  // The suites come as fragments, so the XML declaration and the single root element are written
  // here, once for all targets.
  return std::string(kXmlDeclaration) + "<testsuites>\n" + suites + "</testsuites>\n";
}

}  // namespace exprgen::campaign
