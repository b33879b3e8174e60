#pragma once

// A step's command as the user writes it: words with a shell's quoting, run
// without a shell.  Quoting is all the shell there is: 'single quotes' keep
// everything, "double quotes" keep everything but \" \\ \$ and \` (and drop
// a backslash-newline), a backslash outside quotes keeps the next character.
// No variables, globs, pipes or redirections: an unquoted | & ; < > ( ) ` or
// $ is refused, so that nobody believes a shell will read it.
//
// Placeholders {program} {dir} {stem} {part} are replaced inside each word
// after the split, once: a value with blanks or quotes stays inside its one
// word and is never read again, so no file name can add words to a command.
// Another {name} is refused as a typing error; other braces are kept.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace exprgen::runner {

// What the placeholders stand for in one part.
struct Placeholders {
  std::string program;  // the part's source file, a name in the work folder: "program_002.bas"
  std::string dir;      // the work folder, absolute
  std::string stem;     // the source file's name without its extension: "program_002"
  std::string part;     // "1", "2", ...
};

class Command {
 public:
  // Throws CommandError for unbalanced quotes, a trailing backslash, an
  // unquoted shell operator, an unknown placeholder or no words at all.
  static Command Parse(std::string_view text);

  const std::string& Text() const { return text_; }
  // The words with their placeholders; the first is the program.
  const std::vector<std::string>& Words() const { return words_; }

  // The words with every placeholder replaced.
  std::vector<std::string> Expand(const Placeholders& values) const;

  // A program named by a relative path with a slash ("./build.sh") is the one
  // a shell started in `folder` would run, wherever the command then runs; a
  // bare name is looked up in PATH as usual.
  void ResolveProgramFrom(const std::string& folder);

 private:
  std::string text_;
  std::vector<std::string> words_;
};

class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A capture file is the run's own: a relative name inside the work folder
// (no absolute path, no ".."), which the run removes before each load.
bool IsNameInFolder(std::string_view name);

// A capture file's name as typed, placeholders in it: a name in the work
// folder whatever part it is expanded for.  {dir} is the folder's absolute
// path, so a name that begins with it ("{dir}_x") lies outside.
bool IsCaptureFileName(std::string_view word);

// One word with its placeholders replaced (a capture file's name, for one).
std::string ExpandWord(std::string_view word, const Placeholders& values);

// The words as a person would type them again: each word that needs it in
// single quotes.  For status lines and reports.
std::string QuotedText(const std::vector<std::string>& words);

}  // namespace exprgen::runner
