#include "generator/target.h"

#include <array>

#include "generator/error.h"

namespace exprgen {
namespace {

constexpr std::string_view kUcsimInput = "run\nquit\n";
// The Game Boy core starts its programs at 0x100, where sdcc puts a jump to
// the start-up code; the simulator starts at 0.
constexpr std::string_view kSm83Input = "pc 0x100\nrun\nquit\n";

// ds390's library start-up hook starts a timer interrupt that restarted the
// program once; its own hook does nothing and keeps the start-up's
// variable set-up (returns 0).
constexpr std::string_view kDs390Preamble =
    "#include <ds80c390.h>\n"
    "\n"
    "unsigned char _sdcc_external_startup(void)\n"
    "{\n"
    "    return 0;\n"
    "}\n";

constexpr CModel kSdcc{16, 32, 64, false};
// Measured, sdcc 4.2: the 8051 cores' libraries have no 64-bit multiply,
// divide or remainder (__mullonglong, __divulonglong, ... are unresolved at
// link), so mcs51 and ds390 are given no long long at all.
constexpr CModel kSdcc8051{16, 32, 0, false};
constexpr CModel kAvrGcc{16, 32, 64, true};
constexpr CModel kCc65{16, 32, 0, false};

// Interface bytes, measured on ucsim: z80's start-up code puts its stack at
// the top of memory, so its byte sits lower, at 0xE000, above the data; the
// Game Boy core's ROM space ends at 0x5FFF, so its byte is in its xram
// space; hc08's sits below its code (from 0x8000, its stack and data under
// 0x100), since a byte written inside the code would overwrite the text of a
// large program's last pairs.
//
// Rooms: where the code may go before it meets the data or the end of what
// the simulator maps (z80's code from 0x200 to its data at 0x8000, Rabbit's
// to 0xA000, the Game Boy's to 0x6000; hc08's, s08's and stm8's from 0x8000
// to the vectors; the 8051s' 64 KB; the AVRs' flash; sim65's memory from
// 0x200 less the 2 KB stack and its parameter area).  Two of sdcc's linkers
// accept a program that does not fit, and it then prints garbage, so the
// budget is the only guard there.  Budgets: bench/budget_bench.cpp, which
// prints each row's figures from its worst bytes per pair.  A table form
// row costs its operands and a text array as long as the program's longest
// text (61 bytes of 8- and 16-bit types, 83.5 with a 32-bit one, on every
// target), so its budgets follow the room alone, but on the ATmega2560:
// avr-gcc holds no object beyond 32,767 bytes, and its table is kept to
// that less a tenth.
//
// Costs: scripts/measure-costs.sh, processor time of 10- and 150-pair
// programs, the mean of byte + byte and sdword / sdword (sdcc 4.2, avr-gcc
// 5.4, cc65 2.19): a campaign's estimate, not a promise.  The table form's
// were taken on a busy machine, where the unrolled form's came out a fifth
// above their quiet figures: they lean high.
constexpr std::array<TargetRow, 16> kTargets{{
    {
        .name = "mcs51",
        .title = "sdcc for the 8051, run by ucsim's s51 (UART0)",
        .language = "c",
        .c = kSdcc8051,
        .print = PrintRoutine::Mcs51Uart0,
        .interfaceAddress = 0xffff,
        .interfaceSpace = "__xdata",
        .preamble = "",
        .ownRoutine = "",
        .build = "sdcc -mmcs51 {program} -o {stem}.ihx",
        .load = "s51 -q -I if=xram[0xffff] -S out={stem}.ser {stem}.ihx",
        .loadInput = kUcsimInput,
        .captureFile = "{stem}.ser",
        .buildVersion = "sdcc --version",
        .loadVersion = "s51 -v",
        .binary = "{stem}.ihx",
        .binaryForm = BinaryForm::IntelHex,
        .room = 0x10000,
        .pairBudget = 530,
        .longPairBudget = 370,
        .tablePairBudget = 957,
        .tableLongPairBudget = 698,
        .programMs = 80,
        .pairMs = 3.4,
        .tableProgramMs = 108,
        .tablePairMs = 1.82,
    },
    {
        .name = "z80",
        .title = "sdcc for the Z80, run by ucsim's sz80",
        .language = "c",
        .c = kSdcc,
        .print = PrintRoutine::SimulatorInterface,
        .interfaceAddress = 0xe000,
        .interfaceSpace = "",
        .preamble = "",
        .ownRoutine = "",
        .build = "sdcc -mz80 {program} -o {stem}.ihx",
        .load = "sz80 -q -I if=rom[0xe000],out={stem}.ser {stem}.ihx",
        .loadInput = kUcsimInput,
        .captureFile = "{stem}.ser",
        .buildVersion = "sdcc --version",
        .loadVersion = "sz80 -v",
        .binary = "{stem}.ihx",
        .binaryForm = BinaryForm::IntelHex,
        .room = 0x7e00,
        .pairBudget = 250,
        .longPairBudget = 175,
        .tablePairBudget = 468,
        .tableLongPairBudget = 340,
        .programMs = 87,
        .pairMs = 9.3,
        .tableProgramMs = 165,
        .tablePairMs = 0.59,
    },
    {
        .name = "stm8",
        .title = "sdcc for the STM8, run by ucsim's sstm8 (UART1)",
        .language = "c",
        .c = kSdcc,
        .print = PrintRoutine::Stm8Uart1,
        .interfaceAddress = 0x7fff,
        .interfaceSpace = "",
        .preamble = "",
        .ownRoutine = "",
        .build = "sdcc -mstm8 {program} -o {stem}.ihx",
        .load = "sstm8 -q -t STM8S208 -I if=rom[0x7fff] -S uart=1,out={stem}.ser {stem}.ihx",
        .loadInput = kUcsimInput,
        .captureFile = "{stem}.ser",
        .strayStartBytes = 1,
        .buildVersion = "sdcc --version",
        .loadVersion = "sstm8 -v",
        .binary = "{stem}.ihx",
        .binaryForm = BinaryForm::IntelHex,
        .room = 0x7f80,
        .pairBudget = 250,
        .longPairBudget = 190,
        .tablePairBudget = 476,
        .tableLongPairBudget = 346,
        .programMs = 96,
        .pairMs = 4.5,
        .tableProgramMs = 161,
        .tablePairMs = 2.06,
    },
    {
        .name = "hc08",
        .title = "sdcc for the 68HC08, run by ucsim's shc08",
        .language = "c",
        .c = kSdcc,
        .print = PrintRoutine::SimulatorInterface,
        .interfaceAddress = 0x1000,
        .interfaceSpace = "",
        .preamble = "",
        .ownRoutine = "",
        .build = "sdcc -mhc08 --out-fmt-ihx {program} -o {stem}.ihx",
        .load = "shc08 -q -I if=rom[0x1000],out={stem}.ser {stem}.ihx",
        .loadInput = kUcsimInput,
        .captureFile = "{stem}.ser",
        .buildVersion = "sdcc --version",
        .loadVersion = "shc08 -v",
        .binary = "{stem}.ihx",
        .binaryForm = BinaryForm::IntelHex,
        .room = 0x7ff0,
        .pairBudget = 225,
        .longPairBudget = 145,
        .tablePairBudget = 474,
        .tableLongPairBudget = 344,
        .programMs = 39,
        .pairMs = 1.7,
        .tableProgramMs = 54,
        .tablePairMs = 0.6,
    },
    {
        .name = "z180",
        .title = "sdcc for the Z180, run by ucsim's sz80 -t Z180",
        .language = "c",
        .c = kSdcc,
        .print = PrintRoutine::SimulatorInterface,
        .interfaceAddress = 0xe000,
        .interfaceSpace = "",
        .preamble = "",
        .ownRoutine = "",
        .build = "sdcc -mz180 {program} -o {stem}.ihx",
        .load = "sz80 -t Z180 -q -I if=rom[0xe000],out={stem}.ser {stem}.ihx",
        .loadInput = kUcsimInput,
        .captureFile = "{stem}.ser",
        .buildVersion = "sdcc --version",
        .loadVersion = "sz80 -v",
        .binary = "{stem}.ihx",
        .binaryForm = BinaryForm::IntelHex,
        .room = 0x7e00,
        .pairBudget = 250,
        .longPairBudget = 160,
        .tablePairBudget = 468,
        .tableLongPairBudget = 340,
        .programMs = 98,
        .pairMs = 9.2,
        .tableProgramMs = 160,
        .tablePairMs = 0.41,
    },
    {
        .name = "ez80_z80",
        .title = "sdcc for the eZ80 in Z80 mode, run by ucsim's sz80 -t EZ80",
        .language = "c",
        .c = kSdcc,
        .print = PrintRoutine::SimulatorInterface,
        .interfaceAddress = 0xe000,
        .interfaceSpace = "",
        .preamble = "",
        .ownRoutine = "",
        .build = "sdcc -mez80_z80 {program} -o {stem}.ihx",
        .load = "sz80 -t EZ80 -q -I if=rom[0xe000],out={stem}.ser {stem}.ihx",
        .loadInput = kUcsimInput,
        .captureFile = "{stem}.ser",
        .buildVersion = "sdcc --version",
        .loadVersion = "sz80 -v",
        .binary = "{stem}.ihx",
        .binaryForm = BinaryForm::IntelHex,
        .room = 0x7e00,
        .pairBudget = 235,
        .longPairBudget = 150,
        .tablePairBudget = 467,
        .tableLongPairBudget = 339,
        .programMs = 78,
        .pairMs = 9.9,
        .tableProgramMs = 165,
        .tablePairMs = 0.61,
    },
    {
        .name = "z80n",
        .title = "sdcc for the Z80N, run by ucsim's sz80 -t Z80N",
        .language = "c",
        .c = kSdcc,
        .print = PrintRoutine::SimulatorInterface,
        .interfaceAddress = 0xe000,
        .interfaceSpace = "",
        .preamble = "",
        .ownRoutine = "",
        .build = "sdcc -mz80n {program} -o {stem}.ihx",
        .load = "sz80 -t Z80N -q -I if=rom[0xe000],out={stem}.ser {stem}.ihx",
        .loadInput = kUcsimInput,
        .captureFile = "{stem}.ser",
        .buildVersion = "sdcc --version",
        .loadVersion = "sz80 -v",
        .binary = "{stem}.ihx",
        .binaryForm = BinaryForm::IntelHex,
        .room = 0x7e00,
        .pairBudget = 250,
        .longPairBudget = 160,
        .tablePairBudget = 468,
        .tableLongPairBudget = 340,
        .programMs = 82,
        .pairMs = 9.1,
        .tableProgramMs = 176,
        .tablePairMs = 0.39,
    },
    {
        .name = "r2k",
        .title = "sdcc for the Rabbit 2000, run by ucsim's sz80 -t R2K",
        .language = "c",
        .c = kSdcc,
        .print = PrintRoutine::SimulatorInterface,
        .interfaceAddress = 0xe000,
        .interfaceSpace = "",
        .preamble = "",
        .ownRoutine = "",
        .build = "sdcc -mr2k {program} -o {stem}.ihx",
        .load = "sz80 -t R2K -q -I if=rom[0xe000],out={stem}.ser {stem}.ihx",
        .loadInput = kUcsimInput,
        .captureFile = "{stem}.ser",
        .buildVersion = "sdcc --version",
        .loadVersion = "sz80 -v",
        .binary = "{stem}.ihx",
        .binaryForm = BinaryForm::IntelHex,
        .room = 0x9e00,
        .pairBudget = 320,
        .longPairBudget = 200,
        .tablePairBudget = 588,
        .tableLongPairBudget = 427,
        .programMs = 139,
        .pairMs = 9.6,
        .tableProgramMs = 256,
        .tablePairMs = 1.16,
    },
    {
        .name = "r2ka",
        .title = "sdcc for the Rabbit 2000A, run by ucsim's sz80 -t R2K",
        .language = "c",
        .c = kSdcc,
        .print = PrintRoutine::SimulatorInterface,
        .interfaceAddress = 0xe000,
        .interfaceSpace = "",
        .preamble = "",
        .ownRoutine = "",
        .build = "sdcc -mr2ka {program} -o {stem}.ihx",
        .load = "sz80 -t R2K -q -I if=rom[0xe000],out={stem}.ser {stem}.ihx",
        .loadInput = kUcsimInput,
        .captureFile = "{stem}.ser",
        .buildVersion = "sdcc --version",
        .loadVersion = "sz80 -v",
        .binary = "{stem}.ihx",
        .binaryForm = BinaryForm::IntelHex,
        .room = 0x9e00,
        .pairBudget = 320,
        .longPairBudget = 200,
        .tablePairBudget = 588,
        .tableLongPairBudget = 428,
        .programMs = 149,
        .pairMs = 9.8,
        .tableProgramMs = 249,
        .tablePairMs = 0.61,
    },
    {
        .name = "r3ka",
        .title = "sdcc for the Rabbit 3000A, run by ucsim's sz80 -t R3KA",
        .language = "c",
        .c = kSdcc,
        .print = PrintRoutine::SimulatorInterface,
        .interfaceAddress = 0xe000,
        .interfaceSpace = "",
        .preamble = "",
        .ownRoutine = "",
        .build = "sdcc -mr3ka {program} -o {stem}.ihx",
        .load = "sz80 -t R3KA -q -I if=rom[0xe000],out={stem}.ser {stem}.ihx",
        .loadInput = kUcsimInput,
        .captureFile = "{stem}.ser",
        .buildVersion = "sdcc --version",
        .loadVersion = "sz80 -v",
        .binary = "{stem}.ihx",
        .binaryForm = BinaryForm::IntelHex,
        .room = 0x9e00,
        .pairBudget = 320,
        .longPairBudget = 200,
        .tablePairBudget = 588,
        .tableLongPairBudget = 428,
        .programMs = 140,
        .pairMs = 9.6,
        .tableProgramMs = 215,
        .tablePairMs = 1.07,
    },
    {
        .name = "sm83",
        .title = "sdcc for the SM83 (Game Boy), run by ucsim's sz80 -t LR35902",
        .language = "c",
        .c = kSdcc,
        .print = PrintRoutine::SimulatorInterface,
        .interfaceAddress = 0xe000,
        .interfaceSpace = "",
        .preamble = "",
        .ownRoutine = "",
        .build = "sdcc -msm83 {program} -o {stem}.ihx",
        .load = "sz80 -t LR35902 -q -I if=xram[0xe000],out={stem}.ser {stem}.ihx",
        .loadInput = kSm83Input,
        .captureFile = "{stem}.ser",
        .buildVersion = "sdcc --version",
        .loadVersion = "sz80 -v",
        .binary = "{stem}.ihx",
        .binaryForm = BinaryForm::IntelHex,
        .room = 0x5e00,
        .pairBudget = 180,
        .longPairBudget = 120,
        .tablePairBudget = 345,
        .tableLongPairBudget = 250,
        .programMs = 69,
        .pairMs = 6.6,
        .tableProgramMs = 117,
        .tablePairMs = 0.5,
    },
    {
        .name = "s08",
        .title = "sdcc for the HCS08, run by ucsim's shc08 -t HCS08",
        .language = "c",
        .c = kSdcc,
        .print = PrintRoutine::SimulatorInterface,
        .interfaceAddress = 0x1000,
        .interfaceSpace = "",
        .preamble = "",
        .ownRoutine = "",
        .build = "sdcc -ms08 --out-fmt-ihx {program} -o {stem}.ihx",
        .load = "shc08 -t HCS08 -q -I if=rom[0x1000],out={stem}.ser {stem}.ihx",
        .loadInput = kUcsimInput,
        .captureFile = "{stem}.ser",
        .buildVersion = "sdcc --version",
        .loadVersion = "shc08 -v",
        .binary = "{stem}.ihx",
        .binaryForm = BinaryForm::IntelHex,
        .room = 0x7ff0,
        .pairBudget = 225,
        .longPairBudget = 140,
        .tablePairBudget = 475,
        .tableLongPairBudget = 344,
        .programMs = 36,
        .pairMs = 1.6,
        .tableProgramMs = 57,
        .tablePairMs = 0.64,
    },
    {
        .name = "ds390",
        .title = "sdcc for the DS80C390, run by ucsim's s51 -t DS390",
        .language = "c",
        .c = kSdcc8051,
        .print = PrintRoutine::SimulatorInterface,
        .interfaceAddress = 0xffff,
        .interfaceSpace = "__xdata",
        .preamble = kDs390Preamble,
        .ownRoutine = "",
        .build = "sdcc -mds390 {program} -o {stem}.ihx -llibsdcc -llibint -lliblong",
        .load = "s51 -t DS390 -q -I if=xram[0xffff],out={stem}.ser {stem}.ihx",
        .loadInput = kUcsimInput,
        .captureFile = "{stem}.ser",
        .buildVersion = "sdcc --version",
        .loadVersion = "s51 -v",
        .binary = "{stem}.ihx",
        .binaryForm = BinaryForm::IntelHex,
        .room = 0x10000,
        .pairBudget = 330,
        .longPairBudget = 230,
        .tablePairBudget = 949,
        .tableLongPairBudget = 688,
        .programMs = 110,
        .pairMs = 2.2,
        .tableProgramMs = 134,
        .tablePairMs = 2.01,
    },
    {
        .name = "avr-atmega328p",
        .title = "avr-gcc for the ATmega328P, run by exprgen-avr (simavr)",
        .language = "c",
        .c = kAvrGcc,
        .print = PrintRoutine::AvrUart0,
        .interfaceAddress = 0,
        .interfaceSpace = "",
        .preamble = "",
        .ownRoutine = "",
        .build = "avr-gcc -mmcu=atmega328p -Os {program} -o {stem}.elf",
        .load = "exprgen-avr --mcu atmega328p {stem}.elf",
        .loadInput = "",
        .captureFile = "",
        .buildVersion = "avr-gcc --version",
        .loadVersion = "",
        .binary = "{stem}.elf",
        .binaryForm = BinaryForm::Elf,
        .room = 0x8000,
        .pairBudget = 240,
        .longPairBudget = 150,
        .tablePairBudget = 474,
        .tableLongPairBudget = 345,
        .programMs = 48,
        .pairMs = 0.4,
        .tableProgramMs = 58,
        .tablePairMs = 0.21,
    },
    {
        .name = "avr-atmega2560",
        .title = "avr-gcc for the ATmega2560, run by exprgen-avr (simavr)",
        .language = "c",
        .c = kAvrGcc,
        .print = PrintRoutine::AvrUart0,
        .interfaceAddress = 0,
        .interfaceSpace = "",
        .preamble = "",
        .ownRoutine = "",
        .build = "avr-gcc -mmcu=atmega2560 -Os {program} -o {stem}.elf",
        .load = "exprgen-avr --mcu atmega2560 {stem}.elf",
        .loadInput = "",
        .captureFile = "",
        .buildVersion = "avr-gcc --version",
        .loadVersion = "",
        .binary = "{stem}.elf",
        .binaryForm = BinaryForm::Elf,
        .room = 0x40000,
        .pairBudget = 2000,
        .longPairBudget = 1250,
        .tablePairBudget = 480,
        .tableLongPairBudget = 350,
        .programMs = 48,
        .pairMs = 0.4,
        .tableProgramMs = 57,
        .tablePairMs = 0.11,
    },
    {
        .name = "cc65-6502",
        .title = "cc65 for the 6502, run by sim65",
        .language = "c",
        .c = kCc65,
        .print = PrintRoutine::PosixWrite,
        .interfaceAddress = 0,
        .interfaceSpace = "",
        .preamble = "",
        .ownRoutine = "",
        .build = "cl65 -t sim6502 -O {program} -o {stem}.bin",
        .load = "sim65 -x 1000000000 {stem}.bin",
        .loadInput = "",
        .captureFile = "",
        .buildVersion = "cl65 --version",
        .loadVersion = "sim65 --version",
        .binary = "{stem}.bin",
        .binaryForm = BinaryForm::Raw,
        .room = 0xf5f0,
        .pairBudget = 450,
        .longPairBudget = 270,
        .tablePairBudget = 914,
        .tableLongPairBudget = 666,
        .programMs = 34,
        .pairMs = 0.4,
        .tableProgramMs = 48,
        .tablePairMs = 0.34,
    },
}};

struct Registry {
  std::deque<std::unique_ptr<UserTarget>> users;
};

Registry& Users() {
  static Registry registry;
  return registry;
}

}  // namespace

std::span<const TargetRow> BuiltInTargets() {
  return kTargets;
}

const TargetRow& DefaultTarget() {
  static const TargetRow& z80 = *FindTarget("z80");
  return z80;
}

std::vector<const TargetRow*> AllTargets() {
  std::vector<const TargetRow*> all;
  for (const TargetRow& row : kTargets) all.push_back(&row);
  for (const auto& user : Users().users) all.push_back(&user->row);
  return all;
}

const TargetRow* FindTarget(std::string_view name) {
  for (const TargetRow* row : AllTargets()) {
    if (row->name == name) return row;
  }
  return nullptr;
}

std::filesystem::path TargetFileOf(const TargetRow& row) {
  for (const auto& user : Users().users) {
    if (&user->row == &row) return user->file;
  }
  return {};
}

const TargetRow& AddUserTarget(std::unique_ptr<UserTarget> target) {
  if (const TargetRow* taken = FindTarget(target->row.name)) {
    const std::filesystem::path file = TargetFileOf(*taken);
    // The same file named twice (in the user's folder and by --target-file)
    // is one target.
    if (!file.empty() && file == target->file) return *taken;
    throw ParameterError(std::string(target->file) + ": the target name '" +
                         std::string(target->row.name) + "' is taken by " +
                         (file.empty() ? std::string("a built-in target") : std::string(file)));
  }
  return Users().users.emplace_back(std::move(target))->row;
}

}  // namespace exprgen
