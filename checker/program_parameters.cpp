#include "program_parameters.h"

#include <charconv>
#include <span>

namespace exprgen::checker {
namespace {

struct LineRule {
  std::string_view prefix;
  void (*take)(ProgramParameters& parameters, std::string_view rest);
};

// BASIC: the preamble's comment or serial block names the compiler, its
// Device line the device; a placed Dim line means different banks.
constexpr LineRule kBasicRules[] = {
    {"' Corvella Expression test", [](ProgramParameters& p, std::string_view) { p.compiler = "corvella"; }},
    {"' Veltra Expression", [](ProgramParameters& p, std::string_view) { p.compiler = "veltra"; }},
    // Veltra without a device writes the serial block alone.
    {"    Declare Hserial_Baud", [](ProgramParameters& p, std::string_view) { p.compiler = "veltra"; }},
    {"    Device = ", [](ProgramParameters& p, std::string_view rest) { p.device = std::string(rest); }},
    {"    Dim ",
     [](ProgramParameters& p, std::string_view rest) {
       if (rest.find(" At $") != std::string_view::npos) p.differentBanks = true;
     }},
    {"' Random pairs, seed ",
     [](ProgramParameters& p, std::string_view rest) {
       std::uint64_t seed = 0;
       const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), seed);
       p.pattern = "random";
       if (error == std::errc() && end == rest.data() + rest.size()) p.seed = seed;
     }},
};

struct Language {
  std::string_view name;
  std::span<const LineRule> rules;
};

// Every language the checker reads; its name is set by the first rule that
// takes a line.
constexpr Language kLanguages[] = {
    {"basic", kBasicRules},
};

std::string Capitalised(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

}  // namespace

void ParameterReader::Line(std::string_view line) {
  if (pairSeen_) return;
  for (const Language& language : kLanguages) {
    for (const LineRule& rule : language.rules) {
      if (!line.starts_with(rule.prefix)) continue;
      rule.take(parameters_, line.substr(rule.prefix.size()));
      if (parameters_.language.empty()) parameters_.language = std::string(language.name);
    }
  }
}

void ParameterReader::FirstPair(OperandKind kind1, OperandKind kind2, OperandKind result,
                                std::string_view op) {
  if (pairSeen_) return;
  pairSeen_ = true;
  // A literal operand reads as a constant; whether it was typed "signed
  // constant" makes no difference to the program's text.
  const auto text = [](OperandKind kind) {
    return std::string(kind == OperandKind::SignedConstant ? TypeText(OperandKind::Constant) : TypeText(kind));
  };
  parameters_.type1 = text(kind1);
  parameters_.type2 = text(kind2);
  parameters_.result = text(result);
  parameters_.operatorText = std::string(op);
  if (parameters_.language.empty()) parameters_.language = "basic";
}

std::string ParametersText(const ProgramParameters& p) {
  const auto type = [](const std::string& text) { return text.empty() ? std::string("?") : text; };
  std::string out = type(p.result) + " = " + type(p.type1) + " " + p.operatorText + " " + type(p.type2);
  if (p.compiler.empty()) {
    out += "; no compiler chosen";
  } else {
    out += "; " + Capitalised(p.compiler);
    if (p.compiler == "veltra") out += p.device.empty() ? ", no device" : ", device " + p.device;
  }
  if (p.differentBanks) out += "; different RAM banks";
  if (!p.pattern.empty()) {
    out += "; " + p.pattern + " pairs";
    if (p.seed) out += ", seed " + std::to_string(*p.seed);
  }
  return out;
}

}  // namespace exprgen::checker
