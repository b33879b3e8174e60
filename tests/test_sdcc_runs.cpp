// The whole loop on a compiler nobody here wrote: exprgen writes C programs,
// sdcc builds them for each of its four cores, the core's ucsim simulator
// runs them, and exprgen check judges what they printed, all as a user would
// type it, with the commands of the core's row.  sdcc missing is a failure,
// not a skip: scripts/install-deps.sh installs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "checker/checker.h"
#include "generator/target.h"
#include "runner/command.h"
#include "runner/recipe.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"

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

// One program through the loop: what each step said.
struct Part {
  std::string what;
  Args generate;        // exprgen generate's options
  std::string failure;  // the step that went wrong, or empty
  std::string report;   // exprgen check's
  int checkExit = -1;
  std::size_t prints = 0;  // pairs the program holds
};

ProgramRunOptions In(const fs::path& folder) {
  ProgramRunOptions in;
  in.workingFolder = folder;
  in.timeout = std::chrono::seconds(120);
  return in;
}

// Builds <stem>.c by the target's recipe and runs it, which leaves what the
// program printed in <stem>.ser, in the program's folder: what went wrong,
// or nothing.
std::string BuildAndLoad(const TargetRow& target, const fs::path& folder, const std::string& stem) {
  const runner::Recipe recipe = runner::RecipeFor(target);
  const runner::Placeholders values{stem + ".c", folder.string(), stem, "1"};
  Args build = runner::Command::Parse(recipe.build).Expand(values);
  Args load = runner::Command::Parse(recipe.load).Expand(values);
  for (Args* command : {&build, &load}) {
    const std::string found =
        (*command)[0].find('/') == std::string::npos ? OnPath((*command)[0]) : (*command)[0];
    if (found.empty()) {
      return (*command)[0] +
             " is not installed (scripts/install-deps.sh installs every target's "
             "tools)";
    }
    (*command)[0] = found;
  }
  const ProgramResult built = support::RunProgram(build, In(folder));
  if (built.exitCode != 0) return build[0] + ": " + built.out + built.err;

  // A program that goes astray may never reach its stop.
  support::WriteText(folder / "input", recipe.loadInput);
  ProgramRunOptions in = In(folder);
  in.standardInput = folder / "input";
  in.timeout = std::chrono::seconds(60);
  const ProgramResult loaded = support::RunProgram(load, in);
  if (recipe.captureFile.empty()) support::WriteText(folder / (stem + ".ser"), loaded.out);
  if (loaded.exitCode != 0 || !fs::exists(folder / (stem + ".ser"))) {
    return load[0] + " ended with " + std::to_string(loaded.exitCode) + " (signal " +
           std::to_string(loaded.signal) + ")";
  }
  return {};
}

// Generates, builds, loads and checks one program in its own folder.
void RunPart(const TargetRow& cpu, Part& part, const fs::path& folder) {
  Args generate = {EXPRGEN_BINARY,        "generate", "-q", "--language", "c", "--cpu",
                   std::string(cpu.name), "-o",       "t.c"};
  generate.insert(generate.end(), part.generate.begin(), part.generate.end());
  const ProgramResult written = support::RunProgram(generate, In(folder));
  if (written.exitCode != 0 || !fs::exists(folder / "t.c")) {
    part.failure = "generate: " + written.err;
    return;
  }
  const std::string program = support::ReadText(folder / "t.c");
  for (std::size_t at = program.find("print_result(\""); at != std::string::npos;
       at = program.find("print_result(\"", at + 1)) {
    ++part.prints;
  }

  part.failure = BuildAndLoad(cpu, folder, "t");
  if (!part.failure.empty()) return;
  const ProgramResult checked =
      support::RunProgram({EXPRGEN_BINARY, "check", "t.ser", "--program", "t.c"}, In(folder));
  part.checkExit = checked.exitCode;
  part.report = checked.out + checked.err;
}

// The parts side by side, two at a time: each step is one process.
void RunParts(const TargetRow& cpu, std::vector<Part>& parts, const TempFolder& work) {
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
void ExpectEveryPairPasses(const TargetRow& cpu,
                           const std::map<std::string, Wrong>& knownWrong = {}) {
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
    // Every line read is a pair's: stm8's stray byte before the program's
    // first line end is expected, and nothing before the first line is
    // reported, neither that byte nor the line end the program starts with.
    const std::string counts =
        "pairs " + std::to_string(part.prints) + ", lines " + std::to_string(part.prints) + ",";
    EXPECT_EQ(part.report.find("noise:"), std::string::npos) << part.report;
    EXPECT_EQ(part.report.find("before the first readable line"), std::string::npos) << part.report;
    const std::string passed = "passed " + std::to_string(part.prints) + ", failed 0, corrupt 0";
    EXPECT_NE(part.report.find(counts), std::string::npos) << part.report;
    EXPECT_NE(part.report.find(passed), std::string::npos) << part.report;
    EXPECT_NE(part.report.find("missing 0"), std::string::npos) << part.report;
  }
}

