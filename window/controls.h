#pragma once

#include <QComboBox>
#include <QFrame>
#include <QString>
#include <QStringList>
#include <span>
#include <string_view>

// A row's text (a language's title, a core's name), which is Latin-1, as shown.
QString Latin1(std::string_view text);
// The items of a type or operator box: the texts its language offers.
QStringList Offered(std::span<const std::string_view> texts);

// An editable drop-down list whose value is the text in its field.  Its list
// opens on the item equal to that text (not on the last item picked), and with
// `completes` it finishes typing from its items, keeping the typed case.
class ParamComboBox : public QComboBox {
  Q_OBJECT

 public:
  ParamComboBox(bool completes, QWidget* parent);
  void showPopup() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool CompleteTyping(const QString& typed);

  bool completes_;
};

// A panel edged by a raised inner bevel inside a lowered outer bevel, one
// pixel each.
class BevelPanel : public QFrame {
  Q_OBJECT

 public:
  explicit BevelPanel(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
