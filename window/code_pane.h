#pragma once

#include <QPlainTextEdit>
#include <string>
#include <string_view>

// The code pane.  Appending to a QPlainTextEdit costs tens of microseconds a
// line, so while the pane is held (nobody sees it redraw anyway) lines only
// collect in a plain buffer and reach the document in one piece on release.
// The same buffer mirrors the whole text, so copying it needs no walk over the
// document; typing into the pane drops the mirror and the copy reads the
// document instead.
class CodePane : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit CodePane(QWidget* parent = nullptr);

  void AppendLine(std::string_view line);

  // Counted suspensions of redrawing; the last release shows what was held.
  void Hold();
  void Release();
  int HoldCount() const { return holds_; }

  // Empties the pane; a held pane stays held.
  void ClearText();

  // Selects the whole text (it stays selected) and returns it with CR LF after
  // every line, the last one too.
  QString SelectAllForCopy();

 private:
  void Flush();
  template <typename Edit>
  void OwnEdit(Edit&& edit);

  int holds_ = 0;
  // Every line of the pane followed by '\n', while mirrorValid_.
  std::string text_;
  bool mirrorValid_ = true;
  // How much of text_ the document already shows.
  std::size_t shown_ = 0;
  // Lines held back while the mirror is invalid, each followed by '\n'.
  std::string pending_;
  bool ownEdit_ = false;
};