TEST(SdccRun, Z80BoundaryProgramsPassEveryPair) {
  ExpectEveryPairPasses(*FindTarget("z80"),
                        {{"uint32_t op int32_t into int32_t, //", Wrong::Result}});
}
// The signed byte quotients of 0 whose high byte hc08 and mcs51 leave set
// (below).
TEST(SdccRun, Hc08BoundaryProgramsPassEveryPair) {
  ExpectEveryPairPasses(*FindTarget("hc08"),
                        {{"int8_t op int8_t into int16_t, /, volatile", Wrong::Result}});
}
TEST(SdccRun, Mcs51BoundaryProgramsPassEveryPair) {
  ExpectEveryPairPasses(*FindTarget("mcs51"),
                        {{"int8_t op int8_t into int16_t, /, volatile", Wrong::Result}});
}
TEST(SdccRun, Stm8BoundaryProgramsPassEveryPair) {
  ExpectEveryPairPasses(*FindTarget("stm8"),
                        {{"uint32_t op int32_t into int32_t, //", Wrong::Build}});
}

// The table form and the volatile unrolled form are the same pairs at two
// costs: on two cores, a binary operator whose undefined pairs are left out,
// a unary one, a bool result and the signed byte quotients hc08 gets wrong
// print the same bytes in both forms, and the check says the same of both.
TEST(SdccRun, TheTableFormPrintsTheVolatileUnrolledFormsBytes) {
  struct Case {
    const char* cpu;
    Args args;
  };
  const Case cases[] = {
      {"z80",
       {"--type1", "sword", "--type2", "sbyte", "--result", "sword", "--op", "/", "--from1=-32768",
        "--to1", "32767", "--from2=-128", "--to2", "127"}},
      {"z80",
       {"--type1", "sbyte", "--type2", "sbyte", "--result", "word", "--op", "~", "--from1=-128",
        "--to1", "127"}},
      {"hc08",
       {"--type1", "word", "--type2", "sbyte", "--result", "bool", "--op", "<", "--from1", "0",
        "--to1", "65535", "--from2=-128", "--to2", "127"}},
      {"hc08",
       {"--type1", "sbyte", "--type2", "sbyte", "--result", "sword", "--op", "/", "--from1=-128",
        "--to1", "127", "--from2=-128", "--to2", "127"}},
  };
  for (const char* cpu : {"z80", "hc08"}) {
    std::vector<Part> parts;
    for (const Case& c : cases) {
      if (std::string_view(c.cpu) != cpu) continue;
      for (const char* form : {"unrolled", "table"}) {
        Part part;
        part.what = std::string(form) + ": " + c.args[1] + " " + c.args[7] + " " + c.args[3];
        part.generate = {"--pattern", "boundary", "--volatile", "--form", form};
        part.generate.insert(part.generate.end(), c.args.begin(), c.args.end());
        parts.push_back(part);
      }
    }
    TempFolder work;
    RunParts(*FindTarget(cpu), parts, work);
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
      SCOPED_TRACE(std::string(cpu) + ": " + parts[i + 1].what);
      ASSERT_EQ(parts[i].failure, "");
      ASSERT_EQ(parts[i + 1].failure, "");
      EXPECT_EQ(parts[i + 1].prints, 0u) << "the table form unrolls no pair";
      const std::string unrolled = support::ReadText(work.Path() / std::to_string(i) / "t.ser");
      const std::string table = support::ReadText(work.Path() / std::to_string(i + 1) / "t.ser");
      EXPECT_GT(std::count(unrolled.begin(), unrolled.end(), '\n'), 5);
      EXPECT_EQ(table, unrolled);
      EXPECT_EQ(parts[i + 1].checkExit, parts[i].checkExit) << parts[i + 1].report;
      // The same counts of pairs, lines, passes and failures.
      const auto counts = [](const std::string& report) {
        const std::size_t at = report.find("\npairs ");
        return at == std::string::npos ? std::string()
                                       : report.substr(at + 1, report.find('\n', at + 1) - at - 1);
      };
      EXPECT_NE(counts(parts[i].report), "");
      EXPECT_EQ(counts(parts[i + 1].report), counts(parts[i].report));
    }
  }
}

// A divisor or multiplier written in place as a typed literal sends the
// compiler down its constant paths (a shift for a power of two, shifts and
// adds): on z80, boundary divisors and multipliers of a volatile operand 1,
// powers of two among them, pass every pair.
TEST(SdccRun, Z80LiteralOperand2DivisionsAndMultiplicationsPass) {
  const Args cases[] = {
      {"--type1", "sword", "--type2", "sword", "--result", "sword", "--op", "/", "--from1=-32768",
       "--to1", "32767", "--from2=-2", "--to2", "256"},
      {"--type1", "word", "--type2", "word", "--result", "word", "--op", "*", "--from1", "0",
       "--to1", "65535", "--from2", "0", "--to2", "512"},
  };
  std::vector<Part> parts;
  for (const Args& args : cases) {
    Part part;
    part.what = args[1] + " " + args[7] + " literal " + args[3];
    part.generate = {"--pattern", "boundary", "--volatile", "--literal", "2"};
    part.generate.insert(part.generate.end(), args.begin(), args.end());
    parts.push_back(part);
  }
  TempFolder work;
  RunParts(*FindTarget("z80"), parts, work);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(parts[i].what);
    ASSERT_EQ(parts[i].failure, "");
    const std::string program = support::ReadText(work.Path() / std::to_string(i) / "t.c");
    EXPECT_NE(program.find(" * literal: 2"), std::string::npos);
    EXPECT_NE(program.find(i == 0 ? " / (int16_t)256;" : " * (uint16_t)256U;"), std::string::npos);
    EXPECT_GT(parts[i].prints, 20u);
    EXPECT_EQ(parts[i].checkExit, 0) << parts[i].report;
    EXPECT_NE(parts[i].report.find("passed " + std::to_string(parts[i].prints) + ", failed 0"),
              std::string::npos)
        << parts[i].report;
  }
}

