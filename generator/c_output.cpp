/*
 * Supplies the fixed lines of C through which a generated program sends out its characters, and
 * picks the set for a print routine. Each set is a table row of spans over constant arrays, one
 * element per output line. The program writer asks COutputOf for the row and emits the includes,
 * the output routine, the stop body inside a function it writes itself, and one of two printers by
 * result width. That order counts: the printers call put_char, and a stop body may use macros its
 * routine defines. The generated main calls start() first and stop() last.
 */
#include "generator/c_output.h"

#include <array>

namespace exprgen {
namespace {

// The printers' uint32_t and uint64_t come from this header, so each include list here has it.
constexpr std::array<std::string_view, 1> kStdint = {"#include <stdint.h>"};
// 8051.h declares the registers and bits, such as SBUF and TI, that kUart0Routine uses without
// defining them.
constexpr std::array<std::string_view, 2> k8051Includes = {"#include <stdint.h>",
                                                           "#include <8051.h>"};
// io.h names the UART registers, interrupt.h gives cli(), and sleep.h the two sleep calls in
// kAvrStop.
constexpr std::array<std::string_view, 4> kAvrIncludes = {
    "#include <stdint.h>", "#include <avr/io.h>", "#include <avr/interrupt.h>",
    "#include <avr/sleep.h>"};
constexpr std::array<std::string_view, 2> kWriteIncludes = {"#include <stdint.h>",
                                                            "#include <unistd.h>"};

// A character takes two writes, 'w' first, since the interface byte reads the next one as data.
// start() has nothing to set up but must exist, because main calls it on every target. The closing
// empty string is the blank line before stop().
constexpr std::array<std::string_view, 10> kInterfaceRoutine = {
    "static void put_char(char c)",
    "{",
    "    SIF = 'w';",
    "    SIF = c;",
    "}",
    "",
    "static void start(void)",
    "{",
    "}",
    "",
};
// Only the body: the writer adds the function's name and braces. No wait is needed, as no port
// holds a character back.
constexpr std::array<std::string_view, 1> kInterfaceStop = {"    SIF = 's';"};

// TI is cleared before SBUF is written; cleared afterwards, it could wipe out the completion of
// this very character and leave the next call waiting forever. The rate works out as 11,059,200 /
// 12 = 921,600 timer counts a second, one count per overflow with reload 0xFF, and a further
// division by 16 with SMOD set: 57,600.
constexpr std::array<std::string_view, 22> kUart0Routine = {
    "static void put_char(char c)",
    "{",
    "    while (!TI)",
    "        ;",
    "    TI = 0;",
    "    SBUF = c;",
    "}",
    "",
    "/* UART0 in mode 1 at 57,600 baud: timer 1 in mode 2 reloading 0xFF with",
    "   SMOD set, from the 11.0592 MHz clock.  TI set once so that the first",
    "   character need not wait. */",
    "static void start(void)",
    "{",
    "    SCON = 0x50;",
    "    TMOD = 0x20;",
    "    PCON |= 0x80;",
    "    TH1 = 0xFF;",
    "    TL1 = 0xFF;",
    "    TR1 = 1;",
    "    TI = 1;",
    "}",
    "",
};
// Waits until the last character has left the port, since 's' ends the simulation at once and
// would cut it off.
constexpr std::array<std::string_view, 3> kUart0Stop = {"    while (!TI)", "        ;",
                                                        "    SIF = 's';"};

// The registers are defined here because this target's row includes only stdint.h. They are
// volatile so that the wait loop reads the status anew each time round. The divisor is 2,000,000 /
// 125,000 = 16, or 0x0010: its middle eight bits, 0x01, go into BRR1, and its outer two hex
// digits, both 0, into BRR2.
constexpr std::array<std::string_view, 24> kUart1Routine = {
    "#define UART1_SR (*(volatile unsigned char *)0x5230)",
    "#define UART1_DR (*(volatile unsigned char *)0x5231)",
    "#define UART1_BRR1 (*(volatile unsigned char *)0x5232)",
    "#define UART1_BRR2 (*(volatile unsigned char *)0x5233)",
    "#define UART1_CR2 (*(volatile unsigned char *)0x5235)",
    "#define UART1_TC 0x40",
    "",
    "/* Waits for transmission complete, not for an empty data register: the",
    "   simulator loses characters written on an empty register alone. */",
    "static void put_char(char c)",
    "{",
    "    while (!(UART1_SR & UART1_TC))",
    "        ;",
    "    UART1_DR = c;",
    "}",
    "",
    "/* UART1 at 125,000 baud from the 2 MHz clock after reset; transmitter on. */",
    "static void start(void)",
    "{",
    "    UART1_BRR2 = 0x00;",
    "    UART1_BRR1 = 0x01;",
    "    UART1_CR2 = 0x08;",
    "}",
    "",
};
// UART1_SR and UART1_TC are macros from kUart1Routine, so these lines work only after that routine
// has been written.
constexpr std::array<std::string_view, 3> kUart1Stop = {"    while (!(UART1_SR & UART1_TC))",
                                                        "        ;", "    SIF = 's';"};

// An empty data register is enough to wait for here, unlike on UART1. There is no SIF on this
// target, so kAvrStop ends the run by sleeping instead.
constexpr std::array<std::string_view, 17> kAvrRoutine = {
    "static void put_char(char c)",
    "{",
    "    while (!(UCSR0A & (1 << UDRE0)))",
    "        ;",
    "    UDR0 = c;",
    "}",
    "",
    "/* UART0 at its fastest rate: the simulator takes each byte as it is",
    "   written, whatever the rate. */",
    "static void start(void)",
    "{",
    "    UBRR0H = 0;",
    "    UBRR0L = 0;",
    "    UCSR0A = 1 << U2X0;",
    "    UCSR0B = 1 << TXEN0;",
    "}",
    "",
};
// Sleeping with interrupts off ends the simulation.
constexpr std::array<std::string_view, 5> kAvrStop = {"    while (!(UCSR0A & (1 << UDRE0)))",
                                                      "        ;", "    cli();",
                                                      "    sleep_enable();", "    sleep_cpu();"};

// The last line is a comment that lands directly above the stop() the writer adds. That function's
// body is empty for this row, and main's "return 0;" ends the program.
constexpr std::array<std::string_view, 12> kWriteRoutine = {
    "/* One character at a time through write(): no buffer and no character",
    "   translation between the program and what it printed. */",
    "static void put_char(char c)",
    "{",
    "    write(1, &c, 1);",
    "}",
    "",
    "static void start(void)",
    "{",
    "}",
    "",
    "/* The program stops by returning from main. */",
};

// put_hex sends the highest digit first: 0x00FF with 4 digits shifts by 12, 8, 4 and 0 and prints
// 00FF. The digit count also trims sign extension: an int16_t of -1 arrives as 0xFFFFFFFF and
// prints FFFF. More than 8 digits would shift a uint32_t by 32 or more, which C leaves undefined.
constexpr std::array<std::string_view, 24> kPrinter = {
    "static void put_text(const char *text)",
    "{",
    "    while (*text)",
    "        put_char(*text++);",
    "}",
    "",
    "/* The low digits of a value in upper-case hexadecimal. */",
    "static void put_hex(uint32_t value, unsigned char digits)",
    "{",
    "    while (digits) {",
    "        --digits;",
    "        put_char(\"0123456789ABCDEF\"[(unsigned char)(value >> (4 * digits)) & 15]);",
    "    }",
    "}",
    "",
    "/* One pair's line: its text, the result at its type's full width (2, 4",
    "   or 8 digits), a line end. */",
    "static void print_result(const char *text, uint32_t value, unsigned char digits)",
    "{",
    "    put_text(text);",
    "    put_hex(value, digits);",
    "    put_text(\"\\r\\n\");",
    "}",
    "",
};

// A 64-bit result: its two halves through the 32-bit put_hex, so that the
// only 64-bit operation the printer adds is one shift by 32.
constexpr std::array<std::string_view, 24> kPrinter64 = {
    "static void put_text(const char *text)",
    "{",
    "    while (*text)",
    "        put_char(*text++);",
    "}",
    "",
    "/* The low digits of a value in upper-case hexadecimal. */",
    "static void put_hex(uint32_t value, unsigned char digits)",
    "{",
    "    while (digits) {",
    "        --digits;",
    "        put_char(\"0123456789ABCDEF\"[(unsigned char)(value >> (4 * digits)) & 15]);",
    "    }",
    "}",
    "",
    "/* One pair's line: its text, the 64-bit result in 16 digits, a line end. */",
    "static void print_result(const char *text, uint64_t value, unsigned char digits)",
    "{",
    "    put_text(text);",
    "    put_hex((uint32_t)(value >> 32), digits - 8);",
    "    put_hex((uint32_t)value, 8);",
    "    put_text(\"\\r\\n\");",
    "}",
    "",
};

// print_result is a macro because each text needs a static array of its own, and only a string
// literal can initialise one. The table loop has a pointer to a row's text instead, so it calls
// print_flash directly. put_text must reach RAM too, for the plain "\r\n" literals passed to it.
constexpr std::array<std::string_view, 33> kFlashPrinter = {
    "/* A text in flash or in RAM: a __memx pointer reaches both, all of the",
    "   flash included. */",
    "static void put_text(const __memx char *text)",
    "{",
    "    while (*text)",
    "        put_char(*text++);",
    "}",
    "",
    "/* The low digits of a value in upper-case hexadecimal. */",
    "static void put_hex(uint32_t value, unsigned char digits)",
    "{",
    "    while (digits) {",
    "        --digits;",
    "        put_char(\"0123456789ABCDEF\"[(unsigned char)(value >> (4 * digits)) & 15]);",
    "    }",
    "}",
    "",
    "/* One pair's line: its text, the result at its type's full width (2, 4",
    "   or 8 digits), a line end. */",
    "static void print_flash(const __memx char *text, uint32_t value, unsigned char digits)",
    "{",
    "    put_text(text);",
    "    put_hex(value, digits);",
    "    put_text(\"\\r\\n\");",
    "}",
    "",
    "/* The texts stay in flash: in RAM a few dozen pairs would fill it. */",
    "#define print_result(text, value, digits) \\",
    "    do { \\",
    "        static const __memx char flash_text[] = text; \\",
    "        print_flash(flash_text, value, digits); \\",
    "    } while (0)",
    "",
};

// The halves go out high first: 0x100000002 with 16 digits prints 00000001 and then 00000002. The
// function keeps the name print_flash, since the row gives one table printer name for both widths.
constexpr std::array<std::string_view, 34> kFlashPrinter64 = {
    "/* A text in flash or in RAM: a __memx pointer reaches both, all of the",
    "   flash included. */",
    "static void put_text(const __memx char *text)",
    "{",
    "    while (*text)",
    "        put_char(*text++);",
    "}",
    "",
    "/* The low digits of a value in upper-case hexadecimal. */",
    "static void put_hex(uint32_t value, unsigned char digits)",
    "{",
    "    while (digits) {",
    "        --digits;",
    "        put_char(\"0123456789ABCDEF\"[(unsigned char)(value >> (4 * digits)) & 15]);",
    "    }",
    "}",
    "",
    "/* One pair's line: its text, the 64-bit result in 16 digits, a line end. */",
    "static void print_flash(const __memx char *text, uint64_t value, unsigned char digits)",
    "{",
    "    put_text(text);",
    "    put_hex((uint32_t)(value >> 32), digits - 8);",
    "    put_hex((uint32_t)value, 8);",
    "    put_text(\"\\r\\n\");",
    "}",
    "",
    "/* The texts stay in flash: in RAM a few dozen pairs would fill it. */",
    "#define print_result(text, value, digits) \\",
    "    do { \\",
    "        static const __memx char flash_text[] = text; \\",
    "        print_flash(flash_text, value, digits); \\",
    "    } while (0)",
    "",
};

// The values are positional, in COutputCode's field order, and the two neighbouring bools are
// easily swapped: usesInterface, then fromTarget. usesInterface must be true wherever a routine or
// stop body writes SIF, or the macro is never defined. Own leaves routine and stop empty because
// the target's text brings them. The spans point at the constant arrays above, which live as long
// as the program.
constexpr std::array<COutputCode, 6> kOutputs{{
    {PrintRoutine::SimulatorInterface, kStdint, true, false, kInterfaceRoutine, kInterfaceStop,
     kPrinter, kPrinter64, false, "", "print_result"},
    {PrintRoutine::Mcs51Uart0, k8051Includes, true, false, kUart0Routine, kUart0Stop, kPrinter,
     kPrinter64, false, "__code", "print_result"},
    {PrintRoutine::Stm8Uart1, kStdint, true, false, kUart1Routine, kUart1Stop, kPrinter, kPrinter64,
     false, "", "print_result"},
    {PrintRoutine::AvrUart0, kAvrIncludes, false, false, kAvrRoutine, kAvrStop, kFlashPrinter,
     kFlashPrinter64, true, "__memx", "print_flash"},
    {PrintRoutine::PosixWrite,
     kWriteIncludes,
     false,
     false,
     kWriteRoutine,
     {},
     kPrinter,
     kPrinter64,
     true,
     "",
     "print_result"},
    {PrintRoutine::Own,
     kStdint,
     false,
     true,
     {},
     {},
     kPrinter,
     kPrinter64,
     true,
     "",
     "print_result"},
}};

}  // namespace

// The reference is to a row of the constant table, so callers may keep it, and asking again gives
// the same row.
const COutputCode& COutputOf(PrintRoutine print) {
  // Rows are found by their print value and not by position, so their order is free except for the
  // first.
  for (const COutputCode& code : kOutputs) {
    if (code.print == print) return code;
  }
  // A print routine without a row gets the simulator interface's lines and raises no error, so a
  // new PrintRoutine needs its row in kOutputs.
  return kOutputs[0];
}

}  // namespace exprgen
