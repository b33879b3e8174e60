#pragma once

// The report of a check, as text for people and as JSON for programs.  Both
// the command line and the window show these, so they read the same.

#include <ctime>
#include <string>
#include <string_view>

#include "checker/checker.h"

namespace exprgen::checker {

// What a report says of where its check came from, beside what the result
// itself knows (the program's parameters, strictness).
struct ReportContext {
  std::string capture;    // a path, "standard input", a port and its rate, "the clipboard"
  std::string program;    // a path or "the code pane"; empty: checked without one
  std::string checkedAt;  // CheckTimeText of when the check began
};

// "2025-06-01 14:03:07 +0200": local time with its offset.
std::string CheckTimeText(std::time_t when);
// The line the time stands on in ReportText, up to the time itself.
inline constexpr std::string_view kCheckTimeLabel = "time of the check: ";

// "missing", "passed", "failed", "corrupt", "wrapped".
std::string_view PairStatusName(PairStatus status);

// One line, no line end.  Pair and line numbers count from 1.
//   pair 17, line 17 (byte 1012): 5 + 3: expected $08, printed $0A, bits $02 differ
//   pair 9, line 9 (byte 400): 200 + 100: expected $012C, printed $002C, bits $0100 differ;
//     explained by computed-in-8-bits, high-bits-lost
//   line 9 (byte 500), after pair 8: unreadable: "5($05) + 3($0"
// A held line reported live has no pair yet; the final report has it.
std::string FormatFailure(const Failure& failure);

// "pairs 255, lines 255, passed 254, failed 1, corrupt 0, unreadable 0,
// missing 0, restarts 0, unmatched 0"; "pairs -" and "missing -" without a program.
std::string FormatSummary(const Summary& summary);

// "verdict: pass", or "verdict: fail (1 failed, 8 missing)".
std::string FormatVerdict(const Summary& summary);

// One sentence, no line end: "the capture does not belong to this program:
// no pair of it prints 19 of its 19 readable lines; they show operand 1 from 1
// to 19 (8-bit hex), operator -, operand 2 from 2 to 21 (8-bit hex), results
// in 8-bit hex".  A hex field is as wide as its value needs, so its width is
// a lower bound on the other program's types.
std::string ForeignCaptureText(const ForeignCapture& foreign);

// The whole report: what was checked (capture, unless the context leaves it
// empty; program, the program's parameters, the time), one line per kept
// failure (another program's capture: one sentence for its unmatched lines),
// restarts and passes, missing pairs, reset garbage, noise, a torn last line,
// the wrapped values and the failures grouped by explanation, then the summary
// and the verdict.  A capture that is plainly none gets one line instead of
// its lines.  Every line ends in "\n".
std::string ReportText(const CheckResult& result, const ReportContext& context = {});

// One JSON object, no line end.  Top-level "pairs", "lines", "passed", "failed",
// "corrupt", "unreadable", "missing", "restarts", "verdict" ("pass" or "fail")
// and "failures" (an array), plus "program", "bytes", "unmatched",
// "garbage_lines", "garbage_bytes", "noise_bytes", "stray_bytes" (the target's
// expected stray start bytes), "foreign_capture" (null, or for another
// program's capture what its lines show: "lines", "readable_lines",
// "operators", "operand1" and "operand2" with "from", "to" and "hex_bits",
// "result_hex_bits" and the report's sentence as "text"), "failures_not_kept",
// "passes", "missing_ranges", "garbage" and "torn_last_line"; "wrapped" (a
// count), "explained" (each rule's id to its count), "unexplained", "strict",
// "no_capture" (null, "program text" or "binary"), "context" ("capture",
// "program", "checked_at"), "parameters" (what the program states of itself,
// for writing a program of some of its pairs with the same header: "language",
// the types, "operator", BASIC's "compiler", "device" and "different_banks",
// "pattern", "seed", C's "cpu", "volatile" and, where one is, "literal") and
// "pairs_not_passed" (every
// pair of the last pass that did not plainly pass, with its status, the
// program's operands and, for a failed one, its explanations).  Each failure has
// "explanations" (ids) and "wrapped".  Without a program "pairs", "missing" and
// "parameters" are null.  Pair and line numbers count from 1.  Captured bytes
// outside printable ASCII are written as \u00XX with the byte's value, so the
// text is always valid JSON.
std::string ReportJson(const CheckResult& result, const ReportContext& context = {});

// Printable ASCII as it is, backslash and double quote escaped, any other
// byte as \xHH.
std::string EscapeBytes(std::string_view bytes);
// A quoted JSON string of arbitrary bytes.
std::string JsonString(std::string_view bytes);

}  // namespace exprgen::checker
