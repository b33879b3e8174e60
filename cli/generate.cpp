#include "cli/generate.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "checker/failure_program.h"
#include "checker/json_nesting.h"
#include "cli/command_line.h"
#include "cli/progress.h"
#include "cli/write_all.h"
#include "files/output_file.h"
#include "files/program_writer.h"
#include "files/read_file.h"
#include "generator/device.h"
#include "generator/error.h"
#include "generator/language.h"
#include "generator/run.h"
#include "generator/vocabulary.h"
#include "runner/command.h"
#include "settings/ini_file.h"
#include "settings/parameter_view.h"
#include "settings/settings.h"

namespace exprgen::cli {
namespace {

// Set by Ctrl+C; the run looks at it after every pair.
volatile std::sig_atomic_t interruptRequested = 0;

extern "C" void OnInterrupt(int) {
  interruptRequested = 1;
}

// Catches SIGINT for the length of a run.  Interrupted system calls restart,
// so a write in progress completes.
class InterruptCatcher {
 public:
  InterruptCatcher() {
    interruptRequested = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = ::sigaction(SIGINT, &action, &previous_) == 0;
  }
  ~InterruptCatcher() {
    if (installed_) ::sigaction(SIGINT, &previous_, nullptr);
  }
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

 private:
  struct sigaction previous_ {};
  bool installed_ = false;
};

int ReportRunError(const std::string& message) {
  WriteError("exprgen: " + TerminalText(ReportText(message)) + "\n");
  return kExitRunFailed;
}

// The length of the UTF-8 sequence at the start of `text` that encodes a
// character a terminal shows (not a C1 control); 0 for anything else.
std::size_t ShownUtf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte
  unsigned char high = 0xBF;
  if (lead == 0xC2) {
    length = 2;
    low = 0xA0;  // U+0080 to U+009F are the C1 controls
  } else if (lead > 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

std::string WhyUnreadable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  if (!S_ISREG(info.st_mode)) return "it is no regular file";
  if (static_cast<std::uintmax_t>(info.st_size) > IniFile::kMaxFileBytes) {
    return "it is too large for a settings file";
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return "it is no settings file";
}

// given: named by --settings, so a missing file is an error too.
void ReadSettings(const std::string& path, bool given, ParameterValues& values) {
  switch (LoadSettings(IniFile(path), values)) {
    case FileState::Loaded:
      return;
    case FileState::Missing:
      if (!given) return;  // the design values, as the window's first start shows
      throw FileError("Cannot read the settings file " + path + ": " + WhyUnreadable(path));
    case FileState::Unreadable:
      throw FileError("Cannot read the settings file " + path + ": " + WhyUnreadable(path));
  }
}

// Where the command's run writes: code lines into the program file(s), the
// report on standard error.
class CommandOutput final : public RunOutput {
 public:
  CommandOutput(StopFlags& flags, files::ProgramWriter& writer, Progress& progress, bool quiet,
                std::function<std::string()> note)
      : flags_(flags),
        writer_(writer),
        progress_(progress),
        quiet_(quiet),
        note_(std::move(note)) {}

  void AddCodeLine(std::string_view line) override { writer_.Line(line); }

  void AddInfoLine(std::string_view line) override {
    if (quiet_ || interrupted_) return;
    if (!committed_) {
      // Before the program is done only the seed matters: whoever has it can
      // make the same random program again.  The summary line is left out.
      if (line.starts_with("Random seed ")) WriteError(std::string(line) + "\n");
      return;
    }
    // The run reports the count, then where the program is: for the
    // clipboard, in the window.
    const bool note = ++reportLines_ == 2;
    WriteError((note ? note_() : std::string(line)) + "\n");
  }

  // A run clears its outputs only before it writes anything.
  void Clear(Output) override {}
  void HoldCode() override {}
  void ReleaseCode() override {}
  void NextProgram() override { writer_.NextProgram(); }

  void CopyCode() override {
    progress_.Clear();
    if (interruptRequested != 0) {
      interrupted_ = true;  // the unfinished program goes with its file object
      return;
    }
    writer_.Commit();
    committed_ = true;
  }

  void PairsPlanned(PairTotal total) override { progress_.Start(total); }

  void PairDone(std::uint64_t visited) override {
    progress_.Update(visited);
    // Ends the run after this pair, as Cancel does in the window.
    if (interruptRequested != 0) flags_.CancelRequested = true;
  }

  bool Interrupted() const { return interrupted_; }

 private:
  StopFlags& flags_;
  files::ProgramWriter& writer_;
  Progress& progress_;
  bool quiet_;
  std::function<std::string()> note_;
  bool committed_ = false;
  bool interrupted_ = false;
  int reportLines_ = 0;
};

// What a type or operator text must be, for the message that refuses it.
const char* OfferedKind(Param param) {
  switch (param) {
    case Param::ResultType:
      return "a result type";
    case Param::Operator:
      return "an operator";
    default:
      return "a type";
  }
}

void CheckOfferedTexts(const GenerateOptions& options, const ParameterValues& values) {
  for (const Param param :
       {Param::Operand1Type, Param::Operand2Type, Param::ResultType, Param::Operator}) {
    const std::string& text = values.TextOf(param);
    const std::vector<std::string_view> offered =
        AcceptedTexts(LanguageOf(values.TextOf(Param::Language)), param);
    if (std::find(offered.begin(), offered.end(), text) != offered.end()) continue;
    std::string list;
    for (const std::string_view item : offered)
      list += (list.empty() ? "" : ", ") + std::string(item);
    // The design values are all listed: what is not came from an option or
    // from the settings file.
    const std::string where = options.texts.contains(param)
                                  ? std::string(OptionNameOf(param))
                                  : options.settingsFile.value_or(SettingsPath()) + ": " +
                                        std::string(SettingsKeyOf(param));
    throw UsageError(where + ": '" + text + "' is not " + OfferedKind(param) + " (" + list +
                     "; letter case and blanks count)");
  }
}

std::string FilesText(const std::vector<std::string>& files) {
  if (files.size() == 1) return files.front();
  return files.front() + " to " + files.back();
}

}  // namespace

ParameterValues ResolveParameters(const GenerateOptions& options) {
  ParameterValues values;
  if (options.settingsFile) {
    ReadSettings(*options.settingsFile, true, values);
  } else if (!options.SetsParameters()) {
    // The window's own settings, so that a plain `exprgen generate` writes
    // what Generate would.
    ReadSettings(SettingsPath(), false, values);
  }
  for (const auto& [param, text] : options.texts) values.SetText(param, text);
  for (const auto& [flag, checked] : options.flags) values.SetChecked(flag, checked);
  // The window's literal box is C's: a settings file saved with another
  // language keeps its choice, which that language's run leaves alone as the
  // window does.  --literal itself is refused there.
  if (!options.texts.contains(Param::LiteralOperand) &&
      !LanguageOf(values.TextOf(Param::Language)).writesLiterals)
    values.SetText(Param::LiteralOperand, "none");
  if (options.split > 0) values.SetText(Param::PairsPerProgram, std::to_string(options.split));
  if (options.form) values.SetText(Param::Form, *options.form);
  if (options.compiler) {
    if (const CompilerRow* compiler = FindCompiler(*options.compiler)) {
      values.SetChecked(compiler->flag, true);
    }
  }
  if (options.device == kNoDevice) {
    for (const DeviceRow& device : Devices()) values.SetChecked(device.flag, false);
  } else if (options.device) {
    if (const DeviceRow* device = FindDevice(*options.device))
      values.SetChecked(device->flag, true);
  }
  CheckOfferedTexts(options, values);
  return values;
}

int ReportUsageError(std::string_view message) {
  WriteError("exprgen: " + TerminalText(message) + "\nRun with --help for more information.\n");
  return kExitUsage;
}

int ReportFileError(std::string_view message) {
  WriteError("exprgen: " + TerminalText(message) + "\n");
  return kExitUsage;
}

int ReportUsageError(const UsageError& error) {
  return dynamic_cast<const FileError*>(&error) != nullptr ? ReportFileError(error.what())
                                                           : ReportUsageError(error.what());
}

int ReportUsageError(const AppError& error) {
  return dynamic_cast<const FileSystemError*>(&error) != nullptr
             ? ReportFileError(error.Message())
             : ReportUsageError(error.Message());
}

std::string TerminalText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '\\') {
      shown += "\\\\";
      ++at;
    } else if (byte >= 0x20 && byte < 0x7F) {
      shown += text[at++];
    } else if (const std::size_t length = byte >= 0x80 ? ShownUtf8Length(text.substr(at)) : 0) {
      shown += text.substr(at, length);
      at += length;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
      ++at;
    }
  }
  return shown;
}

