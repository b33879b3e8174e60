#pragma once

#include <QPlainTextEdit>
#include <string>
#include <string_view>

// The code pane.  Appending to a QPlainTextEdit costs tens of microseconds a
// line, so while the pane is held (nobody sees it redraw anyway) lines collect
// in a plain buffer and reach the document in one piece on release.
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

  int holds_ = 0;
  std::string pending_;  // held lines, each followed by '\n'
};
