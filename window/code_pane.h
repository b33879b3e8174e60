#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArray>
#include <QFontMetricsF>
#include <QList>
#include <QString>
#include <algorithm>
#include <deque>
#include <string_view>
#include <vector>

// The code pane.  A run writes hundreds of thousands of lines into it, and a
// text document costs tens of microseconds and hundreds of bytes a line, so
// the pane keeps the text once, in the form the clipboard takes (UTF-8, CR LF
// after every line, the last one too), with an index of where each line
// starts.  Painting decodes only the lines in view; appending a line costs
// the line's bytes, and the text grows in place, never copied to a larger
// block; copying the whole text hands the clipboard the pane's own buffer,
// shared rather than copied.
//
// Positions are byte offsets into that text, always at a character boundary
// and never inside or after a line's CR LF.  The caret and the selection are
// two such positions.  Typing edits the same buffer.  Tab is not typed: it
// moves the focus on, as in every other control.
class CodePane : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit CodePane(QWidget* parent = nullptr);

  // Appends one line; the text gains the line and CR LF.  Line breaks inside
  // the line start new lines, as in any text pane.
  void AppendLine(std::string_view line);

  // Counted suspensions of redrawing; the last release shows what was held.
  void Hold();
  void Release();
  int HoldCount() const { return holds_; }

  // Empties the pane (undo history included); a held pane stays held.
  void ClearText();

  // A run that makes several programs writes them one after the other: the
  // lines appended from now on make the next one.  Only the first is shown
  // and copied, since programs back to back define everything twice and no
  // compiler takes them; the later ones are kept aside, as appended, for a
  // save of them all.
  void NextProgram();
  // The pane's programs, first to last, as the clipboard takes them: the
  // pane's text (as edited), then those kept aside.
  std::vector<std::string_view> Programs() const;

  // Selects the whole text; the caret goes to the end of the last line.
  void SelectAll();
  // Selects the whole text (it stays selected) and puts it on the clipboard
  // as it is kept, CR LF after every line, the last one too.
  void CopyAll();
  // Puts the selection on the clipboard.  The whole text goes as it is kept,
  // CR LF after every line, the last one too, without being copied; a part
  // goes with CR LF between its lines.  Without a selection nothing happens.
  void Copy();
  void Cut();
  void Paste();
  void Undo();
  void Redo();

  // The text as the clipboard takes it.
  const QByteArray& Text() const { return text_; }
  // The lines joined by '\n', without a line break after the last.
  QString PlainText() const;
  // The selected text, '\n' between its lines.
  QString SelectedText() const;
  bool HasSelection() const { return anchor_ != caret_; }

  int LineCount() const { return static_cast<int>(starts_.size()); }
  QString LineText(int line) const;
  int CursorLine() const { return LineOf(caret_); }
  int CursorColumn() const;  // in UTF-16 units of the line
  // Moves the caret (and with select, the selection's end) to a line and column.
  void SetCursor(int line, int column, bool select = false);

  // The first line in view and how many whole lines fit.
  int FirstVisibleLine() const;
  int VisibleLineCount() const;
  // The caret's rectangle in viewport coordinates, now or at a line and column.
  QRect CursorRect() const;
  QRect CursorRect(int line, int column) const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 private:
  struct Edit {
    qsizetype at;
    QByteArray removed;
    QByteArray inserted;
    qsizetype anchorBefore;
    qsizetype caretBefore;
  };
  enum class Move {
    NextChar,
    PreviousChar,
    NextWord,
    PreviousWord,
    NextLine,
    PreviousLine,
    NextPage,
    PreviousPage,
    LineStart,
    LineEnd,
    DocumentStart,
    DocumentEnd
  };

  // Text layout.
  int DisplayLineCount() const { return starts_.empty() ? 1 : LineCount(); }
  int LineOf(qsizetype pos) const;
  qsizetype LineStart(int line) const;
  qsizetype LineEnd(int line) const;  // before the CR LF
  qsizetype DocumentEnd() const;
  qsizetype OffsetOf(int line, int column) const;
  int ColumnOf(qsizetype pos) const;
  qreal XOf(const QString& line, int column) const;
  int ColumnAt(const QString& line, qreal x) const;
  qsizetype PositionAt(QPoint viewportPoint) const;
  int LineHeight() const { return lineHeight_; }

  // Widest line, for the horizontal range.
  void NoteLineWidth(int line, const char* bytes, qsizetype size);
  qreal WidestLine();
  void UpdateScrollBars();
  void UpdateMetrics();

  // Caret and selection.
  void SetCaret(qsizetype pos, bool select);
  qsizetype Moved(qsizetype pos, Move move) const;
  void MoveCaret(Move move, bool select);
  void EnsureCaretVisible();
  void SetPrimarySelection();
  void AfterEdit();
  void UpdateCaret();
  void RestartBlink();
  qsizetype SelectionStart() const { return std::min(anchor_, caret_); }
  qsizetype SelectionEnd() const { return std::max(anchor_, caret_); }

  // Edits by the user.
  void Replace(qsizetype from, qsizetype to, const QByteArray& bytes, bool mergeTyping = false);
  void ApplyReplace(qsizetype from, qsizetype to, const QByteArray& bytes);
  void InsertTyped(const QString& text, bool mergeTyping = false);
  void DeleteSelection();
  bool HandleKey(QKeyEvent* event);
  bool IsEditingKey(QKeyEvent* event) const;
  void SelectWordAt(qsizetype pos);

  QByteArray text_;
  // In blocks, so that the index of millions of lines grows without ever
  // being copied whole.
  std::deque<qsizetype> starts_;
  qsizetype anchor_ = 0;
  qsizetype caret_ = 0;
  qreal preferredX_ = -1;
  int holds_ = 0;

  // Lines of plain ASCII (no tab) are measured by their length alone; others
  // by the font.  A change that may have shortened the widest line asks for a
  // new scan.
  int longestAscii_ = -1;
  qsizetype longestAsciiSize_ = -1;
  qreal widestOther_ = 0;
  int widestOtherLine_ = -1;
  bool widthsStale_ = false;

  // The second and later programs of a run, in the clipboard's form.
  std::vector<QByteArray> programsAside_;

  std::vector<Edit> undo_;
  std::vector<Edit> redo_;
  bool typingMerges_ = false;

  QFontMetricsF metrics_;
  int lineHeight_ = 1;
  int ascent_ = 0;

  QBasicTimer blink_;
  bool caretShown_ = true;
  QBasicTimer dragScroll_;
  QPoint dragPoint_;
  bool dragging_ = false;
  qint64 lastDoubleClick_ = -1;
  QPoint doubleClickPoint_;
};
