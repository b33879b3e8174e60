/*
 * Holds the constant tables a BASIC program's preamble and operand addresses come from, and finds
 * their rows by exact text. Rows only view the line arrays defined above them, and all of it has
 * static storage, so the spans and row pointers handed out stay valid for the whole run.
 * Corvella's row carries its own opening and banks; Veltra's leaves both empty, since the device
 * row supplies them.
 */
#include "generator/device.h"

#include <array>

namespace exprgen {
namespace {

constexpr std::array<std::string_view, 2> kCorvellaOpening = {"' Corvella Expression test", "'"};
// The serial port at 9600 baud, 8N1: what the print lines are sent by.
constexpr std::array<std::string_view, 5> kSerialBlock = {
    "    Declare Hserial_Baud = 9600", "    Declare Hserial_RCSTA = %10010000",
    "    Declare Hserial_TXSTA = %00100100", "    Declare Hserial_Clear = On", "'"};

// The serial block is in the closing field, so it follows the device's preamble instead of
// preceding it.
constexpr std::array<CompilerRow, 2> kCompilers{{
    {Flag::Corvella, "corvella", "Corvella", false, kCorvellaOpening, {}, {"0100", "0200"}},
    {Flag::Veltra, "veltra", "Veltra", true, {}, kSerialBlock, {}},
}};

// The Device line repeats the number in this preamble's kDevices row; change both together, or a
// program would name another device than the one chosen.
constexpr std::array<std::string_view, 5> kCore14Preamble = {
    "' Veltra Expression test for standard 14-bit core devices", "'", "    Declare Reminders = Off",
    "    Device = 16F877", "    Declare Xtal = 4"};
constexpr std::array<std::string_view, 8> kCore14ePreamble = {
    "' Veltra Expression Test for enhanced 14-bit core devices",
    "'",
    "    Declare Reminders = Off",
    "    Device = 16F1939",
    "    Declare Xtal = 4",
    "'",
    "    Declare Optimiser_Level = 1",
    "    Declare Dead_Code_Remove = On"};
constexpr std::array<std::string_view, 8> kCore16Preamble = {
    "' Veltra Expression test for 18F devices",
    "'",
    "    Declare Reminders = Off",
    "    Device = 18F452",
    "    Declare Xtal = 4",
    "'",
    "    Declare Optimiser_Level = 1",
    "    Declare Dead_Code_Remove = On"};

// Fixed RAM addresses for the operands in different banks, by device family.
constexpr std::array<DeviceRow, 3> kDevices{{
    {Flag::Core14,
     "16F877",
     "standard-14",
     "the standard 14-bit core",
     kCore14Preamble,
     {"A0", "0110"}},
    {Flag::Core14e,
     "16F1939",
     "enhanced-14",
     "the enhanced 14-bit core",
     kCore14ePreamble,
     {"A0", "0120"}},
    {Flag::Core16, "18F452", "18f", "", kCore16Preamble, {"0100", "0200"}},
}};

}  // namespace

std::span<const CompilerRow> Compilers() {
  return kCompilers;
}

std::span<const DeviceRow> Devices() {
  return kDevices;
}

// Compares the name, not the title, and case counts: "veltra" finds its row, "Veltra" gives
// nullptr.
const CompilerRow* FindCompiler(std::string_view name) {
  for (const CompilerRow& row : kCompilers) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Matches the number alone: "16F877" is found, but the row's word "standard-14" gives nullptr.
const DeviceRow* FindDevice(std::string_view number) {
  for (const DeviceRow& row : kDevices) {
    if (row.number == number) return &row;
  }
  return nullptr;
}

}  // namespace exprgen
