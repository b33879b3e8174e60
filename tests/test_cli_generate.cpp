// The command-line program, run as a child process: the bytes it writes, its
// report and exit codes, the files it leaves, against the generator itself
// and against fixtures that the window's copy is held to as well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "cli/colour.h"
#include "cli/progress.h"
#include "files/program_writer.h"
#include "generator/run.h"
#include "settings/ini_file.h"
#include "tests/support/child_process.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_environment.h"
#include "tests/support/sanitizers.h"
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
using Params = std::map<Param, std::string>;
using Flags = std::map<Flag, bool>;
using Args = std::vector<std::string>;

// The macros hold folder paths; most child runs start in a temporary folder, so a fixture's path
// handed to the program has to be absolute to be found from there.
const fs::path kFixtures = EXPRGEN_FIXTURES;
const fs::path kE2e = EXPRGEN_E2E;
const std::string kRunWithHelp = "Run with --help for more information.\n";

// The program's own path goes in front of args, so callers list only what follows it on a command
// line. The third parameter lets a test run a copy of the program, whose folder, and so the
// settings file beside it, is under the test's control.
ProgramResult Exprgen(Args args, const ProgramRunOptions& options = {},
                      const std::string& program = EXPRGEN_BINARY) {
  args.insert(args.begin(), program);
  return support::RunProgram(args, options);
}

// Running in the temporary folder lets a test pass bare names such as "out.bas" and read messages
// that repeat just those names. Only the path is stored, so the folder has to outlive the run that
// uses these options.
ProgramRunOptions In(const TempFolder& folder) {
  ProgramRunOptions options;
  options.workingFolder = folder.Path();
  return options;
}

// What the generator writes for these parameters (the rest the window's
// design values), as the window's copy hands it over: CR LF after every line.
std::string Reference(const Params& texts, const Flags& flags = {}) {
  // The generator runs inside the test process, so this text and the child's output come from the
  // same sources. A change to the generator moves both together; only the cases that compare with
  // a fixture file hold the bytes still.
  support::RecordingEnvironment env;
  for (const auto& [param, text] : texts) env.params[param] = text;
  for (const auto& [flag, checked] : flags) env.flags[flag] = checked;
  RunState state;
  StopFlags stop;
  GenerationRun(env, state, stop);
  return env.copiedText;
}

// Every CR goes, wherever it stands, which equals turning CR LF into LF as long as no line holds a
// CR of its own. The erase is needed because std::remove only shifts the kept characters forward
// and leaves the length as it was.
std::string WithLf(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// Folders and links are listed by name as well, but nothing inside a subfolder is. An unexpected
// temporary file therefore fails any comparison with an exact list.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator's order is unspecified, so expected lists are written in byte order:
  // "out_001.bas" comes before "out_0011.bas" because '.' sorts below '1'.
  std::sort(names.begin(), names.end());
  return names;
}

// The search resumes one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa". The texts counted here cannot overlap themselves, so for them this is the plain
// number of occurrences.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// A settings file as the window saves it, leaving some keys to their defaults.
const std::string kWordSettings =
    "[Options]\nOperator1Type=word\nOperator2Type=word\nAssignmentType=dword\n"
    "ExpressionType=-\nDifferentBanks=1\nOperator1Start=0\nOperator1End=20\n"
    "Operator2Start=-5\nOperator2End=5\nOperator1Up=1\nCorvella=0\nVeltra=1\nCore14e=1\n";
// What it reads as: the missing increments "1", Operator2Up unchecked, and
// Core14 (default checked) then Core14e leave the enhanced core selected.
const Params kWordTexts = {{Param::Operand1Type, "word"}, {Param::Operand2Type, "word"},
                           {Param::ResultType, "dword"},  {Param::Operator, "-"},
                           {Param::Start1, "0"},          {Param::End1, "20"},
                           {Param::Start2, "-5"},         {Param::End2, "5"}};
// Flags that are not named here stay as the recording environment sets them, so a case that
// expects another device has to turn Core14e off itself.
const Flags kWordFlags = {{Flag::DifferentBanks, true}, {Flag::Ascending1, true},
                          {Flag::Corvella, false},      {Flag::Veltra, true},
                          {Flag::Core14, false},        {Flag::Core14e, true}};

// Map is deduced from the first argument alone, which is what lets callers write the changes as a
// bare braced list. The map is taken by value, so the shared constants stay as they are; a key
// present in both takes the value from changes.
template <typename Map>
Map With(Map map, const Map& changes) {
  for (const auto& [key, value] : changes) map[key] = value;
  return map;
}

// Operand 2 runs from -3 to 3 and so includes 0, yet the report expected for this run names no
// pair left out and counts all 40.
const Args kRandom42 = {"--pattern", "random", "--pairs", "40",    "--seed", "42",
                        "--type1",   "sword",  "--from1", "-1000", "--to1",  "1000",
                        "--step1",   "7",      "--from2", "-3",    "--to2",  "3"};

