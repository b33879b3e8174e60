#include "checker/program_parameters.h"

#include <charconv>
#include <span>

#include "generator/device.h"
#include "generator/language.h"

namespace exprgen::checker {
namespace {

void TakeSeed(ProgramParameters& p, std::string_view rest) {
  std::uint64_t seed = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), seed);
  if (error == std::errc() && end == rest.data() + rest.size()) p.seed = seed;
}

// The fact a header line states, into the parameters.
void Take(ProgramParameters& p, const HeaderLine& line, std::string_view rest) {
  const std::string text(line.value.empty() ? rest : line.value);
  switch (line.fact) {
    case HeaderFact::Compiler:
      p.compiler = text;
      break;
    case HeaderFact::Device:
      p.device = text;
      break;
    case HeaderFact::DifferentBanks:
      if (rest.find(line.value) != std::string_view::npos) p.differentBanks = true;
      break;
    case HeaderFact::Pattern:
      p.pattern = text;
      break;
    case HeaderFact::Seed:
      TakeSeed(p, rest);
      break;
    case HeaderFact::Cpu:
      p.cpu = text;
      break;
    case HeaderFact::Type1:
      p.type1 = text;
      break;
    case HeaderFact::Type2:
      p.type2 = text;
      break;
    case HeaderFact::Result:
      p.result = text;
      break;
    case HeaderFact::Operator:
      p.operatorText = text;
      break;
    case HeaderFact::VolatileOperands:
      p.volatileOperands = rest == line.value;
      break;
    case HeaderFact::LiteralOperand:
      p.literalOperand = text;
      break;
    case HeaderFact::Form:
      p.form = text;
      break;
  }
}

std::string Capitalised(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// What the report says of the program between its types and its pattern:
// the compiler and device a program is written for, or its core.
void DescribeTarget(const Language& language, const ProgramParameters& p, std::string& out) {
  switch (language.target) {
    case Language::Target::CompilerAndDevice: {
      const CompilerRow* compiler = FindCompiler(p.compiler);
      if (p.compiler.empty()) {
        out += "; no compiler chosen";
      } else {
        out +=
            "; " + (compiler != nullptr ? std::string(compiler->title) : Capitalised(p.compiler));
        if (compiler != nullptr && compiler->choosesDevice)
          out += p.device.empty() ? ", no device" : ", device " + p.device;
      }
      if (p.differentBanks) out += "; different RAM banks";
      break;
    }
    case Language::Target::Core:
      out += "; " + std::string(language.title) + " for " +
             (p.cpu.empty() ? std::string("an unstated core") : p.cpu);
      out += p.volatileOperands ? ", volatile operands" : ", plain operands";
      if (!p.literalOperand.empty() && p.literalOperand != "none")
        out += ", literal operand " + p.literalOperand;
      // The default form goes without saying, as it did before forms were stated.
      if (const ProgramForm* form = FormOfText(p.form); form != &DefaultForm())
        out += ", " + (form != nullptr ? std::string(form->name) : p.form) + " form";
      break;
  }
}

}  // namespace

void ParameterReader::Line(std::string_view line) {
  if (pairSeen_) return;
  const std::span<const Language> languages = Languages();
  for (unsigned i = 0; i < languages.size(); ++i) {
    const ProgramReading& reading = languages[i].reading;
    bool taken = false;
    if (!reading.headerOpening.empty()) {
      const unsigned bit = 1u << i;
      if ((inside_ & bit) == 0) {
        if (!line.starts_with(reading.headerOpening)) continue;
        inside_ |= bit;
        taken = true;
      } else if (line.starts_with(reading.headerClosing)) {
        inside_ &= ~bit;
        continue;
      }
    }
    for (const HeaderLine& header : reading.header) {
      if (!line.starts_with(header.prefix)) continue;
      Take(parameters_, header, line.substr(header.prefix.size()));
      taken = true;
    }
    if (taken && parameters_.language.empty())
      parameters_.language = std::string(languages[i].name);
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
  DescribeTarget(LanguageOf(p.language), p, out);
  if (!p.pattern.empty()) {
    out += "; " + p.pattern + " pairs";
    if (p.seed) out += ", seed " + std::to_string(*p.seed);
  }
  return out;
}

}  // namespace exprgen::checker
