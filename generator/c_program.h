#pragma once

// C test programs for the small cores' compilers.  A program is plain C that
// `sdcc -m<core>` builds as it stands:
//   - an opening comment that states the run's parameters, one per line as
//     " * <key>: <value>", the value the rest of the line, in this order:
//     language ("c"), cpu ("z80"), type1, type2 and result (the type texts,
//     "signed constant" included), operator (the operator text: "//", not
//     C's "%"), volatile ("0" or "1"), pattern ("sweep", "grid", "boundary"
//     or "random") and, for a random run only, seed (decimal); then how to
//     build and run the program by hand.  A reader takes the key lines
//     between the first line and the first " */";
//   - the core's output routine (a UART, or the simulator's interface byte),
//     a small hexadecimal printer (printf would not fit) and the stop;
//   - the result and operand variables as plain globals (volatile if asked);
//   - the pairs in functions of at most kPairsPerFunction pairs each: two
//     assignments of constants right before the expression, then the print
//     line, whose text is exactly the BASIC program's, so one checker reads
//     both;
//   - main, which sets up the output, calls those functions and stops.
// An operand value outside its type is converted as C converts it before it
// is written anywhere, so every line states what the target really computes.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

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

// The C operator of an operator text: "//" is "%"; empty for a text C
// programs do not offer.
std::string_view COperator(std::string_view op);

// The C row's parts (language.cpp holds the table).
std::span<const std::string_view> COfferedTexts(Param param);
void CheckCTexts(std::string_view type1, std::string_view type2, std::string_view result,
                 std::string_view op, std::string_view cpu);
std::unique_ptr<ProgramText> MakeCProgram(const RunState& state, RunEnvironment& env,
                                          const ProgramSetup& setup);

}  // namespace exprgen