TEST(ExprgenGenerate, WritesWhatTheGeneratorWritesHoweverTheParametersAreGiven) {
  // Without --settings the design values apply only when no settings file
  // lies beside the program: a copy in a folder of its own, since the build
  // folder's window keeps its file beside exprgen.
  TempFolder alone;
  // This copy serves every case below, while each case gets a working folder of its own. No
  // settings file is ever put beside the copy, so a case without --settings cannot pick one up.
  const std::string program = (alone.Path() / "exprgen").string();
  fs::copy_file(EXPRGEN_BINARY, program);
  const std::string toStdout = "The test program is on standard output\n";
  // The sweep leaves out its pairs with a zero operand, and says how many.
  const std::string oneZero = "1 pair left out: a zero operand\n";
  // The number of expressions in err includes the pairs left out: the design run reports 255 with
  // 1 left out, and the split test further down finds 254 print lines for it.
  struct Case {
    const char* what;
    // Without a value no s.ini is written at all, which is different from an empty one.
    std::optional<std::string> settings;  // written to s.ini
    Args args;
    std::string out;
    std::string err;
  };
  // Two counts can be followed by hand: the grid pairs 5 values (-2 to 2) with 3 (-1 to 1), giving
  // 15 expressions, and its zeros are kept. In the case with an option given twice, the expected
  // text sets no Ascending1, so --descending1 has to undo --ascending1 and end at the design
  // value. In the one with --op ahead of --settings, the option still wins, so the order on the
  // command line does not decide between option and file.
  const Case cases[] = {
      {"design values", {}, {}, Reference({}), "255 Expressions\n" + toStdout + oneZero},
      {"options alone",
       {},
       {"--type1", "word", "--from1", "-1000", "--to1", "1000", "--step1", "10", "--ascending1",
        "--op", "*", "--result", "sword", "--banks", "--compiler", "corvella"},
       Reference({{Param::Operand1Type, "word"},
                  {Param::Start1, "-1000"},
                  {Param::End1, "1000"},
                  {Param::Increment1, "10"},
                  {Param::Operator, "*"},
                  {Param::ResultType, "sword"}},
                 {{Flag::Ascending1, true},
                  {Flag::DifferentBanks, true},
                  {Flag::Corvella, true},
                  {Flag::Veltra, false}}),
       "200 Expressions\n" + toStdout + "2 pairs left out: a zero operand\n"},
      {"settings file",
       kWordSettings,
       {"--settings", "s.ini"},
       Reference(kWordTexts, kWordFlags),
       "20 Expressions\n" + toStdout + "3 pairs left out: a zero operand\n"},
      {"options over the settings file",
       kWordSettings,
       {"--op", "+", "--settings", "s.ini", "--to1", "30", "--descending1", "--no-banks",
        "--device", "18F452", "--type2", "sbyte", "--from2", "-10"},
       Reference(With(kWordTexts, {{Param::Operator, "+"},
                                   {Param::End1, "30"},
                                   {Param::Operand2Type, "sbyte"},
                                   {Param::Start2, "-10"}}),
                 With(kWordFlags, {{Flag::Ascending1, false},
                                   {Flag::DifferentBanks, false},
                                   {Flag::Core14e, false},
                                   {Flag::Core16, true}})),
       "30 Expressions\n" + toStdout + "2 pairs left out: a zero operand\n"},
      {"no device",
       kWordSettings,
       {"--settings", "s.ini", "--device", "none"},
       Reference(kWordTexts, With(kWordFlags, {{Flag::Core14e, false}})),
       "20 Expressions\n" + toStdout + "3 pairs left out: a zero operand\n"},
      {"the window's e2e file with the operator typed over",
       ReadText(kE2e / "prepared.ini"),
       {"--settings", "s.ini", "--op", "-"},
       ReadText(kE2e / "expected.txt"),
       "2 Expressions\n" + toStdout},
      {"a seeded random run",
       {},
       kRandom42,
       ReadText(kFixtures / "random_seed_42.bas"),
       "Random seed 42\n40 Expressions\n" + toStdout},
      {"a grid, its name in any case",
       {},
       {"--pattern", "Grid", "--from1", "-2", "--to1", "2", "--from2", "-1", "--to2", "1"},
       Reference({{Param::Pattern, "grid"},
                  {Param::Start1, "-2"},
                  {Param::End1, "2"},
                  {Param::Start2, "-1"},
                  {Param::End2, "1"}}),
       "15 Expressions\n" + toStdout},
      {"a device by the window's word, in any case",
       kWordSettings,
       {"--settings", "s.ini", "--device", "Enhanced-14", "--device", "18f", "--device",
        "standard-14"},
       Reference(kWordTexts, With(kWordFlags, {{Flag::Core14e, false}, {Flag::Core14, true}})),
       "20 Expressions\n" + toStdout + "3 pairs left out: a zero operand\n"},
      {"the last of an option given twice wins",
       {},
       {"--type1", "word", "--ascending1", "--type1", "sword", "--descending1"},
       Reference({{Param::Operand1Type, "sword"}}),
       "255 Expressions\n" + toStdout + oneZero},
      {"LF line ends",
       {},
       {"--lf"},
       WithLf(Reference({})),
       "255 Expressions\n" + toStdout + oneZero},
      {"quiet", {}, {"-q"}, Reference({}), ""},
      {"full-width prints",
       {},
       {"--full-width"},
       Reference({}, {{Flag::FullWidthPrint, true}}),
       "255 Expressions\n" + toStdout + oneZero},
      {"full-width prints from the settings file, and turned off over it",
       kWordSettings + "FullWidthPrint=1\n",
       {"--settings", "s.ini", "--full-width", "--no-full-width"},
       Reference(kWordTexts, kWordFlags),
       "20 Expressions\n" + toStdout + "3 pairs left out: a zero operand\n"},
      {"full-width prints from the settings file",
       kWordSettings + "FullWidthPrint=1\n",
       {"--settings", "s.ini"},
       Reference(kWordTexts, With(kWordFlags, {{Flag::FullWidthPrint, true}})),
       "20 Expressions\n" + toStdout + "3 pairs left out: a zero operand\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    if (c.settings) WriteText(folder.Path() / "s.ini", *c.settings);
    // The subcommand comes first; the options after it belong to it.
    Args args = {"generate"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The copy is passed as the program; the default one would read a settings file lying beside
    // it in the build folder.
    const ProgramResult result = Exprgen(args, In(folder), program);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, c.err);
    // Compared inside EXPECT_TRUE so that a mismatch prints the first 400 bytes rather than two
    // whole programs. A shorter output is printed whole, since substr stops at the end of the
    // text.
    EXPECT_TRUE(result.out == c.out) << "standard output differs; it begins:\n"
                                     << result.out.substr(0, 400);
  }
}

// Both the settings and the expected program are stored files here, so this test notices a change
// in the generator's bytes that a comparison with Reference would follow without failing.
TEST(ExprgenGenerate, WritesTheSameBytesAsTheWindowsCopyForTheSharedSettingsFile) {
  TempFolder folder;
  const ProgramResult result = Exprgen(
      {"generate", "--settings", (kFixtures / "window_settings.ini").string(), "-o", "program.bas"},
      In(folder));
  // An assertion that stops the test, since after a failed run there would be no program.bas to
  // read.
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The report repeats the file name as it was given to -o, not the full path.
  EXPECT_EQ(result.err,
            "6 Expressions\nThe test program is in program.bas\n"
            "1 pair left out: a zero operand\n");
  EXPECT_EQ(ReadText(folder.Path() / "program.bas"), ReadText(kFixtures / "window_settings.bas"));
  // The exact list also shows that no temporary file outlives a successful run.
  EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"program.bas"});
}

// Each case runs once to standard output and once to a file. Standard output has to stay empty
// even when the fault comes after some pairs, as with the zero increment, so no part of a program
// may be sent before the whole run has succeeded.
TEST(ExprgenGenerate, RunErrorsEndWithTheWindowsTextExitCode1AndNoProgram) {
  struct Case {
    Args args;
    std::optional<std::string> settings;
    std::string err;
  };
  // 2147483648 is one more than the largest signed 32-bit value, 2147483647. The NUL is appended
  // as a single char because a literal with a NUL inside would end there when turned into a
  // std::string. In the last case the backslash itself comes out doubled, so a backslash from the
  // file cannot be mistaken for the start of an escape such as \x1B.
  const Case cases[] = {
      {{"--step1", "abc"}, {}, "exprgen: 'abc' is not a valid integer value.\n"},
      // A signed operand is read by the 32-bit parse.
      {{"--type1", "sbyte", "--from1", "2147483648"},
       {},
       "exprgen: '2147483648' is not a valid integer value.\n"},
      // The driving operand's zero increment fails after the first pair.
      {{"--step2", "0", "--from2", "-1000", "--to2", "1000"}, {}, "exprgen: Division by zero.\n"},
      {{"--pattern", "grid", "--step1", "0"},
       {},
       "exprgen: The increment of operand 1 must be greater than 0.\n"},
      {{"--pattern", "random", "--pairs", "-5"}, {}, "exprgen: '-5' is not a valid pair count.\n"},
      {{"--pattern", "random", "--seed", "x"}, {}, "exprgen: 'x' is not a valid seed.\n"},
      {{"--pattern", "random", "--from1", "5", "--to1", "1"},
       {},
       "exprgen: Operand 1 has no values to draw from: its start is above its end.\n"},
      // A text from the file reaches the terminal shown, never acted on.
      {{"--settings", "s.ini"},
       std::string("[Options]\nOperator1Inc=a") + '\0' + "b\n",
       "exprgen: 'a\\x00b' is not a valid integer value.\n"},
      {{"--settings", "s.ini"},
       "[Options]\nOperator1Start=\x1b]0;TITLE\x07\\\n",
       "exprgen: '\\x1B]0;TITLE\\x07\\\\' is not a valid integer value.\n"},
  };
  for (const Case& c : cases) {
    // at(1) needs at least two arguments in every case and throws otherwise.
    SCOPED_TRACE(c.args.front() + " " + c.args.at(1));
    TempFolder folder;
    if (c.settings) WriteText(folder.Path() / "s.ini", *c.settings);
    // A failed run leaves what was there before.
    WriteText(folder.Path() / "out.bas", "previous\n");
    // Both rounds share the folder and its out.bas. The first, to standard output, must leave the
    // file alone too, and the second then starts from the state just checked.
    for (const bool toFile : {false, true}) {
      Args args = {"generate"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      if (toFile) args.insert(args.end(), {"-o", "out.bas"});
      const ProgramResult result = Exprgen(args, In(folder));
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.err, c.err);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(ReadText(folder.Path() / "out.bas"), "previous\n");
      // Pushed in the order FilesIn sorts them, "out.bas" before "s.ini"; a further name would
      // have to go in its sorted place.
      std::vector<std::string> expected = {"out.bas"};
      if (c.settings) expected.push_back("s.ini");
      EXPECT_EQ(FilesIn(folder.Path()), expected);
    }
  }
}

