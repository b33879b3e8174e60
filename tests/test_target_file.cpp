// Users' target files: every key into its row, the defaults, what is refused
// and with which words, and a folder of them where one bad file hides none
// of the others.  The targets added here stay for the test program's life,
// so each test names its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "generator/error.h"
#include "settings/target_file.h"
#include "tests/support/temp_files.h"

namespace exprgen {
namespace {

namespace fs = std::filesystem;
using support::TempFolder;
using support::WriteText;

// Returns the refusal's words, or "(read)" for a file that was accepted, so that a search for the
// expected words then fails and shows why. Exceptions of other types are not caught and fail the
// test.
std::string Refusal(const fs::path& file) {
  try {
    ReadTargetFile(file);
  } catch (const ParameterError& e) {
    return e.Message();
  }
  return "(read)";
}

TEST(TargetFile, EveryKeyReachesTheRow) {
  TempFolder work;
  WriteText(work.Path() / "routine.c", "static void put_char(char c) { (void)c; }");
  WriteText(work.Path() / "preamble.c", "#include <stdio.h>\n");
  // The text also covers spellings the reader must accept: lines ending in \r\n, a comment line,
  // capitals in the section, a key and some values, a routine named relative to the target file's
  // folder and a preamble named by its full path. load_input holds a backslash followed by n,
  // which must come out as a real line end.
  WriteText(work.Path() / "t.ini",
            "; a host build\r\n"
            "[Target]\r\n"
            "Name = host-cc\r\n"
            "title = cc on this computer\r\n"
            "language = c\r\n"
            "int_bits = 32\r\n"
            "long_bits = 64\r\n"
            "long_long_bits = 0\r\n"
            "char_signed = Yes\r\n"
            "print = own\r\n"
            "routine = routine.c\r\n"
            "preamble = " +
                (work.Path() / "preamble.c").string() +
                "\r\n"
                "build = cc -o {stem} {program}\r\n"
                "load = {dir}/{stem}\r\n"
                "load_input = run\\nquit\\n\r\n"
                "capture_file = {stem}.out\r\n"
                "stray_start_bytes = 2\r\n"
                "binary = {stem}\r\n"
                "binary_form = ELF\r\n"
                "room = 0x8000\r\n"
                "pairs = 1000\r\n"
                "long_pairs = 600\r\n"
                "table_pairs = 2000\r\n"
                "table_long_pairs = 1500\r\n"
                "program_ms = 120\r\n"
                "pair_ms = 4.25\r\n"
                "table_program_ms = 150.5\r\n"
                "table_pair_ms = 0.3\r\n");
  const auto target = ReadTargetFile(work.Path() / "t.ini");
  // A reference into what target holds, so target must stay alive for all the checks below.
  const TargetRow& row = target->row;
  EXPECT_EQ(row.name, "host-cc");
  EXPECT_EQ(row.title, "cc on this computer");
  EXPECT_EQ(row.language, "c");
  // In order: the bits of int, long and long long, then whether char is signed. The 0 for long
  // long and the signed char differ from the defaults, so a key that was ignored would show.
  EXPECT_EQ(row.c, (CModel{32, 64, 0, true}));
  EXPECT_EQ(row.print, PrintRoutine::Own);
  // A file's last line gets its line end.
  EXPECT_EQ(row.ownRoutine, "static void put_char(char c) { (void)c; }\n");
  EXPECT_EQ(row.preamble, "#include <stdio.h>\n");
  EXPECT_EQ(row.build, "cc -o {stem} {program}");
  EXPECT_EQ(row.load, "{dir}/{stem}");
  EXPECT_EQ(row.loadInput, "run\nquit\n");
  EXPECT_EQ(row.captureFile, "{stem}.out");
  EXPECT_EQ(row.strayStartBytes, 2u);
  EXPECT_EQ(row.binary, "{stem}");
  EXPECT_EQ(row.binaryForm, BinaryForm::Elf);
  EXPECT_EQ(row.room, 0x8000u);
  EXPECT_EQ(row.pairBudget, 1000u);
  EXPECT_EQ(row.longPairBudget, 600u);
  EXPECT_EQ(row.tablePairBudget, 2000u);
  EXPECT_EQ(row.tableLongPairBudget, 1500u);
  EXPECT_EQ(row.programMs, 120);
  EXPECT_EQ(row.pairMs, 4.25);
  EXPECT_EQ(row.tableProgramMs, 150.5);
  // An exact comparison: the text 0.3 must be read as the same number the compiler makes of the
  // literal.
  EXPECT_EQ(row.tablePairMs, 0.3);
  EXPECT_EQ(target->file, work.Path() / "t.ini");
}

TEST(TargetFile, KeysLeftOutTakeTheSmallCoresDefaults) {
  TempFolder work;
  // The address is written in decimal here, while the room in the test above is hexadecimal, so
  // both notations are covered: 57344 is 14 * 4096, or 0xe000.
  WriteText(work.Path() / "t.ini",
            "[target]\n"
            "name = sim\n"
            "print = interface\n"
            "interface_address = 57344\n"
            "build = mycc {program}\n"
            "load = mysim {stem}.hex\n");
  const auto target = ReadTargetFile(work.Path() / "t.ini");
  const TargetRow& row = target->row;
  // With no title given, the name stands in for it.
  EXPECT_EQ(row.title, "sim");
  EXPECT_EQ(row.c, (CModel{16, 32, 64, false}));
  EXPECT_EQ(row.interfaceAddress, 0xe000u);
  EXPECT_EQ(row.interfaceSpace, "");
  EXPECT_EQ(row.loadInput, "");
  EXPECT_EQ(row.captureFile, "");  // the load command's standard output
  EXPECT_EQ(row.strayStartBytes, 0u);
  EXPECT_EQ(row.binary, "{stem}");
  EXPECT_EQ(row.binaryForm, BinaryForm::Raw);
  EXPECT_EQ(row.room, 0u);
  EXPECT_EQ(row.pairBudget, 250u);
  EXPECT_EQ(row.longPairBudget, 250u);
  // The table form's budgets are then the unrolled form's; no cost, no time foretold.
  EXPECT_EQ(row.tablePairBudget, 0u);
  EXPECT_EQ(row.tableLongPairBudget, 0u);
  // One sum is enough for four costs, because the reader refuses negative ones: it can be 0 only
  // if each cost is 0.
  EXPECT_EQ(row.programMs + row.pairMs + row.tableProgramMs + row.tablePairMs, 0);
}

TEST(TargetFile, RefusesWhatItCannotUseNamingTheFileAndTheKey) {
  // A file that would be accepted, to which most cases add one fault. It ends inside the [target]
  // section, so an appended key belongs to that section, and a key given a second time replaces
  // the first: "build =" after it leaves build empty, and "print = uart" takes the place of write.
  const std::string good =
      "[target]\nname = t\nprint = write\nbuild = cc {program}\nload = {dir}/a.out\n";
  struct Case {
    const char* what;
    std::string text;
    // A part of the message that tells this refusal from the others, not the whole of it.
    const char* says;
  };
  // Some values sit just past a limit: 0x1000000 is 16777216, one more than the largest address
  // allowed. Others begin like a number and must not be accepted for that part alone, such as
  // 0xE0G0, or 9,3 with its comma. The first case is written out in full, since appending to the
  // good text could not take its name away.
  const Case cases[] = {
      {"no name", "[target]\nprint = write\nbuild = b\nload = l\n", "the key name is required"},
      {"an empty build", good + "build =\n", "the key build is required"},
      {"a name with a blank", good + "name = my target\n", "only letters, digits"},
      {"a misspelt key", good + "pair = 10\n", "no target file has a key pair"},
      {"a key outside the section", "pairs = 10\n" + good, "stands outside the [target] section"},
      {"another section", good + "[more]\nname = x\n", "stands outside the [target] section"},
      {"an int of 24 bits", good + "int_bits = 24\n", "int_bits must be 16 or 32"},
      {"a long of 16 bits", good + "long_bits = 16\n", "long_bits must be 32 or 64"},
      {"a char neither signed nor not", good + "char_signed = maybe\n", "yes or no"},
      {"an unknown print routine", good + "print = uart\n", "print = uart: one of interface"},
      {"an interface without its byte", good + "print = interface\n", "needs interface_address"},
      {"an address past 24 bits", good + "print = interface\ninterface_address = 0x1000000\n",
       "is no number from 0 to 16777215"},
      {"an address that is no number", good + "print = interface\ninterface_address = 0xE0G0\n",
       "is no number"},
      {"an own routine without its file", good + "print = own\n", "the key routine is required"},
      {"an own routine's missing file", good + "print = own\nroutine = none.c\n",
       "routine: cannot read"},
      {"a binary form of its own", good + "binary_form = coff\n", "ihex, elf or raw"},
      {"another language", good + "language = basic\n", "only c has targets"},
      {"a negative budget", good + "pairs = -5\n", "pairs = -5 is no number"},
      {"a cost that is no number", good + "pair_ms = 9,3\n",
       "pair_ms = 9,3 is no number of milliseconds"},
      {"a negative cost", good + "table_program_ms = -1\n", "table_program_ms = -1 is no number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder work;
    WriteText(work.Path() / "t.ini", c.text);
    const std::string refusal = Refusal(work.Path() / "t.ini");
    // Each message must begin with the file's full path, so a file wrongly accepted, giving
    // "(read)", fails here too.
    EXPECT_TRUE(refusal.starts_with((work.Path() / "t.ini").string() + ": ")) << refusal;
    EXPECT_NE(refusal.find(c.says), std::string::npos) << refusal;
  }
  TempFolder work;
  EXPECT_NE(Refusal(work.Path() / "none.ini").find("cannot read the target file"),
            std::string::npos);
  // Here the path is the folder itself, which must be refused in other words than a file that does
  // not exist.
  EXPECT_NE(Refusal(work.Path()).find("not a regular file"), std::string::npos);
}

TEST(TargetFile, AFolderAddsEveryGoodFileAndNamesEachBadOne) {
  TempFolder work;
  // Builds a complete target file that differs only in its name, so that a refusal below can come
  // only from the name or from the file it is in.
  const auto target = [](const std::string& name) {
    return "[target]\nname = " + name + "\nprint = write\nbuild = cc {program}\nload = l\n";
  };
  // b is written before a, so finding folder-a first later on shows that the order comes from the
  // files' names and not from when they were made.
  WriteText(work.Path() / "b.ini", target("folder-b"));
  WriteText(work.Path() / "a.ini", target("folder-a"));
  // Has a name but no print, so reading it fails before its target can be added.
  WriteText(work.Path() / "bad.ini", "[target]\nname = folder-bad\n");
  WriteText(work.Path() / "z80.ini", target("z80"));
  // Its contents would do for a target; only the ending differs from .ini, so it must be passed
  // over without a problem being reported.
  WriteText(work.Path() / "notes.txt", target("folder-txt"));

  const std::vector<std::string> problems = AddUserTargets(work.Path());
  // Must hold before the two elements are read. The problems come in the files' order, bad.ini
  // before z80.ini, and the good files add none.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("bad.ini: the key print is required"), std::string::npos);
  EXPECT_NE(problems[1].find("z80.ini: the target name 'z80' is taken by a built-in target"),
            std::string::npos);
  // These two stop the test on failure, because the pointers are dereferenced further down.
  ASSERT_NE(FindTarget("folder-a"), nullptr);
  ASSERT_NE(FindTarget("folder-b"), nullptr);
  EXPECT_EQ(FindTarget("folder-txt"), nullptr);
  EXPECT_EQ(FindTarget("folder-bad"), nullptr);
  EXPECT_EQ(TargetFileOf(*FindTarget("folder-a")), work.Path() / "a.ini");
  // An empty path marks a target that came from no file. It also shows that the refused z80.ini
  // did not take the built-in target's place.
  EXPECT_EQ(TargetFileOf(*FindTarget("z80")), fs::path());
  // The users' targets come after the built-in ones, in the files' order.
  const std::vector<const TargetRow*> all = AllTargets();
  const auto a = std::find(all.begin(), all.end(), FindTarget("folder-a"));
  // folder-a stands right after the built-in targets only while no test run earlier in the same
  // process has added a target. A new test that adds one before this would move it.
  EXPECT_EQ(a - all.begin(), static_cast<long>(BuiltInTargets().size()));
  EXPECT_EQ(*(a + 1), FindTarget("folder-b"));

  // The same file named again (by --target-file) is the same target; another
  // file with a name already taken is refused.
  EXPECT_EQ(&AddTargetFile(work.Path() / "a.ini"), FindTarget("folder-a"));
  // The same text as a.ini under another file name, so only the file tells the two apart.
  WriteText(work.Path() / "copy.ini", target("folder-a"));
  try {
    AddTargetFile(work.Path() / "copy.ini");
    // Reached only if nothing was thrown. The exception is caught by hand because its message is
    // checked as well as its type.
    ADD_FAILURE() << "a second folder-a was added";
  } catch (const ParameterError& e) {
    // The message must name the file that already holds the name, a.ini, so the user can find the
    // other side of the clash.
    EXPECT_NE(e.Message().find("is taken by " + (work.Path() / "a.ini").string()),
              std::string::npos)
        << e.Message();
  }
  // A folder that does not exist counts as one without targets and reports no problem, unlike a
  // single target file that is missing, which is refused.
  EXPECT_TRUE(AddUserTargets(work.Path() / "none").empty());
}

}  // namespace
}  // namespace exprgen
