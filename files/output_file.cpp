/*
 * Buffers a program's bytes and sends them through one descriptor to standard output, an existing
 * special file or a replacement file. Create chooses between the last two; Flush and WriteOut
 * treat all three alike, and Commit and the destructor tell them apart. The descriptor is closed
 * here only for Direct.
 */
#include "files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "files/replacement_file.h"
#include "generator/error.h"

namespace exprgen::files {

OutputFile::OutputFile(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {
  buffer_.reserve(kBufferBytes);
}

OutputFile::~OutputFile() {
  if (kind_ == Kind::Direct && fd_ >= 0) ::close(fd_);
}

std::unique_ptr<OutputFile> OutputFile::StandardOutput() {
  std::unique_ptr<OutputFile> file(new OutputFile(Kind::StandardOutput, "standard output"));
  file->fd_ = STDOUT_FILENO;
  return file;
}

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& path, LastName last) {
  std::unique_ptr<OutputFile> file(new OutputFile(Kind::Replacing, path));
  file->replacement_ = std::make_unique<ReplacementFile>(path, last);
  ReplacementFile& replacement = *file->replacement_;
  if (!replacement.Open()) file->Fail(errno);
  if (replacement.What() == ReplacementFile::Reached::OtherFile) {
    file->kind_ = Kind::Direct;
    file->fd_ = replacement.OpenOther();
    if (file->fd_ < 0) file->Fail(errno);
    return file;
  }
  if (!replacement.Begin()) file->Fail(errno);
  file->fd_ = replacement.Fd();
  return file;
}

void OutputFile::AppendLarge(std::string_view bytes) {
  // What is buffered goes out first to keep the order. A piece of 262144 bytes or more then skips
  // the buffer.
  Flush();
  if (bytes.size() >= kBufferBytes) {
    WriteOut(bytes);
  } else {
    buffer_.append(bytes);
  }
}

void OutputFile::Flush() {
  if (buffer_.empty()) return;
  WriteOut(buffer_);
  buffer_.clear();
}

void OutputFile::WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno);
    // A write of 0 bytes sets no errno and would repeat forever, so it counts as an I/O error.
    if (n == 0) Fail(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void OutputFile::Commit() {
  Flush();
  if (kind_ == Kind::StandardOutput) return;
  if (kind_ == Kind::Replacing) {
    fd_ = -1;
    if (!replacement_->Commit()) Fail(errno);
    return;
  }
  // fd_ is cleared before the close: if that fails and throws, the destructor must not close the
  // same number again.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) Fail(errno);
}

void OutputFile::Fail(int error) const {
  throw FileSystemError("Unable to write to " + name_ + ": " + std::strerror(error));
}

}  // namespace exprgen::files
