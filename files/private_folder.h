#pragma once

// A folder a run writes many files into (a run's work folder, a campaign's):
// only its user may change what its names lead to, and one run at a time
// works in it.
//
// Another user who may write to the folder, or to a folder above it that
// does not protect its entries (no sticky bit), could plant a link under a
// name the run is about to write, or swap the programs it builds: such a
// folder is refused before anything is written.  The lock is an flock on a
// file in the folder, so it goes with its holder however that ends, and
// the file names the holder for the next one to say who it is.

#include <filesystem>
#include <string>

namespace exprgen::files {

// Makes the folder and the folders above it that are missing, none of them
// open to others' writes whatever the umask; an existing one is left as it
// is.  Returns 0, or the errno of the step that failed (ENOTDIR for a file
// in the way).
int MakeFolders(const std::filesystem::path& folder);

// Why another user could change what the folder's names lead to, or "" when
// only this user (and root) can: "others may write to it (mode 0777)".
// Checks the folder and every folder above it.
std::string WhyNotPrivate(const std::filesystem::path& folder);

// The lock file's name in a locked folder.
inline constexpr const char* kLockFileName = ".exprgen.lock";

class FolderLock {
 public:
  // Takes the folder's lock for as long as the object lives, or throws
  // AppError "<folder> is in use by process 1234 (exprgen campaign --keep
  // night)" when another process holds it.
  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace exprgen::files