// Where sdcc 4.2 computes a 32-bit unsigned remainder of plain globals itself
// (it folds the constants), it goes wrong: z80 passes the result to
// print_result as 16 bits, two bytes short, so the digit count is read from
// the wrong place, and does the same with a signed one (a byte widened to
// long, as a campaign over every C combination found); hc08 and mcs51 give values from 2^31 up as
// the bits of a float (0x4F800000 is 2^32); stm8 stops with an internal error.  Volatile operands,
// computed by the run-time routine, come out right.
TEST(SdccRun, WrongRemaindersAreReportedWithTheirExpectedAndPrintedValues) {
  struct Case {
    std::string_view cpu;
    Args types;
    const char* dividend;
    const char* divisor;
    Wrong wrong;
    std::string reported;  // by exprgen check, or by sdcc when it gives up
  };
  const Args unsignedLongs = {"--type1", "dword", "--type2", "dword", "--result", "dword"};
  const Case cases[] = {
      {"z80", unsignedLongs, "1000", "3", Wrong::Result,
       "pair 1, line 1 (byte 2): 1000 // 3: expected $01, printed $001; 3 digits printed, 8 "
       "expected"},
      {"z80",
       {"--type1", "byte", "--type2", "sdword", "--result", "sdword"},
       "255",
       "2147483647",
       Wrong::Result,
       "pair 1, line 1 (byte 2): 255 // 2147483647: expected $00FF, printed $0FF; 3 digits "
       "printed, 8 expected"},
      {"hc08", unsignedLongs, "4294967294", "4294967295", Wrong::Result,
       "pair 1, line 1 (byte 2): 4294967294 // 4294967295: expected $FFFFFFFE, printed $4F800000, "
       "bits $B07FFFFE differ"},
      {"mcs51", unsignedLongs, "2147483648", "4294967294", Wrong::Result,
       "pair 1, line 1 (byte 2): 2147483648 // 4294967294: expected $80000000, printed $4F000000, "
       "bits $CF000000 differ"},
      {"stm8",
       {"--type1", "dword", "--type2", "sdword", "--result", "sdword"},
       "16777217",
       "2",
       Wrong::Build,
       "error 9: FATAL Compiler Internal Error in file 'gen.c' line number '4230' : Unbalanced "
       "stack."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cpu));
    Args pair = {"--pattern", "grid",     "--op",    "//",      "--from1", c.dividend,
                 "--to1",     c.dividend, "--from2", c.divisor, "--to2",   c.divisor};
    pair.insert(pair.end(), c.types.begin(), c.types.end());
    std::vector<Part> parts(2);
    parts[0].generate = pair;
    parts[0].generate.push_back("--no-volatile");
    parts[1].generate = pair;
    parts[1].generate.push_back("--volatile");
    TempFolder work;
    RunParts(*FindTarget(c.cpu), parts, work);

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

// Faults of one operand form, each beside the other form of the same pair,
// which comes out right:
// - hc08 folds a comparison of plain globals wrongly when its result is
//   stored into a wider type: `r = a != b` with int16_t 127 and int8_t 126
//   stores the folded 1 into every byte of a uint32_t result (0x01010101),
//   which a print at the result's full width shows.  (With 127 and 127 the 0
//   is right, but the code after it takes the accumulator to hold 1, so a
//   digit count of 2 passed next became 1.)
// - z80's run-time right shift of a volatile long fills with zeros where the
//   destination is unsigned: (int32_t)-1 >> 31 stored into a uint32_t is 1,
//   not 0xFFFFFFFF (into an int32_t it is right).
TEST(SdccRun, FaultsOfOneOperandFormAreCaughtAndTheOtherFormPasses) {
  struct Case {
    std::string_view cpu;
    Args pair;
    bool volatileFails;
    std::string reported;
  };
  const Case cases[] = {
      {"hc08",
       {"--op", "!=", "--type1", "sword", "--type2", "sbyte", "--result", "dword", "--from1", "127",
        "--to1", "127", "--from2", "126", "--to2", "126"},
       false,
       "127 != 126: expected $01, printed $01010101, bits $01010100 differ; explained by "
       "low-byte-in-every-byte"},
      {"z80",
       {"--op", ">>", "--type1", "sdword", "--type2", "byte", "--result", "dword", "--from1=-1",
        "--to1=-1", "--from2", "31", "--to2", "31"},
       true,
       "-1 >> 31: expected $FFFFFFFF, printed $00000001, bits $FFFFFFFE differ; explained by "
       "computed-in-32-bits, unsigned-operation, right-shift-zero-fill"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cpu) + " " + c.pair[1]);
    std::vector<Part> parts(2);  // the failing form, then the other
    for (std::size_t i = 0; i < parts.size(); ++i) {
      parts[i].generate = {"--pattern", "grid"};
      parts[i].generate.insert(parts[i].generate.end(), c.pair.begin(), c.pair.end());
      parts[i].generate.push_back((i == 0) == c.volatileFails ? "--volatile" : "--no-volatile");
    }
    TempFolder work;
    RunParts(*FindTarget(c.cpu), parts, work);
    ASSERT_EQ(parts[0].failure, "");
    EXPECT_EQ(parts[0].checkExit, 1) << parts[0].report;
    EXPECT_NE(parts[0].report.find(c.reported), std::string::npos) << parts[0].report;
    ASSERT_EQ(parts[1].failure, "");
    EXPECT_EQ(parts[1].checkExit, 0) << "other form: " << parts[1].report;
  }
}