// The command line's faults point to --help; a file's are the file's, and
// exit with 2 as well.
TEST(ExprgenGenerate, UsageErrorsExitWith2AndPointToHelp) {
  // One folder serves all the cases, which works only because none of them may change it. The
  // checks after the loop hold the whole set to that.
  TempFolder folder;
  // A plain file used as if it were a folder makes opening blocker/x.bas fail with "Not a
  // directory" rather than "No such file or directory".
  WriteText(folder.Path() / "blocker", "a file, not a folder");
  fs::create_directory(folder.Path() / "folder");
  WriteText(folder.Path() / "s.ini", kWordSettings);
  WriteText(folder.Path() / "c.ini", "[Options]\nLanguage=c\nAssignmentType=float\n");
  // The link's name differs from that of the settings file, so comparing the two names would not
  // notice that writing to link.ini writes to s.ini.
  fs::create_symlink("s.ini", folder.Path() / "link.ini");
  WriteText(folder.Path() / "types.ini", "[Options]\nOperator2Type=bit\n");
  // The value is the sequence that clears a terminal; the message has to spell it out as \x1B[2J.
  WriteText(folder.Path() / "op.ini", "[Options]\nExpressionType=\x1b[2J\n");
  // The lists are part of the message and are compared to the byte, so a type added to the
  // program, or a new order, has to be repeated here.
  const std::string types =
      "byte, word, dword, float, sbyte, sword, sdword, constant, signed constant";
  // The list for operands without its two constant types, since a result has to be stored in
  // something.
  const std::string results = "byte, word, dword, float, sbyte, sword, sdword";
  // What is offered without a language option; the case with --language c expects this list with
  // further operators after it.
  const std::string operators = "+, -, /, *, //";
  // The closing parenthesis belongs to the " (" that each message opens before its list.
  const std::string counts = "; letter case and blanks count)";
  // kFile stands for a file that cannot be read or written. A bad value inside a readable settings
  // file, as in types.ini or c.ini, counts as kCommandLine, and its message is followed by the
  // line about --help.
  enum Fault { kCommandLine, kFile };
  struct Case {
    Args args;
    std::string message;  // what the first line says, after "exprgen: "
    Fault fault = kCommandLine;
  };
  // A few expected texts need a second look. --type3 is one letter away from both --type1 and
  // --type2, so no guess is offered. A wrong --cpu is reported under the name --target.
  // 18446744073709551615 is the largest unsigned 64-bit number, and -1 must be refused rather than
  // wrap round to it. The last case asks for more than 250 pairs but not more than 500, hence 2
  // programs.
  const Case cases[] = {
      {{}, "A subcommand is required"},
      {{"frobnicate"}, "A subcommand is required"},
      {{"generate", "--bogus"}, "The following argument was not expected: --bogus"},
      // What was probably meant: a letter left out, swapped or changed.
      {{"generate", "--typ1", "byte"},
       "The following arguments were not expected: --typ1 byte; did you mean --type1?"},
      {{"generate", "--reslut=word"},
       "The following argument was not expected: --reslut=word; did you mean --result?"},
      {{"generate", "--volatil"},
       "The following argument was not expected: --volatil; did you mean --volatile?"},
      {{"generate", "--type3", "byte"},
       "The following arguments were not expected: --type3 byte"},  // --type1 or --type2?
      {{"gnerate", "--type1", "byte"}, "A subcommand is required; did you mean generate?"},
      {{"generate", "--type1"}, "--type1: 1 required TEXT missing"},
      {{"generate", "--settings"}, "--settings: 1 required FILE missing"},
      {{"generate", "--compiler", "gcc"}, "--compiler: gcc not in {veltra,corvella}"},
      {{"generate", "--device", "16F84"},
       "--device: 16F84 not in {standard-14,16F877,enhanced-14,16F1939,18f,18F452,none}"},
      // A type or operator outside its list, from an option or a settings file.
      {{"generate", "--type1", "wrod"}, "--type1: 'wrod' is not a type (" + types + counts},
      {{"generate", "--type2", "Word"}, "--type2: 'Word' is not a type (" + types + counts},
      {{"generate", "--type1", "byte "}, "--type1: 'byte ' is not a type (" + types + counts},
      {{"generate", "--result", "constant"},
       "--result: 'constant' is not a result type (" + results + counts},
      {{"generate", "--op", "x"}, "--op: 'x' is not an operator (" + operators + counts},
      {{"generate", "--settings", "types.ini"},
       "types.ini: Operator2Type: 'bit' is not a type (" + types + counts},
      {{"generate", "--settings", "op.ini", "--type1", "word"},
       "op.ini: ExpressionType: '\\x1B[2J' is not an operator (" + operators + counts},
      {{"generate", "--pattern", "zigzag"},
       "--pattern: zigzag not in {sweep,grid,boundary,random}"},
      {{"generate", "--split", "5"}, "--split requires --output"},
      {{"generate", "-o", "x.bas", "--split", "0"},
       "--split: 0 is not a number of pairs from 1 to 18446744073709551615"},
      {{"generate", "-o", "x.bas", "--split", "-1"},
       "--split: -1 is not a number of pairs from 1 to 18446744073709551615"},
      {{"generate", "--settings", "missing.ini"},
       "Cannot read the settings file missing.ini: No such file or directory",
       kFile},
      {{"generate", "--settings", "folder"},
       "Cannot read the settings file folder: it is a folder",
       kFile},
      {{"generate", "-o", "folder"}, "Unable to write to folder: Is a directory", kFile},
      {{"generate", "-o", "blocker/x.bas"},
       "Unable to write to blocker/x.bas: Not a directory",
       kFile},
      {{"generate", "-o", "nowhere/x.bas"},
       "Unable to write to nowhere/x.bas: No such file or directory",
       kFile},
      {{"generate", "--settings", "s.ini", "-o", "link.ini"},
       "Unable to write to link.ini: it is the settings file",
       kFile},
      {{"generate", "--language", "pascal"}, "--language: pascal not in {basic,c}"},
      {{"generate", "--cpu", "6502"},
       "--target: 6502 not in {mcs51,z80,stm8,hc08,z180,ez80_z80,z80n,r2k,r2ka,r3ka,sm83,s08,"
       "ds390,avr-atmega328p,avr-atmega2560,cc65-6502}"},
      // What C programs do not offer, from an option or the settings file.
      {{"generate", "--language", "c", "--type2", "float"}, "float is not offered for C"},
      // An operator no language offers is refused before the language looks.
      {{"generate", "--language", "c", "--op", "<>"},
       "--op: '<>' is not an operator (" + operators +
           ", &, |, ^, <<, >>, ==, !=, <, <=, >, >=, &&, ||, ~, !, neg" + counts},
      {{"generate", "--settings", "c.ini"}, "float is not offered for C"},
      {{"generate", "--literal", "3"}, "--literal: 3 not in {none,1,2}"},
      {{"generate", "--language", "basic", "--literal", "1"},
       "Veltra BASIC programs write their operands as variables: a literal operand is for C"},
      {{"generate", "--language", "c", "--form", "table", "--literal", "2"},
       "The table form holds variable operands only: a literal operand is written unrolled"},
      // More pairs than one z80 program holds: numbered files need a name.
      {{"generate", "--language", "c", "--type1", "word", "--from1", "0", "--to1", "299", "--op",
        "-"},
       "this run makes 2 programs of at most 250 pairs each: give -o FILE to write them as "
       "numbered files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ProgramResult result = Exprgen(c.args, In(folder));
    EXPECT_EQ(result.exitCode, 2);
    // The whole of standard error is compared, so a file's fault must not be followed by the line
    // about --help.
    EXPECT_EQ(result.err,
              "exprgen: " + c.message + "\n" + (c.fault == kCommandLine ? kRunWithHelp : ""));
    EXPECT_EQ(result.out, "");
  }
  // Checked once after the loop: a file that any of the cases created would still be here. That
  // covers the runs whose -o names were good but whose other options were not, such as x.bas.
  EXPECT_EQ(FilesIn(folder.Path()),
            (std::vector<std::string>{"blocker", "c.ini", "folder", "link.ini", "op.ini", "s.ini",
                                      "types.ini"}));
  // Holds the run with -o link.ini to having written nothing through the link.
  EXPECT_EQ(ReadText(folder.Path() / "s.ini"), kWordSettings);
  // FilesIn does not look into subfolders, so the run with -o folder is checked here for leaving
  // something inside.
  EXPECT_TRUE(fs::is_empty(folder.Path() / "folder"));
}

// Two separate parts are tested: Painted, which picks the word and its colour and is told whether
// to paint, and ColourOn, which decides from a descriptor and NO_COLOR whether to paint at all.
TEST(TerminalColour, TheLastVerdictWordIsColouredOnATerminalWithoutNoColor) {
  struct Case {
    std::string line;
    std::string painted;
  };
  // The rows fix which word counts. In "fail (1 failed, 2 passed)" only the whole word "fail" is
  // painted, not the counts after it. With "pass * word" the earlier "pass" is an operand, and the
  // later "not built" is the verdict. A line end after the verdict stays outside the colour codes.
  const Case cases[] = {
      {"part 1 of 2 (a.c, 3 pairs): built, loaded, pass",
       "part 1 of 2 (a.c, 3 pairs): built, loaded, \x1b[32mpass\x1b[0m"},
      {"captured 3 lines, fail (1 failed, 2 passed)",
       "captured 3 lines, \x1b[31mfail\x1b[0m (1 failed, 2 passed)"},
      {"passed 3\nverdict: incomplete\n", "passed 3\nverdict: \x1b[33mincomplete\x1b[0m\n"},
      {"combination 2 of 9 (pass * word): not built",
       "combination 2 of 9 (pass * word): \x1b[31mnot built\x1b[0m"},
      {"3 passed, 1 failed", "3 passed, 1 failed"},  // counts are no verdict
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::Painted(c.line, true), c.painted) << c.line;
    // With painting off the line must come back byte for byte, as it does for a pipe or a file.
    EXPECT_EQ(cli::Painted(c.line, false), c.line) << c.line;
  }
  // A real terminal, then NO_COLOR set, empty, and a pipe.
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ::grantpt(terminal);
  ::unlockpt(terminal);
  // The other end of the pair can be opened only after grantpt and unlockpt. O_NOCTTY keeps it
  // from becoming the test process's controlling terminal, which would let it deliver signals such
  // as hangup to the tests.
  const int follower = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(follower, 0);
  const char* before = std::getenv("NO_COLOR");
  // Copied into a string at once, because the pointer from getenv may no longer be valid after the
  // unsetenv and setenv calls that follow.
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  ::unsetenv("NO_COLOR");
  EXPECT_TRUE(cli::ColourOn(follower));
  ::setenv("NO_COLOR", "", 1);
  // An empty NO_COLOR counts as not set, so colour stays on.
  EXPECT_TRUE(cli::ColourOn(follower));
  ::setenv("NO_COLOR", "1", 1);
  EXPECT_FALSE(cli::ColourOn(follower));
  ::unsetenv("NO_COLOR");
  // NO_COLOR has just been removed again, so only the pipe itself can be what turns colour off in
  // the check below.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  EXPECT_FALSE(cli::ColourOn(pipeEnds[1]));
  for (const int fd : {terminal, follower, pipeEnds[0], pipeEnds[1]}) ::close(fd);
  // The variable belongs to the whole test process, so its earlier value is put back for the tests
  // that follow; if there was none, it stays unset.
  if (saved) ::setenv("NO_COLOR", saved->c_str(), 1);
}

