/*
 * Turns an ini file describing a compile target into a TargetRow and registers it. ReadTargetFile
 * reads the file under a size cap, hands its text to TargetKeys, refuses unknown keys, and then
 * checks and converts the values one after another; a bad one throws a ParameterError that names
 * the file. Texts from the file pass through UserTarget::Keep on their way into the row, because
 * the key lookups give views that must not be relied on once TargetKeys is gone. AddTargetFile
 * lets an error reach its caller, while AddUserTargets collects the messages so that one bad file
 * does not keep out the rest of the folder.
 */
#include "settings/target_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

#include "files/read_file.h"
#include "generator/error.h"
#include "settings/ini_text.h"
#include "settings/settings_location.h"

namespace exprgen {
namespace {

namespace fs = std::filesystem;

// A target file and the C files it names are small; a cap keeps a wrong
// path (a device, a huge file) from taking the memory.
constexpr std::uint64_t kFileCap = 1 << 20;

constexpr std::string_view kSection = "target";

struct PrintWord {
  std::string_view word;
  PrintRoutine print;
  bool needsInterface;
};
// ReadTargetFile's message for an unknown word lists these words by hand, so a new row has to be
// added there as well. The last column makes interface_address a required key.
constexpr std::array<PrintWord, 6> kPrintWords{{
    {"interface", PrintRoutine::SimulatorInterface, true},
    {"mcs51-uart0", PrintRoutine::Mcs51Uart0, true},
    {"stm8-uart1", PrintRoutine::Stm8Uart1, true},
    {"avr-uart0", PrintRoutine::AvrUart0, false},
    {"write", PrintRoutine::PosixWrite, false},
    {"own", PrintRoutine::Own, false},
}};

struct FormWord {
  std::string_view word;
  BinaryForm form;
};
constexpr std::array<FormWord, 3> kFormWords{{
    {"ihex", BinaryForm::IntelHex},
    {"elf", BinaryForm::Elf},
    {"raw", BinaryForm::Raw},
}};

// A key that ReadTargetFile looks up must also stand here, or RefuseUnknownKeys rejects the files
// that use it. The size is written out and has to grow with the list.
constexpr std::array<std::string_view, 28> kKeys = {"name",
                                                    "title",
                                                    "language",
                                                    "int_bits",
                                                    "long_bits",
                                                    "long_long_bits",
                                                    "char_signed",
                                                    "print",
                                                    "interface_address",
                                                    "interface_space",
                                                    "routine",
                                                    "preamble",
                                                    "build",
                                                    "load",
                                                    "load_input",
                                                    "capture_file",
                                                    "binary",
                                                    "binary_form",
                                                    "room",
                                                    "pairs",
                                                    "long_pairs",
                                                    "stray_start_bytes",
                                                    "table_pairs",
                                                    "table_long_pairs",
                                                    "program_ms",
                                                    "pair_ms",
                                                    "table_program_ms",
                                                    "table_pair_ms"};

// This form of std::equal compares the lengths too, so "ye" does not match "yes". The casts are
// needed because tolower is undefined for negative char values.
bool SameWord(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// One file's keys, and the messages that name the file and the key.
class TargetKeys {
 public:
  TargetKeys(fs::path file, IniText ini) : file_(std::move(file)), ini_(std::move(ini)) {}

  // Being noreturn lets callers use a value right after their check, as Required does, and lets
  // YesNo end without a return.
  [[noreturn]] void Fail(const std::string& what) const {
    throw ParameterError(file_.string() + ": " + what);
  }

  std::optional<std::string_view> Find(std::string_view key) const {
    return ini_.Find(kSection, key);
  }
  // The fallback stands in for a missing key only; a key found with an empty value yields the
  // empty text, which Required would refuse.
  std::string_view Text(std::string_view key, std::string_view otherwise = {}) const {
    return Find(key).value_or(otherwise);
  }
  std::string_view Required(std::string_view key) const {
    const auto value = Find(key);
    if (!value || value->empty()) Fail("the key " + std::string(key) + " is required");
    return *value;
  }

  // Reads decimal, or hexadecimal after 0x: "0x1F" gives 31, while "010" is plain 10. A missing
  // key returns the fallback without a range check.
  std::uint64_t Number(std::string_view key, std::uint64_t otherwise, std::uint64_t highest) const {
    const auto value = Find(key);
    if (!value) return otherwise;
    std::string_view digits = *value;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      digits.remove_prefix(2);
      base = 16;
    }
    std::uint64_t number = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
    // The whole value must be consumed, so "12k" fails, and so does "-1", as an unsigned
    // from_chars takes no minus sign. A bare "0x" is too short for the prefix rule and fails at
    // the x. A number too large for 64 bits sets error.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        number > highest) {
      Fail(std::string(key) + " = " + std::string(*value) + " is no number from 0 to " +
           std::to_string(highest));
    }
    return number;
  }

