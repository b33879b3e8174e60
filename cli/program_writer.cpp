/*
 * Names the files of a split run and moves from one to the next. A program is committed before its
 * successor is opened, and its name joins committed_ only after the commit has succeeded.
 */
#include "program_writer.h"

#include <filesystem>
#include <utility>

namespace exprgen::cli {

std::string PartPath(const std::string& path, std::uint64_t part) {
  std::string number = std::to_string(part);
  // Pads but never cuts: 7 becomes "007", 1234 stays "1234".
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  const std::filesystem::path p(path);
  // "out.bas" -> "out" + "_001" + ".bas"; ".bas" alone has no extension.
  const std::string extension = p.extension().string();
  const std::string stem = path.substr(0, path.size() - extension.size());
  return stem + "_" + number + extension;
}

ProgramWriter::ProgramWriter(std::unique_ptr<OutputFile> first, PartOpener openPart,
                             std::string_view lineEnd)
    : out_(std::move(first)), openPart_(std::move(openPart)), lineEnd_(lineEnd) {}

void ProgramWriter::NextProgram() {
  out_->Commit();
  committed_.push_back(out_->Name());
  // part_ starts at 1, so the first call opens part 2.
  out_ = openPart_(++part_);
}

void ProgramWriter::Commit() {
  out_->Commit();
  committed_.push_back(out_->Name());
}

}  // namespace exprgen::cli
