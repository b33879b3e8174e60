#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace exprgen::support {

// A fresh folder for one test, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A folder that anyone may write in, with the sticky bit, as /tmp is.
class StickyFolder : public TempFolder {
 public:
  StickyFolder();
};

// The kernel's protection of links in sticky world-writable folders: a link
// there is followed only by its owner or the folder's.  Distributions turn it
// on at boot; a machine started without systemd may leave it off, and then,
// when the tests run as root, it is on for this object's life.
class LinkProtection {
 public:
  LinkProtection();
  ~LinkProtection();
  LinkProtection(const LinkProtection&) = delete;
  LinkProtection& operator=(const LinkProtection&) = delete;

  bool Active() const { return active_; }

 private:
  bool active_ = false;
  bool turnedOn_ = false;
};

void WriteText(const std::filesystem::path& path, const std::string& text);
std::string ReadText(const std::filesystem::path& path);

// The process that holds a run's or a campaign's folder, as its lock file
// names it; 0 when none is named.
pid_t LockHolder(const std::filesystem::path& folder);

// The message of the AppError that action throws, or "(no error)".
std::string ErrorOf(const std::function<void()>& action);

}  // namespace exprgen::support
