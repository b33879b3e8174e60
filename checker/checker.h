#pragma once

// Checks what a generated program's target printed over its serial port.
//
// Input is a capture of raw bytes.  A line ends at any CR or LF, so CR, LF,
// CR LF and LF CR all work; empty lines are skipped.  NUL bytes are dropped
// wherever they are, and bytes outside printable ASCII at the start of a line
// (a board's reset garbage glued to the next line) are stripped.  Both are
// counted as noise and do not fail the verdict.  Up to the program's target's
// stray start bytes (generator/target.h) before the first line end are what
// its simulator always sends: dropped, counted apart, never reported.  A line
// that still lacks the
// print line's shape is unreadable: counted and kept (capped) for the report.
// Unreadable lines before the first readable line are the reset garbage; they
// do not fail the verdict.
//
// With the program text, every readable line is matched to a pair, in order:
//   1. the pair expected next;
//   2. pair 1 again: the board reset, a new pass begins;
//   3. a later pair: the pairs in between were never printed (missing);
//   4. an earlier pair: a new pass whose first lines were lost (a restart);
//   5. none: the line belongs to no pair ("unmatched").
// A corrupt line that matches no pair text, and an unreadable line after the
// first readable one, are held back as probably garbled pair lines.  When the
// next matched line skips pairs, the newest held lines go to the skipped pairs
// right before it (those pairs become corrupt rather than missing); when it is
// the pair expected next, the held lines were extra and get no pair.  At the
// end of the capture the held lines go to the pairs after the last matched one.
// Lines that agree with themselves but match no pair are "unmatched" (another
// program's output); they are counted in passed or failed as well.  When they
// are most of the readable lines the capture is another program's: the result
// says so once and what its lines show of that program (ForeignCapture).
// The picture of the pairs is that of the last pass.
//
// A line of a known pair is right when its digits are the expected value at
// the width its program prints it (Program::IsDigits): a C result's full
// width, which may differ from "Should be"'s, or a BASIC HexN.
//
// A failed line of a known pair whose result type cannot hold the expected
// value, and whose printed value is that value cut to the type, is "wrapped"
// (explanations.h): what a correct target prints.  It passes unless the check
// is strict, which counts it as failed.  Every failed line gets the
// explanations whose rules match it.
//
// Verdict with a program: pass when every pair has a passing (or wrapped)
// line in the last pass and no line anywhere failed, was corrupt, was unmatched, or was
// unreadable after the first readable line.  A restart does not fail the
// verdict by itself; nor does noise, the reset garbage, or a torn last line.
// Without a program: pass when at least one line passed and no line failed,
// was corrupt or was unreadable after the first readable line.
//
// The bytes after the last line end are a torn last line: at the end of the
// capture they are judged as a line when they read as one with all its digits,
// and otherwise reported as torn and not counted.
//
// Memory stays bounded whatever the input: a line is read up to
// kMaxLineBytes, and failures, passes and the garbage sample are kept up to
// the limits in CheckOptions; everything is counted.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checker/explanations.h"
#include "checker/print_line.h"
#include "checker/program_parameters.h"
#include "generator/target.h"
#include "generator/vocabulary.h"

namespace exprgen {
struct Language;
}

namespace exprgen::checker {

// Longer lines are unreadable, and only this much of one is looked at.
inline constexpr std::size_t kMaxLineBytes = 4096;

// ---------------------------------------------------------------- program

// What the checker knows of one pair of a generated program.
struct ProgramPair {
  std::int64_t operand1 = 0;
  std::int64_t operand2 = 0;
  std::int64_t expected = 0;  // recomputed from the operands and the operator
  // Declared types from the Dim lines; Constant for a literal operand, None
  // when the program does not say.
  OperandKind kind1 = OperandKind::None;
  OperandKind kind2 = OperandKind::None;
  OperandKind resultKind = OperandKind::None;
  int digits = 0;  // N of the print line's HexN: what the target prints
  // The print shows the expected value: false only where a BASIC result
  // printed at its type's full width cannot hold it (a wrapped value).
  bool shown = true;
  bool readable = false;    // the print text has the shape of a print line
  bool consistent = false;  // and its fields agree with each other
};

// A generated program as far as the checker needs it: its HRSOut lines in
// order (one pair each) and the declared types.  CR LF or LF line ends.
// Parse accepts any bytes; a text without HRSOut lines has no pairs.
class Program {
 public:
  static Program Parse(std::string_view text);

