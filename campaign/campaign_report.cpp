/*
 * Turns a campaign and its combinations' results into JSON, JUnit XML, HTML and plain text, and
 * reads one combination's JSON back under strict checks. ToJson builds the object that both
 * CombinationJson and CampaignJson write, and ReadCombinationJson expects the same keys. The
 * campaign-wide writers walk Plan().combinations and Results() by one shared index, and an empty
 * result there counts as not run. The constant kLooks table supplies each verdict's signs, class
 * and heading, and its order is the column order. Outside text is escaped where it is joined to
 * markup, and the writers only return strings, so storing them is up to the caller.
 */
#include "campaign/campaign_report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "checker/explanations.h"
#include "checker/json_nesting.h"
#include "generator/error.h"
#include "generator/language.h"
#include "runner/command.h"
#include "runner/outcome.h"
#include "runner/run_report.h"

namespace exprgen::campaign {
namespace {

using Json = nlohmann::ordered_json;

// Keys keep the order written here, since Json is the ordered kind. ReadCombinationJson takes many
// of them with at(), so renaming or dropping one of those makes it refuse the text.
// "leading_explanation" is derived by a method and is not read back: changing it in a stored file
// changes nothing.
Json ToJson(const CombinationResult& result) {
  Json explanations = Json::array();
  // Each rule becomes its own {id, count} object in an array, so the order of result.explanations
  // survives the round trip.
  for (const auto& [id, count] : result.explanations)
    explanations.push_back({{"id", id}, {"count", count}});
  Json pairs = Json::array();
  for (const FailingPair& pair : result.failingPairs) {
    pairs.push_back({{"operand1", pair.operand1},
                     {"operand2", pair.operand2},
                     {"expected", pair.expected},
                     {"printed", pair.printed},
                     {"explanations", pair.explanations}});
  }
  Json json = {{"operator", result.combination.op},
               {"type1", result.combination.type1},
               {"type2", result.combination.type2},
               {"result", result.combination.result},
               {"form", FormNameOf(result.combination)},
               {"folder", result.folder},
               {"verdict", VerdictName(result.verdict)},
               {"pairs", result.pairs},
               {"passed", result.passed},
               {"failed", result.failed},
               {"corrupt", result.corrupt},
               {"unreadable", result.unreadable},
               {"missing", result.missing},
               {"wrapped", result.wrapped},
               {"explanations", explanations},
               {"unexplained", result.unexplained},
               {"leading_explanation", result.LeadingExplanation()},
               {"failing_pairs", pairs},
               {"failing_pairs_not_kept", result.failingPairsNotKept},
               {"programs", result.programs},
               {"captures", result.captures},
               {"report", result.report},
               {"failures_program", result.failuresProgram},
               {"error", result.error},
               {"outcome", result.outcome},
               {"outcome_quote", result.outcomeQuote},
               {"reproducer", result.reproducer},
               {"seconds", result.seconds},
               {"run_parameters", result.runParameters}};
  // Named only where there is one: reports without keep their bytes.
  if (!result.combination.literal.empty()) json["literal"] = result.combination.literal;
  return json;
}

Json ShardJson(const std::optional<Shard>& shard) {
  // A default Json is null, which is how a whole campaign differs from a shard.
  if (!shard) return Json();
  return {{"index", shard->index}, {"count", shard->count}};
}

Json MatrixJson(const MatrixAxes& axes) {
  Json json = {{"combinations", axes.combinations},
               {"ops", axes.ops},
               {"types1", axes.types1},
               {"types2", axes.types2},
               {"results", axes.results},
               {"forms", axes.forms}};
  // The literals axis is written only if it differs from the list holding just the first literal
  // operand's name. The whole vector is compared, so that name together with a second one is
  // written, and so is an empty list.
  if (axes.literals != std::vector<std::string>{std::string(LiteralOperands().front().name)})
    json["literals"] = axes.literals;
  return json;
}

}  // namespace

// Escapes the five characters that matter in element text and in quoted attributes, so one
// function serves both. Each input byte is looked at once, so the & of an entity just written is
// not escaped again; calling this twice on a text would do that. Other bytes, UTF-8 included, pass
// unchanged.
std::string HtmlText(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A path relative to the report as a link: each byte outside the safe set
// percent-encoded, so a type's space or an operator's word stays one link.
std::string HtmlHref(std::string_view path) {
  std::string out;
  // The bytes must be unsigned: a negative char would be widened with its sign and print as more
  // than two hex digits. A space (0x20) becomes %20, the byte 0xC3 becomes %C3, and a % in the
  // path itself becomes %25.
  for (unsigned char c : path) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '/' || c == '.' || c == '_' || c == '-';
    if (safe) {
      out += static_cast<char>(c);
    } else {
      // Room for exactly the percent sign, two digits and the closing null.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Picks the unit by size and cuts off the rest instead of rounding, except below a minute. 3725
// gives 3725/3600 = 1 hour and 62 % 60 = 2 minutes, "1 h 02 min"; 125 gives "2 min 05 s"; 41 gives
// "41.0 s".
std::string SecondsText(double seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%d h %02d min", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60) % 60);
  } else if (seconds >= 60) {
    std::snprintf(text, sizeof text, "%d min %02d s", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds) % 60);
  } else {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  }
  return text;
}

// The order counts twice: AllLooks hands it out as the reports' column order, and LookOf falls
// back on the last row by its index. The first sign is ready-made HTML and must not go through
// HtmlText; the second is for plain text. The class names must match those in kReportStyle.
const VerdictLook kLooks[] = {
    {Verdict::Pass, "pass", "&#10003;", "\u2713", "passed"},
    {Verdict::Fail, "fail", "&#10007;", "\u2717", "failed"},
    {Verdict::NotBuilt, "notbuilt", "B", "B", "not built"},
    {Verdict::NotLoaded, "notloaded", "L", "L", "not loaded"},
    {Verdict::NotRun, "notrun", "&#183;", "\u00b7", "not run"},
};
// The span looks into a constant of static lifetime, so callers may keep it.
std::span<const VerdictLook> AllLooks() {
  return kLooks;
}
const VerdictLook& LookOf(Verdict verdict) {
  for (const VerdictLook& look : kLooks) {
    if (look.verdict == verdict) return look;
  }
  // The row of Verdict::NotRun, for a value that no row names. Adding or moving rows must keep
  // this index on it.
  return kLooks[4];
}

// Goes into the page's <style> element as it stands, unescaped. Its classes are the css names of
// kLooks plus the words the page takes from the campaign's verdict.
const char* const kReportStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; margin-bottom: 1.5em; }
th, td { border: 1px solid #bbb; padding: 0.25em 0.5em; vertical-align: top; }
th { background: #eee; text-align: left; }
table.matrix td { min-width: 9em; }
td.count { text-align: right; }
.mark { display: block; margin: 0.1em 0; padding: 0.1em 0.3em; border-radius: 3px; white-space: nowrap; font-size: 90%; }
.mark a { color: inherit; }
.pass { background: #cdeccd; }
.fail { background: #f4b6b6; font-weight: bold; }
.incomplete { background: #f4e4b0; }
.notbuilt, .notloaded { background: #f6dc9a; }
.notrun { background: #e4e4e4; color: #666; }
.verdict { font-size: 120%; padding: 0.3em 0.6em; display: inline-block; }
)";

std::string CombinationJson(const CombinationResult& result) {
  // An indent of -1 puts everything on one line, and UTF-8 is left unescaped. Bytes that are not
  // valid UTF-8 come out as the replacement character, so such a text does not read back byte for
  // byte.
  return ToJson(result).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A combination.json comes back from a file anyone who may write the folder
// may have edited, and what it holds reaches the reports, the HTML's links
// and the terminal: counts must be exact unsigned integers (no negative, no
// fraction, nothing beyond 64 bits), operands whole numbers, explanations
// known rules, and every path a name inside the combination's own folder.
// Anything else is no report, and the combination runs again.
CombinationResult ReadCombinationJson(std::string_view text) {
  // Always throws, but its type does not say so, which is why code after a call to it still needs
  // a return.
  const auto refuse = [](const std::string& why) -> void {
    throw AppError("not a combination's report: " + why);
  };
  // Runs on the raw text, before the parser builds a tree from it.
  if (!checker::JsonNestingWithin(text)) refuse("nested deeper than any report");
  // With exceptions off, malformed text yields a discarded value, which is not an object either,
  // so the next test refuses both cases.
  const Json json = Json::parse(text, nullptr, false);
  if (!json.is_object()) refuse("no JSON object");
  // The parser stores a whole number from 0 up to 64 bits as unsigned, -1 as signed, and 1.0 or
  // anything larger than 64 bits as floating point. Testing the stored kind therefore refuses all
  // of those before get could convert them. A missing field makes at() throw, which the handler at
  // the end turns into a refusal.
  const auto count = [&refuse](const Json& object, const char* field) {
    const Json& value = object.at(field);
    if (!value.is_number_unsigned()) refuse(std::string("\"") + field + "\" is no count");
    return value.get<std::uint64_t>();
  };
  // Signed and unsigned both count as integers here, so the upper bound needs its own test:
  // 9223372036854775808 is stored as unsigned and would turn negative in an int64. A number below
  // the int64 range is stored as floating point and fails the first test.
  const auto operand = [&refuse](const Json& object, const char* field) {
    const Json& value = object.at(field);
    if (!value.is_number_integer() ||
        (value.is_number_unsigned() &&
         value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))) {
      refuse(std::string("\"") + field + "\" is no operand");
    }
    return value.get<std::int64_t>();
  };
  // Hands the id back unchanged if the checker's table has it, so it can wrap a value right where
  // that value is stored.
  const auto rule = [&refuse](const std::string& id) {
    for (const checker::ExplanationRule& known : checker::kExplanationRules) {
      if (known.id == id) return id;
    }
    refuse("an explanation of no known rule");
    return id;
  };
  // Missing keys and values of the wrong type surface as the library's exceptions anywhere in this
  // block; the handler below turns them into the same AppError that refuse throws.
  try {
    CombinationResult result;
    // A report from before forms were named is of the default form.
    result.combination = {json.at("operator").get<std::string>(),
                          json.at("type1").get<std::string>(),
                          json.at("type2").get<std::string>(),
                          json.at("result").get<std::string>(),
                          CombinationForm(json.value("form", std::string())),
                          json.value("literal", std::string())};
    result.folder = json.at("folder").get<std::string>();
    // Must come before any path is read, because the path check below compares against this
    // folder.
    if (!runner::IsNameInFolder(result.folder)) refuse("its folder is no name in the campaign's");
    // A path the combination's run wrote: inside its folder, or none.
    const auto path = [&](const Json& value, bool mayBeEmpty) {
      // Needs the folder and its slash in front, so with folder "a" the path "a/x" has the right
      // start and "ab/x" has not. The start alone would also fit "a/../x", so the whole path goes
      // through IsNameInFolder too. An empty text passes only where the caller allows it.
      std::string text = value.get<std::string>();
      if (text.empty() && mayBeEmpty) return text;
      if (!text.starts_with(result.folder + "/") || !runner::IsNameInFolder(text))
        refuse("a path outside the combination's folder");
      return text;
    };
    const std::string verdict = json.at("verdict").get<std::string>();
    // Without this flag an unknown word would go unnoticed, leaving the verdict the result was
    // constructed with.
    bool known = false;
    for (const VerdictLook& look : kLooks) {
      if (VerdictName(look.verdict) == verdict) {
        result.verdict = look.verdict;
        known = true;
      }
    }
    // "not run" is a word the table knows, but a stored report must tell of a run, so it is
    // refused as well.
    if (!known || result.verdict == Verdict::NotRun) refuse("no verdict");
    // Pairs each key with the member it fills, so every counter passes the same check. The list
    // has a single element type, so a member added here must have the same type as the others.
    for (const auto& [field, member] :
         {std::pair{"pairs", &CombinationResult::pairs},
          std::pair{"passed", &CombinationResult::passed},
          std::pair{"failed", &CombinationResult::failed},
          std::pair{"corrupt", &CombinationResult::corrupt},
          std::pair{"unreadable", &CombinationResult::unreadable},
          std::pair{"missing", &CombinationResult::missing},
          std::pair{"wrapped", &CombinationResult::wrapped},
          std::pair{"unexplained", &CombinationResult::unexplained},
          std::pair{"failing_pairs_not_kept", &CombinationResult::failingPairsNotKept}}) {
      result.*member = count(json, field);
    }
    for (const Json& explanation : json.at("explanations")) {
      result.explanations.emplace_back(rule(explanation.at("id").get<std::string>()),
                                       count(explanation, "count"));
    }
    for (const Json& pair : json.at("failing_pairs")) {
      FailingPair failing{operand(pair, "operand1"),
                          operand(pair, "operand2"),
                          pair.at("expected").get<std::string>(),
                          pair.at("printed").get<std::string>(),
                          {}};
      // Reads each id as a string first, then holds it against the known rules, just like the
      // combination's own explanations.
      for (const Json& id : pair.at("explanations"))
        failing.explanations.push_back(rule(id.get<std::string>()));
      result.failingPairs.push_back(std::move(failing));
    }
    // A listed program must name a file, whereas captures, the report, the failures program and
    // the reproducer may be empty, meaning there is none.
    for (const Json& program : json.at("programs")) result.programs.push_back(path(program, false));
    // Reports written before captures were listed still count.
    for (const Json& capture : json.value("captures", Json::array()))
      result.captures.push_back(path(capture, true));
    result.report = path(json.at("report"), true);
    result.failuresProgram = path(json.at("failures_program"), true);
    result.error = json.at("error").get<std::string>();
    // Reports written before outcomes and reproducers still count.
    result.outcome = json.value("outcome", std::string());
    // Empty stands for no outcome and is accepted. Otherwise the loop tries the names of the
    // values from 0 up to NotRun, so an enumerator placed after NotRun would not be recognised
    // here.
    bool knownOutcome = result.outcome.empty();
    for (int o = 0; o <= static_cast<int>(runner::Outcome::NotRun); ++o)
      knownOutcome =
          knownOutcome || runner::OutcomeName(static_cast<runner::Outcome>(o)) == result.outcome;
    if (!knownOutcome) refuse("an outcome no run names");
    result.outcomeQuote = json.value("outcome_quote", std::string());
    // If the key is absent, the member keeps its initial value.
    if (json.contains("reproducer")) result.reproducer = path(json.at("reproducer"), true);
    const Json& seconds = json.at("seconds");
    // The bounds are negated comparisons, so a value that compares false with everything is
    // refused too. 0 and 1e12 pass; -0.5 and 1e13 do not.
    if (!seconds.is_number() || !(seconds.get<double>() >= 0) || !(seconds.get<double>() <= 1e12)) {
      refuse("\"seconds\" is no time");
    }
    result.seconds = seconds.get<double>();
    result.runParameters = json.at("run_parameters").get<std::string>();
    return result;
  } catch (const Json::exception& error) {
    // Gives callers one exception type for every kind of bad report.
    refuse(error.what());
  }
  // Not reached, as refuse has thrown; it only satisfies the return type.
  return {};
}

// One line without a line break at its end, from the same summary fields the HTML's summary table
// shows.
std::string SummaryText(const CampaignSummary& summary) {
  return "combinations " + std::to_string(summary.combinations) + ", passed " +
         std::to_string(summary.passed) + ", failed " + std::to_string(summary.failed) +
         ", not built " + std::to_string(summary.notBuilt) + ", not loaded " +
         std::to_string(summary.notLoaded) + ", not run " + std::to_string(summary.notRun) +
         ", failing pairs " + std::to_string(summary.failures) + ", " +
         SecondsText(summary.seconds);
}

std::string CampaignJson(const Campaign& campaign) {
  const CampaignSummary summary = campaign.Summary();
  const int exitCode = campaign.ExitCode();
  ParameterValues parameters = campaign.Plan().parameters;
  Json combinations = Json::array();
  // Every planned combination gets an entry, so readers find the full list even when a campaign
  // stopped early.
  for (std::size_t i = 0; i < campaign.Size(); ++i) {
    const auto& result = campaign.Results()[i];
    if (result) {
      combinations.push_back(ToJson(*result));
    } else {
      // A combination without a result is given an otherwise untouched one: only its identity and
      // folder are filled in, and the verdict and counts are those of a fresh CombinationResult.
      CombinationResult notRun;
      notRun.combination = campaign.Plan().combinations[i];
      notRun.folder = FolderOf(notRun.combination);
      combinations.push_back(ToJson(notRun));
    }
  }
  // Starts as an object so that no tools gives {} instead of null. If two tools share a role, the
  // later one's version stays.
  Json versions = Json::object();
  for (const runner::ToolVersion& tool : campaign.Plan().steps.versions)
    versions[tool.role] = tool.version;
  // An empty time is written as null, so a program need not treat "" as a date.
  const auto orNull = [](const std::string& text) { return text.empty() ? Json() : Json(text); };
  Json record = Json::object();
  for (const auto& [name, value] : campaign.Plan().record) record[name] = value;
  const Json json = {{"schema_version", runner::kReportSchemaVersion},
                     {"verdict", campaign.VerdictText()},
                     {"started", orNull(summary.started)},
                     {"ended", orNull(summary.ended)},
                     {"versions", versions},
                     {"exit_code", exitCode},
                     {"folder", campaign.Plan().folder.string()},
                     {"language", parameters.Text(Param::Language)},
                     {"cpu", parameters.Text(Param::Cpu)},
                     {"pattern", parameters.Text(Param::Pattern)},
                     {"shard", ShardJson(campaign.Plan().shard)},
                     {"matrix", MatrixJson(campaign.Plan().matrix)},
                     {"parameters", record},
                     {"summary",
                      {{"combinations", summary.combinations},
                       {"passed", summary.passed},
                       {"failed", summary.failed},
                       {"not_built", summary.notBuilt},
                       {"not_loaded", summary.notLoaded},
                       {"not_run", summary.notRun},
                       {"failing_pairs", summary.failures},
                       {"seconds", summary.seconds}}},
                     {"combinations", combinations}};
  // Bytes that are no UTF-8 (a captured line's digits) are replaced, not thrown on.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The cases are collected in their own string first, because the opening tag states totals known
// only after the loop. An empty target leaves the class name at "exprgen.campaign"; a target "x"
// makes it "exprgen.campaign.x".
std::string CampaignJunitSuite(const Campaign& campaign, const std::string& target) {
  constexpr std::size_t kPairsShown = 10;
  // Times are plain seconds with three decimals, 1.5 as "1.500", since a program reads them and
  // not a person.
  const auto decimal = [](double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return std::string(text);
  };
  std::size_t failures = 0, errors = 0, skipped = 0;
  std::string cases;
  for (std::size_t i = 0; i < campaign.Size(); ++i) {
    const auto& result = campaign.Results()[i];
    const std::string title = TitleOf(campaign.Plan().combinations[i]);
    cases += "  <testcase classname=\"exprgen.campaign" +
             (target.empty() ? std::string() : "." + runner::XmlText(target)) + "\" name=\"" +
             runner::XmlText(title) + "\" time=\"" + decimal(result ? result->seconds : 0) +
             "\">\n";
    // An empty result maps to NotRun, so the Fail, NotBuilt and NotLoaded branches below may use
    // result without testing it. A new branch that uses it relies on the same rule.
    const Verdict verdict = result ? result->verdict : Verdict::NotRun;
    const std::string said = runner::XmlText(std::string(VerdictName(verdict)));
    switch (verdict) {
      case Verdict::Pass:
        break;
      case Verdict::Fail: {
        ++failures;
        std::string pairs;
        // At most ten pairs are listed, while the message carries the full Failures() count: with
        // 25 failures it says 25 and the body holds no more than ten lines.
        for (std::size_t k = 0; k < result->failingPairs.size() && k < kPairsShown; ++k) {
          const FailingPair& pair = result->failingPairs[k];
          pairs += std::to_string(pair.operand1) + ", " + std::to_string(pair.operand2) +
                   ": expected " + pair.expected + ", printed " + pair.printed + "\n";
        }
        cases += "    <failure message=\"" + said + ", " + std::to_string(result->Failures()) +
                 " failing pairs\">" + runner::XmlText(pairs) + "</failure>\n";
        break;
      }
      case Verdict::NotBuilt:
      case Verdict::NotLoaded:
        ++errors;
        cases +=
            "    <error message=\"" + said + "\">" + runner::XmlText(result->error) + "</error>\n";
        break;
      case Verdict::NotRun:
        ++skipped;
        cases += "    <skipped message=\"" + said + "\"/>\n";
        break;
    }
    cases += "  </testcase>\n";
  }
  // Passes have no attribute of their own; they are what remains of tests after failures, errors
  // and skipped.
  return "<testsuite name=\"exprgen campaign" +
         (target.empty() ? std::string() : " " + runner::XmlText(target)) + "\" tests=\"" +
         std::to_string(campaign.Size()) + "\" failures=\"" + std::to_string(failures) +
         "\" errors=\"" + std::to_string(errors) + "\" skipped=\"" + std::to_string(skipped) +
         "\" time=\"" + decimal(campaign.Summary().seconds) + "\">\n" + cases + "</testsuite>\n";
}

// The declaration may stand only once, at the very start of a document, so it is added here and
// the suite itself stays free of it.
std::string CampaignJunit(const Campaign& campaign) {
  return std::string(kXmlDeclaration) + CampaignJunitSuite(campaign, "");
}

namespace {

// Each operator's table's id: its folder's word ("op-mul"), which is safe in
// a link; a word two operators share gets their place too.
std::vector<std::string> OperatorAnchors(const std::vector<std::string>& ops) {
  std::vector<std::string> anchors;
  for (std::size_t k = 0; k < ops.size(); ++k) {
    // Only the operator matters here: the empty types affect just what follows the first slash,
    // and that is cut off. Without a slash the whole name is taken.
    const std::string folder = FolderOf({ops[k], "", "", ""});
    std::string anchor = "op-" + folder.substr(0, folder.find('/'));
    // The number is the operator's place in the list counted from 1, not a count of repeats: if
    // the first and third operators share "op-mul", the third gets "op-mul-3". The result stays
    // parallel to ops, which callers index with the same k.
    if (std::find(anchors.begin(), anchors.end(), anchor) != anchors.end())
      anchor += "-" + std::to_string(k + 1);
    anchors.push_back(std::move(anchor));
  }
  return anchors;
}

// A row per operator of how many of its combinations ended in each verdict,
// each linking to the operator's table.  A count above zero wears its
// verdict's colour.
std::string OperatorTable(const Campaign& campaign, const std::vector<std::string>& ops,
                          const std::vector<std::string>& anchors) {
  std::string html = "<table class=\"operators\">\n<tr><th>operator</th><th>combinations</th>";
  for (const VerdictLook& look : AllLooks()) html += std::string("<th>") + look.counted + "</th>";
  html += "<th>failing pairs</th></tr>\n";
  const auto& combinations = campaign.Plan().combinations;
  for (std::size_t k = 0; k < ops.size(); ++k) {
    // Looking up a verdict that did not occur inserts a zero, so every column below gets a number
    // without a separate test.
    std::map<Verdict, std::size_t> counts;
    std::size_t total = 0;
    std::uint64_t failures = 0;
    // Goes through all combinations for each operator, so they need not be grouped by operator in
    // the plan.
    for (std::size_t i = 0; i < combinations.size(); ++i) {
      if (combinations[i].op != ops[k]) continue;
      const auto& result = campaign.Results()[i];
      ++counts[result ? result->verdict : Verdict::NotRun];
      ++total;
      if (result) failures += result->Failures();
    }
    html += "<tr><th><a href=\"#" + anchors[k] + "\">" + HtmlText(ops[k]) +
            "</a></th><td class=\"count\">" + std::to_string(total) + "</td>";
    // Same source and order as the heading row, which keeps each number under its own heading.
    for (const VerdictLook& look : AllLooks()) {
      const std::size_t count = counts[look.verdict];
      html += std::string("<td class=\"count") + (count > 0 ? std::string(" ") + look.css : "") +
              "\">" + std::to_string(count) + "</td>";
    }
    html += "<td class=\"count\">" + std::to_string(failures) + "</td></tr>\n";
  }
  return html + "</table>\n";
}

}  // namespace

std::string CampaignHtml(const Campaign& campaign) {
  const CampaignSummary summary = campaign.Summary();
  ParameterValues parameters = campaign.Plan().parameters;
  const std::string language = parameters.Text(Param::Language);
  // The CPU is part of the title only for a language whose target is Core; the JSON report names
  // it regardless.
  const bool hasCpu = LanguageOf(language).target == Language::Target::Core;
  std::string title = "Campaign: " + language +
                      (hasCpu ? ", " + parameters.Text(Param::Cpu) : std::string()) + ", " +
                      parameters.Text(Param::Pattern) + " pattern";

  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      HtmlText(title) + "</title>\n<style>" + kReportStyle + "</style>\n</head>\n<body>\n";
  html += "<h1>" + HtmlText(title) + "</h1>\n";
  // The verdict's word is its class too: .pass, .fail, .incomplete.
  const std::string verdict(campaign.VerdictText());
  html += "<p class=\"verdict " + verdict + "\">verdict: " + verdict + "</p>\n";
  if (!summary.started.empty()) {
    html += "<p class=\"when\">started " + HtmlText(summary.started) + ", ended " +
            HtmlText(summary.ended) + "</p>\n";
  }
  // The line's last character is dropped below. Testing for an empty line first keeps size() - 1
  // from wrapping around.
  if (const std::string made = runner::VersionsLine(campaign.Plan().steps.versions);
      !made.empty()) {
    html += "<p class=\"versions\">" + HtmlText(made.substr(0, made.size() - 1)) + "</p>\n";
  }
  // Headings and values grow in the same loop, so the two rows cannot get out of step.
  std::string names, values;
  for (const auto& [name, value] : {std::pair{"combinations", std::to_string(summary.combinations)},
                                    std::pair{"passed", std::to_string(summary.passed)},
                                    std::pair{"failed", std::to_string(summary.failed)},
                                    std::pair{"not built", std::to_string(summary.notBuilt)},
                                    std::pair{"not loaded", std::to_string(summary.notLoaded)},
                                    std::pair{"not run", std::to_string(summary.notRun)},
                                    std::pair{"failing pairs", std::to_string(summary.failures)},
                                    std::pair{"time", SecondsText(summary.seconds)}}) {
    names += std::string("<th>") + name + "</th>";
    // The name is a plain character pointer; comparing it through string_view compares the words
    // and not the addresses.
    values += std::string("<td class=\"") + (name == std::string_view("time") ? "time" : "count") +
              "\">" + HtmlText(value) + "</td>";
  }
  html += "<table class=\"summary\">\n<tr>" + names + "</tr>\n<tr>" + values + "</tr>\n";
  html += "</table>\n";

  const auto& combinations = campaign.Plan().combinations;
  // Taken from the combinations themselves, not from the plan's matrix that the JSON report
  // writes, so the tables follow what this campaign lists.
  const MatrixAxes axes = AxesOf(combinations);
  const std::vector<std::string>& ops = axes.ops;
  const std::vector<std::string> anchors = OperatorAnchors(ops);
  html += OperatorTable(campaign, ops, anchors);
  html +=
      "<p>Each cell holds one mark per result type: &#10003; pass, &#10007; fail (failing pairs, "
      "leading "
      "explanation), B not built, L not loaded, &#183; not run. A mark links to its combination's "
      "report; "
      "&#8220;failures&#8221; to the program of its failures.</p>\n";

  for (std::size_t k = 0; k < ops.size(); ++k) {
    const std::string& op = ops[k];
    html += "<h2 id=\"" + anchors[k] + "\">Operator " + HtmlText(op) +
            "</h2>\n<table class=\"matrix\">\n<tr><th>operand 1 \\ operand 2</th>";
    for (const std::string& type2 : axes.types2) html += "<th>" + HtmlText(type2) + "</th>";
    html += "</tr>\n";
    for (const std::string& type1 : axes.types1) {
      html += "<tr><th>" + HtmlText(type1) + "</th>";
      for (const std::string& type2 : axes.types2) {
        html += "<td>";
        // A cell collects every combination of its operator and two types, so forms and literals
        // add marks of their own beside the result types. A pairing without any combination leaves
        // the cell empty. Each cell scans the whole list, so the work grows with cells times
        // combinations.
        for (std::size_t i = 0; i < combinations.size(); ++i) {
          const Combination& c = combinations[i];
          if (c.op != op || c.type1 != type1 || c.type2 != type2) continue;
          const auto& result = campaign.Results()[i];
          const Verdict verdict = result ? result->verdict : Verdict::NotRun;
          const VerdictLook& look = LookOf(verdict);
          // Built as plain text and escaped once, as a whole, when it goes into the title
          // attribute.
          std::string tip = TitleOf(c) + ": " + std::string(VerdictName(verdict));
          if (result && !result->error.empty()) tip += ": " + result->error;
          // The quote is added only along with an outcome note, so it does not turn up without the
          // note it belongs to.
          if (result && !result->outcomeQuote.empty() && !result->OutcomeNote().empty())
            tip += ": " + result->outcomeQuote;
          html +=
              std::string("<span class=\"mark ") + look.css + "\" title=\"" + HtmlText(tip) + "\">";
          // Unlike the tip, this is HTML from the start: the sign is an entity, so each outside
          // piece is escaped as it is added and the whole must not be escaped again.
          std::string text = std::string(look.sign) + " " + HtmlText(c.result);
          if (!c.form.empty()) text += " " + HtmlText(c.form);
          if (!c.literal.empty()) text += " literal " + HtmlText(c.literal);
          if (result && result->Failures() > 0) {
            text += " " + std::to_string(result->Failures()) + " " +
                    HtmlText(result->LeadingExplanation());
          }
          if (result && !result->OutcomeNote().empty())
            text += " " + HtmlText(result->OutcomeNote());
          // Without a report the mark is plain text, so there is no link leading nowhere.
          if (result && !result->report.empty()) {
            html += "<a href=\"" + HtmlHref(result->report) + "\">" + text + "</a>";
          } else {
            html += text;
          }
          if (result && !result->failuresProgram.empty()) {
            html += " <a href=\"" + HtmlHref(result->failuresProgram) + "\">failures</a>";
          }
          // The reproducer is a folder, so the link goes to the REPORT.md inside it.
          if (result && !result->reproducer.empty()) {
            html +=
                " <a href=\"" + HtmlHref(result->reproducer + "/REPORT.md") + "\">reproducer</a>";
          }
          html += "</span>";
        }
        html += "</td>";
      }
      html += "</tr>\n";
    }
    html += "</table>\n";
  }
  html += "</body>\n</html>\n";
  return html;
}

// Puts the same pieces in the same order as a mark in CampaignHtml, so a change to one belongs in
// the other as well. Nothing is escaped here: a caller placing this in markup has to do it. A null
// result gives the not-run sign and no counts. A pass with result type T, form F and literal L
// reads "✓ T F literal L".
std::string MarkText(const Combination& combination, const CombinationResult* result) {
  std::string text = std::string(LookOf(result ? result->verdict : Verdict::NotRun).plainSign) +
                     " " + combination.result;
  if (!combination.form.empty()) text += " " + combination.form;
  if (!combination.literal.empty()) text += " literal " + combination.literal;
  if (result && result->Failures() > 0) {
    text += " " + std::to_string(result->Failures()) + " " + result->LeadingExplanation();
  }
  if (result && !result->OutcomeNote().empty()) text.append(" ").append(result->OutcomeNote());
  return text;
}

}  // namespace exprgen::campaign
