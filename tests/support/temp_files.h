#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace exprgen::support {

// A fresh folder for one test, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void WriteText(const std::filesystem::path& path, const std::string& text);
std::string ReadText(const std::filesystem::path& path);

// The message of the AppError that action throws, or "(no error)".
std::string ErrorOf(const std::function<void()>& action);

}  // namespace exprgen::support
