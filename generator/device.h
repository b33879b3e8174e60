#pragma once

// What a BASIC program is written for, one row each: the compiler editions,
// and the device families the Veltra compiler takes.  A row says its radio
// button (the flag), the word that chooses it (--compiler, --device, what a
// checked program's header states), the lines its program's preamble holds,
// and where operands in different RAM banks are placed.  The header writer,
// the command line, the checker and the program of failures ask the rows;
// nothing else knows a device's number.

#include <span>
#include <string_view>

#include "generator/environment.h"

namespace exprgen {

// The addresses, in hex, the operands' Dim lines name when they are in
// different RAM banks ("A0": " At $A0"); empty for a choice that places
// nothing.
struct BankAddresses {
  std::string_view operand1;
  std::string_view operand2;
};

struct CompilerRow {
  Flag flag;
  std::string_view name;   // "veltra": --compiler, and a checked program's header
  std::string_view title;  // "Veltra": as a report names it
  // Veltra's programs are for the device chosen: its preamble and its banks.
  bool choosesDevice;
  // The preamble's lines before a device's, and after it (Veltra's serial
  // port block, written with or without a device).
  std::span<const std::string_view> opening;
  std::span<const std::string_view> closing;
  BankAddresses banks;  // of a compiler that chooses no device
};

struct DeviceRow {
  Flag flag;
  std::string_view number;  // "16F877": its Device line, --device, a checked program's header
  std::string_view word;    // "standard-14": --device's word for the window's choice
  std::string_view family;  // "the standard 14-bit core": what the word means; empty for none
  std::span<const std::string_view> preamble;
  BankAddresses banks;
};

// In the window's order, top to bottom, which is also the order a header
// reads them in: the first checked decides.
std::span<const CompilerRow> Compilers();
std::span<const DeviceRow> Devices();

// The row of a compiler name ("veltra") or a device number ("16F877");
// nullptr for any other text.
const CompilerRow* FindCompiler(std::string_view name);
const DeviceRow* FindDevice(std::string_view number);

}  // namespace exprgen
