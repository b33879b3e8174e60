/*
 * Shows and edits text held as one UTF-8 byte array in which each line ends in CR LF, with a
 * sorted table of line start offsets beside it. Positions are byte offsets into that array,
 * columns count UTF-16 units of one line, and x values are pixels; the layout methods convert
 * between the three. Key, mouse and input method events become caret moves or calls to Replace,
 * which records an undo step and lets ApplyReplace change text, line table and width record
 * together. Scroll bar ranges follow from the line count and the widest line, so they are brought
 * up to date before the view scrolls to the caret. Appended lines bypass the undo history, and
 * once a further program has been started they go to a separate buffer that is not painted.
 */
#include "window/code_pane.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <cmath>

namespace {

// Room between the frame and the text, as a text document leaves it.
constexpr int kMargin = 4;
// Code that steps over a line break uses the literal 2 for its size, so the two have to change
// together. Appends pass that size too, since sizeof would also count the terminating zero.
constexpr char kCrLf[] = "\r\n";

// Below 0x80 one byte is one UTF-16 unit, so byte offsets and columns in such a run are equal.
// OffsetOf and ColumnOf use this to skip decoding.
bool IsAscii(const char* bytes, qsizetype size) {
  for (qsizetype i = 0; i < size; ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

// ASCII without tabs: in a fixed-pitch font its width follows from its length.
bool IsPlainAscii(const char* bytes, qsizetype size) {
  for (qsizetype i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80 || c == '\t') return false;
  }
  return true;
}

// UTF-8 bytes of the form 10xxxxxx follow a lead byte. For é, stored as C3 A9, A9 & C0 gives 80
// and is a continuation, while C3 & C0 gives C0 and is not.
bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Letters, digits, '_' and anything beyond ASCII make up words.
bool IsWordByte(char c) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative and fail the
  // first test. Counting all bytes from 0x80 up as word bytes also keeps word moves from stopping
  // inside a multi-byte character.
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || u == '_' || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') ||
         (u >= 'A' && u <= 'Z');
}

bool IsSpaceByte(char c) {
  return c == ' ' || c == '\t';
}

// A text in the pane's form: UTF-8, every line break (CR LF, CR, LF or a
// paragraph separator) as CR LF.
QByteArray PaneBytes(QString text) {
  // CR LF has to shrink to LF before lone CRs are turned into LF, or one break would become two.
  // "a\r\nb\rc" goes to "a\nb\nc" and ends as "a\r\nb\r\nc".
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QChar('\r'), QChar('\n'));
  text.replace(QChar::ParagraphSeparator, QChar('\n'));
  QByteArray bytes = text.toUtf8();
  bytes.replace("\n", kCrLf);
  return bytes;
}

void ToClipboard(const QByteArray& bytes, QClipboard::Mode mode) {
  // Both names carry the same shared bytes: X11 clients asking for UTF8_STRING
  // are served from "text/plain", others name the charset.
  auto* mime = new QMimeData;
  mime->setData(QStringLiteral("text/plain"), bytes);
  mime->setData(QStringLiteral("text/plain;charset=utf-8"), bytes);
  // The clipboard takes ownership of the mime object, so it must not be deleted here.
  QGuiApplication::clipboard()->setMimeData(mime, mode);
}

}  // namespace

// QFontMetricsF has no default constructor, so metrics_ starts from the current font.
// UpdateMetrics then sets the line height, which must be known before a position is computed, as
// it is used as a divisor.
CodePane::CodePane(QWidget* parent) : QAbstractScrollArea(parent), metrics_(font()) {
  viewport()->setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  horizontalScrollBar()->setSingleStep(20);
  UpdateMetrics();
}

// ---- Text layout ----------------------------------------------------------

int CodePane::LineOf(qsizetype pos) const {
  if (starts_.empty()) return 0;
  const auto it = std::upper_bound(starts_.cbegin(), starts_.cend(), pos);
  return std::max(0, static_cast<int>(it - starts_.cbegin()) - 1);
}

qsizetype CodePane::LineStart(int line) const {
  return starts_.empty() ? 0 : starts_[line];
}

// Offset just before the line's CR LF, so it is a valid caret position and equals LineStart for an
// empty line. The last line has no successor and is measured from the end of the text, which also
// ends in a break.
qsizetype CodePane::LineEnd(int line) const {
  if (starts_.empty()) return 0;
  const qsizetype next = line + 1 < LineCount() ? starts_[line + 1] : text_.size();
  return next - 2;
}

// The last caret position, two bytes short of the array's size unless the pane is empty. Edits
// stay at or before it, which keeps the final line break in place.
qsizetype CodePane::DocumentEnd() const {
  return LineEnd(DisplayLineCount() - 1);
}

QString CodePane::LineText(int line) const {
  if (starts_.empty() || line < 0 || line >= LineCount()) return {};
  const qsizetype start = LineStart(line);
  return QString::fromUtf8(text_.constData() + start, LineEnd(line) - start);
}

// Turns line and column into a byte offset, clamping both to the text. On a line beyond ASCII the
// characters before the column are encoded again to count their bytes: in "aéb" column 2 lies 3
// bytes after the line start.
qsizetype CodePane::OffsetOf(int line, int column) const {
  line = std::clamp(line, 0, DisplayLineCount() - 1);
  const qsizetype start = LineStart(line);
  const qsizetype size = LineEnd(line) - start;
  column = std::max(column, 0);
  if (IsAscii(text_.constData() + start, size)) return start + std::min<qsizetype>(column, size);
  const QString text = LineText(line);
  return start + text.left(column).toUtf8().size();
}

// The reverse of OffsetOf. Only the bytes between line start and pos are looked at, so text beyond
// ASCII further right does not cost a decode; pos has to lie between characters.
int CodePane::ColumnOf(qsizetype pos) const {
  const qsizetype start = LineStart(LineOf(pos));
  const char* bytes = text_.constData() + start;
  const qsizetype size = pos - start;
  if (IsAscii(bytes, size)) return static_cast<int>(size);
  return static_cast<int>(QString::fromUtf8(bytes, size).size());
}

