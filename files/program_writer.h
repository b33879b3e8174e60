#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/output_file.h"

namespace exprgen::files {

// "out.bas" and 2 give "out_002.bas": the part number before the extension,
// three digits at least; a name without an extension gets it at its end.
std::string PartPath(const std::string& path, std::uint64_t part);

// What an earlier, longer split into `path` left beyond `lastPart`: the
// regular files named exactly as PartPath names a part after it
// ("out_004.bas"; not "out_4.bas", "out_0004.bas" or a folder).  Removes
// them; gives the part numbers removed and those that could not be, in order.
struct StaleParts {
  std::vector<std::uint64_t> removed;
  std::vector<std::uint64_t> kept;
};
StaleParts RemovePartsAfter(const std::string& path, std::uint64_t lastPart);

// "out_004.bas to out_006.bas, out_009.bas": parts of a split into `path`,
// runs of consecutive numbers shown by their ends.
std::string PartsText(const std::string& path, const std::vector<std::uint64_t>& parts);

// Takes a run's code lines and writes them as one program, or, for a run that
// makes several (each complete with its header and end), one file per
// program, the next opened when the run says a program has ended.
class ProgramWriter {
 public:
  // Opens the file of program n (n >= 2) when the run needs it.
  using PartOpener = std::function<std::unique_ptr<OutputFile>(std::uint64_t part)>;

  ProgramWriter(std::unique_ptr<OutputFile> first, PartOpener openPart, std::string_view lineEnd);

  void Line(std::string_view line) {
    out_->Append(line);
    out_->Append(lineEnd_);
  }
  // The lines so far are a complete program: commits it and opens the next.
  void NextProgram();
  // The run has written its last line: commits the current program.
  void Commit();

  // The programs committed so far, by the names the user gave.
  const std::vector<std::string>& Committed() const { return committed_; }

 private:
  std::unique_ptr<OutputFile> out_;
  PartOpener openPart_;
  std::string lineEnd_;
  std::uint64_t part_ = 1;
  std::vector<std::string> committed_;
};

}  // namespace exprgen::files
