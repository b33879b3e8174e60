// `exprgen campaign` as a child process: a small C matrix on the z80 recipe
// (sdcc and its simulator), its reports read back with real parsers (Qt's
// JSON, libxml2's HTML) against the combinations' own reports; a campaign
// interrupted and resumed; and a BASIC campaign with the run loop's
// stand-ins on a real serial line.
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <signal.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/sanitizers.h"
#include "tests/support/serial_line.h"
#include "tests/support/temp_files.h"

namespace exprgen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::ProgramResult;
using support::ProgramRunOptions;
using support::ReadText;
using support::TempFolder;
using support::WriteText;
using Args = std::vector<std::string>;

const std::string kTarget = EXPRGEN_TARGET_SIMULATOR;
const std::string kCompiler = std::string(EXPRGEN_FIXTURES) + "/stand_in_compiler.sh";

ProgramResult Campaign(const TempFolder& folder, Args args, ProgramRunOptions options = {}) {
  args.insert(args.begin(), {EXPRGEN_BINARY, "campaign"});
  options.workingFolder = folder.Path();
  options.timeout = 300s;
  return support::RunProgram(args, options);
}

QJsonObject ParseJson(const std::string& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  return document.object();
}

std::string Text(const QJsonValue& value) {
  return value.toString().toStdString();
}

// The HTML report as a browser's parser reads it: every link, and every
// mark with its classes, its text and its links.
struct Mark {
  std::string classes;
  std::string text;
  std::vector<std::string> links;
};
struct HtmlReport {
  int errors = 0;
  std::vector<std::string> links;
  std::vector<Mark> marks;
  std::vector<std::string> scripts;  // anything that runs or fetches
  std::set<std::string> ids;         // what a link's #fragment may name
  // The rows of the table of operators: each cell's text.
  std::vector<std::vector<std::string>> operatorRows;
};

void CountError(void* errors, xmlErrorPtr) {
  ++*static_cast<int*>(errors);
}

std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

std::string Content(xmlNode* node) {
  xmlChar* value = xmlNodeGetContent(node);
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

void Walk(xmlNode* node, HtmlReport& report, Mark* mark) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    const std::string name = reinterpret_cast<const char*>(node->name);
    if (name == "script" || name == "link" || name == "img" || name == "iframe")
      report.scripts.push_back(name);
    Mark* inside = mark;
    if (!Attribute(node, "id").empty()) report.ids.insert(Attribute(node, "id"));
    if (name == "table" && Attribute(node, "class") == "operators") {
      for (xmlNode* row = node->children; row != nullptr; row = row->next) {
        if (row->type != XML_ELEMENT_NODE) continue;
        std::vector<std::string> cells;
        for (xmlNode* cell = row->children; cell != nullptr; cell = cell->next) {
          if (cell->type == XML_ELEMENT_NODE) cells.push_back(Content(cell));
        }
        report.operatorRows.push_back(cells);
      }
    }
    if (name == "span" && Attribute(node, "class").starts_with("mark ")) {
      report.marks.push_back({Attribute(node, "class"), Content(node), {}});
      inside = &report.marks.back();
    }
    if (name == "a") {
      report.links.push_back(Attribute(node, "href"));
      if (inside) inside->links.push_back(Attribute(node, "href"));
    }
    Walk(node->children, report, inside);
  }
}

HtmlReport ParseHtml(const fs::path& file) {
  HtmlReport report;
  const std::string html = ReadText(file);
  htmlParserCtxtPtr context = htmlNewParserCtxt();
  xmlSetStructuredErrorFunc(&report.errors, CountError);
  htmlDocPtr document = htmlCtxtReadMemory(context, html.data(), static_cast<int>(html.size()),
                                           file.c_str(), "utf-8", HTML_PARSE_NONET);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  EXPECT_NE(document, nullptr);
  if (document) {
    report.marks.reserve(4096);  // marks are pointed to while the walk goes on
    Walk(xmlDocGetRootElement(document), report, nullptr);
    xmlFreeDoc(document);
  }
  htmlFreeParserCtxt(context);
  return report;
}

