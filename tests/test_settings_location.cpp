// Where the settings file goes for each kind of copy of the program, and the
// user's configuration folder worked out without Qt against Qt's own answer.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_location.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_files.h"

namespace exprgen {
namespace {

namespace fs = std::filesystem;

using support::ExitCodeAsUser;
using support::GiveToUser;
using support::TempFolder;
using support::WriteText;

// Sets or unsets one environment variable for a scope.
class ScopedVariable {
 public:
  // Pass null to unset the variable and "" to set it to an empty text; the cases below tell the
  // two apart. Only the name's pointer is kept, so the name must outlive the object, as a string
  // literal does.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // Copied before the change, since the text getenv points at may not survive the setenv or
    // unsetenv that follows.
    if (const char* old = ::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  // Empty when the variable was not set before, so that the destructor unsets it again instead of
  // leaving it set to "".
  std::optional<std::string> old_;
};

// Looked up by the effective user's id in the account database, so the answer does not depend on
// HOME.
fs::path AccountHome() {
  return ::getpwuid(::geteuid())->pw_dir;
}

// exprgen has no Qt: its folder must be the one the window's Qt would name.
TEST(AppConfigFolder, IsQtsAppConfigLocationForTheProgramsName) {
  // Qt builds this location from the organization's and the program's names; with the first empty,
  // only the program's name follows the configuration folder.
  QCoreApplication::setOrganizationName(QString());
  QCoreApplication::setApplicationName(
      QString::fromLatin1(kProgramName.data(), kProgramName.size()));
  struct Case {
    const char* xdgConfigHome;  // nullptr: not set
    const char* home;
  };
  const Case cases[] = {
      {"/srv/config", "/home/u"},   {"/srv/config/", "/home/u"},
      {"//srv//config", "/home/u"}, {"", "/home/u"},
      {nullptr, "/home/u"},         {nullptr, "/home/u/"},
  };
  for (const Case& c : cases) {
    // Qt reads the environment itself, so both variables must hold their values until the
    // comparison is done; they are put back at the end of each pass.
    const ScopedVariable xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
    const ScopedVariable home("HOME", c.home);
    const fs::path qt =
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toStdString();
    // Compared in normal form, so doubled slashes as in "//srv//config" do not count as a
    // difference between the two answers.
    EXPECT_EQ(AppConfigFolder(::getenv("XDG_CONFIG_HOME"), ::getenv("HOME")).lexically_normal(),
              qt.lexically_normal())
        << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)") << " " << c.home;
  }
}

// Where Qt would take a relative folder (one that moves with the working
// folder) or the root folder for a missing home, the file stays in the home.
TEST(AppConfigFolder, IgnoresRelativeFoldersAndFindsAMissingHomeInTheAccount) {
  struct Case {
    const char* xdgConfigHome;
    const char* home;
    fs::path expected;
  };
  // The first row has a usable home, so only the relative "config" is passed over; the last has a
  // relative home, which counts as missing just as null and "" do.
  const Case cases[] = {
      {"config", "/home/u", "/home/u/.config/expression-generator"},
      {"./config", nullptr, AccountHome() / ".config/expression-generator"},
      {nullptr, nullptr, AccountHome() / ".config/expression-generator"},
      {nullptr, "", AccountHome() / ".config/expression-generator"},
      {nullptr, "home/u", AccountHome() / ".config/expression-generator"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AppConfigFolder(c.xdgConfigHome, c.home), c.expected)
        << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

// Decided as an ordinary user, since root may write any folder.
TEST(SettingsPathFor, PortableCopiesKeepTheFileBesideTheProgramInstalledOnesInTheConfigFolder) {
  TempFolder temp;
  // Search permission alone lets the ordinary user reach the program's folder by its path without
  // being able to list the folder above it.
  fs::permissions(temp.Path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // canonical needs a path that exists, so it is applied to the temporary folder and "program",
  // made only in the loop, is added afterwards.
  const fs::path program = fs::canonical(temp.Path()) / "program";
  const fs::path config = temp.Path() / "home/.config/expression-generator";
  struct Case {
    const char* copy;
    bool fileThere;
    bool folderWritable;
    bool installFolder;
    bool homeKnown;
    bool beside;
  };
  // A file already there wins over both a folder without write permission and an install folder.
  // Without one, either of these sends the file to the configuration folder, unless no home is
  // known.
  const Case cases[] = {
      {"in a folder it may write", false, true, false, true, true},
      {"in a folder it may not write", false, false, false, true, false},
      {"in a folder it may not write, with the file there", true, false, false, true, true},
      {"installed, in a folder it may write (root's /usr/bin)", false, true, true, true, false},
      {"installed, with the file there", true, true, true, true, true},
      {"in a folder it may not write, with no home", false, false, false, false, true},
  };
  for (const Case& c : cases) {
    // Each pass starts from a new folder, so neither the file nor the mode of the case before
    // carries over.
    fs::remove_all(program);
    fs::create_directory(program);
    // Written before the folder changes hands and may lose its write permission.
    if (c.fileThere) WriteText(program / "Expression_Gen.ini", "");
    GiveToUser(program);
    fs::permissions(program, c.folderWritable ? fs::perms(0755) : fs::perms(0555));
    const fs::path appConfig = c.homeKnown ? config : fs::path();
    const std::vector<fs::path> installFolders = c.installFolder
                                                     ? std::vector<fs::path>{"/usr/bin", program}
                                                     : std::vector<fs::path>{"/usr/bin"};
    const fs::path expected = (c.beside ? program : config) / "Expression_Gen.ini";
    // Only an exit code comes back from the call, so the paths are compared inside it, with 0 for
    // a match.
    EXPECT_EQ(ExitCodeAsUser([&] {
                return SettingsPathFor(program, appConfig, installFolders) == expected ? 0 : 1;
              }),
              0)
        << c.copy << ": expected " << expected;
    // Gives the owner write permission again, without which a file inside could not be removed by
    // anyone but root.
    fs::permissions(program, fs::perms(0755));
  }
}

TEST(MakeSettingsFolder, MakesTheMissingFoldersOpenToTheirOwnerOnlyAndNoFile) {
  TempFolder temp;
  const fs::path home = temp.Path() / "home";
  fs::create_directory(home);
  fs::permissions(home, fs::perms(0755));
  const fs::path file = home / ".config/expression-generator/Expression_Gen.ini";

  MakeSettingsFolder(file);
  // The home was there before the call, so its mode must stay as it was; only the two folders that
  // were missing get 0700.
  EXPECT_EQ(fs::status(home).permissions(), fs::perms(0755));
  EXPECT_EQ(fs::status(home / ".config").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(file));

  MakeSettingsFolder(file);  // all there already
  EXPECT_TRUE(fs::is_directory(file.parent_path()));
}

}  // namespace
}  // namespace exprgen