namespace {

namespace fs = std::filesystem;

// A report's text, read as the command's input: its faults are usage errors.
std::string ReadReport(const std::string& path) {
  // A report lists a million pairs in well under this.
  constexpr std::uint64_t kMaxReportBytes = std::uint64_t{256} << 20;
  files::RegularFileRead read = files::ReadRegularFile(path, kMaxReportBytes);
  switch (read.failure) {
    using Failure = files::RegularFileRead::Failure;
    case Failure::None:
      break;
    case Failure::System:
      throw FileError("Cannot read the report " + path + ": " + std::strerror(read.error));
    case Failure::Folder:
      throw FileError("Cannot read the report " + path + ": " + std::strerror(EISDIR));
    case Failure::NotRegular:
      throw FileError("Cannot read the report " + path + ": it is no regular file");
    case Failure::TooLarge:
      throw FileError("Cannot read the report " + path +
                      ": it is larger than the 256 MiB a report can be");
  }
  return std::move(read.bytes);
}

checker::ReportedPairs CheckReportAt(const std::string& path) {
  checker::ReportedPairs reported;
  try {
    reported = checker::ReadReportJson(ReadReport(path));
  } catch (const AppError& error) {
    throw FileError("Cannot use the report " + path + ": " + error.Message());
  }
  if (reported.notKept > 0) {
    throw FileError("Cannot use the report " + path + ": it could not list " +
                    std::to_string(reported.notKept) + " of the pairs that did not pass");
  }
  return reported;
}

// The check reports a report stands for: itself when it is one; each part's
// when it is a run's report.json (each beside it, named by its part); the
// run's when it is a campaign combination's combination.json (report.json
// beside it).  Names read from a report stay inside its folder.
std::vector<checker::ReportedPairs> CheckReportsOf(const std::string& path,
                                                   bool followCombination) {
  const std::string text = ReadReport(path);
  try {
    checker::ReportedPairs reported = checker::ReadReportJson(text);
    if (reported.notKept == 0) return {std::move(reported)};
  } catch (const AppError&) {
    // Perhaps a run's or a combination's report.
  }
  // Refused unread, as the check report's reader refuses it: a parser's
  // recursion over a crafted nesting would take the memory of the machine.
  if (!checker::JsonNestingWithin(text)) return {CheckReportAt(path)};
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  const fs::path folder = fs::path(path).parent_path();
  if (json.is_object() && json.contains("parts") && json["parts"].is_array()) {
    std::vector<checker::ReportedPairs> reports;
    for (const nlohmann::json& part : json["parts"]) {
      if (!part.is_object() || !part.contains("report") || !part["report"].is_string()) continue;
      fs::path name = part["report"].get<std::string>();
      if (!runner::IsNameInFolder(name.string()) || name.has_parent_path()) {
        throw FileError("Cannot use the report " + path + ": a part's report " + name.string() +
                        " is no name in its folder");
      }
      name.replace_extension(".json");
      reports.push_back(CheckReportAt((folder / name).string()));
    }
    if (reports.empty()) {
      throw FileError("Cannot use the report " + path + ": no part of the run was checked");
    }
    return reports;
  }
  if (followCombination && json.is_object() && json.contains("combination") &&
      json.contains("report")) {
    return CheckReportsOf((folder / "report.json").string(), false);
  }
  return {CheckReportAt(path)};  // says why it is none
}

// A report's pairs as the run's parameters and list: of every part, in their
// order, with the first part's parameters (a run's parts state the same).
checker::ListedProgram ReadPairsFrom(const GenerateOptions& options) {
  const std::vector<checker::ReportedPairs> reports = CheckReportsOf(*options.pairsFrom, true);
  unsigned choice = checker::kChooseFailed;
  if (options.pairsStatus) {
    choice = *checker::ParsePairChoice(*options.pairsStatus);
  } else {
    // A part that derailed printed little: its missing pairs are the ones to try again.
    for (const checker::ReportedPairs& report : reports) {
      for (const checker::PairOutcome& outcome : report.outcomes) {
        if (outcome.status == checker::PairStatus::Missing) choice |= checker::kChooseMissing;
      }
    }
  }
  std::optional<checker::ListedProgram> listed;
  std::optional<AppError> none;
  for (const checker::ReportedPairs& report : reports) {
    try {
      checker::ListedProgram more =
          checker::ProgramOfPairs(report.parameters, report.outcomes, choice);
      if (!listed) {
        listed = std::move(more);
      } else {
        listed->pairs.insert(listed->pairs.end(), more.pairs.begin(), more.pairs.end());
      }
    } catch (const AppError& error) {
      if (!none) none = error;  // no pair of this part qualifies
    }
  }
  if (!listed) throw *none;
  return std::move(*listed);
}

}  // namespace

