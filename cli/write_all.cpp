/*
 * Hands the text to write piece by piece until nothing is left, retrying after a signal and giving
 * up at any other failure.
 */
#include "cli/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace exprgen::cli {

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void WriteError(std::string_view text) {
  WriteAll(STDERR_FILENO, text);
}

}  // namespace exprgen::cli
