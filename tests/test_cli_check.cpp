// `exprgen check` run as a child process: its report against the checker
// library's report of the same capture and program (the window's check
// dialog shows that same report), its exit codes and usage errors, and live
// runs over a real serial line that end at the program's last pair, when the
// line is pulled, after --idle and at Ctrl+C.
#include <fcntl.h>
#include <gtest/gtest.h>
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

#include "check_report.h"
#include "checker.h"
#include "child_process.h"
#include "program_run.h"
#include "serial_line.h"
#include "target_simulator.h"
#include "temp_files.h"

namespace exprgen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using checker::CheckCaptureText;
using checker::CheckResult;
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

const std::string kRunWithHelp = "Run with --help for more information.\n";
const std::string kNoSeconds = " is not a number of seconds above 0 and at most 604800 (a week)";

ProgramResult Exprgen(Args args, const ProgramRunOptions& options = {}) {
  args.insert(args.begin(), EXPRGEN_BINARY);
  return support::RunProgram(args, options);
}

ProgramRunOptions In(const TempFolder& folder) {
  ProgramRunOptions options;
  options.workingFolder = folder.Path();
  return options;
}

// word + word into word, both operands 1 to 401 ascending: 400 pairs, both
// operands alike, 2 to 4 hex digits.
Sweep Words(const std::string& start1, const std::string& end1) {
  Sweep sweep;
  sweep.type1 = sweep.type2 = sweep.result = "word";
  sweep.start1 = start1;
  sweep.end1 = end1;
  sweep.start2 = "1";
  sweep.end2 = "401";
  return sweep;
}

const std::string& SweepProgram() {
  static const std::string program = GenerateProgram(Words("1", "401"));
  return program;
}

const TargetSimulator& Target() {
  static const TargetSimulator target(SweepProgram());
  return target;
}

CheckResult Batch(const std::string& capture, bool withProgram = true) {
  return CheckCaptureText(capture, withProgram ? std::optional<std::string_view>(SweepProgram())
                                               : std::nullopt);
}

// Pair 5 (index 4) is 5 + 5; the target prints 11 for it.
TargetFaults WrongBit() {
  TargetFaults faults;
  faults.digits[4] = "0B";
  return faults;
}
const std::string kWrongBitLine = "pair 5, line 5 (byte ";
const std::string kWrongBitText = "): 5 + 5: expected $0A, printed $0B, bits $01 differ\n";

QJsonObject ParseJson(const std::string& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  return document.object();
}

