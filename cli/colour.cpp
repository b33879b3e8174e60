/*
 * Paints the verdict of a status line for a terminal. Painted looks for the rightmost whole word
 * of kColours and puts its colour code before it and a reset after it. Whether to paint is the
 * caller's to pass in, and ColourOn answers that for a descriptor.
 */
#include "cli/colour.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace exprgen::cli {
namespace {

struct VerdictColour {
  std::string_view word;
  std::string_view colour;  // SGR: 32 green, 31 red, 33 yellow
};
constexpr VerdictColour kColours[] = {
    {"pass", "\x1b[32m"},      {"fail", "\x1b[31m"},       {"incomplete", "\x1b[33m"},
    {"not built", "\x1b[31m"}, {"not loaded", "\x1b[31m"},
};
constexpr std::string_view kPlain = "\x1b[0m";

bool WordAt(std::string_view line, std::size_t at, std::string_view word) {
  const auto boundary = [&line](std::size_t i) {
    return i >= line.size() || !(std::isalnum(static_cast<unsigned char>(line[i])) != 0);
  };
  return (at == 0 || boundary(at - 1)) && boundary(at + word.size());
}

}  // namespace

bool ColourOn(int fd) {
  const char* no = std::getenv("NO_COLOR");
  return ::isatty(fd) == 1 && (no == nullptr || *no == '\0');
}

std::string Painted(std::string_view line, bool on) {
  std::string text(line);
  if (!on) return text;
  std::size_t best = std::string_view::npos;
  const VerdictColour* found = nullptr;
  for (const VerdictColour& colour : kColours) {
    // Stepping back to at - 1 keeps the search moving; at 0 it would wrap to npos and find the
    // same place again, so the loop ends there.
    for (std::size_t at = line.rfind(colour.word); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : line.rfind(colour.word, at - 1)) {
      if (!WordAt(line, at, colour.word)) continue;
      if (best == std::string_view::npos || at > best) {
        best = at;
        found = &colour;
      }
      break;
    }
  }
  if (found == nullptr) return text;
  // The reset goes in first, while best still marks the word's start.
  text.insert(best + found->word.size(), kPlain);
  text.insert(best, found->colour);
  return text;
}

}  // namespace exprgen::cli
