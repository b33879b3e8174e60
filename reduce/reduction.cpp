/*
 * Picks a failing part out of a finished run and builds a folder with a smaller program that still
 * fails, a standalone program, a script and a report. FindFailingPart reads the run's report.json;
 * ReducePart then runs the whole program again, takes the symptom from that run and gives
 * ReducePairs a function that writes and runs one subset per trial. The kept pairs, the faulty
 * pair alone and the standalone program are run afterwards, and what they show gathers in
 * ReportFacts, which must be filled before the report is written. All runs go through the
 * TrialHost. Unusable input throws ReduceError, while a stop or a failure that does not come back
 * is told in the ReduceOutcome.
 */
#include "reduce/reduction.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "checker/checker.h"
#include "checker/explanations.h"
#include "checker/failure_program.h"
#include "files/read_file.h"
#include "files/replacement_file.h"
#include "generator/error.h"
#include "generator/program_form.h"
#include "generator/target.h"
#include "reduce/pair_reduction.h"
#include "reduce/reproducer.h"
#include "runner/outcome.h"
#include "runner/parts.h"
#include "runner/recipe.h"
#include "runner/tool_versions.h"
#include "settings/settings_controls.h"

namespace exprgen::reduce {
namespace {

namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

// 256 MiB, that is 268,435,456 bytes.
constexpr std::uint64_t kReadCap = std::uint64_t{256} << 20;

std::string ReadWhole(const fs::path& path) {
  files::RegularFileRead read = files::ReadRegularFile(path, kReadCap);
  if (read.failure != files::RegularFileRead::Failure::None)
    throw ReduceError("Unable to read " + path.string());
  // The move is spelled out because returning a member of a local would copy it.
  return std::move(read.bytes);
}

}  // namespace

// Works on the outcome's name as a report spells it. The five outcomes are those SymptomOf
// accepts, and the two lists must stay in step: an outcome added only here would let a part be
// chosen that then yields no symptom.
bool IsFinding(std::string_view outcome) {
  using runner::Outcome;
  for (Outcome finding : {Outcome::WrongValue, Outcome::Derailed, Outcome::TargetError,
                          Outcome::TargetHung, Outcome::CompilerError}) {
    if (outcome == runner::OutcomeName(finding)) return true;
  }
  return false;
}

// The path may be a run's folder, its report.json or combination.json, or one part's own report. A
// part number decides before a part report's name does; with neither, the first part whose outcome
// is a finding is taken.
FailingPart FindFailingPart(const fs::path& fromPath, std::optional<std::size_t> partNumber) {
  fs::path from = fromPath;
  std::string partReport;
  std::error_code error;
  if (!fs::is_directory(from, error)) {
    const std::string name = from.filename().string();
    if (name != "report.json" && name != "combination.json") partReport = name;
    // A bare file name has an empty parent, which stands for the current folder.
    from = from.parent_path().empty() ? fs::path(".") : from.parent_path();
  }
  const fs::path reportPath = from / "report.json";
  if (!fs::exists(reportPath, error))
    throw ReduceError(from.string() + " holds no run's report.json");
  // With exceptions turned off, text that is not JSON gives a discarded value, which is no object
  // and so meets the same error as a wrong report.
  const nlohmann::json report = nlohmann::json::parse(ReadWhole(reportPath), nullptr, false);
  if (!report.is_object() || !report.contains("parts") || !report["parts"].is_array())
    throw ReduceError(reportPath.string() + " is no run's report");
  for (const nlohmann::json& part : report["parts"]) {
    if (!part.is_object() || !part.value("program", nlohmann::json()).is_string()) continue;
    const std::string program = part["program"].get<std::string>();
    const std::string outcome = part.value("outcome", std::string());
    // For the name, "program_003.c" is matched by "program_003.report.json".
    const bool named = partNumber ? part.value("part", std::size_t{0}) == *partNumber
                       : !partReport.empty()
                           ? fs::path(program).stem().string() + ".report.json" == partReport
                           : IsFinding(outcome);
    if (!named) continue;
    // Reached only for a part the caller asked for by number or report, since the default choice
    // takes findings alone. Asking for a part that passed is an error rather than a reason to look
    // further.
    if (!IsFinding(outcome)) {
      throw ReduceError("part " + std::to_string(part.value("part", 0)) + " (" + program +
                        ") is no finding to reduce: its outcome is " + outcome);
    }
    // The program must be a plain file name within the run's folder; one with a slash ends the
    // search in the error below.
    if (program.find('/') != std::string::npos) break;
    return {fs::absolute(from), program, outcome};
  }
  throw ReduceError("the run in " + from.string() + " has no failing part to reduce");
}

// For "program_003.c" this is "program_003.reproducer" in the run's folder.
fs::path DefaultReproducerFolder(const FailingPart& failing) {
  return failing.folder / (fs::path(failing.program).stem().string() + ".reproducer");
}

namespace {

// The parameters that write a program of these pairs with the part's header.
ParameterValues ValuesFor(const checker::ProgramParameters& parameters, bool volatileOperands) {
  // ProgramOfPairs wants at least one chosen pair, so a blank one marked as failed stands in. Only
  // the texts and flags of its answer matter as a header: RunPairs hands the real pairs to
  // WriteParts separately.
  checker::ProgramParameters p = parameters;
  p.volatileOperands = volatileOperands;
  checker::PairOutcome any;
  any.status = checker::PairStatus::Failed;
  const checker::ListedProgram listed =
      checker::ProgramOfPairs(p, std::span(&any, 1), checker::kChooseFailed);
  ParameterValues values;
  for (const auto& [param, text] : listed.texts) values.SetText(param, text);
  for (const auto& [flag, checked] : listed.flags) values.SetChecked(flag, checked);
  return values;
}

// One real run of some programs in a folder, on the part's steps.
runner::RunResult RunPrograms(const runner::RunPlan& steps, const fs::path& folder,
                              std::vector<std::string> programs, TrialHost& host) {
  // The steps are copied, so one set serves every run and only folder and programs differ.
  runner::RunPlan plan = steps;
  plan.folder = folder;
  plan.programs = std::move(programs);
  return host.Run(std::move(plan));
}

// The first part's result of a run; it stays at its defaults when the run returned no parts, so
// look at stopped before judging it.
struct Tried {
  runner::PartResult part;
  bool stopped = false;
};

// A program of the pairs, written and run in folder.
Tried RunPairs(const runner::RunPlan& steps, const checker::ProgramParameters& parameters,
               bool volatileOperands, const Pairs& pairs, const fs::path& folder, TrialHost& host) {
  fs::create_directories(folder);
  ParameterValues values = ValuesFor(parameters, volatileOperands);
  const runner::PartsWritten written = runner::WriteParts(values, folder, "\n", {}, pairs);
  runner::RunResult result = RunPrograms(steps, folder, written.programs, host);
  Tried tried;
  tried.stopped = result.stopped;
  if (!result.parts.empty()) tried.part = std::move(result.parts.front());
  return tried;
}

// For people, without the tool's words.
std::string OutcomeWords(runner::Outcome outcome) {
  switch (outcome) {
    case runner::Outcome::Passed:
      return "right";
    case runner::Outcome::WrongValue:
      return "a wrong value";
    case runner::Outcome::Derailed:
      return "printing that goes wrong from this computation on";
    case runner::Outcome::TargetError:
      return "the simulator stopping the program with an error";
    case runner::Outcome::TargetHung:
      return "a program that never ends";
    case runner::Outcome::CompilerError:
      return "a compiler error";
    case runner::Outcome::CouldNotRun:
      return "a step that could not run";
    case runner::Outcome::Stopped:
    case runner::Outcome::NotRun:
      break;
  }
  return "not run";
}

// The printed digits of a pair, and what explains them.
const checker::Failure* FailureOf(const runner::PartResult& part, std::size_t pair) {
  // The pointer leads into the part's own check, so the part must outlive it and stay unchanged.
  // It is null when the pair has no readable failure of its own.
  if (!part.check) return nullptr;
  for (const checker::Failure& f : part.check->failures) {
    if (f.pair == pair && !f.unmatched && f.readable) return &f;
  }
  return nullptr;
}

StepLine BuildLine(const runner::PartResult& part) {
  return {part.build.words, "", ""};
}
StepLine LoadLine(const runner::PartResult& part, const runner::RunPlan& steps) {
  StepLine line{part.load.words, steps.loadInput, ""};
  // Only when the output is taken from the load command does the script have to redirect it; a
  // captured file is written by the program's run itself.
  if (steps.capture.kind == runner::CaptureKind::LoadOutput) line.output = part.stem + ".out";
  return line;
}

std::string PairsText(std::size_t pairs) {
  return std::to_string(pairs) + (pairs == 1 ? " pair" : " pairs");
}

}  // namespace

// A stop during the first run, the run of the kept pairs or the standalone run returns early with
// stopped set and no folder named. A stop or a spent time limit during the search does not: the
// fewest pairs so far go on to the later steps.
ReduceOutcome ReducePart(const ReduceRequest& request, TrialHost& host) {
  ReduceOutcome outcome;
  const FailingPart& failing = request.failing;
  const checker::Program program =
      checker::Program::Parse(ReadWhole(failing.folder / failing.program));
  const checker::ProgramParameters& parameters = program.Parameters();
  const TargetRow* target = FindTarget(parameters.cpu);
  if (parameters.language != "c" || target == nullptr) {
    throw ReduceError(failing.program +
                      " is no C program for a known core: only a core's recipe can be run again");
  }
  Pairs pairs;
  // The positions in this list are the indices that the search, the symptom and Shows speak of, so
  // its order must stay that of the program.
  for (std::size_t i = 0; i < program.PairCount(); ++i)
    pairs.emplace_back(program.Pair(i).operand1, program.Pair(i).operand2);

  runner::RunPlan steps;
  const runner::Recipe recipe = runner::RecipeFor(*target);
  runner::StepTexts texts;
  texts.build = recipe.build;
  texts.load = recipe.load;
  texts.loadInput = recipe.loadInput;
  if (!recipe.captureFile.empty())
    texts.capture = {runner::CaptureKind::File, recipe.captureFile, "", 0};
  runner::SetSteps(steps, texts, {"build", "load", "capture file", "no load command"});
  steps.versions = runner::VersionsOf(recipe, true, true);
  const fs::path out = fs::absolute(request.output);
  // The folder is emptied of what earlier reductions left, so it must be
  // one: a folder of someone's own files is refused, not cleared.
  std::error_code error;
  // A path that does not exist yet is accepted too; REPORT.md is what marks a folder as a
  // reproducer.
  if (fs::exists(out, error) &&
      !(fs::is_directory(out, error) &&
        (fs::is_empty(out, error) || fs::exists(out / "REPORT.md", error)))) {
    throw ReduceError(out.string() + " is neither an empty folder nor a reproducer's");
  }
  const fs::path scratch = out / "trials";
  fs::create_directories(scratch);

  const auto started = std::chrono::steady_clock::now();
  // The time counts from before the first run of the whole program, but only the search looks at
  // it: the runs after the search are made even when the limit has passed.
  const auto limit = std::chrono::duration<double>(request.timeLimitSeconds);
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  const auto subset = [&](std::span<const std::size_t> indices) {
    Pairs chosen;
    for (std::size_t i : indices) chosen.push_back(pairs[i]);
    return chosen;
  };

  // The whole program again first: the failure must show before it is cut.
  host.Say("reducing " + failing.program + " (" + PairsText(pairs.size()) + ", " + failing.outcome +
           ") in " + std::string(target->title));
  Tried whole =
      RunPairs(steps, parameters, parameters.volatileOperands, pairs, scratch / "whole", host);
  if (whole.stopped) {
    outcome.stopped = true;
    return outcome;
  }
  // The symptom comes from this run, not from the old report. If the program now fails in another
  // way, that new failure is the one reduced.
  const std::optional<Symptom> symptom = SymptomOf(whole.part);
  if (!symptom) {
    outcome.error = failing.program + " did not fail again when run once more (" +
                    std::string(runner::OutcomeName(runner::OutcomeOf(whole.part).outcome)) + ")";
    return outcome;
  }
  host.Say("it fails again: " + runner::OutcomeText(runner::OutcomeOf(whole.part)));

  std::size_t trial = 0;
  const TrialRun run = [&](std::span<const std::size_t> indices) {
    // The search asks about the full list once more, and for a program of one pair with an anchor
    // that is already its first question.
    if (indices.size() == pairs.size()) return Trial::Shows;  // the run above
    // Asked only between trials, so a trial begun just before the limit still runs to its end and
    // the search may overshoot by that much.
    if (host.StopAsked() || elapsed() > limit.count()) return Trial::Stopped;
    ++trial;
    // Every trial writes to the same folder, so a result must be judged from what RunPairs
    // returned, not from files of an earlier trial.
    Tried tried = RunPairs(steps, parameters, parameters.volatileOperands, subset(indices),
                           scratch / "trial", host);
    if (tried.stopped) return Trial::Stopped;
    // The indices go along because the trial numbers its pairs anew; Shows uses them to find where
    // the symptom's pair now stands.
    const bool shows = Shows(*symptom, tried.part, indices);
    host.Say("trial " + std::to_string(trial) + ", " + PairsText(indices.size()) + ": " +
             (shows ? "fails the same way" : "does not") + " (" +
             std::to_string(static_cast<int>(elapsed())) + " s)");
    return shows ? Trial::Shows : Trial::DoesNotShow;
  };
  // The symptom's pair is the anchor. A compiler's error has none, so there the search is free to
  // drop any pair.
  const Reduction reduction = ReducePairs(pairs.size(), symptom->pair, run);
  // Tells the two reasons for an unfinished search apart: a stop asked for, or else the time
  // limit.
  outcome.stopped = host.StopAsked();
  const std::vector<std::size_t>& kept = reduction.pairs;
  host.Say("kept " + PairsText(kept.size()) + " of " + std::to_string(pairs.size()) +
           (reduction.minimal ? ""
            : outcome.stopped ? " (stopped: the fewest so far)"
                              : " (out of time: the fewest so far)"));

  // The reduced program itself, run where the reproducer is, and the fault's place in it.
  Tried reduced = RunPairs(steps, parameters, parameters.volatileOperands, subset(kept), out, host);
  if (reduced.stopped) {
    outcome.stopped = true;
    return outcome;
  }
  std::optional<std::size_t> faultPair;
  if (symptom->pair) {
    // The anchor is in every subset, so the search finds it exactly: with kept pairs {3, 17, 40}
    // and the fault on 17, the fault's place is 1.
    faultPair = static_cast<std::size_t>(
        std::lower_bound(kept.begin(), kept.end(), *symptom->pair) - kept.begin());
  }

  // The pair alone (or what is left, when no pair carries the failure), plain and volatile.
  const std::vector<std::size_t> alone =
      symptom->pair ? std::vector<std::size_t>{*symptom->pair} : kept;
  ReportFacts facts;
  // Written unrolled: a table's operands are volatile whatever is asked, and
  // plain operands are what lets the compiler fold.
  checker::ProgramParameters unrolled = parameters;
  // Parameters that name no form are left as they are.
  if (!parameters.form.empty()) unrolled.form = DefaultForm().name;
  for (bool isVolatile : {false, true}) {
    Tried tried = RunPairs(steps, unrolled, isVolatile, subset(alone),
                           scratch / (isVolatile ? "volatile" : "plain"), host);
    TryFacts t;
    t.volatileOperands = isVolatile;
    t.pairs = alone.size();
    const runner::PartOutcome o = runner::OutcomeOf(tried.part);
    // A stop here does not end the reduction; the try is only marked as not made.
    t.outcome = tried.stopped ? "not tried (stopped)" : OutcomeWords(o.outcome);
    // The lone pair is number 0 in its own program. Without a pair in the symptom the program
    // holds all the kept pairs, and the digits of its first would say nothing about the failure.
    if (const checker::Failure* f = FailureOf(tried.part, 0);
        symptom->pair && f && o.outcome != runner::Outcome::Passed)
      t.printed = f->actual;
    facts.tries.push_back(t);
    host.Say(std::string(isVolatile ? "volatile" : "plain") + " operands, " +
             PairsText(alone.size()) + ": " + t.outcome);
  }

  facts.computation.target = target;
  // The operand and result kinds are read from the first pair and stand for the whole computation.
  const checker::ProgramPair& first = program.Pair(0);
  facts.computation.kind1 = first.kind1;
  facts.computation.kind2 = first.kind2;
  facts.computation.result = first.resultKind;
  facts.computation.op = parameters.operatorText;
  facts.computation.volatileOperands = parameters.volatileOperands;
  if (const LiteralOperand* literal = LiteralOperandOfText(parameters.literalOperand))
    facts.computation.literalOperand = literal->operand;
  // The same pairs in the same order as the reduced program, so that faultPair also points at the
  // right verdict of the standalone program.
  facts.computation.pairs = subset(kept);
  facts.faultPair = faultPair;
  for (const runner::ToolVersion& version : steps.versions) {
    if (version.role != "exprgen") facts.versions.push_back(version);
  }
  const runner::PartOutcome reducedOutcome = runner::OutcomeOf(reduced.part);
  facts.outcome = OutcomeWords(reducedOutcome.outcome);
  if (reducedOutcome.outcome == runner::Outcome::CompilerError ||
      reducedOutcome.outcome == runner::Outcome::TargetError)
    facts.quote = reducedOutcome.quote;
  if (const checker::Failure* f = faultPair ? FailureOf(reduced.part, *faultPair) : nullptr) {
    facts.printed = f->actual;
    for (std::size_t i = 0; i < checker::kExplanationCount; ++i) {
      // Bit i of the mask stands for rule i: a mask of 5, binary 101, adds the meanings of rules 0
      // and 2.
      if ((f->explanations >> i) & 1u)
        facts.explanations.emplace_back(checker::kExplanationRules[i].meaning);
    }
  }
  facts.originalPairs = pairs.size();
  facts.minimal = reduction.minimal;

  // The standalone program, run beside the reduced one.
  files::WriteFileWhole(out / "standalone.c", StandaloneC(facts.computation));
  runner::RunResult standalone = RunPrograms(steps, out, {"standalone.c"}, host);
  if (standalone.stopped || standalone.parts.empty()) {
    outcome.stopped = true;
    return outcome;
  }
  const runner::PartResult& alonePart = standalone.parts.front();
  const runner::PartOutcome standaloneOutcome = runner::OutcomeOf(alonePart);
  // It shows the fault when it fails the same way: the same message, or
  // for a value its own check of the pair the fault was on.
  const bool sameMessage = standaloneOutcome.outcome == symptom->outcome &&
                           MaskedQuote(standaloneOutcome.quote) == MaskedQuote(symptom->quote);
  // A failed step leaves no verdicts to go by, so only the message can tell whether this is the
  // same failure. The report quotes the outcome's words, or the step's own reason when there are
  // none.
  if (alonePart.build.Failed() || alonePart.load.Failed()) {
    const runner::StepResult& failed = alonePart.build.Failed() ? alonePart.build : alonePart.load;
    facts.standaloneFailure =
        standaloneOutcome.quote.empty() ? failed.reason : standaloneOutcome.quote;
    facts.standaloneShows = sameMessage;
  } else {
    std::error_code ignored;
    const fs::path capture = out / alonePart.capture.file;
    // When no capture was made the verdicts stay empty, and the size test below then says that a
    // wrong value is not shown.
    if (!alonePart.capture.file.empty() && fs::exists(capture, ignored))
      facts.standaloneVerdicts = Verdicts(ReadWhole(capture));
    switch (symptom->outcome) {
      case runner::Outcome::WrongValue:
      case runner::Outcome::Derailed:
        // There is one verdict for each pair in order, and only an F at the fault's own place
        // counts; another pair failing does not.
        facts.standaloneShows = faultPair && *faultPair < facts.standaloneVerdicts.size() &&
                                facts.standaloneVerdicts[*faultPair] == 'F';
        break;
      case runner::Outcome::TargetError:
      case runner::Outcome::TargetHung:
        // Only the kind of outcome is compared, as a target's message may change with the program.
        facts.standaloneShows = standaloneOutcome.outcome == symptom->outcome;
        break;
      default:
        facts.standaloneShows = sameMessage;
        break;
    }
  }
  facts.steps = {BuildLine(alonePart), LoadLine(alonePart, steps)};
  // The script repeats the reduced program's steps first and the standalone one's second, while
  // the report lists only the standalone steps.
  files::WriteFileWhole(
      out / "run.sh",
      Script({{BuildLine(reduced.part), LoadLine(reduced.part, steps)}, facts.steps}));
  // Adds the owner's right to execute and leaves the other permissions alone.
  fs::permissions(out / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
  files::WriteFileWhole(out / "REPORT.md", ReportMarkdown(facts));
  // What a bug report needs, and nothing of how the runs were kept: the
  // programs, their output and the compiler's and simulator's logs.
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  // Names as they stand in the output folder. A capture or log that does not exist has an empty
  // name, which matches no entry and does no harm.
  const std::vector<std::string> keep = {"REPORT.md",
                                         "run.sh",
                                         reduced.part.program,
                                         reduced.part.capture.file,
                                         reduced.part.build.log,
                                         reduced.part.load.log,
                                         alonePart.program,
                                         alonePart.capture.file,
                                         alonePart.build.log,
                                         alonePart.load.log};
  // Only what the runs here made goes: the programs' build outputs and the runs' reports.
  for (const fs::directory_entry& entry : fs::directory_iterator(out, ignored)) {
    const std::string name = entry.path().filename().string();
    // The dot after the stem matters: with the stem "program", "program.o" counts as made here but
    // "program_notes.txt" does not.
    const bool made = name.starts_with(reduced.part.stem + ".") ||
                      name.starts_with(alonePart.stem + ".") || name == "report.json" ||
                      name == "report.txt";
    if (made && std::find(keep.begin(), keep.end(), name) == keep.end())
      fs::remove(entry.path(), ignored);
  }
  host.Say(std::string("the standalone program ") +
           (facts.standaloneShows ? "shows it too" : "does not show it"));
  host.Say("reproducer in " + out.string());
  // Set only at the very end, so a named folder means that the report, the script and both
  // programs are in it.
  outcome.folder = out;
  outcome.pairs = kept.size();
  outcome.minimal = reduction.minimal;
  return outcome;
}

}  // namespace exprgen::reduce
