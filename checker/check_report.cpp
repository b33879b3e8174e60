/*
 * Turns the finished result of a check into a plain text report and a JSON report, taking the
 * counts and the pass or fail decision from the result instead of judging anything again.
 * ReportText joins lines built by the formatting functions here, while ReportJson nests JsonObject
 * writers that append to one shared string, so a nested writer must be gone before its parent
 * writes again. Both escape captured bytes through AppendEscaped, which keeps control bytes out of
 * the output. Pair indexes are zero-based inside and shown one-based in both reports.
 */
#include "checker/check_report.h"

#include <array>
#include <tuple>

#include "generator/test_case.h"

namespace exprgen::checker {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

std::string Number(std::uint64_t value) {
  return std::to_string(value);
}

// Index 0 prints as "1". Callers rule out kNoPair first, since this would print it as if it were a
// real pair.
std::string PairNumber(std::size_t pair) {
  return Number(static_cast<std::uint64_t>(pair) + 1);
}

std::string Quoted(std::string_view bytes) {
  return "\"" + EscapeBytes(bytes) + "\"";
}

// The low digits*4 bits of value in upper-case hex.
std::string HexOf(std::uint64_t value, std::size_t digits) {
  // Fills from the last digit backwards, so short values keep leading zeros and higher bits are
  // dropped: 0x1F with 4 digits gives "001F", with 1 digit "F".
  std::string text(digits, '0');
  for (std::size_t i = digits; i-- > 0;) {
    text[i] = kHex[value & 0xF];
    value >>= 4;
  }
  return text;
}

std::string Where(const Failure& f) {
  std::string where;
  if (f.pair != kNoPair) {
    where = "pair " + PairNumber(f.pair);
    // The first pass goes unmentioned, so a capture without restarts reads without pass numbers.
    if (f.pass > 1) where += " in pass " + Number(f.pass);
    where += ", ";
  }
  where += "line " + Number(f.line) + " (byte " + Number(f.offset) + ")";
  if (f.pair == kNoPair && f.afterPair != kNoPair)
    where += ", after pair " + PairNumber(f.afterPair);
  return where;
}

std::string Expression(const Failure& f) {
  return ValueText(f.operand1) + " " + EscapeBytes(f.operatorText) + " " + ValueText(f.operand2);
}

std::string Comparison(const Failure& f) {
  std::string text = Expression(f) + ": expected $" + EscapeBytes(f.expected) + ", printed $" +
                     EscapeBytes(f.actual);
  // The mask is padded to as many digits as the printed value, so the two line up: a mask of 0xF
  // beside "00F0" shows as $000F.
  if (f.differingBits) text += ", bits $" + HexOf(*f.differingBits, f.actual.size()) + " differ";
  return text;
}

// The stored text may be just a part of the line; the full length is added when bytes were left
// out, so a cut line can't be mistaken for a whole one.
std::string LineText(const Failure& f) {
  std::string text = Quoted(f.text);
  if (f.textLength > f.text.size()) text += " (" + Number(f.textLength) + " bytes)";
  return text;
}

// Zero takes the plural form: "0 bytes", "1 byte", "2 bytes".
std::string Plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return Number(count) + " " + std::string(count == 1 ? one : many);
}

// These words are values in the JSON report, so changing one changes what its readers must match.
// The switch has no default label, which lets compilers that warn about unhandled enumerators
// point out a new outcome; the last return covers a value outside the enumeration.
std::string_view OutcomeName(LineOutcome outcome) {
  switch (outcome) {
    case LineOutcome::Passed:
      return "passed";
    case LineOutcome::Failed:
      return "failed";
    case LineOutcome::Corrupt:
      return "corrupt";
    case LineOutcome::Unreadable:
      return "unreadable";
    case LineOutcome::Wrapped:
      return "wrapped";
  }
  return "unreadable";
}

