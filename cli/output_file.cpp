/*
 * Gathers a program's bytes in memory and puts them on standard output, straight into a device, or
 * into a new file that takes the target's name only at the commit. Create picks between the last
 * two and opens the descriptor; appended bytes wait in buffer_ until Flush passes them to
 * WriteOut. Commit then sets the mode, syncs, names and renames, in that order. Errors go through
 * Fail, which throws, and the destructor clears away whatever an uncommitted object still holds.
 */
#include "output_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "error.h"

namespace exprgen::cli {
namespace {

namespace fs = std::filesystem;

std::string FolderOf(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

// A name beside the target that nobody else uses: hidden, and clearly ours.
std::string TempNameFor(const std::string& target) {
  static std::mt19937_64 random{std::random_device{}()};
  const fs::path path(target);
  std::string name = "." + path.filename().string() + ".exprgen-";
  constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::uint64_t bits = random();
  // Takes base-36 digits from the low end: 71 would give "z" (71 % 36 = 35), then "1". Ten digits
  // need about 3.7e15 values, which 64 bits hold easily.
  for (int i = 0; i < 10; ++i, bits /= 36) name.push_back(kDigits[bits % 36]);
  return (path.parent_path() / name).string();
}

// Files with no name need /proc to be given one.
bool CanNameUnnamedFiles() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

unsigned CurrentUmask() {
  // The mask can only be read by setting one, so it is zero until the next line puts it back.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

OutputFile::OutputFile(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {
  buffer_.reserve(kBufferBytes);
}

OutputFile::~OutputFile() {
  // After a commit fd_ is -1 and tempName_ is empty, so nothing happens here. Otherwise closing is
  // enough to drop an unnamed file, while a named temporary must be unlinked. Standard output is
  // not this object's to close.
  if (kind_ != Kind::StandardOutput && fd_ >= 0) ::close(fd_);
  if (!tempName_.empty()) ::unlink(tempName_.c_str());
}

std::unique_ptr<OutputFile> OutputFile::StandardOutput() {
  std::unique_ptr<OutputFile> file(new OutputFile(Kind::StandardOutput, "standard output"));
  file->fd_ = STDOUT_FILENO;
  return file;
}

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& path) {
  std::unique_ptr<OutputFile> file(new OutputFile(Kind::Replacing, path));
  if (path.empty()) file->Fail(ENOENT);
  file->target_ = path;
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    // Replace the file the link points to, not the link.
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      file->target_ = resolved;
      ::free(resolved);
    }
  }

  if (::stat(file->target_.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) file->Fail(EISDIR);
    if (!S_ISREG(info.st_mode)) {
      file->kind_ = Kind::Direct;
      // Opened without O_CREAT or O_TRUNC, as the path exists already; O_NOCTTY keeps a terminal
      // opened here from becoming the controlling one.
      file->fd_ = ::open(file->target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (file->fd_ < 0) file->Fail(errno);
      return file;
    }
    // The file's own permission decides, as it would for a redirection.
    if (::access(file->target_.c_str(), W_OK) != 0) file->Fail(errno);
    file->keepMode_ = true;
    // Keeps the permission, set-id and sticky bits and drops the file type that st_mode also
    // carries.
    file->modeBits_ = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    file->Fail(errno);
  }

  // The new file must be made in the target's own folder, because neither a link nor a rename can
  // cross file systems.
  const std::string folder = FolderOf(file->target_);
  if (CanNameUnnamedFiles()) {
    // O_EXCL is left out on purpose here: with O_TMPFILE it would forbid the linkat that Commit
    // relies on.
    file->fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (file->fd_ >= 0) return file;
    // Anything but "not supported here" is the folder's answer.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) file->Fail(errno);
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempNameFor(file->target_);
    // Here O_EXCL makes taking the name a single step: a name already in use gives EEXIST and
    // another is drawn, up to 100 times.
    file->fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file->fd_ >= 0) {
      file->tempName_ = std::move(name);
      return file;
    }
    if (errno != EEXIST) file->Fail(errno);
  }
  file->Fail(EEXIST);
}

void OutputFile::AppendLarge(std::string_view bytes) {
  // What is buffered came first, so it must go out before these bytes, whichever branch follows.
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
    // A write may take only part of the bytes, so the loop goes on with the rest. A result of 0
    // counts as an error, or the loop might never end.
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
    // A new file gets what a plain creation would give it: with a umask of 022, 0666 becomes 0644.
    // A replaced file keeps its old bits, whatever the umask.
    const unsigned mode = keepMode_ ? modeBits_ : 0666 & ~CurrentUmask();
    if (::fchmod(fd_, mode) != 0) Fail(errno);
    // A full disk or a failing device may show only here.
    if (::fsync(fd_) != 0) Fail(errno);
    if (tempName_.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      for (int attempt = 0; tempName_.empty(); ++attempt) {
        std::string name = TempNameFor(target_);
        // linkat never replaces an existing name, so the file first gets a temporary name and the
        // rename below does the replacing in one step.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          tempName_ = std::move(name);
        } else if (errno != EEXIST || attempt == 100) {
          Fail(errno);
        }
      }
    }
  }
  // fd_ is given up before the close, so that the destructor does not close the same number again
  // when close fails.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) Fail(errno);
  if (kind_ == Kind::Replacing) {
    if (::rename(tempName_.c_str(), target_.c_str()) != 0) Fail(errno);
    // The temporary name is gone after the rename; forgetting it leaves the destructor nothing to
    // unlink.
    tempName_.clear();
    // Makes the new name itself survive a power cut; the content is safe
    // already, so a failure here fails nothing.
    const int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }
}

void OutputFile::Fail(int error) const {
  throw AppError("Unable to write to " + name_ + ": " + std::strerror(error));
}

}  // namespace exprgen::cli
