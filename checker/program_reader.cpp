// The program reader (checker.h's Program and ProgramParser): a generated
// program's print lines, their pairs and declared types, and what its header
// states, each language's lines read by that language's row
// (generator/language.h).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "checker/checker.h"
#include "generator/language.h"
#include "generator/test_case.h"

namespace exprgen::checker {
namespace {

// A language's marks are looked for in every line of a large program, and
// a line mostly differs from a mark within its first eight characters: they
// are compared eight at a time, in place.
[[gnu::always_inline]] inline bool StartsWith(std::string_view line, std::string_view start) {
  if (line.size() < start.size()) return false;
  std::size_t at = 0;
  for (; at + 8 <= start.size(); at += 8) {
    std::uint64_t have = 0;
    std::uint64_t want = 0;
    std::memcpy(&have, line.data() + at, 8);
    std::memcpy(&want, start.data() + at, 8);
    if (have != want) return false;
  }
  for (; at < start.size(); ++at) {
    if (line[at] != start[at]) return false;
  }
  return true;
}
bool EndsWith(std::string_view line, std::string_view end) {
  return line.size() >= end.size() && StartsWith(line.substr(line.size() - end.size()), end);
}

// A print in other digits than the expected value's own (a result's full
// width) shows the value only when its result type holds it: a BASIC value
// beyond the type is printed cut to it, a wrapped value, never as expected.
bool ShownAt(std::int64_t expected, int digits, OperandKind resultKind) {
  if (digits == HexWidth(expected)) return true;
  if (!DigitsHold(expected, static_cast<std::size_t>(digits))) return false;
  const auto range = DeclaredRange(resultKind);
  return !range || (expected >= range->first && expected <= range->second);
}

struct Declaration {
  std::string name;
  OperandKind kind;
};

// A name on the expression line as the declarations so far declare it; None
// for a name none declares (a literal, or unknown).
class KindCache {
 public:
  explicit KindCache(const std::vector<Declaration>& dims) : dims_(dims) {}
  void Forget() { known_ = false; }
  OperandKind Of(std::string_view name) {
    if (known_ && name == name_) return kind_;
    name_ = name;
    known_ = true;
    kind_ = OperandKind::None;
    // The last declaration of a name wins, as a later Dim would shadow nothing
    // in a generated program anyway.
    for (const Declaration& dim : dims_) {
      if (dim.name == name) kind_ = dim.kind;
    }
    return kind_;
  }

 private:
  const std::vector<Declaration>& dims_;
  std::string name_;  // the text a program is read from may go while it is read
  bool known_ = false;
  OperandKind kind_ = OperandKind::None;
};

}  // namespace

// What one read of a program keeps between the lines: the declarations so far
// and the line before the current one (a print line's expression).
struct ProgramParser::State {
  ParameterReader parameters;
  std::vector<Declaration> dims;
  KindCache kinds1{dims};
  KindCache kinds2{dims};
  KindCache results{dims};
  std::string previous;
  // The table form's loop: the expression and print tail its rows share,
  // and the language that wrote it (nullptr before a loop).
  const Language* rowLanguage = nullptr;
  std::string rowExpression;
  std::string rowTail;
  std::string partial;  // a line the last piece ended inside, up to kMaxLineBytes + 1 bytes
  std::uint64_t partialLength = 0;
};

ProgramParser::ProgramParser(std::size_t sizeHint) : state_(std::make_unique<State>()) {
  // A generated program spends about 180 bytes on each pair, 60 of them on
  // the print text: growing by doubling would touch all this memory twice.
  program_.textBegin_.reserve(sizeHint / 150 + 2);
  program_.shouldBeLength_.reserve(sizeHint / 150 + 1);
  program_.isLength_.reserve(sizeHint / 150 + 1);
  program_.isTexts_.reserve((sizeHint / 150 + 1) * Program::kIsStride);
  program_.pairs_.reserve(sizeHint / 150 + 1);
  program_.texts_.reserve(sizeHint / 3);
  program_.textBegin_.push_back(0);
}

ProgramParser::~ProgramParser() = default;

// A program's line is bounded as a capture's is: no line of a generated
// program comes near kMaxLineBytes, so a longer one is skipped whole and only
// its first bytes are ever held.
void ProgramParser::Feed(std::string_view bytes) {
  State& state = *state_;
  const auto keep = [&state](std::string_view piece) {
    if (state.partialLength <= kMaxLineBytes) {
      state.partial.append(piece.substr(0, kMaxLineBytes + 1 - state.partial.size()));
    }
    state.partialLength += piece.size();
  };
  std::size_t pos = 0;
  if (state.partialLength > 0) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      keep(bytes);
      return;
    }
    keep(bytes.substr(0, end));
    EndPartial();
    pos = end + 1;
  }
  while (pos < bytes.size()) {
    const std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) {
      keep(bytes.substr(pos));
      return;
    }
    if (end - pos <= kMaxLineBytes) Line(bytes.substr(pos, end - pos));
    pos = end + 1;
  }
}

