// Any file content as the settings file, in a fresh folder per run: load,
// save what was loaded, load again gives the same values, a second save of
// them changes no byte, and every key the program does not own (other
// sections, other keys of its own section) reads as before.  A file that
// cannot be loaded is never written.
#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "generator/error.h"
#include "settings/ini_file.h"
#include "settings/ini_text.h"
#include "settings/settings.h"
#include "settings/settings_controls.h"

namespace {

namespace fs = std::filesystem;

using exprgen::Flag;
using exprgen::Param;

// libFuzzer counts an abort as a crash and keeps the input that caused it, so a broken property
// must end the process, not just print.
void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opening for output truncates what was there, and binary mode writes the fuzzer's bytes without
// touching line ends.
void WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes one line per value in enum order, so comparing two strings compares two sets of values.
// The loops count from 0 and stop at RandomSeed and Core16; an enumerator after these is not
// compared.
std::string Describe(const exprgen::ParameterValues& values) {
  std::string out;
  for (int i = 0; i <= static_cast<int>(Param::RandomSeed); ++i) {
    out += values.TextOf(static_cast<Param>(i)) + '\n';
  }
  for (int i = 0; i <= static_cast<int>(Flag::Core16); ++i) {
    out += values.IsChecked(static_cast<Flag>(i)) ? "1\n" : "0\n";
  }
  return out;
}

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A key that saving may change has to be listed here, or the last check takes the change for
// damage to somebody else's key.
constexpr std::array<std::string_view, 22> kOwnKeys = {
    "Operator1Type",  "Operator2Type",  "AssignmentType", "ExpressionType", "DifferentBanks",
    "Operator1Start", "Operator2Start", "Operator1End",   "Operator2End",   "Operator1Inc",
    "Operator2Inc",   "Operator1Up",    "Operator2Up",    "Corvella",       "Veltra",
    "Core14",         "Core14e",        "Core16",         "Pattern",        "RandomPairs",
    "RandomSeed",     "ProgramFolder",
};

bool IsOwnKey(std::string_view section, std::string_view key) {
  if (!EqualNoCase(section, "Options")) return false;
  for (std::string_view own : kOwnKeys) {
    if (EqualNoCase(key, own)) return true;
  }
  return false;
}

class Folder {
 public:
  // mkdtemp replaces the X characters inside pattern itself, so path_ can be set only after the
  // call.
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "exprgen_fuzz.XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr, "a temporary folder");
    path_ = pattern;
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string original(reinterpret_cast<const char*>(data), size);
  const Folder folder;
  const fs::path path = folder.Path() / "Expression_Gen.ini";
  WriteBytes(path, original);
  exprgen::IniFile file(path.string());

  exprgen::ParameterValues loaded;
  if (exprgen::LoadSettings(file, loaded) != exprgen::FileState::Loaded) {
    // The text stays empty if SaveSettings does not throw, so a save that quietly succeeds fails
    // the check on the message too.
    std::string error;
    try {
      exprgen::SaveSettings(file, loaded);
    } catch (const exprgen::AppError& e) {
      error = e.what();
    }
    Check(error == "Unable to write to " + path.string(), "an unloadable file is refused");
    Check(ReadBytes(path) == original, "an unloadable file stays as it was");
    return 0;
  }

  exprgen::SaveSettings(file, loaded);
  // Serves twice: as the bytes the second save must reproduce, and as the text in which the
  // foreign keys are looked up.
  const std::string saved = ReadBytes(path);
  exprgen::ParameterValues reloaded;
  Check(exprgen::LoadSettings(file, reloaded) == exprgen::FileState::Loaded,
        "the saved file loads");
  Check(Describe(reloaded) == Describe(loaded), "load, save, load gives the same values");
  exprgen::SaveSettings(file, reloaded);
  Check(ReadBytes(path) == saved, "saving the same values again changes nothing");

  const exprgen::IniText before(original);
  const exprgen::IniText after(saved);
  // Walks the original entries only, so keys that the save added are not compared. A key that
  // occurs twice goes through the same Find on both sides each time.
  for (const exprgen::IniText::Entry& entry : before.Entries()) {
    if (IsOwnKey(entry.section, entry.key)) continue;
    Check(before.Find(entry.section, entry.key) == after.Find(entry.section, entry.key),
          "every other key keeps its value");
  }
  return 0;
}