std::string Unescaped(const std::string& href) {
  std::string path;
  for (std::size_t i = 0; i < href.size(); ++i) {
    if (href[i] == '%' && i + 2 < href.size()) {
      path += static_cast<char>(std::stoi(href.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += href[i];
    }
  }
  return path;
}

const char* CssOf(const std::string& verdict) {
  if (verdict == "pass") return "mark pass";
  if (verdict == "fail") return "mark fail";
  if (verdict == "not built") return "mark notbuilt";
  if (verdict == "not loaded") return "mark notloaded";
  return "mark notrun";
}

// The JSON and the HTML say what each combination's own run report says,
// the HTML's row per operator counts them, and its links all reach files
// (or its own tables).
void ExpectReportsAgree(const fs::path& folder, std::size_t combinations) {
  const QJsonObject campaign = ParseJson(ReadText(folder / "campaign.json"));
  const QJsonArray list = campaign["combinations"].toArray();
  ASSERT_EQ(static_cast<std::size_t>(list.size()), combinations);
  bool allPass = true;
  std::uint64_t failing = 0;
  std::map<std::string, std::string> verdictByTitle;
  for (const QJsonValue value : list) {
    const QJsonObject c = value.toObject();
    SCOPED_TRACE(Text(c["folder"]));
    const QJsonObject run = ParseJson(
        ReadText(folder / Text(c["report"]).replace(Text(c["report"]).size() - 3, 3, "json")));
    const QJsonObject totals = run["totals"].toObject();
    for (const char* count : {"pairs", "passed", "failed", "corrupt", "unreadable", "missing"}) {
      EXPECT_EQ(c[count].toInteger(), totals[count].toInteger()) << count;
    }
    // A run passes exactly when its combination does (these all built).
    EXPECT_EQ(Text(run["verdict"]) == "pass", Text(c["verdict"]) == "pass");
    EXPECT_EQ(c["programs"].toArray().size(), run["parts"].toArray().size());
    for (const QJsonValue program : c["programs"].toArray())
      EXPECT_TRUE(fs::exists(folder / Text(program)));
    // Each part's capture beside its program, there to be checked again.
    EXPECT_EQ(c["captures"].toArray().size(), run["parts"].toArray().size());
    for (const QJsonValue capture : c["captures"].toArray())
      EXPECT_TRUE(fs::exists(folder / Text(capture)));
    const std::uint64_t failures =
        c["failed"].toInteger() + c["corrupt"].toInteger() + c["missing"].toInteger();
    failing += failures;
    EXPECT_EQ(c["failing_pairs"].toArray().size() + c["failing_pairs_not_kept"].toInteger(),
              c["failed"].toInteger() + c["corrupt"].toInteger());
    // A combination with failures has its program of them, and only then.
    EXPECT_EQ(Text(c["failures_program"]).empty(), failures == 0);
    allPass = allPass && Text(c["verdict"]) == "pass";
    verdictByTitle[Text(c["report"])] = Text(c["verdict"]);
  }
  EXPECT_EQ(Text(campaign["verdict"]), allPass ? "pass" : "fail");
  EXPECT_EQ(campaign["summary"].toObject()["failing_pairs"].toInteger(),
            static_cast<qint64>(failing));

  const HtmlReport html = ParseHtml(folder / "campaign.html");
  EXPECT_EQ(html.errors, 0);
  EXPECT_TRUE(html.scripts.empty());
  ASSERT_EQ(html.marks.size(), combinations);
  for (const std::string& link : html.links) {
    EXPECT_EQ(link.find(':'), std::string::npos) << link;  // relative: nothing leaves the folder
    if (link.starts_with("#")) {
      EXPECT_TRUE(html.ids.contains(link.substr(1))) << link;
    } else {
      EXPECT_TRUE(fs::is_regular_file(folder / Unescaped(link))) << link;
    }
  }
  // A row per operator, in the matrix's order, counting what its
  // combinations' reports say, in every form.
  std::vector<std::vector<std::string>> rows = {{"operator", "combinations", "passed", "failed",
                                                 "not built", "not loaded", "not run",
                                                 "failing pairs"}};
  for (const QJsonValue value : list) {
    const QJsonObject c = value.toObject();
    auto row = std::find_if(rows.begin() + 1, rows.end(),
                            [&c](const auto& r) { return r.front() == Text(c["operator"]); });
    if (row == rows.end()) {
      rows.push_back({Text(c["operator"]), "0", "0", "0", "0", "0", "0", "0"});
      row = rows.end() - 1;
    }
    const auto add = [&row](std::size_t column, qint64 count) {
      (*row)[column] = std::to_string(std::stoll((*row)[column]) + count);
    };
    add(1, 1);
    const std::string verdicts[] = {"pass", "fail", "not built", "not loaded", "not run"};
    for (std::size_t v = 0; v < 5; ++v) add(2 + v, Text(c["verdict"]) == verdicts[v] ? 1 : 0);
    add(7, c["failed"].toInteger() + c["corrupt"].toInteger() + c["missing"].toInteger());
  }
  EXPECT_EQ(html.operatorRows, rows);
  for (const Mark& mark : html.marks) {
    ASSERT_FALSE(mark.links.empty()) << mark.text;
    const std::string verdict = verdictByTitle[Unescaped(mark.links.front())];
    EXPECT_EQ(mark.classes, CssOf(verdict)) << mark.text;
    // A failed mark shows its count and links its program of failures too.
    EXPECT_EQ(mark.links.size(), verdict == "fail" ? 2u : 1u) << mark.text;
  }
}

// A campaign's report without its times, its folder's name written FOLDER:
// what two runs of the same matrix must agree on byte for byte.
std::string Timeless(const fs::path& parent, const std::string& campaign, const char* report) {
  QString text = QString::fromStdString(ReadText(parent / campaign / report));
  text.replace(QRegularExpression("\"seconds\":[0-9.e+-]+"), "\"seconds\":0");
  text.replace(QRegularExpression("\"(started|ended)\":\"[^\"]*\""), "");
  text.replace(QRegularExpression("<p class=\"when\">[^<]*</p>"), "");
  text.replace(QRegularExpression("<td class=\"time\">[^<]*</td>"), "");
  text.replace(QString::fromStdString((parent / campaign).string()), "FOLDER");
  return text.toStdString();
}

TEST(ExprgenCampaign, ASmallCMatrixOnTheZ80RecipeReportsWhatItsCombinationsReport) {
  TempFolder folder;
  const ProgramResult result =
      Campaign(folder, {"--language", "c", "--cpu", "z80", "--ops", "//", "--types1", "byte,sword",
                        "--types2", "sbyte,dword", "--results", "word,sdword", "--keep", "night",
                        "--jobs", "2"});
  // sdcc's 32-bit unsigned % on z80 is wrong for some of these pairs, in
  // the unrolled form, whose plain operands it folds; the table form's,
  // computed by its run-time routines, pass.  Both forms run by default.
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("exprgen: 16 combinations in "), std::string::npos) << result.err;
  EXPECT_NE(result.out.find("combinations 16, passed "), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("(sword // dword -> sdword, table form): pass"), std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("sword // dword -> sdword: fail"), std::string::npos) << result.out;
  ExpectReportsAgree(folder.Path() / "night", 16);
  // The failures' program is the C program the --pairs-from machinery writes.
  const QJsonObject campaign = ParseJson(ReadText(folder.Path() / "night" / "campaign.json"));
  EXPECT_EQ(campaign["schema_version"].toInt(), 1);
  EXPECT_TRUE(Text(campaign["versions"].toObject()["compiler"]).starts_with("SDCC"));
  EXPECT_TRUE(Text(campaign["versions"].toObject()["simulator"]).starts_with("sz80"));
  EXPECT_FALSE(Text(campaign["started"]).empty());
  EXPECT_FALSE(Text(campaign["ended"]).empty());
  // Its time is the wall's: two jobs side by side count once.
  double combinationSeconds = 0;
  for (const QJsonValue value : campaign["combinations"].toArray())
    combinationSeconds += value.toObject()["seconds"].toDouble();
  EXPECT_LT(campaign["summary"].toObject()["seconds"].toDouble(), combinationSeconds);
  for (const QJsonValue value : campaign["combinations"].toArray()) {
    const std::string failures = Text(value.toObject()["failures_program"]);
    if (failures.empty()) continue;
    EXPECT_TRUE(failures.ends_with(".c")) << failures;
    EXPECT_NE(ReadText(folder.Path() / "night" / failures).find('%'), std::string::npos);
  }
}

// The same matrix on three targets: a campaign folder each, agreeing with
// its combinations' reports, and a comparison with a column per target
// whose marks are those targets' verdicts and whose links all reach files.
TEST(ExprgenCampaign, SeveralTargetsRunTheSameMatrixAndAreComparedSideBySide) {
  TempFolder folder;
  const std::vector<std::string> targets = {"z80", "avr-atmega328p", "cc65-6502"};
  const ProgramResult result =
      Campaign(folder, {"--language", "c", "--targets", "z80,avr-atmega328p,cc65-6502", "--ops",
                        "+,-", "--types1", "byte", "--types2", "sbyte", "--results", "word",
                        "--forms", "unrolled", "--keep", "night", "--jobs", "2"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    EXPECT_NE(result.err.find("exprgen: " + target + ": 2 combinations in "), std::string::npos)
        << result.err;
    ExpectReportsAgree(folder.Path() / "night" / target, 2);
  }
  const QJsonObject comparison = ParseJson(ReadText(folder.Path() / "night" / "comparison.json"));
  EXPECT_EQ(Text(comparison["verdict"]), "pass");
  const QJsonArray listed = comparison["targets"].toArray();
  ASSERT_EQ(listed.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const QJsonObject target = listed[i].toObject();
    EXPECT_EQ(Text(target["target"]), targets[static_cast<std::size_t>(i)]);
    EXPECT_EQ(target["summary"].toObject()["passed"].toInteger(), 2);
  }

  const HtmlReport html = ParseHtml(folder.Path() / "night" / "comparison.html");
  EXPECT_EQ(html.errors, 0);
  EXPECT_TRUE(html.scripts.empty());
  // A mark per target and combination, each linking into its target's folder.
  ASSERT_EQ(html.marks.size(), 6u);
  for (std::size_t i = 0; i < html.marks.size(); ++i) {
    EXPECT_EQ(html.marks[i].classes, "mark pass");
    ASSERT_EQ(html.marks[i].links.size(), 1u);
    EXPECT_TRUE(html.marks[i].links[0].starts_with(targets[i % 3] + "/")) << html.marks[i].links[0];
  }
  for (const std::string& link : html.links) {
    EXPECT_EQ(link.find(':'), std::string::npos) << link;
    EXPECT_TRUE(fs::is_regular_file(folder.Path() / "night" / Unescaped(link))) << link;
  }

  // The same command again finds every combination reported.
  const ProgramResult again =
      Campaign(folder, {"--language", "c", "--targets", "z80,avr-atmega328p,cc65-6502", "--ops",
                        "+,-", "--types1", "byte", "--types2", "sbyte", "--results", "word",
                        "--forms", "unrolled", "--keep", "night"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.err.find("cc65-6502: 2 combinations in "), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("2 already reported"), std::string::npos) << again.err;
}

TEST(ExprgenCampaign, AnInterruptedCampaignGoesOnWhereItStoppedAndEndsAsAnUninterruptedOne) {
  TempFolder folder;
  const Args matrix = {"--language", "c",    "--cpu",    "z80",        "--ops",     "+,-",
                       "--types1",   "byte", "--types2", "byte,sbyte", "--results", "byte,word",
                       "--jobs",     "1",    "--forms",  "unrolled"};
  const auto with = [&matrix](Args more) {
    more.insert(more.begin(), matrix.begin(), matrix.end());
    return more;
  };
  ProgramRunOptions terminal;
  terminal.errorOnTerminal = true;
  const ProgramResult whole = Campaign(folder, with({"--keep", "whole"}), terminal);
  EXPECT_EQ(whole.exitCode, 0) << whole.err;
  // On a terminal: which combination, the failures so far, the time left.
  EXPECT_TRUE(QString::fromStdString(whole.err).contains(
      QRegularExpression("combination [2-8] of 8, 0 failed, about \\d+ s left")))
      << whole.err;

  ProgramRunOptions interrupt;
  interrupt.signal = SIGINT;
  interrupt.signalAfterError = "exprgen: combination 3 of 8";
  const ProgramResult first = Campaign(folder, with({"--keep", "resumed"}), interrupt);
  EXPECT_EQ(first.exitCode, 130) << first.err;
  const auto reported = [&] {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path() / "resumed")) {
      count += entry.path().filename() == "combination.json";
    }
    return count;
  };
  const std::size_t done = reported();
  ASSERT_GE(done, 3u);
  ASSERT_LT(done, 8u);
  EXPECT_NE(first.err.find("goes on with the " + std::to_string(8 - done) + " combinations left"),
            std::string::npos)
      << first.err;
  const QJsonObject stopped = ParseJson(ReadText(folder.Path() / "resumed" / "campaign.json"));
  EXPECT_EQ(stopped["summary"].toObject()["not_run"].toInteger(), static_cast<qint64>(8 - done));
  // What was not run did not fail.
  EXPECT_EQ(Text(stopped["verdict"]), "incomplete");
  EXPECT_NE(ReadText(folder.Path() / "resumed" / "campaign.html")
                .find("<p class=\"verdict incomplete\">verdict: incomplete</p>"),
            std::string::npos);
  EXPECT_NE(first.out.find("\nverdict: incomplete\n"), std::string::npos) << first.out;

  const ProgramResult second = Campaign(folder, with({"--keep", "resumed"}));
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.err.find(std::to_string(done) + " already reported"), std::string::npos)
      << second.err;
  // Only the rest ran: one status line each.
  std::size_t ran = 0;
  for (std::size_t at = 0; (at = second.err.find("exprgen: combination ", at)) != std::string::npos;
       ++at)
    ++ran;
  EXPECT_EQ(ran, 8 - done) << second.err;

  // The same reports, but for the times.
  for (const char* report : {"campaign.json", "campaign.html"}) {
    EXPECT_EQ(Timeless(folder.Path(), "resumed", report), Timeless(folder.Path(), "whole", report))
        << report;
  }
  ExpectReportsAgree(folder.Path() / "resumed", 8);

  // Reports of other parameters count for nothing: a narrower range runs all again.
  const ProgramResult other =
      Campaign(folder, with({"--keep", "resumed", "--from2", "1", "--to2", "2"}));
  EXPECT_EQ(other.exitCode, 0) << other.err;
  EXPECT_EQ(other.err.find("already reported"), std::string::npos) << other.err;
  EXPECT_NE(other.err.find("exprgen: combination 8 of 8"), std::string::npos) << other.err;
}

