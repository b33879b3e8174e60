// The project's helper programs a recipe names: the one beside the running
// program first (an installed copy), then the one this build made, and any
// other name left to PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "runner/own_program.h"
#include "tests/support/temp_files.h"

namespace exprgen::runner {
namespace {

namespace fs = std::filesystem;
using support::TempFolder;

TEST(OwnProgram, ABesideTheRunningProgramWinsThenTheBuildsThenPath) {
  TempFolder installed;
  const fs::path beside = installed.Path() / "exprgen-avr";
  support::WriteText(beside, "#!/bin/sh\n");
  // Not yet executable: not a program to run.
  EXPECT_NE(OwnProgram("exprgen-avr", installed.Path()), beside.string());
  ::chmod(beside.c_str(), 0755);
  EXPECT_EQ(OwnProgram("exprgen-avr", installed.Path()), beside.string());

  TempFolder empty;
#ifdef EXPRGEN_AVR
  EXPECT_EQ(OwnProgram("exprgen-avr", empty.Path()), EXPRGEN_AVR);
#else
  EXPECT_EQ(OwnProgram("exprgen-avr", empty.Path()), "exprgen-avr");
#endif
  EXPECT_EQ(OwnProgram("exprgen-avr", fs::path()), OwnProgram("exprgen-avr", empty.Path()));
  EXPECT_EQ(OwnProgram("sz80", installed.Path()), "sz80");
}

}  // namespace
}  // namespace exprgen::runner