void ProgramParser::EndPartial() {
  State& state = *state_;
  const std::string line = std::move(state.partial);
  const bool whole = state.partialLength <= kMaxLineBytes;
  state.partial.clear();
  state.partialLength = 0;
  if (whole) Line(line);
}

Program ProgramParser::Finish() {
  if (state_->partialLength > 0) EndPartial();
  program_.parameters_ = state_->parameters.Parameters();
  program_.IndexTexts();
  return std::move(program_);
}

void ProgramParser::Line(std::string_view line) {
  State& state = *state_;
  Program& program = program_;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (program.pairs_.empty()) state.parameters.Line(line);

  // A declaration, in any language's form; else a print line, in the
  // language whose print line it is: the prefix, the print text, the text's
  // end, then the result and its digits.
  const Language* language = nullptr;
  for (const Language& row : Languages()) {
    const ProgramReading& reading = row.reading;
    if (StartsWith(line, reading.declarationStart) && EndsWith(line, reading.declarationEnd)) {
      if (const std::optional<Declared> declared = reading.declaration(line)) {
        state.dims.push_back({std::string(declared->name), declared->kind});
        state.kinds1.Forget();
        state.kinds2.Forget();
        state.results.Forget();
        state.previous.assign(line);
        return;
      }
    }
    if (language == nullptr && StartsWith(line, reading.printPrefix)) language = &row;
    if (!reading.tablePrintStart.empty() && StartsWith(line, reading.tablePrintStart)) {
      const std::size_t text = line.find(reading.tableText);
      if (text != std::string_view::npos) {
        state.rowLanguage = &row;
        state.rowExpression = state.previous;
        state.rowTail.assign(line.substr(text + reading.tableText.size()));
      }
    }
  }
  // A row of a table after its loop: the print text stands in quotes.
  if (language == nullptr && state.rowLanguage != nullptr &&
      StartsWith(line, state.rowLanguage->reading.tableRowStart)) {
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    if (open != close) {
      Pair(*state.rowLanguage, line.substr(open + 1, close - open - 1), state.rowTail, true,
           state.rowExpression);
      state.previous.assign(line);
      return;
    }
  }
  if (language == nullptr) {
    state.previous.assign(line);
    return;
  }
  const ProgramReading& reading = language->reading;
  const std::string_view body = line.substr(reading.printPrefix.size());
  const std::size_t tail = body.rfind(reading.printTextEnd);
  const std::string_view printText = body.substr(0, tail);
  Pair(*language, printText,
       tail != std::string_view::npos ? body.substr(tail + reading.printTextEnd.size())
                                      : std::string_view{},
       tail != std::string_view::npos, state.previous);
  state.previous.assign(line);
}

