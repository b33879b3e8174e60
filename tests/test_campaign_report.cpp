// A campaign's reports in this process: a combination's report read back as
// it was written (a resumed campaign takes it for the run itself), texts that
// are no such report refused, and the words of the matrix and the summary.
// Whole campaigns' reports are test_campaign.cpp's and test_cli_campaign.cpp's.

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "campaign/campaign_report.h"
#include "generator/error.h"
#include "tests/support/temp_files.h"

namespace exprgen::campaign {
namespace {

// Every field set, none to its default, texts beyond ASCII.
CombinationResult Filled() {
  CombinationResult result;
  result.combination = {"//", "signed constant", "sword", "sdword"};
  result.folder = "mod/signed-constant_sword_sdword";
  result.verdict = Verdict::Fail;
  result.pairs = 250;
  result.passed = 240;
  result.failed = 6;
  result.corrupt = 1;
  result.unreadable = 2;
  result.missing = 3;
  result.wrapped = 4;
  result.explanations = {{"remainder-sign", 5}, {"high-bits-lost", 1}};
  result.unexplained = 1;
  result.failingPairs = {{-32768, -1, "00000000", "FFFF8000", {"remainder-sign"}},
                         {7, 2, "00000001", "0000000X", {}}};
  result.failingPairsNotKept = 9;
  result.programs = {"mod/signed-constant_sword_sdword/program_001.c",
                     "mod/signed-constant_sword_sdword/program_002.c"};
  result.captures = {"mod/signed-constant_sword_sdword/program_001.ser", ""};
  result.report = "mod/signed-constant_sword_sdword/report.txt";
  result.failuresProgram = "mod/signed-constant_sword_sdword/failures/program.c";
  result.error = "no program of failures: Unable to write \u00e9t\u00e9";
  result.outcome = "wrong-value";
  result.outcomeQuote = "-32768($8000) // -1($FF) Should be $00000000: Is $FFFF8000";
  result.reproducer = "mod/signed-constant_sword_sdword/reproducer";
  result.seconds = 12.5;
  result.runParameters = "Operator //\nline end 2\n";
  return result;
}

auto Fields(const CombinationResult& r) {
  return std::tie(r.combination, r.folder, r.verdict, r.pairs, r.passed, r.failed, r.corrupt,
                  r.unreadable, r.missing, r.wrapped, r.explanations, r.unexplained,
                  r.failingPairsNotKept, r.programs, r.captures, r.report, r.failuresProgram,
                  r.error, r.outcome, r.outcomeQuote, r.reproducer, r.seconds, r.runParameters);
}

auto PairFields(const FailingPair& p) {
  return std::tie(p.operand1, p.operand2, p.expected, p.printed, p.explanations);
}

TEST(CombinationReport, ReadsBackAsItWasWritten) {
  const CombinationResult written = Filled();
  const CombinationResult read = ReadCombinationJson(CombinationJson(written));
  EXPECT_TRUE(Fields(read) == Fields(written)) << CombinationJson(read);
  ASSERT_EQ(read.failingPairs.size(), written.failingPairs.size());
  for (std::size_t i = 0; i < read.failingPairs.size(); ++i)
    EXPECT_TRUE(PairFields(read.failingPairs[i]) == PairFields(written.failingPairs[i])) << i;

  // A captured byte that is no UTF-8 is written as U+FFFD, not thrown on.
  CombinationResult raw = Filled();
  raw.failingPairs[1].printed = "00\xff";
  EXPECT_EQ(ReadCombinationJson(CombinationJson(raw)).failingPairs[1].printed, "00\ufffd");

  // A literal operand is named where there is one, and read back.
  CombinationResult literal = Filled();
  literal.combination.literal = "2";
  EXPECT_TRUE(ReadCombinationJson(CombinationJson(literal)).combination == literal.combination);
  EXPECT_EQ(CombinationJson(written).find("\"literal\""), std::string::npos);
}

TEST(CombinationReport, ATextThatIsNoCombinationsReportIsRefused) {
  const std::string good = CombinationJson(Filled());
  const auto without = [&good](const std::string& field) {
    std::string text = good;
    const std::size_t at = text.find("\"" + field + "\":");
    text.replace(at, field.size() + 2, "\"other\"");
    return text;
  };
  const auto outside = [](const std::string& program) {
    CombinationResult result = Filled();
    result.programs.back() = program;
    return CombinationJson(result);
  };
  std::string notRun = good;
  notRun.replace(notRun.find("\"fail\""), 6, "\"not run\"");
  std::string unknownOutcome = good;
  unknownOutcome.replace(unknownOutcome.find("\"wrong-value\""), 13, "\"exploded\"");
  CombinationResult reproducerOutside = Filled();
  reproducerOutside.reproducer = "add/word_byte_word/reproducer";
  const std::string refused[] = {
      "",
      "not json",
      "[]",
      "{}",
      good.substr(0, good.size() / 2),  // torn as it was written
      without("verdict"),
      without("failing_pairs"),
      without("run_parameters"),
      notRun,  // a report is only ever written for a combination that ran
      // A path it lists outside its folder: an edited report must not point a
      // later campaign at another combination's files, or anyone's.
      outside("mod/x/program_002.c"),
      CombinationJson(reproducerOutside),
      unknownOutcome,
  };
  for (const std::string& text : refused) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ReadCombinationJson(text), AppError);
  }
  // Written before captures, outcomes or reproducers were listed: still a report.
  EXPECT_TRUE(ReadCombinationJson(without("captures")).captures.empty());
  EXPECT_EQ(ReadCombinationJson(without("outcome")).outcome, "");
  EXPECT_EQ(ReadCombinationJson(without("reproducer")).reproducer, "");
}