// sdcc 4.2 converts a product to bool from its low byte alone, on each of
// its cores and whether it folds the operands or not: 2 * 128, which is 256
// as C's int, stored into a _Bool gives 0 where C gives 1.  A z80 campaign
// of the table form found it (products of byte, sbyte and char into bool).
TEST(SdccRun, AProductConvertedToBoolKeepsOnlyItsLowByte) {
  for (std::string_view cpu : {"z80", "mcs51"}) {
    SCOPED_TRACE(std::string(cpu));
    std::vector<Part> parts(2);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      parts[i].generate = {"--pattern",
                           "grid",
                           "--op",
                           "*",
                           "--type1",
                           "byte",
                           "--type2",
                           "byte",
                           "--result",
                           "bool",
                           "--from1",
                           "2",
                           "--to1",
                           "2",
                           "--from2",
                           "128",
                           "--to2",
                           "128",
                           i == 0 ? "--volatile" : "--no-volatile"};
    }
    TempFolder work;
    RunParts(*FindTarget(cpu), parts, work);
    for (const Part& part : parts) {
      ASSERT_EQ(part.failure, "");
      EXPECT_EQ(part.checkExit, 1) << part.report;
      EXPECT_NE(part.report.find("2 * 128: expected $01, printed $00, bits $01 differ; explained "
                                 "by bool-not-normalised"),
                std::string::npos)
          << part.report;
    }
  }
}

// sdcc 4.2's run-time routine for a signed 8-bit division on hc08 and
// mcs51 leaves the quotient's high byte set when the operands' signs differ
// and the quotient is 0 (0 / -1 too): -1 / 2 stored into a uint16_t is $FF00.  Only the
// result's full width shows it: its low byte, $00, is right.  Plain globals,
// whose quotient the compiler folds, come out right.
TEST(SdccRun, ASignedByteQuotientOfZeroIsCaughtAtTheResultsFullWidth) {
  for (std::string_view cpu : {"mcs51", "hc08"}) {
    SCOPED_TRACE(std::string(cpu));
    std::vector<Part> parts(2);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      parts[i].generate = {"--pattern",
                           "grid",
                           "--op",
                           "/",
                           "--type1",
                           "sbyte",
                           "--type2",
                           "sbyte",
                           "--result",
                           "word",
                           "--from1=-1",
                           "--to1=-1",
                           "--from2",
                           "2",
                           "--to2",
                           "2",
                           i == 0 ? "--volatile" : "--no-volatile"};
    }
    TempFolder work;
    RunParts(*FindTarget(cpu), parts, work);
    ASSERT_EQ(parts[0].failure, "");
    EXPECT_EQ(parts[0].checkExit, 1) << parts[0].report;
    EXPECT_NE(parts[0].report.find("pair 1, line 1 (byte 2): -1 / 2: expected $00, printed $FF00, "
                                   "bits $FF00 differ"),
              std::string::npos)
        << parts[0].report;
    ASSERT_EQ(parts[1].failure, "");
    EXPECT_EQ(parts[1].checkExit, 0) << "plain: " << parts[1].report;
  }
}

// sdcc's other ports share the front end's fault with the four first cores:
// the remainder of an unsigned long by a negative long (converted to
// unsigned long, 3501799280) of plain globals is folded through a float, so
// 2198427694 % 3501799280 prints the float's bits, $4F030958, instead of
// 2198427694; volatile operands, computed by the run-time routine, come out
// right.
TEST(TargetRun, SdccsOtherPortsFoldAnUnsignedLongRemainderThroughAFloat) {
  // ds390 prints 0 from this program, where a program of only the
  // remainder and a loop of put_chars prints the float's bits too.
  const std::pair<const char*, const char*> ports[] = {
      {"z180", "$4F030958"}, {"ez80_z80", "$4F030958"}, {"z80n", "$4F030958"},
      {"r2k", "$4F030958"},  {"r2ka", "$4F030958"},     {"r3ka", "$4F030958"},
      {"sm83", "$4F030958"}, {"s08", "$4F030958"},      {"ds390", "$00000000"}};
  for (const auto& [port, printed] : ports) {
    const std::string expected =
        std::string(
            "pair 1, line 1 (byte 2): 2198427694 // -793168016: expected $8309582E, "
            "printed ") +
        printed;
    SCOPED_TRACE(port);
    std::vector<Part> parts(2);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      parts[i].generate = {"--pattern",
                           "grid",
                           "--op",
                           "//",
                           "--type1",
                           "dword",
                           "--type2",
                           "sdword",
                           "--result",
                           "dword",
                           "--from1",
                           "2198427694",
                           "--to1",
                           "2198427694",
                           "--from2=-793168016",
                           "--to2=-793168016",
                           i == 0 ? "--no-volatile" : "--volatile"};
    }
    TempFolder work;
    RunParts(*FindTarget(port), parts, work);
    ASSERT_EQ(parts[0].failure, "");
    EXPECT_EQ(parts[0].checkExit, 1) << parts[0].report;
    EXPECT_NE(parts[0].report.find(expected), std::string::npos) << parts[0].report;
    ASSERT_EQ(parts[1].failure, "");
    EXPECT_EQ(parts[1].checkExit, 0) << "volatile: " << parts[1].report;
  }
}

