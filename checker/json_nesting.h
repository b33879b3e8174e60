#pragma once

// JSON the tool reads back (a check report for --pairs-from, a campaign's
// combination.json) comes from files anyone may have edited.  A parser that
// builds a tree spends tens of bytes on every bracket, so a file of nothing
// but "[" would take many times its size in memory: its nesting is measured
// first, without building anything, and a text nested deeper than any report
// the tool writes is refused before it is parsed.

#include <cstddef>
#include <string_view>

namespace exprgen::checker {

// Deeper than any report the tool writes (a check report nests four levels).
inline constexpr std::size_t kMaxJsonNesting = 16;

// True when no array or object in `text` lies more than maxNesting levels
// deep.  Brackets inside strings do not count; the text need not be valid
// JSON (the parser judges that).
bool JsonNestingWithin(std::string_view text, std::size_t maxNesting = kMaxJsonNesting);

}  // namespace exprgen::checker
