/*
 * Works out which combinations of operator, types, program form and literal operand a campaign
 * runs, and gives each its folder, its title and its parameters. MatrixOf crosses the lists of
 * choices and keeps what the target's Check accepts; the order it produces is what the shard
 * functions deal from, so changing its loops changes which shard holds which combination. The
 * default form and the absence of a literal are held as empty texts in a Combination, and the
 * naming functions translate between these and the names that reports and folders use. Texts that
 * name no known form or literal are never used as part of a folder's path.
 */
#include "campaign/matrix.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "generator/error.h"
#include "generator/language.h"
#include "generator/operator.h"
#include "generator/pattern.h"
#include "generator/program_form.h"
#include "generator/test_case.h"
#include "generator/vocabulary.h"

namespace exprgen::campaign {
namespace {

OperandKind KindOfText(std::string_view text) {
  return KindOfTypeText(text);
}

// The slot's list: what was named (each checked against what the slot
// offers), or everything it offers but the constant kinds and the kinds
// taken only where named (the 64-bit types).
std::vector<std::string> SlotList(const Language& language, Param param,
                                  const std::vector<std::string>& named, const char* what) {
  // The offered list serves both ways: it is the source of the defaults and the check on what was
  // named. A named constant kind or 64-bit type passes, since only the defaults leave these out.
  const auto offered = AcceptedTexts(language, param);
  std::vector<std::string> list;
  if (named.empty()) {
    for (std::string_view text : offered) {
      const OperandKind kind = KindOfText(text);
      if (!IsConstant(kind) && !NamedOnly(kind)) list.emplace_back(text);
    }
    return list;
  }
  for (const std::string& text : named) {
    if (std::find(offered.begin(), offered.end(), text) == offered.end()) {
      // The message lists everything the slot offers, constant kinds included, so that the user
      // sees each text that would have been accepted.
      std::string all;
      for (std::string_view one : offered) all.append(all.empty() ? "" : ", ").append(one);
      throw ParameterError("'" + text + "' is not " + what + " (" + all + ")");
    }
    // A text named twice counts once; otherwise the matrix would hold the same combination twice,
    // and both would claim one folder.
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
  }
  return list;
}

}  // namespace

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> items;
  std::size_t at = 0;
  // The test is <= so that the position just behind the text still gets a pass, which finds an
  // empty item and drops it. For "a,b , c" (7 characters) the passes start at 0, 2 and 5 and give
  // "a", "b" and "c"; then the position is 8 and the loop ends.
  while (at <= text.size()) {
    // With no comma left, find returns npos, and the minimum turns that into the end of the text.
    const std::size_t end = std::min(text.find(',', at), text.size());
    std::string_view item = text.substr(at, end - at);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (!item.empty()) items.emplace_back(item);
    at = end + 1;
  }
  return items;
}