// Measures the whole prefix instead of adding up single characters, so kerning, wide characters
// and fallback fonts are counted as the font lays them out.
qreal CodePane::XOf(const QString& line, int column) const {
  return column <= 0 ? 0.0 : metrics_.horizontalAdvance(line.left(column));
}

// Finds the column boundary nearest to x, with x measured from the start of the line's text. The
// binary search relies on XOf not shrinking as the column grows.
int CodePane::ColumnAt(const QString& line, qreal x) const {
  const int size = static_cast<int>(line.size());
  if (x <= 0 || size == 0) return 0;
  if (XOf(line, size) <= x) return size;
  // The first column whose left edge lies at or beyond x, then the nearer of
  // it and the one before.
  int low = 0;
  int high = size;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (XOf(line, mid) < x) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  // With characters 10 pixels wide and x = 14, the search ends at column 2 (left edge 20). The
  // distance 4 to column 1 is less than the 6 to column 2, so the result is 1; at x = 15 the tie
  // stays at column 2.
  int column = low;
  if (column > 0 && x - XOf(line, column - 1) < XOf(line, column) - x) --column;
  // A column between the two halves of a surrogate pair would split one character, so it moves
  // back in front of the pair.
  if (column > 0 && column < size && line.at(column).isLowSurrogate()) --column;
  return column;
}

// Maps a viewport point to the nearest caret position. Points outside the text are allowed: the
// line is clamped and ColumnAt limits the column, which dragging beyond the edges depends on.
qsizetype CodePane::PositionAt(QPoint point) const {
  const int offset = point.y() - kMargin;
  // Points above the text need rounding down, while integer division rounds toward zero. With a
  // line height of 16, offset -1 gives -((1 + 15) / 16) = -1 and offset -17 gives -2, so the rows
  // above the view count correctly.
  const int row = offset >= 0 ? offset / lineHeight_ : -((-offset + lineHeight_ - 1) / lineHeight_);
  const int line = std::clamp(FirstVisibleLine() + row, 0, DisplayLineCount() - 1);
  const QString text = LineText(line);
  // Undoes the shift that CursorRect and paintEvent apply. All three must use the same margin and
  // scroll value, or clicks land beside the character drawn there.
  const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
  return OffsetOf(line, ColumnAt(text, x));
}

int CodePane::FirstVisibleLine() const {
  return verticalScrollBar()->value();
}

// Counts only rows that fit completely: a height of 100 with lines of 16 gives (100 - 4) / 16 = 6.
// The minimum of 1 keeps page moves and scroll ranges meaningful in a very low pane.
int CodePane::VisibleLineCount() const {
  return std::max(1, (viewport()->height() - kMargin) / lineHeight_);
}

int CodePane::CursorColumn() const {
  return ColumnOf(caret_);
}

// The caret's rectangle in viewport coordinates. It may lie outside the viewport when the line is
// scrolled away.
QRect CodePane::CursorRect(int line, int column) const {
  const QString text = LineText(line);
  const qreal x = kMargin - horizontalScrollBar()->value() + XOf(text, column);
  const int top = kMargin + (line - FirstVisibleLine()) * lineHeight_;
  const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  return {static_cast<int>(std::floor(x)), top, std::max(width, 1), lineHeight_};
}

QRect CodePane::CursorRect() const {
  return CursorRect(CursorLine(), CursorColumn());
}

void CodePane::UpdateMetrics() {
  metrics_ = QFontMetricsF(font());
  const QFontMetrics whole(font());
  // Lines sit on whole pixels, so the height comes from the integer metrics, while widths keep
  // their fractions. The lower limit of 1 protects the divisions by lineHeight_.
  lineHeight_ = std::max(1, whole.height());
  ascent_ = whole.ascent();
  // Widths measured with the former font no longer hold. This must be set before UpdateScrollBars,
  // which asks WidestLine for the new width.
  widthsStale_ = true;
  UpdateScrollBars();
  viewport()->update();
}

// ---- Widest line ------------------------------------------------------------

void CodePane::NoteLineWidth(int line, const char* bytes, qsizetype size) {
  if (IsPlainAscii(bytes, size)) {
    if (size > longestAsciiSize_) {
      longestAsciiSize_ = size;
      longestAscii_ = line;
    }
    return;
  }
  const qreal width = metrics_.horizontalAdvance(QString::fromUtf8(bytes, size));
  if (width > widestOther_) {
    widestOther_ = width;
    widestOtherLine_ = line;
  }
}

// Normally measures a single line, the longest plain one, and compares it with the recorded width
// of the others. Only after widthsStale_ has been set does it scan the whole text, so several
// edits before the next call share one scan.
qreal CodePane::WidestLine() {
  if (widthsStale_) {
    widthsStale_ = false;
    longestAscii_ = -1;
    // Starting at -1 rather than 0 lets even an empty line be recorded, as its size 0 is greater.
    longestAsciiSize_ = -1;
    widestOther_ = 0;
    widestOtherLine_ = -1;
    for (int line = 0; line < LineCount(); ++line) {
      const qsizetype start = LineStart(line);
      NoteLineWidth(line, text_.constData() + start, LineEnd(line) - start);
    }
  }
  qreal width = widestOther_;
  if (longestAscii_ >= 0)
    width = std::max(width, metrics_.horizontalAdvance(LineText(longestAscii_)));
  return width;
}

void CodePane::UpdateScrollBars() {
  // While held, this leaves the bars alone, which spares a measurement for each appended line.
  // Release calls it again once the last hold is gone.
  if (holds_ > 0) return;
  const int rows = VisibleLineCount();
  QScrollBar* vertical = verticalScrollBar();
  // The value is the index of the top line, so the maximum is the line that puts the last one on
  // the bottom row: 100 lines with 6 visible rows give 94. Qt moves a value beyond the new range
  // back into it.
  vertical->setRange(0, std::max(0, DisplayLineCount() - rows));
  vertical->setPageStep(rows);
  vertical->setSingleStep(1);

  const int caretWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  // Leaves room for both margins and for a caret after the last character. A widest line of 200.4
  // pixels with a caret of 1 gives 201 + 8 + 1 = 210.
  const int contentWidth =
      static_cast<int>(std::ceil(WidestLine())) + 2 * kMargin + std::max(caretWidth, 1);
  const int visibleWidth = viewport()->width();
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, std::max(0, contentWidth - visibleWidth));
  horizontal->setPageStep(std::max(1, visibleWidth));
}

