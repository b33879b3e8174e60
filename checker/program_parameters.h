#pragma once

// The parameters a generated program was made with, read back from its text:
// enough to name it in a report and to write a program of some of its pairs
// with the same header.
//
// Each language states them its own way; a language is one table of line
// rules in program_parameters.cpp, and the reader runs every table over the
// lines before the first pair.  BASIC states the compiler and device in its
// preamble, the different banks in its Dim lines and a random pattern's seed
// in a comment; types and operator come from the first pair.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vocabulary.h"

namespace exprgen::checker {

struct ProgramParameters {
  std::string language = {};                       // "basic"
  std::string type1 = {};                          // type texts: "byte", ..., "constant"; empty
  std::string type2 = {};                          // when the program does not say
  std::string result;
  std::string operatorText;
  std::string compiler = {};                       // "veltra" or "corvella"; empty for none
  std::string device = {};                         // "16F877", "16F1939" or "18F452"; empty for none
  bool differentBanks = false;
  std::string pattern = {};                        // "random" where the program says so, else empty
  std::optional<std::uint64_t> seed = {};

  bool operator==(const ProgramParameters&) const = default;
};

// Fed a program's lines in order, up to its first pair.
class ParameterReader {
 public:
  void Line(std::string_view line);
  // The first pair's declared types and operator.
  void FirstPair(OperandKind kind1, OperandKind kind2, OperandKind result, std::string_view op);
  const ProgramParameters& Parameters() const { return parameters_; }

 private:
  ProgramParameters parameters_;
  bool pairSeen_ = false;
};

// "byte = byte + byte; Veltra, device 16F877; different RAM banks; random
// pairs, seed 42": the summary line as the window writes it, then what else
// the program states.
std::string ParametersText(const ProgramParameters& parameters);

}  // namespace exprgen::checker
