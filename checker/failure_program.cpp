/*
 * Turns the outcomes of a check into the texts, flags and pairs of a new generation run, and reads
 * a JSON report back into the data such a run is made from. ProgramOfPairs does the first: it
 * tests language, types and operator, lets SetHeader append the header's facts, and then filters
 * the pairs by a bit set that ParsePairChoice makes from names. ReadReportJson does the second
 * through small accessors that throw by way of NoReport at the first wrong shape, and has
 * CheckReportedTexts vet the header texts before it reads a pair. Nothing is kept between calls.
 */
#include "checker/failure_program.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <vector>

#include "checker/check_report.h"
#include "checker/json_nesting.h"
#include "generator/device.h"
#include "generator/error.h"
#include "generator/language.h"
#include "generator/pattern.h"
#include "generator/target.h"

namespace exprgen::checker {
namespace {

struct ChoiceName {
  std::string_view name;
  PairChoice choice;
};
// Both the parser and the message text go through this table, so a new choice needs a row here,
// and a larger array size, to be accepted and named. The order of the rows is the order
// PairChoiceNames lists them in.
constexpr std::array<ChoiceName, 5> kChoices = {{{"failed", kChooseFailed},
                                                 {"corrupt", kChooseCorrupt},
                                                 {"missing", kChooseMissing},
                                                 {"unexplained", kChooseUnexplained},
                                                 {"wrapped", kChooseWrapped}}};

// The bits of the choice form a union. A failed pair without an explanation is taken by "failed"
// as well as by "unexplained"; with only "unexplained" set, a failed pair whose explanations are 1
// is left out. A passed pair is not taken whatever the bits say.
bool Chosen(const PairOutcome& outcome, unsigned choice) {
  switch (outcome.status) {
    case PairStatus::Failed:
      return (choice & kChooseFailed) != 0 ||
             ((choice & kChooseUnexplained) != 0 && outcome.explanations == 0);
    case PairStatus::Corrupt:
      return (choice & kChooseCorrupt) != 0;
    case PairStatus::Missing:
      return (choice & kChooseMissing) != 0;
    case PairStatus::Wrapped:
      return (choice & kChooseWrapped) != 0;
    case PairStatus::Passed:
      break;
  }
  return false;
}

// Compares the text with the spelling of each kind by its number: 1 to 9 for an operand, but only
// 1 to 7 for a result, so the last two kinds are refused as a result type. The bounds rest on the
// numeric order of OperandKind and must follow it when a kind is added or moved.
bool KnownType(const std::string& text, bool result) {
  for (int code = 1; code <= (result ? 7 : 9); ++code) {
    if (TypeText(static_cast<OperandKind>(code)) == text) return true;
  }
  return false;
}

// The header's facts beyond the types, the operator and the pattern, as
// the run's parameters.  Radio buttons first, every button of a stated group
// off and then the program's: a radio group checks one button by unchecking
// the others.
void SetHeader(const Language& language, const ProgramParameters& parameters,
               ListedProgram& program) {
  const bool compiler = language.States(HeaderFact::Compiler);
  const bool device = language.States(HeaderFact::Device);
  if (compiler) {
    for (const CompilerRow& row : Compilers()) program.flags.emplace_back(row.flag, false);
  }
  if (device) {
    for (const DeviceRow& row : Devices()) program.flags.emplace_back(row.flag, false);
  }
  if (compiler) {
    // A name the table does not hold leaves all buttons of the group off and raises no error here,
    // unlike an unknown core below. The same goes for the device.
    if (const CompilerRow* row = FindCompiler(parameters.compiler))
      program.flags.emplace_back(row->flag, true);
  }
  if (device) {
    if (const DeviceRow* row = FindDevice(parameters.device))
      program.flags.emplace_back(row->flag, true);
  }
  // The flag is appended when it is false too, so that the run takes the program's own setting and
  // not its default. The volatile flag below is handled the same way.
  if (language.States(HeaderFact::DifferentBanks))
    program.flags.emplace_back(Flag::DifferentBanks, parameters.differentBanks);
  if (language.States(HeaderFact::Cpu)) {
    // An unknown core would be written for the default one.
    if (FindTarget(parameters.cpu) == nullptr) {
      throw AppError("the checked " + std::string(language.title) +
                     " program does not name a core it was written for, so no program with its "
                     "header can be written");
    }
    program.texts.emplace_back(Param::Cpu, parameters.cpu);
  }
  if (language.States(HeaderFact::VolatileOperands))
    program.flags.emplace_back(Flag::VolatileOperands, parameters.volatileOperands);
  // An empty text adds no parameter at all, which leaves the run's default for it in force.
  if (!parameters.form.empty()) program.texts.emplace_back(Param::Form, parameters.form);
  if (!parameters.literalOperand.empty())
    program.texts.emplace_back(Param::LiteralOperand, parameters.literalOperand);
}

using Json = nlohmann::json;

// Because this never returns, callers may use the iterator or value right after their test, and
// StatusNamed may end without a return statement.
[[noreturn]] void NoReport(const std::string& why) {
  throw AppError("it is no check report: " + why);
}

// The reference points into the parsed tree and lives no longer than that. A key whose value is
// null counts as present, so callers still have to test the kind of what they get.
const Json& Member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) NoReport(std::string("it lacks \"") + key + "\"");
  return *it;
}