// ---- Appending, holding, clearing ---------------------------------------------

void CodePane::AppendLine(std::string_view line) {
  // Once NextProgram has opened a buffer, lines go to the newest one and leave the visible text,
  // its line table and the scroll bars as they are.
  if (!programsAside_.empty()) {
    QByteArray& program = programsAside_.back();
    const auto size = static_cast<qsizetype>(line.size());
    if (IsAscii(line.data(), size) && line.find_first_of("\r\n") == std::string_view::npos) {
      program.append(line.data(), size);
    } else {
      program.append(PaneBytes(QString::fromUtf8(line.data(), size)));
    }
    // One final break is added after the converted text too, so the buffers have the same form as
    // text_, with a break after the last line.
    program.append(kCrLf, 2);
    return;
  }
  // Adds one line that must hold no break itself. The start is taken before the bytes are added,
  // so the line table stays sorted and in step with the text.
  const auto append = [this](const char* bytes, qsizetype size) {
    const int index = LineCount();
    // QByteArray grows by copying into a new block, which for a run of
    // hundreds of megabytes holds the text twice for a moment; reserve()
    // reallocates, and the C library moves a block that large without
    // copying it.
    const qsizetype needed = text_.size() + size + 2;
    if (needed > text_.capacity()) {
      // Growing by half keeps the number of reallocations small over many appends. The needed size
      // wins when a single line is larger than that.
      text_.reserve(std::max(needed, text_.capacity() + text_.capacity() / 2));
    }
    starts_.push_back(text_.size());
    text_.append(bytes, size);
    text_.append(kCrLf, 2);
    NoteLineWidth(index, bytes, size);
  };
  const auto size = static_cast<qsizetype>(line.size());
  const bool plain =
      IsAscii(line.data(), size) && line.find_first_of("\r\n") == std::string_view::npos;
  if (plain) {
    append(line.data(), size);
  } else {
    // Broken UTF-8 becomes replacement characters, line breaks end lines.
    const QByteArray bytes = PaneBytes(QString::fromUtf8(line.data(), size));
    // Cuts the converted text at its breaks. "a\nb" becomes two lines, and "a\n" becomes "a" and
    // an empty line, because the rest after the last break is appended even if it has no bytes.
    qsizetype from = 0;
    for (;;) {
      const qsizetype end = bytes.indexOf(kCrLf, from);
      if (end < 0) break;
      append(bytes.constData() + from, end - from);
      from = end + 2;
    }
    append(bytes.constData() + from, bytes.size() - from);
  }
  // A held pane is not looked at; the scroll bars follow on release.
  if (holds_ > 0) return;
  // The bars' range still is that of the text before this line, so a pane
  // that showed its last line goes on showing it.
  const bool atBottom = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
  UpdateScrollBars();
  if (atBottom) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  viewport()->update();
}

// Starts a further buffer only when something came before. The first program therefore lands in
// the pane itself, and calling this on an empty pane has no effect.
void CodePane::NextProgram() {
  if (!text_.isEmpty() || !programsAside_.empty()) programsAside_.emplace_back();
}

// Returns views, not copies: first the visible text with any edits made to it, then the buffers in
// the order they were started. They stay valid only until the text or the buffers change or the
// pane goes away.
std::vector<std::string_view> CodePane::Programs() const {
  std::vector<std::string_view> programs;
  programs.emplace_back(text_.constData(), static_cast<std::size_t>(text_.size()));
  for (const QByteArray& program : programsAside_) {
    programs.emplace_back(program.constData(), static_cast<std::size_t>(program.size()));
  }
  return programs;
}

// Holds are counted, so nested pairs work: only the first one turns painting off and only the last
// Release turns it on again.
void CodePane::Hold() {
  if (holds_++ == 0) setUpdatesEnabled(false);
}

void CodePane::Release() {
  // A Release without a matching Hold is ignored; a negative count would make the next Hold leave
  // painting on.
  if (holds_ == 0) return;
  if (--holds_ == 0) {
    setUpdatesEnabled(true);
    UpdateScrollBars();
    viewport()->update();
  }
}

// Resets everything that refers to offsets or lines of the former text, including the undo
// history, whose steps would otherwise be applied at meaningless places. The hold count stays, so
// clearing inside a Hold does not end it.
void CodePane::ClearText() {
  text_ = QByteArray();
  starts_.clear();
  programsAside_.clear();
  anchor_ = caret_ = 0;
  preferredX_ = -1;
  longestAscii_ = -1;
  longestAsciiSize_ = -1;
  widestOther_ = 0;
  widestOtherLine_ = -1;
  // The values just set describe an empty text exactly, so no scan is due.
  widthsStale_ = false;
  undo_.clear();
  redo_.clear();
  typingMerges_ = false;
  dragging_ = false;
  dragScroll_.stop();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
}

// ---- Selection and clipboard --------------------------------------------------

void CodePane::SelectAll() {
  anchor_ = 0;
  caret_ = DocumentEnd();
  preferredX_ = -1;
  typingMerges_ = false;
  UpdateCaret();
}

// Copies the stored bytes with the final line break and shares them instead of building a second
// copy, which matters for large texts.
void CodePane::CopyAll() {
  SelectAll();
  ToClipboard(text_, QClipboard::Clipboard);
}

void CodePane::Copy() {
  if (!HasSelection()) return;
  const qsizetype from = SelectionStart();
  const qsizetype to = SelectionEnd();
  // A selection from start to document end covers all but the last line break. It is treated as
  // the whole text, so the copy shares the stored bytes and ends in a break, as CopyAll does; a
  // smaller selection is copied out exactly.
  if (from == 0 && to == DocumentEnd()) {
    ToClipboard(text_, QClipboard::Clipboard);
  } else {
    ToClipboard(text_.mid(from, to - from), QClipboard::Clipboard);
  }
}

