/*
 * Runs IniFile against real files in a temporary folder and compares what is on disk, byte for
 * byte where the layout matters. A typical test seeds the file with WriteText, acts through
 * IniFile, then looks at ReadText and sometimes at the folder's names, mode or inode, because a
 * write must neither lose foreign content nor leave extra files. Refused writes are recognised by
 * the message "Unable to write to" plus the path. Cases that might hang, need a resource limit or
 * need an ordinary user's rights run in a child process, whose exit code tells the parent what
 * happened.
 */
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

#include "generator/error.h"
#include "settings/ini_file.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_files.h"

namespace exprgen {
namespace {

namespace fs = std::filesystem;

using support::ErrorOf;
using support::ExitCodeAsUser;
using support::ExitCodeOfChild;
using support::GiveToUser;
using support::ReadText;
using support::TempFolder;
using support::WriteText;

// Gives bare file names, dot files included, without descending into subfolders. The set makes
// comparisons independent of the order in which the directory is listed.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// GoogleTest builds a new fixture object for each test, so no test sees another's files. Ini()
// merely names a path; nothing exists there until a test or a write creates it.
class IniFileTest : public ::testing::Test {
 protected:
  fs::path Ini() const { return folder_.Path() / "settings.ini"; }

  TempFolder folder_;
};

TEST_F(IniFileTest, ReadStringGivesTheStoredTextOrTheDefault) {
  struct Case {
    const char* what;
    // nullopt means no file at the path, which is a different case from a file holding zero bytes.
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
    // Clears the previous case's file; removing a path that does not exist is no error. Without
    // this the existence check below could see a leftover.
    fs::remove(Ini());
    if (c.file) WriteText(Ini(), *c.file);
    const IniFile file(Ini());
    EXPECT_EQ(file.ReadString("Options", "Key", "def"), c.expected);
    EXPECT_EQ(fs::exists(Ini()), c.file.has_value()) << "a read must not create the file";
  }

  // Something unreadable at the path reads as a missing file.
  fs::remove(Ini());
  // A folder passes an existence check but has no text to read, so a reader that tested existence
  // alone would go wrong here.
  fs::create_directory(Ini());
  EXPECT_EQ(IniFile(Ini()).ReadString("Options", "Key", "def"), "def");
}

// A value is cut at 2047 bytes, and further back if the cut would fall inside a UTF-8 character.
// Bytes that form no UTF-8 character are cut at exactly 2047: 2040 letters and ten 0xB0 bytes give
// 2040 letters and seven of those bytes.
TEST_F(IniFileTest, ReadStringCutsLongValuesWithoutSplittingACharacter) {
  // The length 2045 puts the characters right at the limit. With the two-byte one the text ends at
  // 2047 and stays whole; one more 'a' makes it end at 2048, so it is dropped and 2046 bytes
  // remain. The three-byte one would also end at 2048, which leaves 2045.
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
  // New keys go below the existing ones in the order of the calls, while the later change of Text
  // stays on its first line. Booleans are stored as 1 and 0.
  file.WriteBool("Options", "On", true);
  file.WriteBool("Options", "Off", false);
  file.WriteString("Options", "Text", "changed");
  EXPECT_EQ(ReadText(Ini()), "[Options]\nText=changed\nOn=1\nOff=0\n");

  const std::string other = "[Other]\nKey=x\n";
  // Replaces the file behind the back of the existing IniFile object. The next write must start
  // from what is on disk now; text remembered from the earlier writes would wipe out [Other].
  WriteText(Ini(), other);
  file.WriteString("Options", "Text", "value");
  // Compares just the beginning, so the test does not fix what separates the old text from the new
  // section.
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
  // One call both changes and adds. Text has a line, so its value is replaced there; Added has
  // none and goes below Last=l, the section's last key. It must not go below the blank lines, or
  // it would land next to the comment that belongs to [After].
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
  // The blanks around "A = 1 " and "C =3" are not part of the values, and the write to B must not
  // alter what either key reads as.
  EXPECT_EQ(file.ReadString("Options", "A", ""), "1");
  EXPECT_EQ(file.ReadString("Options", "B", ""), "x");
  EXPECT_EQ(file.ReadString("Other", "C", ""), "3");
  const std::string text = ReadText(Ini());
  // rfind with position 0 can match at the very start alone, so this is a "starts with" test: the
  // byte-order mark must still be the first thing in the file.
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF; by hand\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("; only comments below\r\n"), std::string::npos) << text;
}

TEST_F(IniFileTest, UnwritablePathRaisesTheErrorAndLeavesNothingBehind) {
  WriteText(folder_.Path() / "plain", "not a folder");
  fs::create_directory(folder_.Path() / "folder");
  const fs::path paths[] = {
      folder_.Path() / "plain" / "settings.ini",    // the folder is a regular file
      folder_.Path() / "missing" / "settings.ini",  // the folder does not exist
      folder_.Path() / "folder",                    // a folder sits at the path
  };
  // Taken after the setup above, so that any name appearing later comes from a failed write, such
  // as a temporary file.
  const std::set<std::string> before = Names(folder_.Path());
  for (const fs::path& path : paths) {
    SCOPED_TRACE(path);
    IniFile file(path);
    // The message carries the path exactly as it was given to the constructor.
    const std::string expected = "Unable to write to " + path.string();
    EXPECT_EQ(ErrorOf([&] { file.WriteString("Options", "Key", "v"); }), expected);
    EXPECT_EQ(ErrorOf([&] { file.WriteBool("Options", "Key", true); }), expected);
    EXPECT_EQ(Names(folder_.Path()), before);
  }
  // Names() does not look inside subfolders, so a file dropped into the folder that sits at the
  // path needs its own check.
  EXPECT_TRUE(fs::is_empty(folder_.Path() / "folder"));
}

TEST_F(IniFileTest, WriteThatRunsOutOfSpaceKeepsTheOldFileWhole) {
  const std::string old = "[Options]\nKey=old\nOther=kept\n";
  WriteText(Ini(), old);
  // A file size limit makes writes fail part-way as a full disk does, for
  // root too; SIGXFSZ is ignored so the write reports EFBIG instead.
  const int code = ExitCodeOfChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // The old text is 29 bytes and fits under 200; the new one holds a value of 1000 bytes and
    // must cross the limit. The limit is set inside the child, so the test program and later tests
    // keep their own.
    const rlimit limit{200, 200};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    IniFile file(Ini());
    const std::string message =
        ErrorOf([&] { file.WriteString("Options", "Key", std::string(1000, 'x')); });
    // Exit codes are the channel back to the parent: 0 for the right message, 1 for a wrong or
    // absent one, 3 when the limit could not be set and the test proved nothing.
    return message == "Unable to write to " + Ini().string() ? 0 : 1;
  });
  EXPECT_EQ(code, 0) << "1: wrong or no error, 3: no limit";
  // The failure comes in the middle of writing, so the old text survives only if it was not
  // truncated or overwritten first. The name check that follows catches a half-written temporary
  // file.
  EXPECT_EQ(ReadText(Ini()), old);
  EXPECT_EQ(Names(folder_.Path()), std::set<std::string>{"settings.ini"});
}

