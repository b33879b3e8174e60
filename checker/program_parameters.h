#pragma once

// The parameters a generated program was made with, read back from its text:
// enough to name it in a report and to write a program of some of its pairs
// with the same header.
//
// Each language states them its own way: its row (generator/language.h)
// lists the header lines that state a fact, and the reader runs every
// language's lines over the lines before the first pair.  BASIC states the
// compiler and device in its preamble, the different banks in its Dim lines
// and a random pattern's seed in a comment; types and operator come from the
// first pair.  C states everything in its opening comment, one " * key:
// value" line each, and only the lines inside that comment count; the first
// pair fills in what it does not state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "generator/vocabulary.h"

namespace exprgen::checker {

struct ProgramParameters {
  std::string language = {};  // a language's name (generator/language.h)
  std::string type1 = {};     // type texts: "byte", ..., "constant"; empty
  std::string type2 = {};     // when the program does not say
  std::string result;
  std::string operatorText;
  std::string compiler = {};  // a compiler's name (generator/device.h); empty for none
  std::string device = {};    // a device's number; empty for none
  bool differentBanks = false;
  std::string pattern = {};  // BASIC: "random" where it says so; C: any
  std::optional<std::uint64_t> seed = {};
  std::string cpu = {};           // a C program's core: "z80", ...
  bool volatileOperands = false;  // a C program's operands are volatile
  std::string form = {};          // a C program's form (generator/program_form.h); empty: unstated
  // A C program's operand written as a typed literal ("1", "2"; generator/
  // program_form.h); empty: none.
  std::string literalOperand = {};

  bool operator==(const ProgramParameters&) const = default;
};

// Fed a program's lines in order, up to its first pair.
class ParameterReader {
 public:
  void Line(std::string_view line);
  // The first pair's declared types and operator, and the language its
  // print line is written in: what the lines before it did not state.
  void FirstPair(OperandKind kind1, OperandKind kind2, OperandKind result, std::string_view op,
                 std::string_view language);
  const ProgramParameters& Parameters() const { return parameters_; }

 private:
  ProgramParameters parameters_;
  bool pairSeen_ = false;
  unsigned inside_ = 0;  // bit i: within language i's block of parameter lines
};

// "byte = byte + byte; Veltra, device 16F877; different RAM banks; random
// pairs, seed 42": the summary line as the window writes it, then what else
// the program states; for C "sword = sword * sword; C for z80, volatile
// operands; boundary pairs" (", literal operand 2" after the operands
// where one is).
std::string ParametersText(const ProgramParameters& parameters);

}  // namespace exprgen::checker
