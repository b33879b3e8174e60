// A step's command: words split as a shell quotes them, what only a shell
// would read refused, placeholders replaced inside their word once.  The
// recipes' commands are shown by real runs (test_cli_run.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/command.h"

namespace exprgen {
namespace {

using runner::Command;
using runner::CommandError;
using runner::Placeholders;
using Words = std::vector<std::string>;

// Gives the message of the CommandError that Parse throws. Text that parses yields "(no error)",
// which matches no expected message, so a command wrongly accepted shows up as a mismatch. An
// exception of another type is not caught and fails the test.
std::string ErrorOf(const std::string& text) {
  try {
    Command::Parse(text);
  } catch (const CommandError& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(Command, SplitsWordsAsAShellQuotesThem) {
  struct Case {
    std::string text;
    Words words;
  };
  const Case cases[] = {
      {"sdcc -mz80 {program}", {"sdcc", "-mz80", "{program}"}},
      {"  a\t b\n c  ", {"a", "b", "c"}},
      {"a 'b  c' \"d e\"", {"a", "b  c", "d e"}},
      {"a '' \"\"", {"a", "", ""}},
      {"a b\\ c \\'d", {"a", "b c", "'d"}},
      {"a 'it'\\''s'", {"a", "it's"}},
      {"a'b'\"c\"d", {"abcd"}},
      // In double quotes a backslash escapes only " \ $ ` and a line end.
      {"a \"x\\\"y\\\\z\\$\\`\\n\"", {"a", "x\"y\\z$`\\n"}},
      {"a \"line\\\nend\"", {"a", "lineend"}},
      {"a \\\n b", {"a", "b"}},
      {"a '|&;<>()$`' \"|&;<>()\"", {"a", "|&;<>()$`", "|&;<>()"}},
      {"s51 -I if=xram[0xffff] -S out={stem}.ser",
       {"s51", "-I", "if=xram[0xffff]", "-S", "out={stem}.ser"}},
      {"a {} {1,2} { }", {"a", "{}", "{1,2}", "{", "}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Whole vectors are compared, so a lost empty word or a wrongly joined pair fails too: "a ''
    // \"\"" has to give three words, the last two empty.
    EXPECT_EQ(Command::Parse(c.text).Words(), c.words);
  }
}

TEST(Command, RefusesWhatOnlyAShellWouldRead) {
  // Starts with the quote that closes the refused character, so a case adds only the opening quote
  // and the character: "'|" + noShell reads '|' outside quotes: and so on.
  const std::string noShell =
      "' outside quotes: commands run without a shell (quote it to pass it on)";
  struct Case {
    std::string text;
    std::string error;
  };
  // For "a && b" the message names a single &, as the first one already stops the parse. Single
  // quotes do not hide a placeholder from the name check, and names are case-sensitive:
  // '{Program}' is refused though {program} is known.
  const Case cases[] = {
      {"", "no command"},
      {" \t\n", "no command"},
      {"a 'b", "a single quote is not closed"},
      {"a \"b'", "a double quote is not closed"},
      {"a b\\", "a backslash ends the command"},
      {"make | tee log", "'|" + noShell},
      {"sim > out.txt", "'>" + noShell},
      {"a < in", "'<" + noShell},
      {"a && b", "'&" + noShell},
      {"a; b", "';" + noShell},
      {"sim $HOME/x", "'$" + noShell},
      {"a `b`", "'`" + noShell},
      {"a (b)", "'(" + noShell},
      {"cc {source}",
       "unknown placeholder {source} (the placeholders are {program}, {dir}, {stem} and {part})"},
      {"cc '{Program}'",
       "unknown placeholder {Program} (the placeholders are {program}, {dir}, {stem} and {part})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ErrorOf(c.text), c.error);
  }
}

TEST(Command, PlaceholdersStayInsideTheirWordAndAreReadOnce) {
  // "{}" and the unclosed "{stem" are not placeholders: they parse without an error and come out
  // of Expand as they stand.
  const Command command =
      Command::Parse("cc -o {stem}.hex '{program}' {dir}/{stem}.lst --part={part} {} {stem");
  const Placeholders plain{"program_002.bas", "/work/run", "program_002", "2"};
  // The parentheses around Words{...} keep the macro from splitting the list at its commas.
  EXPECT_EQ(command.Expand(plain), (Words{"cc", "-o", "program_002.hex", "program_002.bas",
                                          "/work/run/program_002.lst", "--part=2", "{}", "{stem"}));

  // Blanks, quotes and shell words in a value add no word, and a placeholder
  // in a value is not replaced again.
  const Placeholders hostile{"{stem}", "/my folder/it's; rm -rf ~", "a b $(x) '", "{part}"};
  EXPECT_EQ(command.Expand(hostile),
            (Words{"cc", "-o", "a b $(x) '.hex", "{stem}",
                   "/my folder/it's; rm -rf ~/a b $(x) '.lst", "--part={part}", "{}", "{stem"}));
}

TEST(Command, ARelativeProgramPathIsTheOneBesideTheUser) {
  struct Case {
    std::string text;
    std::string program;
  };
  // A slash in the first word makes it a path, joined to the given directory without tidying, so
  // "./" stays in the middle. A path that starts with / or with a placeholder is left alone:
  // "{dir}/cc" gets its directory only from Expand.
  const Case cases[] = {
      {"./build.sh {program}", "/home/tester/./build.sh"},
      {"tools/cc {program}", "/home/tester/tools/cc"},
      {"cc {program}", "cc"},  // looked up in PATH
      {"/usr/bin/cc {program}", "/usr/bin/cc"},
      {"{dir}/cc {program}", "{dir}/cc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Command command = Command::Parse(c.text);
    command.ResolveProgramFrom("/home/tester");
    EXPECT_EQ(command.Words().front(), c.program);
    EXPECT_EQ(command.Words().back(), "{program}");
  }
}

TEST(Command, QuotedTextReadsBackAsTheSameWords) {
  // Besides plain words, these hold what would be lost or refused if written bare: the empty word
  // would vanish, "two words" would split, and $ and | would be errors.
  const Words words = {"sz80", "-I", "if=rom[0xe000],out=p.ser", "", "two words", "it's", "$HOME",
                       "a\\b", "x|y"};
  const std::string text = runner::QuotedText(words);
  EXPECT_EQ(text,
            "sz80 -I 'if=rom[0xe000],out=p.ser' '' 'two words' 'it'\\''s' '$HOME' 'a\\b' 'x|y'");
  // Guards the pair of functions: whatever QuotedText writes, Parse has to read back word for
  // word, including the quote in it's, written as '\'' between two quoted pieces.
  EXPECT_EQ(Command::Parse(text).Words(), words);
}

}  // namespace
}  // namespace exprgen