ResolvedParameters ResolveRunParameters(const GenerateOptions& options) {
  if (!options.pairsFrom) return {ResolveParameters(options), {}};
  // The core and the operands' forms may change: the same pairs on another
  // core, with the operands loaded at run time or one written in place, is
  // the usual next try.
  const bool others =
      std::any_of(options.texts.begin(), options.texts.end(),
                  [](const auto& text) {
                    return text.first != Param::Cpu && text.first != Param::LiteralOperand;
                  }) ||
      std::any_of(options.flags.begin(), options.flags.end(),
                  [](const auto& flag) { return flag.first != Flag::VolatileOperands; });
  if (others || options.compiler || options.device || options.settingsFile) {
    throw UsageError(
        "--pairs-from takes every parameter from the report: no parameter option but --cpu, "
        "--volatile and --literal, and no --settings, beside it");
  }
  ResolvedParameters run;
  checker::ListedProgram listed = ReadPairsFrom(options);
  for (const auto& [param, text] : listed.texts) run.values.SetText(param, text);
  for (const auto& [flag, checked] : listed.flags) run.values.SetChecked(flag, checked);
  for (const auto& [param, text] : options.texts) run.values.SetText(param, text);
  for (const auto& [flag, checked] : options.flags) run.values.SetChecked(flag, checked);
  if (options.split > 0) run.values.SetText(Param::PairsPerProgram, std::to_string(options.split));
  if (options.form) run.values.SetText(Param::Form, *options.form);
  run.listed = std::move(listed.pairs);
  return run;
}

