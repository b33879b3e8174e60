#pragma once

// The combinations a campaign runs: every operator crossed with every type
// of operand 1, of operand 2 and of the result that the language offers for
// that slot (the constant kinds only when named), in every program form the
// language writes (generator/program_form.h: C's unrolled form, whose plain
// operands its compiler folds, and its table form, computed at run time),
// less those the language refuses.  Each combination has a folder of its own in the campaign's
// folder, named by words that are safe as file names ("mul/sword_sbyte_sword"),
// so that a name taken from the matrix never reaches outside it.
//
// A matrix may be run in shards, on one machine or several: combination i
// (0-based, in the matrix's order) is shard (i mod N) + 1's of N.  The rule
// needs nothing but the matrix, so every machine deals the same shares, and
// shards put together in that order are the matrix again.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/language.h"
#include "settings/settings_controls.h"

namespace exprgen::campaign {

struct Combination {
  std::string op;  // the operator text, "*"
  std::string type1;
  std::string type2;
  std::string result;
  // The program form's name; empty for the default form, whose combinations
  // keep the folders and titles they had before there were forms.
  std::string form = {};
  // The operand written in place as a typed literal ("1", "2"); empty for
  // the campaign's own choice (none unless its parameters say), whose
  // combinations keep the folders and titles they had before literals.
  std::string literal = {};

  bool operator==(const Combination&) const = default;
};

// What the user named per slot; an empty list takes the slot's default.
struct MatrixChoice {
  std::vector<std::string> ops;
  std::vector<std::string> types1;
  std::vector<std::string> types2;
  std::vector<std::string> results;
  std::vector<std::string> forms = {};  // empty: every form the language writes
  // The literal operands' names ("none", "1", "2"); empty: the campaign's own.
  std::vector<std::string> literals = {};
};

// "a,b , c" as its items, blanks around each dropped; empty items are left out.
std::vector<std::string> SplitList(std::string_view text);

// In the order of the offered lists, the literal operand outermost, then
// the form, then the operator,
// operand 1, operand 2 and the result.  Throws ParameterError for a named text that the
// slot does not offer, or that the language refuses in every combination
// (its own message), or when nothing is left.
std::vector<Combination> MatrixOf(const Language& language, std::string_view cpu,
                                  const MatrixChoice& choice);

// The combination's folder, relative to the campaign's: "mul/sword_sbyte_sword",
// under its form's name for another form than the default ("table/mul/..."),
// and under "literal2" for a literal operand ("literal2/div/...").
std::string FolderOf(const Combination& combination);

// A combination's form as the reports name it ("unrolled", "table"), and
// back: what a combination holds for a form's name (empty for the default's).
std::string FormNameOf(const Combination& combination);
std::string CombinationForm(std::string_view name);
// A combination's literal operand as the reports name it ("none", "1", "2").
std::string LiteralNameOf(const Combination& combination);
// Its literal's folder word: "literal2/"; empty for none.
std::string LiteralFolder(const Combination& combination);

// "sword * sbyte -> sword", and "sword * sbyte -> sword, table form" for
// another form than the default, ", literal operand 2" for a literal: what
// names the form of a verdict.
std::string TitleOf(const Combination& combination);

// The matrix's axes in the order the reports draw them: operators, operand
// 1's types (down), operand 2's types (across), the result types; and its
// size.  Matrices of one language and target with the same axes are the
// same matrix: what shards of one matrix are told apart by.
struct MatrixAxes {
  std::vector<std::string> ops;
  std::vector<std::string> types1;
  std::vector<std::string> types2;
  std::vector<std::string> results;
  std::vector<std::string> forms = {};  // the forms' names, the default's too
  // The literal operands' names, "none" too; {"none"} alone when no
  // combination names one (and the reports then leave the axis out).
  std::vector<std::string> literals = {};
  std::size_t combinations = 0;

  bool operator==(const MatrixAxes&) const = default;
};
MatrixAxes AxesOf(const std::vector<Combination>& combinations);

// Shard `index` of `count` (1 <= index <= count).
struct Shard {
  unsigned index = 1;
  unsigned count = 1;

  bool operator==(const Shard&) const = default;
};

// The most shards a matrix is dealt into: far more than there are machines.
inline constexpr unsigned kMostShards = 100000;

// "K/N" as typed (digits only, 1 <= K <= N <= kMostShards); nullopt for
// anything else.
std::optional<Shard> ParseShard(std::string_view text);
// "2/3".
std::string ShardText(Shard shard);
// The shard's combinations, in the matrix's order.
std::vector<Combination> ShareOf(const std::vector<Combination>& matrix, Shard shard);
// How many of a matrix of `combinations` the shard holds.
std::size_t ShareSize(std::size_t combinations, Shard shard);

// The run's parameters for one combination: its types and operator over the
// campaign's parameters, and, for an operand whose range the user left
// alone, its type's whole range.
void SetCombination(ParameterValues& values, const Combination& combination, bool wholeRange1,
                    bool wholeRange2);

}  // namespace exprgen::campaign
