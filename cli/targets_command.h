#pragma once

// The targets on the command line: the user's target files are read before
// the command line is parsed, so that --target and the campaign's --targets
// know every name wherever it stands; `exprgen targets` lists them all.

#include <optional>

namespace exprgen::cli {

// Adds the targets of the user's folder (a file that cannot be used is
// named on standard error and left out) and of every --target-file (one
// that cannot be used is a usage error: kExitUsage is returned).
std::optional<int> ReadTargetFiles(int argc, char** argv);

// `exprgen targets`: one line per target, or a JSON array.
int ListTargets(bool json);

}  // namespace exprgen::cli
