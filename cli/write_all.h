#pragma once

// Text to a descriptor whole: a pipe or terminal may take it in pieces, and a
// signal may interrupt a write, so every command writes through these.

#include <string_view>

namespace exprgen::cli {

// Writes all of text, NUL bytes included; false when fd takes no more.
bool WriteAll(int fd, std::string_view text);

// Standard error, best effort: there is nowhere to report its failure.
void WriteError(std::string_view text);

}  // namespace exprgen::cli
