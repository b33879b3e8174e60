#pragma once

// What a run was made with, for its reports: this program's version, and
// the compiler's and the simulator's when they are a core recipe's.  A
// user's own command is never started just to ask its version: nobody knows
// what an unknown program does with "--version".

#include <optional>
#include <string>
#include <vector>

#include "runner/recipe.h"
#include "runner/run_result.h"

namespace exprgen::runner {

// This program's version ("1.0.0").
std::string ProgramVersion();

// {"exprgen", "1.0.0"}, then {"compiler", "SDCC : ... 4.2.0 #13081 (Linux)"}
// when the build is the recipe's, {"simulator", "sz80: 0.6.4"} when the load
// is.  Starts each tool once and waits for it (a few milliseconds; at most
// kVersionWait, after which it is killed and its version is left out).
std::vector<ToolVersion> VersionsOf(const std::optional<Recipe>& recipe, bool recipeBuild,
                                    bool recipeLoad);

// The first line a command prints on standard output or standard error, or
// empty when it cannot be started, prints nothing or takes too long.
std::string FirstLineOf(const std::vector<std::string>& words);

}  // namespace exprgen::runner
