#include "checker/program_parameters.h"

#include <charconv>
#include <iterator>
#include <span>

namespace exprgen::checker {
namespace {

struct LineRule {
  std::string_view prefix;
  void (*take)(ProgramParameters& parameters, std::string_view rest);
};

void TakeSeed(ProgramParameters& p, std::string_view rest) {
  std::uint64_t seed = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), seed);
  if (error == std::errc() && end == rest.data() + rest.size()) p.seed = seed;
}

// BASIC: the preamble's comment or serial block names the compiler, its
// Device line the device; a placed Dim line means different banks.
constexpr LineRule kBasicRules[] = {
    {"' Corvella Expression test",
     [](ProgramParameters& p, std::string_view) { p.compiler = "corvella"; }},
    {"' Veltra Expression", [](ProgramParameters& p, std::string_view) { p.compiler = "veltra"; }},
    // Veltra without a device writes the serial block alone.
    {"    Declare Hserial_Baud",
     [](ProgramParameters& p, std::string_view) { p.compiler = "veltra"; }},
    {"    Device = ",
     [](ProgramParameters& p, std::string_view rest) { p.device = std::string(rest); }},
    {"    Dim ",
     [](ProgramParameters& p, std::string_view rest) {
       if (rest.find(" At $") != std::string_view::npos) p.differentBanks = true;
     }},
    {"' Random pairs, seed ",
     [](ProgramParameters& p, std::string_view rest) {
       p.pattern = "random";
       TakeSeed(p, rest);
     }},
};

// C: the opening comment's key lines, as c_program.h lists them.
constexpr LineRule kCRules[] = {
    {" * cpu: ", [](ProgramParameters& p, std::string_view rest) { p.cpu = std::string(rest); }},
    {" * type1: ",
     [](ProgramParameters& p, std::string_view rest) { p.type1 = std::string(rest); }},
    {" * type2: ",
     [](ProgramParameters& p, std::string_view rest) { p.type2 = std::string(rest); }},
    {" * result: ",
     [](ProgramParameters& p, std::string_view rest) { p.result = std::string(rest); }},
    {" * operator: ",
     [](ProgramParameters& p, std::string_view rest) { p.operatorText = std::string(rest); }},
    {" * volatile: ",
     [](ProgramParameters& p, std::string_view rest) { p.volatileOperands = rest == "1"; }},
    {" * pattern: ",
     [](ProgramParameters& p, std::string_view rest) { p.pattern = std::string(rest); }},
    {" * seed: ", TakeSeed},
};

std::string Capitalised(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// What the report says of the program between its types and its pattern.
void DescribeBasic(const ProgramParameters& p, std::string& out) {
  if (p.compiler.empty()) {
    out += "; no compiler chosen";
  } else {
    out += "; " + Capitalised(p.compiler);
    if (p.compiler == "veltra") out += p.device.empty() ? ", no device" : ", device " + p.device;
  }
  if (p.differentBanks) out += "; different RAM banks";
}

void DescribeC(const ProgramParameters& p, std::string& out) {
  out += "; C for " + (p.cpu.empty() ? std::string("an unstated core") : p.cpu);
  out += p.volatileOperands ? ", volatile operands" : ", plain operands";
}

struct Language {
  std::string_view name;
  // The line that opens the block of parameter lines and the one that
  // closes it; none: every line before the first pair is looked at.
  std::string_view opening;
  std::string_view closing;
  std::span<const LineRule> rules;
  void (*describe)(const ProgramParameters& parameters, std::string& out);
};

// Every language the checker reads, the default first; a language's name is
// set by the first of its lines that a rule or its opening takes.
constexpr Language kLanguages[] = {
    {"basic", {}, {}, kBasicRules, DescribeBasic},
    {"c", "/* Expression test in C", " */", kCRules, DescribeC},
};

}  // namespace

void ParameterReader::Line(std::string_view line) {
  if (pairSeen_) return;
  for (unsigned i = 0; i < std::size(kLanguages); ++i) {
    const Language& language = kLanguages[i];
    bool taken = false;
    if (!language.opening.empty()) {
      const unsigned bit = 1u << i;
      if ((inside_ & bit) == 0) {
        if (!line.starts_with(language.opening)) continue;
        inside_ |= bit;
        taken = true;
      } else if (line.starts_with(language.closing)) {
        inside_ &= ~bit;
        continue;
      }
    }
    for (const LineRule& rule : language.rules) {
      if (!line.starts_with(rule.prefix)) continue;
      rule.take(parameters_, line.substr(rule.prefix.size()));
      taken = true;
    }
    if (taken && parameters_.language.empty()) parameters_.language = std::string(language.name);
  }
}

void ParameterReader::FirstPair(OperandKind kind1, OperandKind kind2, OperandKind result,
                                std::string_view op, std::string_view language) {
  if (pairSeen_) return;
  pairSeen_ = true;
  // A BASIC literal reads as a constant, whether it was typed "signed
  // constant" or not: its text is the same.
  const auto fill = [](std::string& text, OperandKind kind) {
    if (text.empty()) text = TypeText(kind);
  };
  fill(parameters_.type1, kind1);
  fill(parameters_.type2, kind2);
  fill(parameters_.result, result);
  if (parameters_.operatorText.empty()) parameters_.operatorText = std::string(op);
  if (parameters_.language.empty()) parameters_.language = std::string(language);
}

std::string ParametersText(const ProgramParameters& p) {
  const auto type = [](const std::string& text) { return text.empty() ? std::string("?") : text; };
  std::string out =
      type(p.result) + " = " + type(p.type1) + " " + p.operatorText + " " + type(p.type2);
  const Language* language = &kLanguages[0];
  for (const Language& row : kLanguages) {
    if (row.name == p.language) language = &row;
  }
  language->describe(p, out);
  if (!p.pattern.empty()) {
    out += "; " + p.pattern + " pairs";
    if (p.seed) out += ", seed " + std::to_string(*p.seed);
  }
  return out;
}

}  // namespace exprgen::checker
