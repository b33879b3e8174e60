// A target's recipe in this process: the commands the README's table states,
// filled from the target's row, each a command the run loop accepts; and which
// parameters have a recipe at all.  That the recipes build and run for real
// is test_cli_run.cpp's and test_sdcc_runs.cpp's business.

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "generator/target.h"
#include "runner/command.h"
#include "runner/recipe.h"
#include "settings/settings_controls.h"

namespace exprgen::runner {
namespace {

using Words = std::vector<std::string>;

// The README's commands for a program t.c, with the hex file named outright.
struct TargetCommands {
  const char* target;
  Words build;
  Words load;
  std::string loadInput = "run\nquit\n";  // ucsim's: run, then end
  std::string capture = "t.ser";
};

const TargetCommands kReadmeCommands[] = {
    {"z80",
     {"sdcc", "-mz80", "t.c", "-o", "t.ihx"},
     {"sz80", "-q", "-I", "if=rom[0xe000],out=t.ser", "t.ihx"}},
    {"hc08",
     {"sdcc", "-mhc08", "--out-fmt-ihx", "t.c", "-o", "t.ihx"},
     {"shc08", "-q", "-I", "if=rom[0x1000],out=t.ser", "t.ihx"}},
    {"mcs51",
     {"sdcc", "-mmcs51", "t.c", "-o", "t.ihx"},
     {"s51", "-q", "-I", "if=xram[0xffff]", "-S", "out=t.ser", "t.ihx"}},
    {"stm8",
     {"sdcc", "-mstm8", "t.c", "-o", "t.ihx"},
     {"sstm8", "-q", "-t", "STM8S208", "-I", "if=rom[0x7fff]", "-S", "uart=1,out=t.ser", "t.ihx"}},
    {"sm83",
     {"sdcc", "-msm83", "t.c", "-o", "t.ihx"},
     {"sz80", "-t", "LR35902", "-q", "-I", "if=xram[0xe000],out=t.ser", "t.ihx"},
     "pc 0x100\nrun\nquit\n"},
    {"ds390",
     {"sdcc", "-mds390", "t.c", "-o", "t.ihx", "-llibsdcc", "-llibint", "-lliblong"},
     {"s51", "-t", "DS390", "-q", "-I", "if=xram[0xffff],out=t.ser", "t.ihx"}},
    {"avr-atmega328p",
     {"avr-gcc", "-mmcu=atmega328p", "-Os", "t.c", "-o", "t.elf"},
     {"exprgen-avr", "--mcu", "atmega328p", "t.elf"},
     "",
     ""},
    {"cc65-6502",
     {"cl65", "-t", "sim6502", "-O", "t.c", "-o", "t.bin"},
     {"sim65", "-x", "1000000000", "t.bin"},
     "",
     ""},
};

Placeholders PartNamed(const std::string& stem) {
  return {stem + ".c", "/work folder", stem, "1"};
}

// The recipe's own words; a helper program of the project's is found where
// this copy keeps it, so only its name is compared.
Words OwnNamed(Words words) {
  if (!words.empty()) words.front() = words.front().substr(words.front().rfind('/') + 1);
  return words;
}

TEST(Recipe, EachTargetsCommandsAreTheReadmesFilledFromItsRow) {
  for (const TargetCommands& target : kReadmeCommands) {
    SCOPED_TRACE(target.target);
    const TargetRow* row = FindTarget(target.target);
    ASSERT_NE(row, nullptr);
    const Recipe recipe = RecipeFor(*row);
    EXPECT_EQ(Command::Parse(recipe.build).Expand(PartNamed("t")), target.build);
    EXPECT_EQ(OwnNamed(Command::Parse(recipe.load).Expand(PartNamed("t"))), target.load);
    EXPECT_EQ(recipe.loadInput, target.loadInput);
    EXPECT_EQ(ExpandWord(recipe.captureFile, PartNamed("t")), target.capture);
  }
}

TEST(Recipe, APartsNameWithBlanksStaysInsideItsWords) {
  for (const TargetRow& row : BuiltInTargets()) {
    SCOPED_TRACE(row.name);
    const Recipe recipe = RecipeFor(row);
    const Placeholders part = PartNamed("my 'part' 2");
    const Words build = Command::Parse(recipe.build).Expand(part);
    const Words load = Command::Parse(recipe.load).Expand(part);
    EXPECT_EQ(build.size(), Command::Parse(recipe.build).Words().size());
    EXPECT_EQ(load.size(), Command::Parse(recipe.load).Words().size());
    EXPECT_EQ(load.back(), ExpandWord(std::string(row.binary), part));
    EXPECT_EQ(load.back().substr(0, 11), "my 'part' 2");
    if (recipe.captureFile.empty()) continue;
    const std::string capture = ExpandWord(recipe.captureFile, part);
    EXPECT_EQ(capture, "my 'part' 2.ser");
    EXPECT_TRUE(IsNameInFolder(capture));
  }
}

TEST(RecipeForRun, OnlyALanguageWrittenForATargetHasOneAndItIsThatTargetsRecipe) {
  struct Case {
    const char* language;
    const char* cpu;
    std::optional<const char*> recipeOf;
  };
  const Case cases[] = {
      {"c", "stm8", "stm8"},
      {"c", "hc08", "hc08"},
      {"c", "", "z80"},            // the default target
      {"c", "z8o", std::nullopt},  // a target no row knows
      {"c", "cc65-6502", "cc65-6502"},
      {"basic", "z80", std::nullopt},
      {"", "z80", std::nullopt},   // built by the user's own tools
      {"C", "z80", std::nullopt},  // no language of that text: BASIC
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.cpu);
    ParameterValues parameters;
    parameters.SetText(Param::Language, c.language);
    parameters.SetText(Param::Cpu, c.cpu);
    const std::optional<Recipe> recipe = RecipeForRun(parameters);
    ASSERT_EQ(recipe.has_value(), c.recipeOf.has_value());
    if (!recipe) continue;
    const Recipe expected = RecipeFor(*FindTarget(*c.recipeOf));
    EXPECT_EQ(recipe->build, expected.build);
    EXPECT_EQ(recipe->load, expected.load);
  }
}

}  // namespace
}  // namespace exprgen::runner
