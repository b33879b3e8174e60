// The settings file's place: beside a portable copy, in the user's
// configuration folder for an installed one (see settings_location.h).
#include "settings/settings_location.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#ifndef EXPRGEN_INSTALL_BINDIR
#define EXPRGEN_INSTALL_BINDIR "/usr/local/bin"
#endif
#ifndef EXPRGEN_PACKAGE_BINDIR
#define EXPRGEN_PACKAGE_BINDIR "/usr/bin"
#endif

namespace exprgen {
namespace {

namespace fs = std::filesystem;

// An empty string fails the same test as a relative one, since its first character is the
// terminator.
std::optional<fs::path> Absolute(const char* value) {
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

// Gives an empty path when the account has no entry or the entry does not fit the buffer. The
// found strings lie in that buffer, so the path is copied out of it before the return.
fs::path AccountHome() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return {};
  }
  return Absolute(found->pw_dir).value_or(fs::path());
}

fs::path ExecutableFolder() {
  std::error_code error;
  fs::path folder = fs::read_symlink("/proc/self/exe", error).parent_path();
  if (error) {
    // Without /proc there is no reliable way to find the executable; the
    // working folder is the next best place.
    folder = fs::current_path(error);
  }
  return folder;
}

// A new file needs both write and search permission on the folder. AT_EACCESS tests the effective
// ids, the ones a later open is judged by.
bool MayCreateFilesIn(const fs::path& folder) {
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool IsInstallFolder(const fs::path& folder, const std::vector<fs::path>& installFolders) {
  for (const fs::path& installed : installFolders) {
    std::error_code error;
    // The kernel reports the running program's folder with its links resolved, so the install
    // folder is resolved too; a folder reached through a link would not match otherwise.
    const fs::path canonical = fs::weakly_canonical(installed, error);
    if (!error && canonical == folder) return true;
  }
  return false;
}

}  // namespace

fs::path AppConfigFolder(const char* xdgConfigHome, const char* home) {
  std::optional<fs::path> base = Absolute(xdgConfigHome);
  if (!base) {
    fs::path homeFolder = Absolute(home).value_or(AccountHome());
    if (homeFolder.empty()) return {};
    base = homeFolder / ".config";
  }
  return *base / kProgramName;
}

fs::path SettingsPathFor(const fs::path& exeFolder, const fs::path& appConfigFolder,
                         const std::vector<fs::path>& installFolders) {
  const fs::path beside = exeFolder / kSettingsFileName;
  struct stat info {};
  // lstat does not follow links, so even a dangling link beside the program counts as its settings
  // file.
  if (::lstat(beside.c_str(), &info) == 0) return beside;
  if (appConfigFolder.empty() ||
      (MayCreateFilesIn(exeFolder) && !IsInstallFolder(exeFolder, installFolders))) {
    return beside;
  }
  return appConfigFolder / kSettingsFileName;
}

std::string SettingsPath() {
  return SettingsPathFor(ExecutableFolder(),
                         AppConfigFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
                         {EXPRGEN_INSTALL_BINDIR, EXPRGEN_PACKAGE_BINDIR})
      .string();
}

void MakeSettingsFolder(const fs::path& settingsPath) {
  fs::path folder;
  // mkdir makes one level at a time, so the walk starts at the top; EEXIST is the usual answer for
  // the upper folders.
  for (const fs::path& part : settingsPath.parent_path()) {
    folder /= part;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

}  // namespace exprgen