// Bit i stands for kExplanationRules[i], so a mask of 5 lists the ids of rules 0 and 2, and a mask
// of 0 gives "[]". Reordering the rules changes what a stored mask means. The ids go in unescaped
// and must need no JSON escaping.
std::string IdList(Explanations explanations) {
  std::string list = "[";
  for (std::size_t i = 0; i < kExplanationCount; ++i) {
    if ((explanations & (1u << i)) == 0) continue;
    // Beyond the opening bracket means an id is already there; the loop index can't tell, because
    // rules whose bit is clear are skipped.
    if (list.size() > 1) list.push_back(',');
    list += "\"" + std::string(kExplanationRules[i].id) + "\"";
  }
  return list + "]";
}

// "Byte" for "byte": how the program declares a type.
std::string TypeKeyword(std::string_view typeText) {
  // Tries the operand kinds with codes 1 to 7 until one has the same text. The fallback is worded
  // to end the sentence "cut to ..." in ReportText, which also covers a result without program
  // parameters.
  for (int code = 1; code <= 7; ++code) {
    const auto kind = static_cast<OperandKind>(code);
    if (TypeText(kind) == typeText) return std::string(DeclarationKeyword(kind));
  }
  return "its result type";
}

// No yields an empty view; ReportJson tests for it beforehand and writes null.
std::string_view NotACaptureName(NotACapture kind) {
  switch (kind) {
    case NotACapture::ProgramText:
      return "program text";
    case NotACapture::Binary:
      return "binary";
    case NotACapture::No:
      break;
  }
  return {};
}

// Any kind but ProgramText gets the binary wording, so callers must have ruled out
// NotACapture::No.
std::string NotACaptureLine(const Summary& s, NotACapture kind) {
  if (kind == NotACapture::ProgramText) {
    return "no readable line in the capture: it is the text of a program (" +
           Plural(s.programTextLines, "line reads", "lines read") +
           " as a program's), not what a target printed";
  }
  return "no readable line in the capture: it is no text (" +
         Number(s.nonTextBytes + s.noiseBytes) + " of its " + Plural(s.bytes, "byte", "bytes") +
         " lie outside printable ASCII): binary data, or a line read at the wrong rate";
}

// Failures by the rules that explain them: how many, and where the first
// few are.
std::string ExplanationGroups(const CheckResult& result) {
  // Works in two steps: first collects a few places per rule from the kept failures, then prints
  // each rule that has a count. A failure with several rule bits is listed under each of them, so
  // the groups may overlap.
  const Summary& s = result.summary;
  if (s.failed == 0) return {};
  constexpr std::size_t kShown = 5;
  // One slot per rule, plus a last one at index kExplanationCount for failures no rule explains.
  std::array<std::vector<std::string>, kExplanationCount + 1> where;
  for (const Failure& f : result.failures) {
    // The list also holds corrupt, unreadable and other lines, which this section doesn't group.
    if (f.outcome != LineOutcome::Failed) continue;
    const std::string at =
        f.pair != kNoPair ? "pair " + PairNumber(f.pair) : "line " + Number(f.line);
    for (std::size_t i = 0; i <= kExplanationCount; ++i) {
      const bool member =
          i < kExplanationCount ? (f.explanations & (1u << i)) != 0 : f.explanations == 0;
      if (member && where[i].size() < kShown) where[i].push_back(at);
    }
  }
  std::string out = "failures by explanation:\n";
  for (std::size_t i = 0; i <= kExplanationCount; ++i) {
    // The count comes from the summary and not from the places collected, because the failure list
    // may have been cut short (failuresNotKept).
    const std::uint64_t count = i < kExplanationCount ? s.explained[i] : s.unexplained;
    if (count == 0) continue;
    out += "  ";
    out += i < kExplanationCount ? std::string(kExplanationRules[i].id) + " (" +
                                       std::string(kExplanationRules[i].meaning) + ")"
                                 : std::string("unexplained");
    out += ": " + Plural(count, "line", "lines");
    for (std::size_t k = 0; k < where[i].size(); ++k) out += (k == 0 ? "; " : ", ") + where[i][k];
    // With 7 failures and 5 places shown the line ends in ", ...", as it does when some of the
    // failures weren't kept in the list.
    if (count > where[i].size()) out += ", ...";
    out += "\n";
  }
  return out;
}

