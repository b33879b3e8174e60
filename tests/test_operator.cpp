// The operator rows: every operator a language offers has one, and its
// words name it alone in a file or folder name.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "generator/language.h"
#include "generator/operator.h"

namespace exprgen {
namespace {

TEST(OperatorRows, EveryOfferedOperatorHasARowWhoseWordsAreItsOwn) {
  for (const Language& language : Languages()) {
    for (std::string_view text : language.offered(Param::Operator)) {
      EXPECT_NE(FindOperator(text), nullptr) << language.name << " offers " << text;
    }
  }
  std::set<std::string_view> fileWords;
  std::set<std::string_view> folderWords;
  for (const OperatorRow& row : Operators()) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(FindOperator(row.text), &row);
    EXPECT_TRUE(fileWords.insert(row.fileWord).second);
    EXPECT_TRUE(folderWords.insert(row.folderWord).second);
    for (std::string_view word : {row.fileWord, row.folderWord}) {
      EXPECT_FALSE(word.empty());
      EXPECT_EQ(word.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string_view::npos);
    }
  }
  EXPECT_EQ(FindOperator("<>"), nullptr);
}

}  // namespace
}  // namespace exprgen
