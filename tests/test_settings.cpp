/*
 * Checks how settings pass between an INI file and a window's controls: first-start seeding,
 * loading, saving, and what remains after a failed write, a killed process or a file that can't be
 * read. The library calls work on the SettingsControls interface, so FakeWindow stands behind it,
 * keeps the values in maps and logs what its radio handlers would do. A typical test writes a
 * file, loads it into a new FakeWindow and compares the values, the events or the file's exact
 * bytes with constants. These constants and builders depend on each other, so a new key or a
 * changed default has to be carried through the parameter tables, the expected file texts and the
 * windows that match them. Tests that need a resource limit, a kill, another user or a time limit
 * run the library in a child process and learn the outcome from its exit status.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator/error.h"
#include "settings/settings.h"
#include "settings/settings_controls.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_files.h"

namespace exprgen {
namespace {

namespace fs = std::filesystem;

using support::ErrorOf;
using support::ExitCodeAsUser;
using support::ExitCodeOfChild;
using support::GiveToUser;
using support::ReadText;
using support::TempFolder;
using support::WriteText;

// The order here is shared by position with kParamNames and with the value lists in FakeWindow's
// constructor and ChangedWindow(). Moving one entry means moving it in all of them, since nothing
// but the array size is checked by the compiler.
constexpr std::array<Param, 16> kParams = {
    Param::Operand1Type, Param::Operand2Type, Param::ResultType, Param::Operator,
    Param::Start1,       Param::Start2,       Param::End1,       Param::End2,
    Param::Increment1,   Param::Increment2,   Param::Pattern,    Param::RandomPairs,
    Param::RandomSeed,   Param::Language,     Param::Cpu,        Param::LiteralOperand,
};
// Labels for failure messages, not the keys of the file: Operand1Type is stored under the key
// Operator1Type, for instance.
constexpr std::array<const char*, 16> kParamNames = {
    "Operand1Type", "Operand2Type", "ResultType", "Operator",       "Start1",  "Start2",
    "End1",         "End2",         "Increment1", "Increment2",     "Pattern", "RandomPairs",
    "RandomSeed",   "Language",     "Cpu",        "LiteralOperand",
};
// Besides matching kFlagNames by position, this order has to be that of the Flag enumerators
// counted from zero, because NameOf() indexes the names by the enumerator's value.
constexpr std::array<Flag, 10> kFlags = {
    Flag::Ascending1,       Flag::Ascending2,     Flag::DifferentBanks, Flag::Corvella,
    Flag::Veltra,           Flag::Core14,         Flag::Core14e,        Flag::Core16,
    Flag::VolatileOperands, Flag::FullWidthPrint,
};
constexpr std::array<const char*, 10> kFlagNames = {
    "Ascending1", "Ascending2", "DifferentBanks", "Corvella",         "Veltra",
    "Core14",     "Core14e",    "Core16",         "VolatileOperands", "FullWidthPrint",
};

// Collects the bare names of the folder's direct entries, without descending. The set makes the
// result independent of the order in which the directory is read, so two snapshots can be compared
// with ==.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

const char* NameOf(Flag flag) {
  // No range check: a Flag added to the enum without a name at the same position in kFlagNames
  // would read the wrong entry or past the end.
  return kFlagNames[static_cast<std::size_t>(flag)];
}

// The window's groups, written out apart from the library's own list.
std::vector<Flag> WindowRadioGroupOf(Flag flag) {
  switch (flag) {
    case Flag::Corvella:
    case Flag::Veltra:
      return {Flag::Corvella, Flag::Veltra};
    case Flag::Core14:
    case Flag::Core14e:
    case Flag::Core16:
      return {Flag::Core14, Flag::Core14e, Flag::Core16};
    // An empty group marks a plain check box. SetChecked() relies on this to skip the clearing of
    // other buttons and the handlers.
    default:
      return {};
  }
}

// The window's controls as the settings see them, starting as the window is
// created.  Radio buttons follow the window's selection rules and record
// which click handlers ran and what those did.
class FakeWindow : public SettingsControls {
 public:
  // Fills the maps directly rather than through SetChecked(), so events starts empty and a test
  // sees just the handlers that its own calls cause.
  FakeWindow() {
    // Listed in the order of kParams, one text for each of its 16 entries. The array has no stated
    // size and the loop runs to kParams.size(), so a shorter list would be read past its end.
    const char* initial[] = {"byte", "byte", "byte",  "+",   "-128", "-128",  "127", "127",
                             "1",    "1",    "sweep", "200", "",     "basic", "z80", "none"};
    for (std::size_t i = 0; i < kParams.size(); ++i) texts[kParams[i]] = initial[i];
    for (Flag flag : kFlags) checked[flag] = false;
    checked[Flag::Veltra] = true;
    checked[Flag::Core14] = true;
    windowTexts[WindowText::CheckBaud] = "9600";
    windowTexts[WindowText::RunCapture] = "output";
    windowTexts[WindowText::RunBaud] = "9600";
  }

  // Uses at(), so a parameter that was never given a text throws instead of passing as an empty
  // one.
  std::string Text(Param param) override { return texts.at(param); }
  void SetText(Param param, const std::string& text) override { texts[param] = text; }
  // The program folder has its own member and the other window texts share a map. One that was
  // never set reads as empty, because operator[] inserts an empty string.
  std::string Text(WindowText which) override {
    return which == WindowText::ProgramFolder ? programFolder : windowTexts[which];
  }
  void SetText(WindowText which, const std::string& text) override {
    if (which == WindowText::ProgramFolder)
      programFolder = text;
    else
      windowTexts[which] = text;
  }
  bool Checked(Flag flag) override { return checked.at(flag); }

  void SetChecked(Flag flag, bool on) override {
    // Setting a state that already holds does nothing, so no handler is logged. Loading Veltra=1
    // into a window as created therefore leaves events empty, while Corvella=1 logs three entries.
    if (checked.at(flag) == on) return;
    checked[flag] = on;
    const std::vector<Flag> group = WindowRadioGroupOf(flag);
    // Handlers run for a radio button being checked, not for one being unchecked or for a plain
    // check box. Unchecking also leaves the rest of the group alone, so a group can end up with
    // nothing selected.
    if (!on || group.empty()) return;
    // The siblings are cleared in the map itself, not by a nested SetChecked() call. They go off
    // before the new button's events are logged and add none of their own.
    for (Flag other : group) {
      if (other != flag) checked[other] = false;
    }
    events.push_back(std::string(NameOf(flag)) + " handler");
    events.push_back("panes cleared");
    if (flag == Flag::Corvella) {
      deviceEnabled = false;
      events.push_back("device disabled");
    } else if (flag == Flag::Veltra) {
      deviceEnabled = true;
      events.push_back("device enabled");
    }
  }

  // Texts and checked states, readable in a failure message.
  std::string Values() const {
    // Covers the parameters, the flags, the program folder and the three check dialog texts. The
    // Run and Campaign texts are not part of it; they are compared through the saved file's text
    // instead.
    std::string out;
    for (std::size_t i = 0; i < kParams.size(); ++i) {
      out += std::string(kParamNames[i]) + "=" + texts.at(kParams[i]) + "\n";
    }
    for (std::size_t i = 0; i < kFlags.size(); ++i) {
      out += std::string(kFlagNames[i]) + "=" + (checked.at(kFlags[i]) ? "1" : "0") + "\n";
    }
    return out + "ProgramFolder=" + programFolder +
           "\nCheckPort=" + windowTexts[WindowText::CheckPort] +
           "\nCheckBaud=" + windowTexts[WindowText::CheckBaud] +
           "\nCaptureFolder=" + windowTexts[WindowText::CaptureFolder] + "\n";
  }

  std::map<Param, std::string> texts;
  // Kept outside windowTexts, so both WindowText overloads have to single out ProgramFolder. A
  // test that wrote it into the map would find it ignored.
  std::string programFolder;
  // The check dialog's port, rate and capture folder.
  mutable std::map<WindowText, std::string> windowTexts;
  std::map<Flag, bool> checked;
  bool deviceEnabled = true;
  std::vector<std::string> events;
};

// What loading a file without a single usable key must give.
FakeWindow LoadedDefaults() {
  FakeWindow window;
  for (Param type : {Param::Operand1Type, Param::Operand2Type, Param::ResultType}) {
    window.texts[type] = "sbyte";
  }
  window.checked[Flag::Corvella] = true;
  window.checked[Flag::Veltra] = false;
  window.deviceEnabled = false;
  // The trace of one SetChecked(Corvella, true) on a window with Veltra selected. Veltra=0 adds
  // nothing to it, as Corvella has already cleared that button.
  window.events = {"Corvella handler", "panes cleared", "device disabled"};
  return window;
}

// The exact bytes a first start writes: 18 keys in this order. They hold the load defaults and not
// the window's values, so the types read sbyte here while the window still shows byte. The keys
// from Pattern onward are absent until the first save.
const std::string kSeededText =
    "[Options]\n"
    "Operator1Type=sbyte\n"
    "Operator2Type=sbyte\n"
    "AssignmentType=sbyte\n"
    "ExpressionType=+\n"
    "DifferentBanks=0\n"
    "Operator1Start=-128\n"
    "Operator2Start=-128\n"
    "Operator1End=127\n"
    "Operator2End=127\n"
    "Operator1Inc=1\n"
    "Operator2Inc=1\n"
    "Operator1Up=0\n"
    "Operator2Up=0\n"
    "Corvella=1\n"
    "Veltra=0\n"
    "Core14=1\n"
    "Core14e=0\n"
    "Core16=0\n";

// The window as created, saved.
const std::string kInitialWindowText =
    "[Options]\n"
    "Operator1Type=byte\n"
    "Operator2Type=byte\n"
    "AssignmentType=byte\n"
    "ExpressionType=+\n"
    "DifferentBanks=0\n"
    "Operator1Start=-128\n"
    "Operator2Start=-128\n"
    "Operator1End=127\n"
    "Operator2End=127\n"
    "Operator1Inc=1\n"
    "Operator2Inc=1\n"
    "Operator1Up=0\n"
    "Operator2Up=0\n"
    "Corvella=0\n"
    "Veltra=1\n"
    "Core14=1\n"
    "Core14e=0\n"
    "Core16=0\n"
    "Pattern=sweep\n"
    "RandomPairs=200\n"
    "RandomSeed=\n"
    "ProgramFolder=\n"
    "Language=basic\n"
    "Cpu=z80\n"
    "VolatileOperands=0\n"
    "FullWidthPrint=0\n"
    "CheckPort=\n"
    "CheckBaud=9600\n"
    "CaptureFolder=\n"
    "RunBuild=\n"
    "RunLoad=\n"
    "RunLoadInput=\n"
    "RunCapture=output\n"
    "RunCaptureFile=\n"
    "RunPort=\n"
    "RunBaud=9600\n"
    "RunFolder=\n"
    "CampaignFolder=\n"
    "CampaignOperators=\n"
    "CampaignTypes1=\n"
    "CampaignTypes2=\n"
    "CampaignResults=\n"
    "LiteralOperand=none\n";

// A window where every text differs and the flags are no default.
FakeWindow ChangedWindow() {
  FakeWindow window;
  // In kParams order, so the two start values are "-5" and "6", the two ends "70" and "80" and the
  // increments "9" and "10". Numbers that differ within each pair reveal operands that got mixed
  // up.
  const char* texts[] = {"bit", "word", "sdword", "//", "-5", "6", "70",   "80",
                         "9",   "10",   "grid",   "50", "7",  "c", "stm8", "2"};
  for (std::size_t i = 0; i < kParams.size(); ++i) window.texts[kParams[i]] = texts[i];
  window.checked[Flag::Ascending2] = true;
  window.checked[Flag::DifferentBanks] = true;
  window.checked[Flag::Corvella] = true;
  window.checked[Flag::Veltra] = false;
  window.checked[Flag::Core14] = false;
  window.checked[Flag::Core14e] = true;
  window.checked[Flag::VolatileOperands] = true;
  window.checked[Flag::FullWidthPrint] = true;
  window.programFolder = "/home/tester/programs";
  window.windowTexts[SettingsControls::WindowText::CheckPort] = "/dev/ttyUSB1";
  window.windowTexts[SettingsControls::WindowText::CheckBaud] = "115200";
  window.windowTexts[SettingsControls::WindowText::CaptureFolder] = "/home/tester/captures";
  const std::pair<SettingsControls::WindowText, const char*> steps[] = {
      {SettingsControls::WindowText::RunBuild, "mycc -o {stem}.hex {program}"},
      {SettingsControls::WindowText::RunLoad, "flash '{stem}.hex'"},
      {SettingsControls::WindowText::RunLoadInput, "go\\n"},
      {SettingsControls::WindowText::RunCapture, "port"},
      {SettingsControls::WindowText::RunCaptureFile, "{stem}.txt"},
      {SettingsControls::WindowText::RunPort, "/dev/ttyACM0"},
      {SettingsControls::WindowText::RunBaud, "57600"},
      {SettingsControls::WindowText::RunFolder, "/home/tester/runs"},
      {SettingsControls::WindowText::CampaignFolder, "/home/tester/night"},
      {SettingsControls::WindowText::CampaignOperators, "*,//"},
      {SettingsControls::WindowText::CampaignTypes1, "byte"},
      {SettingsControls::WindowText::CampaignTypes2, "byte,sword"},
      {SettingsControls::WindowText::CampaignResults, "word"}};
  for (const auto& [key, text] : steps) window.windowTexts[key] = text;
  return window;
}

// The file expected from saving ChangedWindow() over a seeded file. Both have to be edited
// together.
const std::string kChangedWindowText =
    "[Options]\n"
    "Operator1Type=bit\n"
    "Operator2Type=word\n"
    "AssignmentType=sdword\n"
    "ExpressionType=//\n"
    "DifferentBanks=1\n"
    "Operator1Start=-5\n"
    "Operator2Start=6\n"
    "Operator1End=70\n"
    "Operator2End=80\n"
    "Operator1Inc=9\n"
    "Operator2Inc=10\n"
    "Operator1Up=0\n"
    "Operator2Up=1\n"
    "Corvella=1\n"
    "Veltra=0\n"
    "Core14=0\n"
    "Core14e=1\n"
    "Core16=0\n"
    "Pattern=grid\n"
    "RandomPairs=50\n"
    "RandomSeed=7\n"
    "ProgramFolder=/home/tester/programs\n"
    "Language=c\n"
    "Cpu=stm8\n"
    "VolatileOperands=1\n"
    "FullWidthPrint=1\n"
    "CheckPort=/dev/ttyUSB1\n"
    "CheckBaud=115200\n"
    "CaptureFolder=/home/tester/captures\n"
    "RunBuild=mycc -o {stem}.hex {program}\n"
    "RunLoad=flash '{stem}.hex'\n"
    "RunLoadInput=go\\n\n"
    "RunCapture=port\n"
    "RunCaptureFile={stem}.txt\n"
    "RunPort=/dev/ttyACM0\n"
    "RunBaud=57600\n"
    "RunFolder=/home/tester/runs\n"
    "CampaignFolder=/home/tester/night\n"
    "CampaignOperators=*,//\n"
    "CampaignTypes1=byte\n"
    "CampaignTypes2=byte,sword\n"
    "CampaignResults=word\n"
    "LiteralOperand=2\n";

// Each test gets its own temporary folder, and the settings file does not exist in it until the
// test writes, seeds or saves it.
class SettingsTest : public ::testing::Test {
 protected:
  fs::path Ini() const { return folder_.Path() / "Expression_Gen.ini"; }

  // Loads the settings file into a window as created.
  FakeWindow Load() {
    FakeWindow window;
    IniFile file(Ini());
    LoadOrSeedSettings(file, window);
    return window;
  }

  TempFolder folder_;
};

TEST(SettingsPath, IsBesideTheExecutableNotInTheWorkingFolder) {
  TempFolder elsewhere;
  const fs::path before = fs::current_path();
  // A path built from the working folder would now point into elsewhere. The old folder is
  // restored before the checks, so a failing one cannot leave later tests in a temporary folder.
  fs::current_path(elsewhere.Path());
  const fs::path path = SettingsPath();
  fs::current_path(before);

  EXPECT_EQ(path.filename(), "Expression_Gen.ini");
  EXPECT_TRUE(path.is_absolute());
  EXPECT_NE(path.parent_path(), elsewhere.Path());
  // Ties the path to the running program by looking for the executable beside it. This needs the
  // test binary to be named settings_tests.
  EXPECT_TRUE(fs::is_regular_file(path.parent_path() / "settings_tests")) << path;
}

TEST_F(SettingsTest, FirstStartSeedsTheDefaultsButKeepsTheWindowAsCreated) {
  FakeWindow window;
  IniFile file(Ini());
  LoadOrSeedSettings(file, window);
  // Seeding writes the file but does not load it back: the window keeps byte and Veltra, though
  // the file now says sbyte and Corvella=1. The next start would show the file's values.
  EXPECT_EQ(window.Values(), FakeWindow().Values());
  EXPECT_TRUE(window.events.empty());
  EXPECT_EQ(ReadText(Ini()), kSeededText);

  // The save replaces the seeded values by the window's, so Operator1Type goes from sbyte to byte,
  // and appends the keys that seeding left out.
  SaveSettings(file, window);
  EXPECT_EQ(ReadText(Ini()), kInitialWindowText);
}

TEST_F(SettingsTest, SaveWritesEveryKeyFromTheControlsAndLoadsBackTheSame) {
  // Starting from a seeded file makes the save do both jobs at once, changing lines that exist and
  // adding those that don't.
  WriteText(Ini(), kSeededText);
  FakeWindow changed = ChangedWindow();
  IniFile file(Ini());
  SaveSettings(file, changed);
  EXPECT_EQ(ReadText(Ini()), kChangedWindowText);
  EXPECT_EQ(Load().Values(), changed.Values());
}

TEST_F(SettingsTest, MissingKeysLoadTheirDefaultsAndEmptyValuesLoadEmpty) {
  struct Case {
    const char* what;
    std::string file;
    std::map<Param, std::string> texts;  // differences from the defaults
  };
  // An empty file is not the same as a missing one: it is loaded, and each absent key sets its
  // default. A key that is present with nothing after the equals sign gives an empty text instead
  // of the default, and a type text is passed on without being checked against the list.
  const Case cases[] = {
      {"empty file", "", {}},
      {"no Options section", "[Other]\nOperator1Type=word\nVeltra=1\n", {}},
      {"keys missing",
       "[Options]\nOperator1Type=word\nOperator2End=5\n",
       {{Param::Operand1Type, "word"}, {Param::End2, "5"}}},
      {"keys present but empty",
       "[Options]\nAssignmentType=\nOperator1Inc=\n",
       {{Param::ResultType, ""}, {Param::Increment1, ""}}},
      {"type text that is no list item",
       "[Options]\nOperator2Type=bit\n",
       {{Param::Operand2Type, "bit"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(Ini(), c.file);
    // Each case states just its differences from the defaults. None of the files sets a flag in
    // [Options], so the Corvella events are expected in every case.
    FakeWindow expected = LoadedDefaults();
    for (const auto& [param, text] : c.texts) expected.texts[param] = text;
    const FakeWindow loaded = Load();
    EXPECT_EQ(loaded.Values(), expected.Values());
    EXPECT_EQ(loaded.events, expected.events);
    EXPECT_FALSE(loaded.deviceEnabled);
  }
}

TEST_F(SettingsTest, FlagValuesAreReadAsIntegersOrElseTheKeysDefault) {
  struct Case {
    const char* value;
    bool differentBanks;  // default unchecked
    bool core14;          // default checked
  };
  // Each value is tried on one flag that is unchecked by default and one that is checked by
  // default. Any nonzero integer checks both, hexadecimal and negative ones included, and zero
  // unchecks both. Text that is no integer, an empty value or a number too large for 32 bits gives
  // each key its own default, hence false and true.
  const Case cases[] = {
      {"1", true, true},    {"2", true, true},   {"-1", true, true},
      {"0x1", true, true},  {"0", false, false}, {"0x0", false, false},
      {"yes", false, true}, {"", false, true},   {"99999999999", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("value \"") + c.value + "\"");
    // Corvella=0 and Veltra=1 repeat the state of a window as created. Without them the default
    // would select Corvella and log its handler, and the check for no events could not hold.
    WriteText(Ini(), std::string("[Options]\nCorvella=0\nVeltra=1\n") +
                         "DifferentBanks=" + c.value + "\nCore14=" + c.value + "\n");
    const FakeWindow loaded = Load();
    EXPECT_EQ(loaded.checked.at(Flag::DifferentBanks), c.differentBanks);
    EXPECT_EQ(loaded.checked.at(Flag::Core14), c.core14);
    EXPECT_TRUE(loaded.events.empty());
  }
}

TEST_F(SettingsTest, CompilerKeysRunTheHandlersOfNewlyCheckedButtons) {
  struct Case {
    const char* corvella;
    const char* veltra;
    std::vector<std::string> events;
    bool corvellaChecked;
    bool veltraChecked;
    bool deviceEnabled;
  };
  // Corvella is applied before Veltra. With both at 1, Corvella first clears Veltra, so Veltra
  // counts as newly checked and its handler runs too, leaving the device enabled. With both at 0
  // no button is left selected and no handler runs, so the device stays as it was.
  const Case cases[] = {
      {"1", "0", {"Corvella handler", "panes cleared", "device disabled"}, true, false, false},
      {"0", "1", {}, false, true, true},
      {"1",
       "1",
       {"Corvella handler", "panes cleared", "device disabled", "Veltra handler", "panes cleared",
        "device enabled"},
       false,
       true,
       true},
      {"0", "0", {}, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("Corvella=") + c.corvella + " Veltra=" + c.veltra);
    WriteText(Ini(),
              std::string("[Options]\nCorvella=") + c.corvella + "\nVeltra=" + c.veltra + "\n");
    const FakeWindow loaded = Load();
    EXPECT_EQ(loaded.events, c.events);
    EXPECT_EQ(loaded.checked.at(Flag::Corvella), c.corvellaChecked);
    EXPECT_EQ(loaded.checked.at(Flag::Veltra), c.veltraChecked);
    EXPECT_EQ(loaded.deviceEnabled, c.deviceEnabled);
    EXPECT_TRUE(loaded.checked.at(Flag::Core14)) << "the device choice is independent";
  }
}

TEST_F(SettingsTest, LastDeviceKeyThatReadsCheckedWins) {
  struct Case {
    const char* keys;
    std::vector<std::string> events;
    std::array<bool, 3> checked;  // Core14, Core14e, Core16
  };
  // The keys are applied in the order Core14, Core14e, Core16. In the second case Core14 is
  // already on by default, then Core14e and Core16 each take over in turn and log a handler.
  // Core14=0 alone switches the button off silently and leaves the group without a selection.
  const Case cases[] = {
      {"", {}, {true, false, false}},
      {"Core14e=1\nCore16=1\n",
       {"Core14e handler", "panes cleared", "Core16 handler", "panes cleared"},
       {false, false, true}},
      {"Core14=0\nCore14e=1\n", {"Core14e handler", "panes cleared"}, {false, true, false}},
      {"Core14=0\n", {}, {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Corvella checked first: the device buttons are set while disabled.
    WriteText(Ini(), std::string("[Options]\n") + c.keys);
    const FakeWindow loaded = Load();
    // The files name no compiler, so the default selects Corvella and its three events come before
    // those of the device buttons.
    std::vector<std::string> expected = LoadedDefaults().events;
    expected.insert(expected.end(), c.events.begin(), c.events.end());
    EXPECT_EQ(loaded.events, expected);
    EXPECT_EQ(loaded.checked.at(Flag::Core14), c.checked[0]);
    EXPECT_EQ(loaded.checked.at(Flag::Core14e), c.checked[1]);
    EXPECT_EQ(loaded.checked.at(Flag::Core16), c.checked[2]);
  }
}

TEST_F(SettingsTest, UnwritablePathFailsSeedingAndSavingWithItsFullPath) {
  WriteText(folder_.Path() / "plain", "not a folder");
  fs::create_directory(folder_.Path() / "folder");
  // The first path reads as missing, so the write of the seed is what fails. The second is
  // expected to fail as well, unlike a fifo or an oversized file, for which loading falls back to
  // the defaults without an error.
  const fs::path paths[] = {
      folder_.Path() / "plain" / "Expression_Gen.ini",  // the folder is a regular file
      folder_.Path() / "folder",                        // a folder sits at the path
  };
  for (const fs::path& path : paths) {
    SCOPED_TRACE(path);
    const std::string expected = "Unable to write to " + path.string();
    FakeWindow window;
    IniFile file(path);
    EXPECT_EQ(ErrorOf([&] { LoadOrSeedSettings(file, window); }), expected);
    // A failed seeding must not touch the controls, just as a successful one doesn't.
    EXPECT_EQ(window.Values(), FakeWindow().Values());
    EXPECT_EQ(ErrorOf([&] { SaveSettings(file, window); }), expected);
  }
}

TEST_F(SettingsTest, SeedingThatFailsPartWayKeepsTheKeysBeforeTheFailure) {
  // Room for the section line and the first four keys only.
  std::size_t fits = 0;
  // Steps over five line breaks and ends at the start of the sixth line. The lines take 10, 20,
  // 20, 21 and 17 bytes, so fits is 88.
  for (int line = 0; line < 5; ++line) fits = kSeededText.find('\n', fits) + 1;
  // A lowered hard limit cannot be raised again without privilege and would hit all later writes,
  // so it is set in a child. The child leaves through _exit(), which skips destructors and the
  // test framework's own work at exit.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Past the file size limit writes fail as on a full disk, for root too.
    ::signal(SIGXFSZ, SIG_IGN);
    // Two bytes beyond the last line that fits, 90 in all. The next key's line needs 17, so its
    // write can at best be partial, and those two bytes must not stay in the file.
    const rlimit limit{fits + 2, fits + 2};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    FakeWindow window;
    IniFile file(Ini());
    const std::string message = ErrorOf([&] { LoadOrSeedSettings(file, window); });
    ::_exit(message == "Unable to write to " + Ini().string() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong or no error, 3: no limit";
  // Seeding is not all or nothing: the complete lines written before the failure remain. This
  // differs from a save, which keeps the old file when it fails.
  EXPECT_EQ(ReadText(Ini()), kSeededText.substr(0, fits));
}

TEST_F(SettingsTest, FailedSaveKeepsThePreviousFileAndALaterSaveWritesAllKeys) {
  const fs::path folder = folder_.Path() / "app";
  const fs::path aside = folder_.Path() / "app.aside";
  fs::create_directory(folder);
  const fs::path path = folder / "Expression_Gen.ini";
  // The same IniFile is used for the seeding, the failing save and the later one, so it also shows
  // that a failure leaves the object usable.
  IniFile file(path.string());
  FakeWindow window;
  LoadOrSeedSettings(file, window);

  // The folder turns into a regular file while the window is open.
  fs::rename(folder, aside);
  WriteText(folder, "in the way");
  EXPECT_EQ(ErrorOf([&] { SaveSettings(file, window); }), "Unable to write to " + path.string());
  fs::remove(folder);
  fs::rename(aside, folder);
  // Read only after the real folder is back in place. The file still holds the seed, as the failed
  // save never reached it.
  EXPECT_EQ(ReadText(path), kSeededText);

  SaveSettings(file, window);
  EXPECT_EQ(ReadText(path), kInitialWindowText);
}

TEST_F(SettingsTest, KillDuringSavesLeavesOneCompleteSetOfSettingsAndNoStrayFile) {
  FakeWindow first;
  FakeWindow second = ChangedWindow();
  IniFile file(Ini());
  // One save is timed to scale the kill delay to the speed of the machine. With 100 microseconds
  // for a save, the longest delay is 4 * 100 + 200 = 600 microseconds.
  const auto start = std::chrono::steady_clock::now();
  SaveSettings(file, first);
  const auto oneSave = std::chrono::steady_clock::now() - start;
  // Kill somewhere within the next few saves.
  const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(oneSave * 4) +
                       std::chrono::microseconds(200);
  // The seed is fixed, but the upper bound comes from the measured time, so the delays may still
  // differ from run to run.
  std::mt19937 random(12345);
  std::uniform_int_distribution<long> delay(0, longest.count());
  std::size_t leftAtKill = 0;

  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipeEnds[0]);
      // Nothing may be thrown out of this block, or the child would carry on in the test framework
      // as a second copy of the test run.
      try {
        // Far more saves than fit into the delay, so that the kill and not the end of the loop
        // stops the child. Alternating between two different windows makes a mixture of old and
        // new values visible.
        for (int i = 0; i < 100000; ++i) {
          SaveSettings(file, second);
          SaveSettings(file, first);
          // Tells the parent that saving is under way, so the kill lands
          // in a save rather than before the first one.
          if (i == 0 && ::write(pipeEnds[1], "s", 1) != 1) ::_exit(2);
        }
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    ::close(pipeEnds[1]);
    char started = 0;
    // Blocks until the child has finished its first two saves. If the child ends early, read()
    // returns 0 instead of hanging, which works only because the parent has closed its own copy of
    // the write end.
    const bool saving = ::read(pipeEnds[0], &started, 1) == 1;
    ::close(pipeEnds[0]);
    ::usleep(static_cast<useconds_t>(delay(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Checked after the child has been reaped, so even a failing round leaves no process behind. A
    // child that exited by itself has no signal status and fails here.
    ASSERT_TRUE(saving && WIFSIGNALED(status)) << "the saving child failed or ended on its own";

    const std::string loaded = Load().Values();
    EXPECT_TRUE(loaded == first.Values() || loaded == second.Values())
        << "mixed or torn settings:\n"
        << ReadText(Ini());

    // A kill between naming the new file and putting it in place can leave
    // it behind for a moment; the next save clears it away.
    std::set<std::string> names = Names(folder_.Path());
    names.erase("Expression_Gen.ini");
    for (const std::string& name : names) {
      // rfind() with position 0 is a test for a prefix. A leftover has to carry the killed child's
      // process id in its name; any other file is an unexpected one.
      EXPECT_EQ(name.rfind(".Expression_Gen.ini." + std::to_string(pid) + ".", 0), 0u) << name;
    }
    leftAtKill += names.size();
    // This save runs in the parent, whose process id differs from the one in the leftover's name,
    // so clearing away must not be limited to the saver's own files.
    SaveSettings(file, first);
    EXPECT_EQ(Names(folder_.Path()), std::set<std::string>{"Expression_Gen.ini"});
  }
  // Whether a kill hits the short moment that leaves a file is chance, so the count is recorded
  // with the test results and not checked.
  RecordProperty("files_left_at_a_kill", static_cast<int>(leftAtKill));
}

TEST_F(SettingsTest, CommentWithBareCrsLoadsSavesAndLoadsBackWhatWasSaved) {
  // The CR ends the comment: the key behind it is a real one.
  const std::string handWritten = "[Options]\nOperator1Type=word\n; old note\rOperator1End=99\r";
  WriteText(Ini(), handWritten);
  const FakeWindow loaded = Load();
  EXPECT_EQ(loaded.texts.at(Param::Operand1Type), "word");
  EXPECT_EQ(loaded.texts.at(Param::End1), "99");

  FakeWindow changed = ChangedWindow();
  IniFile file(Ini());
  SaveSettings(file, changed);
  EXPECT_EQ(Load().Values(), changed.Values());
  const std::string saved = ReadText(Ini());
  // The save changes values in place and keeps the comment and each line's own ending: LF after
  // the type, a bare CR after the comment and after Operator1End. The missing keys follow behind
  // this prefix.
  EXPECT_EQ(saved.rfind("[Options]\nOperator1Type=bit\n; old note\rOperator1End=70\r", 0), 0u)
      << saved;
  // Saving the same values again must give the same bytes. If the key behind the CR were
  // overlooked on writing, it could be appended anew.
  SaveSettings(file, changed);
  EXPECT_EQ(ReadText(Ini()), saved);
}

TEST_F(SettingsTest, LoadReadsTheFileOnceSoAChangeDuringTheLoadIsNotMixedIn) {
  // Another copy saves its settings while this one loads: the first value
  // set on the window is the moment the other file takes its place.
  class RacedWindow : public FakeWindow {
   public:
    explicit RacedWindow(fs::path path) : path_(std::move(path)) {}
    void SetText(Param param, const std::string& text) override {
      if (!raced_) {
        raced_ = true;
        const fs::path other = path_.string() + ".other";
        WriteText(other, kSeededText);
        // The other file is complete before the rename puts it in place in one step, as a save by
        // a second program would.
        fs::rename(other, path_);
      }
      FakeWindow::SetText(param, text);
    }

   private:
    fs::path path_;
    bool raced_ = false;
  };
  WriteText(Ini(), kChangedWindowText);
  RacedWindow window(Ini());
  IniFile file(Ini());
  LoadOrSeedSettings(file, window);
  // The seeded text differs from ChangedWindow() in every parameter it holds, so a key read after
  // the swap would show, for example as sword turning into sbyte.
  EXPECT_EQ(window.Values(), ChangedWindow().Values());
  EXPECT_EQ(ReadText(Ini()), kSeededText) << "the other copy's file did arrive";
}

// Texts and checked states of any controls, readable in a failure message.
std::string Describe(SettingsControls& controls) {
  std::string out;
  for (std::size_t i = 0; i < kParams.size(); ++i) {
    out += std::string(kParamNames[i]) + "=" + controls.Text(kParams[i]) + "\n";
  }
  for (std::size_t i = 0; i < kFlags.size(); ++i) {
    out += std::string(kFlagNames[i]) + "=" + (controls.Checked(kFlags[i]) ? "1" : "0") + "\n";
  }
  return out;
}

TEST(ParameterValuesTest, StartAsTheWindowIsCreatedAndFollowItsRadioRules) {
  ParameterValues values;
  FakeWindow window;
  EXPECT_EQ(Describe(values), Describe(window));

  // Core16 has to switch off Core14 and Corvella has to switch off Veltra, while the last two
  // flags belong to no group and change nothing else.
  for (Flag flag : {Flag::Core16, Flag::Corvella, Flag::DifferentBanks, Flag::Ascending1}) {
    values.SetChecked(flag, true);
    window.SetChecked(flag, true);
    EXPECT_EQ(Describe(values), Describe(window)) << NameOf(flag) << " checked";
  }
  // Unchecking a radio button checks no other one.
  for (Flag flag : {Flag::Core16, Flag::Corvella, Flag::DifferentBanks}) {
    values.SetChecked(flag, false);
    window.SetChecked(flag, false);
    EXPECT_EQ(Describe(values), Describe(window)) << NameOf(flag) << " unchecked";
  }
  // Core14 and Veltra were cleared when their siblings were checked, and unchecking those siblings
  // does not bring them back, so both groups are empty now.
  EXPECT_FALSE(values.IsChecked(Flag::Core14) || values.IsChecked(Flag::Core14e) ||
               values.IsChecked(Flag::Core16) || values.IsChecked(Flag::Corvella) ||
               values.IsChecked(Flag::Veltra));
}

TEST_F(SettingsTest, ParameterValuesLoadEveryFileAsTheWindowDoes) {
  // The texts cover competing radio keys, odd flag values, section and key names in other letter
  // cases, CRLF and bare CR endings, repeated keys and sections, and a value of 3000 characters.
  // The expected result is whatever the window loads, so this pins that the two agree and not
  // which repeated key wins.
  const std::string cases[] = {
      "",
      kSeededText,
      kChangedWindowText,
      "[Options]\nCorvella=1\nVeltra=1\nCore14e=1\nCore16=1\n",
      "[Options]\nCorvella=0\nVeltra=0\nCore14=0\n",
      "[Options]\nCore14=0\nCore14e=1\nOperator1Up=0x1\nOperator2Up=yes\nDifferentBanks=-1\n",
      "[Other]\nOperator1Type=word\n[options]\r\noperator1type = dword \r\nOPERATOR2END=\r\n",
      "[Options]\nOperator1Type=word\nOperator1Type=bit\n[Other]\n[Options]\nOperator1Type=sword\n",
      "[Options]\nOperator1Type=word\n; old note\rOperator1End=99\rVeltra=1\r",
      "[Options]\nOperator2Start=" + std::string(3000, '7') + "\nCorvella=$0\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 100));
    WriteText(Ini(), text);
    ParameterValues values;
    EXPECT_EQ(LoadSettings(IniFile(Ini()), values), FileState::Loaded);
    // The file exists in every case, so this loads it and never seeds. It reads the same bytes
    // that LoadSettings() has just read into values.
    FakeWindow window = Load();
    EXPECT_EQ(Describe(values), Describe(window));
  }
}

// Everything LoadSettings can find, as a user (for the unreadable file) and in
// a child with a time limit (a special file must not make it hang).
TEST_F(SettingsTest, LoadSettingsReportsWhatItFoundAndNeverWrites) {
  using namespace std::string_literals;
  // Lets other users pass through the folder without listing it. The child running as a user needs
  // this to reach the files in app.
  fs::permissions(folder_.Path(), fs::perms(0711));
  const fs::path app = folder_.Path() / "app";
  fs::create_directory(app);
  GiveToUser(app);
  const auto file = [&](const char* name, const std::string& text) {
    WriteText(app / name, text);
    GiveToUser(app / name);
    return app / name;
  };
  WriteText(folder_.Path() / "plain", "not a folder");
  const fs::path fifo = app / "fifo.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const fs::path zero = app / "zero.ini";
  // A device that delivers bytes without end, so reading until the end of the file would never
  // finish.
  fs::create_symlink("/dev/zero", zero);
  const fs::path dangling = app / "dangling.ini";
  fs::create_symlink("nowhere.ini", dangling);
  const fs::path large = file("large.ini", "[Options]\nOperator1Type=word\n");
  // Growing the file fills it up with zero bytes to one byte beyond the limit. The valid settings
  // at its start must not be loaded.
  fs::resize_file(large, IniFile::kMaxFileBytes + 1);
  const fs::path secret = file("secret.ini", "[Options]\nOperator1Type=word\n");
  // Write permission alone, for the owner. Root reads the file regardless of these bits, so the
  // case means something only in a child that runs as a user.
  fs::permissions(secret, fs::perms(0200));

  struct Case {
    fs::path path;
    FileState state;
  };
  // Building this array also creates settings.ini, empty.ini and utf16.ini, so they exist before
  // the loop takes its first list of names. The s suffix on the UTF-16 text keeps the bytes after
  // the first zero, where a plain literal would end.
  const Case cases[] = {
      {file("settings.ini", "[Options]\nOperator1Type=word\n"), FileState::Loaded},
      {file("empty.ini", ""), FileState::Loaded},
      {app / "missing.ini", FileState::Missing},
      {dangling, FileState::Missing},
      {folder_.Path() / "plain" / "Expression_Gen.ini", FileState::Missing},
      {app, FileState::Unreadable},
      {fifo, FileState::Unreadable},
      {zero, FileState::Unreadable},
      {large, FileState::Unreadable},
      {file("utf16.ini", "\xFF\xFE[\0O\0p\0t\0i\0o\0n\0s\0]\0\n\0"s), FileState::Unreadable},
      {secret, FileState::Unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::set<std::string> before = Names(app);
    const int code = ExitCodeAsUser(
        [&] {
          ParameterValues values;
          const FileState state = LoadSettings(IniFile(c.path), values);
          if (state != c.state) return 1;
          // Only a loaded file sets the controls: the empty one to the defaults.
          FakeWindow expected;
          // For the other states the controls must still be as created. For settings.ini the
          // single key is then laid over the defaults, so word replaces sbyte.
          if (state == FileState::Loaded) LoadDefaultSettings(expected);
          if (c.path.filename() == "settings.ini") expected.texts[Param::Operand1Type] = "word";
          return Describe(values) == Describe(expected) ? 0 : 2;
        },
        5);
    EXPECT_EQ(code, 0) << "1: another state, 2: other values, -1: hung, 97: no user";
    // The same names as before: a missing file is not seeded by LoadSettings(), and no helper file
    // is left behind.
    EXPECT_EQ(Names(app), before);
  }
  // symlink_status() looks at the entry itself, so a regular file put in the fifo's place would be
  // noticed.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
}

TEST_F(SettingsTest, UnreadableFileLoadsTheDefaultsAndIsNeverReplaced) {
  const fs::path fifo = folder_.Path() / "fifo.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const fs::path large = folder_.Path() / "large.ini";
  // Begins with settings that differ from the defaults, so loading any part of the oversized file
  // would show in the comparison below.
  WriteText(large, kChangedWindowText);
  fs::resize_file(large, IniFile::kMaxFileBytes + 1);
  for (const fs::path& path : {fifo, large}) {
    SCOPED_TRACE(path);
    // Opening a fifo that nobody writes to can block, so the work is done in a child that is given
    // five seconds.
    const int code = ExitCodeOfChild(
        [&] {
          FakeWindow window;
          IniFile file(path);
          if (ErrorOf([&] { LoadOrSeedSettings(file, window); }) != "(no error)") return 1;
          // The load defaults are expected here, with sbyte and Corvella, and not the window as
          // created that a missing file leaves.
          const FakeWindow expected = LoadedDefaults();
          if (window.Values() != expected.Values() || window.events != expected.events) return 2;
          const std::string error = ErrorOf([&] { SaveSettings(file, window); });
          // Saving has to fail as well, since replacing a file whose contents could not be read
          // would lose them.
          return error == "Unable to write to " + path.string() ? 0 : 3;
        },
        5);
    EXPECT_EQ(code, 0) << "1: load failed, 2: not the defaults, 3: saved, -1: hung";
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_EQ(fs::file_size(large), IniFile::kMaxFileBytes + 1);
}

}  // namespace
}  // namespace exprgen
