/*
 * Checks the lines WriteProgramHeader writes at the top of a generated program: a preamble chosen
 * by compiler and device flags, then the Dim lines, then a closing rule. Each test sets the flags
 * of a RecordingEnvironment through Select, describes the operands and result in a RunState, and
 * compares the code lines that Header returns. The expected text is put together from shared
 * pieces with Concat, so a change to the serial settings or the closing lines is made in one
 * place. An environment records what is written to it, so each header gets a new one.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "generator/header.h"
#include "tests/support/recording_environment.h"

namespace exprgen {
namespace {

using support::RecordingEnvironment;
using Lines = std::vector<std::string>;

// Ends the header in every case here, even when no compiler is selected and the preamble is empty.
const Lines kClosing = {"'", "'-----------------", "'"};
// Common to the Veltra preambles whatever the device, and the whole preamble when no device is
// set. The last "'" separates it from the Dim lines.
const Lines kSerial = {"    Declare Hserial_Baud = 9600", "    Declare Hserial_RCSTA = %10010000",
                       "    Declare Hserial_TXSTA = %00100100", "    Declare Hserial_Clear = On",
                       "'"};

// Joins the parts in order; an empty part adds nothing, which lets the "no compiler" case use the
// same expression as the others.
Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Names and kinds are set independently, so a test can pair a constant kind with a name and show
// that the name is not declared.
RunState State(OperandKind kind1, std::string name1, OperandKind kind2, std::string name2,
               OperandKind resultKind, std::string resultName) {
  RunState state;
  state.Operand1Kind = kind1;
  state.Operand2Kind = kind2;
  state.ResultKind = resultKind;
  state.Operand1Name = std::move(name1);
  state.Operand2Name = std::move(name2);
  state.ResultName = std::move(resultName);
  return state;
}

RunState ByteState() {
  return State(OperandKind::Byte, "Bytein1", OperandKind::Byte, "Bytein2", OperandKind::Byte,
               "Byteout");
}

// Assigns all six flags, so no test leans on the environment's defaults. The arguments are plain
// bools in a row: swapping two still compiles and silently selects another device.
void Select(RecordingEnvironment& env, bool corvella, bool veltra, bool core14, bool core14e,
            bool core16, bool differentBanks) {
  env.flags[Flag::Corvella] = corvella;
  env.flags[Flag::Veltra] = veltra;
  env.flags[Flag::Core14] = core14;
  env.flags[Flag::Core14e] = core14e;
  env.flags[Flag::Core16] = core16;
  env.flags[Flag::DifferentBanks] = differentBanks;
}

// Passes the operand kinds twice, in the state and as arguments, and always the same ones; a
// header whose arguments differ from the state is not tested here.
Lines Header(RecordingEnvironment& env, const RunState& state) {
  WriteProgramHeader(state, env, state.Operand1Kind, state.Operand2Kind);
  return env.codeLines;
}

TEST(Header, EnhancedCoreExampleInDifferentBanks) {
  RecordingEnvironment env;
  Select(env, false, true, false, true, false, true);
  // The result is declared first and gets no address, though the banks flag is set; only the
  // operands are placed, here at $A0 and $0120. The names are printed as given, while the type
  // after As comes from the kind.
  const RunState state = State(OperandKind::Word, "Wordin1", OperandKind::SByte, "sBytein2",
                               OperandKind::SWord, "sWordout");
  EXPECT_EQ(Header(env, state), (Lines{
                                    "' Veltra Expression Test for enhanced 14-bit core devices",
                                    "'",
                                    "    Declare Reminders = Off",
                                    "    Device = 16F1939",
                                    "    Declare Xtal = 4",
                                    "'",
                                    "    Declare Optimiser_Level = 1",
                                    "    Declare Dead_Code_Remove = On",
                                    "    Declare Hserial_Baud = 9600",
                                    "    Declare Hserial_RCSTA = %10010000",
                                    "    Declare Hserial_TXSTA = %00100100",
                                    "    Declare Hserial_Clear = On",
                                    "'",
                                    "    Dim sWordout As SWord",
                                    "    Dim Wordin1 As Word At $A0",
                                    "    Dim sBytein2 As SByte At $0120",
                                    "'",
                                    "'-----------------",
                                    "'",
                                }));
}

TEST(Header, CorvellaExampleWithConstantOperand) {
  RecordingEnvironment env;
  Select(env, true, false, true, false, false, false);
  // With operand 1 constant, its Dim line is left out altogether, so the result is followed
  // directly by operand 2.
  const RunState state =
      State(OperandKind::Constant, "", OperandKind::Byte, "Bytein2", OperandKind::Word, "Wordout");
  EXPECT_EQ(Header(env, state), (Lines{
                                    "' Corvella Expression test",
                                    "'",
                                    "    Dim Wordout As Word",
                                    "    Dim Bytein2 As Byte",
                                    "'",
                                    "'-----------------",
                                    "'",
                                }));
}

// Every compiler and device choice, with the banks flag set and clear.
TEST(Header, PreambleAndPlacementPerChoice) {
  const Lines core14 =
      Concat({{"' Veltra Expression test for standard 14-bit core devices", "'",
               "    Declare Reminders = Off", "    Device = 16F877", "    Declare Xtal = 4"},
              kSerial});
  const Lines core14e =
      Concat({{"' Veltra Expression Test for enhanced 14-bit core devices", "'",
               "    Declare Reminders = Off", "    Device = 16F1939", "    Declare Xtal = 4", "'",
               "    Declare Optimiser_Level = 1", "    Declare Dead_Code_Remove = On"},
              kSerial});
  const Lines core16 =
      Concat({{"' Veltra Expression test for 18F devices", "'", "    Declare Reminders = Off",
               "    Device = 18F452", "    Declare Xtal = 4", "'",
               "    Declare Optimiser_Level = 1", "    Declare Dead_Code_Remove = On"},
              kSerial});
  const Lines corvella = {"' Corvella Expression test", "'"};

  struct Case {
    std::string name;
    bool corvella, veltra, core14, core14e, core16;
    Lines preamble;
    std::string suffix1, suffix2;  // with the banks flag set
  };
  // Corvella is decided before Veltra, and the device matters only under Veltra. In the last two
  // cases the addresses stay empty even with the banks flag set: Veltra needs a device to place
  // operands, and core14 alone, without a compiler, places nothing.
  const Case cases[] = {
      // Corvella ignores whatever device is checked.
      {"Corvella", true, false, false, true, false, corvella, " At $0100", " At $0200"},
      {"Corvella over Veltra", true, true, true, false, false, corvella, " At $0100", " At $0200"},
      {"standard 14-bit core", false, true, true, false, false, core14, " At $A0", " At $0110"},
      {"enhanced 14-bit core", false, true, false, true, false, core14e, " At $A0", " At $0120"},
      {"18F", false, true, false, false, true, core16, " At $0100", " At $0200"},
      {"Veltra without device", false, true, false, false, false, kSerial, "", ""},
      {"no compiler", false, false, true, false, false, {}, "", ""},
  };
  for (const Case& c : cases) {
    // The clear flag has to drop both addresses and change nothing else, so the same preamble is
    // expected in both rounds.
    for (bool banks : {false, true}) {
      SCOPED_TRACE(c.name + (banks ? ", different banks" : ", same bank"));
      RecordingEnvironment env;
      Select(env, c.corvella, c.veltra, c.core14, c.core14e, c.core16, banks);
      const std::string suffix1 = banks ? c.suffix1 : "";
      const std::string suffix2 = banks ? c.suffix2 : "";
      EXPECT_EQ(Header(env, ByteState()),
                Concat({c.preamble,
                        {"    Dim Byteout As Byte", "    Dim Bytein1 As Byte" + suffix1,
                         "    Dim Bytein2 As Byte" + suffix2},
                        kClosing}));
    }
  }
}

TEST(Header, DeclaresOnlyVariableOperands) {
  struct Case {
    std::string name;
    RunState state;
    Lines declarations;
  };
  // Only the two constant kinds suppress a Dim line. Kind None does not: with an empty name and
  // type it still gives "    Dim  As ", and operand 1 still receives its address. An operand keeps
  // its own address when the other is constant: operand 2 stays at $0200.
  const Case cases[] = {
      {"operand 1 constant",
       State(OperandKind::Constant, "7", OperandKind::Word, "Wordin2", OperandKind::Dword,
             "Dwordout"),
       {"    Dim Dwordout As Dword", "    Dim Wordin2 As Word At $0200"}},
      {"operand 2 constant",
       State(OperandKind::SDword, "sDwordin1", OperandKind::SignedConstant, "-7",
             OperandKind::Float, "Floatout"),
       {"    Dim Floatout As Float", "    Dim sDwordin1 As SDword At $0100"}},
      {"both constant",
       State(OperandKind::SignedConstant, "", OperandKind::Constant, "", OperandKind::Word,
             "Wordout"),
       {"    Dim Wordout As Word"}},
      {"never matched",
       State(OperandKind::None, "", OperandKind::Byte, "Bytein2", OperandKind::None, ""),
       {"    Dim  As ", "    Dim  As  At $0100", "    Dim Bytein2 As Byte At $0200"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingEnvironment env;
    Select(env, false, true, false, false, true, true);
    const Lines lines = Header(env, c.state);
    // The 18F preamble has 13 lines, 8 of its own and 5 serial ones, and the closing has 3. This
    // must be an ASSERT, since the iterator arithmetic below would run outside a shorter vector.
    ASSERT_EQ(lines.size(), 13 + c.declarations.size() + 3);
    EXPECT_EQ(Lines(lines.begin() + 13, lines.end() - 3), c.declarations);
  }
}

TEST(Header, SmallestHeaderHasFourLines) {
  RecordingEnvironment env;
  Select(env, false, false, true, false, false, true);
  // Both operands are constant and no compiler is chosen, so just the result's Dim line and the
  // three closing lines remain, although a device and the banks flag are set.
  const RunState state = State(OperandKind::Constant, "1", OperandKind::SignedConstant, "-1",
                               OperandKind::SByte, "sByteout");
  EXPECT_EQ(Header(env, state), Concat({{"    Dim sByteout As SByte"}, kClosing}));
}

TEST(Header, BanksFlagIsReadForEachOperandLine) {
  RecordingEnvironment env;
  Select(env, false, true, true, false, false, true);
  // Clears the flag as soon as operand 1's line has been written, between the two operand lines.
  // If the flag were read once for both, operand 2 would still get " At $0110".
  env.afterLine = [&env](Output, std::size_t, const std::string& line) {
    if (line.starts_with("    Dim Bytein1")) env.flags[Flag::DifferentBanks] = false;
  };
  const Lines lines = Header(env, ByteState());
  // Ten preamble lines (5 for the core, 5 serial) put the result at index 10 and the operands at
  // 11 and 12; three closing lines make 16.
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[11], "    Dim Bytein1 As Byte At $A0");
  EXPECT_EQ(lines[12], "    Dim Bytein2 As Byte");
}

}  // namespace
}  // namespace exprgen