// Writes one JSON object into a string owned by the caller: the constructor opens the brace and
// the destructor closes it, so the object's scope in the code is its extent in the output. The
// string must outlive the writer, and a nested writer must be destroyed before the outer one adds
// its next key.
class JsonObject {
 public:
  explicit JsonObject(std::string& out) : out_(out) { out_.push_back('{'); }
  ~JsonObject() { out_.push_back('}'); }
  // A copy would append a second closing brace when destroyed.
  JsonObject(const JsonObject&) = delete;
  JsonObject& operator=(const JsonObject&) = delete;

  // Returns the whole output string, standing just after the colon; the caller must append exactly
  // one JSON value before the next key. The key itself is written unescaped.
  std::string& Key(std::string_view key) {
    if (!first_) out_.push_back(',');
    first_ = false;
    out_.push_back('"');
    out_.append(key);
    out_.append("\":");
    return out_;
  }
  // The value must already be valid JSON: a number, null, a finished array or an escaped string.
  void Raw(std::string_view key, std::string_view value) { Key(key).append(value); }
  void Number(std::string_view key, std::uint64_t value) { Raw(key, std::to_string(value)); }
  void Signed(std::string_view key, std::int64_t value) { Raw(key, std::to_string(value)); }
  void String(std::string_view key, std::string_view value) { Raw(key, JsonString(value)); }
  void Bool(std::string_view key, bool value) { Raw(key, value ? "true" : "false"); }
  // Writes pairs one-based, as the text report does, so the same pair has the same number in both.
  void PairOrNull(std::string_view key, std::size_t pair) {
    if (pair == kNoPair)
      Raw(key, "null");
    else
      Number(key, static_cast<std::uint64_t>(pair) + 1);
  }

 private:
  std::string& out_;
  // Kept per object, so a nested object starts without a comma whatever its parent has written.
  bool first_ = true;
};

void FailureJson(std::string& out, const Failure& f) {
  JsonObject o(out);
  o.String("outcome", OutcomeName(f.outcome));
  o.Bool("unmatched", f.unmatched);
  o.Bool("wrapped", f.wrapped);
  o.Raw("explanations", IdList(f.explanations));
  o.Bool("before_first_readable", f.beforeFirstReadable);
  o.Number("line", f.line);
  o.Number("offset", f.offset);
  o.Number("pass", f.pass);
  o.PairOrNull("pair", f.pair);
  o.PairOrNull("after_pair", f.afterPair);
  // An unreadable line has no operands or results to report, so these keys are absent. For a
  // readable line differing_bits is present in any case, as null when there is no mask.
  if (f.readable) {
    o.Signed("operand1", f.operand1);
    o.String("operator", f.operatorText);
    o.Signed("operand2", f.operand2);
    o.String("expected", f.expected);
    o.String("actual", f.actual);
    if (f.differingBits)
      o.String("differing_bits", HexOf(*f.differingBits, f.actual.size()));
    else
      o.Raw("differing_bits", "null");
  }
  std::string& notes = o.Key("notes");
  notes.push_back('[');
  for (std::size_t i = 0; i < f.notes.size(); ++i) {
    // JsonObject separates keys, not array elements, so each array here places its own commas.
    if (i > 0) notes.push_back(',');
    notes.append(JsonString(f.notes[i]));
  }
  notes.push_back(']');
  // The text may be cut; text_length gives the line's full length, so a reader can compare the
  // two.
  o.String("text", f.text);
  o.Number("text_length", f.textLength);
}