// Offers the selection for pasting with the middle button on platforms that have such a selection,
// as X11 does. Dragging calls this on release and not for each movement, which avoids copying the
// text again and again.
void CodePane::SetPrimarySelection() {
  if (!HasSelection() || !QGuiApplication::clipboard()->supportsSelection()) return;
  const qsizetype from = SelectionStart();
  const qsizetype to = SelectionEnd();
  ToClipboard(from == 0 && to == DocumentEnd() ? text_ : text_.mid(from, to - from),
              QClipboard::Selection);
}

// Gives the text with LF breaks and without the break after the last line, so a single line "abc"
// comes back as just "abc".
QString CodePane::PlainText() const {
  if (starts_.empty()) return {};
  return QString::fromUtf8(text_.constData(), DocumentEnd())
      .replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

QString CodePane::SelectedText() const {
  const qsizetype from = SelectionStart();
  return QString::fromUtf8(text_.constData() + from, SelectionEnd() - from)
      .replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// ---- Caret ---------------------------------------------------------------------

void CodePane::SetCaret(qsizetype pos, bool select) {
  caret_ = pos;
  if (!select) anchor_ = pos;
  preferredX_ = -1;
  typingMerges_ = false;
  UpdateCaret();
}

void CodePane::SetCursor(int line, int column, bool select) {
  SetCaret(OffsetOf(line, column), select);
  EnsureCaretVisible();
}

void CodePane::UpdateCaret() {
  RestartBlink();
  viewport()->update();
}

void CodePane::RestartBlink() {
  // Starts a new blink phase with the caret shown, so it remains visible while it is being moved.
  caretShown_ = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  // The flash time covers one shown and one hidden phase, so 1000 ms means a toggle every 500 ms.
  // A value below 2 would give an interval of 0, and the caret then stays on without a timer.
  if (hasFocus() && flash >= 2) {
    blink_.start(flash / 2, this);
  } else {
    blink_.stop();
  }
}

// Computes where a move would lead without changing anything, so the deletion keys use it too. pos
// must lie between characters and not inside a CR LF. Vertical moves read preferredX_, which
// MoveCaret sets beforehand.
qsizetype CodePane::Moved(qsizetype pos, Move move) const {
  const int line = LineOf(pos);
  const qsizetype start = LineStart(line);
  const qsizetype end = LineEnd(line);
  const char* bytes = text_.constData();
  const int last = DisplayLineCount() - 1;
  // Going up from the first line leads to the start of the text and going down from the last one
  // to its end. Otherwise the target column is the one nearest to the remembered x, so short lines
  // in between do not shift the caret for good.
  const auto vertical = [&](int target) {
    if (target < 0) return qsizetype{0};
    if (target > last) return DocumentEnd();
    return OffsetOf(target, ColumnAt(LineText(target), preferredX_));
  };
  switch (move) {
    case Move::NextChar:
      // Crosses CR and LF in one step, so the caret never rests between them and deleting at a
      // line end removes the whole break.
      if (pos == end) return line < last ? LineStart(line + 1) : pos;
      ++pos;
      while (pos < end && IsContinuationByte(bytes[pos])) ++pos;
      return pos;
    case Move::PreviousChar:
      if (pos == start) return line > 0 ? LineEnd(line - 1) : pos;
      --pos;
      while (pos > start && IsContinuationByte(bytes[pos])) --pos;
      return pos;
    // Skips the run of word or punctuation bytes at the caret, then the blanks behind it. From the
    // start of "foo  bar" this leads to offset 5. At a line end it only crosses the break.
    case Move::NextWord:
      if (pos == end) return Moved(pos, Move::NextChar);
      if (IsWordByte(bytes[pos])) {
        while (pos < end && IsWordByte(bytes[pos])) ++pos;
      } else if (!IsSpaceByte(bytes[pos])) {
        while (pos < end && !IsWordByte(bytes[pos]) && !IsSpaceByte(bytes[pos])) ++pos;
      }
      while (pos < end && IsSpaceByte(bytes[pos])) ++pos;
      return pos;
    // Mirrors NextWord: first the blanks to the left, then one run of word or punctuation bytes.
    // From offset 5 in "foo  bar" it leads back to 0.
    case Move::PreviousWord:
      if (pos == start) return Moved(pos, Move::PreviousChar);
      while (pos > start && IsSpaceByte(bytes[pos - 1])) --pos;
      if (pos > start && IsWordByte(bytes[pos - 1])) {
        while (pos > start && IsWordByte(bytes[pos - 1])) --pos;
      } else {
        while (pos > start && !IsWordByte(bytes[pos - 1]) && !IsSpaceByte(bytes[pos - 1])) --pos;
      }
      return pos;
    case Move::NextLine:
      return vertical(line + 1);
    case Move::PreviousLine:
      return vertical(line - 1);
    case Move::NextPage:
      // Clamping to the last line keeps the target inside the text, so a page move near the end
      // keeps its x instead of jumping to the document end.
      return vertical(std::min(line + VisibleLineCount(), last));
    case Move::PreviousPage:
      return vertical(std::max(line - VisibleLineCount(), 0));
    case Move::LineStart:
      return start;
    case Move::LineEnd:
      return end;
    case Move::DocumentStart:
      return 0;
    case Move::DocumentEnd:
      return DocumentEnd();
  }
  return pos;
}

void CodePane::MoveCaret(Move move, bool select) {
  if (!select && HasSelection() && (move == Move::NextChar || move == Move::PreviousChar)) {
    // An arrow without Shift first collapses the selection to its side.
    SetCaret(move == Move::NextChar ? SelectionEnd() : SelectionStart(), false);
    EnsureCaretVisible();
    return;
  }
  const bool vertical = move == Move::NextLine || move == Move::PreviousLine ||
                        move == Move::NextPage || move == Move::PreviousPage;
  if (vertical && preferredX_ < 0) preferredX_ = XOf(LineText(CursorLine()), CursorColumn());
  // SetCaret clears preferredX_, so it is saved here and put back for vertical moves. A run of
  // them then keeps the x of the first one.
  const qreal x = preferredX_;
  const qsizetype pos = Moved(caret_, move);
  if (move == Move::NextPage || move == Move::PreviousPage) {
    const int rows = VisibleLineCount();
    QScrollBar* bar = verticalScrollBar();
    // The view moves by as many rows as the caret, so the caret keeps its row on the screen unless
    // an end of the text is reached.
    bar->setValue(bar->value() + (move == Move::NextPage ? rows : -rows));
  }
  SetCaret(pos, select);
  if (vertical) preferredX_ = x;
  EnsureCaretVisible();
  if (select) SetPrimarySelection();
}

void CodePane::EnsureCaretVisible() {
  const int line = CursorLine();
  const int rows = VisibleLineCount();
  QScrollBar* vertical = verticalScrollBar();
  if (line < vertical->value()) {
    vertical->setValue(line);
  } else if (line >= vertical->value() + rows) {
    vertical->setValue(line - rows + 1);
  }
  const int x = static_cast<int>(std::ceil(XOf(LineText(line), CursorColumn()))) + kMargin;
  const int width = viewport()->width();
  QScrollBar* horizontal = horizontalScrollBar();
  if (x - kMargin < horizontal->value()) {
    horizontal->setValue(x - kMargin);
  } else if (x + kMargin > horizontal->value() + width) {
    horizontal->setValue(x + kMargin - width);
  }
}

// For a position inside a line, the byte there sets the kind (word, blank or punctuation), and the
// selection grows both ways over bytes of that kind without leaving the line. In "a == b" offset 2
// selects "==". The caret ends on the right side.
void CodePane::SelectWordAt(qsizetype pos) {
  const int line = LineOf(pos);
  const qsizetype start = LineStart(line);
  const qsizetype end = LineEnd(line);
  const char* bytes = text_.constData();
  qsizetype from = pos;
  qsizetype to = pos;
  const auto sameKind = [&](char c) {
    if (pos < end && IsWordByte(bytes[pos])) return IsWordByte(c);
    if (pos < end && IsSpaceByte(bytes[pos])) return IsSpaceByte(c);
    return !IsWordByte(c) && !IsSpaceByte(c);
  };
  if (pos == end && pos > start) from = to = pos - 1;  // a click past the end takes the last word
  while (from > start && sameKind(bytes[from - 1])) --from;
  while (to < end && sameKind(bytes[to])) ++to;
  while (from > start && IsContinuationByte(bytes[from])) --from;
  anchor_ = from;
  caret_ = to;
  preferredX_ = -1;
  typingMerges_ = false;
  UpdateCaret();
}

// ---- Editing --------------------------------------------------------------------

void CodePane::ApplyReplace(qsizetype from, qsizetype to, const QByteArray& bytes) {
  if (starts_.empty()) {
    if (bytes.isEmpty()) return;
    // An empty pane has neither a line nor a final break, so both are created here. "a\r\nb" is
    // stored with a break after b and gets the starts 0 and 3.
    text_ = bytes + kCrLf;
    starts_.push_back(0);
    for (qsizetype at = bytes.indexOf(kCrLf); at >= 0; at = bytes.indexOf(kCrLf, at + 2)) {
      starts_.push_back(at + 2);
    }
    widthsStale_ = true;
    return;
  }
  // These line numbers belong to the text before the change and have to be taken before starts_ is
  // altered. The records they are compared with use the same old numbering.
  const int firstLine = LineOf(from);
  const int lastLine = LineOf(to);
  const auto touches = [&](int line) { return line >= firstLine && line <= lastLine; };
  const bool touchesWidest = touches(longestAscii_) || touches(widestOtherLine_);

  text_.replace(from, to - from, bytes);
  // Line starts within (from, to] went with the removed text; later ones move.
  const qsizetype delta = bytes.size() - (to - from);
  // Turns the affected starts into an index range. In "ab\r\ncd\r\n" with starts 0 and 4, removing
  // bytes 2 to 4 gives begin 1 and end 2, so the second start goes and the lines join.
  const auto begin = std::upper_bound(starts_.cbegin(), starts_.cend(), from) - starts_.cbegin();
  const auto end = std::upper_bound(starts_.cbegin(), starts_.cend(), to) - starts_.cbegin();
  QList<qsizetype> added;
  for (qsizetype at = bytes.indexOf(kCrLf); at >= 0; at = bytes.indexOf(kCrLf, at + 2)) {
    added.append(from + at + 2);
  }
  // Shifting comes before erasing because end is an index into the old table. A break inserted at
  // offset 1 of "ab\r\ncd\r\n" moves start 4 to 6, then 3 is inserted, leaving 0, 3 and 6.
  for (auto it = starts_.begin() + end; it != starts_.end(); ++it) *it += delta;
  starts_.erase(starts_.begin() + begin, starts_.begin() + end);
  starts_.insert(starts_.begin() + begin, added.cbegin(), added.cend());
  if (text_.size() == 2) {
    // Nothing left but the last line break: the pane is empty again.
    text_ = QByteArray();
    starts_.clear();
  }

  // Inserting without a break or a removal only lengthens the line, so the records can still be
  // raised by NoteLineWidth. Any other change to a recorded line may shrink it and leave a
  // different line as the widest, which only a new scan can find.
  const bool onlyGrew = to == from && added.isEmpty();
  if (touchesWidest && !onlyGrew) {
    widthsStale_ = true;
    return;
  }
  if (widthsStale_) return;
  // Lines below the change were renumbered. The recorded line numbers follow, or WidestLine would
  // measure another line.
  const auto lineDelta = static_cast<int>(added.size() - (end - begin));
  if (longestAscii_ > lastLine) longestAscii_ += lineDelta;
  if (widestOtherLine_ > lastLine) widestOtherLine_ += lineDelta;
  for (int line = firstLine; line <= firstLine + static_cast<int>(added.size()); ++line) {
    if (line >= LineCount()) break;
    const qsizetype start = LineStart(line);
    NoteLineWidth(line, text_.constData() + start, LineEnd(line) - start);
  }
}

// The entry for new edits: records the step, drops the redo steps, which no longer fit the text,
// and puts the caret behind the inserted bytes. A call that changes nothing, such as Delete at the
// end of the text, returns early and leaves no undo step.
void CodePane::Replace(qsizetype from, qsizetype to, const QByteArray& bytes, bool mergeTyping) {
  if (from == to && bytes.isEmpty()) return;
  // Typing joins the last step only if it continues exactly where that one ended: after "ab"
  // inserted at 10, the next character must come at 12. Caret moves clear typingMerges_, so typing
  // after one starts a new step even at the same place.
  const bool merges = mergeTyping && typingMerges_ && !undo_.empty() && from == to &&
                      undo_.back().at + undo_.back().inserted.size() == from;
  if (merges) {
    undo_.back().inserted.append(bytes);
  } else {
    // Has to be recorded before ApplyReplace, while the removed bytes and the former anchor and
    // caret are still there. A merged step keeps the state from before its first character, so one
    // undo restores that.
    undo_.push_back({from, text_.mid(from, to - from), bytes, anchor_, caret_});
  }
  redo_.clear();
  ApplyReplace(from, to, bytes);
  caret_ = anchor_ = std::min(from + bytes.size(), DocumentEnd());
  preferredX_ = -1;
  typingMerges_ = mergeTyping;
  AfterEdit();
}

void CodePane::AfterEdit() {
  // The ranges come first because the scroll bars would otherwise cut off the value needed to show
  // a caret on a new last line or at the end of a longer one.
  UpdateScrollBars();
  EnsureCaretVisible();
  UpdateCaret();
}

void CodePane::InsertTyped(const QString& text, bool mergeTyping) {
  Replace(SelectionStart(), SelectionEnd(), PaneBytes(text), mergeTyping);
}

void CodePane::DeleteSelection() {
  Replace(SelectionStart(), SelectionEnd(), {});
}

void CodePane::Cut() {
  if (!HasSelection()) return;
  Copy();
  DeleteSelection();
}

void CodePane::Paste() {
  const QString text = QGuiApplication::clipboard()->text();
  if (!text.isEmpty()) InsertTyped(text);
}

// Puts the removed bytes back in place of the inserted ones and restores the selection from before
// the edit. It calls ApplyReplace directly, since Replace would record a new step and empty redo_.
void CodePane::Undo() {
  if (undo_.empty()) return;
  Edit edit = std::move(undo_.back());
  undo_.pop_back();
  ApplyReplace(edit.at, edit.at + edit.inserted.size(), edit.removed);
  anchor_ = std::min(edit.anchorBefore, DocumentEnd());
  caret_ = std::min(edit.caretBefore, DocumentEnd());
  redo_.push_back(std::move(edit));
  preferredX_ = -1;
  typingMerges_ = false;
  AfterEdit();
}

// Applies the step forward again and moves it back to undo_. The caret goes behind the inserted
// bytes, where Replace had left it.
void CodePane::Redo() {
  if (redo_.empty()) return;
  Edit edit = std::move(redo_.back());
  redo_.pop_back();
  ApplyReplace(edit.at, edit.at + edit.removed.size(), edit.inserted);
  caret_ = anchor_ = std::min(edit.at + edit.inserted.size(), DocumentEnd());
  undo_.push_back(std::move(edit));
  preferredX_ = -1;
  typingMerges_ = false;
  AfterEdit();
}

// ---- Keyboard -----------------------------------------------------------------------

namespace {

struct Navigation {
  QKeySequence::StandardKey key;
  // Holds a CodePane::Move as a number; HandleKey casts it back.
  int move;
  bool select;
};

// Tells text to insert from command keys. Control characters are not printable, so Tab, for one,
// does not count as typed text here.
bool IsTypedText(const QKeyEvent* event) {
  const QString text = event->text();
  if (text.isEmpty()) return false;
  const Qt::KeyboardModifiers mods = event->modifiers();
  // Ctrl combinations are commands, unless Alt comes with them (AltGr).
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) return false;
  if (mods & Qt::MetaModifier) return false;
  return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); });
}

}  // namespace

