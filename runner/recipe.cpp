#include "runner/recipe.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "generator/language.h"

namespace exprgen::runner {
namespace {

// The languages whose programs are written for a core of cpu.h.
constexpr std::array<std::string_view, 1> kCoreLanguages = {"c"};

}  // namespace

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

std::optional<Recipe> RecipeForRun(SettingsControls& parameters) {
  const std::string_view language = LanguageOf(parameters.Text(Param::Language)).name;
  if (std::find(kCoreLanguages.begin(), kCoreLanguages.end(), language) == kCoreLanguages.end())
    return std::nullopt;
  const CpuRow* cpu = CpuOfText(parameters.Text(Param::Cpu));
  if (cpu == nullptr) return std::nullopt;
  return RecipeFor(*cpu);
}

}  // namespace exprgen::runner