// cc65 2.19 computes the remainder of an unsigned byte by a negative signed
// byte in unsigned arithmetic: both promote to int, so 127 % -1 is 0, but
// it prints 127 (127 % 255), plain and volatile alike.  A campaign across
// the targets found it (byte // sbyte into word).
TEST(TargetRun, Cc65TakesAByteRemainderByANegativeSignedByteAsUnsigned) {
  std::vector<Part> parts(2);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    parts[i].generate = {"--pattern",
                         "grid",
                         "--op",
                         "//",
                         "--type1",
                         "byte",
                         "--type2",
                         "sbyte",
                         "--result",
                         "word",
                         "--from1",
                         "127",
                         "--to1",
                         "127",
                         "--from2=-1",
                         "--to2=-1",
                         i == 0 ? "--no-volatile" : "--volatile"};
  }
  TempFolder work;
  RunParts(*FindTarget("cc65-6502"), parts, work);
  for (const Part& part : parts) {
    ASSERT_EQ(part.failure, "");
    EXPECT_EQ(part.checkExit, 1) << part.report;
    EXPECT_NE(part.report.find("pair 1, line 1 (byte 2): 127 // -1: expected $00, printed $007F"),
              std::string::npos)
        << part.report;
  }
}

// Plain char is unsigned for sdcc and signed for avr-gcc: the same program
// of char operands and results passes on both only if each is judged by its
// own target's char (200 / 2 is 100 on one, -28 on the other).
TEST(TargetRun, PlainCharIsJudgedByItsTargetsSignedness) {
  for (const char* target : {"z80", "avr-atmega2560"}) {
    SCOPED_TRACE(target);
    std::vector<Part> parts;
    for (const char* op : {"/", "<", ">>"}) {
      Part part;
      part.generate = {"--pattern", "boundary",     "--op",     op,     "--type1",      "char",
                       "--type2",   "sbyte",        "--result", "char", "--from1=-128", "--to1",
                       "255",       "--from2=-128", "--to2",    "127",  "--volatile"};
      parts.push_back(part);
    }
    TempFolder work;
    RunParts(*FindTarget(target), parts, work);
    for (const Part& part : parts) {
      ASSERT_EQ(part.failure, "");
      EXPECT_GT(part.prints, 0u);
      EXPECT_EQ(part.checkExit, 0) << part.report;
    }
  }
}

// The 64-bit types on z80 and hc08: the boundary values past 32 bits and
// the counts from 31 to 63, each program within the 64-bit pair budget,
// plain and volatile.  sdcc 4.2 folds the quotient of two int64_t plain
// globals wrongly on both (-72057594037927936 / -2 prints 0; the same
// program of volatile operands, which the run-time routine computes, is
// right): a standalone program of the pair shows it below.
TEST(TargetRun, SixtyFourBitBoundaryProgramsPassOnZ80AndHc08) {
  const Args qwordHigh = {"--type1",    "qword", "--from1",
                          "4294967295", "--to1", "18446744073709551615"};
  const Args sqwordLow = {"--type1", "sqword", "--from1=-9223372036854775808", "--to1=-4294967295"};
  const Args minusOneOrTwo = {"--type2", "sqword", "--from2=-2", "--to2=-1"};
  const Args highCounts = {"--type2", "byte", "--from2", "31", "--to2", "63"};
  struct Case {
    const char* op;
    Args operand1;
    Args operand2;
    const char* result;
  };
  const Case cases[] = {
      {"*", qwordHigh, minusOneOrTwo, "qword"},
      {"/", sqwordLow, minusOneOrTwo, "sqword"},
      {"//", qwordHigh, minusOneOrTwo, "qword"},
      {">>",
       {"--type1", "qword", "--from1", "9223372036854775807", "--to1", "18446744073709551615"},
       highCounts,
       "qword"},
      {"<<", {"--type1", "sqword", "--from1", "1", "--to1", "2"}, highCounts, "sqword"},
      {"-",
       {"--type1", "sqword", "--from1=-2", "--to1", "2"},
       {"--type2", "qword", "--from2", "9223372036854775807", "--to2", "18446744073709551615"},
       "sqword"},
  };
  for (const char* target : {"z80", "hc08"}) {
    std::vector<Part> parts;
    for (const Case& c : cases) {
      for (bool isVolatile : {false, true}) {
        Part part;
        part.what = std::string(target) + " " + c.op + (isVolatile ? ", volatile" : "");
        part.generate = {"--pattern",
                         "boundary",
                         "--op",
                         c.op,
                         "--result",
                         c.result,
                         isVolatile ? "--volatile" : "--no-volatile"};
        part.generate.insert(part.generate.end(), c.operand1.begin(), c.operand1.end());
        part.generate.insert(part.generate.end(), c.operand2.begin(), c.operand2.end());
        parts.push_back(part);
      }
    }
    TempFolder work;
    RunParts(*FindTarget(target), parts, work);
    for (const Part& part : parts) {
      SCOPED_TRACE(part.what);
      ASSERT_EQ(part.failure, "");
      EXPECT_GT(part.prints, 0u);
      const bool folded = part.what == std::string(target) + " /";
      EXPECT_EQ(part.checkExit, folded ? 1 : 0) << part.report;
      if (folded) {
        EXPECT_NE(part.report.find("-72057594037927936 / -2: expected $0080000000000000, "
                                   "printed $0000000000000000"),
                  std::string::npos)
            << part.report;
      }
    }
  }
}

