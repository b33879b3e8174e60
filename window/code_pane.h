#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <string>
#include <string_view>

// The code pane.  Appending to a QPlainTextEdit costs tens of microseconds a
// line, so while the pane is held (nobody sees it redraw anyway) lines only
// collect in a mirror of the pane's text and reach the document in one piece
// on release.  The mirror keeps the text in its clipboard form, CR LF after
// every line, so a copy hands it over without converting or copying anything;
// typing into the pane drops the mirror and the copy reads the document.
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
  // Every line of the pane followed by CR LF, while mirrorValid_.
  QString text_;
  bool mirrorValid_ = true;
  // How much of text_ the document already shows.
  qsizetype shown_ = 0;
  // Lines held back while the mirror is invalid, each followed by '\n'.
  std::string pending_;
  bool ownEdit_ = false;
};
