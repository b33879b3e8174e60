/*
 * Finds the versions of the tools behind a run by running the recipe's version commands and
 * keeping the first line each prints. VersionsOf starts with the program's own version and asks
 * FirstLineOf for the others. That function spawns the command with its output on a pipe, reads
 * until the output ends, a size cap or a deadline, then kills and reaps the child. A command that
 * cannot start or prints nothing yields an empty string, and its tool is left out.
 */
#include "runner/tool_versions.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string_view>

extern char** environ;

namespace exprgen::runner {
namespace {

// A version is one short line; a tool that says more than this is not asked again.
constexpr std::size_t kMaxVersionBytes = 4096;
constexpr auto kVersionWait = std::chrono::seconds(5);

std::string FirstLine(std::string text) {
  const std::size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace

std::string ProgramVersion() {
  return EXPRGEN_VERSION;
}

std::string FirstLineOf(const std::vector<std::string>& words) {
  if (words.empty()) return {};
  int pipeEnds[2];
  // Close-on-exec leaves the child only the copies made on descriptors 1 and 2. The parent closes
  // its own write end before reading, as otherwise read would never see the end of the output.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  std::string output;
  if (spawned == 0) {
    const auto until = std::chrono::steady_clock::now() + kVersionWait;
    char buffer[512];
    while (output.size() < kMaxVersionBytes) {
      // The wait is worked out afresh each round, so a tool that prints slowly cannot stretch the
      // total past kVersionWait.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd ready{pipeEnds[0], POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
      const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      output.append(buffer, static_cast<std::size_t>(got));
    }
    ::kill(child, SIGKILL);  // long gone, or past its time: either way it is done
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  ::close(pipeEnds[0]);
  return FirstLine(std::move(output));
}

std::vector<ToolVersion> VersionsOf(const std::optional<Recipe>& recipe, bool recipeBuild,
                                    bool recipeLoad) {
  std::vector<ToolVersion> versions = {{"exprgen", ProgramVersion()}};
  if (!recipe) return versions;
  const auto add = [&versions](const char* role, const std::vector<std::string>& words) {
    if (std::string version = FirstLineOf(words); !version.empty())
      versions.push_back({role, std::move(version)});
  };
  if (recipeBuild) add("compiler", recipe->buildVersion);
  if (recipeLoad) add("simulator", recipe->loadVersion);
  return versions;
}

}  // namespace exprgen::runner
