/*
 * Runs a list of combinations of types, operator and form, each in its own folder below the
 * campaign's, and keeps one result for each. Campaign locks the folder, takes over earlier reports
 * that still match, hands out jobs through Next and turns each ended job into a stored report in
 * Finished. CampaignDriver calls the two from Pump to keep up to a set number of loops going. The
 * results, the under-way marks and the plan's combinations share one index. Summary, the exit code
 * and the written reports are all derived from the results, so a combination without one counts as
 * not run.
 */
#include "campaign/campaign.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "campaign/campaign_report.h"
#include "checker/check_report.h"
#include "checker/explanations.h"
#include "checker/failure_program.h"
#include "files/private_folder.h"
#include "files/read_file.h"
#include "files/replacement_file.h"
#include "generator/error.h"
#include "generator/program_form.h"
#include "generator/target.h"
#include "runner/outcome.h"
#include "runner/parts.h"
#include "runner/run_report.h"
#include "runner/time_left.h"
#include "settings/parameter_view.h"
#include "settings/settings.h"

namespace exprgen::campaign {
namespace {

namespace fs = std::filesystem;

// This file marks a combination as finished: Done writes it, the resuming constructor and
// ReportsInFolder read it, and Next removes it before a new run.
constexpr const char* kCombinationFile = "combination.json";
constexpr const char* kFailuresFolder = "failures";
// A program of failures takes every pair that did not plainly pass: a pair
// lost to a crash is as worth running alone as a wrong one.
constexpr unsigned kFailuresChoice =
    checker::kChooseFailed | checker::kChooseCorrupt | checker::kChooseMissing;

// A combination's report is a few kilobytes, most of it its parts' names:
// this holds hundreds of thousands of parts.  Anything larger, or anything
// but a regular file (a FIFO would never end), is no report of ours.
constexpr std::uint64_t kMaxCombinationBytes = std::uint64_t{16} << 20;

// A file that is absent, too large or not regular gives nullopt, which callers treat as no report
// at all.
std::optional<std::string> ReadCombinationFile(const fs::path& path) {
  files::RegularFileRead read = files::ReadRegularFile(path, kMaxCombinationBytes);
  if (read.failure != files::RegularFileRead::Failure::None) return std::nullopt;
  return std::move(read.bytes);
}

std::string WithoutLastLineEnd(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The program of the combination's failures, with the parameters its parts'
// programs state: a name relative to the campaign's folder, or empty when
// no pair qualifies.
std::string WriteFailuresProgram(const runner::RunResult& run, const fs::path& campaignFolder,
                                 const std::string& folder, const std::string& lineEnd) {
  // The first part with a qualifying pair supplies the parameters and flags, and later parts add
  // only their pairs. It stays empty while no part has one, which is how the function knows there
  // is nothing to write.
  std::optional<checker::ListedProgram> listed;
  for (const runner::PartResult& part : run.parts) {
    if (!part.check || !part.check->parameters) continue;
    try {
      checker::ListedProgram more = checker::ProgramOfPairs(
          *part.check->parameters, part.check->pairOutcomes, kFailuresChoice);
      if (!listed) {
        listed = std::move(more);
      } else {
        listed->pairs.insert(listed->pairs.end(), more.pairs.begin(), more.pairs.end());
      }
    } catch (const AppError&) {
      // No pair of this part qualifies.
    }
  }
  if (!listed) return {};
  // Made only once there are pairs to write, so a combination without any gets no empty folder.
  if (const int error = files::MakeFolders(campaignFolder / folder / kFailuresFolder)) {
    throw FileSystemError("Unable to make the folder " +
                          (campaignFolder / folder / kFailuresFolder).string() + ": " +
                          std::strerror(error));
  }
  ParameterValues values;
  for (const auto& [param, text] : listed->texts) values.SetText(param, text);
  for (const auto& [flag, checked] : listed->flags) values.SetChecked(flag, checked);
  const runner::PartsWritten written = runner::WriteParts(
      values, campaignFolder / folder / kFailuresFolder, lineEnd, {}, listed->pairs);
  if (written.programs.empty()) return {};
  return folder + "/" + kFailuresFolder + "/" + written.programs.front();
}

// The steps as a combination's record writes them: each name with the
// separator its line has always had ("load" and its words, "input " and
// the text), so that reports written before still count.
ParameterRecord StepRecord(const CampaignPlan& plan) {
  // The constructor compares this text, inside RunParametersOf, for equality with the one stored
  // in a report. Any change of spelling here makes earlier reports differ, and their combinations
  // run again.
  const runner::RunPlan& steps = plan.steps;
  // Brackets keep the word boundaries: the two words a and b become " [a] [b]", the single word "a
  // b" becomes " [a b]".
  const auto words = [](const std::vector<std::string>& list) {
    std::string joined;
    for (const std::string& word : list) joined += " [" + word + "]";
    return joined;
  };
  // A duration that was not given is "-", which keeps it apart from a given duration of 0.
  const auto ticks = [](const std::optional<runner::Clock::duration>& duration) {
    return duration ? std::to_string(duration->count()) : std::string("-");
  };
  return {
      {"build", steps.build ? words(steps.build->Words()) : std::string(" -")},
      {"load", words(steps.load.Words())},
      {"input", " " + steps.loadInput},
      {"capture", " " + std::to_string(static_cast<int>(steps.capture.kind)) + " [" +
                      steps.capture.file + "] [" + steps.capture.port + "] " +
                      std::to_string(steps.capture.baud)},
      {"times", " " + ticks(steps.idle) + " " + ticks(steps.timeout) + " " +
                    std::to_string(steps.stepTimeout.count())},
      {"strict", std::string(" ") + (steps.check.strict ? "1" : "0")},
      {"line end", " " + std::to_string(plan.lineEnd.size())},
  };
}

bool IsMatrixParam(Param param) {
  return param == Param::Operand1Type || param == Param::Operand2Type ||
         param == Param::ResultType || param == Param::Operator;
}

// Describes what all combinations of the campaign have in common, so the types and the operator,
// which vary between them, are left out. RunParametersOf is the counterpart for a single
// combination.
ParameterRecord RecordOf(const CampaignPlan& plan) {
  ParameterRecord record;
  // The loop covers the codes from 0 to PairsPerProgram. A parameter outside that range has to be
  // added by hand, as LiteralOperand is below.
  for (int code = 0; code <= static_cast<int>(Param::PairsPerProgram); ++code) {
    const auto param = static_cast<Param>(code);
    if (IsMatrixParam(param)) continue;
    // A whole range has different bounds for each type, so the word "whole" stands in for them.
    // With only wholeRange1 set, Start1 and End1 read "whole" while Start2 and End2 keep their own
    // text.
    const bool whole1 = param == Param::Start1 || param == Param::End1;
    const bool whole2 = param == Param::Start2 || param == Param::End2;
    record.emplace_back(std::string(ParameterName(param)),
                        (whole1 && plan.wholeRange1) || (whole2 && plan.wholeRange2)
                            ? std::string("whole")
                            : plan.parameters.TextOf(param));
  }
  // Named only when asked, so that shards and folders from before it match.
  if (const std::string& literal = plan.parameters.TextOf(Param::LiteralOperand);
      !literal.empty() && literal != "none")
    record.emplace_back(std::string(ParameterName(Param::LiteralOperand)), literal);
  for (int code = 0; code <= static_cast<int>(Flag::VolatileOperands); ++code) {
    const auto flag = static_cast<Flag>(code);
    record.emplace_back(std::string(SettingsKeyOf(flag)),
                        plan.parameters.IsChecked(flag) ? "1" : "0");
  }
  // Taken by copy, since the value is trimmed and then moved. One leading space goes, so " -" is
  // recorded as "-".
  for (auto [step, value] : StepRecord(plan)) {
    // The separator is the combination's line's, not the value's.
    if (value.starts_with(' ')) value.erase(0, 1);
    record.emplace_back(std::move(step), std::move(value));
  }
  return record;
}

}  // namespace

std::string_view VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::NotRun:
      return "not run";
    case Verdict::Pass:
      return "pass";
    case Verdict::Fail:
      return "fail";
    case Verdict::NotBuilt:
      return "not built";
    case Verdict::NotLoaded:
      return "not loaded";
  }
  return "not run";
}

