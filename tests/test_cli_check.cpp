// `exprgen check` run as a child process: its report against the checker
// library's report of the same capture and program (the window's check
// dialog shows that same report), its exit codes and usage errors, and live
// runs over a real serial line that end at the program's last pair, when the
// line is pulled, after --idle and at Ctrl+C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "checker/check_report.h"
#include "checker/checker.h"
#include "tests/support/child_process.h"
#include "tests/support/program_run.h"
#include "tests/support/sanitizers.h"
#include "tests/support/serial_line.h"
#include "tests/support/target_simulator.h"
#include "tests/support/temp_files.h"

namespace exprgen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using checker::CheckCaptureText;
using checker::CheckResult;
using checker::Program;
using support::GenerateProgram;
using support::PacedWriter;
using support::ProgramResult;
using support::ProgramRunOptions;
using support::SerialLine;
using support::Sweep;
using support::TargetFaults;
using support::TargetSimulator;
using support::TempFolder;
using support::WriteText;
using Args = std::vector<std::string>;

// Follows the message on standard error when the command line itself is at fault. The tests append
// it after the message's own line end, so it counts as a line of its own in their exact
// comparisons.
const std::string kRunWithHelp = "Run with --help for more information.\n";
// Starts with a space because the tests put it straight behind the refused value, as in "--idle:
// 0.0009 is not a number of seconds ...".
const std::string kNoSeconds = " is not a number of seconds from 0.001 to 604800 (a week)";

// Takes the arguments by value, so putting the program's path in front leaves the caller's list as
// it was. Several tests rely on that: they build one command line and run it again with options
// added.
ProgramResult Exprgen(Args args, const ProgramRunOptions& options = {}) {
  args.insert(args.begin(), EXPRGEN_BINARY);
  return support::RunProgram(args, options);
}

// The child runs in the temporary folder, so the tests can pass bare names such as capture.txt.
// The messages and the report quote a name as it was typed, which keeps the expected texts free of
// the folder's changing path.
ProgramRunOptions In(const TempFolder& folder) {
  ProgramRunOptions options;
  options.workingFolder = folder.Path();
  return options;
}

// word + word into word, both operands 1 to 401 ascending: 400 pairs, both
// operands alike, 2 to 4 hex digits.
Sweep Words(const std::string& start1, const std::string& end1) {
  // The second operand's range is fixed and the callers choose the first one's. With 1 to 401 for
  // both, the pair at index i is (i + 1) + (i + 1), which is what the tests on pair 5 count on;
  // another first range gives a program that prints other lines.
  Sweep sweep;
  sweep.type1 = sweep.type2 = sweep.result = "word";
  sweep.start1 = start1;
  sweep.end1 = end1;
  sweep.start2 = "1";
  sweep.end2 = "401";
  return sweep;
}

// Generated at the first call and kept for the whole test process. The reference stays valid to
// the end, so Batch may hand out a view of the text.
const std::string& SweepProgram() {
  static const std::string program = GenerateProgram(Words("1", "401"));
  return program;
}

// Shared by the tests and const: faults are passed to each Capture call and are not set on the
// target, so one test's wrong digits cannot leak into another's capture.
const TargetSimulator& Target() {
  static const TargetSimulator target(SweepProgram());
  return target;
}

// Gives the expected side of the comparisons: the checker library run in this process on the very
// bytes the child gets. No program is passed as nullopt and not as an empty text, because checking
// without a program is a mode of its own.
CheckResult Batch(const std::string& capture, bool withProgram = true) {
  return CheckCaptureText(
      capture, withProgram ? std::optional<std::string_view>(SweepProgram()) : std::nullopt);
}

// Pair 5 (index 4) is 5 + 5; the target prints 11 for it.
TargetFaults WrongBit() {
  // The digits are keyed by the pair's index from 0, while reports count pairs from 1. $0A and $0B
  // differ in the lowest bit alone ($0A xor $0B = $01), which gives the "bits $01 differ" of the
  // expected line.
  TargetFaults faults;
  faults.digits[4] = "0B";
  return faults;
}
// The failure line is kept in two halves because the byte offset between them depends on the
// capture. Tests look the offset up with find, from 0, and add whatever they send ahead of the
// pass, such as 2 for two noise bytes.
const std::string kWrongBitLine = "pair 5, line 5 (byte ";
const std::string kWrongBitText = "): 5 + 5: expected $0A, printed $0B, bits $01 differ\n";

// The time a check began is the command's own: reports are compared
// without it, once it is seen to be there.
std::string WithoutTime(const std::string& report) {
  // One pattern serves both forms of the report: the label of the text form or the key of the JSON
  // form, then date, time and offset from UTC. The label is the captured group, so it survives the
  // replacement and is still compared.
  static const std::regex time(
      "(time of the check: |\"checked_at\":\")[0-9]{4}-[0-9]{2}-[0-9]{2} "
      "[0-9]{2}:[0-9]{2}:[0-9]{2} [-+][0-9]{4}");
  // Without this check a report that had lost its time, or wrote it in another form, would pass
  // through unchanged and show up later as a puzzling difference from the library's report.
  EXPECT_TRUE(std::regex_search(report, time)) << report.substr(0, 400);
  return std::regex_replace(report, time, "$1");
}

// Names the inputs as the command is expected to name them in its report: the file as typed,
// "standard input", or the port with its rate. An empty program name goes with a check without a
// program.
checker::ReportContext Context(std::string capture, std::string program = "program.bas") {
  return {std::move(capture), std::move(program), ""};
}

// A text that does not parse fails the test here but still returns, as an empty object. Later
// look-ups then yield 0, false or empty strings, so the test goes on to its other expectations and
// does not crash.
QJsonObject ParseJson(const std::string& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  return document.object();
}

