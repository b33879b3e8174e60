#include "files/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "generator/error.h"

namespace exprgen::files {
namespace {

namespace fs = std::filesystem;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string SelfFd(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// Files with no name, and descriptors opened anew, need /proc.
bool HaveProc() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

// ".<name>.<pid>.<random>" beside the file; the pid tells a later writer
// whether this one is still running.
std::string TempPrefix(const std::string& name) {
  return "." + name + ".";
}

std::string TempName(const std::string& name) {
  static std::mt19937_64 random{std::random_device{}()};
  return TempPrefix(name) + std::to_string(::getpid()) + "." +
         std::to_string(random() % 1000000000u);
}

// Removes the temporaries that writers killed between naming and renaming
// (or, where files cannot be made without a name, while writing) left in the
// folder; only those whose writing process is gone.
void RemoveStaleTemporaries(int folderFd, const std::string& name) {
  const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;  // a folder that cannot be listed keeps them
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    ::close(listFd);
    return;
  }
  const std::string prefix = TempPrefix(name);
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entryName = entry->d_name;
    if (!entryName.starts_with(prefix)) continue;
    const std::string_view rest = entryName.substr(prefix.size());
    const std::size_t dot = rest.find('.');
    if (dot == rest.npos || dot + 1 == rest.size()) continue;
    if (rest.substr(dot + 1).find_first_not_of("0123456789") != rest.npos) continue;
    pid_t pid = 0;
    const auto [last, parsed] = std::from_chars(rest.data(), rest.data() + dot, pid);
    if (parsed != std::errc() || last != rest.data() + dot || pid <= 0 || pid == ::getpid()) {
      continue;
    }
    struct stat info {};
    if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    if (::kill(pid, 0) != 0 && errno == ESRCH) stale.emplace_back(entryName);
  }
  ::closedir(dir);
  for (const std::string& file : stale) ::unlinkat(folderFd, file.c_str(), 0);
}

// A new file without a name, for reading and writing, in the folder.
int UnnamedFileIn(int folderFd) {
  return ::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

bool NotSupportedHere(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

fs::path FolderOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

ReplacementFile::ReplacementFile(fs::path path, LastName last)
    : path_(std::move(path)), last_(last) {}

void ReplacementFile::Close(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

ReplacementFile::~ReplacementFile() {
  const int error = errno;  // the caller may still report the failure
  Close(fd_);
  if (!tempName_.empty()) ::unlinkat(folderFd_, tempName_.c_str(), 0);
  if (created_ && folderFd_ >= 0) {
    // The file made for a dangling link goes again, if it is still the
    // empty one that was made.
    struct stat entry {};
    if (::fstatat(folderFd_, name_.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(entry, old_) && entry.st_size == 0) {
      ::unlinkat(folderFd_, name_.c_str(), 0);
    }
  }
  Close(writeFd_);
  Close(reachedFd_);
  Close(folderFd_);
  errno = error;
}

bool ReplacementFile::Open() {
  if (path_.empty()) {
    errno = ENOENT;
    return false;
  }
  if (last_ == LastName::Replace) {
    // Whatever the name holds now is replaced, never opened.
    reached_ = Reached::Nothing;
    name_ = path_.filename().string();
    folderFd_ = ::open(FolderOf(path_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return folderFd_ >= 0;
  }
  reachedFd_ = ::open(path_.c_str(), O_PATH | O_CLOEXEC);
  bool viaLink = false;
  if (reachedFd_ < 0) {
    if (errno != ENOENT) return false;
    struct stat entry {};
    if (::lstat(path_.c_str(), &entry) != 0) {
      if (errno != ENOENT) return false;
      // Nothing there yet: the new file goes into the path's folder.
      reached_ = Reached::Nothing;
      name_ = path_.filename().string();
      folderFd_ = ::open(FolderOf(path_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      return folderFd_ >= 0;
    }
    if (!S_ISLNK(entry.st_mode)) {
      errno = ENOENT;  // it went while we looked
      return false;
    }
    // A link to a file that is not there: the kernel makes the file where the
    // link points, as a shell's redirection would, under its rules for links.
    writeFd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (writeFd_ < 0) return false;
    reachedFd_ = ::fcntl(writeFd_, F_DUPFD_CLOEXEC, 0);
    if (reachedFd_ < 0) return false;
    created_ = true;
    viaLink = true;
  }
  if (::fstat(reachedFd_, &old_) != 0) return false;
  if (S_ISDIR(old_.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!S_ISREG(old_.st_mode)) {
    reached_ = Reached::OtherFile;
    return true;
  }
  reached_ = Reached::RegularFile;
  if (writeFd_ < 0) {
    // Opening it for writing (which changes nothing yet) is the one honest
    // test of the file's own permission.
    writeFd_ = HaveProc() ? ::open(SelfFd(reachedFd_).c_str(),
                                   O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)
                          : ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (writeFd_ < 0) return false;
    struct stat written {};
    if (::fstat(writeFd_, &written) != 0 || !SameFile(written, old_)) {
      errno = ESTALE;  // without /proc the path led elsewhere the second time
      return false;
    }
    struct stat entry {};
    viaLink = ::lstat(path_.c_str(), &entry) != 0 || !SameFile(entry, old_);
  }
  // Without the folder the file can still be written in place.
  if (!FindFolder(viaLink)) Close(folderFd_);
  return true;
}

bool ReplacementFile::FindFolder(bool viaLink) {
  fs::path folder = FolderOf(path_);
  fs::path name = path_.filename();
  if (viaLink) {
    // Where the kernel's open ended up, as it recorded it.
    if (!HaveProc()) return false;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(SelfFd(reachedFd_).c_str(), target, sizeof target);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target) || target[0] != '/') return false;
    const fs::path reached(std::string(target, static_cast<std::size_t>(n)));
    folder = reached.parent_path();
    name = reached.filename();
  }
  folderFd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  name_ = name.string();
  // The name must still lead to the very file the open reached.
  struct stat entry {};
  return folderFd_ >= 0 && !name_.empty() &&
         ::fstatat(folderFd_, name_.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(entry, old_);
}

bool ReplacementFile::ReadExisting(std::string& bytes, std::size_t maxBytes) const {
  bytes.clear();
  if (reached_ != Reached::RegularFile) {
    errno = EINVAL;
    return false;
  }
  const int fd = HaveProc() ? ::open(SelfFd(reachedFd_).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC)
                            : ::open(path_.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool done = ::fstat(fd, &info) == 0 && SameFile(info, old_);
  if (done && static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    errno = EFBIG;
    done = false;
  }
  if (done) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (done) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      if (bytes.size() > maxBytes) {
        errno = EFBIG;  // it grew while read
        done = false;
      }
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      done = false;
    }
  }
  const int error = errno;
  ::close(fd);
  errno = error;
  return done;
}

int ReplacementFile::OpenOther() const {
  if (reached_ != Reached::OtherFile) {
    errno = EINVAL;
    return -1;
  }
  if (!HaveProc()) return ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  return ::open(SelfFd(reachedFd_).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

bool ReplacementFile::KeepsOwnerAndMode() {
  if ((old_.st_uid != ::geteuid() || old_.st_gid != ::getegid()) &&
      ::fchown(fd_, old_.st_uid, old_.st_gid) != 0) {
    return false;  // another user's file keeps its owner
  }
  return ::fchmod(fd_, old_.st_mode & 07777) == 0;
}

bool ReplacementFile::Begin() {
  if (reached_ == Reached::OtherFile) {
    errno = EINVAL;
    return false;
  }
  // A file with other names stays the one file they all name.
  inPlace_ = reached_ == Reached::RegularFile && (old_.st_nlink > 1 || folderFd_ < 0);
  if (!inPlace_) {
    fd_ = HaveProc() ? UnnamedFileIn(folderFd_) : -1;
    if (fd_ < 0 && (!HaveProc() || NotSupportedHere(errno))) {
      for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const std::string name = TempName(name_);
        fd_ = ::openat(folderFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) tempName_ = name;
        if (fd_ < 0 && errno != EEXIST) break;
      }
    }
    if (fd_ < 0) {
      // A folder that takes no new file: a file this user may write is
      // written in place, as a shell's redirection would.
      const bool refused = errno == EACCES || errno == EPERM || errno == EROFS;
      if (reached_ == Reached::Nothing || !refused) return false;
      inPlace_ = true;
    } else if (reached_ == Reached::Nothing || KeepsOwnerAndMode()) {
      return true;
    } else {
      // A new file could not have the old one's owner and mode: this one
      // waits, nameless, for its bytes to be copied over the old file.
      inPlace_ = true;
      if (!tempName_.empty()) {
        ::unlinkat(folderFd_, tempName_.c_str(), 0);
        tempName_.clear();
      }
      return true;
    }
  }
  // In place: the new content waits beside the file when the folder takes
  // it, else in the temporary folder; it never has a name.
  if (folderFd_ >= 0) fd_ = UnnamedFileIn(folderFd_);
  std::error_code noTemp;
  const fs::path tempFolder = fs::temp_directory_path(noTemp);
  if (fd_ < 0 && !noTemp) {
    const int temp = ::open(tempFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (temp >= 0) {
      fd_ = UnnamedFileIn(temp);
      if (fd_ < 0 && NotSupportedHere(errno)) {
        std::string pattern = (tempFolder / "exprgen.XXXXXX").string();
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ >= 0) ::unlink(pattern.c_str());
      }
      ::close(temp);
    }
  }
  return fd_ >= 0;
}

bool ReplacementFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ReplacementFile::Commit() {
  return inPlace_ ? CommitInPlace() : CommitWhole();
}

bool ReplacementFile::CommitWhole() {
  // A full disk or a failing device may show only here.
  if (::fsync(fd_) != 0) return false;
  RemoveStaleTemporaries(folderFd_, name_);
  for (int attempt = 0; tempName_.empty(); ++attempt) {
    const std::string name = TempName(name_);
    if (::linkat(AT_FDCWD, SelfFd(fd_).c_str(), folderFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      tempName_ = name;
    } else if (errno != EEXIST || attempt == 100) {
      return false;
    }
  }
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return false;
  if (::renameat(folderFd_, tempName_.c_str(), folderFd_, name_.c_str()) != 0) return false;
  tempName_.clear();
  created_ = false;
  // The folder's sync makes the rename last; its failure fails nothing, the
  // content is safe.
  const int folder = ::openat(folderFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

bool ReplacementFile::CommitInPlace() {
  struct stat content {};
  if (::fstat(fd_, &content) != 0) return false;
  const off_t size = content.st_size;
  if (size > 0 && ::fallocate(writeFd_, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    return false;
  }
  std::vector<char> buffer(std::size_t{1} << 20);
  for (off_t at = 0; at < size;) {
    const ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      return false;
    }
    for (ssize_t put = 0; put < got;) {
      const ssize_t n =
          ::pwrite(writeFd_, buffer.data() + put, static_cast<std::size_t>(got - put), at + put);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        return false;
      }
      put += n;
    }
    at += got;
  }
  if (::ftruncate(writeFd_, size) != 0 || ::fsync(writeFd_) != 0) return false;
  created_ = false;
  Close(fd_);
  return true;
}

void WriteFileWhole(const fs::path& path, std::string_view bytes, LastName last) {
  const auto fail = [&](const std::string& reason) {
    throw FileSystemError("Unable to write to " + path.string() + ": " + reason);
  };
  ReplacementFile file(path, last);
  if (!file.Open()) fail(std::strerror(errno));
  if (file.What() == ReplacementFile::Reached::OtherFile) fail("it is not a regular file");
  if (!file.Begin() || !file.Write(bytes) || !file.Commit()) fail(std::strerror(errno));
}

}  // namespace exprgen::files
