/*
 * Renders a RunResult as plain text, as one JSON object and as a JUnit XML suite, and a single
 * PartResult as a status line. Small helpers turn enum values into words: EndName and
 * CaptureEndName give the fixed words used in the JSON, while EndText and CaptureEndText give
 * phrases with codes and reasons for people. The text and JSON reports take their totals from the
 * same Sum, so the two agree; RunJunit counts its own groups. The JSON is appended piece by piece
 * to one string through Json objects, whose lifetimes decide where each closing brace lands.
 */
#include "runner/run_report.h"

#include <cstdio>
#include <cstring>

#include "checker/check_report.h"
#include "runner/command.h"
#include "runner/outcome.h"

namespace exprgen::runner {
namespace {

// The format must take exactly one double, as nothing here checks it. Text longer than 63
// characters is cut by snprintf, not written past the buffer.
std::string Decimal(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Only a count of exactly 1 takes the singular, so zero reads "0 pairs".
std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string_view StepName(Step step) {
  return step == Step::Build ? "build" : "load";
}

// sigabbrev_np gives the name without its "SIG", and null for a number it does not know; then the
// number stands alone.
std::string SignalName(int signal) {
  const char* name = ::sigabbrev_np(signal);
  return "signal " + std::to_string(signal) +
         (name != nullptr ? std::string(" (SIG") + name + ")" : "");
}

// "exit 1", "killed by signal 9 (SIGKILL)", "could not be started: ..."
std::string EndText(const StepResult& step) {
  // With no default case, a compiler that warns about unhandled enumerators can point here when
  // StepEnd grows. The return after the switch serves only a value outside the enum.
  switch (step.end) {
    case StepEnd::NotRun:
      return "not run";
    case StepEnd::Exited:
      return "exit " + std::to_string(step.code);
    case StepEnd::Signalled:
      return "killed by " + SignalName(step.code);
    case StepEnd::NotStarted:
      return "could not be started: " + step.reason;
    case StepEnd::TimedOut:
      return "ran past the step's time limit and was ended";
    case StepEnd::Stopped:
      return "stopped";
    case StepEnd::EndedByRun:
      return "ended once the capture was over";
  }
  return "";
}

// Fixed words for the JSON "end" key; the code and reason go under keys of their own. Programs may
// compare these strings, so rewording one changes what they read.
std::string_view EndName(StepEnd end) {
  switch (end) {
    case StepEnd::NotRun:
      return "not run";
    case StepEnd::Exited:
      return "exited";
    case StepEnd::Signalled:
      return "signalled";
    case StepEnd::NotStarted:
      return "not started";
    case StepEnd::TimedOut:
      return "timed out";
    case StepEnd::Stopped:
      return "stopped";
    case StepEnd::EndedByRun:
      return "ended by the run";
  }
  return "";
}

std::string_view CaptureEndName(CaptureEnd end) {
  switch (end) {
    case CaptureEnd::None:
      return "none";
    case CaptureEnd::LastPair:
      return "last pair";
    case CaptureEnd::Idle:
      return "idle";
    case CaptureEnd::Timeout:
      return "timeout";
    case CaptureEnd::LoadEnded:
      return "load ended";
    case CaptureEnd::LoadFailed:
      return "load failed";
    case CaptureEnd::LineLost:
      return "line lost";
    case CaptureEnd::Stopped:
      return "stopped";
  }
  return "";
}

// For Idle and Timeout the whole phrase comes from capture.why, so whoever sets one of those ends
// must fill it too, or the report shows nothing after the colon. LineLost only appends it to a
// phrase of its own.
std::string CaptureEndText(const CaptureResult& capture) {
  switch (capture.end) {
    case CaptureEnd::None:
      return "none";
    case CaptureEnd::LastPair:
      return "the line of the program's last pair was read";
    case CaptureEnd::Idle:
    case CaptureEnd::Timeout:
      return capture.why;
    case CaptureEnd::LoadEnded:
      return "the load command ended";
    case CaptureEnd::LoadFailed:
      return "the load command failed";
    case CaptureEnd::LineLost:
      return "the line went away: " + capture.why;
    case CaptureEnd::Stopped:
      return "stopped";
  }
  return "";
}

std::string_view StatusName(PartStatus status) {
  switch (status) {
    case PartStatus::NotRun:
      return "not run";
    case PartStatus::Passed:
      return "passed";
    case PartStatus::Failed:
      return "failed";
    case PartStatus::BuildFailed:
      return "build failed";
    case PartStatus::LoadFailed:
      return "load failed";
    case PartStatus::Stopped:
      return "stopped";
  }
  return "";
}

// "fail (1 failed, 8 missing)" from the checker's "verdict: ..." line.
std::string VerdictText(const checker::CheckResult& check) {
  std::string verdict = checker::FormatVerdict(check.summary);
  constexpr std::string_view kPrefix = "verdict: ";
  // Text without the prefix passes through unchanged, so a different wording from the checker is
  // shown whole, not cut.
  if (verdict.starts_with(kPrefix)) verdict.erase(0, kPrefix.size());
  return verdict;
}

// Puts the indent before each line, blank ones included, and ends the last line if it had no end:
// "a\nb" with two spaces becomes "  a\n  b\n". Empty text stays empty, with no stray indent.
std::string Indented(std::string_view text, std::string_view indent) {
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line =
        text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    // The line keeps its own "\n" and is never empty here, because the loop runs only while text
    // is left; that is what allows the call to back() below.
    out.append(indent).append(line);
    if (line.back() != '\n') out.push_back('\n');
    text.remove_prefix(line.size());
  }
  return out;
}

// A command's last lines as they may be shown anywhere: every byte outside
// printable ASCII escaped, so that no control sequence reaches a terminal.
std::string TailText(std::string_view tail) {
  std::string text;
  while (!tail.empty()) {
    // Lines are split before escaping, so the line breaks stay real while the bytes between them
    // are escaped. On a last line without "\n", end is npos and substr takes all the rest.
    const std::size_t end = tail.find('\n');
    text += checker::EscapeBytes(tail.substr(0, end)) + "\n";
    tail.remove_prefix(end == std::string_view::npos ? tail.size() : end + 1);
  }
  return text;
}

// "sdcc -mz80 program.c: exit 0 after 0.41 s (log program.build.log)"
std::string StepLine(const StepResult& step) {
  std::string line = QuotedText(step.words) + ": " + EndText(step);
  // A command that never started ends with its reason; time and log are given only for one that
  // ran. Callers leave out NotRun steps themselves.
  if (step.end == StepEnd::NotStarted) return line;
  return line + " after " + Decimal(step.seconds, "%.2f") + " s (log " + step.log + ")";
}

// byStatus is indexed by the numeric value of PartStatus, so its size must match the number of
// enumerators, six from NotRun to Stopped. Adding a status means growing this array, or Sum would
// count past its end.
struct Totals {
  std::size_t byStatus[6] = {0, 0, 0, 0, 0, 0};
  checker::Summary check;
};

Totals Sum(const RunResult& result) {
  Totals totals;
  for (const PartResult& part : result.parts) {
    ++totals.byStatus[static_cast<int>(part.status)];
    // Pairs come from the part and not from its check, so parts that were never checked still
    // count towards the total.
    totals.check.pairs += part.pairs;
    if (!part.check) {
      // A part without a check has no summary to add, so unless it passed all its pairs count as
      // missing. With two parts of 250 pairs, one checked and all passed, the other failing its
      // build, the totals are 500 pairs, 250 passed and 250 missing.
      if (part.status != PartStatus::Passed) totals.check.missing += part.pairs;
      continue;
    }
    const checker::Summary& s = part.check->summary;
    totals.check.lines += s.lines;
    totals.check.passed += s.passed;
    totals.check.failed += s.failed;
    totals.check.corrupt += s.corrupt;
    totals.check.unreadable += s.unreadable;
    totals.check.missing += s.missing;
  }
  return totals;
}

std::size_t Count(const Totals& totals, PartStatus status) {
  return totals.byStatus[static_cast<int>(status)];
}

// Keys in order, values already JSON.
class Json {
 public:
  // The object opens on construction and closes on destruction, so its text is complete only once
  // it has left its scope. A nested Json must be gone before its parent writes another key, or
  // that key would land inside the nested object.
  explicit Json(std::string& out) : out_(out) { out_.push_back('{'); }
  ~Json() { out_.push_back('}'); }
  // A copy would write a second closing brace into the same string.
  Json(const Json&) = delete;
  Json& operator=(const Json&) = delete;

