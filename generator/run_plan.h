#pragma once

// What a generation run reads from its parameters, in the order it reads
// them: its target (the language and the core, looked up once), its plan
// (the ranges, then what the pattern needs) and its setup (what its programs
// are written for and how many pairs one holds).  The run (run.cpp) and its
// estimate (estimate.cpp) read alike.

#include <cstdint>
#include <string>
#include <string_view>

#include "generator/environment.h"
#include "generator/error.h"
#include "generator/language.h"
#include "generator/pattern.h"
#include "generator/vocabulary.h"

namespace exprgen {

// Sweep values wrap around in two's complement like the target's words; the
// arithmetic is done on the unsigned bit patterns so it never overflows.
inline std::int64_t WrapAdd(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
inline std::int64_t WrapSub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
// |INT64_MIN| is INT64_MIN itself.
inline std::int64_t WrapAbs(std::int64_t a) {
  return a < 0 ? WrapSub(0, a) : a;
}

struct Sweep {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t increment = 0;
  std::int64_t current = 0;
  std::int64_t span = 0;

  // A step past the far end lands exactly on the near end; the overshoot is dropped.
  void Step(bool ascending) {
    if (ascending) {
      current = WrapAdd(current, increment);
      if (current > end) current = start;
    } else {
      current = WrapSub(current, increment);
      if (current < start) current = end;
    }
  }

  // The pairs this operand calls for when it drives the sweep: the low 32 bits of
  // (end - start) / increment.
  std::int32_t PairCount() const {
    if (increment == 0) throw AppError("Division by zero");
    const std::int64_t length = WrapSub(end, start);
    const std::int64_t quotient = increment == -1 ? WrapSub(0, length) : length / increment;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(quotient));
  }
};

// The pairs a run reads from the parameter texts: the ranges and the pattern.
struct PairPlan {
  Pattern pattern = Pattern::Sweep;
  Sweep sweep1;
  Sweep sweep2;
  std::uint64_t randomPairs = 0;
  bool freshSeed = true;
  std::uint64_t seed = 0;
  // Operand 2 of a unary operator is always 0, whatever its range says.
  bool unary = false;
  // A shift's count is valid below this (the promoted operand 1's width); 0
  // for any other operator.  A boundary run takes the counts where shifts
  // break, below it.
  int countBelow = 0;
  // Whether plain char is signed on the target: its boundary values are
  // those of the 8-bit type it stands for.
  bool charIsSigned = false;

  // A tie in span goes to operand 2.
  const Sweep& Driving() const { return sweep1.span > sweep2.span ? sweep1 : sweep2; }
};

// Everything a run reads beyond the plan, once its types are resolved: the
// language, what the programs are written for, and how many pairs one holds.
struct RunSetup {
  const Language* language = nullptr;
  ProgramSetup program;
  std::uint64_t pairsPerProgram = 0;  // 0: one program
};

// The target's checks come before the ranges are read, so a text the
// language cannot write is the error the user sees first.
ProgramTarget CheckTarget(RunParameters& parameters, std::string_view type1, std::string_view type2,
                          std::string_view result, std::string_view op);
// Reads the increments, then start and end of operand 1 and of operand 2, then
// what the pattern needs; throws on the first text that does not do.
// A unary operator's operand 2 is not read.
PairPlan ReadPlan(RunParameters& parameters, const RunState& state, const ProgramTarget& target);
RunSetup ReadSetup(RunParameters& parameters, const ProgramTarget& target, const RunState& state,
                   const PairPlan& plan);

// A constant operand is named by its value: the literal its program writes.
void SetConstantName(std::string& name, std::int64_t value);

}  // namespace exprgen
