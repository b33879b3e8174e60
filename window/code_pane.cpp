#include "code_pane.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

CodePane::CodePane(QWidget* parent) : QPlainTextEdit(parent) {}

void CodePane::AppendLine(std::string_view line) {
  if (holds_ > 0) {
    pending_.append(line);
    pending_.push_back('\n');
    return;
  }
  appendPlainText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}

void CodePane::Hold() {
  if (holds_++ == 0) {
    setUpdatesEnabled(false);
    // Typing into a pane whose document is behind the buffer would land in the
    // wrong place; the pane takes typing again once released.
    setReadOnly(true);
  }
}

void CodePane::Release() {
  if (holds_ == 0) return;
  if (--holds_ == 0) {
    Flush();
    setReadOnly(false);
    setUpdatesEnabled(true);
    viewport()->update();
  }
}

void CodePane::ClearText() {
  pending_.clear();
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  clear();
  setUpdatesEnabled(updates);
  if (updates) viewport()->update();
}

void CodePane::Flush() {
  if (pending_.empty()) return;
  pending_.pop_back();  // the document separates lines; it does not end them
  QString held = QString::fromUtf8(pending_.data(), static_cast<qsizetype>(pending_.size()));
  std::string().swap(pending_);
  if (document()->isEmpty()) {
    setPlainText(held);
  } else {
    // One replacement of the whole text is far cheaper than appending line by line.
    QString text = toPlainText();
    text.reserve(text.size() + 1 + held.size());
    text.append(QChar('\n'));
    text.append(held);
    held = QString();
    setPlainText(text);
  }
}

QString CodePane::SelectAllForCopy() {
  Flush();
  selectAll();
  const QTextDocument* doc = document();
  QString out;
  if (doc->isEmpty()) return out;
  qsizetype size = 0;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) size += b.length() + 1;
  out.reserve(size);
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    out.append(b.text());
    out.append(QLatin1String("\r\n"));
  }
  return out;
}
