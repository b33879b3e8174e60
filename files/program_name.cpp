/*
 * Joins an expression's types and operator into a file name, with the operator's word from its
 * table row where there is one.
 */
#include "files/program_name.h"

#include "generator/operator.h"

namespace exprgen::files {

std::string NamePart(std::string_view text) {
  if (text.empty()) return "none";
  std::string part(text);
  for (char& c : part) {
    const bool letterOrDigit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Replaced byte for byte, so different texts can give the same part: "a+b" and "a-b" both
    // become "a_b".
    if (!letterOrDigit) c = '_';
  }
  return part;
}

std::string ExpressionName(std::string_view type1, std::string_view op, std::string_view type2,
                           std::string_view result) {
  const OperatorRow* row = FindOperator(op);
  const std::string word = row != nullptr ? std::string(row->fileWord) : NamePart(op);
  return NamePart(type1) + "_" + word + "_" + NamePart(type2) + "_to_" + NamePart(result);
}

}  // namespace exprgen::files