  std::size_t PairCount() const { return pairs_.size(); }
  const ProgramPair& Pair(std::size_t index) const { return pairs_[index]; }
  // What the target sends before its own digits: "5($05) + 3($03) Should be $08: Is $".
  std::string_view PrintText(std::size_t index) const;
  // The "Should be" digits of the print text.
  std::string_view ShouldBe(std::size_t index) const;
  // The digits a correct target prints: the expected value at the print
  // line's width (a C result's full width, wider or narrower than "Should
  // be"), or "Should be" itself where the program states no width.
  std::string_view IsDigits(std::size_t index) const;

  // What the program states of how it was made.
  const ProgramParameters& Parameters() const { return parameters_; }
  // The language its print lines are written in (that of the first): whose
  // arithmetic its expected values are.
  const Language& PairLanguage() const;
  // The target it states it was written for (a C program's widths of int
  // and long); the default target where it states none or one not known here.
  const TargetRow& PairTarget() const;
  // The target the program names when no row here has that name (a user's
  // target whose file was not read): its expected values would be another
  // target's, so a check refuses it.  Empty when the target is known.
  std::string UnknownTarget() const;

  // The first pair at or after from whose print text is text.
  std::optional<std::size_t> FindText(std::string_view text, std::size_t from) const;
  // The first pair before `before` whose print text is text.
  std::optional<std::size_t> FindTextBefore(std::string_view text, std::size_t before) const;

 private:
  friend class ProgramParser;
  std::pair<const std::uint32_t*, const std::uint32_t*> Matching(std::string_view text) const;
  void IndexTexts();

  std::string texts_;                   // every print text, back to back
  std::vector<std::size_t> textBegin_;  // PairCount() + 1 offsets into texts_
  std::vector<std::uint32_t> shouldBeLength_;
  // IsDigits of pair i at kIsStride * i, its length in isLength_ (0: "Should be").
  static constexpr std::size_t kIsStride = 16;
  std::string isTexts_;
  std::vector<std::uint8_t> isLength_;
  std::vector<ProgramPair> pairs_;
  // Pair indices grouped by print text, each group in ascending order; a hash
  // table of the texts points at each group's first entry.
  std::vector<std::uint32_t> byText_;
  std::vector<std::uint32_t> groupBegin_;  // per group, into byText_; one more at the end
  std::vector<std::uint32_t> slots_;       // group + 1, or 0 for an empty slot
  ProgramParameters parameters_;
  const Language* language_ = nullptr;
  const TargetRow* target_ = nullptr;
};

// Reads a program in pieces as they come (a file read a block at a time), so
// that its text need not be held whole: the same result as Program::Parse of
// all the pieces run together, split anywhere.
class ProgramParser {
 public:
  // sizeHint: the program's size in bytes when known, to reserve room once.
  explicit ProgramParser(std::size_t sizeHint = 0);
  ~ProgramParser();
  ProgramParser(const ProgramParser&) = delete;
  ProgramParser& operator=(const ProgramParser&) = delete;

  void Feed(std::string_view bytes);
  Program Finish();

 private:
  struct State;
  void Line(std::string_view line);
  // A pair: its print text, what follows the text (its result and digits),
  // and the expression line before it.
  void Pair(const Language& language, std::string_view printText, std::string_view tail,
            bool hasTail, std::string_view previous);
  void EndPartial();

  Program program_;
  std::unique_ptr<State> state_;
};

// The range a declared type can hold; nullopt for Float, the constants and
// None, for which no claim is made.
std::optional<std::pair<std::int64_t, std::int64_t>> DeclaredRange(OperandKind kind);
std::string_view KindName(OperandKind kind);

// ---------------------------------------------------------------- results

enum class PairStatus : std::uint8_t { Missing, Passed, Failed, Corrupt, Wrapped };
inline constexpr std::size_t kPairStatusCount = 5;

inline constexpr std::size_t kNoPair = static_cast<std::size_t>(-1);

// One line that is not a plain pass: failed, corrupt, unreadable, or one that
// belongs to no pair of the program.
struct Failure {
  LineOutcome outcome = LineOutcome::Unreadable;
  bool unmatched = false;            // readable, but no pair of the program prints it
  bool beforeFirstReadable = false;  // unreadable, among the reset garbage
  std::uint64_t line = 0;            // 1-based among the lines read (empty lines not counted)
  std::uint64_t offset = 0;          // byte offset of the line's start in the capture
  std::size_t pass = 0;              // 1-based; 0 before the first matched line
  std::size_t pair = kNoPair;        // 0-based pair of the program, when known
  std::size_t afterPair = kNoPair;   // the last pair matched before this line in its pass