TEST(ExprgenCheck, ReportsWhatTheCheckerLibraryReportsWithTheVerdictsExitCode) {
  ASSERT_EQ(Target().Pairs(), 400u);
  ASSERT_EQ(Target().Line(4), "5($05) + 5($05) Should be $0A: Is $0A");
  const std::string clean = Target().Capture();
  const std::string wrongBit = Target().Capture(WrongBit());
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

  struct Case {
    const char* what;
    std::string capture;
    bool withProgram;
    Args options;
    bool fromStandardInput;
    int exitCode;
    std::vector<std::string> shows;  // in the output, beside the whole comparison
  };
  const Case cases[] = {
      {"a clean pass", clean, true, {}, false, 0,
       {"checked " + std::to_string(clean.size()) + " bytes against a program of 400 pairs\n",
        "pairs 400, lines 400, passed 400, failed 0, corrupt 0, unreadable 0, missing 0, restarts 0, "
        "unmatched 0\nverdict: pass\n"}},
      {"a wrong bit", wrongBit, true, {}, false, 1,
       {kWrongBitLine + std::to_string(wrongBit.find(Target().PrintText(4))) + kWrongBitText,
        "verdict: fail (1 failed)\n"}},
      {"a wrong bit as JSON", wrongBit, true, {"--json"}, false, 1, {}},
      {"without a program", clean, false, {}, false, 0,
       {"without a program\n", "pairs -, lines 400, passed 400"}},
      {"a wrong bit without a program", wrongBit, false, {}, false, 1,
       {"line 5 (byte " + std::to_string(wrongBit.find(Target().PrintText(4))) + kWrongBitText}},
      {"the capture of another program",
       TargetSimulator(GenerateProgram(Words("21", "220"))).Capture(), true, {}, false, 1,
       {"no pair of the program prints this line", "missing 400", "unmatched 400\nverdict: fail (400 unmatched, 400 missing)\n"}},
      {"an empty file", "", true, {}, false, 1, {"the capture is empty\n", "verdict: fail (400 missing)\n"}},
      {"a binary file", binary, true, {}, false, 1, {"no readable line in the capture\n"}},
      {"a binary file without a program", binary, false, {}, false, 1, {"verdict: fail (no line passed)\n"}},
      {"standard input", wrongBit, true, {}, true, 1, {kWrongBitText}},
      {"standard input as JSON", clean, false, {"--json"}, true, 0, {}},
      {"megabytes of resets, NULs and CR LF", resets, true, {}, false, 0, {"restart at line 401 ", "verdict: pass\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteText(folder.Path() / "capture.txt", c.capture);
    WriteText(folder.Path() / "program.bas", SweepProgram());
    ProgramRunOptions options = In(folder);
    Args args = {"check", c.fromStandardInput ? "-" : "capture.txt"};
    if (c.fromStandardInput) options.standardInput = folder.Path() / "capture.txt";
    if (c.withProgram) args.insert(args.end(), {"--program", "program.bas"});
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramResult result = Exprgen(args, options);

    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, "");
    const CheckResult expected = Batch(c.capture, c.withProgram);
    const bool json = !c.options.empty() && c.options.front() == "--json";
    const std::string report = json ? checker::ReportJson(expected) + "\n" : checker::ReportText(expected);
    EXPECT_TRUE(result.out == report) << "the output differs from the library's report; it begins:\n"
                                      << result.out.substr(0, 600);
    for (const std::string& text : c.shows) EXPECT_NE(result.out.find(text), std::string::npos) << text;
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

TEST(ExprgenCheck, UsageErrorsAndInputsThatCannotBeReadExitWith2) {
  TempFolder folder;
  WriteText(folder.Path() / "capture.txt", Target().Capture());
  WriteText(folder.Path() / "program.bas", SweepProgram());
  WriteText(folder.Path() / "header.bas", SweepProgram().substr(0, SweepProgram().find("    HRSOut")));
  fs::create_directory(folder.Path() / "folder");
  const std::string rates =
      "50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200, 38400, 57600, "
      "115200, 230400, 460800, 500000, 576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, "
      "3000000, 3500000, 4000000";
  struct Case {
    Args args;
    std::string message;  // after "exprgen: "
  };
  const Case cases[] = {
      {{"check"}, "check needs a CAPTURE file (- for standard input) or --port DEVICE"},
      {{"check", "--program", "program.bas"}, "check needs a CAPTURE file (- for standard input) or --port DEVICE"},
      {{"check", "capture.txt", "--port", "/dev/ttyS0"}, "CAPTURE excludes --port"},
      {{"check", "capture.txt", "more.txt"}, "The following argument was not expected: more.txt"},
      {{"check", "capture.txt", "--baud", "9600"}, "--baud requires --port"},
      {{"check", "capture.txt", "--idle", "1"}, "--idle requires --port"},
      {{"check", "--port", "/dev/ttyS0", "--baud", "9601"}, "--baud: 9601 is not a standard rate (" + rates + ")"},
      {{"check", "--port", "/dev/ttyS0", "--baud", "fast"}, "--baud: fast is not a standard rate (" + rates + ")"},
      {{"check", "--port", "/dev/ttyS0", "--idle", "0"}, "--idle: 0" + kNoSeconds},
      {{"check", "--port", "/dev/ttyS0", "--idle", "-1"}, "--idle: -1" + kNoSeconds},
      {{"check", "--port", "/dev/ttyS0", "--idle", "soon"}, "--idle: soon" + kNoSeconds},
      // Beyond a week; 9.3e9 s would overflow a count of nanoseconds.
      {{"check", "--port", "/dev/ttyS0", "--idle", "604801"}, "--idle: 604801" + kNoSeconds},
      {{"check", "--port", "/dev/ttyS0", "--idle", "9.3e9"}, "--idle: 9.3e9" + kNoSeconds},
      {{"check", "--port", "/dev/ttyS0", "--idle", "inf"}, "--idle: inf" + kNoSeconds},
      {{"check", "missing.txt"}, "Cannot read the capture missing.txt: No such file or directory"},
      {{"check", "folder"}, "Cannot read the capture folder: Is a directory"},
      {{"check", "capture.txt", "--program", "missing.bas"},
       "Cannot read the program missing.bas: No such file or directory"},
      {{"check", "capture.txt", "--program", "folder"}, "Cannot read the program folder: Is a directory"},
      {{"check", "capture.txt", "--program", "header.bas"},
       "The program header.bas holds no print line of a generated program"},
      {{"check", "capture.txt", "--program", "capture.txt"},
       "The program capture.txt holds no print line of a generated program"},
      {{"check", "--port", "missing-port"}, "Cannot open the port missing-port: No such file or directory"},
      {{"check", "--port", "capture.txt"},
       "Cannot set up capture.txt as a serial port: Inappropriate ioctl for device"},
      {{"check", "--port", "/dev/null"}, "Cannot set up /dev/null as a serial port: Inappropriate ioctl for device"},
      // The program is read before the port is opened.
      {{"check", "--port", "/dev/null", "--program", "missing.bas"},
       "Cannot read the program missing.bas: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ProgramResult result = Exprgen(c.args, In(folder));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "exprgen: " + c.message + "\n" + kRunWithHelp);
    EXPECT_EQ(result.out, "");
  }

  // A capture the user may not read; root reads any file.
  support::GiveToUser(folder.Path());
  fs::permissions(folder.Path() / "capture.txt", fs::perms::none);
  ProgramRunOptions asUser = In(folder);
  asUser.asUser = true;
  const ProgramResult locked = Exprgen({"check", "capture.txt"}, asUser);
  EXPECT_EQ(locked.exitCode, 2);
  EXPECT_EQ(locked.err, "exprgen: Cannot read the capture capture.txt: Permission denied\n" + kRunWithHelp);
}

TEST(ExprgenCheck, HelpNamesEveryOptionAndTheExitCodes) {
  const ProgramResult help = Exprgen({"check", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* text : {"CAPTURE", "--port", "--baud", "--program", "--idle", "--json", "Exit codes: 0"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// The sanitizers' own memory would hide what the command keeps.
TEST(ExprgenCheck, AHugeCaptureIsReadInPiecesNotWhole) {
  TempFolder folder;
  const fs::path path = folder.Path() / "capture.txt";
  const std::string pass = Target().Capture();
  std::uint64_t size = 0;
  {
    // Written a pass at a time: a child's peak memory starts at its parent's.
    std::ofstream out(path, std::ios::binary);
    for (; size < (std::uint64_t{96} << 20); size += pass.size()) out << pass;
  }
  const ProgramResult result = Exprgen({"check", path.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("checked " + std::to_string(size) + " bytes without a program\n"))
      << result.out;
  EXPECT_LT(result.maxResidentKiB, 32 * 1024) << "for a capture of " << (size >> 20) << " MiB";
}
#endif

// ---------------------------------------------------------------- live

// Runs the next step once standard error holds its text.
class Steps {
 public:
  Steps& Then(std::string text, std::function<void()> step) {
    steps_.emplace_back(std::move(text), std::move(step));
    return *this;
  }
  // Standard error as it stands.
  void Look(const std::string& err) {
    while (next_ < steps_.size() && err.find(steps_[next_].first) != std::string::npos) {
      steps_[next_++].second();
    }
  }
  std::size_t Done() const { return next_; }

 private:
  std::vector<std::pair<std::string, std::function<void()>>> steps_;
  std::size_t next_ = 0;
};

// A serial line whose reader end `exprgen check --port` reads, a paced
// writer at its other end playing the target, and the program's file.
class LiveCheck : public ::testing::Test {
 protected:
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
  std::string Started(const std::string& baud = "9600") const {
    return "exprgen: reading " + Reader() + " at " + baud + " baud, 8 data bits, no parity, 1 stop bit (Ctrl+C stops)\n";
  }
  std::string Stopped(std::uint64_t bytes, const std::string& why) const {
    return "exprgen: stopped reading " + Reader() + " after " + std::to_string(bytes) + " bytes: " + why + "\n";
  }

  // The target starts printing once the command has opened the port, so
  // that nothing is sent before anyone listens.
  ProgramResult Run(Args args, const std::string& bytes, std::size_t chunk, std::chrono::microseconds pause,
                    Steps& steps, ProgramRunOptions options = {}) {
    options.workingFolder = folder_.Path();
    options.timeout = 60s;
    sent_ = bytes;  // the writer may go on after the test's own strings are gone
    options.onError = [this, &steps, chunk, pause, begun = false](const std::string& err) mutable {
      if (!begun && err.find("exprgen: reading ") != std::string::npos) {
        begun = true;
        writer_.Start(sent_, chunk, pause);
      }
      steps.Look(err);
    };
    args.insert(args.begin(), {"check", "--port", Reader()});
    return Exprgen(args, options);
  }

  // The byte count of the report's first line.
  static std::uint64_t BytesChecked(const std::string& report) {
    std::smatch match;
    if (!std::regex_search(report, match, std::regex("^checked ([0-9]+) byte"))) return 0;
    return std::stoull(match[1].str());
  }

  TempFolder folder_;
  SerialLine line_{folder_.Path()};
  std::string sent_;
  PacedWriter writer_{line_.WriterEnd()};
};

// The port's mode as another program left it: a line-editing terminal.
void SetCookedMode(const std::string& device) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios mode{};
  ASSERT_EQ(::tcgetattr(fd, &mode), 0);
  mode.c_lflag |= ICANON | ECHO;
  mode.c_iflag |= ICRNL | IXON;
  ::cfsetispeed(&mode, B38400);
  ::cfsetospeed(&mode, B38400);
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &mode), 0);
  ::close(fd);
}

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
  SetCookedMode(Reader());
  // The target runs its program again and again; the first pass is the check.
  const std::string pass = Target().Capture(WrongBit());
  const std::string bytes = "\x80\xFE" + pass + pass + pass;
  Steps steps;
  const ProgramResult result =
      Run({"--program", "program.bas", "--baud", "115200"}, bytes, 512, 1ms, steps);

  EXPECT_EQ(result.exitCode, 1) << result.err;
  // What followed the last pair's line is left out, however it arrived.
  const std::uint64_t read = BytesChecked(result.out);
  EXPECT_EQ(read, 2 + pass.size());
  EXPECT_EQ(result.out, checker::ReportText(Batch(bytes.substr(0, 2 + pass.size()))));
  // Each failing line as it came, between the line that began reading and
  // the one that says why it stopped.
  const std::string failure = kWrongBitLine + std::to_string(2 + pass.find(Target().PrintText(4))) + kWrongBitText;
  EXPECT_EQ(result.err, Started("115200") + failure +
                            Stopped(read, "the line of the program's last pair (400) has been read"));

  // The port was set up as the frame: raw, 8N1, the rate given.
  const termios mode = ModeOf(Reader());
  EXPECT_EQ(::cfgetispeed(&mode), static_cast<speed_t>(B115200));
  EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(mode.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(mode.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
}

TEST_F(LiveCheck, PullingTheLineEndsTheRunWithAMessageAndTheReportOfWhatWasRead) {
  // Pair 5 fails; the line is pulled as soon as its failure is shown.
  const std::string capture = Target().Capture(WrongBit());
  Steps steps;
  steps.Then(kWrongBitText, [this] { line_.Pull(); });
  const ProgramResult result = Run({"--program", "program.bas"}, capture, 64, 5ms, steps);

  EXPECT_EQ(steps.Done(), 1u);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  const std::uint64_t read = BytesChecked(result.out);
  EXPECT_GE(read, capture.find(Target().PrintText(5)));
  EXPECT_LT(read, capture.size());
  EXPECT_EQ(result.out, checker::ReportText(Batch(capture.substr(0, read))));
  EXPECT_TRUE(result.err.ends_with(
      kWrongBitText + Stopped(read, "the line went away (its other end closed, or the adapter was unplugged)")))
      << result.err;
}

TEST_F(LiveCheck, IdleEndsARunWhoseTargetWentQuiet) {
  // The target hangs after 100 pairs with the line still open.
  TargetFaults hang;
  hang.stopAfter = 100;
  const std::string part = Target().Capture(hang);
  Steps steps;
  const ProgramResult result = Run({"--program", "program.bas", "--idle", "1"}, part, 1024, 0us, steps);

  EXPECT_EQ(result.exitCode, 1) << result.err;
  const CheckResult expected = Batch(part);
  EXPECT_EQ(expected.summary.missing, 300u);
  EXPECT_EQ(result.out, checker::ReportText(expected));
  EXPECT_EQ(result.err, Started() + Stopped(part.size(), "no data for 1 s"));
}

TEST_F(LiveCheck, CtrlCEndsALiveRunWithTheReportOfWhatWasReadAndTheVerdictsExitCode) {
  // Without a program only Ctrl+C (or --idle) ends a run whose target keeps
  // printing.
  const std::string capture = Target().Capture();
  Steps steps;
  ProgramRunOptions options;
  options.signal = SIGINT;
  options.signalAfterError = "exprgen: reading ";
  options.signalDelay = 300ms;
  const ProgramResult result = Run({"--json"}, capture, 64, 5ms, steps, options);

  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const QJsonObject o = ParseJson(result.out);
  const std::uint64_t read = static_cast<std::uint64_t>(o["bytes"].toDouble());
  EXPECT_GT(o["passed"].toInt(), 0);
  EXPECT_EQ(result.out, checker::ReportJson(Batch(capture.substr(0, read), false)) + "\n");
  EXPECT_EQ(result.err, Started() + Stopped(read, "interrupted"));
}

}  // namespace
}  // namespace exprgen
