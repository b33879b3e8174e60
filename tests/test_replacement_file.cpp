// The one way every file is written: the path reached as the kernel reaches
// it for the writing user, and a file that must stay the same file written in
// place.  Save Program writes through WriteFileWhole, the settings file
// through IniFile; exprgen's -o is tested with the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "files/replacement_file.h"
#include "settings/ini_file.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_files.h"

namespace exprgen::files {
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

struct stat StatOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

TEST(ReplacementFile, ALinkInAStickyFolderIsFollowedOnlyWhereTheKernelWouldFollowIt) {
  if (!support::RunningAsRoot()) GTEST_SKIP() << "a link of another user takes root to make";
  const support::LinkProtection protection;
  if (!protection.Active()) GTEST_SKIP() << "the kernel's link protection is off";
  const TempFolder own;
  const support::StickyFolder shared;
  const fs::path target = own.Path() / "target";
  const fs::path link = shared.Path() / "planted";

  struct Writer {
    const char* what;
    std::function<void()> write;
    std::string refusal;
  };
  const Writer writers[] = {
      {"Save Program", [&] { WriteFileWhole(link, "[Options]\nKey=new\n"); },
       "Unable to write to " + link.string() + ": Permission denied"},
      {"the settings file", [&] { IniFile(link.string()).WriteString("Options", "Key", "new"); },
       "Unable to write to " + link.string()},
  };
  for (const Writer& writer : writers) {
    for (const bool othersLink : {true, false}) {
      SCOPED_TRACE(std::string(writer.what) +
                   (othersLink ? ", another user's link" : ", own link"));
      WriteText(target, "[Options]\nKey=old\n");
      fs::remove(link);
      fs::create_symlink(target, link);
      if (othersLink) support::GiveToUser(link);
      const struct stat before = StatOf(target);

      const std::string error = ErrorOf(writer.write);
      // Another user's link there is one the kernel does not follow; the
      // writer's own it does, as for any other program of the same user.
      EXPECT_EQ(error, othersLink ? writer.refusal : "(no error)");
      EXPECT_EQ(ReadText(target), othersLink ? "[Options]\nKey=old\n" : "[Options]\nKey=new\n");
      EXPECT_EQ(StatOf(target).st_uid, before.st_uid);
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(Names(shared.Path()), std::set<std::string>{"planted"});
      EXPECT_EQ(Names(own.Path()), std::set<std::string>{"target"});
    }
  }
}

TEST(ReplacementFile, AFileThatMustStayTheSameFileIsWrittenInPlaceAsTheUser) {
  struct Case {
    const char* what;
    bool othersFile;    // the file belongs to root (only when the tests run as root)
    bool secondLink;    // it has a second hard link
    bool lockedFolder;  // its folder takes no new file
    bool sameFile;      // kept (in place) rather than replaced whole
  };
  std::vector<Case> cases = {
      {"the user's own file", false, false, false, false},
      {"a file with a second hard link", false, true, false, true},
      {"a writable file in a folder that takes no new file", false, false, true, true},
  };
  if (support::RunningAsRoot()) {
    cases.push_back({"another user's file the user may write", true, false, false, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder top;
    fs::permissions(top.Path(), fs::perms(0755));
    const fs::path folder = top.Path() / "programs";
    fs::create_directory(folder);
    support::GiveToUser(folder);
    const fs::path file = folder / "program.bas";
    WriteText(file, "previous\r\n");
    fs::permissions(file, fs::perms(c.othersFile ? 0666 : 0640));
    if (!c.othersFile) support::GiveToUser(file);
    if (c.secondLink) fs::create_hard_link(file, folder / "second.bas");
    if (c.lockedFolder) fs::permissions(folder, fs::perms(0555));
    const struct stat before = StatOf(file);
    const std::set<std::string> names = Names(folder);

    const int code = support::ExitCodeAsUser(
        [&] { return ErrorOf([&] { WriteFileWhole(file, "new\r\n"); }) == "(no error)" ? 0 : 1; });
    EXPECT_EQ(code, 0) << "1: refused, 97: no user";
    EXPECT_EQ(ReadText(file), "new\r\n");
    const struct stat after = StatOf(file);
    EXPECT_EQ(after.st_ino == before.st_ino, c.sameFile);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    if (c.secondLink) {
      EXPECT_EQ(ReadText(folder / "second.bas"), "new\r\n");
    }
    EXPECT_EQ(Names(folder), names);
    fs::permissions(folder, fs::perms(0755));
  }
}

}  // namespace
}  // namespace exprgen::files
