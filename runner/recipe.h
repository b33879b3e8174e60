#pragma once

// The steps of a run on a core whose tools are known: sdcc builds the part,
// the core's ucsim simulator runs it and writes what the program sent to a
// file.  Every recipe is the same three lines filled from the core's row in
// cpu.h, so a new core needs no code here.

#include <string>

#include "cpu.h"

namespace exprgen::runner {

struct Recipe {
  std::string build;        // command text with placeholders
  std::string load;
  std::string loadInput;    // the simulator's commands on its standard input
  std::string captureFile;  // a name in the work folder, with placeholders
};

Recipe RecipeFor(const CpuRow& cpu);

}  // namespace exprgen::runner
