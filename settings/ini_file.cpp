#include "ini_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "error.h"
#include "integer_text.h"

namespace exprgen {
namespace {

namespace fs = std::filesystem;

// The longest value a read hands back (a 2048-byte buffer with its terminator).
constexpr std::size_t kMaxValueBytes = 2047;

// Closes on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now, reporting the error a delayed write may show only here.
  bool Close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

FileState MissingOrUnreadable(int error) {
  return error == ENOENT || error == ENOTDIR ? FileState::Missing : FileState::Unreadable;
}

bool IsModestRegularFile(const struct stat& info) {
  return S_ISREG(info.st_mode) &&
         static_cast<std::uintmax_t>(info.st_size) <= IniFile::kMaxFileBytes;
}

// Reads the file whole, if it is a regular file of a settings file's size.
FileState ReadRegularFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return MissingOrUnreadable(errno);
  // Nothing else is opened: a FIFO would block, a device may never end or act
  // on being opened.
  if (!IsModestRegularFile(info)) return FileState::Unreadable;
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) return MissingOrUnreadable(errno);
  // The path may have been switched to something else since the check.
  if (::fstat(fd.Get(), &info) != 0 || !IsModestRegularFile(info)) return FileState::Unreadable;

  bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      if (bytes.size() > IniFile::kMaxFileBytes) return FileState::Unreadable;  // still growing
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return FileState::Unreadable;
    }
  }
  // UTF-16 text (either byte order, or UTF-32, after its byte-order mark):
  // read as 8-bit text it holds no key, and a write would mix encodings.
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    bytes.clear();
    return FileState::Unreadable;
  }
  return FileState::Loaded;
}

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t Utf8SequenceLength(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  if (b >= 0xF0 && b < 0xF8) return 4;
  if (b >= 0xE0 && b < 0xF0) return 3;
  if (b >= 0xC0 && b < 0xE0) return 2;
  return 1;
}

