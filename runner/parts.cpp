/*
 * Writes a run's programs into its work folder and looks after that folder before and after the
 * run. The generation sends its lines to an output object, which passes code to the file writer,
 * keeps information lines and turns a refusing hook into a cancel flag. Only when it was not
 * stopped are an earlier run's leftovers cleared. The folder is either made fresh or given and
 * locked, and tidying after the run deletes only from a fresh one.
 */
#include "runner/parts.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "files/output_file.h"
#include "files/private_folder.h"
#include "files/program_writer.h"
#include "generator/error.h"
#include "generator/language.h"
#include "generator/run.h"
#include "settings/parameter_view.h"

namespace exprgen::runner {
namespace {

namespace fs = std::filesystem;

// Where the generation of a run on the target writes: code lines into the
// parts, information lines into what it reports.
class PartsOutput final : public RunOutput {
 public:
  PartsOutput(files::ProgramWriter& writer, StopFlags& flags, const PartsHooks& hooks,
              PartsWritten& written)
      : writer_(writer), flags_(flags), hooks_(hooks), written_(written) {}

  void AddCodeLine(std::string_view line) override { writer_.Line(line); }
  void AddInfoLine(std::string_view line) override { written_.info.emplace_back(line); }
  void Clear(Output) override {}
  void HoldCode() override {}
  void ReleaseCode() override {}
  void NextProgram() override { writer_.NextProgram(); }
  void CopyCode() override {
    if (flags_.CancelRequested) return;  // the unfinished part is never written
    writer_.Commit();
  }
  void PairsPlanned(PairTotal total) override {
    if (hooks_.planned) hooks_.planned(total);
  }
  void PairDone(std::uint64_t visited) override {
    // Only raises the flag shared with the generation; CopyCode reads the same flag and leaves the
    // unfinished part uncommitted.
    if (hooks_.pairDone && !hooks_.pairDone(visited)) flags_.CancelRequested = true;
  }

 private:
  // References to the caller's objects, so this output must not outlive the WriteParts call that
  // made them.
  files::ProgramWriter& writer_;
  StopFlags& flags_;
  const PartsHooks& hooks_;
  PartsWritten& written_;
};

// "program" or "program_004" (three digits at least): the stem of a part
// named as WriteParts names them, whatever its extension.
std::string PartStemOf(std::string_view name) {
  constexpr std::string_view kStem = "program";
  // Cutting at the first dot makes "program_004.report.json" and "program_004.c" both give
  // "program_004".
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || !name.starts_with(kStem)) return {};
  const std::string_view rest = name.substr(kStem.size(), dot - kStem.size());
  if (rest.empty()) return std::string(kStem);
  // Four characters are the underscore and three digits: "program_04.c" leaves "_04" and is no
  // part, while "program_1000.c" is one. An empty result means the file is not a part's and must
  // be left alone.
  if (rest.size() < 4 || rest.front() != '_' ||
      rest.find_first_not_of("0123456789", 1) != std::string_view::npos) {
    return {};
  }
  return std::string(name.substr(0, dot));
}

// Everything named after a part that is not one of this run's: an earlier
// run's reports, captures and build outputs would pass for this run's.
std::size_t RemoveOtherPartsFiles(const fs::path& folder,
                                  const std::vector<std::string>& programs) {
  std::vector<std::string> stems;
  for (const std::string& program : programs) stems.push_back(PartStemOf(program));
  // Collected first and deleted after the walk, so the folder does not change under the iterator.
  std::vector<fs::path> stale;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string stem = PartStemOf(it->path().filename().string());
    std::error_code ignored;
    // The status check follows links, so a link to a regular file would pass it; the second test
    // is what leaves links in place.
    if (stem.empty() || std::find(stems.begin(), stems.end(), stem) != stems.end() ||
        !it->is_regular_file(ignored) || it->is_symlink(ignored)) {
      continue;
    }
    stale.push_back(it->path());
  }
  std::size_t removed = 0;
  for (const fs::path& file : stale) {
    std::error_code ignored;
    // A file that cannot be removed adds 0, so the count holds only files that really went.
    removed += fs::remove(file, ignored);
  }
  return removed;
}

}  // namespace

