#pragma once

// The command line's host for run loops: each command in a process group of
// its own, and one ppoll over every loop's pipes, keepers, ports and timers,
// so that several loops can run side by side in one process.  SIGINT,
// SIGTERM and SIGHUP stop every loop (a second one kills the running
// commands at once); they are blocked except while waiting, so none is lost
// between looking and waiting.
//
// No command outlives its step or this process.  Each runs under a keeper,
// a process forked from this one that runs no other program: it starts the
// command, reports its number and how it ended, and is the subreaper of all
// the command starts, so that what leaves the process group (setsid) or is
// left behind by its parent comes back to it.  When the step is released,
// or when this process dies however it dies (the keeper's lifeline pipe
// closes with it), the keeper kills the command's group and everything left
// to it, then ends.  The command also dies with its keeper (parent-death
// signal).  The keeper holds the finished command as a zombie until then,
// so the group's number cannot pass to another process before what is left
// of the group is killed.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/run_loop.h"

namespace exprgen::cli {

// Catches SIGINT, SIGTERM and SIGHUP for as long as it lives, and ignores
// SIGPIPE (a command that closes its standard input early must not end us).
class Interrupts {
 public:
  Interrupts();
  ~Interrupts();
  Interrupts(const Interrupts&) = delete;
  Interrupts& operator=(const Interrupts&) = delete;

  // Signals caught so far.
  int Count() const;
};

class RunDriver;

// One loop's commands, port and timer.  Its driver must outlive it.
class PosixRunHost final : public runner::RunHost {
 public:
  explicit PosixRunHost(RunDriver& driver);
  ~PosixRunHost() override;
  PosixRunHost(const PosixRunHost&) = delete;
  PosixRunHost& operator=(const PosixRunHost&) = delete;

  // The loop that gets this host's events.
  void Bind(runner::RunLoop& loop) { loop_ = &loop; }

  void StartProcess(const runner::ProcessRequest& request) override;
  void StopProcess(bool force) override;
  void ReleaseProcess() override;
  std::string OpenPort(const std::string& device, std::uint32_t baud) override;
  void ClosePort() override;
  void WakeAt(runner::Clock::time_point when) override { wake_ = when; }

 private:
  friend class RunDriver;
  void ReadOutput(int& fd, bool standardOutput, std::size_t limit);
  void WriteInput();
  void CheckEnded();
  void ReadPort();
  void CloseProcessFds();

  RunDriver& driver_;
  runner::RunLoop* loop_ = nullptr;
  pid_t pid_ = -1;      // the command, and its process group
  pid_t keeper_ = -1;   // its keeper
  int lifeline_ = -1;   // closing it tells the keeper to end the step
  int reports_ = -1;    // the keeper's reports: how the command ended
  bool ended_ = false;  // its end was given to the loop
  int out_ = -1;
  int err_ = -1;
  int in_ = -1;
  std::string input_;
  std::size_t inputWritten_ = 0;
  int port_ = -1;
  std::optional<runner::Clock::time_point> wake_;
};

class RunDriver {
 public:
  explicit RunDriver(const Interrupts& interrupts) : interrupts_(interrupts) {}

  // Serves every host until each bound loop has finished; `tick`, when
  // given, about every tenth of a second meanwhile (a progress line).
  // `round`, when given, before every wait: it may end hosts and bind new
  // ones (the next combination of a campaign as soon as one finishes).
  void Run(const std::function<void()>& tick = {}, const std::function<void()>& round = {});

 private:
  friend class PosixRunHost;
  const Interrupts& interrupts_;
  std::vector<PosixRunHost*> hosts_;
};

}  // namespace exprgen::cli
