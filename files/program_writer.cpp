/*
 * Names the numbered files of a split, clears away those of a longer earlier one, and moves the
 * output from program to program. PartPath is the single rule for names: the search for stale
 * parts derives its pattern from it and checks each find against it. ProgramWriter holds one
 * OutputFile at a time and commits it before the opener is asked for the next.
 */
#include "files/program_writer.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

namespace exprgen::files {

std::string PartPath(const std::string& path, std::uint64_t part) {
  std::string number = std::to_string(part);
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  const std::filesystem::path p(path);
  // "out.bas" -> "out" + "_001" + ".bas"; ".bas" alone has no extension.
  const std::string extension = p.extension().string();
  const std::string stem = path.substr(0, path.size() - extension.size());
  return stem + "_" + number + extension;
}

StaleParts RemovePartsAfter(const std::string& path, std::uint64_t lastPart) {
  namespace fs = std::filesystem;
  const fs::path first = PartPath(path, 1);
  const fs::path folder = first.has_parent_path() ? first.parent_path() : fs::path(".");
  // "out_001.bas" gives "out_" and ".bas": a part's name is digits between.
  const std::string firstName = first.filename().string();
  const std::string extension = first.extension().string();
  // The 3 stands for the digits "001": "out_001.bas" has 11 characters, and less 4 and 3 the first
  // 4, "out_", remain.
  const std::string prefix = firstName.substr(0, firstName.size() - extension.size() - 3);

  std::vector<std::uint64_t> parts;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The length check leaves at least one character between prefix and extension, so the two
    // cannot overlap and the subtraction below cannot wrap.
    if (name.size() <= prefix.size() + extension.size() || !name.starts_with(prefix) ||
        !name.ends_with(extension)) {
      continue;
    }
    const std::string_view digits = std::string_view(name).substr(
        prefix.size(), name.size() - prefix.size() - extension.size());
    std::uint64_t part = 0;
    const auto [last, parsed] = std::from_chars(digits.data(), digits.data() + digits.size(), part);
    // The number must fill the whole gap. "out_4.bas" and "out_0004.bas" also parse as 4, but
    // PartPath gives "out_004.bas", so they are left alone.
    if (parsed != std::errc() || last != digits.data() + digits.size() || part <= lastPart ||
        fs::path(PartPath(path, part)).filename() != name) {
      continue;
    }
    std::error_code ignored;
    // is_regular_file follows links, hence the separate test that keeps a link to a file out.
    if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) parts.push_back(part);
  }
  // A folder is listed in no particular order. Removal waits until the listing is over, so it
  // doesn't change the folder being read.
  std::sort(parts.begin(), parts.end());
  StaleParts stale;
  for (const std::uint64_t part : parts) {
    std::error_code failed;
    (fs::remove(PartPath(path, part), failed) ? stale.removed : stale.kept).push_back(part);
  }
  return stale;
}

std::string PartsText(const std::string& path, const std::vector<std::uint64_t>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size();) {
    // For parts 4, 5, 6, 9 the first j stops at index 2, giving "4 to 6"; i then goes to 3 and 9
    // stands alone.
    std::size_t j = i;
    while (j + 1 < parts.size() && parts[j + 1] == parts[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += PartPath(path, parts[i]);
    if (j > i) text += " to " + PartPath(path, parts[j]);
    i = j + 1;
  }
  return text;
}

ProgramWriter::ProgramWriter(std::unique_ptr<OutputFile> first, PartOpener openPart,
                             std::string_view lineEnd)
    : out_(std::move(first)), openPart_(std::move(openPart)), lineEnd_(lineEnd) {}

void ProgramWriter::NextProgram() {
  // If the commit throws, the name isn't recorded and no further part is opened. part_ starts at
  // 1, so the first call opens part 2.
  out_->Commit();
  committed_.push_back(out_->Name());
  out_ = openPart_(++part_);
}

void ProgramWriter::Commit() {
  out_->Commit();
  committed_.push_back(out_->Name());
}

}  // namespace exprgen::files