// Each case goes both ways, through the child process and through the library, and the two reports
// must agree byte for byte apart from the time. The exit code is 0 for a passing verdict and 1 for
// a failing one; 2 is left to the runs that could not check at all.
TEST(ExprgenCheck, ReportsWhatTheCheckerLibraryReportsWithTheVerdictsExitCode) {
  // The counts and texts below are written out for exactly this sweep. If the generator gave
  // another number of pairs or another fifth line, they would mean nothing, so the test stops
  // here.
  ASSERT_EQ(Target().Pairs(), 400u);
  ASSERT_EQ(Target().Line(4), "5($05) + 5($05) Should be $0A: Is $0A");
  const std::string clean = Target().Capture();
  const std::string wrongBit = Target().Capture(WrongBit());
  // 64 KiB of noise. The seed is fixed and the engine's sequence is laid down by the standard, so
  // each run of the test sees the same bytes and a failure can be repeated.
  std::string binary(65536, '\0');
  std::mt19937 random(7);
  for (char& c : binary) c = static_cast<char>(random() & 0xFF);
  // Many passes of the program after resets, NUL bytes after CR LF line
  // ends: lines cross the pieces in which the command reads a file.
  std::string resets;
  TargetFaults noisy;
  noisy.afterEachLine = std::string(1, '\0');
  noisy.lineEnd = "\r\n";
  while (resets.size() < (std::size_t{3} << 20)) resets += Target().Capture(noisy) + "\xF8\xFF";

  // One run of the command: what it is given, how it is given, and the exit code it must end with.
  // For JSON cases the list of texts is empty, since their fields are looked up after parsing.
  struct Case {
    const char* what;
    std::string capture;
    bool withProgram;
    Args options;
    bool fromStandardInput;
    int exitCode;
    std::vector<std::string> shows;  // in the output, beside the whole comparison
  };
  // Failing does not need a wrong value. An empty capture fails because all 400 pairs are missing,
  // another program's capture because its lines match no pair, and noise checked without a program
  // because no line passed, though none failed either.
  const Case cases[] = {
      {"a clean pass",
       clean,
       true,
       {},
       false,
       0,
       {"checked " + std::to_string(clean.size()) + " bytes against a program of 400 pairs\n",
        "pairs 400, lines 400, passed 400, failed 0, corrupt 0, unreadable 0, missing 0, restarts "
        "0, "
        "unmatched 0\nverdict: pass\n"}},
      {"a wrong bit",
       wrongBit,
       true,
       {},
       false,
       1,
       {kWrongBitLine + std::to_string(wrongBit.find(Target().PrintText(4))) + kWrongBitText,
        "verdict: fail (1 failed)\n"}},
      {"a wrong bit as JSON", wrongBit, true, {"--json"}, false, 1, {}},
      {"without a program",
       clean,
       false,
       {},
       false,
       0,
       {"without a program\n", "pairs -, lines 400, passed 400"}},
      {"a wrong bit without a program",
       wrongBit,
       false,
       {},
       false,
       1,
       {"line 5 (byte " + std::to_string(wrongBit.find(Target().PrintText(4))) + kWrongBitText}},
      {"the capture of another program",
       TargetSimulator(GenerateProgram(Words("21", "220"))).Capture(),
       true,
       {},
       false,
       1,
       {"\nthe capture does not belong to this program: no pair of it prints 400 of its 400 "
        "readable lines; they show operand 1 from ",
        "missing 400", "unmatched 400\nverdict: fail (400 unmatched, 400 missing)\n"}},
      {"an empty file",
       "",
       true,
       {},
       false,
       1,
       {"the capture is empty\n", "verdict: fail (400 missing)\n"}},
      {"a binary file",
       binary,
       true,
       {},
       false,
       1,
       {"no readable line in the capture: it is no text ("}},
      {"a binary file without a program",
       binary,
       false,
       {},
       false,
       1,
       {"verdict: fail (no line passed)\n"}},
      {"standard input", wrongBit, true, {}, true, 1, {kWrongBitText}},
      {"standard input as JSON", clean, false, {"--json"}, true, 0, {}},
      {"megabytes of resets, NULs and CR LF",
       resets,
       true,
       {},
       false,
       0,
       {"restart at line 401 ", "verdict: pass\n"}},
  };
  // A fresh folder for each case keeps the files of one from being read by the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteText(folder.Path() / "capture.txt", c.capture);
    WriteText(folder.Path() / "program.bas", SweepProgram());
    // For standard input the same file is attached to the child and the argument becomes "-". The
    // content is thus equal in both ways of reading and just the name in the report changes.
    ProgramRunOptions options = In(folder);
    Args args = {"check", c.fromStandardInput ? "-" : "capture.txt"};
    if (c.fromStandardInput) options.standardInput = folder.Path() / "capture.txt";
    if (c.withProgram) args.insert(args.end(), {"--program", "program.bas"});
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramResult result = Exprgen(args, options);

    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, "");
    const CheckResult expected = Batch(c.capture, c.withProgram);
    // Looks at the first option alone, so a case that wants JSON has to list --json first;
    // otherwise its output would be held against the text report.
    const bool json = !c.options.empty() && c.options.front() == "--json";
    // The context must match the arguments built above, or the reports differ in their heading
    // even when the check agrees. The JSON report comes from the library without a line end and
    // the command adds one, while the text report brings its own.
    const checker::ReportContext context = Context(
        c.fromStandardInput ? "standard input" : "capture.txt", c.withProgram ? "program.bas" : "");
    const std::string report = json ? checker::ReportJson(expected, context) + "\n"
                                    : checker::ReportText(expected, context);
    // Compared inside EXPECT_TRUE so that a difference shows the first 600 characters of the
    // output and not two whole reports.
    EXPECT_TRUE(WithoutTime(result.out) == report)
        << "the output differs from the library's report; it begins:\n"
        << result.out.substr(0, 600);
    // The comparison above cannot notice an error that the command and the library share, since
    // both would print it. These texts are written out by hand and would.
    for (const std::string& text : c.shows)
      EXPECT_NE(result.out.find(text), std::string::npos) << text;
    // The JSON cases are single passes of 400 lines. The failing one has one wrong bit and a
    // program, so its counts must add up: 399 passed + 1 failed + 0 missing = 400 pairs. Without a
    // program the number of pairs is null and not 0.
    if (json) {
      const QJsonObject o = ParseJson(result.out);
      EXPECT_EQ(o["lines"].toInt(), 400);
      EXPECT_EQ(o["verdict"].toString(), c.exitCode == 0 ? "pass" : "fail");
      EXPECT_EQ(o["pairs"].isNull(), !c.withProgram);
      if (c.exitCode != 0) {
        EXPECT_EQ(o["pairs"].toInt(), 400);
        EXPECT_EQ(o["passed"].toInt(), 399);
        EXPECT_EQ(o["failed"].toInt(), 1);
        EXPECT_EQ(o["missing"].toInt(), 0);
        const QJsonObject failure = o["failures"].toArray().at(0).toObject();
        EXPECT_EQ(failure["pair"].toInt(), 5);
        EXPECT_EQ(failure["expected"].toString(), "0A");
        EXPECT_EQ(failure["actual"].toString(), "0B");
        EXPECT_EQ(failure["differing_bits"].toString(), "01");
      }
    }
  }
}

