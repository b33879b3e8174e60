/*
 * Runs one command as a child process, waits for it and returns its wall time, processor time and
 * exit code. The child's folder and streams are set by spawn file actions, so the caller's own
 * stay as they are. A failed start, a death by signal or an unwanted exit code throws.
 */
#include "bench/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace exprgen::bench {

Took Spawn(std::vector<std::string> args, const std::filesystem::path& folder,
           std::optional<int> exitCode, const std::string& input) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  // The argument array has to end with a null pointer.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order added, so a relative input name is looked up in the new folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                   input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // posix_spawnp: a recipe's commands name their programs as a shell would.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // Freed before the check, so the throw below leaks nothing.
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  rusage usage{};
  // wait4 gives this child's usage alone, not a sum over earlier children.
  wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || (exitCode && WEXITSTATUS(status) != *exitCode)) {
    std::string text;
    for (const std::string& arg : args) text.append(text.empty() ? "" : " ").append(arg);
    throw std::runtime_error("failed: " + text + " in " + folder.string());
  }
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {wall.count(), seconds(usage.ru_utime) + seconds(usage.ru_stime), WEXITSTATUS(status)};
}

}  // namespace exprgen::bench
