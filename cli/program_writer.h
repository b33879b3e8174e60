#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output_file.h"

namespace exprgen::cli {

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

// Takes a run's code lines and writes them as one program, or, when split,
// as consecutive complete programs of at most pairsPerPart pairs each: every
// part starts with the run's header (the lines before the code output is
// held) and ends with a stop line.  Only the header is kept in memory.
class ProgramWriter {
 public:
  // Opens the file of part n (n >= 2) when the split needs it.
  using PartOpener = std::function<std::unique_ptr<OutputFile>(std::uint64_t part)>;

  // pairsPerPart 0: one program, into `first`.
  ProgramWriter(std::unique_ptr<OutputFile> first, PartOpener openPart,
                std::uint64_t pairsPerPart, std::string_view lineEnd);

  void Line(std::string_view line);
  // The header is complete; what follows are the pairs.
  void HeaderDone() { inHeader_ = false; }
  // One more pair was visited (whether or not it wrote lines).
  void PairDone();
  // The run has written its last line: commits the current program.
  void Commit();

  // The programs committed so far, by the names the user gave.
  const std::vector<std::string>& Committed() const { return committed_; }

 private:
  void Write(std::string_view line) {
    out_->Append(line);
    out_->Append(lineEnd_);
  }
  void StartNextPart();

  std::unique_ptr<OutputFile> out_;
  PartOpener openPart_;
  std::uint64_t pairsPerPart_;
  std::string lineEnd_;
  bool inHeader_ = true;
  std::string header_;
  std::uint64_t part_ = 1;
  std::uint64_t pairsInPart_ = 0;
  // The part holds all its pairs: what comes next waits to see whether
  // another pair follows (a new part) or the run ends (the stop line).
  bool partFull_ = false;
  std::vector<std::string> waiting_;
  std::vector<std::string> committed_;
};

}  // namespace exprgen::cli
