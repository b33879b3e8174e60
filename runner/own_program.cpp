/*
 * Turns a bare helper name into something that can be started: the name is looked up in a small
 * table, then the running program's folder and the path fixed at build time are tried in that
 * order. A name that is unknown, or found in neither place, comes back unchanged.
 */
#include "runner/own_program.h"

#include <unistd.h>

#include <array>
#include <system_error>

namespace exprgen::runner {
namespace {

namespace fs = std::filesystem;

struct Helper {
  std::string_view name;
  std::string_view built;  // where this build made it; empty when it made none
};

#ifndef EXPRGEN_AVR_BUILT
#define EXPRGEN_AVR_BUILT ""
#endif

constexpr std::array<Helper, 1> kHelpers{{{"exprgen-avr", EXPRGEN_AVR_BUILT}}};

bool Runs(const fs::path& path) {
  return ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string OwnProgram(std::string_view name, const fs::path& runningFolder) {
  for (const Helper& helper : kHelpers) {
    if (helper.name != name) continue;
    const fs::path beside = runningFolder / name;
    // An empty folder must skip this step: the joined path would be the bare name, tested against
    // the current directory.
    if (!runningFolder.empty() && Runs(beside)) return beside.string();
    if (!helper.built.empty() && Runs(fs::path(helper.built))) return std::string(helper.built);
  }
  return std::string(name);
}

std::string OwnProgram(std::string_view name) {
  std::error_code error;
  const fs::path running = fs::read_symlink("/proc/self/exe", error).parent_path();
  return OwnProgram(name, error ? fs::path() : running);
}

}  // namespace exprgen::runner