std::vector<Combination> MatrixOf(const Language& language, std::string_view cpu,
                                  const MatrixChoice& choice) {
  const auto ops = SlotList(language, Param::Operator, choice.ops, "an operator");
  const auto types1 = SlotList(language, Param::Operand1Type, choice.types1, "an operand type");
  const auto types2 = SlotList(language, Param::Operand2Type, choice.types2, "an operand type");
  const auto results = SlotList(language, Param::ResultType, choice.results, "a result type");

  // The forms by their rows; a combination names the default form by nothing.
  std::vector<const ProgramForm*> forms;
  for (const std::string& text : choice.forms) {
    const ProgramForm* form = FormOfText(text);
    if (form == nullptr) {
      std::string names;
      for (const ProgramForm& each : ProgramForms())
        names.append(names.empty() ? "" : ", ").append(each.name);
      throw ParameterError("'" + text + "' is not a program form (" + names + ")");
    }
    // Each form is one row of a table, so comparing the pointers is enough to drop a form named
    // twice.
    if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
  }
  if (forms.empty()) {
    for (const ProgramForm& form : ProgramForms()) {
      // By default a form that keeps its pairs in a table is taken only if the language writes
      // tables. A form the user named skips this filter and is left to Check, so that the user
      // hears why it is refused.
      if (!form.pairsInTable || language.writesTables) forms.push_back(&form);
    }
  }
  const auto formText = [](const ProgramForm* form) {
    return form == &DefaultForm() ? std::string() : std::string(form->name);
  };

  // The literal operands by their names; a combination names none by nothing.
  std::vector<std::string> literals;
  for (const std::string& text : choice.literals) {
    const LiteralOperand* literal = LiteralOperandOfText(text);
    if (literal == nullptr)
      throw ParameterError("'" + text + "' is not a literal operand (" + LiteralOperandNames() +
                           ")");
    // The row for operand 0 means no literal and is stored as an empty text, the same as when
    // nothing is named, so both lead to the same folders and titles.
    const std::string name = literal->operand == 0 ? std::string() : std::string(literal->name);
    if (std::find(literals.begin(), literals.end(), name) == literals.end())
      literals.push_back(name);
  }
  // One empty entry makes the outermost loop below run once; an empty list would give no
  // combination at all.
  if (literals.empty()) literals.emplace_back();

  const ProgramTarget target = TargetOf(language, cpu);
  std::vector<Combination> matrix;
  std::optional<std::string> refusal;
  // A unary operator's combinations differ in no operand 2: it takes the first.
  const auto unary = [&language](const std::string& op) {
    // An operator the language does not offer counts as binary here; whether it is accepted is
    // left to Check.
    const OperatorRow* row = language.OfferedOperator(op);
    return row != nullptr && row->Unary();
  };
  for (const std::string& literal : literals) {
    for (const ProgramForm* form : forms) {
      for (const std::string& op : ops) {
        // A unary operator has no operand 2 to write in place.
        if (literal == "2" && unary(op)) continue;
        // Without this a unary operator would appear once for each type of operand 2, differing
        // only in a type it does not use. With 4 types, a binary operator goes through all 4 and a
        // unary one through the first alone.
        const std::size_t types2Taken = unary(op) ? 1 : types2.size();
        for (const std::string& type1 : types1) {
          for (const std::string& type2 : std::span(types2).first(types2Taken)) {
            for (const std::string& result : results) {
              try {
                // Check answers by throwing. A refusal here is an ordinary outcome of crossing
                // everything with everything, so it skips one combination and not the campaign.
                target.Check(type1, type2, result, op, form->name, literal);
                matrix.push_back({op, type1, type2, result, formText(form), literal});
              } catch (const ParameterError& error) {
                // Only the first refusal is kept; it becomes the message if the whole matrix turns
                // out empty.
                if (!refusal) refusal = error.Message();
              }
            }
          }
        }
      }
    }
  }
  // A named text that takes part in no combination was refused for itself.
  const auto used = [&matrix](auto member, const std::string& text) {
    // The slot is given as a pointer to a member, so one search serves operators, types, results
    // and forms.
    return std::any_of(matrix.begin(), matrix.end(),
                       [&](const Combination& c) { return c.*member == text; });
  };
  // These are the lists as the user named them, not the filled-in ones: a default that fits
  // nowhere is dropped silently, while a named text that fits nowhere is an error.
  for (const auto& [named, member] :
       {std::pair{&choice.ops, &Combination::op}, std::pair{&choice.types1, &Combination::type1},
        std::pair{&choice.types2, &Combination::type2},
        std::pair{&choice.results, &Combination::result}}) {
    // With only unary operators just the first operand 2 type enters the matrix, so the others
    // would be reported wrongly as refused.
    if (member == &Combination::type2 && std::all_of(ops.begin(), ops.end(), unary)) continue;
    for (const std::string& text : *named) {
      if (!used(member, text)) {
        // The language's own words for why, from a combination of this text.
        Combination probe = matrix.empty()
                                ? Combination{ops.front(), types1.front(), types2.front(),
                                              results.front(), formText(forms.front())}
                                : matrix.front();
        // Changing a single slot of an accepted combination makes the refusal speak of that text
        // and not of some other mismatch. If there is no accepted combination, the first entry of
        // each list serves instead.
        probe.*member = text;
        // Normally this throws the language's own reason; if the probe is accepted, the general
        // message on the next line is thrown instead.
        target.Check(probe.type1, probe.type2, probe.result, probe.op, probe.form);
        throw ParameterError("'" + text + "' takes part in no combination the language accepts");
      }
    }
  }
  // A form the user named, not one of the defaults that has nothing to hold.
  for (const ProgramForm* form : forms) {
    // An empty matrix is left to the check below, which reports the first refusal.
    if (choice.forms.empty() || matrix.empty() || used(&Combination::form, formText(form)))
      continue;
    Combination probe = matrix.front();
    target.Check(probe.type1, probe.type2, probe.result, probe.op, form->name);
    throw ParameterError("'" + std::string(form->name) +
                         "' takes part in no combination the language accepts");
  }
  if (matrix.empty())
    throw ParameterError(refusal.value_or("The campaign has no combination to run"));
  return matrix;
}

