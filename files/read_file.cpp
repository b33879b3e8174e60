/*
 * Opens, checks and reads through one descriptor, so the file that passed the checks is the one
 * read even if the path is renamed meanwhile.
 */
#include "files/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace exprgen::files {

RegularFileRead ReadRegularFile(const std::filesystem::path& path, std::uint64_t cap) {
  RegularFileRead read;
  const auto fail = [&read](RegularFileRead::Failure failure) {
    read.failure = failure;
    // Copied before Closer's destructor runs, so close() cannot change the reported errno.
    read.error = errno;
    read.bytes.clear();
    return read;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(RegularFileRead::Failure::System);
  const struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(RegularFileRead::Failure::System);
  if (S_ISDIR(info.st_mode)) return fail(RegularFileRead::Failure::Folder);
  if (!S_ISREG(info.st_mode)) return fail(RegularFileRead::Failure::NotRegular);
  if (static_cast<std::uint64_t>(info.st_size) > cap) {
    read.size = static_cast<std::uint64_t>(info.st_size);
    return fail(RegularFileRead::Failure::TooLarge);
  }
  // Only a hint: the loop runs to end of file, so a file that shrank is still read correctly.
  read.bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(RegularFileRead::Failure::System);
    if (n == 0) break;
    read.bytes.append(buffer, static_cast<std::size_t>(n));
    if (read.bytes.size() > cap) {  // it grew while read
      // Taken before fail() clears the bytes. It counts what was read so far: with cap 100, a file
      // grown from 100 to 150 bytes gives 150 if one read returns it all.
      read.size = read.bytes.size();
      return fail(RegularFileRead::Failure::TooLarge);
    }
  }
  return read;
}

}  // namespace exprgen::files