  // Milliseconds as the cost benchmark prints them: "87", "9.3".
  double Milliseconds(std::string_view key) const {
    const auto value = Find(key);
    if (!value) return 0;
    constexpr double kHighest = 1e6;
    double number = 0;
    // The fixed format takes no exponent: "1e3" stops at the e and is refused below for its unread
    // rest.
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), number,
                                              std::chars_format::fixed);
    // The range test is negated as a whole because from_chars accepts "nan", whose comparisons are
    // all false; number < 0 || number > kHighest would let it through.
    if (value->empty() || error != std::errc() || end != value->data() + value->size() ||
        !(number >= 0 && number <= kHighest)) {
      Fail(std::string(key) + " = " + std::string(*value) +
           " is no number of milliseconds from 0 to 1000000");
    }
    return number;
  }

  // The fallback is checked against the allowed values as well, so it must be one of them. For
  // int_bits, 24 passes Number and gets "must be 16 or 32", while 128 already fails the limit of
  // 64 there.
  int OneOf(std::string_view key, int otherwise, std::initializer_list<int> allowed) const {
    const auto number = static_cast<int>(Number(key, static_cast<std::uint64_t>(otherwise), 64));
    if (std::find(allowed.begin(), allowed.end(), number) == allowed.end()) {
      std::string list;
      for (int a : allowed) list.append(list.empty() ? "" : " or ").append(std::to_string(a));
      Fail(std::string(key) + " must be " + list);
    }
    return number;
  }

  // An empty value matches neither list and is refused; only a missing key takes the fallback.
  bool YesNo(std::string_view key, bool otherwise) const {
    const auto value = Find(key);
    if (!value) return otherwise;
    for (std::string_view yes : {"yes", "true", "1"}) {
      if (SameWord(*value, yes)) return true;
    }
    for (std::string_view no : {"no", "false", "0"}) {
      if (SameWord(*value, no)) return false;
    }
    Fail(std::string(key) + " must be yes or no");
  }

  // A C file the target file names, read whole; a relative path is beside
  // the target file.
  std::string CFile(std::string_view key) const {
    const fs::path named(Required(key));
    const fs::path path = named.is_relative() ? file_.parent_path() / named : named;
    files::RegularFileRead read = files::ReadRegularFile(path, kFileCap);
    if (read.failure != files::RegularFileRead::Failure::None)
      Fail(std::string(key) + ": cannot read " + path.string());
    // Ends an open last line, so that text placed after it cannot run into it, for instance into a
    // closing // comment. An empty file stays empty.
    if (!read.bytes.empty() && read.bytes.back() != '\n') read.bytes.push_back('\n');
    // A plain return would copy the bytes, since a member of a local object is not moved
    // implicitly.
    return std::move(read.bytes);
  }

  // Without this a misspelt optional key would go unnoticed: "int_bit = 32" would leave int_bits
  // at 16. The section is tested first, so a known key in the wrong section is reported as
  // misplaced.
  void RefuseUnknownKeys() const {
    for (const IniText::Entry& entry : ini_.Entries()) {
      if (!SameWord(entry.section, kSection)) {
        Fail("the key " + std::string(entry.key) + " stands outside the [target] section");
      }
      const bool known = std::any_of(kKeys.begin(), kKeys.end(), [&](std::string_view key) {
        return SameWord(key, entry.key);
      });
      if (!known) Fail("no target file has a key " + std::string(entry.key));
    }
  }

 private:
  fs::path file_;
  IniText ini_;
};

bool IsNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
}

// "\n" in a value stands for a line end (a value is one line).
std::string Unescaped(std::string_view value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Only this pair is replaced; other backslashes stay, so "C:\tmp" comes through unchanged. The
    // length test keeps a backslash at the very end from reading past the value.
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
      text.push_back('\n');
      ++i;
    } else {
      text.push_back(value[i]);
    }
  }
  return text;
}

}  // namespace