// Returns whether the key was used; keyPressEvent passes the others to the base class. Order
// matters: typed text is tested last, after all the commands.
bool CodePane::HandleKey(QKeyEvent* event) {
  using K = QKeySequence;
  static const Navigation kNavigation[] = {
      {K::MoveToNextChar, static_cast<int>(Move::NextChar), false},
      {K::SelectNextChar, static_cast<int>(Move::NextChar), true},
      {K::MoveToPreviousChar, static_cast<int>(Move::PreviousChar), false},
      {K::SelectPreviousChar, static_cast<int>(Move::PreviousChar), true},
      {K::MoveToNextWord, static_cast<int>(Move::NextWord), false},
      {K::SelectNextWord, static_cast<int>(Move::NextWord), true},
      {K::MoveToPreviousWord, static_cast<int>(Move::PreviousWord), false},
      {K::SelectPreviousWord, static_cast<int>(Move::PreviousWord), true},
      {K::MoveToNextLine, static_cast<int>(Move::NextLine), false},
      {K::SelectNextLine, static_cast<int>(Move::NextLine), true},
      {K::MoveToPreviousLine, static_cast<int>(Move::PreviousLine), false},
      {K::SelectPreviousLine, static_cast<int>(Move::PreviousLine), true},
      {K::MoveToNextPage, static_cast<int>(Move::NextPage), false},
      {K::SelectNextPage, static_cast<int>(Move::NextPage), true},
      {K::MoveToPreviousPage, static_cast<int>(Move::PreviousPage), false},
      {K::SelectPreviousPage, static_cast<int>(Move::PreviousPage), true},
      {K::MoveToStartOfLine, static_cast<int>(Move::LineStart), false},
      {K::SelectStartOfLine, static_cast<int>(Move::LineStart), true},
      {K::MoveToEndOfLine, static_cast<int>(Move::LineEnd), false},
      {K::SelectEndOfLine, static_cast<int>(Move::LineEnd), true},
      {K::MoveToStartOfDocument, static_cast<int>(Move::DocumentStart), false},
      {K::SelectStartOfDocument, static_cast<int>(Move::DocumentStart), true},
      {K::MoveToEndOfDocument, static_cast<int>(Move::DocumentEnd), false},
      {K::SelectEndOfDocument, static_cast<int>(Move::DocumentEnd), true},
  };
  for (const Navigation& nav : kNavigation) {
    // matches() compares with the platform's own bindings, so the table names actions and not key
    // combinations.
    if (event->matches(nav.key)) {
      MoveCaret(static_cast<Move>(nav.move), nav.select);
      return true;
    }
  }
  if (event->matches(K::SelectAll)) {
    SelectAll();
    SetPrimarySelection();
  } else if (event->matches(K::Copy)) {
    Copy();
  } else if (event->matches(K::Cut)) {
    Cut();
  } else if (event->matches(K::Paste)) {
    Paste();
  } else if (event->matches(K::Undo)) {
    Undo();
  } else if (event->matches(K::Redo)) {
    Redo();
  } else if (event->matches(K::Delete)) {
    if (HasSelection()) {
      DeleteSelection();
    } else {
      // At a line end the next character is the line break, so this joins the following line to
      // the current one.
      Replace(caret_, Moved(caret_, Move::NextChar), {});
    }
  } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
    if (HasSelection()) {
      DeleteSelection();
    } else {
      Replace(Moved(caret_, Move::PreviousChar), caret_, {});
    }
  } else if (event->matches(K::DeleteStartOfWord)) {
    if (HasSelection()) {
      DeleteSelection();
    } else {
      Replace(Moved(caret_, Move::PreviousWord), caret_, {});
    }
  } else if (event->matches(K::DeleteEndOfWord)) {
    if (HasSelection()) {
      DeleteSelection();
    } else {
      Replace(caret_, Moved(caret_, Move::NextWord), {});
    }
  } else if (event->matches(K::InsertParagraphSeparator) ||
             event->matches(K::InsertLineSeparator)) {
    InsertTyped(QStringLiteral("\n"));
  } else if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
             event->modifiers() == Qt::ControlModifier) {
    // Ctrl+Up and Ctrl+Down scroll by a line and leave the caret.
    verticalScrollBar()->triggerAction(event->key() == Qt::Key_Up
                                           ? QAbstractSlider::SliderSingleStepSub
                                           : QAbstractSlider::SliderSingleStepAdd);
  } else if (IsTypedText(event)) {
    InsertTyped(event->text(), true);
  } else {
    return false;
  }
  return true;
}