TEST(CombinationReport, AMarkSaysTheVerdictTheResultTypeAndForFailuresTheirLeadingExplanation) {
  const Combination combination{"*", "word", "byte", "sword"};
  CombinationResult pass;
  pass.verdict = Verdict::Pass;
  CombinationResult fail = Filled();  // 6 failed, 1 corrupt, 3 missing
  CombinationResult unexplained = fail;
  unexplained.unexplained = 6;
  CombinationResult notBuilt;
  notBuilt.verdict = Verdict::NotBuilt;
  CombinationResult notLoaded;
  notLoaded.verdict = Verdict::NotLoaded;
  // The outcome where it says more than the verdict: not a wrong value, and
  // of a build, a compiler's failure rather than a missing compiler.
  CombinationResult derailed = fail;
  derailed.outcome = "derailed";
  CombinationResult compilerError = notBuilt;
  compilerError.outcome = "compiler-error";
  CombinationResult missingCompiler = notBuilt;
  missingCompiler.outcome = "could-not-run";
  CombinationResult stoppedTarget = notLoaded;
  stoppedTarget.outcome = "target-error";
  const std::pair<const CombinationResult*, std::string> cases[] = {
      {&pass, "\u2713 sword"},
      {&fail, "\u2717 sword 10 remainder-sign"},
      {&unexplained, "\u2717 sword 10 unexplained"},
      {&notBuilt, "B sword"},
      {&notLoaded, "L sword"},
      {nullptr, "\u00b7 sword"},
      {&derailed, "\u2717 sword 10 remainder-sign derailed"},
      {&compilerError, "B sword compiler-error"},
      {&missingCompiler, "B sword"},
      {&stoppedTarget, "L sword target-error"},
  };
  for (const auto& [result, text] : cases) EXPECT_EQ(MarkText(combination, result), text);
}

TEST(CampaignReport, TheAxesFollowTheMatrixInTheOrderItsTextsFirstAppear) {
  const std::vector<Combination> matrix = {{"-", "word", "sbyte", "word"},
                                           {"-", "byte", "sbyte", "word"},
                                           {"+", "word", "float", "word"},
                                           {"+", "byte", "sbyte", "byte"}};
  const MatrixAxes axes = AxesOf(matrix);
  EXPECT_EQ(axes.ops, (std::vector<std::string>{"-", "+"}));
  EXPECT_EQ(axes.types1, (std::vector<std::string>{"word", "byte"}));
  EXPECT_EQ(axes.types2, (std::vector<std::string>{"sbyte", "float"}));
}