PartsWritten WriteParts(SettingsControls& parameters, const fs::path& folder,
                        std::string_view lineEnd, const PartsHooks& hooks,
                        std::span<const std::pair<std::int64_t, std::int64_t>> listed) {
  const std::string name =
      "program" + std::string(LanguageOf(parameters.Text(Param::Language)).extension);
  const std::string path = (folder / name).string();
  // Named as generate --split names them whenever the run makes several.
  const RunEstimate estimate = EstimateOfParameters(parameters, listed);
  const std::string split = parameters.Text(Param::PairsPerProgram);
  // A split that was asked for numbers the file even when everything fits in one program: with
  // "500" and a single program the name is program_001.c, not program.c. Empty and "0" both mean
  // no split.
  const bool numbered = estimate.programs > 1 || (!split.empty() && split != "0");
  const auto open = [&](std::uint64_t part) {
    // The work folder is the run's own: a link there is replaced, not followed.
    return files::OutputFile::Create(numbered ? files::PartPath(path, part) : path,
                                     files::LastName::Replace);
  };
  files::ProgramWriter writer(open(1), open, lineEnd);
  PartsWritten written;
  RunState state;
  StopFlags flags;
  ParameterView view(parameters, listed);
  PartsOutput output(writer, flags, hooks, written);
  GenerationRun(view, output, state, flags);
  written.stopped = flags.CancelRequested;
  for (const std::string& file : writer.Committed())
    written.programs.push_back(fs::path(file).filename().string());
  // A stopped run has a short list of programs, so clearing by that list would delete parts it
  // merely did not reach.
  if (!written.stopped) {
    const files::StaleParts stale =
        files::RemovePartsAfter(path, numbered ? written.programs.size() : 0);
    written.removed = files::PartsText(name, stale.removed);
    // Runs after the stale programs are gone, so those are not counted again here. The stems
    // decide what stays: a numbered run also clears "program.report.txt", and an unnumbered one
    // clears "program_001.report.txt".
    written.removedFiles = RemoveOtherPartsFiles(folder, written.programs);
  }
  return written;
}

std::string RemovedText(const PartsWritten& written) {
  if (written.removedFiles == 0) return written.removed;
  const std::string files =
      std::to_string(written.removedFiles) + (written.removedFiles == 1 ? " file" : " files");
  if (written.removed.empty()) return files + " of parts this run does not make";
  return written.removed + " and " + files + " of their parts";
}

std::string LeftOutLine(const PartsWritten& written) {
  // Found by its wording, so a change to the generation's message must be made here too; the first
  // match wins.
  for (const std::string& line : written.info) {
    if (line.find(" left out: ") != std::string::npos) return line;
  }
  return {};
}

WorkFolder WorkFolder::Temporary() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/exprgen-run-XXXXXX";
  // Fills in the X's in place, so from here on the pattern holds the real folder name. An empty
  // TMPDIR was treated like an unset one.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw FileSystemError("Unable to make a work folder in " +
                          fs::path(pattern).parent_path().string() + ": " + std::strerror(errno));
  }
  return WorkFolder(fs::absolute(pattern), true);
}

WorkFolder WorkFolder::Kept(const fs::path& path) {
  const auto refuse = [&path](const std::string& why) {
    throw FileSystemError("Unable to use " + path.string() + " as the work folder: " + why);
  };
  if (const int error = files::MakeFolders(path)) refuse(std::strerror(error));
  // Another user's links or programs planted there would be followed and built.
  if (const std::string why = files::WhyNotPrivate(path); !why.empty())
    refuse(why + "; a run works only in a folder no other user may change");
  const fs::path absolute = fs::absolute(path).lexically_normal();
  WorkFolder folder(absolute, false);
  // Taken only after the folder exists and was found private. Copies of the object share this one
  // lock, so Unlock on one copy gives up only that copy's share.
  folder.lock_ = std::make_shared<files::FolderLock>(absolute);
  return folder;
}

bool WorkFolder::Tidy(const RunResult& result) const {
  if (!temporary_ || result.stopped) return true;
  std::error_code ignored;
  // Passed also demands that the run had no error, so a run whose parts all passed but whose final
  // report could not be written keeps its failed state and is not deleted whole.
  if (Passed(result)) {
    fs::remove_all(path_, ignored);
    return false;
  }
  std::vector<fs::path> passed;
  for (const auto& entry : fs::directory_iterator(path_, ignored)) {
    const std::string file = entry.path().filename().string();
    for (const PartResult& part : result.parts) {
      // The dot keeps "program_100" from claiming "program_1000.c". The capture is compared by its
      // full name because a plan may name it without the part's stem.
      if (part.status == PartStatus::Passed &&
          (file.starts_with(part.stem + ".") || file == part.capture.file)) {
        passed.push_back(entry.path());
        break;
      }
    }
  }
  for (const fs::path& file : passed) fs::remove(file, ignored);
  return true;
}

}  // namespace exprgen::runner
