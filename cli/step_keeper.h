#pragma once

// The keeper of one step's command (see run_host.h for why there is one).
// It is forked from the tool and runs no other program, so between its fork
// and its end it makes system calls only: the tool may hold locks that a
// forked copy must never wait for.  Everything it needs (the command's
// words, the places its program may be, the environment) is made ready
// before the fork.
//
// Its reports are fixed records on a pipe, each written whole: first
// Started (with the command's process number) or NotStarted (with the
// errno of the failed start), then, once the command has ended, Exited or
// Signalled.

#include <sys/types.h>

#include <string>
#include <vector>

namespace exprgen::cli {

struct KeeperReport {
  enum Kind : int { Started, NotStarted, Exited, Signalled };
  int kind = NotStarted;
  int pid = 0;   // Started: the command, which leads its own process group
  int code = 0;  // NotStarted: errno; Exited: the status; Signalled: the signal
};

struct KeeperLaunch {
  std::vector<std::string> words;  // words[0]: a path, or a name looked up in PATH
  std::string folder;              // where the command runs
  int input = -1;                  // its standard input; -1 for /dev/null
  int output = -1;
  int error = -1;
};

struct Keeper {
  pid_t pid = -1;
  int lifeline = -1;  // the tool's end: closing it ends the step
  int reports = -1;   // the tool's end of the reports
};

// Forks the keeper, which starts the command; the caller still closes its
// copies of launch's descriptors.  Returns a keeper with pid -1 and errno
// set when it cannot be forked.  The descriptors returned close on exec.
Keeper StartKeeper(const KeeperLaunch& launch);

}  // namespace exprgen::cli
