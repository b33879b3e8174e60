#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace exprgen::cli {

// Where one program's bytes go.  They collect in a buffer and reach the file
// in large writes.  A file appears under its name only when committed, whole:
// until then it has no name (or a hidden temporary one where the file system
// makes no unnamed files), so an interrupted or failed run leaves nothing
// under the final name and no half program anywhere.
//
// Every failure throws exprgen::AppError "Unable to write to <path>: <reason>".
class OutputFile {
 public:
  // Standard output, written as it comes; nothing to rename.
  static std::unique_ptr<OutputFile> StandardOutput();

  // A new file for `path`, in the folder that `path` names.  A symbolic link
  // is followed, so the file it points to is the one replaced.  An existing
  // path that is no regular file (a terminal, /dev/null, a FIFO) is written
  // directly, as a shell's redirection would.  Fails when the path is a
  // folder, its folder takes no new file, or the existing file may not be
  // written.
  static std::unique_ptr<OutputFile> Create(const std::string& path);

  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Append(std::string_view bytes) {
    if (bytes.size() <= kBufferBytes - buffer_.size()) {
      buffer_.append(bytes);
    } else {
      AppendLarge(bytes);
    }
  }

  // Writes what is buffered, syncs the file to the disk and gives it its
  // name, replacing what was there.  Without a commit the bytes are dropped.
  void Commit();

  // The path as the user gave it ("standard output" for standard output).
  const std::string& Name() const { return name_; }

 private:
  enum class Kind { StandardOutput, Direct, Replacing };
  static constexpr std::size_t kBufferBytes = std::size_t{1} << 18;

  OutputFile(Kind kind, std::string name);

  void AppendLarge(std::string_view bytes);
  void Flush();
  void WriteOut(std::string_view bytes);
  [[noreturn]] void Fail(int error) const;

  Kind kind_;
  std::string name_;    // as given, for messages
  std::string target_;  // what the rename replaces
  std::string tempName_;  // the temporary's name, once it has one
  int fd_ = -1;
  bool keepMode_ = false;  // an existing file's permissions carry over
  unsigned modeBits_ = 0;
  std::string buffer_;
};

}  // namespace exprgen::cli