// Names the keys the pane claims ahead of window shortcuts. Keys handled by HandleKey but not
// listed here, such as plain arrows, still work as long as no shortcut takes them.
bool CodePane::IsEditingKey(QKeyEvent* event) const {
  using K = QKeySequence;
  for (K::StandardKey key :
       {K::SelectAll, K::Copy, K::Cut, K::Paste, K::Undo, K::Redo, K::Delete, K::DeleteStartOfWord,
        K::DeleteEndOfWord, K::MoveToStartOfDocument, K::MoveToEndOfDocument,
        K::SelectStartOfDocument, K::SelectEndOfDocument, K::MoveToNextWord, K::MoveToPreviousWord,
        K::SelectNextWord, K::SelectPreviousWord}) {
    if (event->matches(key)) return true;
  }
  return IsTypedText(event);
}

bool CodePane::event(QEvent* event) {
  // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it makes the key
  // arrive as a normal key press, which HandleKey then processes.
  if (event->type() == QEvent::ShortcutOverride && IsEditingKey(static_cast<QKeyEvent*>(event))) {
    // The pane's own keys win over any shortcut of the window.
    event->accept();
    return true;
  }
  return QAbstractScrollArea::event(event);
}

void CodePane::keyPressEvent(QKeyEvent* event) {
  if (HandleKey(event)) {
    event->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void CodePane::inputMethodEvent(QInputMethodEvent* event) {
  // Only committed text enters the document, and it merges into undo steps like typed characters.
  if (!event->commitString().isEmpty()) InsertTyped(event->commitString(), true);
  event->accept();
}

QVariant CodePane::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
      // CursorRect is relative to the viewport, while the input method expects widget coordinates,
      // so the viewport's position is added.
      return CursorRect().translated(viewport()->pos());
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      return CursorColumn();
    case Qt::ImAnchorPosition:
      // The surrounding text is only the caret's line, so an anchor on another line has no column
      // in it. The caret's column is reported instead, which means no selection within the line.
      return LineOf(anchor_) == CursorLine() ? ColumnOf(anchor_) : CursorColumn();
    case Qt::ImSurroundingText:
      return LineText(CursorLine());
    case Qt::ImCurrentSelection:
      return SelectedText();
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// ---- Mouse ------------------------------------------------------------------------

void CodePane::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  const auto interval =
      static_cast<qint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  // Qt reports the second press as a double click and the third as a plain press. The third counts
  // as a triple click when it comes soon enough after the double click and close enough to it; -1
  // means that no double click is pending.
  const bool tripleClick = lastDoubleClick_ >= 0 &&
                           static_cast<qint64>(event->timestamp()) - lastDoubleClick_ < interval &&
                           (point - doubleClickPoint_).manhattanLength() <
                               QGuiApplication::styleHints()->startDragDistance();
  // Cleared on any left press, so a double click leads to at most one triple click.
  lastDoubleClick_ = -1;
  if (tripleClick) {
    const int line = LineOf(PositionAt(point));
    // Selects the line without its break, and returns before dragging_ is set, so moving the mouse
    // afterwards does not alter the selection.
    anchor_ = LineStart(line);
    caret_ = LineEnd(line);
    preferredX_ = -1;
    typingMerges_ = false;
    UpdateCaret();
    SetPrimarySelection();
    return;
  }
  SetCaret(PositionAt(point), (event->modifiers() & Qt::ShiftModifier) != 0);
  dragging_ = true;
  // Kept for timerEvent, which extends the selection from this point when no mouse events arrive.
  dragPoint_ = point;
  event->accept();
}

void CodePane::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  dragPoint_ = event->position().toPoint();
  SetCaret(PositionAt(dragPoint_), true);
  // Outside the text the selection goes on growing as the view scrolls.
  if (viewport()->rect().contains(dragPoint_)) {
    dragScroll_.stop();
  } else if (!dragScroll_.isActive()) {
    dragScroll_.start(50, this);
  }
}

