#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/environment.h"

namespace exprgen::support {

// The parameters of one generation run, as a person sets them in the window.
struct Sweep {
  std::string type1 = "byte";
  std::string type2 = "byte";
  std::string result = "byte";
  std::string op = "+";
  std::string start1 = "1";
  std::string end1 = "20";
  std::string increment1 = "1";
  std::string start2 = "1";
  std::string end2 = "20";
  std::string increment2 = "1";
  bool ascending1 = true;
  bool ascending2 = true;
  bool differentBanks = false;
  std::string pattern = "sweep";
  std::string seed = "";              // of the random pattern
  std::map<Flag, bool> choices = {};  // compiler and device radio buttons over the design's
  std::string language = "basic";
  std::string cpu = "z80";  // of a C program
  bool volatileOperands = false;
  std::string form = {};   // of a C program: empty for the default
  bool fullWidth = false;  // results printed at their types' full width
};

// The program text a generation run puts on the clipboard: CR LF after every line.
std::string GenerateProgram(const Sweep& sweep);

// A "byte + byte into byte" program of exactly these pairs, written pair by
// pair with the generator's own test case writer (no header but the Dim
// lines), with the given line end.
std::string ProgramOfPairs(const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs,
                           std::string_view lineEnd = "\n");

// How the target's arithmetic works out a pair's result.
enum class Arithmetic {
  AsWritten,  // prints the program's expected digits: a result type wide enough for any value
  Correct,    // a correct target: the value cut to the result type, printed with the program's HexN
  OperandsCut,  // each operand cut to its declared type first
  In8Bits,      // the operation done in 8, 16 or 32 bits (signed when both declared operand
  In16Bits,     // types are signed), then widened into the result
  In32Bits,
  UnsignedOperation,  // negative operands of signed types taken as the unsigned values of their
                      // bits
  FlooredDivision,    // "/" rounded toward minus infinity; "//" the remainder that goes with it
  RemainderSign,      // "//" with the divisor's sign instead of the dividend's
  HighBitsLost,       // the high half of the printed digits zero
};

// What goes wrong between a target and its capture.  Pair indices count from 0
// and apply in every pass.
struct TargetFaults {
  std::map<std::size_t, std::string> digits;  // printed instead of the expected digits
  std::map<std::size_t, std::string> lines;   // the whole line as it arrives instead
  std::optional<std::size_t> resetAfter;  // pass 1 prints this many pairs, then the board resets
  std::string resetNoise;                 // what the board sends as it comes up again
  std::optional<std::size_t> stopAfter;   // the last pass prints this many pairs, then hangs
  std::string noiseBefore;                // before the first line: power-up garbage
  std::string afterEachLine;              // after every line end, e.g. NUL bytes
  std::string lineEnd = "\r";             // the target sends CR; terminals may change it
  Arithmetic arithmetic = Arithmetic::AsWritten;
  bool lowerCase = false;  // digits in lower case
  std::size_t tear = 0;    // bytes cut off the end of the capture
};

// Plays the target of a generated program: every HRSOut line prints its text
// and then the expected digits, as a target whose arithmetic is right would.
class TargetSimulator {
 public:
  explicit TargetSimulator(std::string_view programText);

  std::size_t Pairs() const { return texts_.size(); }
  const std::string& PrintText(std::size_t pair) const { return texts_[pair]; }
  const std::string& Expected(std::size_t pair) const { return expected_[pair]; }
  // The line the pair prints, without its line end.
  std::string Line(std::size_t pair) const { return texts_[pair] + expected_[pair]; }
  // The digits a target with this arithmetic prints for the pair.
  std::string Digits(std::size_t pair, Arithmetic arithmetic) const;

  std::string Capture(const TargetFaults& faults = {}) const;

 private:
  void PrintPass(std::string& out, std::size_t count, const TargetFaults& faults) const;

  // A declared type: its bits (0 for float, a literal or no declaration) and sign.
  struct Type {
    int bits = 0;
    bool isSigned = false;
  };
  struct Pair {
    std::int64_t operand1 = 0;
    std::int64_t operand2 = 0;
    std::string op;
    Type type1;
    Type type2;
    Type result;
    int digits = 0;  // N of the print line's HexN
  };

  std::vector<std::string> texts_;
  std::vector<std::string> expected_;
  std::vector<Pair> pairs_;
};

}  // namespace exprgen::support
