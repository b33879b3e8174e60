#pragma once

// The run's parameters held by a SettingsControls (the settings file's
// values, a command line's options), seen as a run environment that writes
// nothing: what an estimate or a run of parts reads.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "generator/environment.h"
#include "generator/run.h"
#include "settings/settings_controls.h"

namespace exprgen {

// The parameters as given, and nothing written: what the estimate needs.
class ParameterView : public RunEnvironment {
 public:
  ParameterView(SettingsControls& parameters,
                std::span<const std::pair<std::int64_t, std::int64_t>> listed)
      : parameters_(parameters), listed_(listed) {}

  std::string ParameterText(Param param) override { return parameters_.Text(param); }
  bool IsChecked(Flag flag) override { return parameters_.Checked(flag); }
  void AddCodeLine(std::string_view) override {}
  void AddInfoLine(std::string_view) override {}
  void Clear(Output) override {}
  void HoldCode() override {}
  void ReleaseCode() override {}
  void CopyCode() override {}
  std::span<const std::pair<std::int64_t, std::int64_t>> ListedPairs() override { return listed_; }

 private:
  SettingsControls& parameters_;
  std::span<const std::pair<std::int64_t, std::int64_t>> listed_;
};

// The run's estimate from its parameters alone, nothing written: how many
// programs it makes decides whether they are named as parts.  `listed`: the
// pairs of the "list" pattern, which the estimate counts too.
RunEstimate EstimateOfParameters(SettingsControls& parameters,
                                 std::span<const std::pair<std::int64_t, std::int64_t>> listed);

}  // namespace exprgen
