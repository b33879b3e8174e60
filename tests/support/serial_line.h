#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

namespace exprgen::support {

// A real serial line between two pseudo-terminals: socat joins them, and
// bytes written to one end arrive at the other.  Qt Serial Port opens either
// end by its path.  Pulling the line kills socat, and both ends go away as a
// USB adapter's port does when it is unplugged.
class SerialLine {
 public:
  // The ends are links in folder, named after it so that no two lines share
  // a lock file name.
  explicit SerialLine(const std::filesystem::path& folder);
  ~SerialLine();
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // Both ends exist; otherwise Error() says why.
  bool Up() const { return up_; }
  const std::string& Error() const { return error_; }
  const std::filesystem::path& WriterEnd() const { return writerEnd_; }
  const std::filesystem::path& ReaderEnd() const { return readerEnd_; }

  // Kills socat and waits for it.
  void Pull();

 private:
  pid_t pid_ = -1;
  bool up_ = false;
  std::string error_;
  std::filesystem::path writerEnd_;
  std::filesystem::path readerEnd_;
};

// Writes into one end of a line from a thread of its own, a chunk at a time
// with a pause between chunks, as a slow target would.  The end stays open
// until the writer is destroyed: closing it would make socat end the line.
class PacedWriter {
 public:
  explicit PacedWriter(const std::filesystem::path& end);
  ~PacedWriter();
  PacedWriter(const PacedWriter&) = delete;
  PacedWriter& operator=(const PacedWriter&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // Starts writing bytes (which must outlive the writing); one write at a time.
  void Start(std::string_view bytes, std::size_t chunk, std::chrono::microseconds pause);
  // Waits until the bytes are written; false if a write failed.
  bool Wait();
  std::size_t Written() const { return written_.load(); }

 private:
  int fd_ = -1;
  std::thread thread_;
  std::atomic<std::size_t> written_{0};
  std::atomic<bool> failed_{false};
};

}  // namespace exprgen::support
