#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "files/replacement_file.h"

namespace exprgen::files {

// Where one program's bytes go.  They collect in a buffer and reach the file
// in large writes.  A file gets its content only when committed, through a
// ReplacementFile (replacement_file.h): until then the bytes are in a file
// without a name, so an interrupted or failed run leaves what was there and
// no half program anywhere.
//
// Every failure throws exprgen::AppError "Unable to write to <path>: <reason>".
class OutputFile {
 public:
  // Standard output, written as it comes; nothing to rename.
  static std::unique_ptr<OutputFile> StandardOutput();

  // The program file at `path`, reached as the kernel reaches it for this
  // user (links followed under its rules).  An existing path that is no
  // regular file (a terminal, /dev/null, a FIFO) is written directly, as a
  // shell's redirection would.  Fails when the path is a folder, the file
  // may not be written, or a new file cannot be made there.
  // With LastName::Replace the path's last name is replaced whatever it
  // holds, never followed (a file in a run's own folder).
  static std::unique_ptr<OutputFile> Create(const std::string& path,
                                            LastName last = LastName::Follow);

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

  // Writes what is buffered, syncs the file to the disk and puts it in place
  // of what was there.  Without a commit the bytes are dropped.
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
  std::string name_;  // as given, for messages
  std::unique_ptr<ReplacementFile> replacement_;
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace exprgen::files
