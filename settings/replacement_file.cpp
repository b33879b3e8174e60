/*
 * Replaces a file by writing a temporary one in the target's folder and renaming it over the
 * target, so a reader finds the old content or the new. WriteFileWhole resolves links, checks the
 * old file, then runs Create, Write and Commit in that order, stopping at the first failure with
 * the reason in errno. The object's descriptor and temporary name record what its destructor must
 * still clean up. Temporaries left by killed processes are found by the pid in their names.
 */
#include "replacement_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <random>
#include <system_error>
#include <utility>

namespace exprgen {
namespace {

namespace fs = std::filesystem;

// ".<name>.<pid>.<random>" beside the target; the pid tells a later writer
// whether this one is still running.
std::string TempPrefix(const fs::path& target) { return "." + target.filename().string() + "."; }

// For "a/b.ini" and pid 1234 this gives "a/.b.ini.1234." and up to nine digits. Staying in the
// target's folder lets the rename work, as it cannot cross file systems.
fs::path TempName(const fs::path& target) {
  static std::mt19937_64 random{std::random_device{}()};
  return FolderOf(target) / (TempPrefix(target) + std::to_string(::getpid()) + "." +
                             std::to_string(random() % 1000000000u));
}

// Files with no name need /proc to be given one.
bool CanNameUnnamedFiles() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

}  // namespace

fs::path FolderOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// A dangling link yields the missing file it points to, so that file gets created and the link
// stays. A loop ends after 40 hops with a link still in hand.
fs::path FinalTarget(const fs::path& path) {
  fs::path current = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code notALink;
    const fs::path next = fs::read_symlink(current, notALink);
    if (notALink) break;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current;
}

ReplacementFile::ReplacementFile(fs::path target) : target_(std::move(target)) {}

ReplacementFile::~ReplacementFile() {
  const int error = errno;  // the caller may still report the failure
  if (fd_ >= 0) ::close(fd_);
  // The name is set only between the temporary's naming and its rename, so a failed write leaves
  // nothing behind.
  if (!name_.empty()) ::unlink(name_.c_str());
  errno = error;
}

bool ReplacementFile::Create() {
  if (CanNameUnnamedFiles()) {
    fd_ = ::open(FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // The name stays empty here, which tells Commit to link the file first.
    if (fd_ >= 0) return true;
    // Other errors than "not supported here" are the folder's answer.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path name = TempName(target_);
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      name_ = name.string();
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool ReplacementFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      // A write of zero bytes sets no errno, yet callers report from it.
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ReplacementFile::Commit() {
  // A full disk or a failing device may show only here.
  if (::fsync(fd_) != 0) return false;
  if (name_.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; name_.empty(); ++attempt) {
      const fs::path name = TempName(target_);
      // linkat never replaces an existing file, so the data gets a temporary name first and the
      // rename does the replacing.
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        name_ = name.string();
      } else if (errno != EEXIST || attempt == 100) {
        return false;
      }
    }
  }
  // Given up before closing, so the destructor cannot close the same number twice.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return false;
  if (::rename(name_.c_str(), target_.c_str()) != 0) return false;
  name_.clear();
  // Syncing the folder makes the rename itself last; the new file is already in place, so a
  // failure here is not reported.
  const int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

bool WriteFileWhole(const fs::path& path, std::string_view bytes) {
  const fs::path target = FinalTarget(path);
  struct stat old {};
  const bool replacing = ::stat(target.c_str(), &old) == 0;
  if (replacing) {
    if (!S_ISREG(old.st_mode)) {
      errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
      return false;
    }
    // The file's own permission decides, not the folder's.
    if (::access(target.c_str(), W_OK) != 0) return false;
  } else if (errno != ENOENT) {
    return false;
  }
  ReplacementFile file(target);
  // The old mode is set before the rename, so the target never appears with the default one.
  return file.Create() && (!replacing || ::fchmod(file.Fd(), old.st_mode & 07777) == 0) &&
         file.Write(bytes) && file.Commit();
}

void RemoveStaleTemporaries(const fs::path& target) {
  const std::string prefix = TempPrefix(target);
  std::error_code error;
  for (fs::directory_iterator it(FolderOf(target), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    const std::size_t dot = rest.find('.');
    if (dot == rest.npos || dot + 1 == rest.size()) continue;
    const std::string_view random = rest.substr(dot + 1);
    if (random.find_first_not_of("0123456789") != random.npos) continue;
    pid_t pid = 0;
    // For target "b.ini", ".b.ini.1234.567" leaves "1234.567": the dot is at 4 and the pid is
    // 1234.
    const auto [last, parsed] = std::from_chars(rest.data(), rest.data() + dot, pid);
    if (parsed != std::errc() || last != rest.data() + dot || pid <= 0 || pid == ::getpid()) {
      continue;
    }
    std::error_code ignored;
    if (!fs::is_regular_file(fs::symlink_status(it->path(), ignored))) continue;
    // Signal 0 only probes. Another user's live process gives EPERM, not ESRCH, so its file stays.
    if (::kill(pid, 0) != 0 && errno == ESRCH) fs::remove(it->path(), ignored);
  }
}

}  // namespace exprgen
