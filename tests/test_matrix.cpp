// A campaign's matrix in this process: which combinations a choice makes and
// in what order, the language's own words for what it refuses, the folder
// names that keep every combination inside the campaign's folder, and the
// run parameters of one combination.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "campaign/matrix.h"
#include "generator/error.h"
#include "generator/language.h"
#include "settings/settings_controls.h"
#include "tests/support/temp_files.h"

namespace exprgen::campaign {
namespace {

using Texts = std::vector<std::string>;

TEST(Matrix, EachSlotOffersItsLanguagesTypesAndTheConstantsOnlyWhenNamed) {
  const Language& c = *FindLanguage("c");
  const auto whole = MatrixOf(c, "z80", {});
  // 18 binary operators, 7 by 7 operand types (plain char too), 8 result
  // types (bool too): no float, no constant; the 3 unary ones take operand 1
  // alone; in both forms.
  EXPECT_EQ(whole.size(), 2 * (18u * 7 * 7 * 8 + 3u * 7 * 8));
  std::set<std::string> folders;
  for (const auto& combination : whole) {
    EXPECT_NE(combination.type1, "float");
    EXPECT_NE(combination.type2, "constant");
    folders.insert(FolderOf(combination));
  }
  EXPECT_EQ(folders.size(), whole.size());

  const auto named = MatrixOf(c, "z80", {{"//"}, {"signed constant"}, {"byte", "byte"}, {"word"}});
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(FolderOf(named.front()), "mod/signed-constant_byte_word");

  // BASIC offers float; the constants stay out unless named there too.
  const auto basic = MatrixOf(*FindLanguage("basic"), "", {{"+"}, {}, {}, {}});
  EXPECT_EQ(basic.size(), 7u * 7 * 7);
  EXPECT_THROW(MatrixOf(c, "z80", {{}, {"float"}, {}, {}}), ParameterError);
  EXPECT_THROW(MatrixOf(c, "z80", {{}, {}, {}, {"constant"}}), ParameterError);
}

TEST(Matrix, CombinationsComeOperatorOutermostInTheNamedOrderOnceEach) {
  const auto matrix = MatrixOf(*FindLanguage("basic"), "",
                               {{"-", "+", "-"}, {"word", "byte"}, {"sbyte"}, {"word", "word"}});
  Texts titles;
  for (const Combination& combination : matrix) titles.push_back(TitleOf(combination));
  EXPECT_EQ(titles, (Texts{"word - sbyte -> word", "byte - sbyte -> word", "word + sbyte -> word",
                           "byte + sbyte -> word"}));

  // A unary operator takes operand 1 alone: one combination, whatever operand
  // 2's types; C's table form comes after its unrolled form.
  titles.clear();
  for (const Combination& combination :
       MatrixOf(*FindLanguage("c"), "z80", {{"~", "+"}, {"byte"}, {"byte", "word"}, {"word"}}))
    titles.push_back(TitleOf(combination));
  EXPECT_EQ(titles, (Texts{"~ byte -> word", "byte + byte -> word", "byte + word -> word",
                           "~ byte -> word, table form", "byte + byte -> word, table form",
                           "byte + word -> word, table form"}));
}

TEST(Matrix, WhatTheLanguageRefusesIsRefusedInItsOwnWords) {
  struct Case {
    const char* language;
    const char* cpu;
    MatrixChoice choice;
    const char* message;
  };
  const Case cases[] = {
      {"c", "z80", {{}, {"float"}, {}, {}}, "float is not offered for C"},
      {"c", "z8o", {}, "'z8o' is not a target C programs are written for"},
      {"c", "z80", {{"+", "%"}, {}, {}, {}}, "'%' is not an operator"},
      {"basic", "", {{}, {"Byte"}, {}, {}}, "'Byte' is not an operand type"},
      {"basic", "", {{"&"}, {}, {}, {}}, "'&' is not an operator (+, -, /, *, //)"},
      {"basic", "", {{}, {}, {}, {"constant"}}, "'constant' is not a result type"},
      {"c",
       "z80",
       {{}, {}, {}, {}, {"rolled"}},
       "'rolled' is not a program form (unrolled, table)"},
      {"basic",
       "",
       {{}, {}, {}, {}, {"unrolled", "table"}},
       "Veltra BASIC programs are written unrolled only: the table form is for C"},
      {"c",
       "z80",
       {{}, {"constant"}, {}, {}, {"table"}},
       "The table form holds variable operands only, not 'constant'"},
      {"c", "z80", {{}, {}, {}, {}, {}, {"3"}}, "'3' is not a literal operand (none, 1, 2)"},
      {"c",
       "z80",
       {{}, {}, {}, {}, {"table"}, {"2"}},
       "The table form holds variable operands only: a literal operand is written unrolled"},
      {"basic",
       "",
       {{}, {}, {}, {}, {}, {"1"}},
       "Veltra BASIC programs write their operands as variables: a literal operand is for C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto matrix = [&] { MatrixOf(*FindLanguage(c.language), c.cpu, c.choice); };
    EXPECT_THROW(matrix(), ParameterError);
    const std::string message = support::ErrorOf(matrix);
    EXPECT_EQ(message.find(c.message), 0u) << message;
  }
}

TEST(Matrix, EveryCombinationsFolderIsOneFolderDeepAndItsOwn) {
  const std::pair<Combination, std::string> named[] = {
      {{"+", "byte", "sword", "word"}, "add/byte_sword_word"},
      {{"-", "sdword", "dword", "sbyte"}, "sub/sdword_dword_sbyte"},
      {{"*", "float", "word", "float"}, "mul/float_word_float"},
      {{"/", "signed constant", "constant", "sword"}, "div/signed-constant_constant_sword"},
      {{"//", "byte", "byte", "byte"}, "mod/byte_byte_byte"},
  };
  for (const auto& [combination, folder] : named) EXPECT_EQ(FolderOf(combination), folder);

  const Texts everyType = {"byte",   "sbyte", "word",     "sword",          "dword",
                           "sdword", "float", "constant", "signed constant"};
  std::set<std::string> folders;
  const auto matrix =
      MatrixOf(*FindLanguage("basic"), "", {{}, everyType, everyType, {"byte", "float"}});
  for (const Combination& combination : matrix) {
    const std::string folder = FolderOf(combination);
    EXPECT_EQ(std::count(folder.begin(), folder.end(), '/'), 1) << folder;
    EXPECT_EQ(folder.find_first_of(" .\\"), std::string::npos) << folder;
    folders.insert(folder);
  }
  EXPECT_EQ(folders.size(), matrix.size());
}

TEST(Matrix, AWholeRangeIsTheOperandTypesAndTheOtherParametersStayTheCampaigns) {
  struct Case {
    bool whole1;
    bool whole2;
    Texts ranges;  // start 1, end 1, start 2, end 2
    const char* type1 = "sbyte";
    const char* cpu = "z80";
  };
  const Case cases[] = {
      {true, true, {"-128", "127", "0", "4294967295"}},
      {true, false, {"-128", "127", "5", "6"}},
      {false, true, {"3", "4", "0", "4294967295"}},
      // Plain char: unsigned for sdcc, signed for avr-gcc.
      {true, false, {"0", "255", "5", "6"}, "char", "z80"},
      {true, false, {"-128", "127", "5", "6"}, "char", "avr-atmega2560"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type1) + " on " + c.cpu);
    ParameterValues values;
    values.SetText(Param::Cpu, c.cpu);
    values.SetText(Param::Start1, "3");
    values.SetText(Param::End1, "4");
    values.SetText(Param::Start2, "5");
    values.SetText(Param::End2, "6");
    values.SetText(Param::Pattern, "boundary");
    SetCombination(values, {"//", c.type1, "dword", "sword"}, c.whole1, c.whole2);
    EXPECT_EQ((Texts{values.TextOf(Param::Start1), values.TextOf(Param::End1),
                     values.TextOf(Param::Start2), values.TextOf(Param::End2)}),
              c.ranges);
    EXPECT_EQ(values.TextOf(Param::Operator), "//");
    EXPECT_EQ(values.TextOf(Param::Operand1Type), c.type1);
    EXPECT_EQ(values.TextOf(Param::Operand2Type), "dword");
    EXPECT_EQ(values.TextOf(Param::ResultType), "sword");
    EXPECT_EQ(values.TextOf(Param::Pattern), "boundary");
  }
}

// A form is the outermost axis: each combination's folder, title and run
// parameters name it, the default form's as they always were.
TEST(Matrix, AFormIsAnAxisThatNamesItsCombinations) {
  const auto matrix = MatrixOf(*FindLanguage("c"), "z80",
                               {{"*"}, {"sword"}, {"byte"}, {"sdword"}, {"table", "unrolled"}});
  ASSERT_EQ(matrix.size(), 2u);
  const std::tuple<std::string, std::string, std::string> wanted[] = {
      {"sword * byte -> sdword, table form", "table/mul/sword_byte_sdword", "table"},
      {"sword * byte -> sdword", "mul/sword_byte_sdword", ""},
  };
  for (std::size_t i = 0; i < matrix.size(); ++i) {
    const auto& [title, folder, form] = wanted[i];
    EXPECT_EQ(TitleOf(matrix[i]), title);
    EXPECT_EQ(FolderOf(matrix[i]), folder);
    ParameterValues values;
    values.SetText(Param::Form, "table");
    SetCombination(values, matrix[i], true, true);
    EXPECT_EQ(values.TextOf(Param::Form), form);
    EXPECT_EQ(CombinationForm(FormNameOf(matrix[i])), matrix[i].form);
  }
  EXPECT_EQ(AxesOf(matrix).forms, (Texts{"table", "unrolled"}));
  // A constant, which no table holds, is in the unrolled form alone.
  const auto constants =
      MatrixOf(*FindLanguage("c"), "z80", {{"+"}, {"constant"}, {"byte"}, {"word"}});
  ASSERT_EQ(constants.size(), 1u);
  EXPECT_EQ(constants.front().form, "");
}

// A literal operand is an axis outside the form: its combinations' folders,
// titles and run parameters name it, none's as they always were; a unary
// operator has no operand 2 to write in place, and the table form none at all.
TEST(Matrix, ALiteralOperandIsAnAxisThatNamesItsCombinations) {
  const auto matrix = MatrixOf(
      *FindLanguage("c"), "z80",
      {{"/", "~"}, {"sword"}, {"byte"}, {"sword"}, {"unrolled", "table"}, {"none", "2", "1"}});
  const std::tuple<std::string, std::string, std::string> wanted[] = {
      {"sword / byte -> sword", "div/sword_byte_sword", "none"},
      {"~ sword -> sword", "compl/sword_byte_sword", "none"},
      {"sword / byte -> sword, table form", "table/div/sword_byte_sword", "none"},
      {"~ sword -> sword, table form", "table/compl/sword_byte_sword", "none"},
      {"sword / byte -> sword, literal operand 2", "literal2/div/sword_byte_sword", "2"},
      {"sword / byte -> sword, literal operand 1", "literal1/div/sword_byte_sword", "1"},
      {"~ sword -> sword, literal operand 1", "literal1/compl/sword_byte_sword", "1"},
  };
  ASSERT_EQ(matrix.size(), std::size(wanted));
  for (std::size_t i = 0; i < matrix.size(); ++i) {
    const auto& [title, folder, literal] = wanted[i];
    EXPECT_EQ(TitleOf(matrix[i]), title);
    EXPECT_EQ(FolderOf(matrix[i]), folder);
    EXPECT_EQ(LiteralNameOf(matrix[i]), literal);
    ParameterValues values;
    values.SetText(Param::LiteralOperand, "none");
    SetCombination(values, matrix[i], true, true);
    EXPECT_EQ(values.TextOf(Param::LiteralOperand), literal);
  }
  EXPECT_EQ(AxesOf(matrix).literals, (Texts{"none", "2", "1"}));
  EXPECT_EQ(
      AxesOf(MatrixOf(*FindLanguage("c"), "z80", {{"/"}, {"sword"}, {"byte"}, {"sword"}})).literals,
      (Texts{"none"}));
}

TEST(Matrix, AListsItemsAreItsTextsBetweenCommasWithoutBlanksAround) {
  const std::pair<const char*, Texts> cases[] = {
      {" a, b ,,c ", {"a", "b", "c"}},
      {"signed constant,byte", {"signed constant", "byte"}},
      {"", {}},
      {" , ,", {}},
      {"//", {"//"}},
  };
  for (const auto& [text, items] : cases) EXPECT_EQ(SplitList(text), items) << text;
}

TEST(Shard, IsTypedAsKOfNWithDigitsAlone) {
  const std::pair<const char*, std::optional<Shard>> cases[] = {
      {"1/1", Shard{1, 1}},
      {"2/3", Shard{2, 3}},
      {"100000/100000", Shard{100000, 100000}},
      {"0/3", std::nullopt},
      {"4/3", std::nullopt},
      {"1/0", std::nullopt},
      {"1/100001", std::nullopt},
      {"03/3", std::nullopt},
      {"-1/3", std::nullopt},
      {"+1/3", std::nullopt},
      {" 1/3", std::nullopt},
      {"1/3 ", std::nullopt},
      {"1/3/3", std::nullopt},
      {"1", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"4294967297/4294967298", std::nullopt},  // 2^32 + 1 would wrap to 1
  };
  for (const auto& [text, shard] : cases) EXPECT_EQ(ParseShard(text), shard) << text;
  EXPECT_EQ(ShardText({2, 3}), "2/3");
}

// Combination i is shard (i mod N) + 1's: the shares of N, in any number
// from one to more than the matrix holds, are each combination once, and
// dealt back in turn they are the matrix in its order.
TEST(Shard, TheSharesOfAMatrixAreEachOfItsCombinationsOnceInTurn) {
  const auto matrix =
      MatrixOf(*FindLanguage("c"), "z80", {{"+", "-"}, {"byte", "word"}, {}, {}, {"unrolled"}});
  ASSERT_EQ(matrix.size(), 2u * 2 * 7 * 8);
  for (const unsigned count : {1u, 2u, 7u, 223u, 224u, 225u, 1000u}) {
    std::vector<std::vector<Combination>> shares;
    std::size_t total = 0;
    for (unsigned index = 1; index <= count; ++index) {
      shares.push_back(ShareOf(matrix, {index, count}));
      EXPECT_EQ(shares.back().size(), ShareSize(matrix.size(), {index, count}));
      total += shares.back().size();
    }
    ASSERT_EQ(total, matrix.size()) << count;
    for (std::size_t i = 0; i < matrix.size(); ++i)
      EXPECT_EQ(shares[i % count][i / count], matrix[i]) << i << " of " << count;
  }
  EXPECT_EQ(ShareOf(matrix, {2, 3}).front(), matrix[1]);
}

}  // namespace
}  // namespace exprgen::campaign