// Gives a note only where the outcome adds something to the verdict: the names listed here, and an
// empty outcome, yield nothing.
std::string_view CombinationResult::OutcomeNote() const {
  if (outcome.empty() || outcome == "pass" || outcome == "wrong-value" ||
      outcome == "could-not-run" || outcome == "stopped" || outcome == "not-run") {
    return {};
  }
  return outcome;
}

// Relies on ResultOf having sorted the explanations with the largest count first. A tie goes to
// the explanation: 5 unexplained against 5 explained gives the rule's id, 6 against 5 gives
// "unexplained".
std::string CombinationResult::LeadingExplanation() const {
  if (Failures() == 0) return {};
  if (explanations.empty() || unexplained > explanations.front().second) return "unexplained";
  return explanations.front().first;
}

// Adds the parts of a run up into one result. A part that failed to build or load decides the
// verdict first, then an error of the run as a whole, and only then whether every part passed.
CombinationResult ResultOf(const Combination& combination, const std::string& folder,
                           const runner::RunResult& run) {
  CombinationResult result;
  result.combination = combination;
  result.folder = folder;
  result.report = folder + "/report.txt";
  result.seconds = run.seconds;
  // Indexed like kExplanationRules, as are the counts in each part's summary and the bits of a
  // failure's explanations.
  std::array<std::uint64_t, checker::kExplanationCount> explained{};
  bool failed = false;
  for (const runner::PartResult& part : run.parts) {
    // Program and capture are both added before any part is skipped, so the two lists stay the
    // same length and entry i of each belongs to part i.
    result.programs.push_back(folder + "/" + part.program);
    // A capture file is always a name inside the part's work folder.
    result.captures.push_back(part.capture.file.empty() ? std::string()
                                                        : folder + "/" + part.capture.file);
    // The first part that failed to build or load sets the verdict and its error text. Later parts
    // cannot replace them.
    if (result.verdict == Verdict::NotRun) {
      if (part.status == runner::PartStatus::BuildFailed) result.verdict = Verdict::NotBuilt;
      if (part.status == runner::PartStatus::LoadFailed) result.verdict = Verdict::NotLoaded;
      if (result.verdict != Verdict::NotRun)
        result.error = WithoutLastLineEnd(runner::StatusLine(part, run.parts.size()));
    }
    // The outcome comes from the first part that did not pass, whatever the verdict. When part 1
    // has wrong values and part 2 does not build, the verdict is NotBuilt but the outcome is that
    // of part 1.
    if (result.outcome.empty() && part.status != runner::PartStatus::Passed) {
      const runner::PartOutcome outcome = runner::OutcomeOf(part);
      result.outcome = runner::OutcomeName(outcome.outcome);
      result.outcomeQuote = outcome.quote;
    }
    failed = failed || part.status != runner::PartStatus::Passed;
    if (!part.check) continue;
    const checker::Summary& summary = part.check->summary;
    result.pairs += summary.pairs;
    result.passed += summary.passed;
    result.failed += summary.failed;
    result.corrupt += summary.corrupt;
    result.unreadable += summary.unreadable;
    result.missing += summary.missing;
    result.wrapped += summary.wrapped;
    result.unexplained += summary.unexplained;
    for (std::size_t i = 0; i < explained.size(); ++i) explained[i] += summary.explained[i];
    for (const checker::Failure& failure : part.check->failures) {
      // A wrapped pair is listed as wrong even when its outcome is neither Failed nor Corrupt.
      // Failures passed over here still count in the sums, which come from the summary.
      const bool wrong = failure.outcome == checker::LineOutcome::Failed ||
                         failure.outcome == checker::LineOutcome::Corrupt || failure.wrapped;
      if (!failure.readable || !wrong) continue;
      // The cap bounds the size of the report. Pairs beyond it are only counted, so a reader can
      // tell that the list is cut.
      if (result.failingPairs.size() == kFailingPairsKept) {
        ++result.failingPairsNotKept;
        continue;
      }
      FailingPair pair{failure.operand1, failure.operand2, failure.expected, failure.actual, {}};
      // Bit i stands for rule i: a mask of 5 names rules 0 and 2.
      for (std::size_t i = 0; i < checker::kExplanationCount; ++i) {
        if (failure.explanations & (1u << i))
          pair.explanations.emplace_back(checker::kExplanationRules[i].id);
      }
      result.failingPairs.push_back(std::move(pair));
    }
  }
  for (std::size_t i = 0; i < explained.size(); ++i) {
    if (explained[i] > 0)
      result.explanations.emplace_back(checker::kExplanationRules[i].id, explained[i]);
  }
  // Stable, so that rules with equal counts keep the order of kExplanationRules and the same run
  // gives the same report.
  std::stable_sort(result.explanations.begin(), result.explanations.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  // An error of the run that no part accounts for counts as NotBuilt, so it ranks as a failed step
  // and not as a failed check.
  if (!run.error.empty() && result.verdict == Verdict::NotRun) {
    result.verdict = Verdict::NotBuilt;
    result.error = run.error;
  }
  // A run without parts is a Fail: nothing was checked, so nothing may count as passed.
  if (result.verdict == Verdict::NotRun)
    result.verdict = failed || run.parts.empty() ? Verdict::Fail : Verdict::Pass;
  if (result.outcome.empty() && result.verdict == Verdict::Pass) result.outcome = "pass";
  return result;
}

// Shared by both constructors. The folder has to exist before its privacy can be examined, and
// both come before the lock.
void Campaign::Open() {
  if (const int error = files::MakeFolders(plan_.folder)) {
    throw FileSystemError("Unable to make the folder " + plan_.folder.string() + ": " +
                          std::strerror(error));
  }
  // Another user's links or programs planted there would be followed and built.
  if (const std::string why = files::WhyNotPrivate(plan_.folder); !why.empty()) {
    throw FileSystemError("Unable to use " + plan_.folder.string() + " for a campaign: " + why +
                          "; a campaign works only in a folder no other user may change");
  }
  // Held in a member, so it outlasts this call. The resuming constructor reads earlier reports
  // only after this point, when the folder is already locked.
  lock_.emplace(plan_.folder);
  // A matrix or record that came with the plan is kept; only a missing one is derived from the
  // plan's own combinations.
  if (plan_.matrix.combinations == 0) plan_.matrix = AxesOf(plan_.combinations);
  if (plan_.record.empty()) plan_.record = RecordOf(plan_);
  underWay_.resize(plan_.combinations.size());
}

// Presents results obtained elsewhere. Since ranElsewhere_ is set, Next hands out no job, and the
// object serves for summaries and reports.
Campaign::Campaign(CampaignPlan plan, std::vector<std::optional<CombinationResult>> results,
                   CampaignTimes times)
    : plan_(std::move(plan)), results_(std::move(results)), ranElsewhere_(std::move(times)) {
  // Summary and Pending walk this list, so it gets one entry for each combination: missing ones
  // become empty, which counts as not run, and surplus ones are dropped.
  results_.resize(plan_.combinations.size());
  Open();
}

// Resumes a campaign: a combination whose stored report still matches this plan keeps its result
// and is not run again.
Campaign::Campaign(CampaignPlan plan) : plan_(std::move(plan)) {
  Open();
  results_.resize(plan_.combinations.size());
  // With again set all results stay empty, so every combination runs, and Next removes each old
  // report when its turn comes.
  if (plan_.again) return;
  for (std::size_t i = 0; i < plan_.combinations.size(); ++i) {
    const std::string folder = FolderOf(plan_.combinations[i]);
    const std::optional<std::string> text =
        ReadCombinationFile(plan_.folder / folder / kCombinationFile);
    if (!text) continue;
    try {
      CombinationResult result = ReadCombinationJson(*text);
      // Only a report of this very combination, where this campaign puts it.
      if (result.combination != plan_.combinations[i] || result.folder != folder) continue;
      // A failed build or load says nothing about the values, so such a report is not taken over
      // even when its parameters match.
      const bool noVerdict =
          result.verdict == Verdict::NotBuilt || result.verdict == Verdict::NotLoaded;
      // Counts reports that belong to this combination but are run again: other parameters, no
      // verdict, or a Fail with rerunFailed set. Foreign and torn files are not counted.
      if (result.runParameters != RunParametersOf(i) || noVerdict ||
          (plan_.rerunFailed && result.verdict == Verdict::Fail)) {
        ++replaced_;
        continue;
      }
      results_[i] = std::move(result);
      ++doneBefore_;
    } catch (const AppError&) {
      // A torn or foreign file: the combination runs again.
    }
  }
}

// A combination whose run was stopped counts here again, since Finished clears its mark and stores
// no result, although next_ has already moved past it.
std::size_t Campaign::Pending() const {
  std::size_t pending = 0;
  for (std::size_t i = 0; i < results_.size(); ++i) pending += !results_[i] && !underWay_[i];
  return pending;
}

// Prepares the next combination without a result and returns its loop, not yet started. Gives
// nullopt once the campaign is stopped, the list is used up or the results came from elsewhere.
// The caller starts the loop and passes the job to Finished when it ends.
std::optional<CampaignJob> Campaign::Next(runner::RunHost& host, runner::RunObserver& observer) {
  if (ranElsewhere_) return std::nullopt;
  while (!stopped_ && next_ < plan_.combinations.size()) {
    // Advanced before anything below can skip or throw, so no index is handed out twice.
    const std::size_t index = next_++;
    if (results_[index]) continue;
    const Combination& combination = plan_.combinations[index];
    const std::string folder = FolderOf(combination);
    const fs::path path = plan_.folder / folder;
    std::error_code ignored;
    // A report left by an earlier campaign would outlive this one's stop,
    // and its program of failures would stand beside a run that passes.
    fs::remove(path / kCombinationFile, ignored);
    fs::remove_all(path / kFailuresFolder, ignored);
    // A copy, because SetCombination changes it and the plan's parameters serve every later
    // combination.
    ParameterValues values = plan_.parameters;
    SetCombination(values, combination, plan_.wholeRange1, plan_.wholeRange2);
    runner::PartsWritten written;
    try {
      if (const int error = files::MakeFolders(path)) {
        throw FileSystemError("Unable to make the folder " + path.string() + ": " +
                              std::strerror(error));
      }
      written = runner::WriteParts(values, path, plan_.lineEnd);
    } catch (const std::exception& error) {
      // Programs that cannot be written cost only this combination: it is stored as NotBuilt with
      // the reason, and the loop moves on to the next.
      CombinationResult result;
      result.combination = combination;
      result.folder = folder;
      result.verdict = Verdict::NotBuilt;
      const auto* app = dynamic_cast<const AppError*>(&error);
      result.error = ReportText(app ? app->Message() : std::string(error.what()));
      result.runParameters = RunParametersOf(index);
      // Outside the try block, so an exception from storing the report leaves Next. Pump catches
      // it there and stops the campaign.
      Done(index, std::move(result));
      continue;
    }
    // The campaign's time starts with its first job, not with its construction. Setting lastEnd_
    // too makes the elapsed time 0 until a job ends. If every report was taken over, began_ stays
    // empty.
    if (!began_) {
      began_ = std::chrono::steady_clock::now();
      lastEnd_ = *began_;
      startedAt_ = checker::CheckTimeText(std::time(nullptr));
    }
    // The plan's steps are the same for every combination; only the folder and the programs are
    // filled in here.
    runner::RunPlan run = plan_.steps;
    run.folder = path;
    run.programs = std::move(written.programs);
    underWay_[index] = true;
    return CampaignJob{index, std::make_unique<runner::RunLoop>(std::move(run), host, observer),
                       runner::LeftOutLine(written)};
  }
  return std::nullopt;
}

// Takes a job whose loop has ended, stores its result and writes its report. An exception leaves
// the combination without a result if the report could not be stored.
void Campaign::Finished(const CampaignJob& job) {
  underWay_[job.index] = false;
  lastEnd_ = std::chrono::steady_clock::now();
  endedAt_ = checker::CheckTimeText(std::time(nullptr));
  const runner::RunResult& run = job.loop->Result();
  // A stopped run leaves no result. Next has already tried to remove the earlier report, so a
  // later campaign finds none to take over and runs the combination again.
  if (run.stopped) return;
  const Combination& combination = plan_.combinations[job.index];
  CombinationResult result = ResultOf(combination, FolderOf(combination), run);
  result.runParameters = RunParametersOf(job.index);
  // Done before the result is stored, because the program's name goes into the report. A failure
  // here only fills the error text; the verdict and the counts are kept.
  if (result.Failures() > 0) {
    try {
      result.failuresProgram =
          WriteFailuresProgram(run, plan_.folder, result.folder, plan_.lineEnd);
    } catch (const std::exception& error) {
      const auto* app = dynamic_cast<const AppError*>(&error);
      result.error =
          "no program of failures: " + ReportText(app ? app->Message() : std::string(error.what()));
    }
  }
  Done(job.index, std::move(result));
}

// Rewrites the stored report, so that the file and the result in memory both name the folder. A
// combination without a result is left alone.
void Campaign::SetReproducer(std::size_t index, std::string folder) {
  if (!results_[index]) return;
  results_[index]->reproducer = std::move(folder);
  files::WriteFileWhole(plan_.folder / results_[index]->folder / kCombinationFile,
                        CombinationJson(*results_[index]) + "\n");
}

void Campaign::Done(std::size_t index, CombinationResult result) {
  // The file comes first: if writing it throws, the result stays empty and the combination counts
  // as not run, in step with the disk.
  files::WriteFileWhole(plan_.folder / result.folder / kCombinationFile,
                        CombinationJson(result) + "\n");
  results_[index] = std::move(result);
}

// The full text of what one combination runs with, compared as a whole with the text in a stored
// report. Unlike RecordOf it holds the combination's own types and operator, as SetCombination put
// them in.
std::string Campaign::RunParametersOf(std::size_t index) const {
  ParameterValues values = plan_.parameters;
  SetCombination(values, plan_.combinations[index], plan_.wholeRange1, plan_.wholeRange2);
  // By name: a report made before the parameters were reordered (or named
  // by their positions, as before) is no report of this run.
  std::string text;
  for (int param = 0; param <= static_cast<int>(Param::PairsPerProgram); ++param) {
    text += "param " + std::string(ParameterName(static_cast<Param>(param))) + " " +
            values.TextOf(static_cast<Param>(param)) + "\n";
  }
  // Named only when asked: a report from before it, or without it, is of
  // the same run.
  if (const std::string& literal = values.TextOf(Param::LiteralOperand);
      !literal.empty() && literal != "none")
    text += "param " + std::string(ParameterName(Param::LiteralOperand)) + " " + literal + "\n";
  for (int flag = 0; flag <= static_cast<int>(Flag::VolatileOperands); ++flag) {
    text += "flag " + std::string(SettingsKeyOf(static_cast<Flag>(flag))) + " " +
            (values.IsChecked(static_cast<Flag>(flag)) ? "1" : "0") + "\n";
  }
  for (const auto& [step, value] : StepRecord(plan_)) text += step + value + "\n";
  return text;
}

CampaignSummary Campaign::Summary() const {
  CampaignSummary summary;
  summary.combinations = results_.size();
  // Times measured here come first, then those handed to the constructor. If neither exists, as
  // when every report was taken over, the summary's times keep their defaults.
  if (began_) {
    summary.seconds = std::chrono::duration<double>(lastEnd_ - *began_).count();
    summary.started = startedAt_;
    summary.ended = endedAt_;
  } else if (ranElsewhere_) {
    summary.seconds = ranElsewhere_->seconds;
    summary.started = ranElsewhere_->started;
    summary.ended = ranElsewhere_->ended;
  }
  for (const auto& result : results_) {
    if (!result) {
      ++summary.notRun;
      continue;
    }
    // Added before the verdict is looked at, so failures found by parts that ran count even when
    // another part did not build.
    summary.failures += result->Failures();
    switch (result->verdict) {
      case Verdict::Pass:
        ++summary.passed;
        break;
      case Verdict::Fail:
        ++summary.failed;
        break;
      case Verdict::NotBuilt:
        ++summary.notBuilt;
        break;
      case Verdict::NotLoaded:
        ++summary.notLoaded;
        break;
      // A stored result that says NotRun counts the same as an absent one.
      case Verdict::NotRun:
        ++summary.notRun;
        break;
    }
  }
  return summary;
}

void Campaign::WriteReports() const {
  files::WriteFileWhole(plan_.folder / "campaign.json", CampaignJson(*this) + "\n");
  files::WriteFileWhole(plan_.folder / "campaign.html", CampaignHtml(*this));
}

CampaignDriver::CampaignDriver(Campaign& campaign, unsigned jobs, MakeHost makeHost, Bind bind,
                               Ended ended, runner::RunObserver* observer)
    : campaign_(campaign),
      jobs_(std::max(jobs, 1u)),
      makeHost_(std::move(makeHost)),
      bind_(std::move(bind)),
      ended_(std::move(ended)),
      observer_(observer != nullptr ? *observer : silent_) {}

// Collects ended loops and fills free slots, then returns without waiting for the loops it
// started. It has to be called again as they end, or their results are not stored and their slots
// stay taken.
void CampaignDriver::Pump() {
  // Keeps the first error only. Stopping the campaign makes Next hand out nothing more, while
  // loops already running are left to end and be collected.
  const auto fail = [this](const std::exception& error) {
    const auto* app = dynamic_cast<const AppError*>(&error);
    if (!error_) error_ = app ? app->Message() : std::string(error.what());
    campaign_.Stop();
  };
  // Finished loops out, new ones in, until every slot runs or nothing is
  // left: a loop may finish inside its own Start (a command not found).
  for (bool changed = true; changed;) {
    changed = false;
    for (auto slot = slots_.begin(); slot != slots_.end(); ++slot) {
      if (!slot->job.loop->Finished()) continue;
      try {
        campaign_.Finished(slot->job);
      } catch (const std::exception& error) {
        fail(error);
      }
      // Called even when Finished threw, so the receiver hears of every collected job. The slot is
      // still there at this point, since the job lives in it.
      if (ended_) ended_(slot->job);
      // Erasing invalidates the iterator, so the scan breaks off and starts again from the front.
      // Because changed is set, new jobs wait until a scan finds no ended loop.
      slots_.erase(slot);
      changed = true;
      break;
    }
    while (!changed && slots_.size() < jobs_) {
      // Needed before it is known whether a job is left, since Next builds the loop around it. It
      // is dropped again if there is none.
      std::unique_ptr<runner::RunHost> host = makeHost_();
      std::optional<CampaignJob> job;
      try {
        job = campaign_.Next(*host, observer_);
      } catch (const std::exception& error) {
        fail(error);
      }
      // Also empty after an exception from Next, when fail has already stopped the campaign.
      if (!job) break;
      // Bound before Start, because a loop can already finish inside Start.
      if (bind_) bind_(*host, *job->loop);
      // Moving the pointer leaves the host at the same address, so the reference given to Next and
      // to bind_ stays good for as long as the slot exists.
      slots_.push_back({std::move(host), std::move(*job)});
      slots_.back().job.loop->Start();
      changed = true;
    }
  }
}

void CampaignDriver::Stop() {
  // The campaign goes first, so no new job can be handed out while the loops stop. Their slots
  // stay until the next Pump collects them.
  campaign_.Stop();
  for (Slot& slot : slots_) slot.job.loop->Stop();
}

std::string_view Campaign::VerdictText() const {
  switch (ExitCode()) {
    case runner::kRunPassed:
      return "pass";
    case runner::kRunStopped:
      return "incomplete";
    // A failed step and a failed check both read "fail" here; only the exit code tells them apart.
    default:
      return "fail";
  }
}

int Campaign::ExitCode() const {
  const CampaignSummary summary = Summary();
  // As a run's: a step that failed outranks a failed check, since the
  // matrix then has holes.
  if (stopped_ || summary.notRun > 0) return runner::kRunStopped;
  if (summary.notBuilt + summary.notLoaded > 0) return runner::kRunStepFailed;
  if (summary.failed > 0) return runner::kRunFailed;
  return runner::kRunPassed;
}

// Adds up pairs and programs over the combinations, and a time only when every combination that
// would run has measured costs.
CampaignEstimate EstimateCampaign(const ParameterValues& parameters,
                                  const std::vector<Combination>& combinations, bool wholeRange1,
                                  bool wholeRange2) {
  CampaignEstimate estimate;
  estimate.combinations = combinations.size();
  // A language written for a compiler and a device has no target row to ask.
  const Language* language = FindLanguage(parameters.TextOf(Param::Language));
  const TargetRow* target = language != nullptr && language->target == Language::Target::Core
                                ? TargetOfText(parameters.TextOf(Param::Cpu))
                                : nullptr;
  // Every combination's form must have its costs measured for a time to be
  // foretold: a guess for one form would pass as a measure of the whole.
  bool costed = target != nullptr;
  double milliseconds = 0;
  for (const Combination& combination : combinations) {
    ParameterValues values = parameters;
    SetCombination(values, combination, wholeRange1, wholeRange2);
    const RunEstimate run = EstimateOfParameters(values, {});
    if (!run.error.empty()) continue;  // refused before its first pair: nothing to build
    estimate.pairs += run.pairs;
    estimate.programs += run.programs;
    const ProgramForm* form = FormOfText(combination.form);
    // Once costed is false it stays false, as this branch is then taken for each further
    // combination. Pairs and programs are already added above, so they stay complete without a
    // time.
    if (!costed || form == nullptr) {
      costed = false;
      continue;
    }
    // The form holds pointers to members, which pick its two cost columns out of the target's row.
    const double programMs = target->*form->programMs;
    const double pairMs = target->*form->pairMs;
    costed = programMs > 0 || pairMs > 0;
    // For example, 2 programs at 500 ms and 400 pairs at 3 ms add 1000 + 1200 = 2200 ms, or 2.2
    // seconds.
    milliseconds +=
        static_cast<double>(run.programs) * programMs + static_cast<double>(run.pairs) * pairMs;
  }
  if (costed) estimate.seconds = milliseconds / 1000;
  return estimate;
}

std::string EstimateText(const CampaignEstimate& estimate, unsigned jobs) {
  std::string text =
      PairTotalText(estimate.combinations, true) +
      (estimate.combinations == 1 ? " combination, " : " combinations, ") +
      PairTotalText(estimate.pairs, true) + (estimate.pairs == 1 ? " pair in " : " pairs in ") +
      PairTotalText(estimate.programs, true) + (estimate.programs == 1 ? " program" : " programs");
  if (estimate.seconds && estimate.combinations > 0) {
    // Jobs share out whole combinations: more jobs than combinations idle.
    const unsigned busy =
        static_cast<unsigned>(std::min<std::size_t>(std::max(jobs, 1u), estimate.combinations));
    // The time for one job, divided by the jobs that have work, and at least a second. With 90
    // seconds, 3 combinations and 8 jobs, busy is 3 and the text speaks of 30 seconds.
    const double seconds = std::max(1.0, *estimate.seconds / busy);
    text += ", about " +
            runner::RoughTimeText(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(seconds))) +
            (busy == 1 ? std::string(" with 1 job") : " with " + std::to_string(busy) + " jobs");
  }
  return text;
}

