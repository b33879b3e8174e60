#pragma once

#include <string>
#include <string_view>

namespace exprgen {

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

  // Nothing is ever pending (writes are immediate); kept for the release path.
  void UpdateFile();

 private:
  std::string path_;
};

}  // namespace exprgen
