/*
 * Makes a folder, judges who else could change it, and keeps it for one process. MakeFolders and
 * WhyNotPrivate hand back their failures as values, while FolderLock throws. The lock lives in one
 * descriptor that moves between objects but is never copied; the text in the lock file serves
 * messages only and decides nothing.
 */
#include "files/private_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "generator/error.h"

namespace exprgen::files {
namespace {

namespace fs = std::filesystem;

// What a lock file holds of its holder's command line, at most.
constexpr std::size_t kHolderBytes = 400;

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Root counts as well, since no mode bits would keep it out.
bool Trusted(uid_t owner) {
  return owner == ::geteuid() || owner == 0;
}

// "1234 exprgen campaign --keep night": the process and its words.
std::string HolderText() {
  std::string words;
  const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[kHolderBytes];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    // The kernel ends each word with a NUL byte, which becomes a space here. A failed read gives
    // -1 and the loop does nothing.
    for (ssize_t i = 0; i < n; ++i) words.push_back(buffer[i] == '\0' ? ' ' : buffer[i]);
    while (!words.empty() && words.back() == ' ') words.pop_back();
  }
  return std::to_string(::getpid()) + (words.empty() ? "" : " " + words);
}

}  // namespace

int MakeFolders(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return 0;
  const fs::path above = folder.parent_path();
  // The recursion ends at an empty parent, as "work" has, or at the root, which is its own parent.
  if (!above.empty() && above != folder) {
    if (const int failed = MakeFolders(above)) return failed;
  }
  // EEXIST is no failure, as another process may have made the folder since the check; the last
  // line then tells a folder from a file. The umask can only take bits away from 0755.
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  return fs::is_directory(folder, error) ? 0 : ENOTDIR;
}

std::string WhyNotPrivate(const fs::path& folder) {
  std::error_code error;
  // Links are resolved first, so the walk below goes through the folders that really hold this one
  // and ends at the root.
  const fs::path real = fs::canonical(folder, error);
  if (error) return error.message();
  struct stat info {};
  if (::stat(real.c_str(), &info) != 0) return std::strerror(errno);
  if (info.st_uid != ::geteuid())
    return "it belongs to another user (user " + std::to_string(info.st_uid) + ")";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return "others may write to it (mode " + ModeText(info.st_mode) + ")";
  // A folder above it whose entries others may replace could replace it.
  for (fs::path above = real.parent_path();; above = above.parent_path()) {
    if (::stat(above.c_str(), &info) != 0) return std::strerror(errno);
    if (!Trusted(info.st_uid)) {
      return above.string() + " above it belongs to another user (user " +
             std::to_string(info.st_uid) + ")";
    }
    // A folder above with mode 1777, as /tmp usually has, passes: its sticky bit keeps others from
    // renaming or removing entries they don't own. Mode 0777 is refused.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
      return "others may replace it: " + above.string() + " above it is open to them (mode " +
             ModeText(info.st_mode) + ", no sticky bit)";
    }
    if (above == above.root_path()) break;
  }
  return {};
}

FolderLock::FolderLock(const fs::path& folder) {
  const fs::path path = folder / kLockFileName;
  const auto fail = [&](const std::string& why) {
    throw FileSystemError("Unable to use " + folder.string() + ": " + why);
  };
  // O_NOFOLLOW makes the open fail on a link under this name. The file isn't truncated here,
  // because it may still name a holder.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd_ < 0) fail(std::string("its lock file: ") + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    fail("its lock file " + path.string() + " is no regular file");
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, as the pread and close below may change errno.
    const int error = errno;
    std::string holder;
    char buffer[kHolderBytes + 32];
    const ssize_t n = ::pread(fd_, buffer, sizeof buffer, 0);
    if (n > 0) holder.assign(buffer, static_cast<std::size_t>(n));
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
    ::close(fd_);
    fd_ = -1;
    if (error != EWOULDBLOCK) fail(std::string("its lock file: ") + std::strerror(error));
    // "1234 exprgen campaign" is split at its first space into the process and its words; without
    // a space only the process is shown.
    const std::size_t space = holder.find(' ');
    if (holder.empty()) fail("another run is working in it");
    fail("it is in use by process " + holder.substr(0, space) +
         (space == std::string::npos ? "" : " (" + holder.substr(space + 1) + ")") +
         "; one run at a time works in a folder");
  }
  // Who holds it, for the next one to name; a failure here costs only that.
  const std::string holder = HolderText() + "\n";
  // Done only once the lock is held. Emptying the file first keeps the tail of a longer earlier
  // text from staying behind.
  if (::ftruncate(fd_, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd_, holder.data(), holder.size(), 0);
  }
}

FolderLock::~FolderLock() {
  // Closing releases the lock unless a forked copy of the descriptor is still open. The file
  // itself stays in the folder.
  if (fd_ >= 0) ::close(fd_);
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

}  // namespace exprgen::files
