#pragma once

// A user's target file: one target for a compiler and simulator the tool has
// no row for, written as a small INI file in the settings file's own format
// (settings/ini_text.h), so that a target needs no change of code.  The keys
// sit in one section, [target]:
//
//   name            the --target text and settings value (letters, digits,
//                   '-', '_', '.'); required, and no built-in target's
//   title           one line for lists (default: the name)
//   language        c (the one language written for targets; the default)
//   int_bits        16 (default) or 32: C's int there
//   long_bits       32 (default) or 64: C's long there
//   long_long_bits  64 (default), or 0 where the compiler has no long long
//   char_signed     yes or no (default): plain char
//   print           how the program prints and stops: interface, write,
//                   avr-uart0, mcs51-uart0, stm8-uart1, or own; required
//   interface_address  the simulator interface's byte (0x... or decimal);
//                   required by interface, mcs51-uart0 and stm8-uart1
//   interface_space    C's storage class of a pointer to it (e.g. __xdata)
//   routine         own: a file of C defining put_char(char), start(void)
//                   and stop(void); a relative path is beside this file
//   preamble        a file of C put before the output routine (optional)
//   build, load     the commands, with {program}, {stem}, {dir} and {part},
//                   as exprgen run's --build and --load; both required
//   load_input      the load command's standard input, "\n" ending a line
//   capture_file    the file the load command writes what the program
//                   printed to; empty or absent: its standard output
//   binary          what the build writes (default {stem}), and
//   binary_form     its form: ihex, elf or raw (default), for measuring a
//                   program's size
//   room            bytes the code and texts may fill (0, the default: not
//                   known)
//   pairs           pairs one program holds (default 250; 0: no limit)
//   long_pairs      the same where a 32-bit type or a constant takes part
//                   (default: pairs)
//
// A key outside [target] or not in this list is refused rather than ignored:
// a misspelt key would silently leave its default.  The folder
// <configuration folder>/expression-generator/targets holds the user's
// target files (*.ini); --target-file names one more.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "generator/target.h"

namespace exprgen {

// Reads a target file; throws ParameterError naming the file and the key
// for anything it cannot use.
std::unique_ptr<UserTarget> ReadTargetFile(const std::filesystem::path& file);

// The user's folder of target files: targets/ in the configuration folder.
std::filesystem::path UserTargetFolder();

// Reads one file and adds its target (--target-file); throws ParameterError.
const TargetRow& AddTargetFile(const std::filesystem::path& file);

// Adds the target of every *.ini file in the folder, in name order; a file
// that cannot be used is left out and its message returned, so one bad file
// hides none of the others.  A missing folder holds no targets.
std::vector<std::string> AddUserTargets(const std::filesystem::path& folder);

}  // namespace exprgen
