#include "window/controls.h"

#include <qdrawutil.h>

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

ParamComboBox::ParamComboBox(bool completes, QWidget* parent)
    : QComboBox(parent), completes_(completes) {
  setEditable(true);
  // Qt's own completer would later replace the typed case by the item's.
  setCompleter(nullptr);
  setInsertPolicy(QComboBox::NoInsert);
  setMaxVisibleItems(8);
  setDuplicatesEnabled(true);
  if (completes_) {
    // Keys reach the field directly or through the box, which forwards them.
    installEventFilter(this);
    lineEdit()->installEventFilter(this);
  }
}

void ParamComboBox::showPopup() {
  QComboBox::showPopup();
  const int item = findText(currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
  QAbstractItemView* list = view();
  if (item >= 0) {
    list->setCurrentIndex(model()->index(item, modelColumn(), rootModelIndex()));
    list->scrollTo(list->currentIndex());
  } else {
    list->clearSelection();
  }
}

bool ParamComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QComboBox::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const QString typed = key->text();
  if (typed.size() != 1 || !typed.at(0).isPrint() ||
      (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    return false;
  }
  return CompleteTyping(typed);
}

// The text in front of the selection plus the typed character, if some item
// begins with it (case ignored), becomes that text as typed followed by the
// rest of the item, the rest selected so the next character replaces it.
bool ParamComboBox::CompleteTyping(const QString& typed) {
  QLineEdit* edit = lineEdit();
  const QString front =
      edit->hasSelectedText() ? edit->text().left(edit->selectionStart()) : edit->text();
  const QString prefix = front + typed;
  for (int i = 0; i < count(); ++i) {
    const QString item = itemText(i);
    if (!item.startsWith(prefix, Qt::CaseInsensitive)) continue;
    const QString rest = item.mid(prefix.size());
    edit->setText(prefix + rest);
    edit->setSelection(static_cast<int>(prefix.size() + rest.size()),
                       -static_cast<int>(rest.size()));
    if (rest.isEmpty()) edit->setCursorPosition(static_cast<int>(prefix.size()));
    return true;
  }
  return false;
}

BevelPanel::BevelPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::NoFrame);
  setContentsMargins(2, 2, 2, 2);
}

void BevelPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect outer = rect();
  qDrawShadePanel(&painter, outer, palette(), /*sunken=*/true, 1);
  qDrawShadePanel(&painter, outer.adjusted(1, 1, -1, -1), palette(), /*sunken=*/false, 1);
}

QString Latin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList Offered(std::span<const std::string_view> texts) {
  QStringList items;
  for (const std::string_view text : texts) items << Latin1(text);
  return items;
}
