/*
 * Splits a command line into words by a small set of shell quoting rules, fills in placeholders
 * and quotes words for display. Parse does the refusing, of bad quoting, bare operators and
 * unknown names, so Expand can replace without failing. Splitting comes before expansion, and
 * expansion is one pass over each word, which keeps the number of words fixed. The capture name
 * checks use the same expansion on sample values, so they judge a name as a run would see it.
 */
#include "runner/command.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace exprgen::runner {
namespace {

constexpr std::string_view kOperators = "|&;<>()`$";

struct Placeholder {
  std::string_view name;  // with its braces
  // A pointer to the member, so one table serves both the check of names and the lookup of values.
  std::string Placeholders::*value;
};
constexpr std::array<Placeholder, 4> kPlaceholders = {{
    {"{program}", &Placeholders::program},
    {"{dir}", &Placeholders::dir},
    {"{stem}", &Placeholders::stem},
    {"{part}", &Placeholders::part},
}};

bool IsNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The length of "{name}" at text[at], when a name in braces starts there.
std::size_t NameLength(std::string_view text, std::size_t at) {
  if (text[at] != '{') return 0;
  std::size_t end = at + 1;
  while (end < text.size() && IsNameCharacter(text[end])) ++end;
  // Empty braces, a missing close or any other character inside make it ordinary text: "{dir}"
  // gives 5, while "{}" and "{a b}" give 0.
  if (end == at + 1 || end >= text.size() || text[end] != '}') return 0;
  return end + 1 - at;
}

const Placeholder* Known(std::string_view name) {
  for (const Placeholder& p : kPlaceholders) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

void CheckPlaceholders(std::string_view word) {
  for (std::size_t at = 0; at < word.size(); ++at) {
    const std::size_t length = NameLength(word, at);
    if (length == 0) continue;
    const std::string_view name = word.substr(at, length);
    if (Known(name) == nullptr) {
      throw CommandError("unknown placeholder " + std::string(name) +
                         " (the placeholders are {program}, {dir}, {stem} and {part})");
    }
    // The loop's own step adds the last one, landing just after the closing brace.
    at += length - 1;
  }
}

}  // namespace

Command Command::Parse(std::string_view text) {
  Command command;
  command.text_ = std::string(text);
  std::string word;
  bool inWord = false;  // "" is a word too
  enum class Quote { None, Single, Double } quote = Quote::None;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (quote) {
      case Quote::Single:
        if (c == '\'')
          quote = Quote::None;
        else
          word.push_back(c);
        continue;
      case Quote::Double:
        if (c == '"') {
          quote = Quote::None;
        } else if (c == '\\' && i + 1 < text.size() &&
                   std::string_view("\"\\$`\n").find(text[i + 1]) != std::string_view::npos) {
          // Only these five characters lose their backslash in double quotes; before any other,
          // the backslash stays in the word.
          if (text[++i] != '\n') word.push_back(text[i]);
        } else {
          word.push_back(c);
        }
        continue;
      case Quote::None:
        break;
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) command.words_.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    }
    if (c == '\\') {
      if (i + 1 == text.size()) throw CommandError("a backslash ends the command");
      // Leaves inWord as it was, so a continued line joins the halves of a word and, between
      // words, does not create an empty one.
      if (text[++i] == '\n') continue;  // a line continued
      word.push_back(text[i]);
      inWord = true;
      continue;
    }
    // Set before the quotes are looked at, so '' alone yields an empty word.
    inWord = true;
    if (c == '\'') {
      quote = Quote::Single;
    } else if (c == '"') {
      quote = Quote::Double;
    } else if (kOperators.find(c) != std::string_view::npos) {
      throw CommandError(std::string("'") + c +
                         "' outside quotes: commands run without a shell (quote it to pass it on)");
    } else {
      word.push_back(c);
    }
  }
  if (quote != Quote::None) {
    throw CommandError(std::string("a ") + (quote == Quote::Single ? "single" : "double") +
                       " quote is not closed");
  }
  if (inWord) command.words_.push_back(std::move(word));
  if (command.words_.empty()) throw CommandError("no command");
  // Runs on the finished words, where quoting is gone, so an unknown name is refused even inside
  // single quotes.
  for (const std::string& w : command.words_) CheckPlaceholders(w);
  return command;
}

std::string ExpandWord(std::string_view word, const Placeholders& values) {
  std::string out;
  out.reserve(word.size());
  for (std::size_t at = 0; at < word.size(); ++at) {
    const std::size_t length = NameLength(word, at);
    const Placeholder* p = length > 0 ? Known(word.substr(at, length)) : nullptr;
    if (p == nullptr) {
      out.push_back(word[at]);
      continue;
    }
    // The value is appended without being scanned, so a file named "{dir}" stays that text.
    out += values.*(p->value);
    at += length - 1;
  }
  return out;
}

std::vector<std::string> Command::Expand(const Placeholders& values) const {
  std::vector<std::string> words;
  words.reserve(words_.size());
  for (const std::string& word : words_) words.push_back(ExpandWord(word, values));
  return words;
}

void Command::ResolveProgramFrom(const std::string& folder) {
  std::string& program = words_.front();
  // Absolute paths, bare names and words that begin with a brace, such as "{dir}/run", stay as
  // they are. "./build.sh" from "/work" becomes "/work/./build.sh". Only the word changes; Text()
  // still gives what was typed. The command must come from Parse, which guarantees a first word.
  if (program.empty() || program.front() == '/' || program.front() == '{' ||
      program.find('/') == std::string::npos) {
    return;
  }
  program = folder + (folder.ends_with('/') ? "" : "/") + program;
}

bool IsNameInFolder(std::string_view name) {
  const std::filesystem::path path(name);
  if (name.empty() || path.is_absolute() || !path.has_filename()) return false;
  for (const std::filesystem::path& part : path) {
    // Compares whole path components, so "a/../b" is refused and "a..b" is allowed.
    if (part == "..") return false;
  }
  return true;
}

bool IsCaptureFileName(std::string_view word) {
  // Any part's values: the names the run gives its parts hold no slash, and
  // the folder is an absolute path without "..".
  const Placeholders sample{"program_001.bas", "/folder", "program_001", "1"};
  // "{dir}/x" looks relative as typed and fails only once expanded, to "/folder/x"; "{stem}.ser"
  // passes both times.
  return IsNameInFolder(word) && IsNameInFolder(ExpandWord(word, sample));
}

std::string QuotedText(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text.push_back(' ');
    // An empty word needs quotes to be seen at all. Glob characters, '#' and '~' are quoted too,
    // though Parse takes them literally, because the script hands this text to a real shell.
    const bool plain =
        !word.empty() && word.find_first_of(" \t\n'\"\\|&;<>()`$*?[]#~") == std::string::npos;
    if (plain) {
      text += word;
      continue;
    }
    text.push_back('\'');
    for (char c : word) {
      if (c == '\'')
        text += "'\\''";
      else
        text.push_back(c);
    }
    text.push_back('\'');
  }
  return text;
}

}  // namespace exprgen::runner
