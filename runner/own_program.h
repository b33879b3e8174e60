#pragma once

// The project's own helper programs that a target's recipe names by bare
// name (exprgen-avr, the AVR targets' simulator).  An installed copy puts
// them beside exprgen and the window; a build leaves them in its own folder,
// which is not on anybody's PATH.  So a recipe's first word that names one
// is replaced by the program found beside the running program, else by the
// one this build made, else left to PATH.

#include <filesystem>
#include <string>
#include <string_view>

namespace exprgen::runner {

// Where the named helper is; the name itself for a name that is no helper
// of the project's, or a helper found nowhere.
std::string OwnProgram(std::string_view name, const std::filesystem::path& runningFolder);

// The same, beside the running program.
std::string OwnProgram(std::string_view name);

}  // namespace exprgen::runner
