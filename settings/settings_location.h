#pragma once

/*
 * Where the settings file lives.
 *
 * A copy of the program that may write its own folder, or that already has
 * the file beside it, keeps the file there: a portable copy, as the program
 * has always done.  Any other copy (an installed one: /usr/bin is not the
 * user's to write) keeps it in the user's configuration folder, the folder Qt
 * calls AppConfigLocation for kProgramName.  It is worked out here without Qt
 * so that exprgen, which has no Qt, reads the very file the window writes.
 *
 * The folders this build installs its programs to never take a new file, even
 * when the user may write them (root may): a file left in /usr/bin by one run
 * under sudo would become every user's settings file, and one they cannot
 * write.
 */

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace exprgen {

inline constexpr std::string_view kSettingsFileName = "Expression_Gen.ini";
// The program's name on the system: its configuration folder, package,
// desktop entry and icon.
inline constexpr std::string_view kProgramName = "expression-generator";

// The program's folder under the user's configuration folder: $XDG_CONFIG_HOME,
// else $HOME/.config, else the home folder of the user's account.  Relative
// values are ignored, as the XDG base directory rules ask: they would make
// the file depend on the working folder.  Empty when no home is known.
std::filesystem::path AppConfigFolder(const char* xdgConfigHome, const char* home);

// The settings file of a program that runs from exeFolder (see above).
// installFolders: the folders this build installs its programs to.
std::filesystem::path SettingsPathFor(const std::filesystem::path& exeFolder,
                                      const std::filesystem::path& appConfigFolder,
                                      const std::vector<std::filesystem::path>& installFolders);

// The settings file of the running program, for the window and exprgen alike.
std::string SettingsPath();

// Makes the missing folders above a settings file, each open to its owner
// only, as the XDG rules ask.  A folder that cannot be made is left for the
// first write to report, with the file's path.
void MakeSettingsFolder(const std::filesystem::path& settingsPath);

}  // namespace exprgen