std::unique_ptr<UserTarget> ReadTargetFile(const fs::path& file) {
  files::RegularFileRead read = files::ReadRegularFile(file, kFileCap);
  if (read.failure != files::RegularFileRead::Failure::None) {
    const std::string why = read.failure == files::RegularFileRead::Failure::System
                                ? std::make_error_code(static_cast<std::errc>(read.error)).message()
                                : std::string("not a regular file of at most 1 MiB");
    throw ParameterError("cannot read the target file " + file.string() + ": " + why);
  }
  const TargetKeys keys(file, IniText(std::move(read.bytes)));
  // Done before any lookup, so that a misspelt required key is reported under the name it was
  // given instead of as missing.
  keys.RefuseUnknownKeys();

  auto target = std::make_unique<UserTarget>();
  // An absolute path still names the file after the working folder changes.
  target->file = fs::absolute(file).lexically_normal();
  TargetRow& row = target->row;
  const std::string_view name = keys.Required("name");
  // all_of is true for an empty text, so this relies on Required having refused an empty name.
  if (!std::all_of(name.begin(), name.end(), IsNameCharacter))
    keys.Fail("name = " + std::string(name) + ": only letters, digits, '-', '_' and '.'");
  row.name = target->Keep(std::string(name));
  row.title = target->Keep(std::string(keys.Text("title", name)));
  const std::string_view language = keys.Text("language", "c");
  if (language != "c") keys.Fail("language = " + std::string(language) + ": only c has targets");
  row.language = "c";

  row.c.intBits = keys.OneOf("int_bits", 16, {16, 32});
  row.c.longBits = keys.OneOf("long_bits", 32, {32, 64});
  row.c.longLongBits = keys.OneOf("long_long_bits", 64, {0, 64});
  row.c.charIsSigned = keys.YesNo("char_signed", false);

  const std::string_view print = keys.Required("print");
  const auto word = std::find_if(kPrintWords.begin(), kPrintWords.end(),
                                 [&](const PrintWord& w) { return SameWord(w.word, print); });
  if (word == kPrintWords.end()) {
    keys.Fail("print = " + std::string(print) +
              ": one of interface, write, avr-uart0, mcs51-uart0, stm8-uart1, own");
  }
  row.print = word->print;
  if (word->needsInterface) {
    // Number would quietly give 0 for a missing address, so its presence is tested first. With a
    // word that needs no interface the address is not even parsed. The limit 0xffffff fits the
    // 32-bit field.
    if (!keys.Find("interface_address"))
      keys.Fail("print = " + std::string(print) + " needs interface_address");
    row.interfaceAddress =
        static_cast<std::uint32_t>(keys.Number("interface_address", 0, 0xffffff));
  }
  row.interfaceSpace = target->Keep(std::string(keys.Text("interface_space")));
  // The routine file is opened only for "own", but the preamble whenever its key is present; there
  // an empty value is an error, raised by Required.
  if (row.print == PrintRoutine::Own) row.ownRoutine = target->Keep(keys.CFile("routine"));
  if (keys.Find("preamble")) row.preamble = target->Keep(keys.CFile("preamble"));

  row.build = target->Keep(std::string(keys.Required("build")));
  row.load = target->Keep(std::string(keys.Required("load")));
  row.loadInput = target->Keep(Unescaped(keys.Text("load_input")));
  row.captureFile = target->Keep(std::string(keys.Text("capture_file")));
  // A simulator's start-up noise is a byte or two, never a line.
  row.strayStartBytes = keys.Number("stray_start_bytes", 0, 16);
  row.binary = target->Keep(std::string(keys.Text("binary", "{stem}")));
  const std::string_view form = keys.Text("binary_form", "raw");
  const auto formWord = std::find_if(kFormWords.begin(), kFormWords.end(),
                                     [&](const FormWord& w) { return SameWord(w.word, form); });
  if (formWord == kFormWords.end())
    keys.Fail("binary_form = " + std::string(form) + ": ihex, elf or raw");
  row.binaryForm = formWord->form;

  constexpr std::uint64_t kMostPairs = 1'000'000;
  row.room = keys.Number("room", 0, std::uint64_t{1} << 32);
  row.pairBudget = keys.Number("pairs", 250, kMostPairs);
  // Falls back to the budget just read, so the order of these lines matters: "pairs = 100" alone
  // gives 100 for both, and neither key gives 250 for both. The table budgets follow the same
  // pattern from 0.
  row.longPairBudget = keys.Number("long_pairs", row.pairBudget, kMostPairs);
  row.tablePairBudget = keys.Number("table_pairs", 0, kMostPairs);
  row.tableLongPairBudget = keys.Number("table_long_pairs", row.tablePairBudget, kMostPairs);
  row.programMs = keys.Milliseconds("program_ms");
  row.pairMs = keys.Milliseconds("pair_ms");
  row.tableProgramMs = keys.Milliseconds("table_program_ms");
  row.tablePairMs = keys.Milliseconds("table_pair_ms");
  return target;
}

fs::path UserTargetFolder() {
  const fs::path config = AppConfigFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  // An empty path is passed on as it is, because joining "targets" to it would name a folder in
  // the working folder.
  return config.empty() ? fs::path() : config / "targets";
}

const TargetRow& AddTargetFile(const fs::path& file) {
  return AddUserTarget(ReadTargetFile(file));
}

std::vector<std::string> AddUserTargets(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  // The error_code forms do not throw: a missing folder ends the loop at once and counts as no
  // targets, not as a problem. An error part-way keeps the files found so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".ini") files.push_back(it->path());
  }
  // Directory order is unspecified; sorting registers the files, and lists their problems, in the
  // same order each time.
  std::sort(files.begin(), files.end());
  std::vector<std::string> problems;
  for (const fs::path& file : files) {
    try {
      AddTargetFile(file);
    } catch (const ParameterError& e) {
      problems.push_back(e.Message());
    }
  }
  return problems;
}

}  // namespace exprgen
