#include "settings/ini_text.h"

#include <algorithm>
#include <utility>

namespace exprgen {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != text.npos;
}

bool HasBlankEnds(std::string_view name) {
  return name.empty() || IsBlank(name.front()) || IsBlank(name.back());
}

bool IsValidSectionName(std::string_view name) {
  return !HasBlankEnds(name) && !HasLineBreak(name) && name.find(']') == name.npos;
}

bool IsValidKeyName(std::string_view name) {
  return !HasBlankEnds(name) && !HasLineBreak(name) && name.find('=') == name.npos &&
         name.front() != ';' && name.front() != '#' && name.front() != '[';
}

}  // namespace

IniText::IniText(std::string bytes) : bytes_(std::move(bytes)) {
  Parse();
}

std::string_view IniText::View(std::size_t begin, std::size_t end) const {
  return std::string_view(bytes_).substr(begin, end - begin);
}

std::string_view IniText::LineEnd(const Line& line) const {
  return View(line.contentEnd, line.end);
}

std::string_view IniText::LineEndBefore(std::size_t offset) const {
  // Only the file's last line lacks a line end, so the line before it has one.
  const std::string_view text = View(TextStart(), offset);
  if (text.ends_with("\r\n")) return "\r\n";
  if (text.ends_with('\n')) return "\n";
  if (text.ends_with('\r')) return "\r";
  return "\n";
}

std::string_view IniText::LastLineEnd() const {
  const std::string_view text = View(TextStart(), bytes_.size());
  if (text.ends_with("\r\n")) return "\r\n";
  if (text.ends_with('\n')) return "\n";
  if (text.ends_with('\r')) return "\r";
  return {};
}

std::size_t IniText::TextStart() const {
  return std::string_view(bytes_).starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
}

void IniText::Parse() {
  lines_.clear();
  // Every section or key line holds a '[' or a '=': room for that many lines
  // at once (and the few a save adds), so the index is not copied into a
  // larger block as it grows.
  lines_.reserve(static_cast<std::size_t>(std::count_if(
                     bytes_.begin(), bytes_.end(), [](char c) { return c == '=' || c == '['; })) +
                 32);
  ParseLines(TextStart(), bytes_.size(), lines_);
}

void IniText::ParseLines(std::size_t from, std::size_t to, std::vector<Line>& out) const {
  const std::string_view text = bytes_;
  for (std::size_t pos = from; pos < to;) {
    Line line;
    line.begin = pos;
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    line.contentEnd = end;
    if (end < text.size()) {
      const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
      end += crLf ? 2 : 1;
    }
    line.end = pos = end;
    Classify(line);
    // Blank lines, comments and the rest are kept in the bytes alone: a
    // file of a million of them costs no more to read than one.
    if (line.kind != Kind::Ignored) out.push_back(line);
  }
}

void IniText::Classify(Line& line) const {
  const std::string_view text = bytes_;
  std::size_t first = line.begin;
  while (first < line.contentEnd && IsBlank(text[first])) ++first;
  if (first == line.contentEnd || text[first] == ';' || text[first] == '#') return;
  const std::string_view content = View(first, line.contentEnd);
  const bool section = text[first] == '[';
  const std::size_t mark = content.find(section ? ']' : '=');
  // "[name" without its "]", and "=value" without a name, are no entries.
  if (mark == content.npos || (!section && mark == 0)) return;
  line.kind = section ? Kind::Section : Kind::Key;
  line.nameBegin = section ? first + 1 : first;
  line.nameEnd = first + mark;
  while (line.nameBegin < line.nameEnd && IsBlank(text[line.nameBegin])) ++line.nameBegin;
  while (line.nameEnd > line.nameBegin && IsBlank(text[line.nameEnd - 1])) --line.nameEnd;
  if (!section) {
    line.valueBegin = first + mark + 1;
    line.valueEnd = line.contentEnd;
    while (line.valueBegin < line.valueEnd && IsBlank(text[line.valueBegin])) ++line.valueBegin;
    while (line.valueEnd > line.valueBegin && IsBlank(text[line.valueEnd - 1])) --line.valueEnd;
  }
}