void CodePane::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragging_) {
    dragging_ = false;
    dragScroll_.stop();
    SetPrimarySelection();
    return;
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (event->button() == Qt::MiddleButton && clipboard->supportsSelection()) {
    const QString text = clipboard->text(QClipboard::Selection);
    if (!text.isEmpty()) {
      // The caret is set first without a selection, so the text is inserted at the pointer and
      // replaces nothing.
      SetCaret(PositionAt(event->position().toPoint()), false);
      InsertTyped(text);
    }
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void CodePane::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseDoubleClickEvent(event);
    return;
  }
  // Movement before the button is released would otherwise shrink the word selection to a plain
  // drag.
  dragging_ = false;
  SelectWordAt(PositionAt(event->position().toPoint()));
  SetPrimarySelection();
  lastDoubleClick_ = static_cast<qint64>(event->timestamp());
  doubleClickPoint_ = event->position().toPoint();
}

void CodePane::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  const auto add = [&](const QString& text, QKeySequence::StandardKey key, bool enabled,
                       void (CodePane::*slot)()) {
    QAction* action = menu.addAction(text, this, slot);
    // The shortcuts are shown as a hint beside the entries; the keys themselves are handled by
    // HandleKey.
    action->setShortcut(QKeySequence(key));
    action->setEnabled(enabled);
  };
  const bool hasText = !text_.isEmpty();
  add(tr("&Undo"), QKeySequence::Undo, !undo_.empty(), &CodePane::Undo);
  add(tr("&Redo"), QKeySequence::Redo, !redo_.empty(), &CodePane::Redo);
  menu.addSeparator();
  add(tr("Cu&t"), QKeySequence::Cut, HasSelection(), &CodePane::Cut);
  add(tr("&Copy"), QKeySequence::Copy, HasSelection(), &CodePane::Copy);
  const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
  // mimeData() may return null, so this is checked before asking for text.
  add(tr("&Paste"), QKeySequence::Paste, clipboard != nullptr && clipboard->hasText(),
      &CodePane::Paste);
  add(tr("Delete"), QKeySequence::Delete, HasSelection(), &CodePane::DeleteSelection);
  menu.addSeparator();
  add(tr("Select All"), QKeySequence::SelectAll, hasText, &CodePane::SelectAll);
  menu.exec(event->globalPos());
}