TEST(Exprgen, HelpAndVersionGoToStandardOutput) {
  const ProgramResult help = Exprgen({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("generate"), std::string::npos);
  const ProgramResult generateHelp = Exprgen({"generate", "--help"});
  EXPECT_EQ(generateHelp.exitCode, 0);
  // Only the presence of each text is checked, not its place or wording. Besides option names the
  // list holds a few accepted values, such as the device words, which the help must spell out.
  for (const char* option : {"--settings",
                             "--type1",
                             "--step2",
                             "--descending2",
                             "--no-banks",
                             "--compiler",
                             "--device",
                             "--pattern",
                             "--pairs",
                             "--seed",
                             "--output",
                             "--split",
                             "--lf",
                             "--quiet",
                             "standard-14",
                             "enhanced-14",
                             "18f",
                             "signed constant",
                             "//",
                             "--language",
                             "--cpu",
                             "--volatile",
                             "--no-volatile",
                             "--literal",
                             "--full-width"}) {
    EXPECT_NE(generateHelp.out.find(option), std::string::npos) << option;
  }
  const ProgramResult version = Exprgen({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // regex_match covers the whole output, so exactly three numbers and one line end are accepted; a
  // suffix after the third number would fail.
  EXPECT_TRUE(std::regex_match(version.out, std::regex("exprgen [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.out;
  // The three texts are joined, and the result is empty only if each of them is.
  EXPECT_EQ(help.err + generateHelp.err + version.err, "");
}

// The README's promise that exprgen reads the window's settings file holds
// in the build folder as in an installed copy: the window names its file in
// --help, and it is the one beside exprgen, which exprgen reads (below).
TEST(ExprgenGenerate, TheBuildFoldersWindowKeepsItsSettingsFileWhereExprgenReadsIt) {
  const ProgramResult help = support::RunProgram({EXPRGEN_WINDOW, "--help"});
  ASSERT_EQ(help.exitCode, 0) << help.err;
  const std::string label = "Settings file: ";
  const std::size_t at = help.out.find(label);
  ASSERT_NE(at, std::string::npos) << help.out;
  // The path runs from the end of the label to the end of its line. With the label at 0 and the
  // line end at 40, that is 40 - 0 - 15 = 25 characters from position 15. Without a line end the
  // length becomes huge and substr takes the rest of the text.
  const std::string path =
      help.out.substr(at + label.size(), help.out.find('\n', at) - at - label.size());
  // Paths are compared as written, without following links or asking the file system, so both
  // sides have to name the folder in the same way.
  EXPECT_EQ(fs::path(path), fs::path(EXPRGEN_BINARY).parent_path() / "Expression_Gen.ini");
}

// The settings file is read and nothing else, whichever way it is found.
TEST(ExprgenGenerate, TheSettingsFileIsOnlyEverRead) {
  // A copy of the program in a folder of its own, to own what lies beside it.
  TempFolder folder;
  const fs::path program = folder.Path() / "exprgen";
  fs::copy_file(EXPRGEN_BINARY, program);
  // The name is fixed: exprgen looks for exactly this file beside itself, and the tests put it
  // there or leave it out to choose which parameters apply.
  const fs::path beside = folder.Path() / "Expression_Gen.ini";

  // None beside it: the design values, and no file is seeded.
  ProgramResult result = Exprgen({"generate"}, In(folder), program);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, Reference({}));
  EXPECT_FALSE(fs::exists(beside));

  // A day back, so that a file rewritten with the very same bytes still shows by its time.
  const auto past = fs::file_time_type::clock::now() - 24h;
  // The time is set after the text, since writing the text would bring it forward to now.
  const auto prepare = [&](const fs::path& path) {
    WriteText(path, kWordSettings);
    fs::last_write_time(path, past);
  };
  // Reading a file does not alter its last write time, so this passes for a run that read the file
  // and fails for one that wrote it.
  const auto unchanged = [&](const fs::path& path) {
    EXPECT_EQ(ReadText(path), kWordSettings);
    EXPECT_EQ(fs::last_write_time(path), past);
  };

  // The one beside it, when no option sets a parameter.
  prepare(beside);
  // -o, --lf and -q say where and how to write, not what to generate, so they do not keep the file
  // beside the program from being used.
  result = Exprgen({"generate", "-o", "a.bas", "--lf", "-q"}, In(folder), program);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadText(folder.Path() / "a.bas"), WithLf(Reference(kWordTexts, kWordFlags)));
  unchanged(beside);
  // Not even an -o that names it writes it.
  result = Exprgen({"generate", "-o", "Expression_Gen.ini"}, In(folder), program);
  // The same refusal as for a settings file given by name: one that was found without being asked
  // for is protected as well.
  EXPECT_EQ(result.exitCode, 2);
  unchanged(beside);
  // A parameter option starts from the design values instead.
  result = Exprgen({"generate", "--op", "*"}, In(folder), program);
  // None of the file's values may show through: one parameter option is enough to leave the file
  // out altogether, rather than to override a single value in it.
  EXPECT_EQ(result.out, Reference({{Param::Operator, "*"}}));
  unchanged(beside);

  // One given by --settings, with overrides and a failing run.
  const fs::path given = folder.Path() / "given.ini";
  prepare(given);
  // The second run fails because 'x' is no integer. Neither exit code is looked at; what matters
  // is that success and failure both leave the file untouched.
  for (const Args& args : {Args{"generate", "--settings", "given.ini", "--type1", "sword"},
                           Args{"generate", "--settings", "given.ini", "--step1", "x"}}) {
    Exprgen(args, In(folder), program);
    unchanged(given);
  }
}

TEST(ExprgenGenerate, ASettingsFileThatCannotBeReadIsAUsageErrorAndStaysAsItWas) {
  TempFolder folder;
  // The child below runs as the unprivileged user and has to be able to enter its working folder.
  support::GiveToUser(folder.Path());
  const fs::path file = folder.Path() / "locked.ini";
  WriteText(file, kWordSettings);
  // Done after the text is written, as opening the file for writing would need the permission
  // taken away here.
  fs::permissions(file, fs::perms::none);
  const auto past = fs::file_time_type::clock::now() - 24h;
  fs::last_write_time(file, past);

  ProgramRunOptions asUser = In(folder);
  asUser.asUser = true;  // root reads any file
  ProgramResult result = Exprgen({"generate", "--settings", "locked.ini"}, asUser);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "exprgen: Cannot read the settings file locked.ini: Permission denied\n");
  EXPECT_EQ(result.out, "");
  // Lets the test itself read the file again when it does not run as root. Changing permissions
  // leaves the last write time alone, so the check on it below still means something.
  fs::permissions(file, fs::perms::owner_read);
  EXPECT_EQ(ReadText(file), kWordSettings);
  EXPECT_EQ(fs::last_write_time(file), past);
  EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"locked.ini"});
}

// Splits the program text at its first pair: header lines come before the
// first assignment of operand 1 (all cases below have variable operands).
std::size_t HeaderSize(const std::string& program) {
  // The result is the start of the line holding the first "in1 = ", so the header keeps its last
  // line end. Without any such assignment the search runs back from the end and everything up to
  // the last line end counts as header; an assignment on the very first line gives 0, as npos + 1
  // wraps round.
  const std::size_t firstPair = program.find("in1 = ");
  return program.rfind('\n', firstPair) + 1;
}

// A C program holds at most its core's budget of pairs: a larger run writes
// numbered programs, each complete, as --split does; one within the budget
// keeps the name it was given.  The report says how many pairs C leaves
// undefined.
TEST(ExprgenGenerate, CProgramsStayWithinTheirCoresBudget) {
  // Shared by all the cases; each adds its ranges, or none, before -o t.c. The 16-bit signed types
  // matter for the count left out: on this core int has 16 bits, so products beyond -32768..32767
  // have no defined value.
  const Args sword = {"--language", "c",       "--cpu",     "hc08",     "--type1",
                      "sword",      "--type2", "sword",     "--result", "sword",
                      "--op",       "*",       "--pattern", "boundary"};
  const Args fullRanges = {"--from1=-32768", "--to1", "32767", "--from2=-32768", "--to2", "32767"};
  struct Case {
    const char* what;
    Args args;
    // The number of files shows that an explicit --split takes the place of the core's budget: the
    // same 441 pairs need two files without it and one with --split 1000. That one file is still
    // numbered t_001.c, while a run within the budget keeps the plain t.c.
    std::vector<std::string> files;
    std::string report;
  };
  // 21 x 21 boundary values, of which 202 products overflow int; 8 x 8
  // within -128..127, of which none do.
  const Case cases[] = {
      {"over the budget",
       fullRanges,
       {"t_001.c", "t_002.c"},
       "441 Expressions\nThe test programs are in t_001.c to t_002.c\n"
       "202 pairs left out: undefined in C\n"},
      {"an explicit split",
       {"--from1=-32768", "--to1", "32767", "--from2=-32768", "--to2", "32767", "--split", "1000"},
       {"t_001.c"},
       "441 Expressions\nThe test program is in t_001.c\n202 pairs left out: undefined in C\n"},
      {"within the budget", {}, {"t.c"}, "64 Expressions\nThe test program is in t.c\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    Args args = {"generate"};
    args.insert(args.end(), sword.begin(), sword.end());
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", "t.c"});
    const ProgramResult result = Exprgen(args, In(folder));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, c.report);
    EXPECT_EQ(FilesIn(folder.Path()), c.files);

    // The files are the run's programs, cut where it said one ended.
    support::RecordingEnvironment env;
    env.params[Param::Language] = "c";
    env.params[Param::Cpu] = "hc08";
    for (Param param : {Param::Operand1Type, Param::Operand2Type, Param::ResultType}) {
      env.params[param] = "sword";
    }
    env.params[Param::Operator] = "*";
    env.params[Param::Pattern] = "boundary";
    // The case without extra arguments leaves the ranges at their design values in both runs.
    if (!c.args.empty()) {
      env.params[Param::Start1] = env.params[Param::Start2] = "-32768";
      env.params[Param::End1] = env.params[Param::End2] = "32767";
    }
    // A single file with a number occurs only in the explicit split, so its name is enough to tell
    // that case and give the run its 1000 pairs per program.
    if (c.files.size() == 1 && c.files[0] == "t_001.c") env.params[Param::PairsPerProgram] = "1000";
    RunState state;
    StopFlags stop;
    GenerationRun(env, state, stop);
    // Each entry is the number of lines written when a program ended. The last program has no
    // entry, so the total number of lines is added to close it: a run of two programs records one
    // end and gets its second here.
    std::vector<std::size_t> ends = env.programEnds;
    ends.push_back(env.codeLines.size());
    // Stops the test before the loop, which uses one index for both lists.
    ASSERT_EQ(ends.size(), c.files.size());
    std::size_t begin = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
      // Program i holds the lines from begin up to, but not including, ends[i]. The recorded lines
      // carry no line ends, so CR LF is added to match the file.
      std::string program;
      for (std::size_t line = begin; line < ends[i]; ++line)
        program += env.codeLines[line] + "\r\n";
      EXPECT_TRUE(ReadText(folder.Path() / c.files[i]) == program) << c.files[i];
      begin = ends[i];
    }
  }
}