// Printable ASCII as it is, backslash and double quote escaped, any other byte
// as `prefix` and two hex digits.
void AppendEscaped(std::string& out, std::string_view bytes, std::string_view prefix) {
  for (char c : bytes) {
    // Plain char may be signed; without the cast a byte such as 0xE9 could become negative and
    // index kHex out of range.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte >= 0x20 && byte <= 0x7E) {
      out.push_back(c);
    } else {
      out.append(prefix);
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
}

}  // namespace

std::string CheckTimeText(std::time_t when) {
  std::tm local{};
  char text[64];
  // A strftime result of 0 leaves the buffer's contents unspecified, so it must not be returned; a
  // failed conversion to local time gives the same "unknown".
  if (::localtime_r(&when, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local) == 0) {
    return "unknown";
  }
  return text;
}

// Names a pair's state for the JSON report, where OutcomeName names a line's; a value outside the
// enumeration reads as "missing".
std::string_view PairStatusName(PairStatus status) {
  switch (status) {
    case PairStatus::Missing:
      return "missing";
    case PairStatus::Passed:
      return "passed";
    case PairStatus::Failed:
      return "failed";
    case PairStatus::Corrupt:
      return "corrupt";
    case PairStatus::Wrapped:
      return "wrapped";
  }
  return "missing";
}

// The result is printable ASCII on a single line, so a captured line break can't split a report
// line. The reserve is a lower bound, as each escape makes the text longer.
std::string EscapeBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendEscaped(out, bytes, "\\x");
  return out;
}

std::string JsonString(std::string_view bytes) {
  std::string out = "\"";
  AppendEscaped(out, bytes, "\\u00");
  out.push_back('"');
  return out;
}

// Puts together the place, the verdict on the line, its notes and the rules that explain it, in
// that order and without a line end, which the caller adds.
std::string FormatFailure(const Failure& f) {
  std::string text = Where(f) + ": ";
  switch (f.outcome) {
    case LineOutcome::Unreadable:
      text += "unreadable: " + LineText(f);
      if (f.beforeFirstReadable) text += " (before the first readable line)";
      break;
    case LineOutcome::Corrupt:
      text += "corrupt: " + LineText(f);
      break;
    // These three outcomes share a branch because each has operands and a result to compare; the
    // words before the comparison tell a line that no pair prints.
    case LineOutcome::Passed:
    case LineOutcome::Failed:
    case LineOutcome::Wrapped:
      if (f.unmatched) text += "no pair of the program prints this line: ";
      text += Comparison(f);
      break;
  }
  for (const std::string& note : f.notes) text += "; " + note;
  if (f.explanations != 0) text += "; explained by " + ExplanationIds(f.explanations);
  return text;
}

// Describes the lines actually seen, by operand range, operators and hex width, so the reader can
// tell which program they came from. ReportJson carries the same sentence as its "text".
std::string ForeignCaptureText(const ForeignCapture& f) {
  std::string operators;
  // Joined raw and escaped once below; the separating commas and spaces are printable and pass
  // through unchanged.
  for (const std::string& op : f.operators) operators += (operators.empty() ? "" : ", ") + op;
  // The widest hex field: a value's own digits, so a lower bound on its type's width.
  const auto bits = [](std::size_t digits) { return Number(digits * 4) + "-bit hex"; };
  return "the capture does not belong to this program: no pair of it prints " + Number(f.lines) +
         " of its " + Number(f.readable) + " readable lines; they show operand 1 from " +
         ValueText(f.from1) + " to " + ValueText(f.to1) + " (" + bits(f.digits1) + "), " +
         (f.operators.size() == 1 ? "operator " : "operators ") + EscapeBytes(operators) +
         ", operand 2 from " + ValueText(f.from2) + " to " + ValueText(f.to2) + " (" +
         bits(f.digits2) + "), results in " + bits(f.resultDigits);
}