// ---- Focus, timers, geometry -----------------------------------------------------------

void CodePane::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  UpdateCaret();
}

void CodePane::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  blink_.stop();
  viewport()->update();
}

void CodePane::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blink_.timerId()) {
    caretShown_ = !caretShown_;
    // Only the caret's own rectangle is repainted, so blinking does not redraw the text.
    viewport()->update(CursorRect());
  } else if (event->timerId() == dragScroll_.timerId()) {
    // Covers a tick that comes after the drag has ended.
    if (!dragging_) {
      dragScroll_.stop();
      return;
    }
    const QRect area = viewport()->rect();
    if (dragPoint_.y() < area.top())
      verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (dragPoint_.y() > area.bottom())
      verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (dragPoint_.x() < area.left())
      horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (dragPoint_.x() > area.right())
      horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // The same pointer position now lies over other text, so the caret is set again after
    // scrolling and the selection grows while the mouse rests.
    SetCaret(PositionAt(dragPoint_), true);
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

void CodePane::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The number of full rows and the visible width both depend on the viewport's size, and with
  // them both ranges.
  UpdateScrollBars();
}

void CodePane::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateMetrics();
}

void CodePane::scrollContentsBy(int, int) {
  // Positions are worked out from the scroll bar values while painting, so a repaint is all that
  // scrolling needs.
  viewport()->update();
}

// ---- Painting ------------------------------------------------------------------------------

void CodePane::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  const QPalette& colours = palette();
  const int first = FirstVisibleLine();
  const int count = DisplayLineCount();
  // Scrolling to the right moves the text to the left, by the same shift CursorRect uses.
  const qreal left = kMargin - horizontalScrollBar()->value();
  const qsizetype selectionFrom = SelectionStart();
  const qsizetype selectionTo = SelectionEnd();
  const qreal breakWidth = metrics_.horizontalAdvance(QChar(' '));

  for (int line = first; line < count; ++line) {
    const int top = kMargin + (line - first) * lineHeight_;
    // Lines below the area to repaint end the loop and those above are skipped, so the cost
    // depends on what is visible and not on the length of the text.
    if (top > area.bottom()) break;
    if (top + lineHeight_ <= area.top()) continue;
    const QString text = LineText(line);
    const QPointF baseline(left, top + ascent_);
    painter.setPen(colours.color(QPalette::Text));
    painter.drawText(baseline, text);

    const qsizetype start = LineStart(line);
    const qsizetype end = LineEnd(line);
    if (selectionFrom >= selectionTo || selectionTo < start || selectionFrom > end) continue;
    // A selection that reaches past the line's end includes its break. It is shown as a strip one
    // space wide, which also makes selected empty lines visible.
    const bool breakSelected = selectionTo > end;
    if (selectionTo == start && !breakSelected) continue;
    // Cuts the selection to this line. For "ab\r\ncd" with bytes 1 to 5 selected, the first line
    // shows "b" and the break strip, the second, starting at 4, shows "c".
    const qreal x0 = left + XOf(text, ColumnOf(std::max(selectionFrom, start)));
    qreal x1 = left + XOf(text, ColumnOf(std::min(selectionTo, end)));
    if (breakSelected) x1 += breakWidth;
    if (x1 <= x0) continue;
    const QRectF band(x0, top, x1 - x0, lineHeight_);
    // The band covers the text already drawn, and the whole line is then drawn again in the
    // highlight colour, clipped to the band. Drawing the full line and not a piece keeps the
    // glyphs exactly where they were.
    painter.fillRect(band, colours.brush(QPalette::Highlight));
    painter.save();
    painter.setClipRect(band);
    painter.setPen(colours.color(QPalette::HighlightedText));
    painter.drawText(baseline, text);
    painter.restore();
  }

  // Drawn last so that the highlight band does not cover it, and only in the shown phase of the
  // blinking while the pane has the focus.
  if (hasFocus() && caretShown_) {
    const QRect caret = CursorRect();
    if (caret.intersects(area)) painter.fillRect(caret, colours.color(QPalette::Text));
  }
}
