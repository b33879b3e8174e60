// How many pairs fit one program on each target, measured as the rows'
// budgets are: for each operator, programs of the target's widest code and
// longest texts (volatile operands, so a run-time routine per pair, and
// operands drawn over their whole range) are built twice, with kFewer and
// kMore pairs; the growth of the build's output is the bytes per pair, the
// smaller program less its pairs the fixed part.  The budget keeps a tenth
// of the target's room free:
//   budget = (room - fixed) * 9 / 10 / worst bytes per pair
// once for programs of 8- and 16-bit types and once where a 32-bit type or
// a constant takes part.  Each target is one benchmark per program form
// ("budget/z80", "budget/table/z80"; a table holds no constant, so its
// long slots are the 32-bit variables alone), so --benchmark_filter
// measures a new target alone; a user's target file
// (EXPRGEN_TARGET_FILE) is measured the same way when it states its room.
// The counters give the measured figures beside the row's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/spawn.h"
#include "generator/c_program.h"
#include "generator/program_form.h"
#include "generator/target.h"
#include "runner/command.h"
#include "runner/own_program.h"
#include "settings/target_file.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

constexpr int kFewer = 20;
constexpr int kMore = 60;

struct Slots {
  const char* type1;
  const char* type2;
  const char* result;
};
// The widest code of each class: signed and unsigned operands of the widest
// type, over their whole range.
constexpr std::array<Slots, 2> kShortSlots{{{"sword", "sword", "sword"}, {"word", "word", "word"}}};
constexpr std::array<Slots, 3> kLongSlots{{{"sdword", "sdword", "sdword"},
                                           {"dword", "dword", "dword"},
                                           {"constant", "sdword", "sdword"}}};
constexpr std::array<const char*, 5> kOperators = {"+", "-", "*", "/", "//"};

// A user's target file to measure too; exprgen generate is told of it.
std::string targetFile;

const std::map<std::string, std::pair<std::string, std::string>> kRanges = {
    {"sword", {"-32768", "32767"}},
    {"word", {"0", "65535"}},
    {"sdword", {"-2147483648", "2147483647"}},
    {"dword", {"0", "4294967295"}},
    {"constant", {"0", "4294967295"}},
};

// Runs a command in the folder with no input and its output dropped; throws
// with the command when it fails.
void Run(Args args, const fs::path& folder, bool toldOfTargetFile = false) {
  if (toldOfTargetFile && !targetFile.empty()) {
    args.push_back("--target-file");
    args.push_back(targetFile);
  }
  exprgen::bench::Spawn(std::move(args), folder);
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes a build's output puts into the target.
std::size_t ImageBytes(const fs::path& path, exprgen::BinaryForm form) {
  const std::string bytes = ReadBytes(path);
  switch (form) {
    case exprgen::BinaryForm::IntelHex: {
      // Data records only: ":LLAAAA00...".
      std::size_t total = 0;
      std::istringstream lines(bytes);
      for (std::string line; std::getline(lines, line);) {
        if (line.size() > 9 && line[0] == ':' && line.compare(7, 2, "00") == 0)
          total += std::stoul(line.substr(1, 2), nullptr, 16);
      }
      return total;
    }
    case exprgen::BinaryForm::Elf: {
      // The loaded segments' file sizes, from a 32-bit little-endian ELF's
      // program headers (what the small cores' compilers write).
      const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes.at(at))) |
               static_cast<std::size_t>(static_cast<unsigned char>(bytes.at(at + 1))) << 8;
      };
      const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
      if (bytes.size() < 52 ||
          bytes.compare(0, 4,
                        "\x7f"
                        "ELF") != 0 ||
          bytes[4] != 1)
        throw std::runtime_error(path.string() + " is no 32-bit ELF file");
      std::size_t total = 0;
      const std::size_t table = u32(28);
      for (std::size_t i = 0; i < u16(44); ++i) {
        const std::size_t header = table + i * u16(42);
        if (u32(header) == 1) total += u32(header + 16);  // PT_LOAD: p_filesz
      }
      return total;
    }
    case exprgen::BinaryForm::Raw:
      return bytes.size();
  }
  return 0;
}

// The pairs a program holds: its print lines, or its table's rows.
std::size_t Prints(const fs::path& program) {
  const std::string text = ReadBytes(program);
  std::size_t count = 0;
  for (const std::string& mark :
       {std::string("print_result(\""), "\n" + std::string(exprgen::kCTableRowStart)}) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
      ++count;
  }
  return count;
}

struct Measured {
  double bytesPerPair = 0;
  double fixed = 0;
};