// Exit code 2 is kept apart from 1 so that a script can tell a check that could not be made from a
// target that failed. The message is compared whole, and standard output must stay empty so that
// nothing can be taken for a report.
TEST(ExprgenCheck, UsageErrorsAndInputsThatCannotBeReadExitWith2) {
  TempFolder folder;
  WriteText(folder.Path() / "capture.txt", Target().Capture());
  WriteText(folder.Path() / "program.bas", SweepProgram());
  // Cut just before the first print statement, this is a real program header without a single
  // pair. It shows that a readable file of the right kind is still refused when there is nothing
  // in it to check against.
  WriteText(folder.Path() / "header.bas",
            SweepProgram().substr(0, SweepProgram().find("    HRSOut")));
  fs::create_directory(folder.Path() / "folder");
  // A pipe that nobody else has open. Opening it to read in the ordinary way would wait for a
  // writer without end, so the command has to refuse it without waiting; opening it to write
  // without waiting fails with "No such device or address", the text expected below.
  ASSERT_EQ(::mkfifo((folder.Path() / "fifo").c_str(), 0600), 0);
  // The refusal lists the accepted rates in this order. Two cases share the text, and a rate added
  // to the command has to be added here too.
  const std::string rates =
      "50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200, 38400, 57600, "
      "115200, 230400, 460800, 500000, 576000, 921600, 1000000, 1152000, 1500000, 2000000, "
      "2500000, "
      "3000000, 3500000, 4000000";
  // The command line's faults point to --help; a file's or port's do not.
  enum Fault { kCommandLine, kFile };
  // The fault defaults to the command line, so the usage errors leave it out and the cases about
  // files and ports name theirs. It decides whether the pointer to --help is expected after the
  // message.
  struct Case {
    Args args;
    std::string message;  // after "exprgen: "
    Fault fault = kCommandLine;
  };
  // The values for --idle sit just outside the accepted range: 0.0009 below 0.001 and 604801 above
  // 604800. The usage cases name a port that need not exist on the machine, because the command
  // line is refused before it matters. Giving the capture as its own --save-capture target must be
  // refused before the file is opened for writing, which would empty it.
  const Case cases[] = {
      {{"check"}, "check needs a CAPTURE file (- for standard input) or --port DEVICE"},
      {{"check", "--program", "program.bas"},
       "check needs a CAPTURE file (- for standard input) or --port DEVICE"},
      {{"check", "capture.txt", "--port", "/dev/ttyS0"}, "CAPTURE excludes --port"},
      {{"check", "capture.txt", "more.txt"}, "The following argument was not expected: more.txt"},
      // What was probably meant, for an option or a subcommand typed wrong.
      {{"check", "capture.txt", "--progam", "program.bas"},
       "The following arguments were not expected: --progam program.bas; did you mean "
       "--program?"},
      {{"check", "capture.txt", "--strcit", "--jsno"},
       "The following arguments were not expected: --strcit --jsno; did you mean --strict for "
       "--strcit, --json for --jsno?"},
      {{"chekc", "capture.txt"}, "A subcommand is required; did you mean check?"},
      {{"check", "capture.txt", "--baud", "9600"}, "--baud requires --port"},
      {{"check", "capture.txt", "--idle", "1"}, "--idle requires --port"},
      {{"check", "--port", "/dev/ttyS0", "--baud", "9601"},
       "--baud: 9601 is not a standard rate (" + rates + ")"},
      {{"check", "--port", "/dev/ttyS0", "--baud", "fast"},
       "--baud: fast is not a standard rate (" + rates + ")"},
      {{"check", "--port", "/dev/ttyS0", "--idle", "0"}, "--idle: 0" + kNoSeconds},
      {{"check", "--port", "/dev/ttyS0", "--idle", "-1"}, "--idle: -1" + kNoSeconds},
      {{"check", "--port", "/dev/ttyS0", "--idle", "0.0009"}, "--idle: 0.0009" + kNoSeconds},
      {{"check", "--port", "/dev/ttyS0", "--idle", "soon"}, "--idle: soon" + kNoSeconds},
      // Beyond a week; 9.3e9 s would overflow a count of nanoseconds.
      {{"check", "--port", "/dev/ttyS0", "--idle", "604801"}, "--idle: 604801" + kNoSeconds},
      {{"check", "--port", "/dev/ttyS0", "--idle", "9.3e9"}, "--idle: 9.3e9" + kNoSeconds},
      {{"check", "--port", "/dev/ttyS0", "--idle", "inf"}, "--idle: inf" + kNoSeconds},
      {{"check", "missing.txt"},
       "Cannot read the capture missing.txt: No such file or directory",
       kFile},
      {{"check", "folder"}, "Cannot read the capture folder: Is a directory", kFile},
      {{"check", "capture.txt", "--program", "missing.bas"},
       "Cannot read the program missing.bas: No such file or directory",
       kFile},
      {{"check", "capture.txt", "--program", "folder"},
       "Cannot read the program folder: Is a directory",
       kFile},
      {{"check", "capture.txt", "--program", "header.bas"},
       "The program header.bas holds no print line of a generated program",
       kFile},
      {{"check", "capture.txt", "--program", "capture.txt"},
       "The program capture.txt holds no print line of a generated program",
       kFile},
      {{"check", "--port", "missing-port"},
       "Cannot open the port missing-port: No such file or directory",
       kFile},
      {{"check", "--port", "capture.txt"},
       "Cannot set up capture.txt as a serial port: Inappropriate ioctl for device",
       kFile},
      {{"check", "--port", "/dev/null"},
       "Cannot set up /dev/null as a serial port: Inappropriate ioctl for device",
       kFile},
      // Only files that end: a device or a pipe is no program, and a device no capture file.
      {{"check", "capture.txt", "--program", "/dev/zero"},
       "Cannot read the program /dev/zero: it is no regular file",
       kFile},
      {{"check", "capture.txt", "--program", "fifo"},
       "Cannot read the program fifo: it is no regular file",
       kFile},
      {{"check", "/dev/zero"},
       "Cannot read the capture /dev/zero: it is a device; read a serial port with --port",
       kFile},
      {{"check", "capture.txt", "--save-capture", "capture.txt"},
       "Cannot write the capture to capture.txt: it is what the check reads",
       kFile},
      {{"check", "capture.txt", "--save-capture", "folder"},
       "Cannot write the capture to folder: Is a directory",
       kFile},
      {{"check", "capture.txt", "--save-capture", "fifo"},
       "Cannot write the capture to fifo: No such device or address",
       kFile},
      // The program is read before the port is opened.
      {{"check", "--port", "/dev/null", "--program", "missing.bas"},
       "Cannot read the program missing.bas: No such file or directory",
       kFile},
  };
  // The cases share one folder, so a command that changed or removed a file on its way to an error
  // would disturb the cases after it and the unreadable capture below.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ProgramResult result = Exprgen(c.args, In(folder));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err,
              "exprgen: " + c.message + "\n" + (c.fault == kCommandLine ? kRunWithHelp : ""));
    EXPECT_EQ(result.out, "");
  }

  // A capture the user may not read; root reads any file.
  support::GiveToUser(folder.Path());
  fs::permissions(folder.Path() / "capture.txt", fs::perms::none);
  // With root's rights the child would open the file in spite of its mode, find a clean capture
  // and end with 0, so it has to run with an ordinary user's rights. The mode is taken away last,
  // after the table has used the file.
  ProgramRunOptions asUser = In(folder);
  asUser.asUser = true;
  const ProgramResult locked = Exprgen({"check", "capture.txt"}, asUser);
  EXPECT_EQ(locked.exitCode, 2);
  EXPECT_EQ(locked.err, "exprgen: Cannot read the capture capture.txt: Permission denied\n");
}

// A grid of byte + byte into byte from 240: most sums do not fit a byte.
const std::string& OverflowProgram() {
  // The lambda is called on the spot, which lets the static be filled in several steps and still
  // be built once. Fields that are not set here keep the defaults of Sweep.
  static const std::string program = [] {
    Sweep sweep;
    sweep.pattern = "grid";
    sweep.start1 = "240";
    sweep.end1 = "255";
    sweep.end2 = "12";
    return GenerateProgram(sweep);
  }();
  return program;
}

