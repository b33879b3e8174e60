/*
 * Sets up the exprgen command line with CLI11, parses it and runs the command it names. Tables of
 * options, matrix lists and examples feed both the registration and the lookups ExamplesOf,
 * ValuesOf and OptionNameOf. The Add functions create the subcommands, and their callbacks write
 * through references into option structs that CommandLine owns until the chosen command has run.
 * Accepted target names are collected during registration, so Main has ReadTargetFiles run before
 * it. ReadCommandLine builds the same commands without parsing and shows them to a callback. A
 * refused command line passes through RefusalText, which adds a guess at the word meant.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "campaign/matrix.h"
#include "checker/failure_program.h"
#include "cli/campaign_command.h"
#include "cli/check.h"
#include "cli/generate.h"
#include "cli/reduce_command.h"
#include "cli/run_command.h"
#include "cli/serial_port.h"
#include "cli/targets_command.h"
#include "generator/device.h"
#include "generator/language.h"
#include "generator/program_form.h"
#include "generator/target.h"
#include "generator/vocabulary.h"

#ifndef EXPRGEN_VERSION
#define EXPRGEN_VERSION "unknown"
#endif

namespace exprgen::cli {
namespace {

// A row registers one option in AddParameterOptions, whose callback files the given text under
// param without checking it. ValuesOf and OptionNameOf read the same rows, so a new row reaches
// the help, the value lookup and the name lookup together.
struct TextOption {
  const char* name;
  Param param;
  const char* help;
};

// One option per parameter box of the window; the values are the boxes' texts.
// The help of a type or operator option lists what its box offers.
constexpr TextOption kTextOptions[] = {
    {"--type1", Param::Operand1Type, "Operand 1 type"},
    {"--type2", Param::Operand2Type, "Operand 2 type"},
    {"--result", Param::ResultType, "Result type"},
    {"--op", Param::Operator, "Operator"},
    {"--from1", Param::Start1, "Operand 1 start value"},
    {"--to1", Param::End1, "Operand 1 end value"},
    {"--step1", Param::Increment1, "Operand 1 increment"},
    {"--from2", Param::Start2, "Operand 2 start value"},
    {"--to2", Param::End2, "Operand 2 end value"},
    {"--step2", Param::Increment2, "Operand 2 increment"},
};

struct FlagOption {
  // CLI11's own notation: names parted by commas, and a leading ! makes a name count as the
  // negative of the flag. For "--banks,!--no-banks", --banks stores true under DifferentBanks and
  // --no-banks stores false.
  const char* names;  // the checked form, then the unchecked one
  Flag flag;
  const char* help;
};

// A flag that is not given leaves no entry in options.flags, so a switch here has three states:
// true, false and not said.
constexpr FlagOption kFlagOptions[] = {
    {"--ascending1,!--descending1", Flag::Ascending1, "Operand 1 counts up (down)"},
    {"--ascending2,!--descending2", Flag::Ascending2, "Operand 2 counts up (down)"},
    {"--banks,!--no-banks", Flag::DifferentBanks, "Operands in different RAM banks (or not)"},
    {"--volatile,!--no-volatile", Flag::VolatileOperands,
     "C: operands declared volatile, computed by the compiler's run-time routines (or plain "
     "globals, which its constant folding may compute)"},
    {"--full-width,!--no-full-width", Flag::FullWidthPrint,
     "BASIC: each result printed at its type's full width (Hex2, Hex4, Hex8), so a wrong value "
     "of another width fails as a wrong value (or at the expected value's own width; C always "
     "prints the full width)"},
};

// A campaign's matrix: one comma-separated list per slot, of its box's texts.
struct MatrixList {
  const char* name;
  Param param;
  // A pointer to member names the field without an options object at hand, which lets the table be
  // constexpr. AddCampaignCommand joins it to the real struct with options.*matrix.list.
  std::optional<std::string> CampaignCommandOptions::*list;
  const char* help;
};

// The four parameters here are those IsMatrixText names. AddCampaignCommand drops the
// single-valued options for them and adds these lists instead, so a parameter put in one place and
// not the other would leave a campaign with both options or with neither.
constexpr MatrixList kMatrixLists[] = {
    {"--ops", Param::Operator, &CampaignCommandOptions::ops,
     "Operators, comma-separated (default all)"},
    {"--types1", Param::Operand1Type, &CampaignCommandOptions::types1,
     "Operand 1 types, comma-separated (default all but the constants)"},
    {"--types2", Param::Operand2Type, &CampaignCommandOptions::types2,
     "Operand 2 types, comma-separated (default all but the constants)"},
    {"--results", Param::ResultType, &CampaignCommandOptions::results,
     "Result types, comma-separated (default all)"},
};

constexpr const char* kFooter =
    R"(Without --settings and without parameter options, the parameters are those of
the window's settings file when it is there, the window's design values
otherwise.  Options override the settings file.  The window's settings file is
Expression_Gen.ini beside this program for a portable copy (one that has the
file there, or may write its folder), else Expression_Gen.ini in
$XDG_CONFIG_HOME/expression-generator (~/.config/expression-generator by
default).

With --language c a program holds at most its core's pair budget (or
--split N): a run with more pairs writes numbered programs, FILE_001.c and on,
each complete.

Exit codes: 0 done, 1 the run failed or the program could not be written,
2 usage error (options, settings file, output file, a type or operator the
language does not offer), 130 interrupted.)";

constexpr const char* kCheckFooter =
    R"(CAPTURE is a file of what the target printed, or - for standard input; it is
read in pieces, so its size does not matter.  Without --program each line is
judged on its own.

With --port the port is read live: every failing line goes to standard error
as soon as it is judged, and reading stops at the line of the program's last
pair (with --program), at Ctrl+C, after --idle seconds without data, or when
the line goes away; standard error says which.  Either way standard output
gets the report once the capture ends: the text the window's Copy Report
gives, or with --json one JSON object.

A value the result type cannot hold, printed cut to that type, is what a
correct target prints: such a line is "wrapped" and passes, unless --strict.
Failed lines are explained by the rules of wrong arithmetic they match.  A
capture most of whose lines no pair prints is another program's: the report
says so once, with what its lines show.  With
--json the report lists every pair that did not pass; exprgen generate
--pairs-from writes a program of them.

Exit codes: 0 the verdict is pass, 1 it is fail (also when a live run ends by
Ctrl+C, --idle or a lost line: the verdict of what was read), 2 no check was
made (usage error, a capture or program file that cannot be read, a port that
cannot be opened or set up).)";

// One text for the three commands that take --strict: check adds the flag itself, run and campaign
// get it through AddStepOptions.
constexpr const char* kStrictHelp =
    "Count wrapped values (a value its result type cannot hold, printed cut to that type, "
    "as a correct target prints it) as failures";

constexpr const char* kRunFooter =
    R"(Every part of the run (one program, or with --split or a C core's budget one
of several) is written into the work folder, built with --build, loaded and
started with --load, and its capture checked as it arrives.  A C run takes
what it is not given from its core's recipe: sdcc builds the part, the core's
simulator runs it, and the capture is the file the simulator writes.  The capture comes from the load command's
standard output (the default), from --port (opened before the load starts),
or from --capture-file, a file the load command writes into the work folder.
It ends at the line of the program's last pair, after --idle seconds without
data, when the load command ends (file or output), or at --timeout; a load
command still running then is ended.

Commands are words with a shell's quoting, run without a shell in the work
folder, each in a process group of its own: {program} (the part's file),
{dir} (the work folder), {stem} (the file's name without extension) and
{part} (1, 2, ...) are replaced inside single words.

Standard error: each failing line as it is judged (the first 50 of a part),
one status line per part, on a terminal a progress line.  Standard output:
the report, or with --json one JSON object.  The work folder keeps each
part's program, logs, capture and check report and the run's report.txt and
report.json; a temporary one goes at the end but for the parts that did not
pass.  A kept folder must be one no other user may change, and one run at a
time works in it.  No command outlives its step or exprgen.

Exit codes: 0 every part passed, 1 a part failed its check, 2 usage error
(nothing was run), 3 a build or load step failed (the run stops there), or
the run's own files failed after a command ran, 130 interrupted (Ctrl+C:
the running command's process group is ended and the work folder kept).)";

constexpr const char* kReduceFooter =
    R"(The part's program is run again on its core's recipe, then on programs of
fewer of its pairs, in their order, until no pair can go and the failure
still shows the same way on the same pair (a compiler's or simulator's
error: the same message).  The pair the failure shows on is tried alone
first, and alone with plain and with volatile operands.  The reproducer
folder holds the reduced program and its output, standalone.c (the same
computations with plain if checks, writing P or F), run.sh (the exact build
and run commands) and REPORT.md, to paste into a compiler's bug tracker.
Ctrl+C or --time-limit keeps the fewest pairs found so far.

Exit codes: 0 a reproducer was written, 1 the failure did not show again,
2 usage error, 130 interrupted before a reduction was written.)";

constexpr const char* kTargetsFooter =
    R"(A target is a compiler for a core and the simulator that runs its programs:
its build and load commands, C's int and long widths there, how the program
prints, and the pairs one program holds.  The user's targets are the *.ini
files in ~/.config/expression-generator/targets/ ($XDG_CONFIG_HOME too) and
those named by --target-file; a file that cannot be used is named on
standard error.)";

// The shard rule in numbers: with --shard 2/3, K - 1 is 1, so the run takes places 1, 4, 7 and so
// on, while 1/3 takes 0, 3, 6 and 3/3 takes 2, 5, 8. Places start at 0 though K starts at 1.
constexpr const char* kCampaignFooter =
    R"(A campaign runs the loop of `run` once per combination of --ops, --types1,
--types2 and --results (each a comma-separated list; by default every
operator and every type the language offers for that slot, the constant
kinds only when named) and of --forms (C: by default the unrolled form, whose
plain operands the compiler may fold, and the table form, computed at run
time; a verdict names the table form) and of --literals (C: which operand
is written in place as a typed literal, none, 1 or 2; by default only
--literal's choice, none unless given), with one pattern for all (default
boundary) and each operand over its type's whole range unless --from/--to
give one.  Every
combination has a folder of its own in --keep DIR, with its programs, logs,
captures, reports and the program of its failures; DIR/campaign.json and
DIR/campaign.html report the whole matrix.

Resumable: a campaign on a folder runs only the combinations without a
report there, and those that were not built or not loaded (--rerun-failed
also those that failed, --again all), so an interrupted one goes on where it
stopped.  Each step's program must be at hand before the first combination.  --jobs runs combinations side by side: by default one per core
with a C core's simulator, one otherwise; one serial port serves one.

--list prints the combinations in the order they run, numbered by their
place in the matrix, with the parts (programs) each makes, then the whole
and the time the target's measured costs foretell; nothing is run, built or
written, and --keep may be left out.

Shards: --shard K/N runs the combinations whose place i in the matrix
(counted from 0, in the order --list prints) gives i mod N = K - 1, so the
N shards share the matrix out evenly and the same way on every machine.
Each shard runs in a folder of its own, resumable as any campaign's folder,
and its campaign.json records the shard.  `exprgen campaign merge` puts
the shards' folders together as one campaign's.

Exit codes: 0 every combination passed, 1 one failed its check, 2 usage
error (nothing was run), 3 a build or load step failed (the others still
ran) or the campaign's own files failed, 130 interrupted (run the same
command again to go on).)";

constexpr const char* kMergeFooter =
    R"(Each DIR is the folder of one shard of a campaign (exprgen campaign --shard
K/N --keep DIR).  They are merged only when they are every shard of one
campaign, once each: made from the same parameters, matrix, target, tool
versions and number of shards; otherwise nothing is written and the error
names what differs, which shard is given twice or which is missing.

--keep OUT is the merged campaign's folder (made when missing), as a
campaign's --keep is: each combination's folder is copied into it from its
shard's, and OUT/campaign.json and OUT/campaign.html are those one campaign
run whole would have written, but for the times (it started with the first
shard, ended with the last, and took as long as the longest).  A campaign
later run on OUT with the same options finds every combination done.  The
shards' folders are only read; OUT may be none of them.

Exit codes as a campaign's: 0 every combination passed, 1 one failed its
check, 2 the folders were refused (nothing was written), 3 a combination
was not built or not loaded, or the merged campaign's files failed, 130 a
shard left combinations unrun (run its campaign again, then merge).)";

// ---- Examples: --help's and the manual pages' ----

struct CommandExample {
  // Compared for equality by ExamplesOf, so a nested command is written with both its words, as in
  // "campaign merge", and the empty text stands for the program itself.
  std::string_view command;  // the words after "exprgen"
  Example example;
};

// Rows of one command have to stand side by side. ExamplesOf opens a new group at each change of
// name and returns the first group that fits, so a row placed apart from its fellows would be left
// out of the help. The order within a group is the order shown.
constexpr CommandExample kExamples[] = {
    {"",
     {"The program the window's settings file describes, as Generate writes it",
      "exprgen generate -o test.bas"}},
    {"",
     {"A C program of sword * sword at the types' edges, for sdcc's z80",
      "exprgen generate --language c --cpu z80 --pattern boundary --type1 sword --type2 sword "
      "--result sword --op '*' -o t.c"}},
    {"",
     {"The same built, run in the z80's simulator and checked, the files kept in run/",
      "exprgen run --language c --cpu z80 --pattern boundary --type1 sword --type2 sword "
      "--result sword --op '*' --keep run"}},
    {"",
     {"What a target printed, checked against its program", "exprgen check t.ser --program t.c"}},
    {"",
     {"Every operator and type on stm8, resumable: run it again to go on",
      "exprgen campaign --language c --cpu stm8 --keep night"}},
    {"generate",
     {"BASIC: word + word over both whole ranges for an 18F device",
      "exprgen generate --type1 word --type2 word --result word --from1 0 --to1 65535 --from2 0 "
      "--to2 65535 --compiler veltra --device 18f -o sweep.bas"}},
    {"generate",
     {"C for stm8: the boundary pairs of sword * sbyte into sword, numbered files if they are "
      "more than one program holds",
      "exprgen generate --language c --cpu stm8 --pattern boundary --type1 sword --type2 sbyte "
      "--result sword --op '*' -o edges.c"}},
    {"generate",
     {"A program of the pairs a run's check failed, with volatile operands this time",
      "exprgen generate --pairs-from run/report.json --volatile -o failed.c"}},
    {"run",
     {"C: sdcc builds each part, the core's simulator runs it, the capture is checked as it "
      "comes",
      "exprgen run --language c --cpu hc08 --pattern boundary --type1 word --type2 word --result "
      "word --op / --keep run"}},
    {"run",
     {"BASIC: your own compiler and programmer, the target's serial port read live",
      "exprgen run --split 2000 --build 'mybasic -o {stem}.hex {program}' --load 'myprog --write "
      "{stem}.hex --run' --port /dev/ttyUSB0 --baud 115200 --idle 10 --keep sweep-run"}},
    {"run",
     {"Only the pairs that failed, again",
      "exprgen run --pairs-from run/report.json --keep again"}},
    {"check",
     {"A capture file against the program that printed it", "exprgen check t.ser --program t.c"}},
    {"check",
     {"Live from a serial port, the bytes kept in a file, as JSON",
      "exprgen check --port /dev/ttyUSB0 --baud 115200 --program test.bas --save-capture "
      "capture.txt --json"}},
    {"campaign",
     {"Every C operator and type on z80, two combinations at a time",
      "exprgen campaign --language c --cpu z80 --jobs 2 --keep night"}},
    {"campaign",
     {"Division and remainder of the signed types, on three targets compared",
      "exprgen campaign --language c --targets z80,avr-atmega328p,cc65-6502 --ops '/,//' "
      "--types1 sbyte,sword,sdword --types2 sbyte,sword,sdword --keep signed"}},
    {"campaign",
     {"Go on after Ctrl+C, and run the failed combinations again too",
      "exprgen campaign --language c --cpu z80 --keep night --rerun-failed"}},
    {"campaign",
     {"What a campaign would run, its parts and the time it would take, running nothing",
      "exprgen campaign --language c --cpu stm8 --list"}},
    {"campaign",
     {"The second of three shards of the matrix, on this machine",
      "exprgen campaign --language c --cpu z80 --shard 2/3 --keep shard-2"}},
    {"campaign merge",
     {"Three shards' folders put together as one campaign's",
      "exprgen campaign merge --keep night shard-1 shard-2 shard-3"}},
    {"campaign merge",
     {"Three shards run side by side by GNU parallel, then merged",
      "parallel exprgen campaign --language c --cpu z80 --jobs 1 --shard {}/3 --keep shard-{} "
      "::: 1 2 3; exprgen campaign merge --keep night shard-1 shard-2 shard-3"}},
    {"reduce",
     {"The first failing part of a kept run, cut down within five minutes",
      "exprgen reduce --time-limit 300 work"}},
    {"targets", {"Every target, as JSON", "exprgen targets --json"}},
};

// A command's notes, then its examples as --help shows them.
std::string Footer(std::string_view command, std::string_view notes) {
  std::string text(notes);
  bool first = true;
  for (const Example& example : ExamplesOf(command)) {
    // The heading is added with the first example, not before the loop, so a command without
    // examples does not end in a heading with nothing below it. The blank line is left out when no
    // notes come before.
    if (first) text += (text.empty() ? "" : "\n\n") + std::string(kExamplesHeading);
    first = false;
    text += "\n  " + std::string(example.what) + ":\n    " + std::string(example.line);
  }
  return text;
}

// Every duration option takes its seconds through here: fractions allowed,
// from kMinDurationSeconds to kMaxDurationSeconds.
std::optional<double> Seconds(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  // from_chars ignores the locale and skips no leading space, so " 5" is refused and the decimal
  // sign is a point whatever the user's settings.
  const auto result = std::from_chars(text.data(), end, value);
  // The whole text has to be used up: "5s" parses as 5 but leaves ptr at the s. The bounds are
  // written as negated comparisons because from_chars accepts "nan", for which both comparisons
  // are false; the plain forms, value below the minimum or above the maximum, would let it
  // through.
  if (text.empty() || result.ec != std::errc() || result.ptr != end ||
      !(value >= kMinDurationSeconds) || !(value <= kMaxDurationSeconds)) {
    return std::nullopt;
  }
  return value;
}

// An empty string tells CLI11 the value is accepted, and other text is its error message. The
// parsed number is thrown away here; the option's callback, which CLI11 runs after the checks,
// calls Seconds again and can dereference the result because this check has refused what does not
// parse.
CLI::Validator SecondsValidator() {
  return CLI::Validator(
      [](std::string& value) {
        return Seconds(value) ? std::string()
                              : value + " is not a number of seconds from 0.001 to 604800 (a week)";
      },
      "", "seconds");
}

// "byte, word, ...": what a parameter's box offers.
std::string OfferedList(Param param) {
  std::string list;
  for (const std::string_view text : AcceptedTexts(param)) {
    if (!list.empty()) list += ", ";
    list += text;
  }
  return list;
}

// A choice given by one of its words, in any letter case; the run gets the
// value beside it.
struct ChoiceWord {
  // Several words may lead to one value: --device lists a device under its word and again under
  // its number, and both store the number. For the other choices built here word and value are the
  // same.
  std::string word;
  std::string value;
};

// Digits only, 1 to 2^64 - 1: the library's own conversion would take "-1"
// for the largest count and saturate what is too large.
std::optional<std::uint64_t> PairsPerProgram(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // For an unsigned type from_chars takes no sign, so "-1" fails at its first character, and a
  // count above 2^64 - 1 sets error instead of being cut down. "12x" parses as 12 but stops short
  // of the end. Zero parses well and is refused on its own, since programs of at most no pairs
  // could hold nothing.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

// The span points into a table built on the first call and kept until the program ends, so callers
// may hold on to it. A command without rows gets an empty span.
std::span<const Example> ExamplesOf(std::string_view command) {
  // The table is grouped by command: each command's examples are a run of rows.
  static const std::vector<std::pair<std::string_view, std::vector<Example>>> grouped = [] {
    std::vector<std::pair<std::string_view, std::vector<Example>>> groups;
    for (const CommandExample& row : kExamples) {
      // The first five rows carry the empty name and fall into one group; the sixth, "generate",
      // differs from the last group's name and opens the next. Comparing with the last group alone
      // is enough as long as a command's rows stand together.
      if (groups.empty() || groups.back().first != row.command) groups.push_back({row.command, {}});
      groups.back().second.push_back(row.example);
    }
    return groups;
  }();
  // Has to be a reference: the returned span views examples, and a copy made for the loop would be
  // gone once the function returns.
  for (const auto& [name, examples] : grouped) {
    if (name == command) return examples;
  }
  return {};
}

OptionValues ValuesOf(std::string_view option) {
  // Looks the option up by its full name, dashes included. A name found in none of the tables
  // comes back with no words and list false, which does not prove the option takes free text:
  // --compiler, for one, has its words in the check that addChoice gives it.
  OptionValues values;
  const auto offered = [&values](Param param) {
    for (const std::string_view text : AcceptedTexts(param)) values.words.emplace_back(text);
  };
  for (const TextOption& text : kTextOptions) {
    if (text.name == option) offered(text.param);
  }
  for (const MatrixList& matrix : kMatrixLists) {
    if (matrix.name == option) {
      offered(matrix.param);
      values.list = true;
    }
  }
  // Cannot have a row in kMatrixLists, whose member pointer is to an optional string, while the
  // callback of --targets stores the names already split. The names are asked for on each call,
  // not kept from an earlier one.
  if (option == "--targets") {
    for (const TargetRow* target : AllTargets()) values.words.emplace_back(target->name);
    values.list = true;
  }
  return values;
}

std::string_view OptionNameOf(Param param) {
  // Goes through kTextOptions alone, so a parameter set by another kind of option, such as
  // Param::Language or Param::Cpu, gets an empty name, and the caller has to allow for that.
  for (const TextOption& text : kTextOptions) {
    if (text.param == param) return text.name;
  }
  return {};
}

namespace {

// The options that say which program a run writes: generate and run share them.
// A campaign's matrix sets the types and the operator itself.
bool IsMatrixText(Param param) {
  return param == Param::Operand1Type || param == Param::Operand2Type ||
         param == Param::ResultType || param == Param::Operator;
}

// The callbacks run during the parse, after this function has returned, and write through the
// reference to options, which must therefore outlive the parse. CLI11 calls them for options that
// were given, so a missing key in texts or flags means the user said nothing. withMatrixTexts is
// false for a campaign, whose lists take the place of the four single values.
void AddParameterOptions(CLI::App* command, GenerateOptions& options, bool withMatrixTexts = true) {
  command
      ->add_option_function<std::string>(
          "--settings", [&options](const std::string& path) { options.settingsFile = path; },
          "Read the parameters from this settings file (only read, never written)")
      ->type_name("FILE");

  for (const TextOption& text : kTextOptions) {
    // A copy for the lambda to keep: the loop's own variable is gone when the callback runs.
    const Param param = text.param;
    if (!withMatrixTexts && IsMatrixText(param)) continue;
    const std::string offered = OfferedList(param);
    command
        ->add_option_function<std::string>(
            text.name,
            [&options, param](const std::string& value) { options.texts[param] = value; },
            offered.empty() ? std::string(text.help)
                            : std::string(text.help) + " (" + offered + ")")
        ->type_name("TEXT");
  }
  for (const FlagOption& flag : kFlagOptions) {
    const Flag which = flag.flag;
    command
        ->add_flag_function(
            flag.names,
            // The flag's value is +1 for the checked form and -1 for the other;
            // the last one given is what counts.
            [&options, which](std::int64_t value) { options.flags[which] = value > 0; }, flag.help)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
  // Registers an option that takes one of a fixed set of words. The lambda keeps its own copies of
  // words and take, since the lists built below are locals and the callback runs after they are
  // gone. Both the check and the lookup ignore case, and take receives the value as listed, so
  // "Z80" is stored as z80.
  const auto addChoice = [&](const char* name, const std::vector<ChoiceWord>& words,
                             const std::function<void(const std::string&)>& take,
                             const std::string& help) {
    std::vector<std::string> accepted;
    for (const ChoiceWord& word : words) accepted.emplace_back(word.word);
    command
        ->add_option_function<std::string>(
            name,
            [words, take](const std::string& value) {
              for (const ChoiceWord& word : words) {
                if (CLI::detail::to_lower(word.word) == CLI::detail::to_lower(value)) {
                  take(word.value);
                  return;
                }
              }
            },
            help)
        ->check(CLI::IsMember(accepted, CLI::ignore_case));
  };
  // Any letter case; the run gets the value beside each word.
  // The compiler with devices to choose from first, as --compiler has always
  // listed them.
  std::vector<ChoiceWord> compilers;
  // Two passes over the same list put the compilers with a device choice first and keep the order
  // of Compilers() within each half.
  for (bool devices : {true, false}) {
    for (const CompilerRow& compiler : Compilers()) {
      if (compiler.choosesDevice == devices)
        compilers.push_back({std::string(compiler.name), std::string(compiler.name)});
    }
  }
  addChoice(
      "--compiler", compilers, [&options](const std::string& value) { options.compiler = value; },
      "Compiler edition");
  // The window's words for a device family, or the device its preamble names.
  std::vector<ChoiceWord> devices;
  std::string deviceHelp = "Device family: ";
  for (const DeviceRow& device : Devices()) {
    devices.push_back({std::string(device.word), std::string(device.number)});
    devices.push_back({std::string(device.number), std::string(device.number)});
    // Each row closes with a comma and a space, since the help goes on with "or" and kNoDevice
    // however many devices there are. A device without a family shows its number alone in the
    // brackets.
    deviceHelp += std::string(device.word) + " (" +
                  (device.family.empty() ? std::string() : std::string(device.family) + ", ") +
                  std::string(device.number) + "), ";
  }
  // No device is a word of its own, so asking for none can be told from leaving --device out.
  devices.push_back({std::string(kNoDevice), std::string(kNoDevice)});
  addChoice(
      "--device", devices, [&options](const std::string& value) { options.device = value; },
      deviceHelp + "or " + std::string(kNoDevice) + " (no device selected)");
  std::vector<ChoiceWord> languages;
  for (const Language& language : Languages()) {
    languages.push_back({std::string(language.name), std::string(language.name)});
  }
  // The language goes into options.texts beside the typed values, as do the target, the literal
  // and the pattern; --compiler and --device have fields of their own.
  addChoice(
      "--language", languages,
      [&options](const std::string& value) { options.texts[Param::Language] = value; },
      "Language of the program (default basic)");
  // The accepted names are fixed at this point: a target that joined AllTargets later would be
  // refused by the check.
  std::vector<ChoiceWord> cpus;
  for (const TargetRow* cpu : AllTargets())
    cpus.push_back({std::string(cpu->name), std::string(cpu->name)});
  // One option under two names: both write Param::Cpu, and when the two are given the later one
  // counts, as for a repeated option.
  addChoice(
      "--target,--cpu", cpus,
      [&options](const std::string& value) { options.texts[Param::Cpu] = value; },
      "C: the target the program is written for: its compiler, core and simulator (default z80; "
      "exprgen targets lists them)");
  std::vector<ChoiceWord> literals;
  for (const LiteralOperand& row : LiteralOperands())
    literals.push_back({std::string(row.name), std::string(row.name)});
  addChoice(
      "--literal", literals,
      [&options](const std::string& value) { options.texts[Param::LiteralOperand] = value; },
      "C: the operand written in place as a constant of its type (\"r = a / (uint16_t)2;\"), "
      "so the compiler takes its paths for a constant: 1, 2 or none (default none); the other "
      "operand stays plain or volatile; the table form and BASIC refuse it, a unary operator "
      "ignores 2");
  // Read before the command line is parsed (ReadTargetFiles), so that
  // --target knows its name wherever it stands.
  command
      ->add_option("--target-file", options.targetFiles,
                   "C: a target file (an INI file describing a compiler and simulator of your "
                   "own); its target joins the user's")
      ->type_name("FILE");
  // The words are typed out here and not taken from a table as the choices above are, so a new
  // pattern needs its word added to this list.
  addChoice(
      "--pattern",
      {{"sweep", "sweep"}, {"grid", "grid"}, {"boundary", "boundary"}, {"random", "random"}},
      [&options](const std::string& value) { options.texts[Param::Pattern] = value; },
      "How operand pairs are chosen");
  command
      ->add_option_function<std::string>(
          "--pairs",
          [&options](const std::string& value) { options.texts[Param::RandomPairs] = value; },
          "Number of pairs of the random pattern")
      ->type_name("N");
  command
      ->add_option_function<std::string>(
          "--seed",
          [&options](const std::string& value) { options.texts[Param::RandomSeed] = value; },
          "Seed of the random pattern (empty: from the clock)")
      ->type_name("S");
}

// Returns the option so that the caller can tie it to others: generate adds needs(output), as its
// numbered files take their name from -o, while run and campaign leave it free. The dereference in
// the callback relies on the check below it, which CLI11 applies first.
CLI::Option* AddSplitOption(CLI::App* command, GenerateOptions& options, const char* help) {
  return command
      ->add_option_function<std::string>(
          "--split",
          [&options](const std::string& value) { options.split = *PairsPerProgram(value); }, help)
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& value) {
            return PairsPerProgram(value) ? std::string()
                                          : value + " is not a number of pairs from 1 to " +
                                                std::to_string(UINT64_MAX);
          },
          "", "pairs"));
}

// The form of a C program's pairs; BASIC refuses any but the unrolled one
// once its parameters are resolved.
void AddFormOption(CLI::App* command, GenerateOptions& options) {
  // Built once and used in the help and in the refusal, so the two name the same forms. The lambda
  // copies it, as the local is gone by the time a value is checked.
  std::string forms;
  for (const ProgramForm& form : ProgramForms())
    forms.append(forms.empty() ? "" : ", ").append(form.name);
  command
      ->add_option_function<std::string>(
          "--form", [&options](const std::string& value) { options.form = value; },
          "C: how the pairs are written (" + forms +
              "; default unrolled): unrolled, an assignment of constants before each pair's "
              "expression; table, the pairs in a constant table that one loop walks, the "
              "operands volatile")
      ->type_name("FORM")
      ->check(CLI::Validator(
          [forms](std::string& value) {
            // The empty text is refused on its own, so --form '' fails whatever FormOfText makes
            // of it.
            return FormOfText(value) != nullptr && !value.empty()
                       ? std::string()
                       : "'" + value + "' is not a program form (" + forms + ")";
          },
          "", "form"));
}

// A program of the pairs a check report lists: generate writes it, run runs it.
void AddPairsFromOptions(CLI::App* command, GenerateOptions& options) {
  // Kept to hand to needs at the end: --pairs-status alone, without a report to choose from, is
  // refused by the parser.
  CLI::Option* pairsFrom =
      command
          ->add_option_function<std::string>(
              "--pairs-from", [&options](const std::string& path) { options.pairsFrom = path; },
              "Write a program of the pairs a check report (exprgen check --json) lists, in their "
              "order, with the checked program's header; a run's report.json or a campaign's "
              "combination.json stands for all its parts' reports; only --cpu, --volatile, "
              "--literal and --form apply beside it")
          ->type_name("REPORT");
  command
      ->add_option_function<std::string>(
          "--pairs-status", [&options](const std::string& text) { options.pairsStatus = text; },
          "Which of the report's pairs: any of " + checker::PairChoiceNames() +
              ", joined by commas (default failed, and missing when a part lost pairs)")
      ->type_name("LIST")
      ->check(CLI::Validator(
          [](std::string& value) {
            // Used as a test and no more: the parsed choice is dropped, and the callback stores
            // the text as typed.
            return checker::ParsePairChoice(value)
                       ? std::string()
                       : value + " is not a list of " + checker::PairChoiceNames();
          },
          "", "statuses"))
      ->needs(pairsFrom);
}

void AddWritingFlags(CLI::App* command, GenerateOptions& options) {
  command->add_flag("--lf", options.lf, "LF line ends instead of CR LF");
  command->add_flag("-q,--quiet", options.quiet,
                    "No report lines and no progress on standard error");
}

// A time limit's option, in seconds as every duration option takes them.
CLI::Option* AddSecondsOption(CLI::App* command, const char* name,
                              const std::function<void(double)>& take, const char* help) {
  // take is copied into the callback because the parameter is gone by the time the callback runs.
  // "--idle 2.5" reaches it as 2.5; text that Seconds refuses does not get that far, as the
  // validator runs first.
  return command
      ->add_option_function<std::string>(
          name, [take](const std::string& text) { take(*Seconds(text)); }, help)
      ->type_name("SECONDS")
      ->check(SecondsValidator());
}

CLI::Option* AddBaudOption(CLI::App* command, std::uint32_t& baud) {
  // Returned so that each caller can add needs(port): a rate without --port is then refused
  // instead of being dropped unnoticed. The field keeps the rate it was set up with when the
  // option is absent.
  return command
      ->add_option_function<std::string>(
          "--baud", [&baud](const std::string& text) { baud = *ParseBaud(text); },
          "The port's rate (default 9600); 8 data bits, no parity, 1 stop bit, no flow control")
      ->type_name("RATE")
      ->check(CLI::Validator(
          [](std::string& value) {
            return ParseBaud(value)
                       ? std::string()
                       : value + " is not a standard rate (" + StandardBaudsText() + ")";
          },
          "", "baud"));
}

// The steps of a run, shared by run and campaign.
void AddStepOptions(CLI::App* command, RunCommandOptions& options) {
  // Serves the options that store their text as given. The callback holds a reference to the field
  // passed in as value, a member of the caller's options, and to nothing local; an optional that
  // stays empty means the option was not given.
  const auto text = [command](const char* name, std::optional<std::string>& value, const char* type,
                              const char* help) {
    return command
        ->add_option_function<std::string>(
            name, [&value](const std::string& given) { value = given; }, help)
        ->type_name(type);
  };
  text("--build", options.build, "COMMAND",
       "The build command (the compiler), e.g. 'mycc -o {stem}.hex {program}'");
  text("--load", options.load, "COMMAND",
       "The load command (a programmer that starts the target, or a simulator)");
  // Kept because two later options depend on it: --baud needs it, and --capture-file excludes it,
  // since a run has one source for its capture. In CLI11 an exclusion holds in both directions,
  // whichever option comes first.
  CLI::Option* port = text("--port", options.port, "DEVICE",
                           "Capture from this serial port, opened before the load command starts");
  AddBaudOption(command, options.baud)->needs(port);
  text("--capture-file", options.captureFile, "NAME",
       "Capture from this file in the work folder, which the load command writes")
      ->excludes(port);
  AddSecondsOption(
      command, "--idle", [&options](double s) { options.idleSeconds = s; },
      "End a capture after this many seconds without data");
  AddSecondsOption(
      command, "--timeout", [&options](double s) { options.timeoutSeconds = s; },
      "End a capture this many seconds after the load command started");
  AddSecondsOption(
      command, "--step-timeout", [&options](double s) { options.stepTimeoutSeconds = s; },
      "End a step's command after this many seconds, as a failure (default 600)");
  command->add_flag("--strict", options.strict, kStrictHelp);
  command->add_flag("--json", options.json, "Write the report as one JSON object");
  command
      ->add_option_function<std::string>(
          "--junit", [&options](const std::string& given) { options.junit = given; },
          "Also write a JUnit XML report to FILE, for a CI server (a test case per part, or per "
          "campaign combination)")
      ->type_name("FILE");
}

}  // namespace

CLI::App* AddGenerateCommand(CLI::App& app, GenerateOptions& options) {
  CLI::App* command =
      app.add_subcommand("generate", "Write a test program, as the window's Generate button does");
  command->footer(Footer("generate", kFooter));
  // A later option wins, so a script can append overrides.
  command->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // The policy set above is copied into an option when the option is created, so it has to come
  // before this call; "-o a.bas -o b.bas" then writes b.bas.
  AddParameterOptions(command, options);
  CLI::Option* output =
      command
          ->add_option_function<std::string>(
              "-o,--output", [&options](const std::string& path) { options.output = path; },
              "Write the program to FILE (default: standard output)")
          ->type_name("FILE");
  AddSplitOption(command, options,
                 "Write consecutive complete programs of at most N pairs each, "
                 "named FILE_001, FILE_002, ... from -o (C: default the core's budget)")
      ->needs(output);
  AddFormOption(command, options);
  AddPairsFromOptions(command, options);
  AddWritingFlags(command, options);
  return command;
}

CLI::App* AddRunCommand(CLI::App& app, RunCommandOptions& options) {
  CLI::App* command = app.add_subcommand(
      "run", "Generate, build, load, capture and check in one step, part by part");
  command->footer(Footer("run", kRunFooter));
  command->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // run reuses generate's option functions on the GenerateOptions inside its own struct, so a
  // program is described in the same words for both. There is no -o: the parts go into the work
  // folder, which --keep can name.
  AddParameterOptions(command, options.program);
  AddSplitOption(command, options.program,
                 "Run consecutive complete programs of at most N pairs each, one part at a time "
                 "(C: default the core's budget)");
  AddFormOption(command, options.program);
  AddPairsFromOptions(command, options.program);
  AddWritingFlags(command, options.program);

  AddStepOptions(command, options);
  command
      ->add_option_function<std::string>(
          "--keep", [&options](const std::string& given) { options.keep = given; },
          "The work folder (made when missing), kept whole; without it a temporary one")
      ->type_name("DIR");
  return command;
}

CLI::App* AddCampaignCommand(CLI::App& app, CampaignCommandOptions& options) {
  CLI::App* command = app.add_subcommand(
      "campaign", "Run every combination of operators and types, resumably, and report the matrix");
  command->footer(Footer("campaign", kCampaignFooter));
  command->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // false leaves out --type1, --type2, --result and --op, which the lists below replace; the value
  // ranges such as --from1 stay, and hold for the whole matrix.
  AddParameterOptions(command, options.run.program, false);
  for (const MatrixList& matrix : kMatrixLists) {
    // The pointer is taken now and copied into the callback. Capturing matrix or this local by
    // reference would leave the callback looking at a variable of a finished loop.
    std::optional<std::string>* const target = &(options.*matrix.list);
    command
        ->add_option_function<std::string>(
            matrix.name, [target](const std::string& given) { *target = given; }, matrix.help)
        ->type_name("LIST");
  }
  // Stands in for --form, which is not registered for a campaign. --literals below differs in
  // that: --literal stays available beside it and serves as its default.
  command
      ->add_option_function<std::string>(
          "--forms", [&options](const std::string& given) { options.forms = given; },
          "Program forms, comma-separated (default every form the language writes: C's unrolled "
          "and table, BASIC's unrolled)")
      ->type_name("LIST");
  command
      ->add_option_function<std::string>(
          "--literals", [&options](const std::string& given) { options.literals = given; },
          "C: literal operands as an axis, comma-separated of none, 1 and 2 (default --literal's "
          "choice alone); a literal combination's folder is under literal1/ or literal2/")
      ->type_name("LIST");
  AddSplitOption(command, options.run.program,
                 "Run each combination as consecutive complete programs of at most N pairs each "
                 "(C: default the core's budget)");
  AddWritingFlags(command, options.run.program);
  AddStepOptions(command, options.run);
  command
      ->add_option_function<std::string>(
          "--keep", [&options](const std::string& given) { options.run.keep = given; },
          "The campaign's folder (made when missing): a second campaign on it goes on where this "
          "one stopped; required but with --list")
      ->type_name("DIR");
  // Converted by CLI11 straight into the field. The lower bound matters: 0 is refused, so the
  // default number is asked for by leaving the option out.
  command
      ->add_option(
          "--jobs", options.jobs,
          "Combinations run side by side (default: the number of cores with a C core's simulator, "
          "1 otherwise)")
      ->type_name("N")
      ->check(CLI::Range(1u, 256u));
  command->add_flag("--again", options.again,
                    "Run every combination, also those the folder holds a report of");
  command->add_flag("--rerun-failed", options.rerunFailed,
                    "Run again the combinations whose report says they failed, too");
  command->add_flag("--reduce", options.reduce,
                    "After the run, reduce each combination this campaign found failing (as "
                    "exprgen reduce does) and link its reproducer from campaign.json and the HTML");
  command
      ->add_option_function<std::string>(
          "--reduce-time-limit",
          [&options](const std::string& text) { options.reduceSeconds = *Seconds(text); },
          "The time each combination's reduction may take, in seconds (default 120)")
      ->type_name("SECONDS")
      ->check(SecondsValidator());
  // Split while parsing, where --ops and the type lists stay as one text; the names themselves are
  // not checked at this point.
  command
      ->add_option_function<std::string>(
          "--targets",
          [&options](const std::string& given) { options.targets = campaign::SplitList(given); },
          "C: run the same matrix on each of these targets, comma-separated, each in a folder of "
          "its own in DIR, and compare them in DIR/comparison.html")
      ->type_name("LIST");
  // The callback stores what ParseShard returns without testing it, since the check below has
  // refused text that does not parse, such as 0/3 or 4/3, before the callback runs.
  command
      ->add_option_function<std::string>(
          "--shard",
          [&options](const std::string& given) { options.shard = campaign::ParseShard(given); },
          "Run only shard K of N: the matrix's combinations whose place, counted from 0, "
          "divided by N leaves K - 1; merge the shards with `exprgen campaign merge`")
      ->type_name("K/N")
      ->check(CLI::Validator(
          [](std::string& value) {
            return campaign::ParseShard(value)
                       ? std::string()
                       : value + " is not a shard K/N: whole numbers, 1 <= K <= N <= " +
                             std::to_string(campaign::kMostShards) + ", e.g. 2/3";
          },
          "", "shard"));
  command->add_flag("--list", options.list,
                    "Print the combinations in their order, the parts each makes and the time "
                    "foretold, and stop: nothing is run, built or written");
  return command;
}

CLI::App* AddCampaignMergeCommand(CLI::App& campaign, CampaignMergeOptions& options) {
  // A child of campaign, not of the program, so it is reached as "exprgen campaign merge". CLI11
  // gives a new subcommand a copy of its parent's option defaults, so a repeated --keep or --junit
  // takes the last one here too.
  CLI::App* command = campaign.add_subcommand(
      "merge", "Put the folders of a campaign's shards together as one campaign's");
  command->footer(Footer("campaign merge", kMergeFooter));
  command
      ->add_option("--keep", options.keep,
                   "The merged campaign's folder (made when missing): every combination's folder "
                   "copied from its shard's, and the campaign's reports")
      ->type_name("OUT")
      ->required();
  // TakeAll overrides the TakeLast policy copied from campaign, so the folders named one after
  // another are kept together in the order given; required means at least one.
  command->add_option("DIR", options.shards, "The shards' folders, every shard once")
      ->type_name("DIR")
      ->required()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command->add_flag("--json", options.json, "Write the report as one JSON object");
  command
      ->add_option_function<std::string>(
          "--junit", [&options](const std::string& given) { options.junit = given; },
          "Also write a JUnit XML report to FILE, a test case per combination")
      ->type_name("FILE");
  command->add_flag("-q,--quiet", options.quiet, "No report line on standard error");
  return command;
}

CLI::App* AddTargetsCommand(CLI::App& app, bool& json, std::vector<std::string>& files) {
  // The files gathered here are not passed on: CommandLine hands ListTargets the json flag alone,
  // because the files were read before the parse. The option is registered so that the parser
  // accepts it and the help shows it.
  CLI::App* command = app.add_subcommand(
      "targets", "List the targets C programs are written for: the built-in and the user's");
  command->footer(Footer("targets", kTargetsFooter));
  command->add_flag("--json", json, "Write the list as one JSON array");
  // Read before the command line is parsed, as everywhere.
  command->add_option("--target-file", files, "A target file whose target joins the list")
      ->type_name("FILE");
  return command;
}

CLI::App* AddReduceCommand(CLI::App& app, ReduceCommandOptions& options) {
  CLI::App* command = app.add_subcommand(
      "reduce",
      "Cut a failing part down to the fewest pairs that still fail the same way, and write a "
      "reproducer for a bug report");
  command->footer(Footer("reduce", kReduceFooter));
  command->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Bound straight to the field and required, so RunReduce is not started without a path; whether
  // the path exists or holds a report is not looked at here.
  command
      ->add_option("FROM", options.from,
                   "A run's folder (exprgen run --keep) or its report.json, a part's report "
                   "(program_002.report.json), or a campaign combination's folder")
      ->type_name("PATH")
      ->required();
  command
      ->add_option_function<std::string>(
          "-o,--output", [&options](const std::string& path) { options.output = path; },
          "The reproducer folder (default: beside the part's program, named after it, "
          "program.reproducer)")
      ->type_name("DIR");
  // Parts are numbered from 1, and PositiveNumber refuses 0 and what is not a number.
  command
      ->add_option_function<std::size_t>(
          "--part", [&options](std::size_t part) { options.part = part; },
          "The part to reduce (default: the first that failed)")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
  command
      ->add_option_function<std::string>(
          "--time-limit",
          [&options](const std::string& text) { options.timeLimitSeconds = *Seconds(text); },
          "Stop trying smaller programs after this many seconds and keep the fewest pairs so far "
          "(default 600)")
      ->type_name("SECONDS")
      ->check(SecondsValidator());
  command->add_flag("-q,--quiet", options.quiet, "No progress lines on standard error");
  return command;
}

CLI::App* AddCheckCommand(CLI::App& app, CheckCommandOptions& options) {
  CLI::App* command = app.add_subcommand(
      "check",
      "Check what a target printed against its program, from a file or live from a serial port");
  command->footer(Footer("check", kCheckFooter));
  command->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // TakeAll is set outright, against the command's TakeLast: several target files add up, where a
  // repeated --program replaces the one before.
  command
      ->add_option("--target-file", options.targetFiles,
                   "C: the target file of a program written for a target of your own, whose "
                   "int and long widths its expected values follow")
      ->type_name("FILE")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

  // Neither CAPTURE nor --port is marked required, because either will do. The parser refuses the
  // two together through excludes; a command line with neither gets past it and is turned down by
  // RunCheck, which tests that exactly one is there.
  CLI::Option* capture =
      command
          ->add_option_function<std::string>(
              "CAPTURE", [&options](const std::string& path) { options.capture = path; },
              "The capture file (- for standard input)")
          ->type_name("FILE");
  CLI::Option* port =
      command
          ->add_option_function<std::string>(
              "--port", [&options](const std::string& device) { options.port = device; },
              "Read live from this serial port (a device such as /dev/ttyUSB0)")
          ->type_name("DEVICE");
  capture->excludes(port);
  command
      ->add_option_function<std::string>(
          "--program", [&options](const std::string& path) { options.program = path; },
          "The generated program the capture comes from")
      ->type_name("FILE");
  AddBaudOption(command, options.baud)->needs(port);
  // Bound to --port because CheckFile does not look at the idle time. RunCheck tests the range
  // once more, which also covers options filled in without this parser.
  command
      ->add_option_function<std::string>(
          "--idle", [&options](const std::string& text) { options.idleSeconds = *Seconds(text); },
          "Stop reading the port after this many seconds without data")
      ->type_name("SECONDS")
      ->check(SecondsValidator())
      ->needs(port);
  command
      ->add_option_function<std::string>(
          "--save-capture", [&options](const std::string& path) { options.saveCapture = path; },
          "Write every byte read to FILE as it arrives (from a port: all of it, also after the "
          "last pair)")
      ->type_name("FILE");
  command->add_flag("--strict", options.strict, kStrictHelp);
  command->add_flag("--json", options.json, "Write the report as one JSON object");
  command->add_flag("-q,--quiet", options.quiet,
                    "No report and no lines as the capture is read: the exit code is the verdict");
  return command;
}

namespace {

// Letters left out, added, changed, or two side by side swapped: how far a
// typed name is from a real one.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the least number of slips that turns the first i letters of a into the first j of
  // b, so each cell builds on shorter beginnings already filled in and the last cell is the
  // answer. The extra row and column stand for an empty beginning.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The three ways to end: drop a's last letter, add b's, or set one against the other, which
      // is free when they are equal.
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Two neighbours swapped count as one slip: "ab" against "ba" would cost 2 as two changes,
      // but d[0][0] + 1 makes it 1. The test for i and j above 1 keeps the indices i - 2 and j - 2
      // from going below zero.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The name meant by one typed wrong: the nearest, when it is within a slip
// for every three letters typed (at least one), or else the one name it
// begins.  None when two are equally near.
std::optional<std::string> Nearest(std::string_view typed, const std::vector<std::string>& names) {
  // Leading dashes do not count as letters: "--tpye1" is 7 characters and 5 letters. For a word of
  // dashes alone find_first_not_of gives npos, which min turns into the size, so letters is 0 and
  // the word is given up below.
  const std::size_t letters = typed.size() - std::min(typed.find_first_not_of('-'), typed.size());
  // A letter alone (-o) is as near to every short option; a word far longer
  // than any name was no slip (and would cost its length times theirs).
  constexpr std::size_t kLongestTyped = 64;
  if (letters < 2 || typed.size() > kLongestTyped) return std::nullopt;
  // One above the slips allowed, since a name must come in below it. "--patern" has 6 letters, so
  // 6 / 3 = 2 slips are allowed and best starts at 3; with 2 to 5 letters one slip is allowed and
  // it starts at 2.
  std::size_t best = std::max<std::size_t>(1, letters / 3) + 1;
  std::optional<std::string> nearest;
  bool tied = false;
  for (const std::string& name : names) {
    const std::size_t distance = EditDistance(typed, name);
    if (distance < best) {
      best = distance;
      nearest = name;
      tied = false;
    } else if (distance == best) {
      // Can be set before a name is found, when one lies exactly at the starting bound; nearest is
      // then still empty, and the test after the loop sees to it.
      tied = true;
    }
  }
  // A tie goes on to the next test like a miss. "--type" is one slip from both --type1 and --type2
  // and begins both, so it gets no suggestion.
  if (nearest && !tied) return nearest;
  std::vector<std::string> begun;
  for (const std::string& name : names) {
    if (name.starts_with(typed)) begun.push_back(name);
  }
  // "--save" given to check is more than one slip from the names there, but it begins
  // --save-capture and no other, so that one is meant.
  if (begun.size() == 1) return begun.front();
  return std::nullopt;
}

// The command the words were given to: the last subcommand named.
const CLI::App& Chosen(const CLI::App& app) {
  // Without a filter get_subcommands gives the ones the command line named. "campaign merge" leads
  // from the program to campaign and on to merge, where the list is empty and the walk stops.
  const std::vector<CLI::App*> named = app.get_subcommands();
  return named.empty() ? app : Chosen(*named.back());
}

// What an unexpected word or an unknown option was probably meant as:
// "; did you mean --type1?" (for each, when several were), or nothing.
std::string Suggestions(const CLI::App& app) {
  // The candidates come from the chosen command alone, so an option found only in another command
  // is not offered.
  const CLI::App& command = Chosen(app);
  std::vector<std::string> options;
  for (const CLI::Option* option : command.get_options()) {
    // CLI11 keeps the names without dashes; they are put back because the typed word is compared
    // with its dashes on. A positional has neither kind of name and adds nothing.
    for (const std::string& name : option->get_lnames()) options.push_back("--" + name);
    for (const std::string& name : option->get_snames()) options.push_back("-" + name);
  }
  std::vector<std::string> subcommands;
  // With a filter that accepts each one, get_subcommands lists the subcommands there are; called
  // without one it would list those already named.
  for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
    subcommands.push_back(sub->get_name());
  }
  std::vector<std::pair<std::string, std::string>> meant;
  for (const std::string& word : app.remaining(true)) {
    const bool option = word.starts_with("-");
    // Cuts off a value given with the option: "--tpye1=word" is looked up as "--tpye1". Without an
    // = find gives npos and the word stays whole. A word without a dash is looked up among the
    // subcommands.
    const std::string typed = word.substr(0, option ? word.find('=') : std::string::npos);
    if (const auto name = Nearest(typed, option ? options : subcommands)) {
      meant.emplace_back(typed, *name);
    }
  }
  if (meant.empty()) return {};
  if (meant.size() == 1) return "; did you mean " + meant.front().second + "?";
  // With several guesses each is paired with its word, as in "; did you mean --type1 for --tpye1,
  // --result for --reslt?".
  std::string text;
  for (const auto& [typed, name] : meant)
    text += (text.empty() ? "; did you mean " : ", ") + name + " for " + typed;
  return text + "?";
}

// CLI11's message for a command line it refused, with the word it lists in
// the order given, and what was probably meant.
std::string RefusalText(const CLI::App& app, const CLI::Error& error) {
  std::string message = CLI::FailureMessage::simple(&app, error);
  // The first line holds the error and the rest is CLI11's pointer to --help; splitting them lets
  // the guess go at the end of the first line and leaves the rest as it was.
  const std::size_t firstLineEnd = message.find('\n');
  std::string first = message.substr(0, firstLineEnd);
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    const std::vector<std::string> extras = app.remaining(true);
    first = std::string(extras.size() > 1 ? "The following arguments were not expected: "
                                          : "The following argument was not expected: ") +
            CLI::detail::join(extras, " ");
  }
  // A mistyped command such as "genrate" arrives as RequiredError, not as ExtrasError: CLI11 looks
  // for the missing subcommand first. The word is still among the remaining ones, so Suggestions
  // can answer for it.
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr ||
      dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    first += Suggestions(app);
  }
  // substr from npos would throw, so a message of one line is given an empty rest.
  return first + (firstLineEnd == std::string::npos ? "" : message.substr(firstLineEnd));
}

// Main, or with `read` only the command line it would parse.
int CommandLine(int argc, char** argv, const std::function<void(const CLI::App&)>* read) {
  CLI::App app(
      "Writes self-checking integer-arithmetic test programs, in the Veltra BASIC dialect or in "
      "C for a microcontroller compiler's target, runs them on the target or its simulator (run), "
      "checks what they printed (check), and runs every operator and type combination as a "
      "campaign.",
      "exprgen");
  app.footer(Footer("", ""));
  app.set_version_flag("--version", std::string("exprgen ") + EXPRGEN_VERSION);
  app.require_subcommand(1);
  app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
    // The message may quote an option's value: shown, not acted on by the terminal.
    std::string text;
    const std::string message = RefusalText(*failed, error);
    // TerminalText gets one line at a time and the line ends are put back outside it, so the
    // message keeps its lines whatever TerminalText does with control characters.
    for (std::size_t at = 0; at < message.size();) {
      // For a last line without a line end find gives npos and min makes it the size; at = end + 1
      // then passes the size and ends the loop.
      const std::size_t end = std::min(message.find('\n', at), message.size());
      text += TerminalText(std::string_view(message).substr(at, end - at));
      if (end < message.size()) text += '\n';
      at = end + 1;
    }
    return "exprgen: " + text;
  });

  // These structs are written to by callbacks held in app and then read by the functions called at
  // the end, so they live in this function, around both the parse and the dispatch.
  GenerateOptions generate;
  CLI::App* generateCommand = AddGenerateCommand(app, generate);
  CheckCommandOptions check;
  CLI::App* checkCommand = AddCheckCommand(app, check);
  RunCommandOptions run;
  CLI::App* runCommand = AddRunCommand(app, run);
  CampaignCommandOptions campaign;
  CLI::App* campaignCommand = AddCampaignCommand(app, campaign);
  CampaignMergeOptions merge;
  // Comes after AddCampaignCommand, which makes the parent command and sets the option defaults
  // that merge copies.
  CLI::App* mergeCommand = AddCampaignMergeCommand(*campaignCommand, merge);
  ReduceCommandOptions reduce;
  CLI::App* reduceCommand = AddReduceCommand(app, reduce);
  bool targetsJson = false;
  std::vector<std::string> targetFiles;
  CLI::App* targetsCommand = AddTargetsCommand(app, targetsJson, targetFiles);

  // The commands are complete here but nothing has been parsed; argc and argv are not touched on
  // this path, which is why ReadCommandLine can pass 0 and nullptr.
  if (read) {
    (*read)(app);
    return kExitDone;
  }
  // The callbacks fill the structs during parse, and a failed parse throws before a command has
  // started. CLI11 has codes of its own for the kinds of error; those other than 0 become
  // kExitUsage.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version end here too, with their text on standard output.
    return app.exit(error) == 0 ? kExitDone : kExitUsage;
  }
  // require_subcommand(1) has let through a single command of the program, so the order of these
  // tests matters for merge and campaign alone.
  if (generateCommand->parsed()) return RunGenerate(generate);
  if (checkCommand->parsed()) return RunCheck(check);
  if (runCommand->parsed()) return RunRun(run);
  if (reduceCommand->parsed()) return RunReduce(reduce);
  // A subcommand's command is parsed too.
  if (mergeCommand->parsed()) return RunCampaignMerge(merge);
  if (campaignCommand->parsed()) return RunCampaign(campaign);
  if (targetsCommand->parsed()) return ListTargets(targetsJson);
  // Reached if a command is added above without a test of its own here.
  return kExitUsage;
}

}  // namespace

void ReadCommandLine(const std::function<void(const CLI::App&)>& read) {
  // app lives inside CommandLine, so read may use it during the call but must not keep a reference
  // to it. ReadTargetFiles is not called on this way in; the target choices are those AllTargets
  // holds at the time.
  CommandLine(0, nullptr, &read);
}

int Main(int argc, char** argv) {
  // A value here is the exit code of a refusal, and the program ends with it before the command
  // line is parsed; no value means the parse can go on.
  if (const auto refused = ReadTargetFiles(argc, argv)) return *refused;
  return CommandLine(argc, argv, nullptr);
}

}  // namespace exprgen::cli
