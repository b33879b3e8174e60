// Loading a large hand-grown settings file (about 1.6 MB: a big foreign
// section, then the program's own) and saving into it: what one FormShow and
// one FormCloseQuery cost on such a file.  Then the largest file that is
// still read, 4 MB of blank lines before the program's section, beside it:
// lines that hold nothing should cost next to nothing.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "settings/ini_file.h"
#include "settings/settings.h"
#include "settings/settings_controls.h"

namespace {

namespace fs = std::filesystem;

// Records what the load sets; radio rules are irrelevant to the cost.
class PlainControls final : public exprgen::SettingsControls {
 public:
  std::string Text(exprgen::Param param) override { return texts[param]; }
  void SetText(exprgen::Param param, const std::string& text) override { texts[param] = text; }
  bool Checked(exprgen::Flag flag) override { return checked[flag]; }
  void SetChecked(exprgen::Flag flag, bool on) override { checked[flag] = on; }

  std::map<exprgen::Param, std::string> texts;
  std::map<exprgen::Flag, bool> checked;
};

constexpr const char* kOptions = "[Options]\nOperator1Type=word\nCorvella=0\nVeltra=1\n";

class LargeFile {
 public:
  explicit LargeFile(bool blankLines = false) {
    std::string pattern = (fs::temp_directory_path() / "exprgen_bench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
    std::ofstream out(Path(), std::ios::binary);
    if (blankLines) {
      out << std::string(exprgen::IniFile::kMaxFileBytes - std::char_traits<char>::length(kOptions),
                         '\n');
    } else {
      out << "[History]\n";
      for (int i = 0; i < 30000; ++i) {
        out << "Entry" << i << "=word + sbyte into sdword, -128 to 127 by 1\n";
      }
    }
    out << kOptions;
  }
  ~LargeFile() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string Path() const { return (folder_ / "Expression_Gen.ini").string(); }
  std::uintmax_t Size() const { return fs::file_size(Path()); }

 private:
  fs::path folder_;
};

void BM_LoadLargeFile(benchmark::State& state) {
  const LargeFile file;
  exprgen::IniFile ini(file.Path());
  for (auto _ : state) {
    PlainControls controls;
    exprgen::LoadOrSeedSettings(ini, controls);
    benchmark::DoNotOptimize(controls.texts);
  }
  state.counters["file_bytes"] = static_cast<double>(file.Size());
}
BENCHMARK(BM_LoadLargeFile)->Unit(benchmark::kMillisecond);

void BM_SaveLargeFile(benchmark::State& state) {
  const LargeFile file;
  exprgen::IniFile ini(file.Path());
  PlainControls controls;
  exprgen::LoadOrSeedSettings(ini, controls);
  for (auto _ : state) exprgen::SaveSettings(ini, controls);
  state.counters["file_bytes"] = static_cast<double>(file.Size());
}
BENCHMARK(BM_SaveLargeFile)->Unit(benchmark::kMillisecond);

void BM_LoadBlankLines(benchmark::State& state) {
  const LargeFile file(true);
  exprgen::IniFile ini(file.Path());
  for (auto _ : state) {
    PlainControls controls;
    exprgen::LoadOrSeedSettings(ini, controls);
    benchmark::DoNotOptimize(controls.texts);
  }
  state.counters["file_bytes"] = static_cast<double>(file.Size());
}
BENCHMARK(BM_LoadBlankLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