// PATH for the child processes the test starts, as long as it lives.
class PathFor {
 public:
  explicit PathFor(const std::string& path) : old_(std::getenv("PATH")) {
    ::setenv("PATH", path.c_str(), 1);
  }
  ~PathFor() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

// A campaign started before sdcc was at hand, then with a compiler that
// fails, then with the real one: nothing is written off for want of the
// tool, and what could not be built is built on resume.
TEST(ExprgenCampaign, ACombinationNotBuiltIsBuiltWhenTheCampaignGoesOnWithTheCompiler) {
  TempFolder folder;
  const Args matrix = {"--language", "c",    "--cpu",    "z80",   "--ops",     "+",
                       "--types1",   "byte", "--types2", "byte",  "--results", "byte,word",
                       "--jobs",     "1",    "--keep",   "night", "--forms",   "unrolled"};
  const fs::path tools = folder.Path() / "tools";
  fs::create_directory(tools);
  {
    PathFor path(tools.string());
    const ProgramResult missing = Campaign(folder, matrix);
    EXPECT_EQ(missing.exitCode, 3) << missing.err;
    EXPECT_EQ(missing.err, "exprgen: --build: sdcc is not in PATH; no combination was run\n");
    EXPECT_FALSE(fs::exists(folder.Path() / "night"));
  }
  fs::create_symlink("/bin/false", tools / "sdcc");
  {
    PathFor path(tools.string() + ":" + std::getenv("PATH"));
    Args withJunit = matrix;
    withJunit.insert(withJunit.end(), {"--junit", "night.xml"});
    const ProgramResult broken = Campaign(folder, withJunit);
    EXPECT_EQ(broken.exitCode, 3) << broken.err;
    // For a CI server: each combination an error that says why.
    const std::string junit = ReadText(folder.Path() / "night.xml");
    EXPECT_NE(junit.find("tests=\"2\" failures=\"0\" errors=\"2\" skipped=\"0\""),
              std::string::npos)
        << junit;
    EXPECT_NE(junit.find("<error message=\"not built\">"), std::string::npos) << junit;
    EXPECT_NE(broken.out.find("combinations 2, passed 0, failed 0, not built 2"), std::string::npos)
        << broken.out;
  }
  const ProgramResult resumed = Campaign(folder, matrix);
  EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
  EXPECT_EQ(resumed.err.find("already reported"), std::string::npos) << resumed.err;
  EXPECT_NE(resumed.err.find("exprgen: 2 earlier reports run again"), std::string::npos)
      << resumed.err;
  EXPECT_NE(resumed.out.find("combinations 2, passed 2, failed 0, not built 0"), std::string::npos)
      << resumed.out;
  ExpectReportsAgree(folder.Path() / "night", 2);
}

TEST(ExprgenCampaign, ABasicCampaignWithTheUsersOwnToolsOnASerialLine) {
  // byte + byte has 64 boundary pairs, word + byte 112.
  struct Case {
    const char* what;
    std::string compilerLimit;
    std::string targetOptions;
    int exitCode;
    std::map<std::string, std::string> verdicts;  // by folder
  };
  const Case cases[] = {
      {"a correct target; the compiler refuses the larger programs, the others still run",
       "100",
       "",
       3,
       {{"add/byte_byte_word", "pass"},
        {"add/word_byte_word", "not built"},
        {"sub/byte_byte_word", "pass"},
        {"sub/word_byte_word", "not built"}}},
      {"a wrong target",
       "",
       " --wrong 5",
       1,
       {{"add/byte_byte_word", "fail"},
        {"add/word_byte_word", "fail"},
        {"sub/byte_byte_word", "fail"},
        {"sub/word_byte_word", "fail"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    support::SerialLine line(folder.Path());
    ASSERT_TRUE(line.Up()) << line.Error();
    const ProgramResult result = Campaign(
        folder, {"--ops", "+,-", "--types1", "byte,word", "--types2", "byte", "--results", "word",
                 "--build", kCompiler + " {program} {stem}.hex " + c.compilerLimit, "--load",
                 kTarget + " {stem}.hex --out " + line.WriterEnd().string() + " --hold 30" +
                     c.targetOptions,
                 "--port", line.ReaderEnd().string(), "--keep", "basic", "--json"});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    const QJsonObject campaign = ParseJson(result.out);
    // Standard output's JSON is the folder's.
    EXPECT_EQ(campaign, ParseJson(ReadText(folder.Path() / "basic" / "campaign.json")));
    std::map<std::string, std::string> verdicts;
    for (const QJsonValue value : campaign["combinations"].toArray()) {
      verdicts[Text(value.toObject()["folder"])] = Text(value.toObject()["verdict"]);
      if (Text(value.toObject()["verdict"]) == "not built") {
        EXPECT_NE(Text(value.toObject()["error"]).find("program too large"), std::string::npos);
      }
      if (Text(value.toObject()["verdict"]) == "fail") {
        const QJsonArray pairs = value.toObject()["failing_pairs"].toArray();
        ASSERT_EQ(pairs.size(), 1);
      }
    }
    EXPECT_EQ(verdicts, c.verdicts);
  }
}

// One BASIC combination with the stand-in target on the load command's
// output: byte + byte into word, 64 boundary pairs.
const Args kOneCombination = {"--ops", "+",         "--types1", "byte",   "--types2",
                              "byte",  "--results", "word",     "--load", kTarget + " {program}"};

Args OneCombination(Args more) {
  more.insert(more.begin(), kOneCombination.begin(), kOneCombination.end());
  return more;
}

// What a combination.json says comes back into the reports, their links and
// the terminal: a count that is no exact unsigned integer, a path that leaves
// the combination's folder, an unknown rule or a nesting no report has, and
// the combination runs again; a text that is let through is shown escaped.
TEST(ExprgenCampaign, ACombinationsReportIsReadBackStrictly) {
  TempFolder folder;
  const ProgramResult first = Campaign(folder, OneCombination({"--keep", "first"}));
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const fs::path written = folder.Path() / "first" / "add" / "byte_byte_word" / "combination.json";
  const QJsonObject good = ParseJson(ReadText(written));
  ASSERT_EQ(Text(good["verdict"]), "pass");

  struct Case {
    const char* what;
    std::function<void(QJsonObject&)> edit;  // or none, with `text` as the whole file
    std::string text;
    bool runsAgain;
  };
  const auto failedWith = [](QJsonObject& c, const char* id, const char* report) {
    c["verdict"] = "fail";
    c["failed"] = 1;
    c["explanations"] = QJsonArray{QJsonObject{{"id", id}, {"count", 1}}};
    c["report"] = report;
  };
  const Case cases[] = {
      {"a negative count", [](QJsonObject& c) { c["failed"] = -5; }, "", true},
      {"a count beyond any integer", [](QJsonObject& c) { c["failed"] = 1e30; }, "", true},
      {"a fractional count", [](QJsonObject& c) { c["pairs"] = 63.5; }, "", true},
      {"a report on another host", [](QJsonObject& c) { c["report"] = "//host/report.txt"; }, "",
       true},
      {"a program outside the folder",
       [](QJsonObject& c) { c["programs"] = QJsonArray{"add/byte_byte_word/../../x.bas"}; }, "",
       true},
      {"an unknown rule with an escape",
       [&](QJsonObject& c) { failedWith(c, "\x1b[2J", "add/byte_byte_word/report.txt"); }, "",
       true},
      {"nested deeper than any report", nullptr, std::string(std::size_t{8} << 20, '['), true},
      {"a name in the folder with an escape, shown escaped",
       [&](QJsonObject& c) { failedWith(c, "high-bits-lost", "add/byte_byte_word/r\x1b[2J.txt"); },
       "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path copy = folder.Path() / "copy";
    fs::remove_all(copy);
    fs::copy(folder.Path() / "first", copy, fs::copy_options::recursive);
    const fs::path file = copy / "add" / "byte_byte_word" / "combination.json";
    if (c.edit) {
      QJsonObject edited = good;
      c.edit(edited);
      WriteText(file, QJsonDocument(edited).toJson(QJsonDocument::Compact).toStdString());
    } else {
      WriteText(file, c.text);
    }
    const ProgramResult again = Campaign(folder, OneCombination({"--keep", "copy"}));
    EXPECT_EQ(again.err.find("already reported") == std::string::npos, c.runsAgain) << again.err;
    EXPECT_EQ(again.exitCode, c.runsAgain ? 0 : 1) << again.err;
    EXPECT_EQ(again.out.find('\x1b'), std::string::npos) << again.out;
    EXPECT_EQ(again.err.find('\x1b'), std::string::npos) << again.err;
    if (!c.runsAgain) {
      EXPECT_NE(again.out.find("r\\x1B[2J.txt"), std::string::npos) << again.out;
    }
    const HtmlReport html = ParseHtml(copy / "campaign.html");
    for (const std::string& link : html.links) {
      EXPECT_FALSE(link.starts_with("//")) << link;
      EXPECT_EQ(link.find(".."), std::string::npos) << link;
    }
#if !defined(EXPRGEN_TESTS_SANITIZED)
    EXPECT_LT(again.maxResidentKiB, 200 * 1024);
#endif
  }
}

// A campaign's folder is its own: one another user may change is refused
// before a file is written (a link planted as campaign.html would be
// followed), and one campaign at a time works in it.
TEST(ExprgenCampaign, AFolderAnotherUserMayChangeOrAnotherCampaignHoldsIsRefused) {
  {
    TempFolder folder;
    const fs::path night = folder.Path() / "night";
    fs::create_directory(night);
    const fs::path target = folder.Path() / "precious.txt";
    WriteText(target, "precious\n");
    fs::create_symlink(target, night / "campaign.html");
    fs::permissions(night, fs::perms(0777));
    const ProgramResult result = Campaign(folder, OneCombination({"--keep", "night"}));
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find("for a campaign: others may write to it (mode 0777)"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(ReadText(target), "precious\n");
    EXPECT_FALSE(fs::exists(night / "add"));
  }
  TempFolder folder;
  ProgramResult first;
  std::thread running([&] {
    first = Campaign(
        folder, OneCombination({"--build", "sleep 30", "--step-timeout", "10", "--keep", "night"}));
  });
  const fs::path log = folder.Path() / "night" / "add" / "byte_byte_word" / "program.build.log";
  for (int i = 0; i < 3000 && !fs::exists(log); ++i) std::this_thread::sleep_for(10ms);
  const ProgramResult second = Campaign(folder, OneCombination({"--keep", "night"}));
  const pid_t pid = support::LockHolder(folder.Path() / "night");
  if (pid > 0) ::kill(pid, SIGINT);
  running.join();
  EXPECT_EQ(second.exitCode, 2) << second.err;
  EXPECT_NE(second.err.find(": it is in use by process " + std::to_string(pid) + " (" +
                            EXPRGEN_BINARY + " campaign "),
            std::string::npos)
      << second.err;
  EXPECT_EQ(first.exitCode, 130) << first.err;
}

// A campaign stopped by its own files (here a load that took the name of
// the combination's report) says so: it was not interrupted, and it ran.
TEST(ExprgenCampaign, ACampaignStoppedByAWriteErrorSaysWhy) {
  TempFolder folder;
  Args args = OneCombination({"--keep", "night"});
  args.insert(args.end(), {"--load", "mkdir combination.json"});
  const ProgramResult result = Campaign(folder, args);
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_NE(result.err.find("/combination.json: Is a directory.\n"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("exprgen: stopped by the error above; the same command on "),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("interrupted"), std::string::npos) << result.err;
}

TEST(ExprgenCampaign, UsageErrorsRunNothing) {
  struct Case {
    Args args;
    std::string message;
  };
  const Case cases[] = {
      {{"--language", "c"}, "--keep is required"},
      {{"--language", "c", "--types1", "float", "--keep", "k"}, "float is not offered for C"},
      {{"--language", "c", "--ops", "+,%", "--keep", "k"}, "'%' is not an operator"},
      {{"--load", "x", "--port", "/dev/null", "--jobs", "2", "--keep", "k"},
       "one serial port serves one"},
      {{"--keep", "k"}, "campaign needs --load"},
      {{"--language", "c", "--targets", "z80,pdp11", "--keep", "k"},
       "--targets: no target is called 'pdp11'"},
      {{"--language", "c", "--targets", "z80,z80", "--keep", "k"}, "--targets: z80 is named twice"},
      {{"--language", "c", "--shard", "4/3", "--keep", "k"},
       "--shard: 4/3 is not a shard K/N: whole numbers, 1 <= K <= N <= 100000, e.g. 2/3"},
      {{"--language", "c", "--shard", "0/3", "--keep", "k"}, "0/3 is not a shard K/N"},
      {{"--language", "c", "--shard", "two", "--keep", "k"}, "two is not a shard K/N"},
      {{"merge", "--keep", "k"}, "DIR is required"},
      {{"merge", "a", "b"}, "--keep is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempFolder folder;
    const ProgramResult result = Campaign(folder, c.args);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(folder.Path() / "k" / "campaign.json"));
  }
}

// --list says what a campaign, or one shard of it, would run, numbered by
// place in the matrix, and runs, builds and writes nothing.
TEST(ExprgenCampaign, ListPrintsTheCombinationsTheirPartsAndTheTimeAndWritesNothing) {
  TempFolder folder;
  const Args matrix = {"--language", "c",        "--cpu",      "z80",      "--ops",
                       "+,//",       "--types1", "byte,sword", "--types2", "sbyte",
                       "--results",  "word",     "--jobs",     "2"};
  const auto with = [&matrix](Args more) {
    more.insert(more.begin(), matrix.begin(), matrix.end());
    return more;
  };
  const ProgramResult whole = Campaign(folder, with({"--list", "--keep", "night"}));
  EXPECT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(whole.err, "");
  EXPECT_TRUE(QString::fromStdString(whole.out).contains(QRegularExpression(
      "^1 byte \\+ sbyte -> word: 1 part, 72 pairs, about \\d+ s\n"
      "2 sword \\+ sbyte -> word: 1 part, 189 pairs, about \\d+ s\n"
      "3 byte // sbyte -> word: 1 part, 72 pairs, about \\d+ s\n"
      "4 sword // sbyte -> word: 1 part, 189 pairs, about \\d+ s\n"
      "5 byte \\+ sbyte -> word, table form: 1 part, 72 pairs, about \\d+ s\n"
      "6 sword \\+ sbyte -> word, table form: 1 part, 189 pairs, about \\d+ s\n"
      "7 byte // sbyte -> word, table form: 1 part, 72 pairs, about \\d+ s\n"
      "8 sword // sbyte -> word, table form: 1 part, 189 pairs, about \\d+ s\n"
      "unrolled form: 4 combinations, 522 pairs in 4 programs, about \\d+ s with "
      "2 jobs\n"
      "table form: 4 combinations, 522 pairs in 4 programs, about \\d+ s with 2 "
      "jobs\n"
      "8 combinations, 1,044 pairs in 8 programs, about \\d+ s with 2 jobs\n$")))
      << whole.out;
  // A shard's are the matrix's second and fourth; a split of the pairs,
  // more parts.
  const ProgramResult shard = Campaign(folder, with({"--list", "--shard", "2/2", "--split", "50"}));
  EXPECT_EQ(shard.exitCode, 0) << shard.err;
  EXPECT_TRUE(QString::fromStdString(shard.out).contains(QRegularExpression(
      "^shard 2/2: 4 of the matrix's 8 combinations\n"
      "2 sword \\+ sbyte -> word: 4 parts, 189 pairs, about \\d+ s\n"
      "4 sword // sbyte -> word: 4 parts, 189 pairs, about \\d+ s\n"
      "6 sword \\+ sbyte -> word, table form: 4 parts, 189 pairs, about \\d+ s\n"
      "8 sword // sbyte -> word, table form: 4 parts, 189 pairs, about \\d+ s\n"
      "unrolled form: 2 combinations, 378 pairs in 8 programs, about \\d+ s with "
      "2 jobs\n"
      "table form: 2 combinations, 378 pairs in 8 programs, about \\d+ s with 2 "
      "jobs\n"
      "4 combinations, 756 pairs in 16 programs, about \\d+ s with 2 jobs\n$")))
      << shard.out;
  EXPECT_TRUE(fs::is_empty(folder.Path()));
}

// A tiny matrix run whole, in both forms, and as three shards merged: the same
// campaign.json but for the times, the same HTML, and every link of the
// merged HTML reaching its file.  A shard's folder goes on as any
// campaign's; shards of another campaign are refused.
TEST(ExprgenCampaign, ShardsMergedAreTheCampaignRunWholeButForTheTimes) {
  TempFolder folder;
  const Args matrix = {"--language", "c",        "--cpu",  "z80",      "--ops",
                       "+,-",        "--types1", "byte",   "--types2", "byte,sbyte",
                       "--results",  "word",     "--jobs", "1"};
  const auto with = [&matrix](Args more) {
    more.insert(more.begin(), matrix.begin(), matrix.end());
    return more;
  };
  const ProgramResult whole = Campaign(folder, with({"--keep", "whole"}));
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  for (const char* shard : {"1/3", "2/3", "3/3"}) {
    const std::string name = std::string("shard-") + shard[0];
    const ProgramResult result = Campaign(folder, with({"--shard", shard, "--keep", name}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const QJsonObject json = ParseJson(ReadText(folder.Path() / name / "campaign.json"));
    EXPECT_EQ(json["shard"].toObject()["index"].toInt(), shard[0] - '0');
    EXPECT_EQ(json["shard"].toObject()["count"].toInt(), 3);
  }
  // A shard's folder resumes as any campaign's.
  const ProgramResult again = Campaign(folder, with({"--shard", "1/3", "--keep", "shard-1"}));
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.err.find("exprgen: 3 combinations (shard 1/3 of 8) in "), std::string::npos)
      << again.err;
  EXPECT_NE(again.err.find("3 already reported"), std::string::npos) << again.err;

  const ProgramResult merged = Campaign(
      folder, {"merge", "--keep", "merged", "shard-3", "shard-1", "shard-2", "--junit", "m.xml"});
  EXPECT_EQ(merged.exitCode, 0) << merged.err;
  EXPECT_NE(merged.err.find("exprgen: 3 shards, 8 combinations, merged in "), std::string::npos)
      << merged.err;
  EXPECT_NE(merged.out.find("combinations 8, passed 8, failed 0"), std::string::npos) << merged.out;
  EXPECT_NE(ReadText(folder.Path() / "m.xml").find("tests=\"8\" failures=\"0\""),
            std::string::npos);

  for (const char* report : {"campaign.json", "campaign.html"}) {
    EXPECT_EQ(Timeless(folder.Path(), "merged", report), Timeless(folder.Path(), "whole", report))
        << report;
  }
  ExpectReportsAgree(folder.Path() / "merged", 8);

  // The merged folder is a campaign's: the whole campaign on it runs nothing.
  const ProgramResult onMerged = Campaign(folder, with({"--keep", "merged"}));
  EXPECT_EQ(onMerged.exitCode, 0) << onMerged.err;
  EXPECT_NE(onMerged.err.find("8 already reported"), std::string::npos) << onMerged.err;

  // Shards of another campaign are refused, nothing written.
  const ProgramResult other =
      Campaign(folder, with({"--shard", "3/3", "--pattern", "sweep", "--from1", "1", "--to1", "2",
                             "--from2", "1", "--to2", "2", "--keep", "other-3"}));
  ASSERT_EQ(other.exitCode, 0) << other.err;
  const ProgramResult refused =
      Campaign(folder, {"merge", "--keep", "refused", "shard-1", "shard-2", "other-3"});
  EXPECT_EQ(refused.exitCode, 2) << refused.err;
  EXPECT_NE(refused.err.find("exprgen: the shards were made from different parameters: the "
                             "pattern is 'boundary' in shard-1 but 'sweep' in other-3"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(folder.Path() / "refused"));
}

}  // namespace
}  // namespace exprgen
