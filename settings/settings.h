#pragma once

#include <string>

#include "ini_file.h"
#include "settings_controls.h"

namespace exprgen {

// "Expression_Gen.ini" in the folder of the running executable.
std::string SettingsPath();

// Loads every key into the controls when the file exists, otherwise writes the
// defaults into a new file and leaves the controls alone.
void LoadOrSeedSettings(IniFile& file, SettingsControls& controls);

// Writes all keys from the controls, in table order, in one replacement of the
// file; throws AppError "Unable to write to <path>" when it cannot be written,
// and then the file keeps its previous content.
void SaveSettings(IniFile& file, SettingsControls& controls);

}  // namespace exprgen