TEST(ExprgenGenerate, SplitWritesCompleteProgramsThatTogetherHoldTheRun) {
  const std::string stop = "    Stop\r\n";
  struct Case {
    Args args;
    std::string split;
    // One entry for each expected part, so its size is also the number of parts. With --split 100
    // the parts take pairs 1-100, 101-200 and 201-255; the skipped 128th falls into the second,
    // which prints 99. With 85 it falls into pairs 86-170, leaving 84 there.
    std::vector<std::size_t> prints;  // print lines in each part
  };
  const Case cases[] = {
      // 255 pairs; the 128th (both operands 0) is skipped but counts.
      {{}, "100", {100, 99, 55}},
      // An exact multiple: no empty part after the last.
      {{}, "85", {85, 84, 85}},
      {{}, "1000", {254}},
      {{"--pattern", "random", "--pairs", "3", "--seed", "7", "--from1", "1", "--to1", "9",
        "--from2", "1", "--to2", "9"},
       "1",
       {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("--split " + c.split);
    TempFolder folder;
    Args args = {"generate"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The same run in one piece, as the text the parts have to add up to. The random case needs
    // its fixed seed for this, or the two runs would draw different pairs.
    const ProgramResult single = Exprgen(args, In(folder));
    ASSERT_EQ(single.exitCode, 0);
    args.insert(args.end(), {"-o", "out.bas", "--split", c.split});
    const ProgramResult split = Exprgen(args, In(folder));
    ASSERT_EQ(split.exitCode, 0) << split.err;

    std::vector<std::string> names;
    for (std::size_t i = 1; i <= c.prints.size(); ++i)
      names.push_back(files::PartPath("out.bas", i));
    // The exact list fails for a missing part as well as for an empty one too many after the last.
    EXPECT_EQ(FilesIn(folder.Path()), names);
    // Taken from the single program and then demanded of each part, which is what makes a part a
    // complete program.
    const std::string header = single.out.substr(0, HeaderSize(single.out));
    ASSERT_TRUE(single.out.ends_with(stop));
    std::string pairs;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string part = ReadText(folder.Path() / names[i]);
      ASSERT_TRUE(part.starts_with(header)) << names[i];
      ASSERT_TRUE(part.ends_with(stop)) << names[i];
      // A pair that is written has one such print line and a skipped one has none, so this counts
      // the pairs written and not the pairs taken.
      EXPECT_EQ(Count(part, "HRSOut"), c.prints[i]) << names[i];
      // Only the pairs are kept; the two assertions above make sure that what is cut off at either
      // end is the header and the stop line.
      pairs += part.substr(header.size(), part.size() - header.size() - stop.size());
    }
    // Header, joined pairs and stop line must give the single program exactly, so no pair is lost,
    // repeated or moved where one part ends and the next begins.
    EXPECT_TRUE(header + pairs + stop == single.out);
    const std::string where =
        names.size() == 1 ? "The test program is in " + names.front()
                          : "The test programs are in " + names.front() + " to " + names.back();
    // Searched for rather than compared whole, since the report around it differs from case to
    // case, with a seed line or a number of pairs left out.
    EXPECT_TRUE(split.err.find(where + "\n") != std::string::npos) << split.err;
  }
}

// Long enough that no machine finishes it before the signal: 20 million
// random pairs, none with a zero operand.  Its seed line says the run has
// begun, so Ctrl+C cannot come before the program is ready for it.
const Args kLongRun = {"generate", "--pattern", "random",  "--pairs", "20000000", "--seed",
                       "1",        "--type1",   "dword",   "--type2", "dword",    "--result",
                       "dword",    "--from1",   "1",       "--to1",   "1000000",  "--from2",
                       "1",        "--to2",     "1000000", "-o",      "out.bas"};

ProgramRunOptions CtrlCIn(const TempFolder& folder, std::chrono::milliseconds afterStart) {
  ProgramRunOptions options = In(folder);
  options.signal = SIGINT;
  // Has to match the --seed in kLongRun: with another seed the line waited for would not appear.
  // The delay then gives the run time to get under way.
  options.signalAfterError = "Random seed 1\n";
  options.signalDelay = afterStart;
  return options;
}

TEST(ExprgenGenerate, CtrlCEndsTheRunAfterItsPairWithoutAnUnfinishedProgram) {
  {
    TempFolder folder;
    const ProgramResult result = Exprgen(kLongRun, CtrlCIn(folder, 200ms));
    // 130 is 128 plus 2, the number of SIGINT, and here it is a normal exit code: the program has
    // to handle the signal and return, not be ended by it.
    EXPECT_EQ(result.exitCode, 130) << "signal " << result.signal;
    EXPECT_EQ(result.err, "Random seed 1\nexprgen: interrupted; no program was written\n");
    // An empty folder also means that no temporary file stays behind. The message after << is
    // built only if the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(fs::is_empty(folder.Path())) << FilesIn(folder.Path()).front();
  }
  {
    // Finished parts stay, complete; the one being written does not.
    TempFolder folder;
    Args args = kLongRun;
    // 20,000,000 pairs in parts of 20,000 would make 1000 files, so the signal arrives between the
    // first and the last of them.
    args.insert(args.end(), {"--split", "20000"});
    const ProgramResult result = Exprgen(args, CtrlCIn(folder, 1500ms));
    EXPECT_EQ(result.exitCode, 130) << "signal " << result.signal;
    const std::vector<std::string> files = FilesIn(folder.Path());
    EXPECT_FALSE(files.empty()) << "a part takes milliseconds, the signal came after seconds";
    for (std::size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i]);
      // The sorted names must be parts 1, 2, 3 and so on, so a gap among the finished parts fails
      // here.
      EXPECT_EQ(files[i], files::PartPath("out.bas", i + 1));
      const std::string part = ReadText(folder.Path() / files[i]);
      EXPECT_TRUE(part.ends_with("'\r\n    Stop\r\n"));
      // Operands start at 1, so no pair is skipped and a full part has exactly 20,000 print lines.
      // One caught half written would have fewer.
      EXPECT_EQ(Count(part, "HRSOut"), 20000u);
    }
    // Only the beginning is fixed, as the number of parts finished before the signal depends on
    // the machine.
    EXPECT_TRUE(result.err.starts_with("Random seed 1\nexprgen: interrupted; ")) << result.err;
  }
}

