#include "runner/recipe.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "generator/language.h"
#include "runner/own_program.h"

namespace exprgen::runner {
namespace {

// The languages whose programs are written for a core of cpu.h.
constexpr std::array<std::string_view, 1> kCoreLanguages = {"c"};

// The command with its first word, when it names a helper of the project's,
// replaced by where that helper is.
std::string WithOwnProgram(std::string_view command) {
  const std::size_t end = std::min(command.find(' '), command.size());
  std::string program = OwnProgram(command.substr(0, end));
  // A path with blanks stays one word.
  if (program.find(' ') != std::string::npos) program = "'" + program + "'";
  return program + std::string(command.substr(end));
}

}  // namespace

Recipe RecipeFor(const CpuRow& target) {
  Recipe recipe;
  recipe.build = WithOwnProgram(target.build);
  recipe.load = WithOwnProgram(target.load);
  recipe.loadInput = std::string(target.loadInput);
  recipe.captureFile = std::string(target.captureFile);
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
