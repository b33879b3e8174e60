/*
 * Wraps the controls in a temporary view and estimates the run from a fresh state.
 */
#include "settings/parameter_view.h"

namespace exprgen {

RunEstimate EstimateOfParameters(SettingsControls& parameters,
                                 std::span<const std::pair<std::int64_t, std::int64_t>> listed) {
  ParameterView view(parameters, listed);
  return EstimateRun(view, RunState());
}

}  // namespace exprgen
