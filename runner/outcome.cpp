#include "runner/outcome.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace exprgen::runner {
namespace {

// How a simulator says why it stopped the program, and the reason a program
// that stopped itself gives: ucsim ends every run with "Stop at 0x008035:
// (110) Program stopped itself"; any other reason is the simulator stopping
// a program gone wrong.  What went wrong it says between the line that
// starts the simulation and the stop ("Stack overflow, PC=0x365"), where the
// stop itself may only say "(108) F 0x000366": that line is the one quoted.
struct StopMessage {
  std::string_view start;
  std::string_view reasonAfter;
  std::string_view normal;
  std::string_view eventsAfter;
};
constexpr std::array<StopMessage, 1> kStopMessages{{
    {"Stop at ", ") ", "Program stopped itself", "Simulation started"},
}};

// How a simulator says it stopped a program that never ended at its cycle
// limit: sim65's -x ("Error: Maximum number of cycles reached.", status
// 126) and exprgen-avr's --cycles (status 1).  A hang, not a crash.
constexpr std::array<std::string_view, 2> kCycleLimits = {"maximum number of cycles reached",
                                                          "ran past the cycle limit"};

// What a compiler's line says when it failed inside, before any other error line.
constexpr std::array<std::string_view, 2> kInternalErrors = {"internal error", "internal compiler"};

PartOutcome Of(Outcome outcome, std::string quote = {}) {
  PartOutcome found;
  found.outcome = outcome;
  found.quote = std::move(quote);
  return found;
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Holds(std::string_view line, std::string_view word) {
  if (word.size() > line.size()) return false;
  for (std::size_t at = 0; at + word.size() <= line.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; i < word.size() && same; ++i) same = Lower(line[at + i]) == word[i];
    if (same) return true;
  }
  return false;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    if (end > 0) lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// A line without the terminal control sequence a simulator may end it with.
std::string_view Plain(std::string_view line) {
  return line.substr(0, std::min(line.find('\x1b'), line.size()));
}

// The simulator's own message when it stopped the program with an error.
std::string StopError(std::string_view tail) {
  const std::vector<std::string_view> lines = Lines(tail);
  for (const StopMessage& message : kStopMessages) {
    std::string_view event;
    bool started = false;
    for (std::string_view line : lines) {
      if (line.starts_with(message.eventsAfter)) {
        started = true;
        event = {};
        continue;
      }
      if (line.starts_with(message.start)) {
        const std::size_t at = line.find(message.reasonAfter);
        if (at == std::string_view::npos) continue;
        const std::string_view reason = line.substr(at + message.reasonAfter.size());
        if (reason == message.normal) continue;
        return std::string(event.empty() ? Plain(line) : event);
      }
      if (started && event.empty() && !Plain(line).empty()) event = Plain(line);
    }
  }
  return {};
}

// The line of a failed step's output that says why: an internal error
// first, then any error, else its last line.
std::string ErrorLine(std::string_view tail) {
  const std::vector<std::string_view> lines = Lines(tail);
  for (std::string_view word : kInternalErrors) {
    for (std::string_view line : lines) {
      if (Holds(line, word)) return std::string(line);
    }
  }
  for (std::string_view line : lines) {
    if (Holds(line, "error")) return std::string(line);
  }
  return lines.empty() ? std::string() : std::string(lines.back());
}

// The first pair from which the lines lost their shape: a wrong digit
// count, a corrupt or unreadable line after the first readable one, or
// (unless only printed lines count) pairs never printed.
PartOutcome Derailment(const checker::CheckResult& check, bool printedOnly = false) {
  PartOutcome found = Of(Outcome::Derailed);
  const auto note = [&found](std::size_t pair, std::string quote) {
    if (pair >= found.fromPair) return;
    found.fromPair = pair;
    found.quote = std::move(quote);
  };
  for (const checker::Failure& f : check.failures) {
    if (f.unmatched || f.beforeFirstReadable) continue;
    const bool derails = f.outcome == checker::LineOutcome::Unreadable ||
                         f.outcome == checker::LineOutcome::Corrupt || f.digitCountDiffers;
    if (!derails) continue;
    const std::size_t pair = f.pair != checker::kNoPair        ? f.pair
                             : f.afterPair != checker::kNoPair ? f.afterPair + 1
                                                               : 0;
    note(pair, f.text);
  }
  if (printedOnly) return found;
  for (const auto& [first, last] : check.missingRanges) {
    note(first, "nothing printed for pair " + std::to_string(first + 1) +
                    (last > first ? " to " + std::to_string(last + 1) : std::string()));
  }
  return found;
}

}  // namespace

PartOutcome OutcomeOf(const PartResult& part) {
  switch (part.status) {
    case PartStatus::NotRun:
      return Of(Outcome::NotRun);
    case PartStatus::Stopped:
      return Of(Outcome::Stopped);
    case PartStatus::Passed:
      return Of(Outcome::Passed);
    case PartStatus::BuildFailed:
      if (part.build.end == StepEnd::NotStarted) return Of(Outcome::CouldNotRun, part.build.reason);
      return Of(Outcome::CompilerError, ErrorLine(part.build.tail));
    case PartStatus::LoadFailed:
      if (part.load.end == StepEnd::NotStarted) return Of(Outcome::CouldNotRun, part.load.reason);
      if (part.load.end == StepEnd::TimedOut) return Of(Outcome::TargetHung);
      for (std::string_view line : Lines(part.load.tail)) {
        for (std::string_view limit : kCycleLimits) {
          if (Holds(line, limit)) return Of(Outcome::TargetHung, std::string(line));
        }
      }
      if (std::string stop = StopError(part.load.tail); !stop.empty())
        return Of(Outcome::TargetError, std::move(stop));
      return Of(Outcome::TargetError, ErrorLine(part.load.tail));
    case PartStatus::Failed:
      break;
  }
  // A line printed out of shape before the simulator stopped the program is
  // what went wrong first (a value passed to the print as another type
  // leaves the stack off, and the stop follows): derailed, with the stop
  // quoted too.  Pairs that are merely missing went with the stop.
  std::string stop = StopError(part.load.tail);
  if (!stop.empty()) {
    if (part.check) {
      PartOutcome derailed = Derailment(*part.check, true);
      if (derailed.fromPair != checker::kNoPair) {
        derailed.quote += "; then the simulator: " + stop;
        return derailed;
      }
    }
    return Of(Outcome::TargetError, std::move(stop));
  }
  const bool lastPair = part.check && part.check->summary.pairs > 0 &&
                        part.check->pairStatuses.size() == part.check->summary.pairs &&
                        part.check->pairStatuses.back() != checker::PairStatus::Missing;
  if ((part.capture.end == CaptureEnd::Idle || part.capture.end == CaptureEnd::Timeout) &&
      !lastPair) {
    return Of(Outcome::TargetHung);
  }
  if (!part.check) return Of(Outcome::WrongValue);
  PartOutcome derailed = Derailment(*part.check);
  if (derailed.fromPair != checker::kNoPair) return derailed;
  for (const checker::Failure& f : part.check->failures) {
    if (f.outcome == checker::LineOutcome::Failed && !f.unmatched)
      return Of(Outcome::WrongValue, f.text);
  }
  return Of(Outcome::WrongValue);
}

std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Passed:
      return "pass";
    case Outcome::WrongValue:
      return "wrong-value";
    case Outcome::Derailed:
      return "derailed";
    case Outcome::TargetError:
      return "target-error";
    case Outcome::TargetHung:
      return "target-hung";
    case Outcome::CompilerError:
      return "compiler-error";
    case Outcome::CouldNotRun:
      return "could-not-run";
    case Outcome::Stopped:
      return "stopped";
    case Outcome::NotRun:
      break;
  }
  return "not-run";
}

std::string OutcomeText(const PartOutcome& o) {
  std::string text;
  switch (o.outcome) {
    case Outcome::Passed:
      return "pass";
    case Outcome::WrongValue:
      text = "a wrong value";
      break;
    case Outcome::Derailed:
      text = "printing derailed from pair " + std::to_string(o.fromPair + 1) + " on";
      break;
    case Outcome::TargetError:
      text = "the target stopped with an error";
      break;
    case Outcome::TargetHung:
      text = "the target hung";
      break;
    case Outcome::CompilerError:
      text = "the compiler failed";
      break;
    case Outcome::CouldNotRun:
      text = "a step could not run (no finding about the compiler)";
      break;
    case Outcome::Stopped:
      return "stopped";
    case Outcome::NotRun:
      return "not run";
  }
  if (!o.quote.empty()) text += ": \"" + o.quote + "\"";
  return text;
}

}  // namespace exprgen::runner
