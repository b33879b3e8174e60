#include <gtest/gtest.h>

#include <string>

#include "generator/error.h"

namespace exprgen {
namespace {

TEST(ReportText, AppendsAFullStopAfterALastCharacterThatSortsAfterIt) {
  const std::string nul = std::string("'a") + '\0' + "b'";
  const std::pair<std::string, std::string> cases[] = {
      {"Division by zero", "Division by zero."},
      {"done.", "done."},
      {"what!", "what!"},  // '!' sorts before '.'
      {"'-'", "'-'"},
      {"/", "/."},                      // '/' is the first character after '.'
      {"caf\xC3\xA9", "caf\xC3\xA9."},  // bytes above 0x7F sort after it too
      {nul + " x", nul + " x."},        // a NUL inside stays
      {nul, nul},
      {"", ""},
  };
  for (const auto& [message, shown] : cases) EXPECT_EQ(ReportText(message), shown) << message;
}

}  // namespace
}  // namespace exprgen