TEST_F(IniFileTest, ReplacingTheFileKeepsItsModeAndSymbolicLink) {
  WriteText(Ini(), "[Options]\nKey=old\n");
  // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a
  // replacement that forgot to copy the mode would show.
  fs::permissions(Ini(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  IniFile(Ini()).WriteString("Options", "Key", "new");
  EXPECT_EQ(fs::status(Ini()).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  const fs::path link = folder_.Path() / "link.ini";
  // A relative target is resolved from the link's own folder, not from the working directory of
  // the process.
  fs::create_symlink("settings.ini", link);
  IniFile(link).WriteString("Options", "Key", "through the link");
  // is_symlink looks at the link itself without following it. Renaming a new file over the link
  // would turn it into a regular file and leave settings.ini with the old value.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(IniFile(Ini()).ReadString("Options", "Key", ""), "through the link");
}

TEST_F(IniFileTest, WritesKeepHardLinksAndGoThroughADanglingLink) {
  WriteText(Ini(), "[Options]\nKey=old\n");
  const fs::path second = folder_.Path() / "second.ini";
  // Both names now share one inode. Replacing settings.ini by a rename would give it a new inode,
  // drop its link count to 1 and leave second.ini with the old text; the two checks below exclude
  // that.
  fs::create_hard_link(Ini(), second);
  IniFile(Ini()).WriteString("Options", "Key", "new");
  EXPECT_EQ(fs::hard_link_count(Ini()), 2u);
  EXPECT_EQ(ReadText(second), "[Options]\nKey=new\n");

  const fs::path link = folder_.Path() / "link.ini";
  // A symbolic link stores just a text, so it can be made before its target or even the folder
  // "later" exists. The write has to create the file where the link points, not in place of the
  // link.
  fs::create_symlink("later/target.ini", link);
  fs::create_directory(folder_.Path() / "later");
  IniFile(link).WriteString("Options", "Key", "v");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadText(folder_.Path() / "later" / "target.ini"), "[Options]\nKey=v\n");
}

TEST_F(IniFileTest, ValueWithALineBreakIsRefusedAndNothingIsWritten) {
  const std::string old = "[Options]\nKey=old\n";
  WriteText(Ini(), old);
  IniFile file(Ini());
  // The first entry is valid and the second is not. Key must still read "old" afterwards: a batch
  // is refused as a whole, without saving the entries that come before the bad one.
  const std::vector<IniEntry> entries = {{"Key", "new"}, {"Other", "two\nlines"}};
  EXPECT_EQ(ErrorOf([&] { file.WriteStrings("Options", entries); }),
            "Unable to write to " + Ini().string());
  EXPECT_EQ(ReadText(Ini()), old);
}

TEST_F(IniFileTest, CrLfAndCrLfEachEndALineAndAWriteKeepsEveryOtherByte) {
  struct Case {
    const char* what;
    std::string file;
    std::string expected;  // after writing Key=new and Added=a into Options
  };
  // An added line ends the way the line above it does: below "Key=99" with a CR it gets a CR,
  // below "B=x" with an LF it gets an LF. If the last line has no end, it first receives one like
  // the line end before it, so " Key = old" in the CR LF file gains a CR LF. The blanks around a
  // replaced value stay.
  const Case cases[] = {
      {"comment with bare CRs before a key", "[Options]\nA=word\n; old note\rKey=99\r",
       "[Options]\nA=word\n; old note\rKey=new\rAdded=a\r"},
      {"key line with bare CRs inside", "[Options]\nA=word\rKey=99\rB=x\n",
       "[Options]\nA=word\rKey=new\rB=x\nAdded=a\n"},
      {"CR LF", "[Options]\r\nKey=old\r\nNext=y\r\n\r\n[Other]\r\nZ=1\r\n",
       "[Options]\r\nKey=new\r\nNext=y\r\nAdded=a\r\n\r\n[Other]\r\nZ=1\r\n"},
      {"CR only", "[Options]\rKey=old\r", "[Options]\rKey=new\rAdded=a\r"},
      {"blanks kept, last line without an end", "[Options]\r\n Key = old \t",
       "[Options]\r\n Key = new \t\r\nAdded=a\r\n"},
      {"LF after a CR-ended line stays an empty line", "[Options]\rKey=old\n\n",
       "[Options]\rKey=new\nAdded=a\n\n"},
      {"no section yet, mixed ends", "[Other]\rX=1\r\n\nY=2",
       "[Other]\rX=1\r\n\nY=2\n[Options]\nKey=new\nAdded=a\n"},
  };
  const std::vector<IniEntry> entries = {{"Key", "new"}, {"Added", "a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(Ini(), c.file);
    IniFile file(Ini());
    file.WriteStrings("Options", entries);
    EXPECT_EQ(ReadText(Ini()), c.expected);
    // Reading back through the same object shows that the reader splits lines at the same places
    // as the writer, whichever line ends the file mixes.
    EXPECT_EQ(file.ReadString("Options", "Key", "def"), "new");
    EXPECT_EQ(file.ReadString("Options", "Added", "def"), "a");
    // Saving what was read gives the same file: nothing comes back.
    file.WriteStrings("Options", entries);
    EXPECT_EQ(ReadText(Ini()), c.expected);
  }
}

TEST_F(IniFileTest, BytesThatAreNotTheProgramsOwnSurviveAWrite) {
  using namespace std::string_literals;
  // The s suffix makes a std::string of the literal's full length; a conversion from a plain
  // literal would stop at the first NUL. One NUL sits in a value and one in a section name, so
  // both kinds of line must pass through a write untouched.
  const std::string withNul = "[Options]\nNote=a\0b\nKey=old\n[After\0]\nX=1\n[Last]\nY=2\n"s;
  WriteText(Ini(), withNul);
  IniFile file(Ini());
  file.WriteString("Options", "Key", "new");
  EXPECT_EQ(ReadText(Ini()), "[Options]\nNote=a\0b\nKey=new\n[After\0]\nX=1\n[Last]\nY=2\n"s);
  EXPECT_EQ(file.ReadString("Options", "Note", ""), "a\0b"s);
  EXPECT_EQ(file.ReadString("Last", "Y", ""), "2");

  // 8-bit values that are no UTF-8 are kept and stored byte for byte.
  WriteText(Ini(), "[Options]\nOperator1Type=caf\xE9\nKey=old\n");
  // 0xEF opens a three-byte sequence in UTF-8, and 'v' cannot continue it, so any conversion on
  // the way to disk would damage or reject this value.
  file.WriteString("Options", "Key", "na\xEFve");
  EXPECT_EQ(ReadText(Ini()), "[Options]\nOperator1Type=caf\xE9\nKey=na\xEFve\n");
  EXPECT_EQ(file.ReadString("Options", "Operator1Type", ""), "caf\xE9");
  EXPECT_EQ(file.ReadString("Options", "Key", ""), "na\xEFve");
}

TEST_F(IniFileTest, FileThatCannotBeKeptWholeIsNotWritten) {
  using namespace std::string_literals;
  // In UTF-16 each of these characters is a byte paired with a zero byte, so adding lines in
  // single bytes would garble the file. The last text has no section at all and starts with a line
  // end, so recognition cannot depend on finding a '[' first. Scattered NULs alone are no reason
  // to refuse, as the test above shows.
  const std::string cases[] = {
      // UTF-16, little and big endian, with their byte-order marks and without.
      "\xFF\xFE[\0O\0p\0t\0i\0o\0n\0s\0]\0\n\0K\0e\0y\0=\0o\0l\0d\0\n\0"s,
      "\xFE\xFF\0[\0O\0p\0t\0i\0o\0n\0s\0]\0\n\0K\0e\0y\0=\0o\0l\0d\0\n"s,
      "[\0O\0p\0t\0i\0o\0n\0s\0]\0\n\0K\0e\0y\0=\0o\0l\0d\0\n\0"s,
      "\0[\0O\0p\0t\0i\0o\0n\0s\0]\0\n\0K\0e\0y\0=\0o\0l\0d\0\n"s,
      "\r\0\n\0;\0 \0n\0o\0t\0e\0\r\0\n\0"s,
  };
  for (const std::string& text : cases) {
    WriteText(Ini(), text);
    IniFile file(Ini());
    // The state has to be Unreadable: if such a file counted as missing, a write would create a
    // new one over it.
    EXPECT_EQ(file.Read().State(), FileState::Unreadable);
    EXPECT_EQ(ErrorOf([&] { file.WriteString("Options", "Key", "new"); }),
              "Unable to write to " + Ini().string());
    EXPECT_EQ(ReadText(Ini()), text);
  }
}

// Reads and writes run in a child with a time limit: a read that blocks or
// never ends fails the test instead of hanging it.
TEST_F(IniFileTest, OnlyRegularFilesOfModestSizeAreReadOrReplaced) {
  // Opening a FIFO for reading normally blocks until some process opens it for writing, and here
  // none does. Reaching it through a link as well shows that the kind of the target decides, not
  // that of the link.
  const fs::path fifo = folder_.Path() / "fifo.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const fs::path fifoLink = folder_.Path() / "fifo-link.ini";
  fs::create_symlink(fifo, fifoLink);
  const fs::path zeroLink = folder_.Path() / "zero.ini";
  // /dev/zero delivers bytes without end, so a reader that waits for the end of the file would not
  // return.
  fs::create_symlink("/dev/zero", zeroLink);
  // Far larger than any settings file; sparse, so it costs no disk.
  const fs::path large = folder_.Path() / "large.ini";
  // The key stands at the very start, so getting "def" back proves that the file was turned down
  // as a whole and not read up to some limit.
  WriteText(large, "[Options]\nKey=stored\n");
  fs::resize_file(large, 64u << 20);

  for (const fs::path& path : {fifo, fifoLink, zeroLink, large}) {
    SCOPED_TRACE(path);
    const int code = ExitCodeOfChild(
        [&] { return IniFile(path).ReadString("Options", "Key", "def") == "def" ? 0 : 1; }, 5);
    EXPECT_EQ(code, 0) << "1: read something, -1: hung";
  }
  // Writing is for regular files only; a special file stays what it is.
  for (const fs::path& path : {fifo, fifoLink, large}) {
    SCOPED_TRACE(path);
    const int code = ExitCodeOfChild(
        [&] {
          IniFile file(path);
          const std::string message = ErrorOf([&] { file.WriteString("Options", "Key", "v"); });
          return message == "Unable to write to " + path.string() ? 0 : 1;
        },
        5);
    EXPECT_EQ(code, 0) << "1: wrong or no error, -1: hung";
  }
  // symlink_status does not follow links, so each path is judged by what sits there itself. A
  // regular file renamed over the FIFO or over the link would fail these checks.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(fifoLink)));
  EXPECT_EQ(fs::file_size(large), 64u << 20);
  // "[Options]" with its line end is 10 bytes and "Key=stored" with its line end 11, together 21.
  // The rest of the file is zeros, so the start and the size are enough to compare.
  std::string start(21, ' ');
  std::ifstream(large, std::ios::binary).read(start.data(), 21);
  EXPECT_EQ(start, "[Options]\nKey=stored\n");
}

// The tests may run as root, which ignores modes: the writes run as a user.
class IniFilePermissionTest : public IniFileTest {
 protected:
  // The user must be able to pass through the outer folder to reach app, for which execute
  // permission suffices. Only app itself is handed over, so that the tests can decide there what
  // the user may do.
  void SetUp() override {
    fs::permissions(folder_.Path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(App());
    GiveToUser(App());
  }
  // A test may leave app without write permission, and an ordinary owner cannot delete entries
  // from such a folder.
  void TearDown() override { fs::permissions(App(), fs::perms::owner_all); }

  fs::path App() const { return folder_.Path() / "app"; }
  fs::path File() const { return App() / "Expression_Gen.ini"; }

  // Writes Key=new as the user: 0 when it worked, 1 on "Unable to write to".
  int WriteAsUser() {
    // The result must travel as an exit code because the write happens in another process. 2
    // stands for any other message, so a wrong error is not mistaken for the expected refusal.
    return ExitCodeAsUser([&] {
      IniFile file(File());
      const std::string message = ErrorOf([&] { file.WriteString("Options", "Key", "new"); });
      if (message == "(no error)") return 0;
      return message == "Unable to write to " + File().string() ? 1 : 2;
    });
  }

  static struct stat StatOf(const fs::path& path) {
    // The keyword struct is needed because the function stat hides the type of the same name. The
    // braces zero the fields, so a failed call returns zeros along with the reported failure.
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info;
  }
};

TEST_F(IniFilePermissionTest, WritableFileInAReadOnlyFolderIsWrittenInPlace) {
  WriteText(File(), "[Options]\nKey=old\nOther=kept\n");
  GiveToUser(File());
  fs::permissions(File(), fs::perms(0640));
  // With 0555 even the owner cannot create or rename anything in the folder, while the file itself
  // stays writable. The usual way over a temporary file is closed, and writing in place is what
  // remains.
  fs::permissions(App(), fs::perms(0555));
  const struct stat before = StatOf(File());
  EXPECT_EQ(WriteAsUser(), 0) << "1: refused, 2: wrong error, 97: no user";
  EXPECT_EQ(ReadText(File()), "[Options]\nKey=new\nOther=kept\n");
  const struct stat after = StatOf(File());
  // The same inode shows that the file was overwritten and not replaced.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(fs::directory_iterator(App())->path(), File()) << "nothing else in the folder";
}

TEST_F(IniFilePermissionTest, FileTheUserMayNotWriteIsRefusedAndLeftAlone) {
  struct Case {
    const char* what;
    fs::perms mode;
    bool toUser;  // otherwise the test program's own (root's, when root)
  };
  // The user owns the folder and could therefore swap a read-only file for a new one by a rename.
  // The file's own mode must count all the same.
  std::vector<Case> cases = {{"read-only file", fs::perms(0444), true}};
  // Only root can hand files to another user and keep some for itself, so the second case makes
  // sense just there.
  if (support::RunningAsRoot())
    cases.push_back({"root's file in the user's folder", fs::perms(0644), false});
  const std::string old = "[Options]\nKey=old\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case with a new file, since the last one's owner and its mode 0444 would
    // otherwise carry over.
    fs::remove(File());
    WriteText(File(), old);
    if (c.toUser) GiveToUser(File());
    fs::permissions(File(), c.mode);
    const struct stat before = StatOf(File());
    EXPECT_EQ(WriteAsUser(), 1) << "0: written, 2: wrong error, 97: no user";
    EXPECT_EQ(ReadText(File()), old);
    const struct stat after = StatOf(File());
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
  }
}

TEST_F(IniFileTest, WriteRemovesTemporaryFilesOnlyOfWritersThatAreGone) {
  // A process that has ended and one that is still running.
  const pid_t gone = ::fork();
  // _exit ends the child without running the exit handlers or flushing the buffers it copied from
  // the test program. The parent then waits for it, because an ended but unreaped process still
  // occupies its process id.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const pid_t running = ::fork();
  // Sleeps until the parent kills it, so its process id stays in use during the write below.
  if (running == 0) {
    ::pause();
    ::_exit(0);
  }
  // The name is a dot, the settings file's name, a process id and a number. The four files differ
  // in one respect each: a dead writer, a live writer, a dead writer of another settings file, and
  // a name without any process id.
  const std::string goneTemp = ".settings.ini." + std::to_string(gone) + ".12345";
  const std::string runningTemp = ".settings.ini." + std::to_string(running) + ".12345";
  const std::string otherFilesTemp = ".other.ini." + std::to_string(gone) + ".12345";
  for (const std::string& name :
       {goneTemp, runningTemp, otherFilesTemp, std::string(".settings.ini.notes")}) {
    WriteText(folder_.Path() / name, "[Options]\nKey=half");
  }
  // Matches the pattern of a dead writer's file in every part but is a folder, so it has to stay.
  const std::string goneFolder = ".settings.ini." + std::to_string(gone) + ".777";
  fs::create_directory(folder_.Path() / goneFolder);

  IniFile(Ini()).WriteString("Options", "Key", "v");
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  // Of everything set up, goneTemp alone is missing. The write's own temporary file would also
  // show up here if it were left behind.
  EXPECT_EQ(Names(folder_.Path()),
            (std::set<std::string>{"settings.ini", runningTemp, otherFilesTemp,
                                   ".settings.ini.notes", goneFolder}));
}

}  // namespace
}  // namespace exprgen