// Collects the reports already in a folder without running anything or comparing run parameters,
// so reports of differing runs can stand side by side.
std::vector<CombinationResult> ReportsInFolder(const fs::path& folder) {
  std::vector<CombinationResult> reports;
  std::error_code error;
  // Two levels, the operator's folder and the combination's; links are not
  // followed, as a campaign follows none.
  const auto subfolders = [&error](const fs::path& path) {
    std::vector<fs::path> found;
    // A folder that cannot be opened gives an empty list, not an exception.
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
      if (it->symlink_status(error).type() == fs::file_type::directory) found.push_back(it->path());
    }
    error.clear();
    // Directory order is unspecified; sorting gives the same order of reports each time.
    std::sort(found.begin(), found.end());
    return found;
  };
  for (const fs::path& op : subfolders(folder)) {
    for (const fs::path& combination : subfolders(op)) {
      const std::optional<std::string> text = ReadCombinationFile(combination / kCombinationFile);
      if (!text) continue;
      try {
        CombinationResult result = ReadCombinationJson(*text);
        // The path as found, such as "a/b" for folder b inside a. Both the folder the report names
        // and the one its combination belongs in have to equal it, so a report copied to another
        // place is left out.
        const std::string where = (op.filename() / combination.filename()).generic_string();
        if (result.folder == where && FolderOf(result.combination) == where)
          reports.push_back(std::move(result));
      } catch (const AppError&) {
        // A torn or foreign file shows nothing.
      }
    }
  }
  return reports;
}

}  // namespace exprgen::campaign
