#pragma once

// The steps of a run on a core whose tools are known: sdcc builds the part,
// the core's ucsim simulator runs it and writes what the program sent to a
// file.  Every recipe is the same three lines filled from the core's row in
// cpu.h, so a new core needs no code here; a language has recipes when its
// programs are written for those cores.

#include <optional>
#include <string>

#include "generator/cpu.h"
#include "generator/language.h"
#include "settings/settings_controls.h"

namespace exprgen::runner {

struct Recipe {
  std::string build;  // command text with placeholders
  std::string load;
  std::string loadInput;    // the simulator's commands on its standard input
  std::string captureFile;  // a name in the work folder, with placeholders
};

Recipe RecipeFor(const CpuRow& cpu);
// That of the core a program is written for, when its language is written
// for a core (C); none for a language built by the user's own tools (BASIC)
// or a core no row knows.
std::optional<Recipe> RecipeFor(const ProgramTarget& target);

// The recipe of a run's parameters (C: --cpu).
std::optional<Recipe> RecipeForRun(SettingsControls& parameters);

}  // namespace exprgen::runner