  // Readable lines only.
  bool readable = false;
  std::int64_t operand1 = 0;
  std::int64_t operand2 = 0;
  std::string operatorText;
  std::string expected;                        // the line's "Should be" digits
  std::string actual;                          // the line's "Is" digits
  std::optional<std::uint64_t> differingBits;  // expected XOR actual
  bool wrapped = false;                        // a strict check's failure that is a wrapped value
  bool digitCountDiffers = false;              // "Is" has other digits than the print's width
  Explanations explanations = 0;               // of a failed line

  std::vector<std::string> notes;  // facts, one sentence each
  std::string text;                // the line as read, capped at CheckOptions::maxTextKept
  std::uint64_t textLength = 0;    // its whole length
};

// One pass of the program through the capture; a restart begins a new one.
struct Pass {
  std::size_t number = 0;  // 1-based
  std::uint64_t line = 0;  // the line that began it
  std::uint64_t offset = 0;
  std::size_t firstPair = 0;  // 0-based: the pair that began it (0 unless lines were lost)
  std::size_t reached = 0;    // one past the last pair matched in it
  std::size_t passed = 0;     // pairs of this pass by status
  std::size_t failed = 0;
  std::size_t corrupt = 0;
  std::size_t wrapped = 0;
};

// Why a capture without a single readable line is no capture at all.
enum class NotACapture : std::uint8_t { No, ProgramText, Binary };

struct Summary {
  bool hasProgram = false;
  std::size_t pairs = 0;  // print lines of the program
  std::uint64_t bytes = 0;
  std::uint64_t lines =
      0;  // passed + wrapped + failed + corrupt + unreadable (strict: wrapped in failed)
  std::uint64_t passed = 0;
  std::uint64_t wrapped = 0;  // lines of a value cut to its result type; in failed too when strict
  std::uint64_t failed = 0;
  std::uint64_t corrupt = 0;
  std::uint64_t unreadable = 0;  // garbageLines included
  std::size_t missing = 0;       // pairs without a line in the last pass
  std::uint64_t restarts = 0;
  std::uint64_t unmatched = 0;     // readable lines of no pair (already in passed/failed/corrupt)
  std::uint64_t garbageLines = 0;  // unreadable lines before the first readable line
  std::uint64_t garbageBytes = 0;  // bytes before the first readable line
  std::uint64_t noiseBytes = 0;    // NUL bytes and non-printable bytes stripped from line starts
  std::uint64_t strayBytes = 0;    // the target's stray start bytes, dropped as expected
  // Failed lines by the rules that explain them (one line may count under
  // several), and those no rule explains.
  std::array<std::uint64_t, kExplanationCount> explained{};
  std::uint64_t unexplained = 0;
  // Unreadable lines that read as a program's own lines, and the bytes of
  // unreadable lines (and the noise) that are no text: a capture with no
  // readable line is judged by them.
  std::uint64_t programTextLines = 0;
  std::uint64_t nonTextBytes = 0;
  std::uint64_t unreadableBytes = 0;
  bool strict = false;
  bool pass = false;
};

// One pair of the program whose last pass did not plainly pass.
struct PairOutcome {
  std::size_t pair = 0;  // 0-based
  PairStatus status = PairStatus::Missing;
  std::int64_t operand1 = 0;  // the program's, whatever the line said
  std::int64_t operand2 = 0;
  Explanations explanations = 0;  // of a failed pair
};

// A capture most of whose readable lines no pair of the program prints: what
// those lines show of the program that printed them.
struct ForeignCapture {
  std::uint64_t lines = 0;             // readable lines of no pair
  std::uint64_t readable = 0;          // readable lines in all
  std::vector<std::string> operators;  // as printed, in order of appearance (the first few)
  std::int64_t from1 = 0;              // the operands' smallest and largest values
  std::int64_t to1 = 0;
  std::int64_t from2 = 0;
  std::int64_t to2 = 0;
  std::size_t digits1 = 0;  // the widest hex field of each operand and of "Should be"
  std::size_t digits2 = 0;
  std::size_t resultDigits = 0;
};

struct CheckOptions {
  std::size_t maxFailuresKept = 65536;   // failed, corrupt and unmatched lines
  std::size_t maxUnreadableKept = 1000;  // unreadable lines
  std::size_t maxTextKept = 160;         // bytes of a line's text in a Failure
  std::size_t maxGarbageKept = 256;      // bytes of the reset garbage sample
  std::size_t maxPassesKept = 1000;
  std::size_t maxMissingRangesKept = 1000;
  std::size_t maxPairOutcomesKept = std::size_t{1} << 20;
  // Wrapped values count as failures.
  bool strict = false;
};

struct CheckResult {
  Summary summary;
  std::vector<Failure> failures;  // in capture order
  std::uint64_t failuresNotKept = 0;
  std::vector<Pass> passes;
  std::uint64_t passesNotKept = 0;
  // Runs of missing pairs in the last pass, 0-based and inclusive.
  std::vector<std::pair<std::size_t, std::size_t>> missingRanges;
  std::uint64_t missingRangesNotKept = 0;
  // Status of every pair of the program in the last pass.
  std::vector<PairStatus> pairStatuses;
  std::string garbage;   // the first bytes before the first readable line
  bool torn = false;     // the capture ended inside a line that was not judged
  std::string tornText;  // capped
  std::uint64_t tornLength = 0;
  std::uint64_t tornOffset = 0;
  // With a program: what it states of itself, and its pairs that did not
  // plainly pass in the last pass, in order.
  std::optional<ProgramParameters> parameters;
  std::vector<PairOutcome> pairOutcomes;
  std::uint64_t pairOutcomesNotKept = 0;
  NotACapture notACapture = NotACapture::No;
  // With a program: set when most readable lines belong to no pair of it.
  std::optional<ForeignCapture> foreign;
};

// ---------------------------------------------------------------- live checking

// What a live checker reports as it goes.  Every call happens inside Feed or
// Finish; references are valid only during the call.  For one line the order
// is OnRestart (when the line begins a new pass), OnPairStatus, OnLine, then
// OnFailure.  A held line gets OnLine and OnFailure at once, and its pair's
// OnPairStatus when a later line (or Finish) settles it.
class CheckObserver {
 public:
  virtual ~CheckObserver() = default;
  // Every line read, in order, as soon as it is judged; pair is kNoPair
  // until known.
  virtual void OnLine(std::uint64_t line, LineOutcome outcome, std::size_t pair) {
    (void)line, (void)outcome, (void)pair;
  }
  // A line that is not a plain pass, complete except for a held line's pair,
  // which OnPairStatus announces later.
  virtual void OnFailure(const Failure& failure) { (void)failure; }
  // A pair's status in the current pass changed.
  virtual void OnPairStatus(std::size_t pair, PairStatus status) { (void)pair, (void)status; }
  // A new pass began: every pair is missing again until its line arrives.
  virtual void OnRestart(const Pass& pass) { (void)pass; }
};

// Fed bytes as they arrive; judges each line as soon as its line end is in.
// The program, when given, must outlive the checker.
class Checker {
 public:
  explicit Checker(const Program* program = nullptr, CheckOptions options = {});

