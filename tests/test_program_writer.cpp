// The program writer's names for a run's numbered parts.  What it writes is
// shown with exprgen generate (test_cli_generate.cpp) and Save Program
// (test_unit_main.cpp).

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "files/program_writer.h"

namespace exprgen {
namespace {

TEST(PartPath, PutsAThreeDigitNumberBeforeTheExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"out.bas", "out_007.bas"},
      {"dir.v2/out", "dir.v2/out_007"},
      {"/tmp/a.b.bas", "/tmp/a.b_007.bas"},
      {"prog", "prog_007"},
  };
  for (const auto& [path, part] : cases) EXPECT_EQ(files::PartPath(path, 7), part);
  EXPECT_EQ(files::PartPath("out.bas", 1234), "out_1234.bas");
}

}  // namespace
}  // namespace exprgen