TEST(ExprgenGenerate, ProgressShowsOnlyOnATerminalAndIsGoneAtTheEnd) {
  // Over the indicator's half second on any machine (3,000,000 pairs took
  // 0.45 s on a fast one), written to /dev/null; the sanitizers make each
  // pair about ten times as slow.
#if defined(EXPRGEN_TESTS_SANITIZED)
  const std::string pairs = "750000";
#else
  const std::string pairs = "6000000";
#endif
  const Args run = {"generate", "--type1", "dword", "--type2", "dword",    "--result",
                    "dword",    "--from1", "0",     "--to1",   pairs,      "--from2",
                    "0",        "--to2",   pairs,   "-o",      "/dev/null"};
  const std::string report = pairs + " Expressions\nThe test program is in /dev/null\n";

  // With standard error on a pipe the report must be all there is, without a single control
  // character from the indicator.
  const ProgramResult piped = Exprgen(run);
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.err, report);

  ProgramRunOptions terminal;
  terminal.errorOnTerminal = true;
  const ProgramResult shown = Exprgen(run, terminal);
  EXPECT_EQ(shown.exitCode, 0);
  // Every drawing erases the line first; the last erase leaves it empty for
  // the report.
  const std::string erase = "\r\x1b[K";
  // Stops the test on failure, because the length worked out below takes both sizes off and would
  // wrap round for a shorter text.
  ASSERT_TRUE(shown.err.ends_with(erase + report)) << shown.err;
  const std::string drawings = shown.err.substr(0, shown.err.size() - erase.size() - report.size());
  ASSERT_FALSE(drawings.empty());
  // The window's words: grouped numbers, the time so far and the time left.
  std::string grouped = pairs;
  // Commas go in from the right while more than three digits remain in front: "6000000" becomes
  // "6000,000" and then "6,000,000". The test at > 3 also keeps "750000" from getting a comma
  // before its first digit.
  for (auto at = grouped.size(); at > 3; at -= 3) grouped.insert(at - 3, ",");
  // The time left is optional, as a drawing may come without an estimate.
  const std::regex drawing("[0-9]{1,3}(,[0-9]{3})* of " + grouped +
                           " pairs, [0-9.]+ s(, about [0-9.]+ s left)?");
  std::size_t count = 0;
  for (std::size_t at = 0; at < drawings.size(); ++count) {
    // Each drawing has to begin with the erase sequence. After a mismatch the position would mean
    // nothing, so the test stops here.
    ASSERT_EQ(drawings.compare(at, erase.size(), erase), 0) << drawings.substr(at, 60);
    at += erase.size();
    // After the last drawing find returns npos, and the minimum turns that into the end of the
    // text. Two erases in a row give an empty piece, which the expression rejects.
    const std::size_t next = std::min(drawings.find(erase, at), drawings.size());
    EXPECT_TRUE(std::regex_match(drawings.substr(at, next - at), drawing))
        << drawings.substr(at, next - at);
    at = next;
  }
  EXPECT_GE(count, 1u);
}

