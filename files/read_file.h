#pragma once

// A whole file read into memory, for what the tool reads back (a program, a
// capture, a report): only a regular file, only up to a size cap.  A device
// or a pipe may never end and a huge file would take the memory, so neither
// is waited for; the caller words the refusal in its own terms.

#include <cstdint>
#include <filesystem>
#include <string>

namespace exprgen::files {

struct RegularFileRead {
  enum class Failure { None, System, Folder, NotRegular, TooLarge };
  Failure failure = Failure::None;
  int error = 0;           // errno, for Failure::System
  std::uint64_t size = 0;  // the size found, for Failure::TooLarge
  std::string bytes;       // the content, for Failure::None
};

// Opens without waiting on a FIFO or taking a terminal, checks what the open
// reached, then reads; a file that grows past `cap` while read is refused
// too.
RegularFileRead ReadRegularFile(const std::filesystem::path& path, std::uint64_t cap);

}  // namespace exprgen::files
