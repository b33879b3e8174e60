#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace exprgen {

// A new file that takes the place of a target whole, so that a kill, a crash
// or a full disk part-way leaves either the old file or the new one, never a
// torn one, and no half file under the target's name.  It is written without
// a name in the target's folder (where the file system cannot do that, under
// a hidden name ".<target>.<pid>.<n>"), and given a name only just before the
// rename over the target.  Every failure leaves errno set.
class ReplacementFile {
 public:
  // target: the path to replace, symbolic links already followed.
  explicit ReplacementFile(std::filesystem::path target);
  ~ReplacementFile();  // a file not yet renamed over the target goes
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Opens the new file; false when the target's folder takes no new file.
  bool Create();
  int Fd() const { return fd_; }
  bool Write(std::string_view bytes);

  // Syncs the file to the disk, names it and renames it over the target, then
  // syncs the folder (whose failure fails nothing: the content is safe).
  // False when a step fails; the target is then as it was.
  bool Commit();

 private:
  std::filesystem::path target_;
  int fd_ = -1;
  std::string name_;  // the temporary name, once it has one
};

// Puts `bytes` in place of the file at `path` (through any symbolic links)
// with a ReplacementFile; an existing file keeps its mode.  An existing path
// that is no regular file, or a file the user may not write, is refused and
// left as it is.  False with errno set when the file was not written.
bool WriteFileWhole(const std::filesystem::path& path, std::string_view bytes);

// Removes the temporary files that writers killed between naming and
// renaming (or, without unnamed files, while writing) left beside the target;
// only those whose writing process is gone.
void RemoveStaleTemporaries(const std::filesystem::path& target);

// The folder a file lies in ("." for a bare name).
std::filesystem::path FolderOf(const std::filesystem::path& file);

// The file a path leads to through any chain of symbolic links, even when
// that file does not exist yet.
std::filesystem::path FinalTarget(const std::filesystem::path& path);

}  // namespace exprgen