// The report writes each byte of a text as the character of that code
// (JsonString): the bytes come back from the characters up to U+00FF.
std::string Text(const Json& object, const char* key) {
  const Json& value = Member(object, key);
  if (!value.is_string()) NoReport(std::string("\"") + key + "\" is no text");
  const std::string utf8 = value.get<std::string>();
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      bytes.push_back(static_cast<char>(c));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      // A character from U+0080 to U+00FF is two bytes in UTF-8, the first of them C2 or C3. Its
      // low two bits become the top of the result and the low six of the second byte the rest: C3
      // A9 gives 3 << 6 | 29 hex, which is the byte E9. The increment steps over the second byte,
      // so that the loop does not read it as a character of its own.
      bytes.push_back(
          static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
    } else {
      NoReport(std::string("\"") + key + "\" holds a character beyond U+00FF");
    }
  }
  return bytes;
}

std::int64_t Integer(const Json& object, const char* key) {
  const Json& value = Member(object, key);
  if (!value.is_number_integer()) NoReport(std::string("\"") + key + "\" is no whole number");
  // The JSON library holds a parsed number without a minus as unsigned, and converting one above
  // INT64_MAX would silently turn it negative: 9223372036854775808 would come back as the lowest
  // 64-bit value. The kind test above has already refused 1.0, which is a floating-point number to
  // the library.
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    NoReport(std::string("\"") + key + "\" is too large");
  }
  return value.get<std::int64_t>();
}

std::string Listed(const std::vector<std::string_view>& names) {
  std::string list;
  for (const std::string_view name : names) list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

// Every text read back goes into the new program's header or lines, so each
// must be one the options could have given: a crafted report could
// otherwise add lines to the program ("+\n    Reset" as its operator).
// Empty texts (a program without pairs states no types and no operator)
// are left to ProgramOfPairs, which says what the checked program lacked.
void CheckReportedTexts(const ProgramParameters& p) {
  std::vector<std::string_view> languages;
  for (const Language& language : Languages()) languages.push_back(language.name);
  const Language* language = FindLanguage(p.language);
  if (language == nullptr) {
    NoReport("its language \"" + p.language + "\" is none of " + Listed(languages));
  }
  // The rows refer to the strings of p and copy nothing, so the table is good only while p lives.
  // The member what is the wording for the error message.
  const struct {
    Param param;
    const std::string& text;
    const char* what;
  } texts[] = {{Param::Operand1Type, p.type1, "operand 1 type"},
               {Param::Operand2Type, p.type2, "operand 2 type"},
               {Param::ResultType, p.result, "result type"},
               {Param::Operator, p.operatorText, "operator"}};
  for (const auto& [param, text, what] : texts) {
    // The list comes from the report's own language, so a type or an operator is measured by what
    // that language offers and not by what some other one has.
    const std::span<const std::string_view> offered = language->offered(param);
    if (text.empty()) continue;
    if (std::find(offered.begin(), offered.end(), text) == offered.end()) {
      NoReport(std::string("its ") + what + " \"" + text + "\" is none of " +
               Listed({offered.begin(), offered.end()}));
    }
  }
  if (!p.compiler.empty() && FindCompiler(p.compiler) == nullptr) {
    std::vector<std::string_view> compilers;
    for (const CompilerRow& row : Compilers()) compilers.push_back(row.name);
    NoReport("its compiler \"" + p.compiler + "\" is none of " + Listed(compilers));
  }
  if (!p.device.empty() && FindDevice(p.device) == nullptr) {
    std::vector<std::string_view> devices;
    for (const DeviceRow& row : Devices()) devices.push_back(row.number);
    NoReport("its device \"" + p.device + "\" is none of " + Listed(devices));
  }
  // There is no list of names to search for a pattern. It is accepted only when reading it and
  // writing it again gives the very same text, which also refuses a pattern that can be read but
  // is spelled differently.
  if (!p.pattern.empty() && PatternText(PatternFromText(p.pattern)) != p.pattern)
    NoReport("its pattern \"" + p.pattern + "\" is none the tool writes");
  if (!p.cpu.empty() && FindTarget(p.cpu) == nullptr) {
    std::vector<std::string_view> cpus;
    for (const TargetRow& cpu : BuiltInTargets()) cpus.push_back(cpu.name);
    NoReport("its core \"" + p.cpu + "\" is none of " + Listed(cpus));
  }
}

// Finds the status by asking PairStatusName for each one, so the spellings live in one place. A
// new status must be added to this list before a report that holds it can be read. "Passed" is
// accepted too, and Chosen drops such a pair later.
PairStatus StatusNamed(const std::string& name) {
  for (PairStatus status : {PairStatus::Missing, PairStatus::Passed, PairStatus::Failed,
                            PairStatus::Corrupt, PairStatus::Wrapped}) {
    if (PairStatusName(status) == name) return status;
  }
  NoReport("a pair has the status \"" + name + "\"");
}

}  // namespace

