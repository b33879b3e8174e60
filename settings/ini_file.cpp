#include "settings/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "files/replacement_file.h"
#include "generator/error.h"
#include "generator/integer_text.h"

namespace exprgen {
namespace {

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

// UTF-16 text (either byte order, or UTF-32), after its byte-order mark or
// without one: read as 8-bit text it holds no key, and a write would mix
// encodings.  Without a mark, ASCII text shows as a NUL beside every
// character; the first few characters decide.
bool IsWideText(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return true;
  const std::size_t pairs = std::min<std::size_t>(bytes.size() / 2, 8);
  if (pairs == 0) return false;
  bool little = true;  // "[\0O\0..."
  bool big = true;     // "\0[\0O..."
  for (std::size_t i = 0; i < pairs; ++i) {
    const char first = bytes[2 * i];
    const char second = bytes[2 * i + 1];
    little = little && first != '\0' && second == '\0';
    big = big && first == '\0' && second != '\0';
  }
  return little || big;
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
  if (IsWideText(bytes)) {
    bytes.clear();
    return FileState::Unreadable;
  }
  return FileState::Loaded;
}

bool IsUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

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

}  // namespace

IniSnapshot::IniSnapshot(FileState state, IniText text) : state_(state), text_(std::move(text)) {}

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
  const auto systemError = [] {
    return errno != 0 ? std::string(std::strerror(errno)) : std::string("the write failed");
  };

  files::ReplacementFile file(path_);
  if (!file.Open()) Fail(systemError());
  if (file.What() == files::ReplacementFile::Reached::OtherFile) Fail("it is not a regular file");
  // A file that cannot be read whole must not be replaced by one that lacks
  // part of it.
  std::string bytes;
  if (file.What() == files::ReplacementFile::Reached::RegularFile &&
      (!file.ReadExisting(bytes, kMaxFileBytes) || IsWideText(bytes))) {
    Fail("it cannot be read whole: it is larger than 4 MB, cannot be read, or holds UTF-16 text");
  }
  IniText text(std::move(bytes));
  for (const IniEntry& entry : entries) {
    if (!text.Set(section, entry.key, entry.value)) {
      Fail("the value of " + entry.key + " holds a line break");
    }
  }
  if (!file.Begin() || !file.Write(text.Bytes()) || !file.Commit()) Fail(systemError());
}

void IniFile::UpdateFile() {}

}  // namespace exprgen
