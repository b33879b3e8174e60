#include "runner/recipe.h"

#include <algorithm>
#include <string_view>

#include "generator/language.h"
#include "runner/command.h"
#include "runner/own_program.h"

namespace exprgen::runner {
namespace {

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

Recipe RecipeFor(const TargetRow& target) {
  Recipe recipe;
  recipe.build = WithOwnProgram(target.build);
  recipe.load = WithOwnProgram(target.load);
  recipe.loadInput = std::string(target.loadInput);
  recipe.captureFile = std::string(target.captureFile);
  // Empty: a row that asks its tool no version.
  const auto words = [](std::string_view command) {
    return command.empty() ? std::vector<std::string>() : Command::Parse(command).Words();
  };
  recipe.buildVersion = words(target.buildVersion);
  recipe.loadVersion = words(target.loadVersion);
  return recipe;
}

std::optional<Recipe> RecipeFor(const ProgramTarget& target) {
  if (target.language->target != Language::Target::Core || target.row == nullptr)
    return std::nullopt;
  return RecipeFor(*target.row);
}

std::optional<Recipe> RecipeForRun(SettingsControls& parameters) {
  return RecipeFor(TargetOf(parameters.Text(Param::Language), parameters.Text(Param::Cpu)));
}

}  // namespace exprgen::runner
