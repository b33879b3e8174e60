#include "code_pane.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <utility>

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CodePane::CodePane(QWidget* parent) : QPlainTextEdit(parent) {
  connect(document(), &QTextDocument::contentsChange, this, [this](int, int, int) {
    if (ownEdit_) return;
    // Someone typed into the pane: the mirror no longer matches it.
    mirrorValid_ = false;
    std::string().swap(text_);
    shown_ = 0;
  });
}

template <typename Edit>
void CodePane::OwnEdit(Edit&& edit) {
  ownEdit_ = true;
  std::forward<Edit>(edit)();
  ownEdit_ = false;
}

void CodePane::AppendLine(std::string_view line) {
  if (mirrorValid_) {
    text_.append(line);
    text_.push_back('\n');
  } else if (holds_ > 0) {
    pending_.append(line);
    pending_.push_back('\n');
  }
  if (holds_ > 0) return;
  OwnEdit([&] { appendPlainText(FromUtf8(line)); });
  shown_ = text_.size();
}

void CodePane::Hold() {
  if (holds_++ == 0) {
    setUpdatesEnabled(false);
    // Typing into a document that is behind the buffer would land in the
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
  text_.clear();
  pending_.clear();
  mirrorValid_ = true;
  shown_ = 0;
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  OwnEdit([&] { clear(); });
  setUpdatesEnabled(updates);
  if (updates) viewport()->update();
}

void CodePane::Flush() {
  if (mirrorValid_) {
    if (shown_ == text_.size()) return;
    // One replacement of the whole text is far cheaper than appending line by line.
    const std::string_view all(text_.data(), text_.size() - 1);  // no '\n' after the last line
    OwnEdit([&] { setPlainText(FromUtf8(all)); });
    shown_ = text_.size();
    return;
  }
  if (pending_.empty()) return;
  pending_.pop_back();
  QString text = toPlainText();
  if (!text.isEmpty()) text.append(QChar('\n'));
  text.append(FromUtf8(pending_));
  std::string().swap(pending_);
  OwnEdit([&] { setPlainText(text); });
}

QString CodePane::SelectAllForCopy() {
  Flush();
  selectAll();
  if (mirrorValid_) {
    std::string crlf;
    crlf.reserve(text_.size() + text_.size() / 16);
    std::size_t from = 0;
    for (std::size_t nl = text_.find('\n'); nl != std::string::npos;
         from = nl + 1, nl = text_.find('\n', from)) {
      crlf.append(text_, from, nl - from);
      crlf.append("\r\n");
    }
    return FromUtf8(crlf);
  }
  QString out;
  const QTextDocument* doc = document();
  if (doc->isEmpty()) return out;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    out.append(b.text());
    out.append(QLatin1String("\r\n"));
  }
  return out;
}
