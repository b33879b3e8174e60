#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/environment.h"
#include "generator/error.h"
#include "settings/settings_controls.h"

namespace exprgen::cli {

// What the program's exit code says.
inline constexpr int kExitDone = 0;
inline constexpr int kExitRunFailed = 1;      // the run failed, or its output could not be written
inline constexpr int kExitUsage = 2;          // the command line, the settings file or -o
inline constexpr int kExitInterrupted = 130;  // SIGINT, as a shell reports it

// --device's word for no device at all.
inline constexpr std::string_view kNoDevice = "none";

// A command that cannot be carried out as given.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file the command names that cannot be read, used or written: the exit code
// of a usage error, but the command line itself is right, so --help would not
// help.
class FileError : public UsageError {
 public:
  using UsageError::UsageError;
};

// `exprgen generate` as parsed.  Texts and flags go through the same reads as
// the window's controls; only the type and operator texts are checked, once
// the parameters are resolved.
struct GenerateOptions {
  std::optional<std::string> settingsFile;
  std::map<Param, std::string> texts;
  std::map<Flag, bool> flags;           // Ascending1, Ascending2, DifferentBanks
  std::optional<std::string> compiler;  // a compiler's name (device.h)
  std::optional<std::string> device;    // a device's number, or kNoDevice
  std::optional<std::string> output;    // standard output without
  std::uint64_t split = 0;              // pairs per program; 0 for one program
  std::optional<std::string> form;      // a C program's form (program_form.h); unrolled without
  bool lf = false;
  bool quiet = false;
  // A program of the pairs a check report lists, with the header of the
  // program it checked: the report's JSON, and which statuses to take.
  std::optional<std::string> pairsFrom;
  std::optional<std::string> pairsStatus;
  // --target-file: read before the command line is parsed (targets_command.h).
  std::vector<std::string> targetFiles;

  bool SetsParameters() const { return !texts.empty() || !flags.empty() || compiler || device; }
};

// The parameters of the run: the settings file given (or else, when no option
// sets a parameter, the one beside the program when it is there), read as the
// window reads it, then every parameter option over it.  Throws UsageError
// when the settings file cannot be read, or when a type or operator text,
// from either, is none of its box's list (the window keeps such a text; a
// program made with it does not compile).  Reads the file once; never writes.
ParameterValues ResolveParameters(const GenerateOptions& options);

// The parameters of a run, or with --pairs-from (and no parameter option or
// --settings beside it) those a check report states and the pairs it lists:
// what generate writes and run runs.  --split applies to either.  Throws
// UsageError, and AppError when the report's pairs make no program.
struct ResolvedParameters {
  ParameterValues values;
  std::vector<std::pair<std::int64_t, std::int64_t>> listed;
};
ResolvedParameters ResolveRunParameters(const GenerateOptions& options);

// Runs `exprgen generate`: writes the program, reports on standard error,
// returns the exit code.
int RunGenerate(const GenerateOptions& options);

// "exprgen: <message>" and a pointer to --help on standard error; kExitUsage.
int ReportUsageError(std::string_view message);
// "exprgen: <message>" alone: a file's fault (FileError, or a file that could
// not be written); kExitUsage.
int ReportFileError(std::string_view message);
// Either, as the error is: a FileError, or for the run's own errors a
// FileSystemError, is the file's fault.
int ReportUsageError(const UsageError& error);
int ReportUsageError(const AppError& error);

// A text as a terminal may be shown it: control characters (C0, DEL, C1) and
// bytes that are no UTF-8 as \xHH, a backslash as \\, so that a value from a
// file or an option is shown and never acted on.
std::string TerminalText(std::string_view text);

}  // namespace exprgen::cli