// The folding fault alone, in a few lines of C: no 64-bit run-time routine
// is called, and the quotient is not 2^55.
TEST(TargetRun, SdccFoldsASigned64BitQuotientWrongly) {
  const std::pair<const char*, const char*> ports[] = {{"z80", "0xE000"}, {"hc08", "0x1000"}};
  for (const auto& [port, address] : ports) {
    SCOPED_TRACE(port);
    TempFolder work;
    support::WriteText(work.Path() / "t.c",
                       std::string("#include <stdint.h>\n"
                                   "#define SIF (*(volatile unsigned char *)") +
                           address +
                           ")\n"
                           "int64_t a, b, r;\n"
                           "void main(void)\n"
                           "{\n"
                           "    a = -72057594037927936LL;\n"
                           "    b = -2;\n"
                           "    r = a / b;\n"
                           "    SIF = 'w';\n"
                           "    SIF = r == 0x0080000000000000LL ? 'P' : 'F';\n"
                           "    SIF = 's';\n"
                           "}\n");
    ASSERT_EQ(BuildAndLoad(*FindTarget(port), work.Path(), "t"), "");
    EXPECT_EQ(support::ReadText(work.Path() / "t.ser"), "F");
  }
}

// Everything before the first function of pairs: the opening comment, the
// output routine, the printer and the variables.
std::string HeaderOf(const std::string& program) {
  return program.substr(0, program.find("static void pairs_1(void)"));
}

// The header a program of some of a program's pairs has: the same, but for
// its pattern, the list, which has no seed.
std::string ListedHeader(std::string header) {
  const std::size_t pattern = header.find(" * pattern: ");
  header.replace(pattern, header.find("\r\n", pattern) - pattern, " * pattern: list");
  if (const std::size_t seed = header.find(" * seed: "); seed != std::string::npos) {
    header.erase(seed, header.find("\r\n", seed) + 2 - seed);
  }
  return header;
}

using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

Pairs PairsOf(const std::string& program) {
  const checker::Program parsed = checker::Program::Parse(program);
  Pairs pairs;
  for (std::size_t i = 0; i < parsed.PairCount(); ++i) {
    pairs.emplace_back(parsed.Pair(i).operand1, parsed.Pair(i).operand2);
  }
  return pairs;
}

// The pairs (from 0) of a text report's lines of failed pairs:
// "pair 7, line 7 (byte 400): ...: expected $01, printed $0001; ...".
std::vector<std::size_t> FailedPairs(const std::string& report) {
  std::vector<std::size_t> pairs;
  std::stringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("pair ") || line.find(": expected $") == std::string::npos) continue;
    pairs.push_back(std::stoul(line.substr(5)) - 1);
  }
  return pairs;
}