// Builds the path from the outside in: literal, form, operator, types. The operator goes in as its
// folder word, because a text such as "*" is no fit name for a folder. The result must be distinct
// for each combination of a matrix and stable between runs, since merging shards compares it with
// the folder recorded in a report.
std::string FolderOf(const Combination& combination) {
  const OperatorRow* row = FindOperator(combination.op);
  const std::string op(row != nullptr ? row->folderWord : "op");
  std::string name = combination.type1 + "_" + combination.type2 + "_" + combination.result;
  // Type names may hold blanks: "unsigned char", "int" and "int" give "unsigned-char_int_int".
  std::replace(name.begin(), name.end(), ' ', '-');
  // A form's name is a safe word; a text that names no form is none.
  const ProgramForm* form = FormOfText(combination.form);
  // The slash belongs to the second branch alone, so the default form adds nothing to the path,
  // not even an empty folder.
  const std::string under =
      form == &DefaultForm() ? "" : (form != nullptr ? std::string(form->name) : "form") + "/";
  return LiteralFolder(combination) + under + op + "/" + name;
}

std::string LiteralNameOf(const Combination& combination) {
  // A text that names no literal comes back unchanged, so that a report shows what was there; the
  // folder function below puts a fixed word in its place instead.
  const LiteralOperand* literal = LiteralOperandOfText(combination.literal);
  return literal != nullptr ? std::string(literal->name) : combination.literal;
}

std::string LiteralFolder(const Combination& combination) {
  // A literal's name is a safe word; a text that names none is none.
  const LiteralOperand* literal = LiteralOperandOfText(combination.literal);
  if (literal == nullptr) return "literal/";
  return literal->operand == 0 ? std::string() : "literal" + std::string(literal->name) + "/";
}

// Collects the distinct values of each slot in one pass. Shards are compared by these lists, so
// their order matters as well as their contents.
MatrixAxes AxesOf(const std::vector<Combination>& combinations) {
  // The matrix's own order: operators, then the types as they first appear.
  MatrixAxes axes;
  const auto add = [](std::vector<std::string>& list, const std::string& text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
  };
  for (const Combination& c : combinations) {
    add(axes.ops, c.op);
    add(axes.types1, c.type1);
    add(axes.types2, c.type2);
    add(axes.results, c.result);
    // Forms and literals are listed by their report names, so the default form shows up by name
    // and not as an empty text.
    add(axes.forms, FormNameOf(c));
    add(axes.literals, LiteralNameOf(c));
  }
  // Any combination adds a literal name, so this applies only when there are no combinations.
  if (axes.literals.empty()) axes.literals.emplace_back(LiteralOperands().front().name);
  axes.combinations = combinations.size();
  return axes;
}

std::optional<Shard> ParseShard(std::string_view text) {
  const auto number = [](std::string_view digits) -> std::optional<unsigned> {
    unsigned value = 0;
    const char* end = digits.data() + digits.size();
    // Digits alone; "03" is taken for a slip, not for 3.
    if (digits.empty() || digits.size() > 6 || digits.front() == '0') return std::nullopt;
    // At most six digits got this far, so the value always fits an unsigned; the test of the end
    // pointer then refuses trailing characters, such as the "2/3" left over from "1/2/3".
    const auto [at, error] = std::from_chars(digits.data(), end, value);
    if (error != std::errc() || at != end) return std::nullopt;
    return value;
  };
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto index = number(text.substr(0, slash));
  const auto count = number(text.substr(slash + 1));
  // The index needs no test against 0, because the parser above refuses any number that begins
  // with that digit.
  if (!index || !count || *index > *count || *count > kMostShards) return std::nullopt;
  return Shard{*index, *count};
}

