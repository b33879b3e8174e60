#pragma once

// The steps of a run on a target whose tools are known: its row (target.h)
// holds the build and load commands, the load command's input and where the
// capture comes from, so every recipe is the row's lines and a new target
// needs no code here.  A helper program of the project's that a row names
// (exprgen-avr) is found where this copy keeps it; a language has recipes
// when its programs are written for targets.

#include <optional>
#include <string>
#include <vector>

#include "generator/language.h"
#include "generator/target.h"
#include "settings/settings_controls.h"

namespace exprgen::runner {

struct Recipe {
  std::string build;  // command text with placeholders
  std::string load;
  std::string loadInput;    // the simulator's commands on its standard input
  std::string captureFile;  // a name in the work folder, with placeholders; empty: the load
                            // command's standard output
  // The words that make each tool print its version on its first line;
  // empty: none is asked.
  std::vector<std::string> buildVersion;
  std::vector<std::string> loadVersion;
};

Recipe RecipeFor(const TargetRow& target);
// That of the target a program is written for, when its language is written
// for one (C); none for a language built by the user's own tools (BASIC) or
// a target no row knows.
std::optional<Recipe> RecipeFor(const ProgramTarget& target);

// The recipe of a run's parameters (C: --target).
std::optional<Recipe> RecipeForRun(SettingsControls& parameters);

}  // namespace exprgen::runner
