/*
 * Fills the shared set of targets from files before the command line is parsed, and prints that
 * set. ReadTargetFiles takes the user's folder first, then the files named among the arguments, in
 * their order. ListTargets reads the rows back through AllTargets, so it shows such targets only
 * when it runs afterwards. A problem in the folder costs a message; one in a named file ends the
 * reading with kExitUsage.
 */
#include "cli/targets_command.h"

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "cli/generate.h"
#include "cli/progress.h"
#include "cli/write_all.h"
#include "generator/error.h"
#include "generator/target.h"
#include "settings/target_file.h"

namespace exprgen::cli {
namespace {

constexpr std::string_view kOption = "--target-file";

std::string Widths(const TargetRow& row) {
  const CModel& c = row.c;
  std::string text = "int " + std::to_string(c.intBits) + ", long " + std::to_string(c.longBits) +
                     ", long long " +
                     (c.longLongBits == 0 ? std::string("none") : std::to_string(c.longLongBits)) +
                     ", char " + (c.charIsSigned ? "signed" : "unsigned");
  return text;
}

std::string Budget(const TargetRow& row) {
  // A pairBudget of 0 means no limit, so the budget for 32-bit types isn't shown either.
  if (row.pairBudget == 0) return "any number of pairs";
  return std::to_string(row.pairBudget) + " pairs a program (" +
         std::to_string(row.longPairBudget) + " with 32-bit types)";
}

}  // namespace

std::optional<int> ReadTargetFiles(int argc, char** argv) {
  for (const std::string& problem : AddUserTargets(UserTargetFolder())) {
    WriteError("exprgen: a target file is left out: " + TerminalText(ReportText(problem)) + "\n");
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Words after a bare "--" are not options, so a --target-file there is left alone.
    if (arg == "--") break;
    std::string file;
    // The next word is the file, and i moves past it so that it isn't examined as an option too.
    // As the last word the option has no value and is passed over.
    if (arg == kOption && i + 1 < argc) {
      file = argv[++i];
    } else if (arg.starts_with(std::string(kOption) + "=")) {
      // For "--target-file=a.json" the option has 13 characters, so the text from position 14 is
      // "a.json".
      file = std::string(arg.substr(kOption.size() + 1));
    } else {
      continue;
    }
    try {
      AddTargetFile(file);
    } catch (const ParameterError& error) {
      WriteError("exprgen: " + TerminalText(ReportText(error.Message())) + "\n");
      return kExitUsage;
    }
  }
  return std::nullopt;
}

int ListTargets(bool json) {
  std::string text;
  if (json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const TargetRow* row : AllTargets()) {
      list.push_back({{"name", row->name},
                      {"title", row->title},
                      {"language", row->language},
                      {"int_bits", row->c.intBits},
                      {"long_bits", row->c.longBits},
                      {"long_long_bits", row->c.longLongBits},
                      {"char_signed", row->c.charIsSigned},
                      {"build", row->build},
                      {"load", row->load},
                      {"load_input", row->loadInput},
                      {"capture_file", row->captureFile},
                      {"pairs", row->pairBudget},
                      {"long_pairs", row->longPairBudget},
                      {"file", TargetFileOf(*row).string()}});
    }
    // With replace, bytes that are not valid UTF-8 in a row's texts become the replacement
    // character; the default handler would throw.
    text = list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  } else {
    for (const TargetRow* row : AllTargets()) {
      const std::string file = TargetFileOf(*row).string();
      text += std::string(row->name) + ": " + std::string(row->title) + "; " + Widths(*row) + "; " +
              Budget(*row) + (file.empty() ? std::string() : "; from " + file) + "\n";
      text += "    build: " + std::string(row->build) + "\n";
      text += "    load:  " + std::string(row->load) + "\n";
    }
  }
  WriteAll(STDOUT_FILENO, text);
  return kExitDone;
}

}  // namespace exprgen::cli
