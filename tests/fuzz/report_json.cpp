// Any bytes as the check report `--pairs-from` reads.  Nothing crashes and
// nothing costs more than a small multiple of the input; what is read is
// refused with a message or gives parameters the options could have given,
// so that no text of a crafted report reaches the program of its pairs
// (no line break, nothing outside its list).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "checker/failure_program.h"
#include "generator/error.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

bool HasControl(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  exprgen::checker::ReportedPairs read;
  try {
    read = exprgen::checker::ReadReportJson(input);
  } catch (const exprgen::AppError& error) {
    Check(!error.Message().empty(), "a refusal says why");
    return 0;
  }
  const auto& p = read.parameters;
  for (const std::string* text : {&p.language, &p.type1, &p.type2, &p.result, &p.operatorText,
                                  &p.compiler, &p.device, &p.pattern, &p.cpu}) {
    Check(!HasControl(*text), "a text read back holds no control character");
  }
  for (const unsigned choice :
       {exprgen::checker::kChooseFailed | exprgen::checker::kChooseCorrupt |
            exprgen::checker::kChooseMissing | exprgen::checker::kChooseUnexplained |
            exprgen::checker::kChooseWrapped,
        unsigned{exprgen::checker::kChooseMissing}}) {
    try {
      const exprgen::checker::ListedProgram listed =
          exprgen::checker::ProgramOfPairs(p, read.outcomes, choice);
      Check(listed.pairs.size() <= read.outcomes.size(), "no pair the report does not list");
      for (const auto& [param, text] : listed.texts)
        Check(!HasControl(text), "a program's text holds no control character");
    } catch (const exprgen::AppError& error) {
      Check(!error.Message().empty(), "a refusal says why");
    }
  }
  return 0;
}
