// Any bytes as a campaign's combination.json, read back on resume.  Nothing
// crashes and no undefined behaviour (a count that is a huge float, say);
// what is accepted has exact counts, known rules and paths inside its
// combination's folder; and what a campaign writes of it reads back as the
// same report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "campaign/campaign_report.h"
#include "generator/error.h"
#include "runner/command.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

bool Inside(const std::string& path, const std::string& folder) {
  return path.starts_with(folder + "/") && exprgen::runner::IsNameInFolder(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  using exprgen::campaign::CombinationResult;
  CombinationResult read;
  try {
    read = exprgen::campaign::ReadCombinationJson(input);
  } catch (const exprgen::AppError& error) {
    Check(!error.Message().empty(), "a refusal says why");
    return 0;
  }
  Check(exprgen::runner::IsNameInFolder(read.folder), "its folder is a name in the campaign's");
  for (const std::string& program : read.programs)
    Check(Inside(program, read.folder), "a program lies in its folder");
  for (const std::string* path : {&read.report, &read.failuresProgram}) {
    Check(path->empty() || Inside(*path, read.folder), "a report lies in its folder");
  }
  for (const std::string& capture : read.captures)
    Check(capture.empty() || Inside(capture, read.folder), "a capture lies in its folder");
  Check(read.seconds >= 0, "a time is not negative");
  (void)read.Failures();  // wraps, never undefined: the counts are unsigned
  (void)read.LeadingExplanation();

  const std::string written = exprgen::campaign::CombinationJson(read);
  CombinationResult again;
  try {
    again = exprgen::campaign::ReadCombinationJson(written);
  } catch (const exprgen::AppError&) {
    Check(false, "what a campaign writes reads back");
  }
  Check(exprgen::campaign::CombinationJson(again) == written, "it reads back as the same report");
  return 0;
}