std::string ShardText(Shard shard) {
  return std::to_string(shard.index) + "/" + std::to_string(shard.count);
}

std::vector<Combination> ShareOf(const std::vector<Combination>& matrix, Shard shard) {
  std::vector<Combination> share;
  // Starts at the shard's own place and steps by the number of shards: shard 2/3 of 8 combinations
  // takes positions 1, 4 and 7. The index must be at least 1, or the subtraction wraps round.
  for (std::size_t i = shard.index - 1; i < matrix.size(); i += shard.count)
    share.push_back(matrix[i]);
  return share;
}

std::size_t ShareSize(std::size_t combinations, Shard shard) {
  const std::size_t first = shard.index - 1;
  // Counts what ShareOf would return, rounding up: for shard 2/3 of 8 it is (8 - 1 + 3 - 1) / 3 =
  // 3. The test comes first because the unsigned subtraction would wrap for a shard beyond the
  // end, such as 4/4 of 2 combinations, which holds none.
  return combinations <= first ? 0 : (combinations - first + shard.count - 1) / shard.count;
}

std::string FormNameOf(const Combination& combination) {
  const ProgramForm* form = FormOfText(combination.form);
  return form != nullptr ? std::string(form->name) : combination.form;
}

std::string CombinationForm(std::string_view name) {
  // Only the default form's name becomes empty. An unknown name is kept, so it stays different
  // from the default.
  return FormOfText(name) == &DefaultForm() ? std::string() : std::string(name);
}

std::string TitleOf(const Combination& combination) {
  std::string form = combination.form.empty() ? "" : ", " + combination.form + " form";
  if (!combination.literal.empty()) form += ", literal operand " + combination.literal;
  // A unary title leaves out operand 2, whose type in the combination is only a placeholder.
  if (IsUnary(combination.op))
    return combination.op + " " + combination.type1 + " -> " + combination.result + form;
  return combination.type1 + " " + combination.op + " " + combination.type2 + " -> " +
         combination.result + form;
}

void SetCombination(ParameterValues& values, const Combination& combination, bool wholeRange1,
                    bool wholeRange2) {
  // These texts are written over whatever the campaign's parameters held, the form even when it is
  // empty, so nothing of an earlier combination's types, operator or form remains.
  values.SetText(Param::Operator, combination.op);
  values.SetText(Param::Operand1Type, combination.type1);
  values.SetText(Param::Operand2Type, combination.type2);
  values.SetText(Param::ResultType, combination.result);
  values.SetText(Param::Form, combination.form);
  // None named: the campaign's own choice stands.
  if (!combination.literal.empty()) values.SetText(Param::LiteralOperand, combination.literal);
  // Plain char's range is that of the 8-bit type it stands for on the target.
  const TargetRow* target = TargetOfText(values.TextOf(Param::Cpu));
  // The target is read from the values, so the caller must have set the Cpu parameter before this
  // call. Without a known target, plain char is taken as unsigned.
  const bool charIsSigned = target != nullptr && target->c.charIsSigned;
  for (const auto& [whole, type, start, end] :
       {std::tuple{wholeRange1, &combination.type1, Param::Start1, Param::End1},
        std::tuple{wholeRange2, &combination.type2, Param::Start2, Param::End2}}) {
    // A range the user chose stays untouched; only an operand flagged as whole gets new bounds.
    if (!whole) continue;
    const OperandKind kind = SizedKind(KindOfText(*type), charIsSigned);
    const auto range = BoundaryValues(kind);
    // The first and last boundary values become the start and end, so the range relies on the list
    // running from lowest to highest.
    values.SetText(start, ValueText(range.front(), Unsigned64(kind)));
    values.SetText(end, ValueText(range.back(), Unsigned64(kind)));
  }
}

}  // namespace exprgen::campaign