TEST(ExprgenGenerate, AFailedWriteIsARunErrorAndLeavesNoFile) {
  TempFolder folder;
  ProgramRunOptions limited = In(folder);
  // A process that writes past its file size limit is sent SIGXFSZ, which ends it by default. The
  // exit code 1 and the message expected below are possible only if that signal does not kill the
  // program.
  limited.fileSizeLimit = 100000;  // the program below is about 12 MB
  // Ends with -o on purpose: each use below adds the file name as the next argument.
  const Args wordSweep = {"generate",     "--type1",      "word",    "--type2", "word",
                          "--result",     "word",         "--from1", "-32768",  "--to1",
                          "32767",        "--from2",      "-32768",  "--to2",   "32767",
                          "--ascending1", "--ascending2", "-o"};
  Args args = wordSweep;
  args.push_back("out.bas");
  ProgramResult result = Exprgen(args, limited);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "exprgen: Unable to write to out.bas: File too large.\n");
  // The first 100,000 bytes could be written, so this checks that the incomplete file was removed
  // again.
  EXPECT_TRUE(fs::is_empty(folder.Path())) << FilesIn(folder.Path()).front();

  // A part that cannot be opened once the run is going ends it; the finished
  // parts stay.
  fs::create_directory(folder.Path() / "out_002.bas");
  args.insert(args.end(), {"--split", "1000"});
  result = Exprgen(args, In(folder));
  // A run error, 1, since the program was already being written; a folder named directly by -o is
  // found before the run and exits with 2.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "exprgen: Unable to write to out_002.bas: Is a directory.\n"
            "exprgen: out_001.bas is complete, the rest was not written\n");
  EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"out_001.bas", "out_002.bas"}));
  // The operands count up from -32768 and reach only -31769 within the first 1000 pairs, so none
  // is zero and all of them print.
  EXPECT_EQ(Count(ReadText(folder.Path() / "out_001.bas"), "HRSOut"), 1000u);

  args = wordSweep;
  // Linux's /dev/full can be opened like any file but fails every write for lack of space. It is a
  // device, so no file beside it and no working folder is involved.
  args.push_back("/dev/full");
  result = Exprgen(args);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "exprgen: Unable to write to /dev/full: No space left on device.\n");
}

TEST(ExprgenGenerate, TheOutputFileReplacesWhatWasThereKeepingItsModeAndLinks) {
  TempFolder folder;
  const fs::path real = folder.Path() / "real.bas";
  WriteText(real, "previous\n");
  // Mode 0640, which differs from the 0644 a new file commonly gets, so that a file made afresh
  // without copying the mode would be noticed.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("real.bas", folder.Path() / "link.bas");

  const ProgramResult result = Exprgen({"generate", "-o", "link.bas"}, In(folder));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err,
            "255 Expressions\nThe test program is in link.bas\n1 pair left out: a zero operand\n");
  // Together with the next check: the program went through the link into real.bas, and the link
  // was not replaced by a file of its own.
  EXPECT_TRUE(fs::is_symlink(folder.Path() / "link.bas"));
  EXPECT_EQ(ReadText(real), Reference({}));
  EXPECT_EQ(fs::status(real).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"link.bas", "real.bas"}));
}

#if !defined(EXPRGEN_TESTS_SANITIZED)
// The sanitizers' own memory would hide what a line of the file costs.
TEST(ExprgenGenerate, ASettingsFileOfMillionsOfBlankLinesCostsLittleMoreThanItsBytes) {
  TempFolder folder;
  // The same lines stand at the end of both files, so in the second the reader has to get through
  // every blank line before it finds them.
  const std::string options = "[Options]\nOperator1Type=word\n";
  WriteText(folder.Path() / "small.ini", options);
  // The options take 29 of the 64 bytes held back, so the file stays 35 bytes below the largest
  // size accepted and is read, not refused.
  WriteText(folder.Path() / "blank.ini", std::string(IniFile::kMaxFileBytes - 64, '\n') + options);
  const ProgramResult small = Exprgen({"generate", "--settings", "small.ini", "-q"}, In(folder));
  const ProgramResult blank = Exprgen({"generate", "--settings", "blank.ini", "-q"}, In(folder));
  EXPECT_EQ(blank.exitCode, 0) << blank.err;
  EXPECT_TRUE(blank.out == small.out);
  // The allowance is 12 MiB over the small run. Comparing two runs takes out what the program
  // needs anyway, so the rest is the file's own bytes and whatever is kept for each line.
  EXPECT_LT(blank.maxResidentKiB, small.maxResidentKiB + 12 * 1024)
      << "KiB, against " << small.maxResidentKiB << " for the same settings without them";
}
#endif

