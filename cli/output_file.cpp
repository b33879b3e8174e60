#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "error.h"
#include "replacement_file.h"

namespace exprgen::cli {
namespace {

unsigned CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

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

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& path) {
  std::unique_ptr<OutputFile> file(new OutputFile(Kind::Replacing, path));
  if (path.empty()) file->Fail(ENOENT);
  // Replace the file a link points to, not the link.
  file->target_ = FinalTarget(path).string();
  struct stat info {};
  if (::stat(file->target_.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) file->Fail(EISDIR);
    if (!S_ISREG(info.st_mode)) {
      file->kind_ = Kind::Direct;
      file->fd_ = ::open(file->target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (file->fd_ < 0) file->Fail(errno);
      return file;
    }
    // The file's own permission decides, as it would for a redirection.
    if (::access(file->target_.c_str(), W_OK) != 0) file->Fail(errno);
    file->keepMode_ = true;
    file->modeBits_ = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    file->Fail(errno);
  }

  file->replacement_ = std::make_unique<ReplacementFile>(file->target_);
  if (!file->replacement_->Create()) file->Fail(errno);
  file->fd_ = file->replacement_->Fd();
  return file;
}

void OutputFile::AppendLarge(std::string_view bytes) {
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
    if (n == 0) Fail(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void OutputFile::Commit() {
  Flush();
  if (kind_ == Kind::StandardOutput) return;
  if (kind_ == Kind::Replacing) {
    const unsigned mode = keepMode_ ? modeBits_ : 0666 & ~CurrentUmask();
    if (::fchmod(fd_, mode) != 0) Fail(errno);
    fd_ = -1;
    if (!replacement_->Commit()) Fail(errno);
    return;
  }
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) Fail(errno);
}

void OutputFile::Fail(int error) const {
  throw AppError("Unable to write to " + name_ + ": " + std::strerror(error));
}

}  // namespace exprgen::cli
