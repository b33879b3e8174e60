#pragma once

#include <string>
#include <string_view>

#include "settings/ini_file.h"
#include "settings/settings_controls.h"
#include "settings/settings_location.h"

namespace exprgen {

// The key that keeps a parameter ("Operator1Type") or a flag ("Core14");
// empty for none.
std::string_view SettingsKeyOf(Param param);
std::string_view SettingsKeyOf(Flag flag);

// A parameter's name where something records it (a campaign's record of its
// runs): its key, or for a parameter the file does not keep the name its key
// would have.  Names stay when the parameters are reordered.
std::string_view ParameterName(Param param);

// Reads the settings file once and, when it was read (Loaded), sets every key
// on the controls in table order: a missing key its default, text keys cut as
// the platform's reads cut them, flags by the platform's boolean rules.  When
// the file is Missing or Unreadable the controls are left alone.  Never
// writes.  This is the window's show path without the seeding, for any
// program that reads the settings as the window would.
FileState LoadSettings(const IniFile& file, SettingsControls& controls);

// Sets every key's default on the controls, as a file without any key would.
void LoadDefaultSettings(SettingsControls& controls);

// The window's show path: loads the file when it can be read; writes the
// defaults into a new file (leaving the controls alone) when there is none;
// loads the defaults when the file cannot be read.  Throws AppError
// "Unable to write to <path>" when seeding fails part-way (the keys before the
// failure are in the file).
void LoadOrSeedSettings(IniFile& file, SettingsControls& controls);

// Writes all keys from the controls, in table order, in one write of the
// file; throws AppError "Unable to write to <path>" when it cannot be written,
// and then the file keeps its previous content.
void SaveSettings(IniFile& file, SettingsControls& controls);

}  // namespace exprgen
