#include "recipe.h"

namespace exprgen::runner {

Recipe RecipeFor(const CpuRow& cpu) {
  Recipe recipe;
  // The hex file is named outright: sdcc's own choice differs between ports.
  recipe.build = "sdcc -m" + std::string(cpu.name) + " ";
  if (!cpu.buildArgs.empty()) recipe.build += std::string(cpu.buildArgs) + " ";
  recipe.build += "{program} -o {stem}.ihx";
  recipe.load = std::string(cpu.simulator) + " " + std::string(cpu.simulatorArgs) + " {stem}.ihx";
  recipe.loadInput = std::string(kSimulatorInput);
  recipe.captureFile = "{stem}.ser";
  return recipe;
}

}  // namespace exprgen::runner
