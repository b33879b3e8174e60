/*
 * Checks IniText on strings in memory, with no file involved, so each rule for lines, names and
 * blanks can be stated as text in and text out. Find and Entries show how a text is read, Set
 * changes it and Bytes gives the result to be stored. The cases tie the two sides together: an
 * edited text must list the same entries as a fresh parse of its bytes, and what could not be read
 * back must be refused.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/ini_text.h"

namespace exprgen {
namespace {

using namespace std::string_literals;

// Flattens each entry to "section/key=value", so that two texts compare as plain lists, order and
// duplicates included, and a failure prints readably.
std::vector<std::string> Listed(const IniText& text) {
  std::vector<std::string> listed;
  for (const IniText::Entry& entry : text.Entries()) {
    listed.push_back(std::string(entry.section) + "/" + std::string(entry.key) + "=" +
                     std::string(entry.value));
  }
  return listed;
}

TEST(IniTextTest, FindsKeysByTheReadingRules) {
  struct Case {
    const char* what;
    std::string text;
    // nullopt says the key was not found, which differs from a key found with an empty value.
    std::optional<std::string> expected;  // Options / Key
  };
  const Case cases[] = {
      {"names in any letter case", "[ oPTIONS ]\nkEY=v\n", "v"},
      {"text after the section's ']'", "[Options] ; note\nKey=v\n", "v"},
      {"'[' without ']' starts no section", "[Options]\n[Other\nKey=v\n", "v"},
      {"a comment is no key", "[Options]\n;Key=c\n  #Key=d\n", std::nullopt},
      {"a line without '=' is no key", "[Options]\nKey\n", std::nullopt},
      {"'=value' has no name", "[Options]\n=v\n", std::nullopt},
      {"the first '=' divides", "[Options]\nKey==a=b\n", "=a=b"},
      {"blanks around, inside kept", "[Options]\n\tKey\t= a  b \t\n", "a  b"},
      {"the last of two wins", "[Options]\nKey=1\nKey=2\n", "2"},
      {"across sections of one name", "[Options]\nKey=1\n[Other]\nKey=x\n[options]\nKey=3\n", "3"},
      {"keys before any section are nameless", "Key=v\n[Options]\n", std::nullopt},
      {"NUL is a byte like others", "[Options]\nKey=a\0b\n"s, "a\0b"s},
      {"byte-order mark only at the start", "\xEF\xBB\xBF[Options]\nKey=v\n", "v"},
      {"CR alone ends a line", "[Options]\rKey=v\r", "v"},
      {"last line without an end", "[Options]\nKey=v", "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const IniText text(c.text);
    const std::optional<std::string_view> found = text.Find("Options", "Key");
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.expected);
  }
  // Keys above the first header belong to a section with an empty name. The table shows that they
  // are not found under Options; this shows that they can still be reached.
  const IniText nameless("Key=v\n[Options]\n");
  EXPECT_EQ(nameless.Find("", "Key"), "v");
}

TEST(IniTextTest, SetChangesTheLastKeyOrAddsItToTheLastSectionOfTheName) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;  // after Options / Key = new
  };
  // A replaced value leaves the rest of its line alone: "KEY = 2 " becomes "KEY = new ", spelling
  // and blanks kept. With several sections of the name, a new key goes into the last one, here
  // below C=2 and above the blank line and comment. Created lines take over the text's line end,
  // CR LF in the last case, and use LF when the text has none.
  const Case cases[] = {
      {"empty", "", "[Options]\nKey=new\n"},
      {"byte-order mark only", "\xEF\xBB\xBF", "\xEF\xBB\xBF[Options]\nKey=new\n"},
      {"empty value", "[Options]\nKey=\nX=1\n", "[Options]\nKey=new\nX=1\n"},
      {"blank value", "[Options]\nKey= \t\n", "[Options]\nKey= \tnew\n"},
      {"twice", "[Options]\nKey=1\n[options]\nKEY = 2 \n",
       "[Options]\nKey=1\n[options]\nKEY = new \n"},
      {"after the last key, before comments", "[Options]\nA=1\n;c\n\n[B]\n[Options]\nC=2\n\n;d\n",
       "[Options]\nA=1\n;c\n\n[B]\n[Options]\nC=2\nKey=new\n\n;d\n"},
      {"header only, at the end", "[Options]", "[Options]\nKey=new\n"},
      {"section name in a comment", ";[Options]\r\n", ";[Options]\r\n[Options]\r\nKey=new\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IniText text(c.text);
    // ASSERT leaves the test at once, since comparing the text after a refused change would say
    // nothing.
    ASSERT_TRUE(text.Set("Options", "Key", "new"));
    EXPECT_EQ(text.Bytes(), c.expected);
    EXPECT_EQ(text.Find("Options", "Key"), "new");
    // The text as parsed from scratch agrees with the one edited in place.
    EXPECT_EQ(Listed(IniText(text.Bytes())), Listed(text));
  }
}

TEST(IniTextTest, SetRefusesWhatCouldNotBeReadBackAndChangesNothing) {
  const std::string original = "[Options]\nKey=old\n";
  struct Case {
    std::string section;
    std::string key;
    std::string value;
  };
  // Each case would be read back as something else. A line break splits the line, a ']' ends the
  // section name early, a '=' ends the key early, a leading ';' or '#' makes a comment, and outer
  // blanks are trimmed. An empty section name can be read but has no header that could be written.
  const Case cases[] = {
      {"Options", "Key", "two\nlines"}, {"Options", "Key", "cr\r"},
      {"Options", "New", "a\r\nb"},     {"", "Key", "v"},
      {" Options", "Key", "v"},         {"Opt]ions", "Key", "v"},
      {"Opt\nions", "Key", "v"},        {"Options", "", "v"},
      {"Options", "K=ey", "v"},         {"Options", ";Key", "v"},
      {"Options", "#Key", "v"},         {"Options", "[Key", "v"},
      {"Options", "Key ", "v"},         {"Options", "K\rey", "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section + " / " + c.key + " / " + c.value);
    IniText text(original);
    EXPECT_FALSE(text.Set(c.section, c.key, c.value));
    EXPECT_EQ(text.Bytes(), original);
  }
}

TEST(IniTextTest, EntriesListEveryKeyLineWithItsSection) {
  // A stands before any header. "[Two" lacks its ']' and opens no section, so D still belongs to
  // One; the commented C is left out. Both B lines of Two are listed, although a lookup would give
  // the last one.
  const IniText text("A=0\n[One]\nB = 1\n;C=2\n[Two\nD=3\n[Two]\nB=4\nB=5\n");
  EXPECT_EQ(Listed(text),
            (std::vector<std::string>{"/A=0", "One/B=1", "One/D=3", "Two/B=4", "Two/B=5"}));
}

}  // namespace
}  // namespace exprgen