// Names must match exactly, as nothing is trimmed and case counts. Repeated names do no harm,
// since the bits are or-ed: "failed,corrupt,failed" gives 1 | 2 = 3.
std::optional<unsigned> ParsePairChoice(std::string_view text) {
  unsigned choice = 0;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view name = text.substr(0, comma);
    bool known = false;
    for (const ChoiceName& c : kChoices) {
      if (c.name == name) {
        choice |= c.choice;
        known = true;
      }
    }
    if (!known) return std::nullopt;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    // A comma must be followed by a name. Without this test "failed," would be accepted, because
    // the empty rest simply ends the loop.
    if (text.empty()) return std::nullopt;
  }
  if (choice == 0) return std::nullopt;
  return choice;
}

// The spaces after the commas are for people: ParsePairChoice would refuse this text because of
// them.
std::string PairChoiceNames() {
  std::string names;
  for (const ChoiceName& c : kChoices) names += (names.empty() ? "" : ", ") + std::string(c.name);
  return names;
}

ListedProgram ProgramOfPairs(const ProgramParameters& parameters,
                             std::span<const PairOutcome> outcomes, unsigned choice) {
  const Language* language = FindLanguage(parameters.language);
  if (language == nullptr) {
    throw AppError("the checked program's language (\"" + parameters.language +
                   "\") is none a program of pairs is written in");
  }
  // Of the operator only its presence is tested here. One that comes from a report has already
  // been compared with the language's list by CheckReportedTexts.
  if (!KnownType(parameters.type1, false) || !KnownType(parameters.type2, false) ||
      !KnownType(parameters.result, true) || parameters.operatorText.empty()) {
    throw AppError(
        "the checked program does not declare the types of all its variables, so no program "
        "with its header can be written");
  }
  ListedProgram program;
  // The pattern is "list" whatever the checked program's own pattern was, since the pairs are
  // handed over and not generated. Its seed is not passed on either.
  program.texts = {{Param::Operand1Type, parameters.type1},
                   {Param::Operand2Type, parameters.type2},
                   {Param::ResultType, parameters.result},
                   {Param::Operator, parameters.operatorText},
                   {Param::Pattern, "list"},
                   {Param::Language, parameters.language}};
  SetHeader(*language, parameters, program);
  // The pairs keep the order of the outcomes, and a pair that occurs twice is written twice.
  for (const PairOutcome& outcome : outcomes) {
    if (Chosen(outcome, choice)) program.pairs.emplace_back(outcome.operand1, outcome.operand2);
  }
  if (program.pairs.empty()) throw AppError("no pair of the check has the chosen status");
  return program;
}