void ProgramParser::Pair(const Language& languageRow, std::string_view printText,
                         std::string_view tailText, bool hasTail, std::string_view previous) {
  State& state = *state_;
  Program& program = program_;
  const Language* language = &languageRow;
  const ProgramReading& reading = language->reading;
  // The header is behind the first pair: the target it states is known.
  if (program.target_ == nullptr) {
    const TargetRow* stated = TargetOfText(state.parameters.Parameters().cpu);
    program.target_ = stated != nullptr ? stated : &DefaultTarget();
  }
  ProgramPair pair;
  PrintTail printed;
  if (hasTail) printed = reading.printTail(tailText);
  pair.digits = printed.digits;
  std::string_view resultName = printed.result;

  std::uint32_t shouldBeLength = 0;
  std::uint8_t isLength = 0;
  const auto parsed = ParsePrintLine(printText);
  if (parsed && parsed->textLength == printText.size()) {
    pair.readable = true;
    pair.operand1 = parsed->operand1;
    pair.operand2 = parsed->operand2;
    shouldBeLength = static_cast<std::uint32_t>(parsed->shouldBe.size());

    // "    Wordout = Wordin1 + Wordin2"
    const std::size_t equals = previous.find(" = ");
    if (equals != std::string_view::npos) {
      const auto [name1, name2] = reading.operands(previous.substr(equals + 3));
      pair.kind1 = state.kinds1.Of(name1);
      pair.kind2 = state.kinds2.Of(name2);
      if (pair.kind1 == OperandKind::None) pair.kind1 = reading.literalKind(name1);
      if (pair.kind2 == OperandKind::None) pair.kind2 = reading.literalKind(name2);
      if (resultName.empty()) {
        resultName = previous.substr(0, equals);
        while (!resultName.empty() && resultName[0] == ' ') resultName.remove_prefix(1);
      }
    }
    pair.resultKind = state.results.Of(resultName);

    // The program's language says what its line should show.
    const Judgement judgement = JudgeLine(
        *parsed, language->expected(parsed->operatorText, pair.kind1, pair.operand1, pair.kind2,
                                    pair.operand2, pair.resultKind, program.PairTarget()));
    pair.expected = judgement.expected;
    pair.consistent = judgement.faults == 0;
    if (pair.digits > 0) {
      isLength = static_cast<std::uint8_t>(pair.digits);
      pair.shown = ShownAt(pair.expected, pair.digits,
                           SizedKind(pair.resultKind, program.PairTarget().c.charIsSigned));
    }
    state.parameters.FirstPair(pair.kind1, pair.kind2, pair.resultKind, parsed->operatorText,
                               language->name);
  }
  if (program.language_ == nullptr) program.language_ = language;

  program.texts_.append(printText);
  program.textBegin_.push_back(program.texts_.size());
  program.shouldBeLength_.push_back(shouldBeLength);
  program.isLength_.push_back(isLength);
  program.isTexts_.resize(program.isTexts_.size() + Program::kIsStride);
  if (isLength > 0) {
    const std::string digits = HexDigits(pair.expected, isLength);
    std::memcpy(program.isTexts_.data() + program.isTexts_.size() - Program::kIsStride,
                digits.data(), digits.size());
  }
  // The header keeps plain char's text; what its values are judged by is
  // the 8-bit type it stands for on the program's target.
  const bool charIsSigned = program.PairTarget().c.charIsSigned;
  pair.kind1 = SizedKind(pair.kind1, charIsSigned);
  pair.kind2 = SizedKind(pair.kind2, charIsSigned);
  pair.resultKind = SizedKind(pair.resultKind, charIsSigned);
  program.pairs_.push_back(pair);
}

Program Program::Parse(std::string_view text) {
  ProgramParser parser(text.size());
  parser.Feed(text);
  return parser.Finish();
}