  void SetObserver(CheckObserver* observer) { observer_ = observer; }

  void Feed(std::string_view bytes);
  // Feeds bytes up to and including the line end of the program's last
  // pair, and returns how many it took: what a target prints after its last
  // pair (its program starting over) is not part of the check.  Without a
  // program it takes everything.
  std::size_t FeedToLastPair(std::string_view bytes);
  // The line of the program's last pair has been read.
  bool LastPairRead() const { return lastPairRead_; }
  // The end of the capture: settles the torn last line and the held lines.
  // Feed does nothing afterwards.
  void Finish();

  // As things stand; the verdict is what it would be if the capture ended now,
  // without the torn last line.
  Summary CurrentSummary() const;
  // pair < the program's PairCount().
  PairStatus StatusOf(std::size_t pair) const;
  // Runs of missing pairs (0-based, inclusive) before the last pair matched
  // in the current pass: what reading on can no longer fill, short of a line
  // held back or a restart.
  std::vector<std::pair<std::size_t, std::size_t>> MissingSoFar() const;

  // Everything, for the report.  Call after Finish.
  CheckResult Result() const;

 private:
  struct Held {
    std::size_t failure;  // index in failures_, or kNoPair when not kept
  };
  // A readable line's judgement once its pair is known.
  struct LineVerdict {
    LineOutcome outcome = LineOutcome::Passed;
    bool wrapped = false;
    Explanations explanations = 0;
  };