std::string CutToReadLimit(std::string_view value) {
  if (value.size() <= kMaxValueBytes) return std::string(value);
  std::size_t cut = kMaxValueBytes;
  // Never leave half a UTF-8 character at the end; a run of stray
  // continuation bytes (some other 8-bit text) is cut where it falls.
  std::size_t lead = cut;
  while (lead > 0 && cut - lead < 3 && IsUtf8Continuation(value[lead])) --lead;
  if (lead != cut && lead + Utf8SequenceLength(value[lead]) > cut) cut = lead;
  return std::string(value.substr(0, cut));
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writing through a symbolic link (or a chain of them) writes the file it
// leads to and keeps the link, even when that file does not exist yet.
fs::path FinalTarget(const std::string& path) {
  fs::path current = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code notALink;
    const fs::path next = fs::read_symlink(current, notALink);
    if (notALink) break;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current;
}

fs::path FolderOf(const fs::path& target) {
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// ".<name>.<pid>.<random>" beside the target; the pid tells a later save
// whether its writer is still running.
std::string TempPrefix(const fs::path& target) { return "." + target.filename().string() + "."; }

fs::path TempName(const fs::path& target) {
  static std::mt19937_64 random{std::random_device{}()};
  return FolderOf(target) / (TempPrefix(target) + std::to_string(::getpid()) + "." +
                             std::to_string(random() % 1000000000u));
}

// Temporary files left by writers killed between naming a temporary file and
// renaming it (or, where files cannot be made without a name, while writing
// it).  Only files whose writing process is gone are removed.
void RemoveStaleTemps(const fs::path& target) {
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
    const auto [last, parsed] = std::from_chars(rest.data(), rest.data() + dot, pid);
    if (parsed != std::errc() || last != rest.data() + dot || pid <= 0 || pid == ::getpid()) {
      continue;
    }
    std::error_code ignored;
    if (!fs::is_regular_file(fs::symlink_status(it->path(), ignored))) continue;
    if (::kill(pid, 0) != 0 && errno == ESRCH) fs::remove(it->path(), ignored);
  }
}

// Files with no name need /proc to be given one.
bool CanNameUnnamedFiles() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

// A new file beside the target that has no name while it is written: a writer
// killed meanwhile leaves nothing behind.  It is named just before the rename
// (a kill in that moment leaves a file that RemoveStaleTemps clears later).
// Where the file system makes no unnamed files, it is named from the start.
class TempFile {
 public:
  explicit TempFile(fs::path target) : target_(std::move(target)) {}
  ~TempFile() {
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // False with errno set when the folder takes no new file.
  bool Create() {
    if (CanNameUnnamedFiles()) {
      fd_.Reset(::open(FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
      if (fd_.Valid()) return true;
      // Other errors than "not supported here" are the folder's answer.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path name = TempName(target_);
      fd_.Reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (fd_.Valid()) {
        name_ = name.string();
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  int Fd() const { return fd_.Get(); }

  // Gives an unnamed file its name, then closes it.
  bool NameAndClose() {
    if (name_.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
      for (int attempt = 0; name_.empty(); ++attempt) {
        const fs::path name = TempName(target_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          name_ = name.string();
        } else if (errno != EEXIST || attempt == 100) {
          return false;
        }
      }
    }
    return fd_.Close();
  }

  // Afterwards the name is the target's.
  bool RenameOverTarget() {
    if (::rename(name_.c_str(), target_.c_str()) != 0) return false;
    name_.clear();
    return true;
  }

 private:
  fs::path target_;
  FileDescriptor fd_;
  std::string name_;
};

// Makes the rename itself survive a power cut; the new content is already in
// place, so a failure here is no reason to report the write as failed.
void SyncFolder(const fs::path& folder) {
  const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Valid()) ::fsync(fd.Get());
}

enum class Replaced { Done, WriteInPlace, Failed };

// Writes the text to a new file in the target's folder, syncs it and renames it
// over the target: a crash, a kill or a full disk part-way leaves either the
// old or the new file, never a torn one.  `old` is the file being replaced,
// or null when there is none.  Gives WriteInPlace when the folder takes no new
// file or the new one could not have the old one's owner and mode.
Replaced ReplaceWhole(const fs::path& target, std::string_view text, const struct stat* old) {
  TempFile temp(target);
  if (!temp.Create()) {
    const bool refused = errno == EACCES || errno == EPERM;
    return refused && old != nullptr ? Replaced::WriteInPlace : Replaced::Failed;
  }
  if (old != nullptr) {
    if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
        ::fchown(temp.Fd(), old->st_uid, old->st_gid) != 0) {
      return Replaced::WriteInPlace;  // another user's file keeps its owner
    }
    if (::fchmod(temp.Fd(), old->st_mode & 07777) != 0) return Replaced::WriteInPlace;
  }
  if (!WriteAll(temp.Fd(), text) || ::fsync(temp.Fd()) != 0) return Replaced::Failed;
  RemoveStaleTemps(target);
  if (!temp.NameAndClose() || !temp.RenameOverTarget()) return Replaced::Failed;
  SyncFolder(FolderOf(target));
  return Replaced::Done;
}

// The fallback where the file cannot be replaced: reserves the room first, so
// that a full disk fails before anything changed, then writes from the start,
// cuts the file to its new length and syncs it.
bool WriteInPlace(int fd, std::string_view text) {
  const auto size = static_cast<off_t>(text.size());
  if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    return false;
  }
  for (std::string_view rest = text; !rest.empty();) {
    const auto offset = static_cast<off_t>(text.size() - rest.size());
    const ssize_t n = ::pwrite(fd, rest.data(), rest.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return ::ftruncate(fd, size) == 0 && ::fsync(fd) == 0;
}

}  // namespace

IniSnapshot::IniSnapshot(FileState state, IniText text)
    : state_(state), text_(std::move(text)) {}

std::string IniSnapshot::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  const std::optional<std::string_view> value = text_.Find(section, key);
  return value ? CutToReadLimit(*value) : std::string(defaultValue);
}

bool IniSnapshot::ReadBool(std::string_view section, std::string_view key,
                           bool defaultValue) const {
  std::string text = ReadString(section, key, "");
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.replace(0, 2, "$");
  }
  const std::optional<std::int32_t> number = TryParse32(text);
  return number ? *number != 0 : defaultValue;
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

IniSnapshot IniFile::Read() const {
  std::string bytes;
  const FileState state = ReadRegularFile(path_, bytes);
  return IniSnapshot(state, IniText(std::move(bytes)));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  return Read().ReadString(section, key, defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return Read().ReadBool(section, key, defaultValue);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const IniEntry entry{std::string(key), std::string(value)};
  WriteStrings(section, std::span(&entry, 1));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::Fail(std::string reason) {
  failureReason_ = std::move(reason);
  throw AppError("Unable to write to " + path_);
}

void IniFile::WriteStrings(std::string_view section, std::span<const IniEntry> entries) {
  failureReason_.clear();
  const fs::path target = FinalTarget(path_);
  const auto systemError = [] {
    return errno != 0 ? std::string(std::strerror(errno)) : std::string("the write failed");
  };

  // A file that cannot be read whole must not be replaced by one that lacks
  // part of it; nor is anything but a regular file ever replaced.
  std::string bytes;
  const FileState state = ReadRegularFile(target, bytes);
  if (state == FileState::Unreadable) {
    Fail("it cannot be read whole: it is no regular file, is larger than 4 MB, cannot be read, "
         "or holds UTF-16 text");
  }
  IniText text(std::move(bytes));
  for (const IniEntry& entry : entries) {
    if (!text.Set(section, entry.key, entry.value)) {
      Fail("the value of " + entry.key + " holds a line break");
    }
  }

  if (state == FileState::Missing) {
    if (ReplaceWhole(target, text.Bytes(), nullptr) != Replaced::Done) Fail(systemError());
    return;
  }
  // The file's own permission decides, not the folder's: opening it for
  // writing (which changes nothing yet) is the one honest test of it.
  const FileDescriptor file(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat old {};
  if (!file.Valid() || ::fstat(file.Get(), &old) != 0) Fail(systemError());
  if (!S_ISREG(old.st_mode)) Fail("it is not a regular file");
  // Replacing a file with several names would part it from the others.
  const Replaced replaced =
      old.st_nlink > 1 ? Replaced::WriteInPlace : ReplaceWhole(target, text.Bytes(), &old);
  if (replaced == Replaced::Failed ||
      (replaced == Replaced::WriteInPlace && !WriteInPlace(file.Get(), text.Bytes()))) {
    Fail(systemError());
  }
}

void IniFile::UpdateFile() {}

}  // namespace exprgen