// With its link protection on, Linux follows a link in a sticky folder open to all only if the
// link belongs to whoever follows it or to the folder's owner. Here root follows a link owned by
// another user, so the program has to refuse as the kernel does, even if it looks the link up by
// itself.
TEST(ExprgenGenerate, ALinkInAStickyFolderIsFollowedOnlyWhereTheKernelWouldFollowIt) {
  if (!support::RunningAsRoot()) GTEST_SKIP() << "a link of another user takes root to make";
  const support::LinkProtection protection;
  if (!protection.Active()) GTEST_SKIP() << "the kernel's link protection is off";
  const TempFolder own;
  const support::StickyFolder shared;
  const fs::path target = own.Path() / "target.bas";
  WriteText(target, "previous\r\n");
  const fs::path link = shared.Path() / "planted.bas";
  fs::create_symlink(target, link);
  // It is the link's own owner that counts for the kernel, not that of the target.
  support::GiveToUser(link);

  for (const Args& split : {Args{}, Args{"--split", "100"}}) {
    // With --split the first file opened is planted_001.bas and not the name given, so a second
    // link is laid under that name and the message must name it.
    const fs::path out = split.empty() ? link : shared.Path() / "planted_001.bas";
    if (!split.empty()) {
      fs::create_symlink(target, out);
      support::GiveToUser(out);
    }
    Args args = {"generate", "-o", link.string()};
    args.insert(args.end(), split.begin(), split.end());
    const ProgramResult result = Exprgen(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "exprgen: Unable to write to " + out.string() + ": Permission denied\n");
    // Neither written through the link nor, as the next check shows, replaced in the shared folder
    // by a new file.
    EXPECT_EQ(ReadText(target), "previous\r\n");
    EXPECT_TRUE(fs::is_symlink(out));
  }
  // The target's folder is looked at as well, since a temporary file for a followed link would be
  // made beside the target.
  EXPECT_EQ(FilesIn(own.Path()), std::vector<std::string>{"target.bas"});
}

// Writing a temporary file and renaming it over the old one would give a new inode, cut a second
// hard link, change the owner, or fail in a locked folder. In these cases the program has to write
// into the existing file instead.
TEST(ExprgenGenerate, AnOutputFileThatMustStayTheSameFileIsWrittenInPlace) {
  struct Case {
    const char* what;
    bool othersFile;  // root's, which only a run as root can set up
    bool secondLink;
    bool lockedFolder;  // the folder takes no new file
  };
  // A vector rather than an array, because the last case is added only when the tests run as root.
  std::vector<Case> cases = {
      {"a file with a second hard link", false, true, false},
      {"a writable file in a folder that takes no new file", false, false, true},
  };
  if (support::RunningAsRoot())
    cases.push_back({"another user's writable file", true, false, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder top;
    // The child runs as another user when the tests run as root, and has to pass through this
    // folder to reach the one inside.
    fs::permissions(top.Path(), fs::perms(0755));
    const fs::path folder = top.Path() / "programs";
    fs::create_directory(folder);
    support::GiveToUser(folder);
    const fs::path file = folder / "out.bas";
    WriteText(file, "previous\r\n");
    // Another user's file can be written only through the permissions for everyone, hence 0666;
    // the user's own file needs no more than 0640.
    fs::permissions(file, fs::perms(c.othersFile ? 0666 : 0640));
    if (!c.othersFile) support::GiveToUser(file);
    if (c.secondLink) fs::create_hard_link(file, folder / "second.bas");
    // Has to come last: once the folder is read-only, neither the file nor its second link could
    // be made in it by an ordinary user.
    if (c.lockedFolder) fs::permissions(folder, fs::perms(0555));
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    ProgramRunOptions asUser;
    asUser.workingFolder = folder;
    asUser.asUser = true;
    const ProgramResult result = Exprgen({"generate", "-o", "out.bas", "-q"}, asUser);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadText(file), Reference({}));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // The same inode is the proof of writing in place; a file renamed into position would have
    // another number even with equal contents.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // With the second hard link the count is 2, and it would fall to 1 if the name had been given
    // to a new file.
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    // Gives the owner write permission back, without which an ordinary user could not delete the
    // folder's contents.
    fs::permissions(folder, fs::perms(0755));
  }
}

TEST(ExprgenGenerate, ATemporaryProgramLeftByAKilledRunGoesWithTheNextRun) {
  // Provides the number of a process that has certainly ended. The child leaves by _exit, so it
  // does not flush the test's buffers a second time, and waitpid collects it, since until then its
  // number would still count as existing.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  TempFolder folder;
  // The number in the middle is that of the process that wrote the file; because no such process
  // runs any more, the next run may take the file for a leftover.
  const std::string left = ".out.bas." + std::to_string(gone) + ".8684102";
  WriteText(folder.Path() / left, Reference({}));
  const ProgramResult result = Exprgen({"generate", "-o", "out.bas", "-q"}, In(folder));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The leftover is gone and the new program has taken its place under the proper name only.
  EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"out.bas"});
}

TEST(ExprgenGenerate, SplitRemovesThePartsAnEarlierLongerRunLeftAndNamesThem) {
  TempFolder folder;
  const auto split = [&](const std::string& pairs) {
    return Exprgen({"generate", "-o", "out.bas", "--split", pairs, "-q"}, In(folder));
  };
  // Nine parts of 26 make 234 pairs, and the tenth holds the remaining 21.
  ASSERT_EQ(split("26").exitCode, 0);  // 255 pairs: ten parts
  ASSERT_EQ(FilesIn(folder.Path()).size(), 10u);
  // Names that are no part of the split, and a folder, stay.
  for (const char* other : {"out_0011.bas", "out_12.bas", "out_013.txt", "out_014.bas.bak"}) {
    WriteText(folder.Path() / other, "not a part\n");
  }
  // This one has exactly the name of a part, so only its being a folder keeps it from removal.
  fs::create_directory(folder.Path() / "out_015.bas");

  const ProgramResult result = split("100");
  EXPECT_EQ(result.exitCode, 0);
  // Shown in spite of -q: that the program deleted files is said even when the report is not.
  EXPECT_EQ(result.err, "exprgen: removed out_004.bas to out_010.bas, left by an earlier run\n");
  EXPECT_EQ(
      FilesIn(folder.Path()),
      (std::vector<std::string>{"out_001.bas", "out_0011.bas", "out_002.bas", "out_003.bas",
                                "out_013.txt", "out_014.bas.bak", "out_015.bas", "out_12.bas"}));
  // Part 3 held 26 pairs after the first run; the 55 now found are pairs 201 to 255, so the file
  // was written anew and not merely kept.
  EXPECT_EQ(Count(ReadText(folder.Path() / "out_003.bas"), "HRSOut"), 55u);
}

}  // namespace
}  // namespace exprgen