// The program of a check's failures for a C program: exactly the failed
// pairs, in order, under the checked program's header but for its pattern,
// built and run like any generated program.  On z80 the failures are sdcc's
// own (plain globals' 32-bit remainders, as above) and fail again; on hc08 a
// correct run's capture is edited, and the pairs it got wrong pass when run.
TEST(SdccRun, AProgramOfACProgramsFailuresHoldsExactlyThemUnderItsHeaderAndRuns) {
  struct Case {
    std::string_view cpu;
    Args generate;
    std::string stated;               // the lines of the header that must carry over
    std::vector<std::size_t> edited;  // pairs whose printed digits the capture gets wrong
    bool failsAgain;
  };
  const Case cases[] = {
      {"z80",
       {"--pattern", "boundary", "--op", "//", "--type1", "dword", "--type2", "sdword", "--result",
        "sdword", "--from1", "65535", "--to1", "16777217", "--from2=-2", "--to2", "2",
        "--no-volatile"},
       " * cpu: z80\r\n * type1: dword\r\n * type2: sdword\r\n * result: sdword\r\n"
       " * operator: //\r\n * volatile: 0\r\n",
       {},
       true},
      {"hc08",
       {"--pattern",
        "random",
        "--pairs",
        "30",
        "--seed",
        "7",
        "--op",
        "*",
        "--type1",
        "signed constant",
        "--type2",
        "sword",
        "--result",
        "sdword",
        "--from1=-2000000",
        "--to1",
        "2000000",
        "--from2=-500",
        "--to2",
        "500",
        "--volatile"},
       " * cpu: hc08\r\n * type1: signed constant\r\n * type2: sword\r\n * result: sdword\r\n"
       " * operator: *\r\n * volatile: 1\r\n",
       {2, 9, 20},
       false},
  };
  for (const Case& c : cases) {
    const TargetRow& cpu = *FindTarget(c.cpu);
    SCOPED_TRACE(cpu.name);
    TempFolder work;
    const fs::path& folder = work.Path();
    const auto exprgen = [&folder](Args args) {
      args.insert(args.begin(), EXPRGEN_BINARY);
      return support::RunProgram(args, In(folder));
    };
    Args generate = {"generate", "-q", "--language", "c", "--cpu", std::string(cpu.name),
                     "-o",       "t.c"};
    generate.insert(generate.end(), c.generate.begin(), c.generate.end());
    ASSERT_EQ(exprgen(generate).exitCode, 0);
    const std::string program = support::ReadText(folder / "t.c");
    ASSERT_NE(program.find(c.stated), std::string::npos) << HeaderOf(program);
    ASSERT_EQ(BuildAndLoad(cpu, folder, "t"), "");

    // The digits of each edited pair's line with the last one changed.
    const checker::Program parsed = checker::Program::Parse(program);
    std::string capture = support::ReadText(folder / "t.ser");
    std::size_t at = 0;
    for (std::size_t pair = 0; pair < parsed.PairCount() && !c.edited.empty(); ++pair) {
      at = capture.find(parsed.PrintText(pair), at);
      ASSERT_NE(at, std::string::npos) << pair;
      at = capture.find("\r\n", at);
      if (std::find(c.edited.begin(), c.edited.end(), pair) != c.edited.end()) {
        capture[at - 1] = capture[at - 1] == '0' ? '1' : '0';
      }
    }
    support::WriteText(folder / "t.ser", capture);

    const ProgramResult checked = exprgen({"check", "t.ser", "--program", "t.c"});
    ASSERT_EQ(checked.exitCode, 1) << checked.out;
    const std::vector<std::size_t> failed = FailedPairs(checked.out);
    ASSERT_FALSE(failed.empty()) << checked.out;
    if (!c.edited.empty()) {
      EXPECT_EQ(failed, c.edited) << checked.out;
    }
    EXPECT_NE(checked.out.find(", failed " + std::to_string(failed.size()) + ", "),
              std::string::npos)
        << checked.out;
    Pairs expected;
    for (std::size_t pair : failed) expected.push_back(PairsOf(program).at(pair));

    const ProgramResult json = exprgen({"check", "t.ser", "--program", "t.c", "--json"});
    support::WriteText(folder / "report.json", json.out);
    // Only the failed ones: without --pairs-status a capture that lost pairs gives them too.
    const ProgramResult made = exprgen(
        {"generate", "--pairs-from", "report.json", "--pairs-status", "failed", "-o", "f.c"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string failures = support::ReadText(folder / "f.c");
    EXPECT_EQ(PairsOf(failures), expected);
    EXPECT_EQ(HeaderOf(failures), ListedHeader(HeaderOf(program)));

    ASSERT_EQ(BuildAndLoad(cpu, folder, "f"), "");
    const ProgramResult again = exprgen({"check", "f.ser", "--program", "f.c"});
    const std::string pairs = std::to_string(expected.size());
    const std::string counts = c.failsAgain ? "passed 0, failed " + pairs + ", corrupt 0"
                                            : "passed " + pairs + ", failed 0, corrupt 0";
    EXPECT_EQ(again.exitCode, c.failsAgain ? 1 : 0) << again.out;
    EXPECT_NE(again.out.find("pairs " + pairs + ", lines " + pairs + ", " + counts),
              std::string::npos)
        << again.out;
  }
}

// sdcc 4.2's known faults, each found in a run of several pairs, reduced to
// the one pair that shows it: the reproducer's program holds that pair, its
// report states the printed value and how plain and volatile operands fare,
// and says what the standalone program's own `if` check wrote.  The z80
// remainder passes its folded value to the print at 16 bits: many pairs
// overflow the stack, one prints three digits and halts, and the
// standalone program, without the print, comes out right.
struct ReduceCase {
  const char* name;
  const char* cpu;
  Args run;
  const char* printed;
  const char* plain;  // "plain operands, 1 computation: ..."
  const char* isVolatile;
  const char* standalone;
};

TEST(SdccReduce, KnownFaultsComeDownToOnePairAndAReportThatShowsThem) {
  const ReduceCase cases[] = {
      {"hc08 comparison of plain globals into a long",
       "hc08",
       {"--no-volatile", "--op", "!=", "--type1", "sword", "--type2", "sbyte", "--result", "dword",
        "--from1", "125", "--to1", "127", "--from2", "125", "--to2", "127"},
       "0x01010101",
       "a wrong value",
       "right",
       "It wrote `F`: the fault shows there too."},
      {"z80 right shift of a volatile negative long",
       "z80",
       {"--volatile", "--op", ">>", "--type1", "sdword", "--type2", "byte", "--result", "dword",
        "--from1=-2", "--to1=0", "--from2", "29", "--to2", "31"},
       "0x00000001",
       "right",
       "a wrong value",
       "It wrote `F`: the fault shows there too."},
      {"mcs51 volatile byte quotient of 0 with operands of different sign",
       "mcs51",
       {"--volatile", "--op", "/", "--type1", "sbyte", "--type2", "sbyte", "--result", "word",
        "--from1=-1", "--to1", "1", "--from2", "2", "--to2", "3"},
       "0xFF00",
       "right",
       "a wrong value",
       "It wrote `F`: the fault shows there too."},
      // A table's operands are volatile: the pair alone is tried unrolled, plain and volatile.
      {"hc08 volatile byte quotient of 0, found by the table form",
       "hc08",
       {"--form", "table", "--op", "/", "--type1", "sbyte", "--type2", "sbyte", "--result", "word",
        "--from1=-2", "--to1", "1", "--from2", "2", "--to2", "3"},
       "0xFF00",
       "right",
       "a wrong value",
       "It wrote `F`: the fault shows there too."},
      {"z80 remainder of plain unsigned longs passed to the print at 16 bits",
       "z80",
       {"--no-volatile", "--op", "//", "--type1", "dword", "--type2", "word", "--result", "dword",
        "--from1", "998", "--to1", "1001", "--from2", "3", "--to2", "5"},
       "0x001",
       "printing that goes wrong from this computation on",
       "right",
       "It wrote `P`: the fault does not show there"},
  };
  for (const ReduceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder work;
    Args run = {EXPRGEN_BINARY,
                "run",
                "-q",
                "--language",
                "c",
                "--cpu",
                c.cpu,
                "--pattern",
                "grid",
                "--keep",
                (work.Path() / "run").string()};
    run.insert(run.end(), c.run.begin(), c.run.end());
    const ProgramResult ran = support::RunProgram(run, In(work.Path()));
    ASSERT_EQ(ran.exitCode, 1) << ran.out << ran.err;
    const ProgramResult reduced =
        support::RunProgram({EXPRGEN_BINARY, "reduce", (work.Path() / "run").string(), "-o",
                             (work.Path() / "repro").string()},
                            In(work.Path()));
    ASSERT_EQ(reduced.exitCode, 0) << reduced.err;
    const fs::path repro = work.Path() / "repro";
    // In either form: a table's pairs are its rows.
    EXPECT_EQ(checker::Program::Parse(support::ReadText(repro / "program.c")).PairCount(), 1u)
        << reduced.err;
    const std::string report = support::ReadText(repro / "REPORT.md");
    EXPECT_NE(report.find("- printed by the target: `" + std::string(c.printed) + "`"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("- plain operands, 1 computation: " + std::string(c.plain)),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("- volatile operands, 1 computation: " + std::string(c.isVolatile)),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(c.standalone), std::string::npos) << report;
    EXPECT_EQ(report.find("exprgen"), std::string::npos) << "the report names its maker";
    for (const char* file : {"standalone.c", "standalone.ser", "run.sh", "program.ser"})
      EXPECT_TRUE(fs::exists(repro / file)) << file;
  }
}

// A campaign with --reduce: a wrong value on hc08 and the stm8 compiler's
// internal error, each combination refined by its outcome (the verdicts
// keep their meaning) and linked to the reproducer its reduction wrote.
TEST(SdccReduce, ACampaignLinksEachFailingCombinationsReproducer) {
  const struct {
    const char* cpu;
    Args matrix;
    const char* verdict;
    const char* outcome;
  } cases[] = {
      {"hc08",
       {"--ops", "!=", "--types1", "sword", "--types2", "sbyte", "--results", "dword", "--from1",
        "125", "--to1", "127", "--from2", "125", "--to2", "127"},
       "fail",
       "wrong-value"},
      {"stm8",
       {"--ops", "//", "--types1", "dword", "--types2", "sdword", "--results", "sdword", "--from1",
        "16777216", "--to1", "16777218", "--from2", "1", "--to2", "2"},
       "not built",
       "compiler-error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cpu);
    TempFolder work;
    Args campaign = {EXPRGEN_BINARY,
                     "campaign",
                     "-q",
                     "--language",
                     "c",
                     "--cpu",
                     c.cpu,
                     "--no-volatile",
                     "--forms",
                     "unrolled",
                     "--pattern",
                     "grid",
                     "--reduce",
                     "--keep",
                     (work.Path() / "c").string()};
    campaign.insert(campaign.end(), c.matrix.begin(), c.matrix.end());
    const ProgramResult ran = support::RunProgram(campaign, In(work.Path()));
    EXPECT_NE(ran.exitCode, 0) << ran.out << ran.err;
    const nlohmann::json report =
        nlohmann::json::parse(support::ReadText(work.Path() / "c" / "campaign.json"));
    ASSERT_EQ(report["combinations"].size(), 1u);
    const nlohmann::json& combination = report["combinations"][0];
    EXPECT_EQ(combination["verdict"], c.verdict);
    EXPECT_EQ(combination["outcome"], c.outcome);
    const std::string reproducer = combination["reproducer"].get<std::string>();
    ASSERT_FALSE(reproducer.empty()) << ran.err;
    EXPECT_TRUE(fs::exists(work.Path() / "c" / reproducer / "REPORT.md"));
    const std::string html = support::ReadText(work.Path() / "c" / "campaign.html");
    EXPECT_NE(html.find("href=\"" + reproducer + "/REPORT.md\">reproducer</a>"), std::string::npos);
  }
}

}  // namespace
}  // namespace exprgen
