#include "code_pane.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <utility>

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const QLatin1String kLineEnd("\r\n");

}  // namespace

CodePane::CodePane(QWidget* parent) : QPlainTextEdit(parent) {
  connect(document(), &QTextDocument::contentsChange, this, [this](int, int, int) {
    if (ownEdit_) return;
    // Someone typed into the pane: the mirror no longer matches it.
    mirrorValid_ = false;
    text_ = QString();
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
    // Generated lines are ASCII; only typed texts can bring other characters.
    const bool ascii = std::all_of(line.begin(), line.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
      text_.append(QLatin1String(line.data(), static_cast<qsizetype>(line.size())));
    } else {
      text_.append(FromUtf8(line));
    }
    text_.append(kLineEnd);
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
    // Typing into a document that is behind the mirror would land in the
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
  text_ = QString();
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
    // One replacement of the whole text is far cheaper than appending line by
    // line.  The document reads CR LF as one line break; the last one would
    // start an empty line, so it is left out.
    const QString all = QString::fromRawData(text_.constData(), text_.size() - kLineEnd.size());
    OwnEdit([&] { setPlainText(all); });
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
  if (mirrorValid_) return text_;
  QString out;
  const QTextDocument* doc = document();
  if (doc->isEmpty()) return out;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    out.append(b.text());
    out.append(kLineEnd);
  }
  return out;
}