TEST(CampaignReport, TheSummaryCountsEachVerdictAndTellsTheTimeInItsLargestUnits) {
  const std::pair<double, std::string> cases[] = {
      {41.04, "41.0 s"},
      {61, "1 min 01 s"},
      {3725, "1 h 02 min"},
  };
  for (const auto& [seconds, time] : cases) {
    const CampaignSummary summary{12, 7, 1, 2, 1, 1, 3, seconds, "", ""};
    EXPECT_EQ(SummaryText(summary),
              "combinations 12, passed 7, failed 1, not built 2, not loaded 1, not run 1, failing "
              "pairs 3, " +
                  time);
  }
}

// A campaign's HTML opens with a row per operator of its verdicts' counts,
// each linking to its operator's table: what a matrix too large to scroll
// is read from.
TEST(CampaignReport, TheHtmlOpensWithARowPerOperatorCountingItsVerdictsAndLinkingToItsTable) {
  const std::vector<Combination> matrix = {
      {"*", "byte", "byte", "word"},  {"*", "byte", "sbyte", "word"},
      {"*", "word", "byte", "word"},  {"*", "word", "word", "word"},
      {"+", "byte", "byte", "word"},  {"+", "byte", "sbyte", "word"},
      {"//", "byte", "byte", "word"},
  };
  const Verdict verdicts[] = {Verdict::Pass,   Verdict::Fail,      Verdict::Fail, Verdict::NotBuilt,
                              Verdict::NotRun, Verdict::NotLoaded, Verdict::Pass};
  std::vector<std::optional<CombinationResult>> results;
  for (std::size_t i = 0; i < matrix.size(); ++i) {
    if (verdicts[i] == Verdict::NotRun) {
      results.emplace_back();
      continue;
    }
    CombinationResult result;
    result.combination = matrix[i];
    result.folder = FolderOf(matrix[i]);
    result.verdict = verdicts[i];
    result.failed = verdicts[i] == Verdict::Fail ? i : 0;
    results.emplace_back(std::move(result));
  }
  support::TempFolder folder;
  CampaignPlan plan;
  plan.folder = folder.Path();
  plan.parameters.SetText(Param::Language, "c");
  plan.combinations = matrix;
  const std::string html = CampaignHtml(Campaign(std::move(plan), std::move(results), {}));

  // operator, its anchor, then combinations, passed, failed, not built,
  // not loaded, not run, failing pairs.
  const std::vector<std::vector<std::string>> expected = {
      {"*", "op-mul", "4", "1", "2", "1", "0", "0", "3"},
      {"+", "op-add", "2", "0", "0", "0", "1", "1", "0"},
      {"//", "op-mod", "1", "1", "0", "0", "0", "0", "0"},
  };
  const std::size_t table = html.find("<table class=\"operators\">");
  ASSERT_NE(table, std::string::npos) << html;
  EXPECT_LT(table, html.find("<table class=\"matrix\">"));
  const std::string rows = html.substr(table, html.find("</table>", table) - table);
  EXPECT_NE(rows.find("<th>operator</th><th>combinations</th><th>passed</th><th>failed</th><th>"
                      "not built</th><th>not loaded</th><th>not run</th><th>failing pairs</th>"),
            std::string::npos)
      << rows;
  const std::regex row("<tr><th><a href=\"#([^\"]+)\">([^<]+)</a></th>(.*)</tr>");
  const std::regex cell("<td class=\"count[^\"]*\">([0-9]+)</td>");
  std::vector<std::vector<std::string>> found;
  for (std::sregex_iterator it(rows.begin(), rows.end(), row), end; it != end; ++it) {
    std::vector<std::string> fields = {(*it)[2], (*it)[1]};
    const std::string cells = (*it)[3];
    for (std::sregex_iterator c(cells.begin(), cells.end(), cell); c != end; ++c)
      fields.push_back((*c)[1]);
    found.push_back(fields);
    // The link reaches the operator's table.
    EXPECT_NE(html.find("<h2 id=\"" + fields[1] + "\">Operator "), std::string::npos) << fields[1];
  }
  EXPECT_EQ(found, expected);
  // A count above zero wears its verdict's colour.
  EXPECT_NE(rows.find("<td class=\"count fail\">2</td>"), std::string::npos) << rows;
}

}  // namespace
}  // namespace exprgen::campaign
