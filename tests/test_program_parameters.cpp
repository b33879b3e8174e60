// The parameters a program states, read back from its header and its first
// pair, as a check report and a program of failures take them.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "checker/checker.h"
#include "checker/program_parameters.h"
#include "tests/support/target_simulator.h"

namespace exprgen::checker {

// Generates a program from each test sweep, parses it back and compares the parameters found with
// the row expected for that sweep, then checks the one-line text made from some of those rows. The
// last steps cut the opening comment off a C program to show which parameters come from it and
// which from the code lines. This printer sits in the namespace of ProgramParameters because
// GoogleTest finds PrintTo by argument-dependent lookup.
void PrintTo(const ProgramParameters& p, std::ostream* os) {
  *os << ParametersText(p) << " [" << p.language << "]";
}

namespace {

using support::GenerateProgram;
using support::Sweep;

TEST(ProgramParameters, ReadBackFromTheHeaderAndTheFirstPair) {
  struct Case {
    const char* what;
    Sweep sweep;
    ProgramParameters want;
  };
  Sweep standard;
  Sweep corvella;
  corvella.choices = {{Flag::Corvella, true}};
  corvella.differentBanks = true;
  Sweep enhanced;
  enhanced.choices = {{Flag::Core14, false}, {Flag::Core14e, true}};
  Sweep f18;
  f18.choices = {{Flag::Core14, false}, {Flag::Core16, true}};
  f18.pattern = "random";
  f18.seed = "42";
  f18.type1 = "constant";
  f18.type2 = "sword";
  f18.result = "sdword";
  f18.op = "//";
  // Turning Core14 off with no other core on leaves the compiler stated but no device; turning
  // Veltra off, in the next sweep, loses both.
  Sweep noDevice;
  noDevice.choices = {{Flag::Core14, false}};
  Sweep noCompiler;
  noCompiler.choices = {{Flag::Veltra, false}};
  Sweep cBoundary;
  cBoundary.language = "c";
  cBoundary.type1 = cBoundary.type2 = cBoundary.result = "sword";
  cBoundary.op = "*";
  cBoundary.pattern = "boundary";
  Sweep cRandom;
  cRandom.language = "c";
  cRandom.cpu = "mcs51";
  cRandom.volatileOperands = true;
  cRandom.type1 = "signed constant";
  cRandom.type2 = "word";
  cRandom.result = "sdword";
  cRandom.op = "//";
  cRandom.pattern = "random";
  cRandom.seed = "7";
  // volatileOperands is left at its default here, as in cBoundary, yet this row expects true and
  // the z80 row false.
  Sweep cTable;
  cTable.language = "c";
  cTable.cpu = "hc08";
  cTable.form = "table";
  cTable.type1 = "word";
  cTable.type2 = "sbyte";
  cTable.result = "bool";
  cTable.op = "<";
  cTable.pattern = "boundary";
  // The text checks below pick rows by index (1, 3, 7 and 8), so a row inserted before those
  // shifts them.
  const Case cases[] = {
      {"standard core", standard, {"basic", "byte", "byte", "byte", "+", "veltra", "16F877"}},
      {"corvella, banks", corvella, {"basic", "byte", "byte", "byte", "+", "corvella", "", true}},
      {"enhanced core", enhanced, {"basic", "byte", "byte", "byte", "+", "veltra", "16F1939"}},
      {"18F, random",
       f18,
       {"basic", "constant", "sword", "sdword", "//", "veltra", "18F452", false, "random", 42}},
      {"no device", noDevice, {"basic", "byte", "byte", "byte", "+", "veltra", ""}},
      {"no compiler", noCompiler, {"basic", "byte", "byte", "byte", "+", "", ""}},
      {"C, z80",
       cBoundary,
       {"c", "sword", "sword", "sword", "*", "", "", false, "boundary", std::nullopt, "z80", false,
        "unrolled"}},
      {"C, mcs51, volatile, random",
       cRandom,
       {"c", "signed constant", "word", "sdword", "//", "", "", false, "random", 7, "mcs51", true,
        "unrolled"}},
      {"C, hc08, table",
       cTable,
       {"c", "word", "sbyte", "bool", "<", "", "", false, "boundary", std::nullopt, "hc08", true,
        "table"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Program::Parse(GenerateProgram(c.sweep)).Parameters(), c.want);
  }
  EXPECT_EQ(ParametersText(cases[3].want),
            "sdword = constant // sword; Veltra, device 18F452; random pairs, seed 42");
  EXPECT_EQ(ParametersText(cases[1].want), "byte = byte + byte; Corvella; different RAM banks");
  EXPECT_EQ(
      ParametersText(cases[7].want),
      "sdword = signed constant // word; C for mcs51, volatile operands; random pairs, seed 7");
  // The default form goes without saying; the table form is named.
  EXPECT_EQ(ParametersText(cases[8].want),
            "bool = word < sbyte; C for hc08, volatile operands, table form; boundary pairs");

  // Without its opening comment a C program still says its language, types
  // and operator through its lines, but not its core: only the comment's
  // lines are read as parameters.
  const std::string text = GenerateProgram(cRandom);
  // The search string is five characters long, so adding 5 starts the body right after the
  // comment's line end.
  const std::string body = text.substr(text.find(" */\r\n") + 5);
  const ProgramParameters bare = Program::Parse(body).Parameters();
  // cRandom was volatile, on mcs51, with random pairs and seed 7; without the comment those fields
  // are back at their defaults.
  EXPECT_EQ(bare, (ProgramParameters{"c", "signed constant", "word", "sdword", "//"}));
  EXPECT_EQ(ParametersText(bare),
            "sdword = signed constant // word; C for an unstated core, plain operands");
  // These lines look like header lines, but no comment opens before them, so hc08 and volatile
  // must not be picked up.
  const std::string outside = " * cpu: hc08\r\n * volatile: 1\r\n";
  EXPECT_EQ(Program::Parse(outside + body).Parameters(), bare);
}

}  // namespace
}  // namespace exprgen::checker
