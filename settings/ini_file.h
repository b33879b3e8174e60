#pragma once

#include <span>
#include <string>
#include <string_view>

namespace exprgen {

// One key and its value, for writing several keys at once.
struct IniEntry {
  std::string key;
  std::string value;
};

// Profile-style access to one INI file: every write reaches the disk before it
// returns; reads never fail.
class IniFile {
 public:
  explicit IniFile(std::string path);  // remembers the path; no disk access

  const std::string& Path() const { return path_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Throws AppError "Unable to write to <path>" when the file cannot be written.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // Sets all entries in one replacement of the file: afterwards the file holds
  // either every one of them or none (the old file stays as it was).  Throws
  // like WriteString.
  void WriteStrings(std::string_view section, std::span<const IniEntry> entries);

  // Nothing is ever pending (writes are immediate); kept for the release path.
  void UpdateFile();

 private:
  std::string path_;
};

}  // namespace exprgen
