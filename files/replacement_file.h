#pragma once

// Every file the programs write (the settings file, exprgen's -o and
// --split parts, Save Program) gets its new content through this one
// mechanism.
//
// The path is reached the way the kernel reaches it for this user: it is
// opened, which follows symbolic links under the kernel's own rules (among
// them its protection of links in sticky world-writable folders), and all
// later work is done on what that open reached, never on a link's text.
//
// The new content is written to a file without a name and, once complete,
// takes the place of the old file in one of two ways:
//  - whole: renamed over the old file (or into the free name), so a kill, a
//    crash or a full disk leaves either the old file or the new one.  The
//    file gets a name only just before the rename; one left by a writer
//    killed in that moment is removed by the next writer.
//  - in place: copied over the old file's bytes, when the file must stay the
//    same file: it has other hard links, belongs to another user whom a new
//    file could not be given to, or lies in a folder that takes no new file
//    (the file's own permission decides, as for a shell's redirection).
//    Room is reserved first, so a full disk fails before anything changed.

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace exprgen::files {

// How the path's last name is taken.
enum class LastName {
  // Opened as the kernel opens it for this user, a link followed under its
  // rules: -o, Save Program, the settings file.
  Follow,
  // A name in a folder of a run's own (the work folder, a campaign's): the
  // new file takes the name whatever is there, a link or another name of
  // some file, which is never followed or written through.
  Replace,
};

class ReplacementFile {
 public:
  explicit ReplacementFile(std::filesystem::path path, LastName last = LastName::Follow);
  // Without a commit the new content goes, and so does a file that Open made
  // for a link to a file that was not there.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // What the path led to.
  enum class Reached {
    Nothing,      // no file yet: the new one goes into the path's folder
    RegularFile,  // a regular file this user may write
    OtherFile,    // a terminal, a FIFO, a device: written as it is (OpenOther)
  };

  // Opens the path.  False with errno set when the kernel refuses it: the
  // user may not write the file (EACCES), a link it may not follow (EACCES),
  // a folder at the path (EISDIR), a missing folder (ENOENT, ENOTDIR).
  bool Open();
  Reached What() const { return reached_; }

  // The existing regular file's bytes, read through what Open reached; false
  // (errno set, EFBIG when larger than maxBytes) when it cannot be read whole.
  bool ReadExisting(std::string& bytes, std::size_t maxBytes) const;

  // For OtherFile: opens what the path reached for writing, as a shell's
  // redirection does (a FIFO waits for its reader).  The caller owns the
  // descriptor; -1 with errno set on failure.
  int OpenOther() const;

  // Starts the new content; false with errno set when no file can hold it.
  bool Begin();
  int Fd() const { return fd_; }
  bool Write(std::string_view bytes);

  // Makes the written content the file's, whole or in place (see above).
  // False with errno set when a step fails; the old file is then as it was
  // (in place, a failure after the first byte changed leaves it torn: the
  // price of keeping the same file).
  bool Commit();

 private:
  bool FindFolder(bool lastIsLink);
  bool KeepsOwnerAndMode();
  bool CommitWhole();
  bool CommitInPlace();
  void Close(int& fd);

  std::filesystem::path path_;
  LastName last_;
  Reached reached_ = Reached::Nothing;
  int reachedFd_ = -1;    // O_PATH: what the open reached
  int writeFd_ = -1;      // the existing regular file, opened for writing
  int folderFd_ = -1;     // O_PATH: the folder the name lives in (-1: unknown)
  std::string name_;      // the name in that folder
  struct stat old_ {};    // the existing regular file
  bool created_ = false;  // Open made the file a dangling link pointed to
  bool inPlace_ = false;
  int fd_ = -1;           // the new content
  std::string tempName_;  // its name in the folder, once it has one
};

// Puts `bytes` in place of the file at `path` with a ReplacementFile.  A path
// that leads to no regular file is refused and left as it is.  Throws AppError
// "Unable to write to <path>: <reason>".
void WriteFileWhole(const std::filesystem::path& path, std::string_view bytes,
                    LastName last = LastName::Follow);

// The folder a file lies in ("." for a bare name).
std::filesystem::path FolderOf(const std::filesystem::path& file);

}  // namespace exprgen::files
