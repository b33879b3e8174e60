// exprgen-avr on real AVR programs built by avr-gcc: what UART0 sends
// reaches standard output byte for byte, a program ends by sleeping with
// interrupts off, and one that never does is stopped at the cycle limit.
// avr-gcc missing is a failure, not a skip: scripts/install-deps.sh
// installs gcc-avr and avr-libc.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"

namespace exprgen {
namespace {

namespace fs = std::filesystem;
using support::ProgramResult;
using support::TempFolder;

// Sends its bytes through UART0 at the fastest rate and stops as the test
// programs do; `afterText` runs after the text instead of the stop.
std::string Program(const std::string& text, const std::string& afterText) {
  return "#include <avr/io.h>\n"
         "#include <avr/interrupt.h>\n"
         "#include <avr/sleep.h>\n"
         "static const char text[] = " +
         text +
         ";\n"
         "int main(void)\n"
         "{\n"
         "    UBRR0H = 0;\n"
         "    UBRR0L = 0;\n"
         "    UCSR0A = 1 << U2X0;\n"
         "    UCSR0B = 1 << TXEN0;\n"
         "    for (unsigned i = 0; i < sizeof text - 1; ++i) {\n"
         "        while (!(UCSR0A & (1 << UDRE0)))\n"
         "            ;\n"
         "        UDR0 = text[i];\n"
         "    }\n" +
         afterText + "}\n";
}

const std::string kStop =
    "    while (!(UCSR0A & (1 << UDRE0)))\n"
    "        ;\n"
    "    cli();\n"
    "    sleep_enable();\n"
    "    sleep_cpu();\n"
    "    return 0;\n";

// Builds the program for the core; the path of its ELF file.
fs::path Build(const TempFolder& work, const std::string& source, const std::string& mcu) {
  support::WriteText(work.Path() / "t.c", source);
  support::ProgramRunOptions in;
  in.workingFolder = work.Path();
  const ProgramResult built =
      support::RunProgram({"/usr/bin/avr-gcc", "-mmcu=" + mcu, "-Os", "t.c", "-o", "t.elf"}, in);
  EXPECT_EQ(built.exitCode, 0) << built.err;
  return work.Path() / "t.elf";
}

TEST(AvrRunner, WritesEveryByteTheUartSentAndEndsWhenTheProgramSleepsWithInterruptsOff) {
  // Control characters, a NUL and bytes above 0x7F: nothing is dressed up or lost.
  const std::string sent =
      std::string("line\r\n\x1b[1m\t", 11) + std::string(1, '\0') + "\xff\x80.";
  for (const char* mcu : {"atmega328p", "atmega2560"}) {
    SCOPED_TRACE(mcu);
    TempFolder work;
    const fs::path elf = Build(work, Program(R"("line\r\n\x1b[1m\t\0\xff\x80.")", kStop), mcu);
    const ProgramResult run = support::RunProgram({EXPRGEN_AVR, "--mcu", mcu, elf.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, sent);
    EXPECT_EQ(run.err, "");
  }
}

TEST(AvrRunner, StopsAProgramThatNeverSleepsAtTheCycleLimitKeepingWhatItSent) {
  TempFolder work;
  const fs::path elf = Build(work, Program(R"("once")", "    for (;;)\n        ;\n"), "atmega328p");
  const ProgramResult run = support::RunProgram(
      {EXPRGEN_AVR, "--mcu", "atmega328p", "--cycles", "2000000", elf.string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "once");
  EXPECT_NE(run.err.find("cycle limit"), std::string::npos) << run.err;
}

TEST(AvrRunner, RefusesWhatItCannotRunWithStatusTwo) {
  TempFolder work;
  const fs::path elf = Build(work, Program(R"("x")", kStop), "atmega328p");
  support::WriteText(work.Path() / "not.elf", "not an ELF file");
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"an unknown core", {"--mcu", "atmega9999", elf.string()}},
      {"no core", {elf.string()}},
      {"a missing file", {"--mcu", "atmega328p", (work.Path() / "none.elf").string()}},
      {"a file that is no program", {"--mcu", "atmega328p", (work.Path() / "not.elf").string()}},
      {"a cycle limit that is no number",
       {"--mcu", "atmega328p", "--cycles", "many", elf.string()}},
      {"an unknown option", {"--mcu", "atmega328p", "--trace", elf.string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {EXPRGEN_AVR};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult run = support::RunProgram(args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("exprgen-avr: "), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace exprgen
