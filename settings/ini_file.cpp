#include "ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "error.h"
#include "integer_text.h"
#include "replacement_file.h"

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


enum class Replaced { Done, WriteInPlace, Failed };

// Writes the text to a new file that replaces the target whole.  `old` is the
// file being replaced, or null when there is none.  Gives WriteInPlace when
// the folder takes no new file or the new one could not have the old one's
// owner and mode.
Replaced ReplaceWhole(const fs::path& target, std::string_view text, const struct stat* old) {
  ReplacementFile file(target);
  if (!file.Create()) {
    const bool refused = errno == EACCES || errno == EPERM;
    return refused && old != nullptr ? Replaced::WriteInPlace : Replaced::Failed;
  }
  if (old != nullptr) {
    if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
        ::fchown(file.Fd(), old->st_uid, old->st_gid) != 0) {
      return Replaced::WriteInPlace;  // another user's file keeps its owner
    }
    if (::fchmod(file.Fd(), old->st_mode & 07777) != 0) return Replaced::WriteInPlace;
  }
  if (!file.Write(text)) return Replaced::Failed;
  RemoveStaleTemporaries(target);
  return file.Commit() ? Replaced::Done : Replaced::Failed;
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
