#include "ini_file.h"

// Debian ships SimpleIni's implementation inside the header behind this switch;
// instantiating it here spares us the prebuilt library and its ICU dependency.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "error.h"
#include "integer_text.h"

namespace exprgen {
namespace {

namespace fs = std::filesystem;

// The longest value a read hands back (a 2048-byte buffer with its terminator).
constexpr std::size_t kMaxValueBytes = 2047;

enum class FileRead { Ok, Missing, Failed };

FileRead ReadWholeFile(const std::string& path, std::string& text) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return FileRead::Failed;
    }
  }
  ::close(fd);
  return FileRead::Ok;
}

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

bool IsCommentLine(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  return first != std::string_view::npos && (line[first] == ';' || line[first] == '#');
}

// The file as SimpleIni sees it, plus the comments SimpleIni would lose: it
// keeps a comment only with the section or key that follows it, so comment
// lines after the last entry vanish on save unless we put them back.
class IniDocument {
 public:
  IniDocument() { ini_.SetSpaces(false); }

  bool Parse(std::string_view text) {
    if (ini_.LoadData(text.data(), text.size()) < 0) return false;
    KeepTrailingComments(text);
    return true;
  }

  const char* Value(const std::string& section, const std::string& key) const {
    return ini_.GetValue(section.c_str(), key.c_str(), nullptr);
  }

  bool Set(const std::string& section, const std::string& key, const std::string& value) {
    return ini_.SetValue(section.c_str(), key.c_str(), value.c_str()) >= 0;
  }

  std::optional<std::string> Render() const {
    std::string out;
    // A file that came with a byte-order mark keeps it.
    const bool withBom = ini_.IsUnicode();
    if (ini_.Save(out, withBom) < 0) return std::nullopt;
    if (trailingComments_.empty()) return out;
    if (commentsOnly_) {
      out.insert(withBom ? 3 : 0, trailingComments_);
    } else {
      out += trailingComments_;
    }
    return out;
  }

 private:
  void KeepTrailingComments(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    std::size_t first = lines.size();
    std::size_t last = lines.size();
    std::size_t i = lines.size();
    while (i > 0 && (IsBlankLine(lines[i - 1]) || IsCommentLine(lines[i - 1]))) {
      --i;
      if (IsCommentLine(lines[i])) {
        first = i;
        if (last == lines.size()) last = i;
      }
    }
    if (first == lines.size()) return;
    commentsOnly_ = (i == 0);
    for (std::size_t k = first; k <= last; ++k) {
      std::string_view line = lines[k];
      if (line.ends_with('\r')) line.remove_suffix(1);
      trailingComments_.append(line).push_back('\n');
    }
  }

  CSimpleIniA ini_;
  std::string trailingComments_;
  bool commentsOnly_ = false;
};

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t Utf8SequenceLength(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  if (b >= 0xF0 && b < 0xF8) return 4;
  if (b >= 0xE0 && b < 0xF0) return 3;
  if (b >= 0xC0 && b < 0xE0) return 2;
  return 1;
}

std::string CutToReadLimit(std::string value) {
  if (value.size() <= kMaxValueBytes) return value;
  std::size_t cut = kMaxValueBytes;
  // Never leave half a UTF-8 character at the end; a run of stray
  // continuation bytes (some other 8-bit text) is cut where it falls.
  std::size_t lead = cut;
  while (lead > 0 && cut - lead < 3 && IsUtf8Continuation(value[lead])) --lead;
  if (lead != cut && lead + Utf8SequenceLength(value[lead]) > cut) cut = lead;
  value.resize(cut);
  return value;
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

// Replacing a symbolic link's target keeps the link (and the user's layout).
std::string ReplacementTarget(const std::string& path) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(path, ec))) {
    fs::path resolved = fs::canonical(path, ec);
    if (!ec) return resolved.string();
  }
  return path;
}

// Opens a new, empty file beside `target`; the name is unique to this call.
int CreateTempBeside(const fs::path& target, std::string& tempPath) {
  static std::mt19937_64 random{std::random_device{}()};
  const fs::path folder = target.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path name = "." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                          std::to_string(random() % 1000000000u);
    tempPath = (folder / name).string();
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Makes the rename itself survive a power cut; the new content is already in
// place, so a failure here is no reason to report the write as failed.
void SyncFolder(const fs::path& folder) {
  const std::string name = folder.empty() ? std::string(".") : folder.string();
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes the new text to a temporary file in the same folder, syncs it and
// renames it over the old file: a crash, a kill or a full disk part-way leaves
// either the old or the new file, never a torn one.
bool ReplaceFile(const std::string& path, std::string_view text) {
  const fs::path target = ReplacementTarget(path);
  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;

  std::string tempPath;
  const int fd = CreateTempBeside(target, tempPath);
  if (fd < 0) return false;
  if (existed) {
    // Keeping owner and mode is a courtesy (only root may hand a file to
    // someone else); the content matters more than the bits.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // The new file stays ours.
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
      // The new file keeps the mode it was created with.
    }
  }
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tempPath.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tempPath.c_str());
    return false;
  }
  SyncFolder(target.parent_path());
  return true;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  std::string text;
  IniDocument document;
  if (ReadWholeFile(path_, text) != FileRead::Ok || !document.Parse(text)) {
    return std::string(defaultValue);
  }
  const char* value = document.Value(std::string(section), std::string(key));
  if (value == nullptr) return std::string(defaultValue);
  return CutToReadLimit(value);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  std::string text = ReadString(section, key, "");
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.replace(0, 2, "$");
  }
  const std::optional<std::int32_t> number = TryParse32(text);
  return number ? *number != 0 : defaultValue;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const IniEntry entry{std::string(key), std::string(value)};
  WriteStrings(section, std::span(&entry, 1));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteStrings(std::string_view section, std::span<const IniEntry> entries) {
  const AppError failure("Unable to write to " + path_);
  std::string text;
  IniDocument document;
  // A file we cannot read must not be replaced by one that lacks its content.
  if (ReadWholeFile(path_, text) == FileRead::Failed || !document.Parse(text)) throw failure;
  const std::string sectionName(section);
  for (const IniEntry& entry : entries) {
    if (!document.Set(sectionName, entry.key, entry.value)) throw failure;
  }
  const std::optional<std::string> rendered = document.Render();
  if (!rendered || !ReplaceFile(path_, *rendered)) throw failure;
}

void IniFile::UpdateFile() {}

}  // namespace exprgen