ReportedPairs ReadReportJson(std::string_view text) {
  if (!JsonNestingWithin(text)) NoReport("it is nested deeper than any report");
  // The last argument turns exceptions off: a syntax error yields a discarded value, so that
  // broken JSON ends in the same AppError as JSON of the wrong shape.
  const Json report = Json::parse(text, nullptr, false);
  if (report.is_discarded() || !report.is_object()) NoReport("it is no JSON object");
  const Json& parameters = Member(report, "parameters");
  if (!parameters.is_object()) NoReport("it was checked without a program");
  ReportedPairs read;
  ProgramParameters& p = read.parameters;
  p.language = Text(parameters, "language");
  p.type1 = Text(parameters, "operand1_type");
  p.type2 = Text(parameters, "operand2_type");
  p.result = Text(parameters, "result_type");
  p.operatorText = Text(parameters, "operator");
  p.compiler = Text(parameters, "compiler");
  p.device = Text(parameters, "device");
  const Json& banks = Member(parameters, "different_banks");
  if (!banks.is_boolean()) NoReport("\"different_banks\" is neither true nor false");
  p.differentBanks = banks.get<bool>();
  p.pattern = Text(parameters, "pattern");
  const Json& seed = Member(parameters, "seed");
  // Only a whole number without a minus is taken; -5 and 1.5 are refused. A null is legal and
  // leaves the seed as ProgramParameters sets it.
  if (seed.is_number_unsigned())
    p.seed = seed.get<std::uint64_t>();
  else if (!seed.is_null())
    NoReport("\"seed\" is neither a number nor null");
  // A header that states its core and whether its operands are volatile (C's)
  // has them in the report too.
  const Language* language = FindLanguage(p.language);
  // The language may still be unknown at this point, as its name is tested only in
  // CheckReportedTexts below. No extra key is demanded then, and the error the user sees is the
  // one about the language.
  const auto states = [language](HeaderFact fact) {
    return language != nullptr && language->States(fact);
  };
  // Where the language states the fact, the key is required and Member throws when it is absent.
  // For other languages it is read only if the report has it.
  if (states(HeaderFact::Cpu) || parameters.contains("cpu")) p.cpu = Text(parameters, "cpu");
  if (states(HeaderFact::VolatileOperands) || parameters.contains("volatile")) {
    const Json& isVolatile = Member(parameters, "volatile");
    if (!isVolatile.is_boolean()) NoReport("\"volatile\" is neither true nor false");
    p.volatileOperands = isVolatile.get<bool>();
  }
  if (parameters.contains("form")) p.form = Text(parameters, "form");
  if (parameters.contains("literal")) p.literalOperand = Text(parameters, "literal");
  CheckReportedTexts(p);

  const Json& pairs = Member(report, "pairs_not_passed");
  if (!pairs.is_array()) NoReport("\"pairs_not_passed\" is no list");
  read.outcomes.reserve(pairs.size());
  for (const Json& pair : pairs) {
    if (!pair.is_object()) NoReport("a pair is no object");
    PairOutcome outcome;
    const std::int64_t number = Integer(pair, "pair");
    if (number < 1) NoReport("a pair number is below 1");
    // The report counts pairs from 1 and PairOutcome from 0, so pair 1 is stored as 0. The test
    // above has to come first, because 0 less 1 would become the largest std::size_t.
    outcome.pair = static_cast<std::size_t>(number - 1);
    outcome.status = StatusNamed(Text(pair, "status"));
    outcome.operand1 = Integer(pair, "operand1");
    outcome.operand2 = Integer(pair, "operand2");
    const Json& ids = Member(pair, "explanations");
    if (!ids.is_array()) NoReport("\"explanations\" is no list");
    for (const Json& id : ids) {
      bool known = false;
      for (std::size_t i = 0; i < kExplanationCount; ++i) {
        // The kind is tested before the text is fetched, since the library throws its own
        // exception when a number or an object is read as a string.
        if (id.is_string() && id.get<std::string>() == kExplanationRules[i].id) {
          // The bit is the rule's place in the table: the id at index 2 sets 1 << 2 = 4. An id
          // listed twice sets the same bit again.
          outcome.explanations |= static_cast<Explanations>(1u << i);
          known = true;
        }
      }
      // An unknown id is an error and is not skipped, because skipping it could leave the set at 0
      // and make an explained pair count as unexplained.
      if (!known) NoReport("a pair has an explanation of no known rule");
    }
    read.outcomes.push_back(outcome);
  }
  // This count is optional: when it is absent or no unsigned number, notKept stays 0.
  const auto notKept = report.find("pairs_not_passed_not_kept");
  if (notKept != report.end() && notKept->is_number_unsigned())
    read.notKept = notKept->get<std::uint64_t>();
  return read;
}

}  // namespace exprgen::checker
