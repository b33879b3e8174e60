#include "program_writer.h"

#include <filesystem>
#include <utility>

namespace exprgen::cli {
namespace {

// What the run ends every program with; the parts before the last need it too.
constexpr std::string_view kStopLine = "    Stop";

}  // namespace

std::string PartPath(const std::string& path, std::uint64_t part) {
  std::string number = std::to_string(part);
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  const std::filesystem::path p(path);
  // "out.bas" -> "out" + "_001" + ".bas"; ".bas" alone has no extension.
  const std::string extension = p.extension().string();
  const std::string stem = path.substr(0, path.size() - extension.size());
  return stem + "_" + number + extension;
}

ProgramWriter::ProgramWriter(std::unique_ptr<OutputFile> first, PartOpener openPart,
                             std::uint64_t pairsPerPart, std::string_view lineEnd)
    : out_(std::move(first)),
      openPart_(std::move(openPart)),
      pairsPerPart_(pairsPerPart),
      lineEnd_(lineEnd) {}

void ProgramWriter::Line(std::string_view line) {
  if (partFull_) {
    waiting_.emplace_back(line);
    return;
  }
  if (inHeader_ && pairsPerPart_ > 0) header_.append(line).append(lineEnd_);
  Write(line);
}

void ProgramWriter::PairDone() {
  if (pairsPerPart_ == 0) return;
  // A pair after a full part: it starts the next one, with what it wrote.
  if (partFull_) StartNextPart();
  partFull_ = ++pairsInPart_ == pairsPerPart_;
}

void ProgramWriter::StartNextPart() {
  Write(kStopLine);
  out_->Commit();
  committed_.push_back(out_->Name());
  out_ = openPart_(++part_);
  out_->Append(header_);
  for (const std::string& line : waiting_) Write(line);
  waiting_.clear();
  partFull_ = false;
  pairsInPart_ = 0;
}

void ProgramWriter::Commit() {
  // After a full part only the run's own stop line can be waiting.
  for (const std::string& line : waiting_) Write(line);
  waiting_.clear();
  out_->Commit();
  committed_.push_back(out_->Name());
}

}  // namespace exprgen::cli
