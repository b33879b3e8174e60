#pragma once

// The names a program and the files of its check are offered in a file
// chooser: the expression in words that are safe in a file name,
// "sword_times_byte_to_byte".  Save Program and the check dialog offer the
// same words for the same expression.

#include <string>
#include <string_view>

namespace exprgen::files {

// The text with every byte that is no ASCII letter or digit as "_"; "none"
// for an empty text.
std::string NamePart(std::string_view text);

// "<type 1>_<operator's word>_<type 2>_to_<result type>": the operator by
// its file word (operator.h), a text that names no operator as NamePart
// gives it.
std::string ExpressionName(std::string_view type1, std::string_view op, std::string_view type2,
                           std::string_view result);

}  // namespace exprgen::files
