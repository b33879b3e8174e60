#include "settings/settings.h"

#include <sys/stat.h>

#include <array>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace exprgen {
namespace {

constexpr std::string_view kSection = "Options";

struct TextKey {
  Param control;
  std::string_view defaultText;
};

struct FlagKey {
  Flag control;
  bool defaultChecked;
};

struct WindowKey {
  SettingsControls::WindowText control;
  std::string_view defaultText;
};

struct SettingKey {
  std::string_view name;
  std::variant<TextKey, FlagKey, WindowKey> form;
  // Written into a new file.  A key that is not is still loaded (its default
  // when missing) and saved, so older files keep working unchanged.
  bool seeded = true;
};

// Every key in the order it is loaded, seeded and saved; the defaults are
// what a missing key loads and what a new file is seeded with.
constexpr std::array<SettingKey, 43> kKeys{{
    {"Operator1Type", TextKey{Param::Operand1Type, "sbyte"}},
    {"Operator2Type", TextKey{Param::Operand2Type, "sbyte"}},
    {"AssignmentType", TextKey{Param::ResultType, "sbyte"}},
    {"ExpressionType", TextKey{Param::Operator, "+"}},
    {"DifferentBanks", FlagKey{Flag::DifferentBanks, false}},
    {"Operator1Start", TextKey{Param::Start1, "-128"}},
    {"Operator2Start", TextKey{Param::Start2, "-128"}},
    {"Operator1End", TextKey{Param::End1, "127"}},
    {"Operator2End", TextKey{Param::End2, "127"}},
    {"Operator1Inc", TextKey{Param::Increment1, "1"}},
    {"Operator2Inc", TextKey{Param::Increment2, "1"}},
    {"Operator1Up", FlagKey{Flag::Ascending1, false}},
    {"Operator2Up", FlagKey{Flag::Ascending2, false}},
    {"Corvella", FlagKey{Flag::Corvella, true}},
    {"Veltra", FlagKey{Flag::Veltra, false}},
    {"Core14", FlagKey{Flag::Core14, true}},
    {"Core14e", FlagKey{Flag::Core14e, false}},
    {"Core16", FlagKey{Flag::Core16, false}},
    // How the pairs are chosen; a file from before them loads the sweep.
    {"Pattern", TextKey{Param::Pattern, "sweep"}, false},
    {"RandomPairs", TextKey{Param::RandomPairs, "200"}, false},
    {"RandomSeed", TextKey{Param::RandomSeed, ""}, false},
    // Where the last program was saved; a file from before it starts in the
    // working folder.
    {"ProgramFolder", WindowKey{SettingsControls::WindowText::ProgramFolder, ""}, false},
    // The language and what a C program is written for; a file from before
    // them loads BASIC.
    {"Language", TextKey{Param::Language, "basic"}, false},
    {"Cpu", TextKey{Param::Cpu, "z80"}, false},
    {"VolatileOperands", FlagKey{Flag::VolatileOperands, false}, false},
    // BASIC's prints at the result type's full width; a file from before it,
    // and a new one, keep the expected value's own width.
    {"FullWidthPrint", FlagKey{Flag::FullWidthPrint, false}, false},
    // The check dialog's serial port, its rate, and where live captures are
    // written (empty: the program's own data folder).
    {"CheckPort", WindowKey{SettingsControls::WindowText::CheckPort, ""}, false},
    {"CheckBaud", WindowKey{SettingsControls::WindowText::CheckBaud, "9600"}, false},
    {"CaptureFolder", WindowKey{SettingsControls::WindowText::CaptureFolder, ""}, false},
    // The Run on Target dialog's steps: the build and load commands, the load
    // command's input, where the capture comes from ("output", "file" or
    // "port"), and the work folder (empty: a temporary one).
    {"RunBuild", WindowKey{SettingsControls::WindowText::RunBuild, ""}, false},
    {"RunLoad", WindowKey{SettingsControls::WindowText::RunLoad, ""}, false},
    {"RunLoadInput", WindowKey{SettingsControls::WindowText::RunLoadInput, ""}, false},
    {"RunCapture", WindowKey{SettingsControls::WindowText::RunCapture, "output"}, false},
    {"RunCaptureFile", WindowKey{SettingsControls::WindowText::RunCaptureFile, ""}, false},
    {"RunPort", WindowKey{SettingsControls::WindowText::RunPort, ""}, false},
    {"RunBaud", WindowKey{SettingsControls::WindowText::RunBaud, "9600"}, false},
    {"RunFolder", WindowKey{SettingsControls::WindowText::RunFolder, ""}, false},
    // The Campaign dialog's folder and the matrix last chosen there (empty:
    // the window's own combination).
    {"CampaignFolder", WindowKey{SettingsControls::WindowText::CampaignFolder, ""}, false},
    {"CampaignOperators", WindowKey{SettingsControls::WindowText::CampaignOperators, ""}, false},
    {"CampaignTypes1", WindowKey{SettingsControls::WindowText::CampaignTypes1, ""}, false},
    {"CampaignTypes2", WindowKey{SettingsControls::WindowText::CampaignTypes2, ""}, false},
    {"CampaignResults", WindowKey{SettingsControls::WindowText::CampaignResults, ""}, false},
    // The operand a C program writes as a typed literal (beside Volatile
    // operands in the window); a file from before it writes none.
    {"LiteralOperand", TextKey{Param::LiteralOperand, "none"}, false},
}};

// The run's parameters the file does not keep: a run takes them from its
// command line (--split).
constexpr std::array<std::pair<Param, std::string_view>, 2> kUnkeptNames{{
    {Param::PairsPerProgram, "PairsPerProgram"},
    {Param::Form, "Form"},
}};

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Each key reaches its control before the next is read: a radio button that
// a key newly checks runs its handler right then.
void ApplySnapshot(const IniSnapshot& snapshot, SettingsControls& controls) {
  for (const SettingKey& key : kKeys) {
    std::visit(Overloaded{
                   [&](const auto& text) {  // a text key, of the run or of the window
                     controls.SetText(text.control,
                                      snapshot.ReadString(kSection, key.name, text.defaultText));
                   },
                   [&](const FlagKey& flag) {
                     controls.SetChecked(
                         flag.control, snapshot.ReadBool(kSection, key.name, flag.defaultChecked));
                   },
               },
               key.form);
  }
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string_view SettingsKeyOf(Param param) {
  for (const SettingKey& key : kKeys) {
    const auto* text = std::get_if<TextKey>(&key.form);
    if (text != nullptr && text->control == param) return key.name;
  }
  return {};
}

std::string_view SettingsKeyOf(Flag flag) {
  for (const SettingKey& key : kKeys) {
    const auto* checked = std::get_if<FlagKey>(&key.form);
    if (checked != nullptr && checked->control == flag) return key.name;
  }
  return {};
}

std::string_view ParameterName(Param param) {
  const std::string_view key = SettingsKeyOf(param);
  if (!key.empty()) return key;
  for (const auto& [unkept, name] : kUnkeptNames) {
    if (unkept == param) return name;
  }
  return {};
}

FileState LoadSettings(const IniFile& file, SettingsControls& controls) {
  const IniSnapshot snapshot = file.Read();
  if (snapshot.State() == FileState::Loaded) ApplySnapshot(snapshot, controls);
  return snapshot.State();
}

void LoadDefaultSettings(SettingsControls& controls) {
  ApplySnapshot(IniSnapshot(), controls);
}

void LoadOrSeedSettings(IniFile& file, SettingsControls& controls) {
  switch (LoadSettings(file, controls)) {
    case FileState::Loaded:
      return;
    case FileState::Unreadable:
      // A folder at the path is no settings file: seeding reports it
      // unwritable.  Anything else unreadable loads what a keyless file would.
      if (!IsFolder(file.Path())) {
        LoadDefaultSettings(controls);
        return;
      }
      break;
    case FileState::Missing:
      break;
  }
  // A first start keeps the window's own initial values on screen.
  for (const SettingKey& key : kKeys) {
    if (!key.seeded) continue;
    std::visit(
        Overloaded{
            [&](const auto& text) { file.WriteString(kSection, key.name, text.defaultText); },
            [&](const FlagKey& flag) { file.WriteBool(kSection, key.name, flag.defaultChecked); },
        },
        key.form);
  }
}

void SaveSettings(IniFile& file, SettingsControls& controls) {
  // One write for all keys: a save cut short by a kill or an error leaves the
  // previous settings complete instead of a mix of old and new.
  std::vector<IniEntry> entries;
  entries.reserve(kKeys.size());
  for (const SettingKey& key : kKeys) {
    std::visit(Overloaded{
                   [&](const auto& text) {
                     entries.push_back({std::string(key.name), controls.Text(text.control)});
                   },
                   [&](const FlagKey& flag) {
                     entries.push_back(
                         {std::string(key.name), controls.Checked(flag.control) ? "1" : "0"});
                   },
               },
               key.form);
  }
  file.WriteStrings(kSection, entries);
}

}  // namespace exprgen