  // Writes the comma if one is due, the key and the colon, then hands out the buffer itself. The
  // caller must append exactly one JSON value before the next Key call; this is how arrays and
  // nested objects are written in place. Repeated keys are not detected.
  std::string& Key(std::string_view key) {
    if (!first_) out_.push_back(',');
    first_ = false;
    out_.append(checker::JsonString(key)).push_back(':');
    return out_;
  }
  // The value goes in as it stands, unquoted and unescaped, so it must already be JSON.
  void Raw(std::string_view key, std::string_view value) { Key(key).append(value); }
  void Number(std::string_view key, std::uint64_t value) { Raw(key, std::to_string(value)); }
  void Seconds(std::string_view key, double value) { Raw(key, Decimal(value, "%.3f")); }
  void String(std::string_view key, std::string_view value) {
    Raw(key, checker::JsonString(value));
  }
  // Empty text means "there is none" here and becomes null, whereas String writes it as "".
  void StringOrNull(std::string_view key, std::string_view value) {
    Raw(key, value.empty() ? std::string("null") : checker::JsonString(value));
  }
  void Bool(std::string_view key, bool value) { Raw(key, value ? "true" : "false"); }

 private:
  std::string& out_;
  bool first_ = true;
};

// Appends one value, an object or null, so the caller must already have written the key.
void StepJson(std::string& out, const StepResult& step) {
  if (step.end == StepEnd::NotRun) {
    out += "null";
    return;
  }
  Json o(out);
  // This is the same string as out, so the array is written in place, and it must be closed before
  // the next key.
  std::string& words = o.Key("command");
  words.push_back('[');
  for (std::size_t i = 0; i < step.words.size(); ++i) {
    if (i > 0) words.push_back(',');
    words += checker::JsonString(step.words[i]);
  }
  words.push_back(']');
  o.String("end", EndName(step.end));
  // The code means something only for an exit or a signal. For the other ends it is null, so that
  // the default 0 of StepResult is not read as a successful exit.
  if (step.end == StepEnd::Exited || step.end == StepEnd::Signalled)
    o.Number("code", static_cast<std::uint64_t>(step.code));
  else
    o.Raw("code", "null");
  o.StringOrNull("reason", step.reason);
  o.Seconds("seconds", step.seconds);
  o.StringOrNull("log", step.log);
  o.String("tail", step.tail);
}

void PartJson(std::string& out, const PartResult& part) {
  Json o(out);
  o.Number("part", part.number);
  o.String("program", part.program);
  o.Number("pairs", part.pairs);
  o.String("status", StatusName(part.status));
  const PartOutcome outcome = OutcomeOf(part);
  o.String("outcome", OutcomeName(outcome.outcome));
  o.StringOrNull("outcome_quote", outcome.quote);
  // The sentinel is tested before 1 is added, as pairs are numbered from 1 in the report: a
  // fromPair of 0 is written as 1.
  if (outcome.fromPair != checker::kNoPair)
    o.Number("derailed_from_pair", outcome.fromPair + 1);
  else
    o.Raw("derailed_from_pair", "null");
  StepJson(o.Key("build"), part.build);
  StepJson(o.Key("load"), part.load);
  if (part.capture.end == CaptureEnd::None) {
    o.Raw("capture", "null");
  } else {
    // The else block bounds the life of this object: its brace is written at the end of the block,
    // before "report" is added to the part.
    Json c(o.Key("capture"));
    c.String("source", part.capture.source);
    c.String("file", part.capture.file);
    c.Number("bytes", part.capture.bytes);
    c.String("end", CaptureEndName(part.capture.end));
    c.String("why", CaptureEndText(part.capture));
    c.Seconds("seconds", part.capture.seconds);
  }
  o.StringOrNull("report", part.report);
  o.Raw("check",
        part.check ? checker::ReportJson(*part.check, ContextOf(part)) : std::string("null"));
  o.Seconds("seconds", part.seconds);
}

}  // namespace

std::string SecondsText(std::chrono::steady_clock::duration duration) {
  return Decimal(std::chrono::duration<double>(duration).count(), "%g") + " s";
}

std::string StatusLine(const PartResult& part, std::size_t parts) {
  std::string line = "part " + std::to_string(part.number) + " of " + std::to_string(parts) + " (" +
                     part.program + ", " + Plural(part.pairs, "pair", "pairs") + "): ";
  // Extends the shared line in place and returns a copy of it, so each failure branch below can
  // end the function with one call.
  const auto failedStep = [&](Step step, const StepResult& result) {
    line += "the " + std::string(StepName(step)) + " failed (" + EndText(result) +
            "): " + QuotedText(result.words) + "\n";
    line += Indented(TailText(result.tail), "    ");
    return line;
  };
  if (part.status == PartStatus::BuildFailed) return failedStep(Step::Build, part.build);
  if (part.status == PartStatus::LoadFailed) return failedStep(Step::Load, part.load);
  if (part.status == PartStatus::NotRun) return line + "not run\n";

  std::string steps;
  const auto add = [&steps](std::string_view text) {
    if (!steps.empty()) steps += ", ";
    steps += text;
  };
  // Failed steps and parts not run have returned above, so a step that has run and was not stopped
  // is reported as done.
  if (part.build.end != StepEnd::NotRun)
    add(part.build.end == StepEnd::Stopped ? "stopped while building" : "built");
  if (part.load.end != StepEnd::NotRun)
    add(part.load.end == StepEnd::Stopped ? "stopped while loading" : "loaded");
  if (part.check) {
    std::string captured = "captured " + Plural(part.check->summary.lines, "line", "lines");
    // Only the ends that may explain missing lines are spelled out; after the others the line
    // count stands alone.
    if (part.capture.end == CaptureEnd::Idle || part.capture.end == CaptureEnd::Timeout ||
        part.capture.end == CaptureEnd::LineLost) {
      captured += " (" + CaptureEndText(part.capture) + ")";
    }
    add(captured);
  }
  // Keeps the stop from being said twice, as in "stopped while loading, stopped".
  const bool stopSaid = part.build.end == StepEnd::Stopped || part.load.end == StepEnd::Stopped;
  // A stopped part shows no verdict even if it has a check, since its capture may be partial:
  // "built, loaded, captured 12 lines, stopped".
  if (part.status == PartStatus::Stopped) {
    if (!stopSaid) add("stopped");
  } else if (part.check) {
    add(VerdictText(*part.check));
  }
  return line + steps + "\n";
}

std::string XmlText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length. Bytes 0x80 to 0xC1 cannot start a sequence in
    // UTF-8, being continuation bytes or overlong leads, and get 0.
    std::size_t length = byte < 0x80    ? 1
                         : byte >= 0xF0 ? 4
                         : byte >= 0xE0 ? 3
                         : byte >= 0xC2 ? 2
                                        : 0;
    // Each following byte must exist and have the form 10xxxxxx. Setting length to 0 marks the
    // sequence as bad and also ends this loop.
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
        length = 0;
    }
    if (length == 0 || (byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) {
      out += '?';
      ++i;
      continue;
    }
    switch (byte) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::string RunJunit(const RunResult& result) {
  // The first failing lines say what went wrong; the report has them all.
  constexpr std::size_t kLinesShown = 10;
  std::size_t failures = 0, errors = 0, skipped = 0;
  std::string cases;
  for (const PartResult& part : result.parts) {
    cases += "  <testcase classname=\"exprgen.run\" name=\"" + XmlText(part.program) +
             "\" time=\"" + Decimal(part.seconds, "%.3f") + "\">\n";
    // The status becomes a message attribute, so its final line end is dropped. It is escaped
    // once, just below, and must not go through XmlText again, or "&amp;" would turn into
    // "&amp;amp;".
    std::string status = StatusLine(part, result.parts.size());
    while (!status.empty() && status.back() == '\n') status.pop_back();
    status = XmlText(status);
    switch (part.status) {
      case PartStatus::Passed:
        break;
      case PartStatus::Failed: {
        ++failures;
        std::string lines;
        if (part.check) {
          // The list is cut to kLinesShown; a failed part without a check gets an empty element
          // body, its message still saying what happened.
          for (std::size_t i = 0; i < part.check->failures.size() && i < kLinesShown; ++i)
            lines += checker::FormatFailure(part.check->failures[i]) + "\n";
        }
        cases += "    <failure message=\"" + status + "\">" + XmlText(lines) + "</failure>\n";
        break;
      }
      case PartStatus::BuildFailed:
      case PartStatus::LoadFailed: {
        ++errors;
        // The status alone tells which of the two steps failed, and so whose output to show.
        const StepResult& step = part.status == PartStatus::BuildFailed ? part.build : part.load;
        cases +=
            "    <error message=\"" + status + "\">" + XmlText(TailText(step.tail)) + "</error>\n";
        break;
      }
      case PartStatus::Stopped:
      case PartStatus::NotRun:
        ++skipped;
        cases += "    <skipped message=\"" + status + "\"/>\n";
        break;
    }
    cases += "  </testcase>\n";
  }
  // The opening tag carries the counts, so it can be put together only after the loop has built
  // all cases. Passed parts have no count of their own: they are the tests left after failures,
  // errors and skipped.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuite name=\"exprgen run\" tests=\"" +
         std::to_string(result.parts.size()) + "\" failures=\"" + std::to_string(failures) +
         "\" errors=\"" + std::to_string(errors) + "\" skipped=\"" + std::to_string(skipped) +
         "\" time=\"" + Decimal(result.seconds, "%.3f") + "\">\n" + cases + "</testsuite>\n";
}

std::string VersionsLine(const std::vector<ToolVersion>& versions) {
  std::string line;
  for (const ToolVersion& tool : versions)
    line += (line.empty() ? "made with " : ", ") + tool.role + " " + tool.version;
  return line.empty() ? line : line + "\n";
}

std::string ReportText(const RunResult& result) {
  const std::size_t parts = result.parts.size();
  std::string out =
      "run of " + Plural(parts, "part", "parts") + " in " + result.folder.string() + "\n";
  out += VersionsLine(result.versions);
  // The end time is shown only beside a start time; a run with no end recorded shows the start
  // alone.
  if (!result.started.empty()) {
    out += "started " + result.started +
           (result.ended.empty() ? std::string() : ", ended " + result.ended) + "\n";
  }
  for (const PartResult& part : result.parts) {
    out += "\npart " + std::to_string(part.number) + " of " + std::to_string(parts) + ": " +
           part.program + ", " + Plural(part.pairs, "pair", "pairs") + ", " +
           std::string(StatusName(part.status)) + "\n";
    const PartOutcome outcome = OutcomeOf(part);
    // For these three outcomes the status on the line above already says it all.
    if (outcome.outcome != Outcome::Passed && outcome.outcome != Outcome::Stopped &&
        outcome.outcome != Outcome::NotRun) {
      out += "  outcome: " + OutcomeText(outcome) + "\n";
    }
    if (part.build.end != StepEnd::NotRun) out += "  build: " + StepLine(part.build) + "\n";
    if (part.load.end != StepEnd::NotRun) out += "  load: " + StepLine(part.load) + "\n";
    // Both step lines come first, then the output of whichever step failed. A load command ended
    // by the run is no failure, so its output stays out.
    for (const StepResult* step : {&part.build, &part.load}) {
      if (step->Failed()) out += Indented(TailText(step->tail), "    ");
    }
    if (part.capture.end != CaptureEnd::None) {
      out += "  capture: " + part.capture.source + ", " +
             Plural(part.capture.bytes, "byte", "bytes") + " in " +
             Decimal(part.capture.seconds, "%.2f") + " s (" + part.capture.file +
             "): " + CaptureEndText(part.capture) + "\n";
    }
    if (part.check) {
      // The part's capture line above says where its capture came from.
      checker::ReportContext context = ContextOf(part);
      context.capture.clear();
      out += Indented(checker::ReportText(*part.check, context), "  ");
    }
  }
  const Totals totals = Sum(result);
  out += "\nparts " + std::to_string(parts) + ", passed " +
         std::to_string(Count(totals, PartStatus::Passed)) + ", failed " +
         std::to_string(Count(totals, PartStatus::Failed)) + ", build failed " +
         std::to_string(Count(totals, PartStatus::BuildFailed)) + ", load failed " +
         std::to_string(Count(totals, PartStatus::LoadFailed)) + ", stopped " +
         std::to_string(Count(totals, PartStatus::Stopped)) + ", not run " +
         std::to_string(Count(totals, PartStatus::NotRun)) + "\n";
  const checker::Summary& s = totals.check;
  out += "pairs " + std::to_string(s.pairs) + ", lines " + std::to_string(s.lines) + ", passed " +
         std::to_string(s.passed) + ", failed " + std::to_string(s.failed) + ", corrupt " +
         std::to_string(s.corrupt) + ", unreadable " + std::to_string(s.unreadable) + ", missing " +
         std::to_string(s.missing) + "\n";
  // A stop and an error are reported independently, so both lines can precede the verdict.
  if (result.stopped) out += "stopped before the end\n";
  if (!result.error.empty()) out += "error: " + result.error + "\n";
  // This is the overload for a whole run from run_result.h, not the helper above that takes a
  // part's CheckResult.
  out += "verdict: " + std::string(VerdictText(result)) + "\n";
  return out;
}

std::string ReportJson(const RunResult& result) {
  std::string out;
  {
    // The block ends before the return so that the closing braces are in the string when it is
    // returned. Objects die in reverse order, so "totals" closes before the whole.
    Json o(out);
    o.Number("schema_version", kReportSchemaVersion);
    o.String("verdict", VerdictText(result));
    o.Number("exit_code", static_cast<std::uint64_t>(ExitCode(result)));
    o.String("folder", result.folder.string());
    o.Bool("stopped", result.stopped);
    o.StringOrNull("error", result.error);
    o.Seconds("seconds", result.seconds);
    o.StringOrNull("started", result.started);
    o.StringOrNull("ended", result.ended);
    {
      // The roles serve as keys, so they need to differ from one another. The block closes this
      // object before "parts" is written to the outer one.
      Json versions(o.Key("versions"));
      for (const ToolVersion& tool : result.versions) versions.String(tool.role, tool.version);
    }
    std::string& parts = o.Key("parts");
    parts.push_back('[');
    for (std::size_t i = 0; i < result.parts.size(); ++i) {
      if (i > 0) parts.push_back(',');
      PartJson(parts, result.parts[i]);
    }
    parts.push_back(']');
    const Totals totals = Sum(result);
    // This object stays open until the block ends, so "totals" must remain the last key of the
    // report.
    Json t(o.Key("totals"));
    t.Number("parts", result.parts.size());
    for (PartStatus status : {PartStatus::Passed, PartStatus::Failed, PartStatus::BuildFailed,
                              PartStatus::LoadFailed, PartStatus::Stopped, PartStatus::NotRun}) {
      // The keys are derived from the status words: "build failed" gives "parts_build_failed".
      // Rewording StatusName therefore renames keys here, which calls for a new
      // kReportSchemaVersion.
      std::string key = "parts_" + std::string(StatusName(status));
      for (char& c : key) c = c == ' ' ? '_' : c;
      t.Number(key, Count(totals, status));
    }
    t.Number("pairs", totals.check.pairs);
    t.Number("lines", totals.check.lines);
    t.Number("passed", totals.check.passed);
    t.Number("failed", totals.check.failed);
    t.Number("corrupt", totals.check.corrupt);
    t.Number("unreadable", totals.check.unreadable);
    t.Number("missing", totals.check.missing);
  }
  return out;
}

}  // namespace exprgen::runner
