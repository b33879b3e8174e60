/*
 * Sets up file-system state for tests and reads back what a run leaves there. Folders and the
 * kernel's link setting are tied to object lifetimes, so destructors undo what constructors
 * changed. Reads report no failure: a missing file gives empty text, which LockHolder turns into
 * 0.
 */
#include "tests/support/temp_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "generator/error.h"

namespace exprgen::support {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "exprgen_test.XXXXXX").string();
  // mkdtemp replaces the X's in place, so path_ must be taken from pattern afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

StickyFolder::StickyFolder() {
  fs::permissions(Path(), fs::perms::all | fs::perms::sticky_bit);
}

namespace {

constexpr const char* kProtectedSymlinks = "/proc/sys/fs/protected_symlinks";

}  // namespace

LinkProtection::LinkProtection() {
  std::string setting;
  std::ifstream(kProtectedSymlinks) >> setting;
  active_ = setting == "1";
  if (!active_ && !setting.empty() && ::geteuid() == 0) {
    std::ofstream(kProtectedSymlinks) << "1\n";
    // Reading back shows whether the write took effect; only then does the destructor write 0.
    std::ifstream(kProtectedSymlinks) >> setting;
    active_ = turnedOn_ = setting == "1";
  }
}

LinkProtection::~LinkProtection() {
  if (turnedOn_) std::ofstream(kProtectedSymlinks) << "0\n";
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t LockHolder(const fs::path& folder) {
  const std::string text = ReadText(folder / ".exprgen.lock");
  pid_t pid = 0;
  for (const char c : text) {
    // Parsing ends at the first non-digit, so "412\n" gives 412.
    if (c < '0' || c > '9') break;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const AppError& error) {
    return error.what();
  }
  return "(no error)";
}

}  // namespace exprgen::support