void IniText::Splice(std::optional<std::size_t> index, std::size_t at, std::size_t count,
                     std::string_view text) {
  bytes_.replace(at, count, text);
  if (!index) {
    // Text added at the end: only it is new.
    ParseLines(at, bytes_.size(), lines_);
    return;
  }
  // Only the line at `index` changed (the edit lies within it or at its end);
  // the lines after it just move.
  std::vector<Line> fresh;
  ParseLines(lines_[*index].begin, lines_[*index].end + text.size() - count, fresh);
  const auto move = [&](std::size_t& offset) { offset = offset + text.size() - count; };
  for (std::size_t i = *index + 1; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    move(line.begin);
    move(line.contentEnd);
    move(line.end);
    if (line.kind == Kind::Ignored) continue;
    move(line.nameBegin);
    move(line.nameEnd);
    if (line.kind == Kind::Key) {
      move(line.valueBegin);
      move(line.valueEnd);
    }
  }
  lines_[*index] = fresh.front();
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*index) + 1, fresh.begin() + 1,
                fresh.end());
}

std::optional<std::string_view> IniText::Find(std::string_view section,
                                              std::string_view key) const {
  const Line* found = nullptr;
  bool inSection = section.empty();
  for (const Line& line : lines_) {
    if (line.kind == Kind::Section) {
      inSection = EqualNoCase(View(line.nameBegin, line.nameEnd), section);
    } else if (line.kind == Kind::Key && inSection &&
               EqualNoCase(View(line.nameBegin, line.nameEnd), key)) {
      found = &line;
    }
  }
  if (found == nullptr) return std::nullopt;
  return View(found->valueBegin, found->valueEnd);
}

bool IniText::Set(std::string_view section, std::string_view key, std::string_view value) {
  if (!IsValidSectionName(section) || !IsValidKeyName(key) || HasLineBreak(value)) return false;

  // The key's last line, and the last key line (or the header) of the last
  // section of that name: where a new key goes.
  std::optional<std::size_t> keyLine;
  std::optional<std::size_t> anchor;
  bool inSection = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.kind == Kind::Section) {
      inSection = EqualNoCase(View(line.nameBegin, line.nameEnd), section);
      if (inSection) anchor = i;
    } else if (line.kind == Kind::Key && inSection) {
      anchor = i;
      if (EqualNoCase(View(line.nameBegin, line.nameEnd), key)) keyLine = i;
    }
  }

  if (keyLine) {
    const Line& line = lines_[*keyLine];
    Splice(keyLine, line.valueBegin, line.valueEnd - line.valueBegin, value);
    return true;
  }

  const std::string entry = std::string(key) + "=" + std::string(value);
  if (anchor) {
    const Line& line = lines_[*anchor];
    if (line.end > line.contentEnd) {
      Splice(anchor, line.end, 0, entry + std::string(LineEnd(line)));
    } else {
      const std::string lineEnd(LineEndBefore(line.begin));
      Splice(anchor, line.end, 0, lineEnd + entry + lineEnd);
    }
    return true;
  }

  // A new section at the end of the file, after whatever its last line is.
  const std::string header = "[" + std::string(section) + "]";
  std::string added;
  if (TextStart() == bytes_.size()) {
    added = header + "\n" + entry + "\n";
  } else if (const std::string lastEnd(LastLineEnd()); !lastEnd.empty()) {
    added = header + lastEnd + entry + lastEnd;
  } else {
    const std::size_t lastBegin = bytes_.find_last_of("\r\n") == std::string::npos
                                      ? TextStart()
                                      : bytes_.find_last_of("\r\n") + 1;
    const std::string lineEnd(LineEndBefore(std::max(lastBegin, TextStart())));
    added = lineEnd + header + lineEnd + entry + lineEnd;
  }
  Splice(std::nullopt, bytes_.size(), 0, added);
  return true;
}

std::vector<IniText::Entry> IniText::Entries() const {
  std::vector<Entry> entries;
  std::string_view section;
  for (const Line& line : lines_) {
    if (line.kind == Kind::Section) {
      section = View(line.nameBegin, line.nameEnd);
    } else if (line.kind == Kind::Key) {
      entries.push_back(
          {section, View(line.nameBegin, line.nameEnd), View(line.valueBegin, line.valueEnd)});
    }
  }
  return entries;
}

}  // namespace exprgen
