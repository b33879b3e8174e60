#pragma once

// The run's work folder and the programs of its parts in it.  The parts are
// what `exprgen generate --split` writes: the same generation run and the
// same split, each part a complete program appearing whole.  They are all
// written before the first part is built, so a run's parts never depend on
// how far an earlier part got.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/private_folder.h"
#include "generator/environment.h"
#include "runner/run_result.h"
#include "settings/settings_controls.h"

namespace exprgen::runner {

struct PartsWritten {
  std::vector<std::string> programs;  // file names in the folder, part 1 first
  std::vector<std::string> info;      // the generation's information lines ("Random seed 42", ...)
  bool stopped = false;               // stopped part-way: the unfinished part was not written
  // Parts an earlier, longer run left in the folder, removed so that they
  // pass for nobody's: "program_004.bas to program_010.bas"; empty for none.
  std::string removed;
  // Files of parts this run does not make (their reports, captures, build
  // outputs: "program_004.report.json"), removed with them.
  std::size_t removedFiles = 0;
};

struct PartsHooks {
  std::function<void(PairTotal total)> planned;
  // After every pair; returning false stops the generation after it.
  std::function<bool(std::uint64_t visited)> pairDone;
};

// The run's program in folder, named "program" with its language's
// extension ("program.c"), or, when the run makes several (a split, or more
// pairs than a C program's core holds), its parts program_001.c,
// program_002.c, ...  `listed`: the pairs of the "list" pattern.  Throws
// ParameterError for a type or operator the language does not offer, and
// AppError with the generation's message or "Unable to write to ...".
PartsWritten WriteParts(SettingsControls& parameters, const std::filesystem::path& folder,
                        std::string_view lineEnd, const PartsHooks& hooks = {},
                        std::span<const std::pair<std::int64_t, std::int64_t>> listed = {});

// What an earlier run left that this one removed: "program_004.c to
// program_006.c and 9 files of their parts"; empty for nothing.
std::string RemovedText(const PartsWritten& written);

// The generation's line that says how many pairs it left out and why
// ("12 pairs left out: undefined in C"), or empty when it left none out.
std::string LeftOutLine(const PartsWritten& written);

class WorkFolder {
 public:
  // A new folder of its own, exprgen-run-XXXXXX under $TMPDIR or /tmp.
  static WorkFolder Temporary();
  // The folder given, made with its parents when missing, and locked for as
  // long as a copy of this object lives.  Refused (AppError) when another
  // user could change it (files/private_folder.h) or another run holds it.
  static WorkFolder Kept(const std::filesystem::path& path);

  const std::filesystem::path& Path() const { return path_; }
  bool IsTemporary() const { return temporary_; }

  // After a run: a temporary folder keeps only what did not pass (the files
  // of every part that passed go), and goes whole when every part passed; a
  // stopped run keeps everything, as does a folder that was given.  True
  // when the folder is still there.
  bool Tidy(const RunResult& result) const;

  // The run is over: another may use the folder (a window keeps this
  // object to show where the files are).
  void Unlock() { lock_.reset(); }

  // Throws AppError.
  WorkFolder(std::filesystem::path path, bool temporary)
      : path_(std::move(path)), temporary_(temporary) {}

 private:
  std::filesystem::path path_;
  bool temporary_;
  std::shared_ptr<files::FolderLock> lock_;
};

}  // namespace exprgen::runner
