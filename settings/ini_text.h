#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace exprgen {

// An INI text kept byte for byte, so that a write changes nothing but what it
// sets: other sections, keys, comments, blank lines, line ends, bytes that are
// no UTF-8 and NUL bytes all stay as they were.
//
// Reading rules: CR, LF and CR LF each end a line.  A UTF-8 byte-order mark at
// the start is skipped.  A line whose first non-blank is '[' and that has a
// ']' starts a section named by the text between them; ';' or '#' starts a
// comment; a line with a '=' after a non-empty name is a key.  Blanks (spaces
// and tabs) around names and values do not count.  Names match without regard
// to ASCII letter case; a key found twice in a section (or in two sections of
// the same name) counts with its last value.  Every other line is kept and
// ignored.
class IniText {
 public:
  IniText() = default;
  explicit IniText(std::string bytes);

  const std::string& Bytes() const { return bytes_; }

  // The value of the key, without its surrounding blanks; nullopt when the
  // section or the key is missing.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

  // Sets the key's value.  A key that is present gets the new value in place
  // of the old one's bytes; a missing key becomes a new line after the last
  // key of its section; a missing section is added at the end.  New lines end
  // as the line before them does.  Returns false, changing nothing, for what
  // could not be read back as written: a value with a line break, or a name
  // that is empty, has blanks at its ends or holds a character that the
  // reading rules give a meaning (a line break, ']' in a section name, '='
  // in a key name, or ';', '#' or '[' at a key name's start).
  bool Set(std::string_view section, std::string_view key, std::string_view value);

  struct Entry {
    std::string_view section;
    std::string_view key;
    std::string_view value;
  };
  // Every key line in file order, with the section it belongs to ("" before
  // the first section); a key found twice is listed twice.
  std::vector<Entry> Entries() const;

 private:
  enum class Kind { Ignored, Section, Key };

  struct Line {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;  // where the line end starts
    std::size_t end = 0;         // after the line end
    Kind kind = Kind::Ignored;
    std::size_t nameBegin = 0;  // section or key name
    std::size_t nameEnd = 0;
    std::size_t valueBegin = 0;  // key lines only
    std::size_t valueEnd = 0;
  };

  std::size_t TextStart() const;  // after a byte-order mark
  void Parse();
  // Appends the lines that start in [from, to).
  void ParseLines(std::size_t from, std::size_t to, std::vector<Line>& out) const;
  void Classify(Line& line) const;
  // Replaces `count` bytes at `at` with `text`: an edit within the section
  // or key line at `index` or at its end, or (without an index) text added
  // at the end of the file.
  void Splice(std::optional<std::size_t> index, std::size_t at, std::size_t count,
              std::string_view text);
  std::string_view View(std::size_t begin, std::size_t end) const;
  std::string_view LineEnd(const Line& line) const;
  // The line end of the line that ends at `offset` (the start of the next
  // line); LF when there is none before it.
  std::string_view LineEndBefore(std::size_t offset) const;
  // The file's last line end; empty when its last line has none.
  std::string_view LastLineEnd() const;

  std::string bytes_;
  std::vector<Line> lines_;  // the section and key lines only
};

}  // namespace exprgen