// A counting sort of the pairs by text: hashing finds each pair's group, so
// the index costs one pass over the texts whatever their order.
void Program::IndexTexts() {
  const std::size_t count = pairs_.size();
  std::size_t size = 16;
  while (size < 2 * count) size *= 2;
  slots_.assign(size, 0);
  std::vector<std::uint32_t> groupOf(count);
  std::vector<std::uint32_t> firstOfGroup;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view text = PrintText(i);
    std::size_t slot = std::hash<std::string_view>{}(text) & (size - 1);
    while (slots_[slot] != 0 && PrintText(firstOfGroup[slots_[slot] - 1]) != text) {
      slot = (slot + 1) & (size - 1);
    }
    if (slots_[slot] == 0) {
      firstOfGroup.push_back(static_cast<std::uint32_t>(i));
      slots_[slot] = static_cast<std::uint32_t>(firstOfGroup.size());
    }
    groupOf[i] = slots_[slot] - 1;
  }
  groupBegin_.assign(firstOfGroup.size() + 1, 0);
  for (std::uint32_t group : groupOf) ++groupBegin_[group + 1];
  for (std::size_t g = 1; g < groupBegin_.size(); ++g) groupBegin_[g] += groupBegin_[g - 1];
  std::vector<std::uint32_t> fill(groupBegin_.begin(), groupBegin_.end() - 1);
  byText_.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    byText_[fill[groupOf[i]]++] = static_cast<std::uint32_t>(i);
}

const Language& Program::PairLanguage() const {
  return language_ != nullptr ? *language_ : Languages().front();
}

std::string Program::UnknownTarget() const {
  const std::string& named = parameters_.cpu;
  return named.empty() || TargetOfText(named) != nullptr ? std::string() : named;
}

const TargetRow& Program::PairTarget() const {
  return target_ != nullptr ? *target_ : DefaultTarget();
}

std::string_view Program::PrintText(std::size_t index) const {
  return std::string_view(texts_).substr(textBegin_[index],
                                         textBegin_[index + 1] - textBegin_[index]);
}

std::string_view Program::ShouldBe(std::size_t index) const {
  const std::string_view text = PrintText(index);
  const std::size_t length = shouldBeLength_[index];
  if (length == 0) return {};
  // "...Should be $<digits>: Is $"
  return text.substr(text.size() - 6 - length, length);
}

std::string_view Program::IsDigits(std::size_t index) const {
  const std::size_t length = isLength_[index];
  if (length == 0) return ShouldBe(index);
  return std::string_view(isTexts_).substr(index * kIsStride, length);
}

std::pair<const std::uint32_t*, const std::uint32_t*> Program::Matching(
    std::string_view text) const {
  if (slots_.empty()) return {nullptr, nullptr};
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = std::hash<std::string_view>{}(text)&mask; slots_[slot] != 0;
       slot = (slot + 1) & mask) {
    const std::uint32_t group = slots_[slot] - 1;
    const std::uint32_t* first = byText_.data() + groupBegin_[group];
    if (PrintText(*first) == text) return {first, byText_.data() + groupBegin_[group + 1]};
  }
  return {nullptr, nullptr};
}

std::optional<std::size_t> Program::FindText(std::string_view text, std::size_t from) const {
  const auto [first, last] = Matching(text);
  const auto at = std::lower_bound(
      first, last, from, [](std::uint32_t index, std::size_t value) { return index < value; });
  if (at == last) return std::nullopt;
  return *at;
}

std::optional<std::size_t> Program::FindTextBefore(std::string_view text,
                                                   std::size_t before) const {
  const auto [first, last] = Matching(text);
  if (first == last || *first >= before) return std::nullopt;
  return *first;
}

std::optional<std::pair<std::int64_t, std::int64_t>> DeclaredRange(OperandKind kind) {
  switch (kind) {
    case OperandKind::Byte:
      return std::pair<std::int64_t, std::int64_t>{0, 255};
    case OperandKind::SByte:
      return std::pair<std::int64_t, std::int64_t>{-128, 127};
    case OperandKind::Word:
      return std::pair<std::int64_t, std::int64_t>{0, 65535};
    case OperandKind::SWord:
      return std::pair<std::int64_t, std::int64_t>{-32768, 32767};
    case OperandKind::Dword:
      return std::pair<std::int64_t, std::int64_t>{0, 4294967295};
    case OperandKind::SDword:
      return std::pair<std::int64_t, std::int64_t>{-2147483648LL, 2147483647};
    default:
      return std::nullopt;
  }
}

std::string_view KindName(OperandKind kind) {
  if (kind == OperandKind::Constant || kind == OperandKind::SignedConstant) return "constant";
  return DeclarationKeyword(kind);
}

}  // namespace exprgen::checker
