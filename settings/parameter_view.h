#pragma once

// The run's parameters held by a SettingsControls (the settings file's
// values, a command line's options, a check report's), seen as what a
// generation run reads; the run's output is its host's own.

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "generator/environment.h"
#include "generator/run.h"
#include "settings/settings_controls.h"

namespace exprgen {

class ParameterView final : public RunParameters {
 public:
  ParameterView(SettingsControls& parameters,
                std::span<const std::pair<std::int64_t, std::int64_t>> listed)
      : parameters_(parameters), listed_(listed) {}

  std::string ParameterText(Param param) override { return parameters_.Text(param); }
  bool IsChecked(Flag flag) override { return parameters_.Checked(flag); }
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