// Pairs and missing show "-" without a program, where a 0 would read as a measured count. Wrapped
// lines aren't listed here; ReportText gives them a line of their own.
std::string FormatSummary(const Summary& s) {
  const std::string pairs = s.hasProgram ? Number(s.pairs) : "-";
  const std::string missing = s.hasProgram ? Number(s.missing) : "-";
  return "pairs " + pairs + ", lines " + Number(s.lines) + ", passed " + Number(s.passed) +
         ", failed " + Number(s.failed) + ", corrupt " + Number(s.corrupt) + ", unreadable " +
         Number(s.unreadable) + ", missing " + missing + ", restarts " + Number(s.restarts) +
         ", unmatched " + Number(s.unmatched);
}

// The decision is already in s.pass; the counts just supply reasons. When none of them applies,
// the verdict still says fail, without brackets.
std::string FormatVerdict(const Summary& s) {
  if (s.pass) return "verdict: pass";
  std::string reasons;
  const auto add = [&reasons](std::uint64_t count, std::string_view what) {
    if (count == 0) return;
    if (!reasons.empty()) reasons += ", ";
    reasons += Number(count) + " " + std::string(what);
  };
  add(s.failed, "failed");
  add(s.corrupt, "corrupt");
  // Unreadable lines before the first readable one aren't held against the capture: 5 unreadable
  // with 3 of them garbage gives "2 unreadable". The subtraction relies on garbage lines being
  // counted among the unreadable.
  add(s.unreadable - s.garbageLines, "unreadable");
  add(s.unmatched, "unmatched");
  if (s.hasProgram) add(s.missing, "missing");
  // Without a program there are no missing pairs to complain of, so a capture in which nothing
  // passed needs this reason of its own.
  if (!s.hasProgram && s.passed == 0)
    reasons += reasons.empty() ? "no line passed" : ", no line passed";
  if (reasons.empty()) return "verdict: fail";
  return "verdict: fail (" + reasons + ")";
}