// One program of `pairs` pairs, built in its own folder: its pairs and size.
std::pair<std::size_t, std::size_t> Build(const exprgen::TargetRow& target,
                                          const exprgen::ProgramForm& form, const Slots& slots,
                                          const char* op, int pairs, const fs::path& folder) {
  fs::create_directories(folder);
  const auto& range1 = kRanges.at(slots.type1);
  const auto& range2 = kRanges.at(slots.type2);
  Run({EXPRGEN_BINARY,
       "generate",
       "-q",
       "--language",
       "c",
       "--target",
       std::string(target.name),
       "--pattern",
       "random",
       "--pairs",
       std::to_string(pairs),
       "--seed",
       "1",
       "--type1",
       slots.type1,
       "--type2",
       slots.type2,
       "--result",
       slots.result,
       "--op",
       op,
       "--volatile",
       "--form",
       std::string(form.name),
       "--from1=" + range1.first,
       "--to1=" + range1.second,
       "--from2=" + range2.first,
       "--to2=" + range2.second,
       "--split",
       std::to_string(pairs),
       "-o",
       "t.c"},
      folder, true);
  fs::rename(folder / "t_001.c", folder / "t.c");
  exprgen::runner::Command build = exprgen::runner::Command::Parse(target.build);
  exprgen::runner::Placeholders values{"t.c", folder.string(), "t", "1"};
  Args words = build.Expand(values);
  words[0] = exprgen::runner::OwnProgram(words[0]);
  Run(words, folder);
  const std::vector<std::string> binary =
      exprgen::runner::Command::Parse(target.binary).Expand(values);
  return {Prints(folder / "t.c"), ImageBytes(folder / binary.at(0), target.binaryForm)};
}

template <std::size_t N>
Measured Worst(const exprgen::TargetRow& target, const exprgen::ProgramForm& form,
               const std::array<Slots, N>& slots, const fs::path& folder) {
  Measured worst;
  int index = 0;
  for (const Slots& s : slots) {
    if (form.pairsInTable && std::string_view(s.type1) == "constant") continue;
    for (const char* op : kOperators) {
      const fs::path at = folder / std::to_string(index++);
      const auto [fewerPairs, fewerBytes] = Build(target, form, s, op, kFewer, at / "fewer");
      const auto [morePairs, moreBytes] = Build(target, form, s, op, kMore, at / "more");
      if (morePairs <= fewerPairs) continue;
      const double perPair =
          static_cast<double>(moreBytes - fewerBytes) / static_cast<double>(morePairs - fewerPairs);
      worst.bytesPerPair = std::max(worst.bytesPerPair, perPair);
      worst.fixed = std::max(
          worst.fixed, static_cast<double>(fewerBytes) - perPair * static_cast<double>(fewerPairs));
    }
  }
  return worst;
}

std::size_t Budget(const exprgen::TargetRow& target, const Measured& measured) {
  const double free = static_cast<double>(target.room) - measured.fixed;
  return static_cast<std::size_t>(free * 0.9 / measured.bytesPerPair);
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "exprgen_budget.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

void MeasureBudget(benchmark::State& state, const exprgen::TargetRow* target,
                   const exprgen::ProgramForm* form) {
  for (auto _ : state) {
    const TempFolder folder;
    try {
      const Measured shortPairs = Worst(*target, *form, kShortSlots, folder.Path() / "short");
      const Measured longPairs = Worst(*target, *form, kLongSlots, folder.Path() / "long");
      state.counters["bytes_per_pair"] = shortPairs.bytesPerPair;
      state.counters["bytes_per_long_pair"] = longPairs.bytesPerPair;
      state.counters["budget"] = static_cast<double>(Budget(*target, shortPairs));
      state.counters["long_budget"] = static_cast<double>(Budget(*target, longPairs));
      state.counters["row_budget"] = static_cast<double>(target->*form->pairBudget);
      state.counters["row_long_budget"] = static_cast<double>(target->*form->longPairBudget);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (const char* file = std::getenv("EXPRGEN_TARGET_FILE")) {
    targetFile = fs::absolute(file).string();
    exprgen::AddTargetFile(targetFile);
  }
  for (const exprgen::ProgramForm& form : exprgen::ProgramForms()) {
    // The default form's benchmarks keep the names they always had.
    const std::string prefix =
        &form == &exprgen::DefaultForm() ? "budget/" : "budget/" + std::string(form.name) + "/";
    for (const exprgen::TargetRow* target : exprgen::AllTargets()) {
      if (target->room == 0) continue;  // nothing to measure against
      benchmark::RegisterBenchmark((prefix + std::string(target->name)).c_str(), MeasureBudget,
                                   target, &form)
          ->Unit(benchmark::kSecond)
          ->Iterations(1);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
