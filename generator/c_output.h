#pragma once

// How a C program's characters leave its target, one row per print routine
// (target.h): the includes, the output routine (put_char and start), the
// stop, the text printer, and main's form.  A program asks its target's row
// for these lines and never which routine it is.
//
// Every printer defines print_result(text, value, digits) so that a pair's
// print line reads the same on every target, which is what the checker
// reads back.  Where texts must stay in flash (the AVR: 2 KB of RAM), the
// printer's print_result is a macro that puts its text into flash first;
// __memx makes a 24-bit pointer, so texts beyond the first 64 KB of an
// ATmega2560's flash are read right too.  The table form's table goes to
// the same place: __memx on the AVR, __code on the 8051, whose RAM would
// not hold it.

#include <span>
#include <string_view>

#include "generator/target.h"

namespace exprgen {

struct COutputCode {
  PrintRoutine print;
  std::span<const std::string_view> includes;
  // Writes "#define SIF ..." for the simulator's interface byte.
  bool usesInterface;
  // The target's own C (TargetRow::ownRoutine) defines put_char, start and
  // stop in place of the two below.
  bool fromTarget;
  // put_char(char) and start(void), each line as written.
  std::span<const std::string_view> routine;
  // stop(void)'s body.
  std::span<const std::string_view> stop;
  // put_text, put_hex and print_result.
  std::span<const std::string_view> printer;
  // The same for a 64-bit result: print_result takes a uint64_t.
  std::span<const std::string_view> printer64;
  // "int main(void)" ending in "return 0;" (a hosted program, whose exit
  // status its simulator passes on), or "void main(void)".
  bool mainReturnsInt;
  // The table form's table: the storage class that keeps it in code space
  // (empty where a const table stays there anyway), and the printer its
  // loop hands a row's text (its name begins "print_": kCTablePrintStart).
  std::string_view tableSpace;
  std::string_view tablePrint;
};

const COutputCode& COutputOf(PrintRoutine print);

}  // namespace exprgen
