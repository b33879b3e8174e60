// `exprgen reduce` refusing what it cannot reduce, before any trial runs:
// runs made with the stand-in target (a BASIC program and the test
// support's simulator).  Reductions on real compilers are among the sdcc
// tests.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"

namespace exprgen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::ProgramResult;
using support::TempFolder;
using Args = std::vector<std::string>;

// Two small runs leave kept folders, one passing and one failing, and the reduce cases then name
// one of them, an empty folder or nothing. Each case must end with exit code 2 and its own
// message.
const std::string kTarget = EXPRGEN_TARGET_SIMULATOR;

// The child works inside the temporary folder, so relative names such as "passed" and
// "basic/program.report.json" lead to what earlier calls kept there.
ProgramResult Exprgen(const Args& args, const TempFolder& folder) {
  Args all = {EXPRGEN_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  support::ProgramRunOptions options;
  options.workingFolder = folder.Path();
  options.timeout = 60s;
  return support::RunProgram(all, options);
}

TEST(ExprgenReduce, WhatCannotBeReducedIsRefusedAsAUsageErrorBeforeAnyTrial) {
  TempFolder folder;
  const Args run = {"run",     "-q", "--type1", "word", "--type2", "word", "--result", "word",
                    "--from1", "1",  "--to1",   "5",    "--from2", "1",    "--to2",    "5"};
  Args passing = run;
  passing.insert(passing.end(), {"--load", kTarget + " {program}", "--keep", "passed"});
  ASSERT_EQ(Exprgen(passing, folder).exitCode, 0);
  // Pair 2 is answered wrong, so this run has a real finding: reducing it can be refused for its
  // BASIC program, not for want of a failure.
  Args failing = run;
  failing.insert(failing.end(), {"--load", kTarget + " {program} --wrong 2", "--keep", "basic"});
  ASSERT_EQ(Exprgen(failing, folder).exitCode, 1);
  fs::create_directory(folder.Path() / "empty");

  // The time limit of 0 comes with a folder that would be refused anyway; expecting the option's
  // name shows that the option is judged first.
  const struct {
    Args args;
    const char* says;
  } cases[] = {
      {{"reduce"}, "FROM is required"},
      {{"reduce", "empty"}, "empty holds no run's report.json"},
      {{"reduce", "passed"}, "the run in passed has no failing part to reduce"},
      {{"reduce", "--part", "1", "passed/report.json"},
       "part 1 (program.bas) is no finding to reduce: its outcome is pass"},
      {{"reduce", "basic/program.report.json"},
       "program.bas is no C program for a known core: only a core's recipe can be run again"},
      {{"reduce", "--time-limit", "0", "basic"}, "--time-limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ProgramResult result = Exprgen(c.args, folder);
    // A run with failing pairs exits with 1, so 2 tells a refusal from a finding.
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(folder.Path() / "basic" / "program.reproducer"));
}

}  // namespace
}  // namespace exprgen
