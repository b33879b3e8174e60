#pragma once

#include <string>
#include <string_view>

namespace exprgen {

// The ten parameter texts the window offers.  Settings keys map onto the same ids.
enum class Param {
  Operand1Type,
  Operand2Type,
  ResultType,
  Operator,
  Start1,
  Start2,
  End1,
  End2,
  Increment1,
  Increment2,
};

// The checked states a run (and the settings file) reads.
enum class Flag {
  Ascending1,
  Ascending2,
  DifferentBanks,
  Corvella,
  Veltra,
  Core14,
  Core14e,
  Core16,
};

enum class Output { Code, Info };

// Set by the Cancel and Close buttons at any time, tested by a run once per pair.
struct StopFlags {
  bool CloseRequested = false;
  bool CancelRequested = false;
};

// Everything a generation run needs from around it.  The window is one provider;
// tests and benchmarks provide others.
class RunEnvironment {
 public:
  virtual ~RunEnvironment() = default;

  virtual std::string ParameterText(Param param) = 0;
  virtual bool IsChecked(Flag flag) = 0;

  // Append one line, then let the provider handle whatever is pending (clicks
  // that may set the stop flags or flip an Ascending flag).
  virtual void AddCodeLine(std::string_view line) = 0;
  virtual void AddInfoLine(std::string_view line) = 0;

  virtual void Clear(Output output) = 0;
  // Counted: the code output redraws only when the last hold is released.
  virtual void HoldCode() = 0;
  virtual void ReleaseCode() = 0;
  // Select the whole code text and put it on the clipboard, CR LF after every line.
  virtual void CopyCode() = 0;
};

}  // namespace exprgen
