#pragma once

// A run's report for people and for programs, and the one status line per
// part that a host shows as the part ends.  Each part's own check is the
// checker's report (check_report.h), so a part reads as `exprgen check`
// would report its capture.

#include <chrono>
#include <string>
#include <string_view>

#include "runner/run_result.h"

namespace exprgen::runner {

// "2 s", "0.5 s".
std::string SecondsText(std::chrono::steady_clock::duration duration);

// "part 2 of 3 (program_002.bas, 250 pairs): built, loaded, captured 250
// lines, pass"; a failed step names its command and how it ended, its
// output's last lines follow on lines of their own, indented, every byte
// outside printable ASCII escaped.  Every line ends in "\n".
std::string StatusLine(const PartResult& part, std::size_t parts);

// The whole report: per part its program, the build and load results, the
// capture, the check's report and the verdict; then the totals and the
// run's verdict.  Every line ends in "\n".
// "made with exprgen 1.0.0, compiler SDCC : ..., simulator sz80: 0.6.4\n",
// or "" for no versions.
std::string VersionsLine(const std::vector<ToolVersion>& versions);

// Text as XML's character data and attribute values take it: markup
// escaped, control characters and bytes that are no UTF-8 as "?", which
// XML 1.0 cannot hold at all.
std::string XmlText(std::string_view text);

// The run as a JUnit XML test suite for a CI server: one test case per
// part; a failed check a <failure> with its first failing lines, a failed
// build or load an <error> with the step's last output, a part not run (the
// run was stopped) <skipped>.
std::string RunJunit(const RunResult& result);

std::string ReportText(const RunResult& result);

// One JSON object, no line end: "verdict" ("pass" or "fail"), "exit_code",
// "folder", "stopped", "error", "seconds", "parts" (an array: "part",
// "program", "pairs", "status", "outcome", "outcome_quote" and
// "derailed_from_pair" (outcome.h; null where there is none), "build" and "load" (null when not
// run: "command", "end", "code", "reason", "seconds", "log", "tail"), "capture" (null when none:
// "source", "file", "bytes", "end", "why", "seconds"), "report", "check" (the checker's JSON
// object, or null), "seconds") and "totals".
std::string ReportJson(const RunResult& result);

}  // namespace exprgen::runner
