// The whole loop on a compiler nobody here wrote: exprgen writes C programs,
// sdcc builds them for each of its four cores, the core's ucsim simulator
// runs them, and exprgen check judges what they printed, all as a user would
// type it, with the commands of the core's row.  sdcc missing is a failure,
// not a skip: scripts/install-deps.sh installs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cpu.h"
#include "program_run.h"
#include "temp_files.h"

namespace exprgen {
namespace {

namespace fs = std::filesystem;
using support::ProgramResult;
using support::ProgramRunOptions;
using support::TempFolder;
using Args = std::vector<std::string>;

// A program found on the PATH, as a shell finds it; empty when none is.
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

Args Words(std::string_view text) {
  Args words;
  std::stringstream in{std::string(text)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// One program through the loop: what each step said.
struct Part {
  std::string what;
  Args generate;        // exprgen generate's options
  std::string failure;  // the step that went wrong, or empty
  std::string report;   // exprgen check's
  int checkExit = -1;
  std::size_t prints = 0;  // pairs the program holds
};

// Generates, builds, loads and checks one program in its own folder.
void RunPart(const CpuRow& cpu, Part& part, const fs::path& folder) {
  ProgramRunOptions in;
  in.workingFolder = folder;
  in.timeout = std::chrono::seconds(120);
  Args generate = {EXPRGEN_BINARY,        "generate", "-q", "--language", "c", "--cpu",
                   std::string(cpu.name), "-o",       "t.c"};
  generate.insert(generate.end(), part.generate.begin(), part.generate.end());
  const ProgramResult written = support::RunProgram(generate, in);
  if (written.exitCode != 0 || !fs::exists(folder / "t.c")) {
    part.failure = "generate: " + written.err;
    return;
  }
  const std::string program = support::ReadText(folder / "t.c");
  for (std::size_t at = program.find("print_result(\""); at != std::string::npos;
       at = program.find("print_result(\"", at + 1)) {
    ++part.prints;
  }

  const std::string sdcc = OnPath("sdcc");
  const std::string simulator = OnPath(std::string(cpu.simulator));
  if (sdcc.empty() || simulator.empty()) {
    part.failure = "sdcc or " + std::string(cpu.simulator) +
                   " is not installed (scripts/install-deps.sh installs sdcc and sdcc-ucsim)";
    return;
  }
  Args build = {sdcc, "-m" + std::string(cpu.name)};
  for (const std::string& word : Words(cpu.buildArgs)) build.push_back(word);
  build.push_back("t.c");
  const ProgramResult built = support::RunProgram(build, in);
  if (built.exitCode != 0) {
    part.failure = "sdcc: " + built.out + built.err;
    return;
  }

  // A program that goes astray may never reach its stop.
  support::WriteText(folder / "input", std::string(kSimulatorInput));
  ProgramRunOptions load = in;
  load.standardInput = folder / "input";
  load.timeout = std::chrono::seconds(60);
  Args run = {simulator};
  std::string args(cpu.simulatorArgs);
  for (auto at = args.find("{stem}"); at != std::string::npos; at = args.find("{stem}")) {
    args.replace(at, 6, "t");
  }
  for (const std::string& word : Words(args)) run.push_back(word);
  run.push_back("t.ihx");
  const ProgramResult loaded = support::RunProgram(run, load);
  if (loaded.exitCode != 0 || !fs::exists(folder / "t.ser")) {
    part.failure = std::string(cpu.simulator) + " ended with " + std::to_string(loaded.exitCode) +
                   " (signal " + std::to_string(loaded.signal) + ")";
    return;
  }

  const ProgramResult checked =
      support::RunProgram({EXPRGEN_BINARY, "check", "t.ser", "--program", "t.c"}, in);
  part.checkExit = checked.exitCode;
  part.report = checked.out + checked.err;
}

// The parts side by side, two at a time: each step is one process.
void RunParts(const CpuRow& cpu, std::vector<Part>& parts, const TempFolder& work) {
  std::atomic<std::size_t> next = 0;
  const auto worker = [&] {
    for (std::size_t i = next++; i < parts.size(); i = next++) {
      const fs::path folder = work.Path() / std::to_string(i);
      fs::create_directory(folder);
      RunPart(cpu, parts[i], folder);
    }
  };
  std::thread other(worker);
  worker();
  other.join();
}

// Boundary values of each operator over three pairs of types that meet C's
// conversions: the 8-bit types promoted to int, unsigned int against int
// and then long, unsigned long against long; plain globals, whose values
// the compiler folds, and volatile ones, which its run-time routines compute.
std::vector<Part> BoundaryParts() {
  struct Types {
    const char* what;
    Args args;
  };
  const Types types[] = {
      {"int8_t op int8_t into int16_t",
       {"--type1", "sbyte", "--type2", "sbyte", "--result", "sword", "--from1=-128", "--to1", "127",
        "--from2=-128", "--to2", "127"}},
      {"uint16_t op int16_t into int32_t",
       {"--type1", "word", "--type2", "sword", "--result", "sdword", "--from1", "255", "--to1",
        "32769", "--from2=-32768", "--to2=-255"}},
      {"uint32_t op int32_t into int32_t",
       {"--type1", "dword", "--type2", "sdword", "--result", "sdword", "--from1", "65535", "--to1",
        "16777217", "--from2=-2", "--to2", "2"}},
  };
  std::vector<Part> parts;
  for (const char* op : {"+", "-", "*", "/", "//"}) {
    for (const Types& t : types) {
      for (bool isVolatile : {false, true}) {
        Part part;
        part.what = std::string(t.what) + ", " + op + (isVolatile ? ", volatile" : "");
        part.generate = {"--pattern", "boundary", "--op", op,
                         isVolatile ? "--volatile" : "--no-volatile"};
        part.generate.insert(part.generate.end(), t.args.begin(), t.args.end());
        parts.push_back(part);
      }
    }
  }
  return parts;
}

// How a part where the compiler is known to be wrong goes wrong.
enum class Wrong { Result, Build };

// Every pair passes, except in the parts where the compiler is known to be
// wrong, which must still go wrong (the test below shows those faults).
void ExpectEveryPairPasses(const CpuRow& cpu, const std::map<std::string, Wrong>& knownWrong = {}) {
  std::vector<Part> parts = BoundaryParts();
  TempFolder work;
  RunParts(cpu, parts, work);
  for (const Part& part : parts) {
    SCOPED_TRACE(std::string(cpu.name) + ": " + part.what);
    const auto wrong = knownWrong.find(part.what);
    if (wrong != knownWrong.end() && wrong->second == Wrong::Build) {
      EXPECT_NE(part.failure.find("FATAL Compiler Internal Error"), std::string::npos)
          << part.failure;
      continue;
    }
    ASSERT_EQ(part.failure, "");
    EXPECT_GT(part.prints, 0u);
    if (wrong != knownWrong.end()) {
      EXPECT_EQ(part.checkExit, 1) << part.report;
      continue;
    }
    EXPECT_EQ(part.checkExit, 0) << part.report;
    // stm8 sends a stray byte before the program's first line: a line of its
    // own before the first readable one, which does not count against it.
    const std::string counts = "pairs " + std::to_string(part.prints) + ", lines ";
    const std::string passed = "passed " + std::to_string(part.prints) + ", failed 0, corrupt 0";
    EXPECT_NE(part.report.find(counts), std::string::npos) << part.report;
    EXPECT_NE(part.report.find(passed), std::string::npos) << part.report;
    EXPECT_NE(part.report.find("missing 0"), std::string::npos) << part.report;
  }
}

TEST(SdccRun, Z80BoundaryProgramsPassEveryPair) {
  ExpectEveryPairPasses(CpuOf(Cpu::Z80), {{"uint32_t op int32_t into int32_t, //", Wrong::Result}});
}
TEST(SdccRun, Hc08BoundaryProgramsPassEveryPair) {
  ExpectEveryPairPasses(CpuOf(Cpu::Hc08));
}
TEST(SdccRun, Mcs51BoundaryProgramsPassEveryPair) {
  ExpectEveryPairPasses(CpuOf(Cpu::Mcs51));
}
TEST(SdccRun, Stm8BoundaryProgramsPassEveryPair) {
  ExpectEveryPairPasses(CpuOf(Cpu::Stm8), {{"uint32_t op int32_t into int32_t, //", Wrong::Build}});
}

// Where sdcc 4.2 computes a 32-bit unsigned remainder of plain globals itself
// (it folds the constants), it goes wrong: z80 passes the result to
// print_result as 16 bits, two bytes short, so the digit count is read from
// the wrong place; hc08 and mcs51 give values from 2^31 up as the bits of a
// float (0x4F800000 is 2^32); stm8 stops with an internal error.  Volatile
// operands, computed by the run-time routine, come out right.
TEST(SdccRun, WrongRemaindersAreReportedWithTheirExpectedAndPrintedValues) {
  struct Case {
    Cpu cpu;
    Args types;
    const char* dividend;
    const char* divisor;
    Wrong wrong;
    std::string reported;  // by exprgen check, or by sdcc when it gives up
  };
  const Args unsignedLongs = {"--type1", "dword", "--type2", "dword", "--result", "dword"};
  const Case cases[] = {
      {Cpu::Z80, unsignedLongs, "1000", "3", Wrong::Result,
       "pair 1, line 1 (byte 2): 1000 // 3: expected $01, printed $001; 3 digits printed, 2 "
       "expected"},
      {Cpu::Hc08, unsignedLongs, "4294967294", "4294967295", Wrong::Result,
       "pair 1, line 1 (byte 2): 4294967294 // 4294967295: expected $FFFFFFFE, printed $4F800000, "
       "bits $B07FFFFE differ"},
      {Cpu::Mcs51, unsignedLongs, "2147483648", "4294967294", Wrong::Result,
       "pair 1, line 1 (byte 2): 2147483648 // 4294967294: expected $80000000, printed $4F000000, "
       "bits $CF000000 differ"},
      {Cpu::Stm8,
       {"--type1", "dword", "--type2", "sdword", "--result", "sdword"},
       "16777217",
       "2",
       Wrong::Build,
       "error 9: FATAL Compiler Internal Error in file 'gen.c' line number '4230' : Unbalanced "
       "stack."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CpuOf(c.cpu).name);
    Args pair = {"--pattern", "grid",     "--op",    "//",      "--from1", c.dividend,
                 "--to1",     c.dividend, "--from2", c.divisor, "--to2",   c.divisor};
    pair.insert(pair.end(), c.types.begin(), c.types.end());
    std::vector<Part> parts(2);
    parts[0].generate = pair;
    parts[0].generate.push_back("--no-volatile");
    parts[1].generate = pair;
    parts[1].generate.push_back("--volatile");
    TempFolder work;
    RunParts(CpuOf(c.cpu), parts, work);

    if (c.wrong == Wrong::Build) {
      EXPECT_NE(parts[0].failure.find(c.reported), std::string::npos) << parts[0].failure;
    } else {
      ASSERT_EQ(parts[0].failure, "");
      EXPECT_EQ(parts[0].checkExit, 1) << parts[0].report;
      EXPECT_NE(parts[0].report.find(c.reported), std::string::npos) << parts[0].report;
      EXPECT_NE(parts[0].report.find("verdict: fail (1 failed)"), std::string::npos)
          << parts[0].report;
    }
    ASSERT_EQ(parts[1].failure, "");
    EXPECT_EQ(parts[1].checkExit, 0) << "volatile: " << parts[1].report;
  }
}

}  // namespace
}  // namespace exprgen