int RunGenerate(const GenerateOptions& options) {
  if (options.split > 0 && !options.output) return ReportUsageError("--split requires -o");
  ParameterValues values;
  std::vector<std::pair<std::int64_t, std::int64_t>> listed;
  try {
    ResolvedParameters run = ResolveRunParameters(options);
    values = std::move(run.values);
    listed = std::move(run.listed);
  } catch (const UsageError& error) {
    return ReportUsageError(error);
  } catch (const AppError& error) {
    return ReportRunError(error.Message());
  }

  // The settings file is never written, not even by an -o that names it.
  struct stat settings {};
  const std::string settingsPath = options.settingsFile.value_or(SettingsPath());
  const bool settingsRead = (options.settingsFile || !options.SetsParameters()) &&
                            ::stat(settingsPath.c_str(), &settings) == 0;

  // A run that makes several programs (more pairs than a C program's core
  // holds) names them as --split does.
  const RunEstimate estimate = EstimateOfParameters(values, listed);
  const bool numbered = options.split > 0 || estimate.programs > 1;
  if (numbered && !options.output) {
    return ReportUsageError("this run makes " + PairTotalText(estimate.programs) +
                            " programs of at most " + std::to_string(estimate.pairsPerProgram) +
                            " pairs each: give -o FILE to write them as numbered files");
  }

  // Opened before the run, so that a file that cannot be written is a usage
  // error and nothing is generated for nothing.
  const auto open = [&](std::uint64_t part) {
    const std::string path = numbered ? files::PartPath(*options.output, part) : *options.output;
    struct stat target {};
    if (settingsRead && ::stat(path.c_str(), &target) == 0 && target.st_dev == settings.st_dev &&
        target.st_ino == settings.st_ino) {
      throw FileSystemError("Unable to write to " + path + ": it is the settings file");
    }
    return files::OutputFile::Create(path);
  };
  std::unique_ptr<files::OutputFile> first;
  try {
    first = options.output ? open(1) : files::OutputFile::StandardOutput();
  } catch (const AppError& error) {
    return ReportUsageError(error);
  }
  files::ProgramWriter writer(std::move(first), open, options.lf ? "\n" : "\r\n");

  // On a terminal that also shows the program the indicator would tear its lines.
  const bool terminal =
      ::isatty(STDERR_FILENO) == 1 && (options.output || ::isatty(STDOUT_FILENO) != 1);
  Progress progress(STDERR_FILENO, terminal && !options.quiet);
  const auto note = [&] {
    if (!options.output) return std::string("The test program is on standard output");
    const std::vector<std::string>& files = writer.Committed();
    return std::string(files.size() > 1 ? "The test programs are in " : "The test program is in ") +
           FilesText(files);
  };

  RunState state;
  StopFlags flags;
  InterruptCatcher catcher;
  ParameterView parameters(values, listed);
  CommandOutput output(flags, writer, progress, options.quiet, note);
  int code = kExitDone;
  try {
    GenerationRun(parameters, output, state, flags);
  } catch (const ParameterError& error) {
    progress.Clear();
    return ReportUsageError(error.Message());
  } catch (const AppError& error) {
    progress.Clear();
    code = ReportRunError(error.Message());
  } catch (const std::exception& error) {
    progress.Clear();
    code = ReportRunError(error.what());
  }

  const std::vector<std::string>& files = writer.Committed();
  const std::string kept = files.empty() ? std::string()
                                         : FilesText(files) + (files.size() > 1 ? " are" : " is") +
                                               " complete, the rest was not written\n";
  if (output.Interrupted()) {
    code = kExitInterrupted;
    if (!options.output) {
      WriteError("exprgen: interrupted\n");
    } else if (files.empty()) {
      WriteError("exprgen: interrupted; no program was written\n");
    } else {
      WriteError("exprgen: interrupted; " + kept);
    }
  } else if (code != kExitDone && !files.empty()) {
    WriteError("exprgen: " + kept);
  }
  // The parts on disk are this run's: what a longer run left after them would
  // pass for the rest of this one.
  if (options.split > 0 && !files.empty()) {
    const files::StaleParts stale = files::RemovePartsAfter(*options.output, files.size());
    if (!stale.removed.empty()) {
      WriteError("exprgen: removed " + files::PartsText(*options.output, stale.removed) +
                 ", left by an earlier run\n");
    }
    if (!stale.kept.empty()) {
      WriteError("exprgen: could not remove " + files::PartsText(*options.output, stale.kept) +
                 ", left by an earlier run\n");
    }
  }
  return code;
}

}  // namespace exprgen::cli