// Builds the report from top to bottom: what was checked, single failures, passes, missing pairs,
// leftover bytes, groups by explanation, and last the summary and verdict.
std::string ReportText(const CheckResult& result, const ReportContext& context) {
  const Summary& s = result.summary;
  // A report inside one that already says where its capture came from
  // leaves the line out.
  std::string out =
      context.capture.empty() ? std::string() : "capture: " + EscapeBytes(context.capture) + "\n";
  out +=
      "program: " + (context.program.empty() ? std::string("none") : EscapeBytes(context.program)) +
      "\n";
  if (result.parameters)
    out += "program parameters: " + EscapeBytes(ParametersText(*result.parameters)) + "\n";
  out += std::string(kCheckTimeLabel) + context.checkedAt + "\n";
  out += "checked " + Plural(s.bytes, "byte", "bytes");
  out += s.hasProgram ? " against a program of " + Plural(s.pairs, "pair", "pairs")
                      : " without a program";
  if (s.strict) out += " (strict: wrapped values count as failures)";
  out += "\n";

  // This early return still ends with the summary and verdict, as the full report does.
  if (result.notACapture != NotACapture::No) {
    // Its thousands of lines say nothing the one line does not.
    out += NotACaptureLine(s, result.notACapture) + "\n";
    out += FormatSummary(s) + "\n";
    out += FormatVerdict(s) + "\n";
    return out;
  }

  // Another program's capture is said once, not line by line.
  if (result.foreign) out += ForeignCaptureText(*result.foreign) + "\n";
  for (const Failure& failure : result.failures) {
    // Drops just the unmatched lines that the foreign-capture sentence already covers; other
    // failures are still listed.
    if (!(result.foreign && failure.unmatched)) out += FormatFailure(failure) + "\n";
  }
  if (result.failuresNotKept > 0) {
    out += "(" + Plural(result.failuresNotKept, "more failure", "more failures") + " not listed)\n";
  }

  const std::size_t pairs = s.pairs;
  for (std::size_t i = 0; i < result.passes.size(); ++i) {
    const Pass& pass = result.passes[i];
    // With no restart there is a single pass, whose figures would repeat the summary.
    if (s.restarts > 0) {
      if (pass.number > 1) {
        out += "restart at line " + Number(pass.line) + " (byte " + Number(pass.offset) +
               "): pass " + Number(pass.number) + " begins at pair " + PairNumber(pass.firstPair);
        if (pass.firstPair > 0) out += " (the lines before it were lost)";
        out += "\n";
      }
      // Counts the pairs judged in this pass, which may be fewer than the position it got to. Of
      // 100 pairs, 40 passed, 2 failed and 1 corrupt leave 57 missing, gaps in the middle
      // included.
      const std::size_t reached = pass.passed + pass.failed + pass.corrupt + pass.wrapped;
      out += "pass " + Number(pass.number) + ": reached pair " + Number(pass.reached) + " of " +
             Number(pairs) + "; " + Number(pass.passed) + " passed, " +
             (pass.wrapped > 0 ? Number(pass.wrapped) + " wrapped, " : std::string()) +
             Number(pass.failed) + " failed, " + Number(pass.corrupt) + " corrupt, " +
             Number(pairs - reached) + " missing\n";
    }
    if (i + 1 == result.passes.size() && result.passesNotKept > 0) {
      out += "(" + Plural(result.passesNotKept, "more pass", "more passes") + " not listed)\n";
    }
  }
  // The emptiness test must come before back(), which is undefined on an empty vector.
  if (s.hasProgram && !result.passes.empty() && result.passes.back().reached < pairs) {
    out += "the last pass ends after pair " + Number(result.passes.back().reached) + " of " +
           Number(pairs) + "\n";
  }
  // Both ends are zero-based and inclusive, hence the + 1 in the count: (4, 6) prints "pairs 5..7
  // (3)".
  for (const auto& [first, last] : result.missingRanges) {
    if (first == last)
      out += "missing: pair " + PairNumber(first) + "\n";
    else
      out += "missing: pairs " + PairNumber(first) + ".." + PairNumber(last) + " (" +
             Number(last - first + 1) + ")\n";
  }
  if (result.missingRangesNotKept > 0) {
    out += "(" + Plural(result.missingRangesNotKept, "more run", "more runs") +
           " of missing pairs not listed)\n";
  }

  // Line ends and the target's stray start bytes alone are nothing to report.
  if (s.garbageLines > 0) {
    out += "before the first readable line: " + Plural(s.garbageBytes, "byte", "bytes");
    if (s.garbageLines > 0)
      out += ", " + Plural(s.garbageLines, "unreadable line", "unreadable lines");
    out += ": " + Quoted(result.garbage);
    // The dots show that fewer bytes were kept than were counted.
    if (result.garbage.size() < s.garbageBytes) out += "...";
    out += "\n";
  }
  if (s.noiseBytes > 0) {
    out += "noise: " + Plural(s.noiseBytes, "byte", "bytes") +
           " (NUL bytes, and bytes outside printable ASCII before a line)\n";
  }
  // The last line is incomplete, so it is shown but not judged; its full length is added when the
  // kept text is shorter.
  if (result.torn) {
    out += "torn last line at byte " + Number(result.tornOffset) +
           ", not judged: " + Quoted(result.tornText);
    if (result.tornLength > result.tornText.size())
      out += " (" + Number(result.tornLength) + " bytes)";
    out += "\n";
  }
  if (s.bytes == 0)
    out += "the capture is empty\n";
  else if (s.lines == s.garbageLines)
    out += "no readable line in the capture\n";

  if (s.wrapped > 0) {
    out += "wrapped " + Number(s.wrapped) +
           ": the result type cannot hold the value; the target printed it cut to " +
           TypeKeyword(result.parameters ? result.parameters->result : std::string()) +
           (s.strict ? " (counted as failures: strict)" : "") + "\n";
  }
  out += ExplanationGroups(result);

  out += FormatSummary(s) + "\n";
  out += FormatVerdict(s) + "\n";
  return out;
}