// The same capture is checked with and without --strict. A correct byte target prints 255 + 12 =
// 267 as 267 - 256 = 11, or $0B: by default such a value is counted as wrapped and passes, with
// --strict it is a failure as well.
TEST(ExprgenCheck, StrictCountsTheWrappedValuesOfACorrectTargetAsFailures) {
  TempFolder folder;
  WriteText(folder.Path() / "program.bas", OverflowProgram());
  TargetFaults correct;
  correct.arithmetic = support::Arithmetic::Correct;
  WriteText(folder.Path() / "capture.txt", TargetSimulator(OverflowProgram()).Capture(correct));
  const Args check = {"check", "capture.txt", "--program", "program.bas", "--json"};
  const ProgramResult lenient = Exprgen(check, In(folder));
  // Copied from the first command so that --strict is the single difference between the two runs.
  Args strictArgs = check;
  strictArgs.push_back("--strict");
  const ProgramResult strict = Exprgen(strictArgs, In(folder));

  EXPECT_EQ(lenient.exitCode, 0) << lenient.err;
  EXPECT_EQ(strict.exitCode, 1) << strict.err;
  const QJsonObject a = ParseJson(lenient.out);
  const QJsonObject b = ParseJson(strict.out);
  // Rows for 240 to 243 add nothing, as 243 + 12 = 255 still fits. 244 reaches 256 with 12 alone,
  // 245 with 11 and 12, and so on up to 255, which overflows with all of 1 to 12.
  EXPECT_EQ(a["wrapped"].toInt(), 78);  // a + b of 256 and more: 12 + 11 + ... + 1
  // --strict changes the verdict on a wrapped value and not the counting: wrapped stays at 78 in
  // both reports, and the same 78 appear as failed in the strict one.
  EXPECT_EQ(b["wrapped"].toInt(), a["wrapped"].toInt());
  EXPECT_EQ(a["failed"].toInt(), 0);
  EXPECT_EQ(b["failed"].toInt(), a["wrapped"].toInt());
  EXPECT_FALSE(a["strict"].toBool());
  EXPECT_TRUE(b["strict"].toBool());

  // Quiet, for a script: the exit code alone says the verdict.
  for (const auto& [args, code] :
       {std::pair{Args{"-q"}, 0}, std::pair{Args{"-q", "--strict"}, 1}}) {
    // Both streams must stay empty even when the verdict is fail. A failing target is a result of
    // the check and not an error of the command, so it has no message on standard error.
    Args quiet = {"check", "capture.txt", "--program", "program.bas"};
    quiet.insert(quiet.end(), args.begin(), args.end());
    const ProgramResult result = Exprgen(quiet, In(folder));
    EXPECT_EQ(result.exitCode, code) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

#if !defined(EXPRGEN_TESTS_SANITIZED)
TEST(ExprgenCheck, AProgramsLineIsBoundedAsACapturesLineIs) {
  // 256 MiB without a line end, as a sparse file: nothing on the disk.
  TempFolder folder;
  WriteText(folder.Path() / "capture.txt", Target().Capture());
  const fs::path program = folder.Path() / "program.bas";
  WriteText(program, "");
  // The file reads as 268,435,456 zero bytes, one single unfinished line. A reader that gathered a
  // line before looking at it would hold all of it.
  fs::resize_file(program, std::uintmax_t{1} << 28);
  const ProgramResult result =
      Exprgen({"check", "capture.txt", "--program", "program.bas"}, In(folder));
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err,
            "exprgen: The program program.bas holds no print line of a generated program\n");
  // The limit is 32 MiB, an eighth of the file, so gathering the whole line cannot pass while the
  // program itself has room to spare.
  EXPECT_LT(result.maxResidentKiB, 32 * 1024);
}
#endif

// Failures in a program's print lines, from one target: where and how.
struct FaultyTarget {
  // Made by ProgramOfSomeFailures, which knows where it put the faults. The tests compare the
  // pairs the command picks out of a report with these lists, so the expectation does not come
  // from the checker.
  std::string program;
  std::string capture;
  // The pairs whose printed digits were changed; the report should give them the status failed.
  std::vector<std::pair<std::int64_t, std::int64_t>> failed;  // in the program's order
  // The failed pairs and also the one with a garbled line and the four that were not printed: 5 +
  // 1 + 4 = 10.
  std::vector<std::pair<std::int64_t, std::int64_t>> notPassed;
};

// The program comes from the command itself, with many options away from the usual, so that a new
// program made from a report has a header worth comparing. The capture then gets three kinds of
// fault: wrong digits, an unreadable line and an early end.
FaultyTarget ProgramOfSomeFailures(const TempFolder& folder) {
  // sword * sbyte into sword on the 18F with different banks: a header of its own.
  const ProgramResult made = Exprgen(
      {"generate", "--type1", "sword",        "--type2",      "sbyte",      "--result", "sword",
       "--op",     "*",       "--pattern",    "grid",         "--from1",    "-300",     "--to1",
       "300",      "--step1", "37",           "--from2",      "-100",       "--to2",    "100",
       "--step2",  "23",      "--ascending1", "--ascending2", "--compiler", "veltra",   "--device",
       "18F452",   "--banks", "-o",           "program.bas",  "-q"},
      In(folder));
  // EXPECT and not ASSERT, because the fatal form can be used only in functions that return
  // nothing.
  EXPECT_EQ(made.exitCode, 0) << made.err;
  FaultyTarget t;
  t.program = support::ReadText(folder.Path() / "program.bas");
  const TargetSimulator target(t.program);
  const Program parsed = Program::Parse(t.program);
  TargetFaults faults;
  faults.arithmetic = support::Arithmetic::Correct;  // overflowing pairs wrap and pass
  for (std::size_t i : {3u, 17u, 40u, 41u, 90u}) {
    // A correct target's digits with the last one wrong: neither right nor wrapped.
    std::string digits = target.Digits(i, support::Arithmetic::Correct);
    // A final 0 becomes 1 and anything else becomes 0: "0120" turns into "0121" and "FF9C" into
    // "FF90". The digit changes in either case and the number of digits stays the same, so the
    // line remains readable and is wrong in value alone.
    digits.back() = digits.back() == '0' ? '1' : '0';
    faults.digits[i] = digits;
  }
  faults.lines[60] = "garbled";
  faults.stopAfter = parsed.PairCount() - 4;
  t.capture = target.Capture(faults);
  // Walks the pairs in the program's order, the order in which a program made from the report must
  // list them. The conditions repeat the faults set above, so index 60 and the 4 have to be
  // changed in both places.
  for (std::size_t i = 0; i < parsed.PairCount(); ++i) {
    const std::pair<std::int64_t, std::int64_t> operands{parsed.Pair(i).operand1,
                                                         parsed.Pair(i).operand2};
    if (faults.digits.count(i) > 0) t.failed.push_back(operands);
    if (faults.digits.count(i) > 0 || i == 60 || i >= parsed.PairCount() - 4)
      t.notPassed.push_back(operands);
  }
  return t;
}

// Reads the pairs back with the checker's own parser. Order and repeated pairs are kept, so
// comparing two lists also notices a pair that was moved, lost or written twice.
std::vector<std::pair<std::int64_t, std::int64_t>> PairsOf(const std::string& program) {
  const Program parsed = Program::Parse(program);
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  for (std::size_t i = 0; i < parsed.PairCount(); ++i)
    pairs.emplace_back(parsed.Pair(i).operand1, parsed.Pair(i).operand2);
  return pairs;
}

// Everything up to the separator before the first pair.
std::string HeaderOf(const std::string& program) {
  // The separator belongs to the returned header, so a difference in it counts as well. The
  // program must contain it; the tests pass programs in the BASIC form with CR LF line ends.
  const std::string separator = "'-----------------\r\n'\r\n";
  return program.substr(0, program.find(separator) + separator.size());
}

// Follows a report through the whole round: generate a program, check a faulty capture of it,
// generate again from the JSON report, and parse the result. The new program must have the chosen
// pairs in their order and the header of the checked one, byte for byte.
TEST(ExprgenGenerate, PairsFromACheckReportMakeAProgramOfExactlyThoseWithTheCheckedProgramsHeader) {
  TempFolder folder;
  const FaultyTarget t = ProgramOfSomeFailures(folder);
  ASSERT_EQ(t.failed.size(), 5u);
  WriteText(folder.Path() / "capture.txt", t.capture);
  const ProgramResult check =
      Exprgen({"check", "capture.txt", "--program", "program.bas", "--json"}, In(folder));
  // Exit code 1 shows that the check was made and found failures. With 2 there would be no report
  // in the output, and the rest of the test would be about an empty file.
  ASSERT_EQ(check.exitCode, 1) << check.err;
  WriteText(folder.Path() / "report.json", check.out);

  // Points at the lists in t, which outlives the cases.
  struct Case {
    Args status;
    const std::vector<std::pair<std::int64_t, std::int64_t>>* pairs;
  };
  const Case cases[] = {
      // Without --pairs-status a report with missing pairs gives them too.
      {{"--pairs-status", "failed"}, &t.failed},
      {{"--pairs-status", "failed,corrupt,missing"}, &t.notPassed},
  };
  for (const Case& c : cases) {
    // The cases write the same file one after the other, so the second one also shows that an
    // existing program is replaced and not added to.
    Args args = {"generate", "--pairs-from", "report.json", "-o", "failures.bas"};
    args.insert(args.end(), c.status.begin(), c.status.end());
    const ProgramResult made = Exprgen(args, In(folder));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string program = support::ReadText(folder.Path() / "failures.bas");
    EXPECT_EQ(PairsOf(program), *c.pairs);
    EXPECT_EQ(HeaderOf(program), HeaderOf(t.program));
    // The device and the bank's address are looked for by themselves, so that two headers that
    // both lack them cannot pass as equal.
    EXPECT_NE(HeaderOf(program).find("Device = 18F452"), std::string::npos);
    EXPECT_NE(HeaderOf(program).find(" At $0200"), std::string::npos);
    // The closing statement shows that the program was written to its end and not just as far as
    // its last pair.
    EXPECT_TRUE(program.ends_with("    Stop\r\n"));
  }
}

// More listed pairs than a C program's core holds: numbered parts, as any
// run of that many pairs, never one file written over part by part.
TEST(ExprgenGenerate, PairsFromMoreThanACProgramHoldsAreWrittenAsNumberedParts) {
  TempFolder folder;
  // With --split 400 the 400 pairs fit one part, which is still numbered: all_001.c. A check
  // against it can therefore list more pairs than a new program for this core may hold.
  const ProgramResult program = Exprgen(
      {"generate", "--language", "c",      "--cpu",   "z80", "--type1",   "sdword", "--type2",
       "sdword",   "--result",   "sdword", "--op",    "+",   "--pattern", "random", "--pairs",
       "400",      "--seed",     "3",      "--split", "400", "-o",        "all.c"},
      In(folder));
  ASSERT_EQ(program.exitCode, 0) << program.err;
  // Nothing was printed, so the check reports all 400 pairs as missing. That is the simplest way
  // to a long list of pairs.
  WriteText(folder.Path() / "silent.txt", "");
  const ProgramResult check =
      Exprgen({"check", "silent.txt", "--program", "all_001.c", "--json"}, In(folder));
  ASSERT_EQ(check.exitCode, 1) << check.err;
  WriteText(folder.Path() / "report.json", check.out);

  const ProgramResult made =
      Exprgen({"generate", "--pairs-from", "report.json", "--pairs-status", "missing", "-o", "f.c"},
              In(folder));
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // The plain name must not appear, since its presence would mean that parts had gone to one file
  // and overwritten each other.
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "f.c"));
  std::vector<std::pair<std::int64_t, std::int64_t>> written;
  // At no more than 175 pairs a part, two parts would reach 350 and three are needed for 400.
  // Joined in the order of their numbers they must give the original list, so no pair is lost or
  // repeated where one part ends and the next begins.
  for (const char* part : {"f_001.c", "f_002.c", "f_003.c"}) {
    const std::vector<std::pair<std::int64_t, std::int64_t>> pairs =
        PairsOf(support::ReadText(folder.Path() / part));
    EXPECT_LE(pairs.size(), 175u) << part;
    written.insert(written.end(), pairs.begin(), pairs.end());
  }
  EXPECT_EQ(written, PairsOf(support::ReadText(folder.Path() / "all_001.c")));
  // Guards the comparison above, which two empty lists would pass too.
  EXPECT_EQ(PairsOf(support::ReadText(folder.Path() / "all_001.c")).size(), 400u);
}

