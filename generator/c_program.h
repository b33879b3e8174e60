#pragma once

// C test programs for the small cores' compilers.  A program is plain C that
// `sdcc -m<core>` builds as it stands:
//   - an opening comment that states the run's parameters, one per line as
//     " * <key>: <value>", the value the rest of the line, in this order:
//     language ("c"), cpu ("z80"), type1, type2 and result (the type texts,
//     "signed constant" included), operator (the operator text: "//", not
//     C's "%"), volatile ("0" or "1"), literal ("1" or "2", only where an operand is written as
//     a typed literal), form ("unrolled" or "table"), pattern ("sweep", "grid",
//     "boundary" or "random") and, for a random run only, seed (decimal); then how to build and run
//     the program by hand.  A reader takes the key lines between the first line and the first "
//     */";
//   - the core's output routine (a UART, or the simulator's interface byte),
//     a small hexadecimal printer (printf would not fit) and the stop;
//   - the result and operand variables as plain globals (volatile if asked),
//     but for an operand written in place as a typed literal, "(int16_t)-5";
//   - the pairs in functions of at most kPairsPerFunction pairs each: two
//     assignments of constants right before the expression, then the print
//     line, whose text is exactly the BASIC program's, so one checker reads
//     both;
//   - or, in the table form (program_form.h), a row type, one loop that
//     assigns each row's operands, computes the expression and prints the
//     row's text as the unrolled form's line, and the table of rows in the
//     code space where a core has little RAM;
//   - main, which sets up the output, calls those functions and stops.
// An operand value outside its type is converted as C converts it before it
// is written anywhere, so every line states what the target really computes.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "generator/language.h"

namespace exprgen {

// sdcc's time and stack grow fast with a function's size.
inline constexpr std::size_t kPairsPerFunction = 50;

// The call that prints one pair's line: print_result("<text>", <result>, <digits>);
inline constexpr std::string_view kCPrintCall = "    print_result(\"";

// "uint8_t" ... "int32_t" for the variable kinds; empty for the others.
std::string_view CTypeName(OperandKind kind);
// The kind a C type name declares; None for any other text.
OperandKind KindOfCTypeName(std::string_view name);

// A value as a C literal of the type C would give it: unsigned with "U" or
// "UL", signed with nothing or "L".  The most negative int and long are
// written as expressions, since their digits alone name a value that the
// type does not hold.
std::string CLiteral(std::int64_t value, bool isUnsigned);
// The same where int has the model's width.
std::string CLiteral(std::int64_t value, bool isUnsigned, const CModel& model);
// A value as a constant of a variable kind: "(uint16_t)65535U",
// "(int16_t)(-32767 - 1)".  The cast gives it the kind's type, as a variable
// of that kind has, so it is computed by the same rules.
std::string CTypedLiteral(std::int64_t value, OperandKind kind, const CModel& model);

// The C operator of an operator text: "//" is "%"; empty for a text C
// programs do not offer.
std::string_view COperator(std::string_view op);

// The opening comment's lines, as the writer writes them and a reader takes
// them back: the comment's first line begins with kCHeaderOpening, each key
// line with its key, and the comment ends with the line kCHeaderClosing.
inline constexpr std::string_view kCHeaderOpening = "/* Expression test in C";
inline constexpr std::string_view kCHeaderClosing = " */";
inline constexpr std::string_view kCpuKey = " * cpu: ";
inline constexpr std::string_view kType1Key = " * type1: ";
inline constexpr std::string_view kType2Key = " * type2: ";
inline constexpr std::string_view kResultKey = " * result: ";
inline constexpr std::string_view kOperatorKey = " * operator: ";
inline constexpr std::string_view kVolatileKey = " * volatile: ";
inline constexpr std::string_view kLiteralKey = " * literal: ";
inline constexpr std::string_view kFormKey = " * form: ";
inline constexpr std::string_view kPatternKey = " * pattern: ";
inline constexpr std::string_view kSeedKey = " * seed: ";
inline constexpr std::array<HeaderLine, 10> kCHeaderLines{{
    {kCpuKey, HeaderFact::Cpu},
    {kType1Key, HeaderFact::Type1},
    {kType2Key, HeaderFact::Type2},
    {kResultKey, HeaderFact::Result},
    {kOperatorKey, HeaderFact::Operator},
    {kVolatileKey, HeaderFact::VolatileOperands, "1"},
    {kLiteralKey, HeaderFact::LiteralOperand},
    {kFormKey, HeaderFact::Form},
    {kPatternKey, HeaderFact::Pattern},
    {kSeedKey, HeaderFact::Seed},
}};
// The end of a print line's text: print_result("<text>", <result>, <digits>);
inline constexpr std::string_view kCPrintTextEnd = "\", ";
// The table form's loop prints each row's text:
//         print_result(&row->text[0], <result>, <digits>);
// (print_flash where the texts are in flash); each row of its table, after
// the loop, is "    {<operand 1>, <operand 2>, "<text>"},".  The text's
// address is taken, not the array left to decay: avr-gcc loses a __memx
// array's flash address when it decays, and prints empty texts.
inline constexpr std::string_view kCTablePrintStart = "        print_";
inline constexpr std::string_view kCTableText = "(&row->text[0], ";
inline constexpr std::string_view kCTableRowStart = "    {";

// The C row's parts (language.cpp holds the table).
std::span<const std::string_view> COfferedTexts(Param param);
void CheckCTexts(std::string_view type1, std::string_view type2, std::string_view result,
                 std::string_view op);
std::unique_ptr<ProgramText> MakeCProgram(const RunState& state, RunParameters& parameters,
                                          RunOutput& output, const ProgramSetup& setup);
PrintTail CPrintTail(std::string_view tail);
// "int16_t sWordin1;" or "volatile int16_t sWordin1;": a C program's variable.
std::optional<Declared> CDeclaration(std::string_view line);
// The operands of "<operand 1> <op> <operand 2>;", a literal perhaps in
// parentheses ("(-32767 - 1)").
std::pair<std::string_view, std::string_view> COperands(std::string_view expression);
// A C literal's kind: "300U" and "70000UL" are unsigned ("constant"); "5",
// "-70000L" and "(-32767 - 1)" signed; a typed literal's its cast's
// ("(int16_t)-5" is sword); None for a name.
OperandKind CLiteralKind(std::string_view text);

}  // namespace exprgen
