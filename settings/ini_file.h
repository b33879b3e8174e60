#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "settings/ini_text.h"

namespace exprgen {

// One key and its value, for writing several keys at once.
struct IniEntry {
  std::string key;
  std::string value;
};

// What one read of the whole file found.
enum class FileState {
  Loaded,      // a regular file, read whole
  Missing,     // nothing at the path, or its folder is missing
  Unreadable,  // no permission, no regular file (a folder, a FIFO, a device),
               // larger than IniFile::kMaxFileBytes, or UTF-16 text
};

// The file as one read found it.  Reads give their defaults for everything a
// missing or unreadable file does not hold.
class IniSnapshot {
 public:
  IniSnapshot() = default;  // as a missing file
  IniSnapshot(FileState state, IniText text);

  FileState State() const { return state_; }
  const IniText& Text() const { return text_; }

  // The key's value, or the default when the section or key is missing.  A key
  // present with an empty value gives empty text.  At most 2047 bytes come
  // back (the platform's read buffer), never half a UTF-8 character.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // The value read as a 32-bit integer ("0x" and "0X" as "$"), checked when
  // not zero; the default when it is no such integer or is empty.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

 private:
  FileState state_ = FileState::Missing;
  IniText text_;
};

// Profile-style access to one INI file: every write reaches the disk before it
// returns; reads never fail.  Only regular files are read or written; a write
// keeps every byte of the file that it does not set.
class IniFile {
 public:
  // A settings file larger than this is taken for something else.
  static constexpr std::size_t kMaxFileBytes = std::size_t{4} << 20;

  explicit IniFile(std::string path);  // remembers the path; no disk access

  const std::string& Path() const { return path_; }

  // Reads the whole file once.
  IniSnapshot Read() const;

  // Each reads the whole file once: use Read() for several keys.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Throws AppError "Unable to write to <path>" when the file cannot be written.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // Sets all entries in one write of the file.  Normally the new file replaces
  // the old one whole, so a kill or a full disk leaves either every entry or
  // none.  A file the user may write in a folder that takes no new file (or
  // whose owner or links a replacement could not keep) is rewritten in place.
  // Throws like WriteString, without touching the file, when it is not a
  // regular file, cannot be read whole, may not be written, or when a value
  // holds a line break.
  void WriteStrings(std::string_view section, std::span<const IniEntry> entries);

  // Nothing is ever pending (writes are immediate); kept for the release path.
  void UpdateFile();

  // Why the last write failed, in a few words for the user ("Permission
  // denied", "it is not a regular file"); empty after a write that worked.
  const std::string& FailureReason() const { return failureReason_; }

 private:
  [[noreturn]] void Fail(std::string reason);

  std::string path_;
  std::string failureReason_;
};

}  // namespace exprgen