  std::size_t SkipStrayBytes(std::string_view bytes);
  void NoteForeign(const PrintLine& line);
  void AppendPartial(const char* begin, const char* end);
  void EndLine(std::string_view content, std::uint64_t length, std::uint64_t offset);
  void Judge(std::string_view content, std::uint64_t length, std::uint64_t offset);
  bool JudgeFast(std::string_view content, std::uint64_t offset);
  void Readable(std::string_view content, const PrintLine& line, const Judgement& judgement,
                std::uint64_t offset);
  void Unreadable(std::string_view content, std::uint64_t length, std::uint64_t offset);
  Judgement JudgedForPair(const PrintLine& line, const Judgement& judgement,
                          std::size_t pair) const;
  LineVerdict Classify(const PrintLine& line, const Judgement& judgement, std::size_t pair) const;
  void Count(const LineVerdict& verdict);
  void Place(std::size_t pair, const LineVerdict& verdict, std::string_view content,
             const PrintLine* line, const Judgement* judgement, std::uint64_t offset);
  void BeginPass(std::size_t firstPair, std::uint64_t offset);
  void SetStatus(std::size_t pair, PairStatus status);
  void GiveHeldTo(std::size_t firstPair, std::size_t count, std::uint64_t firstHeld);
  void Hold(std::size_t failure);
  std::size_t Keep(Failure&& failure, bool unreadable);
  Failure MakeFailure(const LineVerdict& verdict, std::string_view content, std::uint64_t length,
                      std::uint64_t offset, const PrintLine* line,
                      const Judgement* judgement) const;
  NotACapture JudgedNotACapture() const;
  void AddRangeNotes(Failure& failure, std::size_t pair) const;
  bool Wanted(bool unreadable) const;

  const Program* program_;
  CheckOptions options_;
  CheckObserver* observer_ = nullptr;

  // Line assembly.
  std::uint64_t offset_ = 0;
  bool lineOpen_ = false;  // bytes of the current line arrived in earlier chunks
  std::string partial_;    // up to kMaxLineBytes + 1 bytes of it, NULs removed
  std::uint64_t partialLength_ = 0;
  std::uint64_t partialOffset_ = 0;
  std::string head_;           // the first bytes of the capture
  std::size_t strayLeft_ = 0;  // stray start bytes that may still come before the first line end
  bool finished_ = false;

  // Counts.
  Summary counts_;
  bool seenReadable_ = false;

  // Matching.
  std::size_t pass_ = 0;  // the current pass, 0 before the first
  std::size_t next_ = 0;  // the pair expected next in it
  std::size_t lastMatched_ = kNoPair;
  std::vector<PairStatus> status_;
  std::vector<std::uint32_t> statusPass_;                   // the pass a status belongs to
  std::array<std::size_t, kPairStatusCount> passCounts_{};  // pairs of the current pass by status
  std::vector<Explanations> explanations_;                  // of each failed pair, with its status
  bool lastPairRead_ = false;
  ForeignCapture foreign_;  // what the unmatched lines show, counted as they come
  std::vector<Held> held_;
  std::uint64_t heldCount_ = 0;

  std::vector<Failure> failures_;
  std::uint64_t failuresNotKept_ = 0;
  std::size_t unreadableKept_ = 0;
  std::size_t otherKept_ = 0;
  std::vector<Pass> passes_;
  std::uint64_t passesNotKept_ = 0;
  Pass current_;

  bool torn_ = false;
  std::string tornText_;
  std::uint64_t tornLength_ = 0;
  std::uint64_t tornOffset_ = 0;
};

// The whole capture at once: Feed, then Finish.
CheckResult CheckCapture(std::string_view capture, const Program* program = nullptr,
                         const CheckOptions& options = {});
// For fuzzing and the command line: arbitrary bytes, and the program's text if there is one.
CheckResult CheckCaptureText(std::string_view capture, std::optional<std::string_view> programText,
                             const CheckOptions& options = {});

}  // namespace exprgen::checker
