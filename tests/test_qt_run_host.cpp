// The window's Qt host: a command it starts dies with the window, however the
// window ends (kill -9 included).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool Alive(pid_t pid) {
  // A zombie nobody reaps yet counts as gone.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, name, state;
  return stat >> pidText >> name >> state && state != "Z";
}

TEST(QtRunHost, ACommandDiesWithTheWindowKilledWithSigkill) {
  exprgen::support::TempFolder folder;
  const fs::path pidFile = folder.Path() / "command.pid";
  exprgen::support::ProgramRunOptions options;
  options.signal = SIGKILL;
  options.signalWhen = [&pidFile] {
    std::error_code error;
    return fs::file_size(pidFile, error) > 0 && !error;
  };
  options.timeout = 30s;
  const exprgen::support::ProgramResult result =
      exprgen::support::RunProgram({QT_RUN_HOST_CHILD, folder.Path().string()}, options);
  EXPECT_EQ(result.signal, SIGKILL) << result.err;
  const std::string text = exprgen::support::ReadText(pidFile);
  ASSERT_FALSE(text.empty());
  const pid_t pid = std::stoi(text);
  for (int i = 0; i < 200 && Alive(pid); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(Alive(pid)) << pid;
  if (Alive(pid)) ::kill(pid, SIGKILL);
}

}  // namespace