// Carries the same result as ReportText for programs to read. It has no early return for something
// that is no capture, and it lists the unmatched failures of a foreign capture too.
std::string ReportJson(const CheckResult& result, const ReportContext& context) {
  const Summary& s = result.summary;
  std::string out;
  {
    // The inner block is needed: the destructor that appends the last brace must run before the
    // return, or the returned string could lack it.
    JsonObject o(out);
    // Null tells a reader that no program was given, which a 0 could not.
    if (s.hasProgram)
      o.Number("pairs", s.pairs);
    else
      o.Raw("pairs", "null");
    o.Number("lines", s.lines);
    o.Number("passed", s.passed);
    o.Number("failed", s.failed);
    o.Number("corrupt", s.corrupt);
    o.Number("unreadable", s.unreadable);
    if (s.hasProgram)
      o.Number("missing", s.missing);
    else
      o.Raw("missing", "null");
    o.Number("restarts", s.restarts);
    o.String("verdict", s.pass ? "pass" : "fail");
    o.Number("wrapped", s.wrapped);
    {
      std::string& explained = o.Key("explained");
      JsonObject e(explained);
      // Rules with a count of 0 are written too, so the set of keys stays the same from report to
      // report.
      for (std::size_t i = 0; i < kExplanationCount; ++i)
        e.Number(kExplanationRules[i].id, s.explained[i]);
    }
    o.Number("unexplained", s.unexplained);
    o.Bool("strict", s.strict);
    {
      std::string& where = o.Key("context");
      JsonObject c(where);
      c.String("capture", context.capture);
      if (context.program.empty())
        c.Raw("program", "null");
      else
        c.String("program", context.program);
      c.String("checked_at", context.checkedAt);
    }
    if (result.parameters) {
      const ProgramParameters& p = *result.parameters;
      std::string& parameters = o.Key("parameters");
      JsonObject q(parameters);
      q.String("language", p.language);
      q.String("operand1_type", p.type1);
      q.String("operand2_type", p.type2);
      q.String("result_type", p.result);
      q.String("operator", p.operatorText);
      q.String("compiler", p.compiler);
      q.String("device", p.device);
      q.Bool("different_banks", p.differentBanks);
      q.String("pattern", p.pattern);
      if (p.seed)
        q.Number("seed", *p.seed);
      else
        q.Raw("seed", "null");
      q.String("cpu", p.cpu);
      q.Bool("volatile", p.volatileOperands);
      // Unlike the seed, which turns null when absent, form and literal are left out when empty,
      // so readers must allow for missing keys.
      if (!p.form.empty()) q.String("form", p.form);
      if (!p.literalOperand.empty()) q.String("literal", p.literalOperand);
    } else {
      o.Raw("parameters", "null");
    }
    if (result.notACapture == NotACapture::No)
      o.Raw("no_capture", "null");
    else
      o.String("no_capture", NotACaptureName(result.notACapture));

    std::string& failures = o.Key("failures");
    failures.push_back('[');
    for (std::size_t i = 0; i < result.failures.size(); ++i) {
      if (i > 0) failures.push_back(',');
      FailureJson(failures, result.failures[i]);
    }
    failures.push_back(']');

    o.Bool("program", s.hasProgram);
    o.Number("bytes", s.bytes);
    o.Number("unmatched", s.unmatched);
    o.Number("garbage_lines", s.garbageLines);
    o.Number("garbage_bytes", s.garbageBytes);
    o.Number("noise_bytes", s.noiseBytes);
    o.Number("stray_bytes", s.strayBytes);
    if (result.foreign) {
      const ForeignCapture& f = *result.foreign;
      std::string& foreign = o.Key("foreign_capture");
      JsonObject g(foreign);
      g.Number("lines", f.lines);
      g.Number("readable_lines", f.readable);
      std::string& operators = g.Key("operators");
      operators.push_back('[');
      for (std::size_t i = 0; i < f.operators.size(); ++i) {
        if (i > 0) operators.push_back(',');
        operators += JsonString(f.operators[i]);
      }
      operators.push_back(']');
      // One loop writes both operands, so their objects keep the same shape. Each hex digit stands
      // for 4 bits: 4 digits give a hex_bits of 16.
      for (const auto& [key, from, to, digits] :
           {std::tuple{"operand1", f.from1, f.to1, f.digits1},
            std::tuple{"operand2", f.from2, f.to2, f.digits2}}) {
        std::string& operand = g.Key(key);
        JsonObject v(operand);
        v.Signed("from", from);
        v.Signed("to", to);
        v.Number("hex_bits", digits * 4);
      }
      g.Number("result_hex_bits", f.resultDigits * 4);
      g.String("text", ForeignCaptureText(f));
    } else {
      o.Raw("foreign_capture", "null");
    }
    o.Number("failures_not_kept", result.failuresNotKept);

    std::string& passes = o.Key("passes");
    passes.push_back('[');
    for (std::size_t i = 0; i < result.passes.size(); ++i) {
      const Pass& pass = result.passes[i];
      if (i > 0) passes.push_back(',');
      // Lives for one turn of the loop, so its brace closes before the next comma is written.
      JsonObject p(passes);
      p.Number("pass", pass.number);
      p.Number("line", pass.line);
      p.Number("offset", pass.offset);
      p.PairOrNull("first_pair", pass.firstPair);
      p.Number("reached", pass.reached);
      p.Number("passed", pass.passed);
      p.Number("failed", pass.failed);
      p.Number("corrupt", pass.corrupt);
      p.Number("wrapped", pass.wrapped);
    }
    passes.push_back(']');
    o.Number("passes_not_kept", result.passesNotKept);

    std::string& ranges = o.Key("missing_ranges");
    ranges.push_back('[');
    for (std::size_t i = 0; i < result.missingRanges.size(); ++i) {
      if (i > 0) ranges.push_back(',');
      // Each range is a two-element array, one-based with both ends included: (4, 6) becomes
      // [5,7].
      ranges += "[" + PairNumber(result.missingRanges[i].first) + "," +
                PairNumber(result.missingRanges[i].second) + "]";
    }
    ranges.push_back(']');
    o.Number("missing_ranges_not_kept", result.missingRangesNotKept);

    std::string& outcomes = o.Key("pairs_not_passed");
    outcomes.push_back('[');
    for (std::size_t i = 0; i < result.pairOutcomes.size(); ++i) {
      const PairOutcome& p = result.pairOutcomes[i];
      if (i > 0) outcomes.push_back(',');
      JsonObject q(outcomes);
      q.Number("pair", static_cast<std::uint64_t>(p.pair) + 1);
      q.String("status", PairStatusName(p.status));
      q.Signed("operand1", p.operand1);
      q.Signed("operand2", p.operand2);
      q.Raw("explanations", IdList(p.explanations));
    }
    outcomes.push_back(']');
    // Like the other "not_kept" counts, tells a reader how many entries the list above leaves out.
    o.Number("pairs_not_passed_not_kept", result.pairOutcomesNotKept);

    o.String("garbage", result.garbage);
    if (result.torn) {
      std::string& torn = o.Key("torn_last_line");
      JsonObject t(torn);
      t.Number("offset", result.tornOffset);
      t.Number("length", result.tornLength);
      t.String("text", result.tornText);
    } else {
      o.Raw("torn_last_line", "null");
    }
  }
  return out;
}

}  // namespace exprgen::checker