// Covers what can be wrong before a program is made: the report's file, its content, the options
// beside it, and a status that no pair has. The last is a sound request with an empty answer and
// ends with 1, the others with 2.
TEST(ExprgenGenerate, PairsFromWhatIsNoReportOfAProgramIsAUsageError) {
  TempFolder folder;
  WriteText(folder.Path() / "capture.txt", Target().Capture(WrongBit()));
  WriteText(folder.Path() / "program.bas", SweepProgram());
  WriteText(folder.Path() / "text.txt", "checked 0 bytes\n");
  // A valid report, but of a check without a program. It has no parameters from which a program
  // could be made, so it must be refused although it is proper JSON.
  const ProgramResult bare = Exprgen({"check", "capture.txt", "--json"}, In(folder));
  WriteText(folder.Path() / "bare.json", bare.out);
  // Called clean, yet made from the capture with one wrong bit. It lists one failed pair and no
  // corrupt one, which is why choosing corrupt finds nothing.
  const ProgramResult clean =
      Exprgen({"check", "capture.txt", "--program", "program.bas", "--json"}, In(folder));
  WriteText(folder.Path() / "report.json", clean.out);
  struct Case {
    Args args;
    std::string message;
    int exitCode;
  };
  const Case cases[] = {
      {{"--pairs-from", "missing.json"},
       "Cannot read the report missing.json: No such file or directory",
       2},
      {{"--pairs-from", "/dev/zero"}, "Cannot read the report /dev/zero: it is no regular file", 2},
      {{"--pairs-from", "text.txt"},
       "Cannot use the report text.txt: it is no check report: it is no JSON object",
       2},
      {{"--pairs-from", "bare.json"},
       "Cannot use the report bare.json: it is no check report: it was checked without a program",
       2},
      {{"--pairs-from", "report.json", "--type1", "word"},
       "--pairs-from takes every parameter from the report: no parameter option but --cpu, "
       "--volatile and --literal, and no --settings, beside it",
       2},
      {{"--pairs-from", "report.json", "--pairs-status", "failed,lost"},
       "--pairs-status: failed,lost is not a list of failed, corrupt, missing, unexplained, "
       "wrapped",
       2},
      {{"--pairs-status", "failed"}, "--pairs-status requires --pairs-from", 2},
      {{"--pairs-from", "report.json", "--pairs-status", "corrupt"},
       "no pair of the check has the chosen status.",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Args args = {"generate"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult result = Exprgen(args, In(folder));
    EXPECT_EQ(result.exitCode, c.exitCode);
    // A report that cannot be read or used is the file's fault: no pointer to --help.
    const bool commandLine = c.exitCode == 2 && !c.message.starts_with("Cannot ");
    EXPECT_EQ(result.err, "exprgen: " + c.message + "\n" + (commandLine ? kRunWithHelp : ""));
    EXPECT_EQ(result.out, "");
  }
}

// Every text a report gives goes into the new program: each must be one the
// options could have given, or a crafted report adds lines to the program.
// generate and run refuse it before writing anything.
TEST(ExprgenGenerate, PairsFromAReportWithATextNoOptionGivesWritesNothing) {
  TempFolder folder;
  WriteText(folder.Path() / "capture.txt", Target().Capture(WrongBit()));
  WriteText(folder.Path() / "program.bas", SweepProgram());
  const ProgramResult clean =
      Exprgen({"check", "capture.txt", "--program", "program.bas", "--json"}, In(folder));
  ASSERT_EQ(clean.exitCode, 1) << clean.err;
  // A genuine report serves as the base and one parameter at a time is replaced. The refusal can
  // then come from that text alone and not from a report that was broken in some other way.
  const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(clean.out)).object();
  // The key names an entry of the report's parameters. The message is matched as a beginning, so a
  // case may stop before a long list of accepted values.
  struct Case {
    const char* key;
    const char* text;
    std::string message;  // after "its "
  };
  // Most texts are an accepted value with a line end or a space added, so a check that looked at
  // the beginning or trimmed the text first would let them through. The message shows control
  // bytes as \x0A and the like, which keeps it on one line.
  const Case cases[] = {
      {"operator", "+\n    Reset", "operator \"+\\x0A    Reset\" is none of +, -, /, *, //"},
      {"operand1_type", "word\n    Reset",
       "operand 1 type \"word\\x0A    Reset\" is none of byte, "},
      {"result_type", "sword ", "result type \"sword \" is none of byte, "},
      {"compiler", "veltra\r\n    Reset",
       "compiler \"veltra\\x0D\\x0A    Reset\" is none of corvella, veltra"},
      {"device", "18F452\n", "device \"18F452\\x0A\" is none of 16F877, 16F1939, 18F452"},
      {"language", "basic\n", "language \"basic\\x0A\" is none of basic, c"},
      {"pattern", "sweep\n", "pattern \"sweep\\x0A\" is none the tool writes"},
      {"cpu", "z80\n", "core \"z80\\x0A\" is none of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    QJsonObject crafted = report;
    // toObject returns a copy, so the changed parameters have to be stored back into the report;
    // otherwise the crafted file would equal the genuine one.
    QJsonObject parameters = crafted["parameters"].toObject();
    parameters[c.key] = c.text;
    crafted["parameters"] = parameters;
    WriteText(folder.Path() / "crafted.json", QJsonDocument(crafted).toJson().toStdString());
    // Both commands that take --pairs-from are tried, since a check in one of them would leave the
    // other open. Each names a place for its output, the file for generate and the folder for run,
    // and neither may exist afterwards.
    for (const Args& command :
         {Args{"generate", "--pairs-from", "crafted.json", "-o", "failures.bas"},
          Args{"run", "--pairs-from", "crafted.json", "--load", "true", "--keep", "work"}}) {
      SCOPED_TRACE(command.front());
      // Clears what an earlier round may have left, so that the check for absence speaks of this
      // command alone. Neither call minds when there is nothing to remove.
      fs::remove_all(folder.Path() / "work");
      fs::remove(folder.Path() / "failures.bas");
      const ProgramResult result = Exprgen(command, In(folder));
      EXPECT_EQ(result.exitCode, 2) << result.err;
      EXPECT_TRUE(result.err.starts_with(
          "exprgen: Cannot use the report crafted.json: it is no check report: its " + c.message))
          << result.err;
      EXPECT_FALSE(fs::exists(folder.Path() / "failures.bas"));
      EXPECT_FALSE(fs::exists(folder.Path() / "work"));
    }
  }
}

#if !defined(EXPRGEN_TESTS_SANITIZED)
// A tree parser spends tens of bytes on every bracket: a report nested
// deeper than any the tool writes is refused before it is parsed.
TEST(ExprgenGenerate, PairsFromADeeplyNestedFileIsRefusedWithoutItsSizeInMemory) {
  TempFolder folder;
  // 4,194,304 opening brackets. At 75 bytes for each, a parsed tree would take about 300 MiB, far
  // above the 40 MiB allowed below, so the limit tells the two ways of handling the file apart.
  WriteText(folder.Path() / "deep.json", std::string(std::size_t{4} << 20, '['));
  const ProgramResult result =
      Exprgen({"generate", "--pairs-from", "deep.json", "-o", "f.bas"}, In(folder));
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_EQ(result.err,
            "exprgen: Cannot use the report deep.json: it is no check report: it is nested deeper "
            "than any report\n");
  // The file once and the program's own: nowhere near 75 bytes a bracket.
  EXPECT_LT(result.maxResidentKiB, 40 * 1024);
}
#endif

// Help that was asked for is a success: it goes to standard output with exit code 0, unlike the
// usage errors, which point to it from standard error.
TEST(ExprgenCheck, HelpNamesEveryOptionAndTheExitCodes) {
  const ProgramResult help = Exprgen({"check", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* text : {"CAPTURE", "--port", "--baud", "--program", "--idle", "--json",
                           "--strict", "--save-capture", "Exit codes: 0"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
}

#if !defined(EXPRGEN_TESTS_SANITIZED)
// The sanitizers' own memory would hide what the command keeps.
TEST(ExprgenCheck, AHugeCaptureIsReadInPiecesNotWhole) {
  TempFolder folder;
  const fs::path path = folder.Path() / "capture.txt";
  const std::string pass = Target().Capture();
  // Counts the bytes written. The loop ends after a whole pass, so the file is somewhat larger
  // than 96 MiB and the exact number is needed for the "checked ... bytes" line.
  std::uint64_t size = 0;
  {
    // Written a pass at a time: a child's peak memory starts at its parent's.
    std::ofstream out(path, std::ios::binary);
    for (; size < (std::uint64_t{96} << 20); size += pass.size()) out << pass;
  }
  // The full path is passed because this run is given no working folder. No program is named
  // either: the capture holds its passes many times over, and the lines can be judged by the
  // operands they print.
  const ProgramResult result = Exprgen({"check", path.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("\nchecked " + std::to_string(size) + " bytes without a program\n"),
            std::string::npos)
      << result.out;
  // 32 MiB is at most a third of the capture, so keeping the whole file, or even half of it, would
  // be noticed.
  EXPECT_LT(result.maxResidentKiB, 32 * 1024) << "for a capture of " << (size >> 20) << " MiB";
}
#endif

// ---------------------------------------------------------------- live

// Runs the next step once standard error holds its text.
class Steps {
 public:
  // Returns the object itself so that steps can be chained. They run in the order in which they
  // were added: a later step waits for the earlier ones even if its text is already there.
  Steps& Then(std::string text, std::function<void()> step) {
    steps_.emplace_back(std::move(text), std::move(step));
    return *this;
  }
  // Standard error as it stands.
  void Look(const std::string& err) {
    // A loop and not a single test, because one piece of output can hold the texts of several
    // steps. The index moves on before the step is called, so a step is not run twice although its
    // text stays in the output.
    while (next_ < steps_.size() && err.find(steps_[next_].first) != std::string::npos) {
      steps_[next_++].second();
    }
  }
  // Lets a test make sure that its steps did run; without that, a text that failed to appear would
  // leave the step out unnoticed.
  std::size_t Done() const { return next_; }

 private:
  std::vector<std::pair<std::string, std::function<void()>>> steps_;
  // The first step that has not run yet, and so also the number of those that have.
  std::size_t next_ = 0;
};

// A serial line whose reader end `exprgen check --port` reads, a paced
// writer at its other end playing the target, and the program's file.
class LiveCheck : public ::testing::Test {
 protected:
  // Fatal checks here keep the test's body from running, so no command is started on a line that
  // does not exist.
  void SetUp() override {
    ASSERT_TRUE(line_.Up()) << line_.Error();
    ASSERT_TRUE(writer_.IsOpen());
    WriteText(folder_.Path() / "program.bas", SweepProgram());
  }
  void TearDown() override {
    // A writer whose reader is gone could wait for room for ever.
    line_.Pull();
    writer_.Wait();
  }

  std::string Reader() const { return line_.ReaderEnd().string(); }
  // The first line on standard error, in full. The default rate is the one the command is expected
  // to use when --baud is not given, and 8 data bits without parity and 1 stop bit are named as
  // fixed.
  std::string Started(const std::string& baud = "9600") const {
    return "exprgen: reading " + Reader() + " at " + baud +
           " baud, 8 data bits, no parity, 1 stop bit (Ctrl+C stops)\n";
  }
  // The last line on standard error. The byte count is the one the report gives, so a test can
  // take it from the report and check that both agree.
  std::string Stopped(std::uint64_t bytes, const std::string& why) const {
    return "exprgen: stopped reading " + Reader() + " after " + std::to_string(bytes) +
           " bytes: " + why + "\n";
  }

  // The target starts printing once the command has opened the port, so
  // that nothing is sent before anyone listens.
  ProgramResult Run(Args args, const std::string& bytes, std::size_t chunk,
                    std::chrono::microseconds pause, Steps& steps, ProgramRunOptions options = {}) {
    options.workingFolder = folder_.Path();
    options.timeout = 60s;
    sent_ = bytes;  // the writer may go on after the test's own strings are gone
    // Called while the child runs, with its standard error so far. That text keeps the "reading"
    // line once it has come, so begun makes sure that the writer is started a single time. The
    // flag belongs to the lambda, which is why the lambda is mutable. Steps are looked at after
    // the start, so a step may already act on the line in use.
    options.onError = [this, &steps, chunk, pause, begun = false](const std::string& err) mutable {
      if (!begun && err.find("exprgen: reading ") != std::string::npos) {
        begun = true;
        writer_.Start(sent_, chunk, pause);
      }
      steps.Look(err);
    };
    // Put in front, so the tests list only the options that matter to them.
    args.insert(args.begin(), {"check", "--port", Reader()});
    return Exprgen(args, options);
  }

  // The byte count of the report's first line.
  static std::uint64_t BytesChecked(const std::string& report) {
    // Anchored to the start of a line, and "byte" without its ending covers both 1 byte and
    // several. A report without the line gives 0, which the callers' comparisons then reject.
    std::smatch match;
    if (!std::regex_search(report, match, std::regex("\nchecked ([0-9]+) byte"))) return 0;
    return std::stoull(match[1].str());
  }

  // The order of the members matters: the line is built in the folder and the writer on the line's
  // end. They are destroyed in reverse, so the writer goes first, while the bytes it sends and the
  // line are still there.
  TempFolder folder_;
  SerialLine line_{folder_.Path()};
  std::string sent_;
  PacedWriter writer_{line_.WriterEnd()};
};

// The port's mode as another program left it: a line-editing terminal.
void SetCookedMode(const std::string& device) {
  // O_NOCTTY keeps the device from becoming the test's controlling terminal, and O_NONBLOCK keeps
  // the open from waiting for a carrier signal.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios mode{};
  ASSERT_EQ(::tcgetattr(fd, &mode), 0);
  // Settings that would spoil a capture: input held back until a line is complete, bytes echoed to
  // the sender, CR turned into LF, and XON/XOFF bytes swallowed. The speed also differs from the
  // 115200 asked for later, so a command that left the port alone would be caught.
  mode.c_lflag |= ICANON | ECHO;
  mode.c_iflag |= ICRNL | IXON;
  ::cfsetispeed(&mode, B38400);
  ::cfsetospeed(&mode, B38400);
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &mode), 0);
  ::close(fd);
}

// If the port cannot be opened the result is all zeros. Its speed then differs from the expected
// one, so the caller's test fails and does not take the cleared flags for a good setup.
termios ModeOf(const std::string& device) {
  termios mode{};
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    ::tcgetattr(fd, &mode);
    ::close(fd);
  }
  return mode;
}

TEST_F(LiveCheck, StopsByItselfAtTheProgramsLastPairWithTheReportOfTheBatchCheck) {
  // Done before the command starts, so the mode found after the run shows what the command itself
  // changed.
  SetCookedMode(Reader());
  // The target runs its program again and again; the first pass is the check.
  const std::string pass = Target().Capture(WrongBit());
  // Two bytes of noise come first, as when a line is switched on, and shift each offset by 2. The
  // passes after the first would change the counts and add restarts if the check did not stop by
  // itself.
  const std::string bytes = "\x80\xFE" + pass + pass + pass;
  Steps steps;
  const ProgramResult result =
      Run({"--program", "program.bas", "--baud", "115200"}, bytes, 512, 1ms, steps);

  EXPECT_EQ(result.exitCode, 1) << result.err;
  // What followed the last pair's line is left out, however it arrived.
  const std::uint64_t read = BytesChecked(result.out);
  // The pieces of 512 bytes do not follow the lines, so the read that brings the last pair's line
  // may carry the start of the next pass. The report still has to count up to the end of that line
  // and no further.
  EXPECT_EQ(read, 2 + pass.size());
  EXPECT_EQ(WithoutTime(result.out), checker::ReportText(Batch(bytes.substr(0, 2 + pass.size())),
                                                         Context(Reader() + " at 115200 baud")));
  // Each failing line as it came, between the line that began reading and
  // the one that says why it stopped.
  const std::string failure =
      kWrongBitLine + std::to_string(2 + pass.find(Target().PrintText(4))) + kWrongBitText;
  // Compared whole: the failure is shown once, with the shifted offset, and nothing else comes
  // between the first and the last line.
  EXPECT_EQ(result.err,
            Started("115200") + failure +
                Stopped(read, "the line of the program's last pair (400) has been read"));

  // The port was set up as the frame: raw, 8N1, the rate given.
  const termios mode = ModeOf(Reader());
  // Read after the command has ended. The character size and the bits for parity and stop bits are
  // compared together, so any of them left set would show.
  EXPECT_EQ(::cfgetispeed(&mode), static_cast<speed_t>(B115200));
  EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(mode.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(mode.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
}

TEST_F(LiveCheck, SaveCaptureKeepsEveryByteReadAndATerminalSeesHowFarTheCheckHasGot) {
  // Two passes arrive in one go; the check ends with the first, the copy
  // keeps what was read.
  const std::string pass = Target().Capture(WrongBit());
  // The extra 300 bytes are the beginning of a second pass. How many of them are read before the
  // check stops depends on timing, so the saved file is given bounds and not an exact length.
  const std::string bytes = pass + pass.substr(0, 300);
  Steps steps;
  ProgramRunOptions options;
  // The progress line is expected when standard error is a terminal. The other live tests, without
  // one, compare that output exactly and would fail on it.
  options.errorOnTerminal = true;
  const ProgramResult result = Run({"--program", "program.bas", "--save-capture", "saved.txt"},
                                   bytes, 256, 20ms, steps, options);

  EXPECT_EQ(result.exitCode, 1) << result.err;
  const std::string saved = support::ReadText(folder_.Path() / "saved.txt");
  // Together these say that the copy is an unbroken beginning of what was sent and reaches at
  // least to the end of the first pass. The report counts just the pass, so copy and report may
  // differ in length.
  EXPECT_TRUE(bytes.starts_with(saved));
  EXPECT_GE(saved.size(), pass.size());
  EXPECT_EQ(BytesChecked(result.out), pass.size());
  // The progress line is drawn in place and taken away before the last line.
  EXPECT_NE(result.err.find(" lines judged, 1 failed, 0 corrupt, "), std::string::npos)
      << result.err;
  // The return goes back to the start of the line and the escape sequence erases it to its end, so
  // the final message does not stand on the remains of a longer progress line.
  EXPECT_NE(result.err.find("\r\x1b[Kexprgen: stopped reading "), std::string::npos) << result.err;
  EXPECT_TRUE(result.err.ends_with("the line of the program's last pair (400) has been read\n"))
      << result.err;
}

TEST_F(LiveCheck, PullingTheLineEndsTheRunWithAMessageAndTheReportOfWhatWasRead) {
  // Pair 5 fails; the line is pulled as soon as its failure is shown.
  const std::string capture = Target().Capture(WrongBit());
  Steps steps;
  // Runs from within the handler of standard error, while the writer is still sending. The failure
  // has to be shown as it happens for this to work: if it came with the final report, the whole
  // capture would have been read first.
  steps.Then(kWrongBitText, [this] { line_.Pull(); });
  const ProgramResult result = Run({"--program", "program.bas"}, capture, 64, 5ms, steps);

  EXPECT_EQ(steps.Done(), 1u);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  const std::uint64_t read = BytesChecked(result.out);
  // Pair 5 can be judged once its line has been read, so at least everything before the sixth line
  // has arrived. Staying below the full size shows that the run really was cut short.
  EXPECT_GE(read, capture.find(Target().PrintText(5)));
  EXPECT_LT(read, capture.size());
  // The cut may fall inside a line. The expected report is made from the same number of bytes, so
  // the live check has to treat such a remainder as the batch check does.
  EXPECT_EQ(WithoutTime(result.out), checker::ReportText(Batch(capture.substr(0, read)),
                                                         Context(Reader() + " at 9600 baud")));
  // The failure line stands directly before the stopping message, so the broken last line was not
  // reported as another failure.
  EXPECT_TRUE(result.err.ends_with(
      kWrongBitText +
      Stopped(read, "the line went away (its other end closed, or the adapter was unplugged)")))
      << result.err;
}

TEST_F(LiveCheck, IdleEndsARunWhoseTargetWentQuiet) {
  // The target hangs after 100 pairs with the line still open.
  TargetFaults hang;
  hang.stopAfter = 100;
  const std::string part = Target().Capture(hang);
  Steps steps;
  // Sent without pauses, so the silence begins soon after the start and the test takes little more
  // than the idle second.
  const ProgramResult result =
      Run({"--program", "program.bas", "--idle", "1"}, part, 1024, 0us, steps);

  EXPECT_EQ(result.exitCode, 1) << result.err;
  const CheckResult expected = Batch(part);
  // 400 pairs less the 100 printed. They are also the reason for exit code 1, as each line that
  // did arrive passed.
  EXPECT_EQ(expected.summary.missing, 300u);
  EXPECT_EQ(WithoutTime(result.out),
            checker::ReportText(expected, Context(Reader() + " at 9600 baud")));
  EXPECT_EQ(result.err, Started() + Stopped(part.size(), "no data for 1 s"));
}

TEST_F(LiveCheck, CtrlCEndsALiveRunWithTheReportOfWhatWasReadAndTheVerdictsExitCode) {
  // Without a program only Ctrl+C (or --idle) ends a run whose target keeps
  // printing.
  const std::string capture = Target().Capture();
  Steps steps;
  ProgramRunOptions options;
  // The signal comes 300 ms after the command says it is reading. By then at most about 60 pieces
  // of 64 bytes, some 3,840 bytes, have been sent, well short of 400 lines of 37 characters or
  // more, so the run is interrupted in the middle.
  options.signal = SIGINT;
  options.signalAfterError = "exprgen: reading ";
  options.signalDelay = 300ms;
  const ProgramResult result = Run({"--json"}, capture, 64, 5ms, steps, options);

  // Zero means that the child was not killed by the signal but caught it, wrote its report and
  // ended by itself. The lines read by then had passed, hence exit code 0.
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const QJsonObject o = ParseJson(result.out);
  // JSON numbers are held as doubles, which are exact for whole numbers far beyond the size of
  // this capture.
  const std::uint64_t read = static_cast<std::uint64_t>(o["bytes"].toDouble());
  EXPECT_GT(o["passed"].toInt(), 0);
  EXPECT_EQ(WithoutTime(result.out), checker::ReportJson(Batch(capture.substr(0, read), false),
                                                         Context(Reader() + " at 9600 baud", "")) +
                                         "\n");
  // With --json too, the messages about the run stay on standard error, so standard output holds
  // one JSON object that a script can parse.
  EXPECT_EQ(result.err, Started() + Stopped(read, "interrupted"));
}

}  // namespace
}  // namespace exprgen
