#include "ini_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "error.h"
#include "temp_files.h"

namespace exprgen {
namespace {

namespace fs = std::filesystem;

using support::ErrorOf;
using support::ReadText;
using support::TempFolder;
using support::WriteText;

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Runs `body` in a forked child and returns its exit code (-1 when it did not
// exit normally).  Keeps process-wide changes such as resource limits out of
// the test program.
int ExitCodeOfChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class IniFileTest : public ::testing::Test {
 protected:
  fs::path Ini() const { return folder_.Path() / "settings.ini"; }

  TempFolder folder_;
};

TEST_F(IniFileTest, ReadStringGivesTheStoredTextOrTheDefault) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::string expected;
  };
  const Case cases[] = {
      {"no file", std::nullopt, "def"},
      {"empty file", "", "def"},
      {"key in another section", "[Other]\nKey=x\n", "def"},
      {"section without the key", "[Options]\nOther=x\n", "def"},
      {"key present but empty", "[Options]\nKey=\n", ""},
      {"plain", "[Options]\nKey=value\n", "value"},
      {"CRLF line ends", "[Other]\r\nKey=x\r\n[Options]\r\nKey=value\r\nNext=y\r\n", "value"},
      {"blanks around the equals sign", "[Options]\n  Key  =  two words \t\n", "two words"},
      {"byte-order mark", "\xEF\xBB\xBF[Options]\nKey=value\n", "value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Ini());
    if (c.file) WriteText(Ini(), *c.file);
    const IniFile file(Ini());
    EXPECT_EQ(file.ReadString("Options", "Key", "def"), c.expected);
    EXPECT_EQ(fs::exists(Ini()), c.file.has_value()) << "a read must not create the file";
  }

  // Something unreadable at the path reads as a missing file.
  fs::remove(Ini());
  fs::create_directory(Ini());
  EXPECT_EQ(IniFile(Ini()).ReadString("Options", "Key", "def"), "def");
}

TEST_F(IniFileTest, ReadStringCutsLongValuesWithoutSplittingACharacter) {
  const std::string a2045(2045, 'a');
  const std::string eAcute = "\xC3\xA9";
  const std::string euro = "\xE2\x82\xAC";
  struct Case {
    const char* what;
    std::string stored;
    std::string expected;
  };
  const Case cases[] = {
      {"exactly 2047", std::string(2047, '7'), std::string(2047, '7')},
      {"longer than 2047", std::string(3000, '9'), std::string(2047, '9')},
      {"two-byte character ending at 2047", a2045 + eAcute + "zz", a2045 + eAcute},
      {"two-byte character across the cut", a2045 + "a" + eAcute + "zz", a2045 + "a"},
      {"three-byte character across the cut", a2045 + euro + "z", a2045},
      {"8-bit text that is no UTF-8", std::string(2040, 'a') + std::string(10, '\xB0'),
       std::string(2040, 'a') + std::string(7, '\xB0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(Ini(), "[Options]\nKey=" + c.stored + "\n");
    EXPECT_EQ(IniFile(Ini()).ReadString("Options", "Key", ""), c.expected);
  }
}

TEST_F(IniFileTest, WritesCreateTheFileAndSectionAndAppendNewKeys) {
  IniFile file(Ini());
  file.WriteString("Options", "Text", "value");
  EXPECT_EQ(ReadText(Ini()), "[Options]\nText=value\n");
  file.WriteBool("Options", "On", true);
  file.WriteBool("Options", "Off", false);
  file.WriteString("Options", "Text", "changed");
  EXPECT_EQ(ReadText(Ini()), "[Options]\nText=changed\nOn=1\nOff=0\n");

  const std::string other = "[Other]\nKey=x\n";
  WriteText(Ini(), other);
  file.WriteString("Options", "Text", "value");
  EXPECT_EQ(ReadText(Ini()).substr(0, other.size()), other);
  EXPECT_EQ(file.ReadString("Options", "Text", ""), "value");
  EXPECT_EQ(file.ReadString("Other", "Key", ""), "x");
}

TEST_F(IniFileTest, WritesLeaveOtherSectionsKeysAndCommentsAlone) {
  WriteText(Ini(),
            "; written by hand\n"
            "\n"
            "\n"
            "[Before]\n"
            "Key=1\n"
            "\n"
            "\n"
            "[Options]\n"
            "Unknown=u\n"
            "\n"
            "; about Text\n"
            "Text=old\n"
            "Last=l\n"
            "\n"
            "\n"
            "; about After\n"
            "[After]\n"
            "Key=2\n"
            "; closing remark\n");
  IniFile file(Ini());
  const std::vector<IniEntry> entries = {{"Text", "new"}, {"Added", "a"}};
  file.WriteStrings("Options", entries);
  EXPECT_EQ(ReadText(Ini()),
            "; written by hand\n"
            "\n"
            "\n"
            "[Before]\n"
            "Key=1\n"
            "\n"
            "\n"
            "[Options]\n"
            "Unknown=u\n"
            "\n"
            "; about Text\n"
            "Text=new\n"
            "Last=l\n"
            "Added=a\n"
            "\n"
            "\n"
            "; about After\n"
            "[After]\n"
            "Key=2\n"
            "; closing remark\n");
}

TEST_F(IniFileTest, HandWrittenFileKeepsItsValuesAndByteOrderMarkAfterAWrite) {
  WriteText(Ini(),
            "\xEF\xBB\xBF; by hand\r\n"
            "[Options]\r\n"
            "A = 1 \r\n"
            "B=two words\r\n"
            "[Other]\r\n"
            "C =3\r\n"
            "; only comments below\r\n");
  IniFile file(Ini());
  file.WriteString("Options", "B", "x");
  EXPECT_EQ(file.ReadString("Options", "A", ""), "1");
  EXPECT_EQ(file.ReadString("Options", "B", ""), "x");
  EXPECT_EQ(file.ReadString("Other", "C", ""), "3");
  const std::string text = ReadText(Ini());
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF; by hand\n", 0), 0u) << text;
  EXPECT_NE(text.find("; only comments below\n"), std::string::npos) << text;
}

TEST_F(IniFileTest, UnwritablePathRaisesTheErrorAndLeavesNothingBehind) {
  WriteText(folder_.Path() / "plain", "not a folder");
  fs::create_directory(folder_.Path() / "folder");
  const fs::path paths[] = {
      folder_.Path() / "plain" / "settings.ini",    // the folder is a regular file
      folder_.Path() / "missing" / "settings.ini",  // the folder does not exist
      folder_.Path() / "folder",                    // a folder sits at the path
  };
  const std::set<std::string> before = Names(folder_.Path());
  for (const fs::path& path : paths) {
    SCOPED_TRACE(path);
    IniFile file(path);
    const std::string expected = "Unable to write to " + path.string();
    EXPECT_EQ(ErrorOf([&] { file.WriteString("Options", "Key", "v"); }), expected);
    EXPECT_EQ(ErrorOf([&] { file.WriteBool("Options", "Key", true); }), expected);
    EXPECT_EQ(Names(folder_.Path()), before);
  }
  EXPECT_TRUE(fs::is_empty(folder_.Path() / "folder"));
}

TEST_F(IniFileTest, WriteThatRunsOutOfSpaceKeepsTheOldFileWhole) {
  const std::string old = "[Options]\nKey=old\nOther=kept\n";
  WriteText(Ini(), old);
  // A file size limit makes writes fail part-way as a full disk does, for
  // root too; SIGXFSZ is ignored so the write reports EFBIG instead.
  const int code = ExitCodeOfChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{200, 200};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    IniFile file(Ini());
    const std::string message =
        ErrorOf([&] { file.WriteString("Options", "Key", std::string(1000, 'x')); });
    return message == "Unable to write to " + Ini().string() ? 0 : 1;
  });
  EXPECT_EQ(code, 0) << "1: wrong or no error, 3: no limit";
  EXPECT_EQ(ReadText(Ini()), old);
  EXPECT_EQ(Names(folder_.Path()), std::set<std::string>{"settings.ini"});
}

TEST_F(IniFileTest, ReplacingTheFileKeepsItsModeAndSymbolicLink) {
  WriteText(Ini(), "[Options]\nKey=old\n");
  fs::permissions(Ini(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  IniFile(Ini()).WriteString("Options", "Key", "new");
  EXPECT_EQ(fs::status(Ini()).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  const fs::path link = folder_.Path() / "link.ini";
  fs::create_symlink("settings.ini", link);
  IniFile(link).WriteString("Options", "Key", "through the link");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(IniFile(Ini()).ReadString("Options", "Key", ""), "through the link");
}

}  // namespace
}  // namespace exprgen
