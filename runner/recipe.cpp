#include "runner/recipe.h"

#include "generator/language.h"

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

std::optional<Recipe> RecipeFor(const ProgramTarget& target) {
  if (target.language->target != Language::Target::Core || target.cpu == nullptr)
    return std::nullopt;
  return RecipeFor(*target.cpu);
}

std::optional<Recipe> RecipeForRun(SettingsControls& parameters) {
  return RecipeFor(TargetOf(parameters.Text(Param::Language), parameters.Text(Param::Cpu)));
}

}  // namespace exprgen::runner
