#pragma once

// The report of a check, as text for people and as JSON for programs.  Both
// the command line and the window show these, so they read the same.

#include <string>
#include <string_view>

#include "checker.h"

namespace exprgen::checker {

// One line, no line end.  Pair and line numbers count from 1.
//   pair 17, line 17 (byte 1012): 5 + 3: expected $08, printed $0A, bits $02 differ
//   line 9 (byte 500), after pair 8: unreadable: "5($05) + 3($0"
// A held line reported live has no pair yet; the final report has it.
std::string FormatFailure(const Failure& failure);

// "pairs 255, lines 255, passed 254, failed 1, corrupt 0, unreadable 0,
// missing 0, restarts 0, unmatched 0"; "pairs -" and "missing -" without a program.
std::string FormatSummary(const Summary& summary);

// "verdict: pass", or "verdict: fail (1 failed, 8 missing)".
std::string FormatVerdict(const Summary& summary);

// The whole report: what was checked, one line per kept failure, restarts
// and passes, missing pairs, reset garbage, noise, a torn last line, then the
// summary and the verdict.  Every line ends in "\n".
std::string ReportText(const CheckResult& result);

// One JSON object, no line end.  Top-level "pairs", "lines", "passed",
// "failed", "corrupt", "unreadable", "missing", "restarts", "verdict"
// ("pass" or "fail") and "failures" (an array), plus "program", "bytes",
// "unmatched", "garbage_lines", "garbage_bytes", "noise_bytes",
// "failures_not_kept", "passes", "missing_ranges", "garbage" and
// "torn_last_line".  Without a program "pairs" and "missing" are null.  Pair
// and line numbers count from 1.  Captured bytes outside printable ASCII are
// written as \u00XX with the byte's value, so the text is always valid JSON.
std::string ReportJson(const CheckResult& result);

// Printable ASCII as it is, backslash and double quote escaped, any other
// byte as \xHH.
std::string EscapeBytes(std::string_view bytes);
// A quoted JSON string of arbitrary bytes.
std::string JsonString(std::string_view bytes);

}  // namespace exprgen::checker
