#include "unit_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "error.h"
#include "run.h"
#include "settings.h"
#include "settings_controls.h"

TForm1* Form1 = nullptr;

using exprgen::Flag;
using exprgen::Output;
using exprgen::Param;

namespace {

// Design faces first, then their metric twins from fonts-liberation.
QFont WindowFont(bool bold = false) {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Arial")});
  font.setPixelSize(11);
  font.setBold(bold);
  return font;
}

QFont FixedFont(int pixels, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")});
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

const QStringList kTypeList = {"byte",  "word",  "dword",    "float",          "sbyte",
                               "sword", "sdword", "constant", "signed constant"};
const QStringList kResultTypeList = {"byte", "word", "dword", "float", "sbyte", "sword", "sdword"};
const QStringList kOperatorList = {"+", "-", "/", "*", "//"};
const QStringList kStartList = {"-64",   "-100",   "-128",     "0",        "-1024",  "-2048",
                                "-8192", "-32768", "-65536",   "-4194304", "-8388608",
                                "-2147483648"};
const QStringList kEndList = {"63",   "99",    "127",     "1023",    "2047",      "8191",
                              "32767", "65535", "4194303", "8388607", "2147483647"};
const QStringList kIncrementList = {"1",    "8",     "15",    "63",     "127",     "255",
                                    "511",  "1023",  "2047",  "4095",   "8191",    "16383",
                                    "32765", "65535", "506824", "4194303", "8388607"};

// Completes typing from the box's list: the text in front of the selection plus
// the typed character, if some item begins with it (case ignored), becomes that
// text as typed followed by the rest of the item, the rest selected.  Qt's own
// completer would later replace the typed case by the item's, which the
// program must not do.
class ListCompletion : public QObject {
 public:
  explicit ListCompletion(QComboBox* box) : QObject(box), box_(box) {
    // Keys reach the field directly or through the box, which forwards them.
    box->installEventFilter(this);
    box->lineEdit()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QString typed = key->text();
    if (typed.size() != 1 || !typed.at(0).isPrint() ||
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
      return false;
    }
    QLineEdit* edit = box_->lineEdit();
    const QString front =
        edit->hasSelectedText() ? edit->text().left(edit->selectionStart()) : edit->text();
    const QString prefix = front + typed;
    for (int i = 0; i < box_->count(); ++i) {
      const QString item = box_->itemText(i);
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

 private:
  QComboBox* box_;
};

QComboBox* MakeBox(QWidget* parent, QRect geometry, const QStringList& items, const QString& text,
                   const QFont& font, bool completes) {
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  box->setCompleter(nullptr);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMaxVisibleItems(8);
  box->setDuplicatesEnabled(true);
  box->addItems(items);
  box->setFont(font);
  box->setGeometry(geometry);
  const int index = static_cast<int>(items.indexOf(text));
  if (index >= 0) box->setCurrentIndex(index);
  box->setEditText(text);
  if (completes) new ListCompletion(box);
  return box;
}

QLabel* MakeLabel(QWidget* parent, const QString& caption, QPoint at) {
  auto* label = new QLabel(caption, parent);
  label->setFont(WindowFont(true));
  label->move(at);
  label->adjustSize();
  return label;
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& caption, QRect geometry) {
  auto* box = new QCheckBox(caption, parent);
  box->setFont(WindowFont(true));
  box->setGeometry(geometry);
  return box;
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, int left) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(left, 16, 75, 25);
  // Enter presses the focused button; no button is the window's default.
  button->setAutoDefault(true);
  button->setDefault(false);
  return button;
}

QRadioButton* MakeRadio(QWidget* parent, const QString& caption, QRect geometry) {
  auto* radio = new QRadioButton(caption, parent);
  radio->setGeometry(geometry);
  return radio;
}

QIcon ProgramIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // A chip with pins, and a hex digit pair on it.
  painter.setPen(QPen(QColor(90, 90, 90), 2));
  for (int x = 8; x <= 24; x += 8) {
    painter.drawLine(x, 2, x, 6);
    painter.drawLine(x, 26, x, 30);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(30, 60, 120));
  painter.drawRoundedRect(QRectF(3, 6, 26, 20), 3, 3);
  painter.setPen(QColor(250, 220, 80));
  QFont font = FixedFont(12, true);
  painter.setFont(font);
  painter.drawText(QRectF(3, 6, 26, 20), Qt::AlignCenter, QStringLiteral("$F"));
  return QIcon(pixmap);
}

// The run's view of the window.
class FormEnvironment final : public exprgen::RunEnvironment {
 public:
  explicit FormEnvironment(TForm1& form) : form_(form) {}

  std::string ParameterText(Param param) override {
    return form_.ParameterBox(param)->currentText().toStdString();
  }
  bool IsChecked(Flag flag) override { return form_.FlagButton(flag)->isChecked(); }
  void AddCodeLine(std::string_view line) override { form_.AddCodeLine(line); }
  void AddInfoLine(std::string_view line) override { form_.AddInfoLine(line); }
  void Clear(Output output) override {
    if (output == Output::Code) {
      form_.Memo1->ClearText();
    } else {
      form_.Memo2->clear();
    }
  }
  void HoldCode() override { form_.Memo1->Hold(); }
  void ReleaseCode() override { form_.Memo1->Release(); }
  void CopyCode() override { form_.Memo1->CopyAll(); }

 private:
  TForm1& form_;
};

// The settings file's view of the window.
class FormSettingsControls final : public exprgen::SettingsControls {
 public:
  explicit FormSettingsControls(TForm1& form) : form_(form) {}

  std::string Text(Param param) override {
    return form_.ParameterBox(param)->currentText().toStdString();
  }
  void SetText(Param param, const std::string& text) override {
    form_.ParameterBox(param)->setEditText(QString::fromStdString(text));
  }
  bool Checked(Flag flag) override { return form_.FlagButton(flag)->isChecked(); }
  void SetChecked(Flag flag, bool checked) override { form_.SetFlagChecked(flag, checked); }

 private:
  TForm1& form_;
};

void ProcessPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

}  // namespace

QString ErrorBoxText(const std::string& message) {
  QString text = QString::fromStdString(message);
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') text.append('.');
  return text;
}

void TForm1::ShowErrorBox(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), message,
                  QMessageBox::Ok);
  box.exec();
}

template <typename Handler>
bool TForm1::Guarded(Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
    return true;
  } catch (const std::exception& error) {
    ShowErrorBox(ErrorBoxText(error.what()));
  }
  return false;
}

TForm1::TForm1(std::string settingsPath, QWidget* parent)
    : QWidget(parent), settingsPath_(std::move(settingsPath)) {
  BuildControls();
  BindEvents();
  FormCreate();
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(kApplicationTitle));
  setWindowIcon(ProgramIcon());
  setFont(WindowFont());
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
  move(504, 123);
  resize(867, 862);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Memo1 = new CodePane(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setFont(FixedFont(12, false));
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setFixedHeight(469);

  Memo2 = new QPlainTextEdit(this);
  Memo2->setObjectName(QStringLiteral("Memo2"));
  Memo2->setFont(FixedFont(12, false));
  Memo2->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo2->setFixedHeight(68);
  Memo2->setTabChangesFocus(true);

  Panel2 = new QFrame(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel2->setLineWidth(2);
  Panel2->setMinimumHeight(0);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::NoFrame);
  Panel1->setFixedHeight(65);

  layout->addWidget(Memo1);
  layout->addWidget(Memo2);
  layout->addWidget(Panel2, 1);
  layout->addWidget(Panel1);

  GoButton = MakeButton(Panel1, QStringLiteral("Generate"), 540);
  CancelButton = MakeButton(Panel1, QStringLiteral("Cancel"), 644);
  CloseButton = MakeButton(Panel1, QStringLiteral("Close"), 756);

  const QFont boxFont = FixedFont(11, true);
  Label1 = MakeLabel(Panel2, QStringLiteral("Operator1 Type"), {12, 12});
  Label2 = MakeLabel(Panel2, QStringLiteral("Operator2 Type"), {12, 36});
  Label4 = MakeLabel(Panel2, QStringLiteral("Assignement Type"), {12, 60});
  Label3 = MakeLabel(Panel2, QStringLiteral("Expression Type"), {12, 84});
  Label5 = MakeLabel(Panel2, QStringLiteral("Start From"), {268, 12});
  Label6 = MakeLabel(Panel2, QStringLiteral("Start From"), {268, 36});
  Label7 = MakeLabel(Panel2, QStringLiteral("End At"), {440, 12});
  Label8 = MakeLabel(Panel2, QStringLiteral("End At"), {440, 36});
  Label9 = MakeLabel(Panel2, QStringLiteral("Increments"), {588, 12});
  Label10 = MakeLabel(Panel2, QStringLiteral("Increments"), {588, 36});

  Operator1TypeEditBox = MakeBox(Panel2, {124, 8, 137, 22}, kTypeList, "byte", boxFont, true);
  Operator2TypeEditBox = MakeBox(Panel2, {124, 32, 137, 22}, kTypeList, "byte", boxFont, true);
  AssignmentTypeEditBox =
      MakeBox(Panel2, {124, 56, 137, 22}, kResultTypeList, "byte", boxFont, true);
  ExpressionTypeEditBox =
      MakeBox(Panel2, {124, 80, 45, 24}, kOperatorList, "+", FixedFont(12, true), true);
  Operator1StartFromEditBox =
      MakeBox(Panel2, {332, 8, 101, 22}, kStartList, "-128", boxFont, false);
  Operator2StartFromEditBox =
      MakeBox(Panel2, {332, 36, 101, 22}, kStartList, "-128", boxFont, false);
  Operator1EndAtEditBox = MakeBox(Panel2, {484, 8, 97, 22}, kEndList, "127", boxFont, false);
  Operator2EndAtEditBox = MakeBox(Panel2, {484, 32, 97, 22}, kEndList, "127", boxFont, false);
  Operator1IncrementsEditBox =
      MakeBox(Panel2, {660, 8, 97, 21}, kIncrementList, "1", WindowFont(), false);
  Operator2IncrementsEditBox =
      MakeBox(Panel2, {660, 32, 97, 21}, kIncrementList, "1", WindowFont(), false);

  Operator1IncrementUp = MakeCheckBox(Panel2, QStringLiteral("Ascending"), {768, 12, 89, 17});
  Operator2IncrementUp = MakeCheckBox(Panel2, QStringLiteral("Ascending"), {768, 36, 89, 17});
  DifferentBanks = MakeCheckBox(Panel2, QStringLiteral("Different RAM Banks"), {12, 116, 141, 17});
  DifferentBanks->setLayoutDirection(Qt::RightToLeft);  // caption on the left of the box

  CompilerBox = new QGroupBox(QStringLiteral("Compiler"), Panel2);
  CompilerBox->setFont(WindowFont(true));
  CompilerBox->setGeometry(8, 148, 129, 89);
  CorvellaRadioButton = MakeRadio(CompilerBox, QStringLiteral("Corvella"), {8, 20, 85, 17});
  VeltraRadioButton = MakeRadio(CompilerBox, QStringLiteral("Veltra"), {8, 40, 85, 17});

  DeviceGroupBox = new QGroupBox(QStringLiteral("Device"), Panel2);
  DeviceGroupBox->setFont(WindowFont(true));
  DeviceGroupBox->setGeometry(152, 148, 157, 89);
  Core14RadioButton =
      MakeRadio(DeviceGroupBox, QStringLiteral("Standard 14-bit Core"), {8, 20, 145, 17});
  Core14eRadioButton =
      MakeRadio(DeviceGroupBox, QStringLiteral("Enhanced 14-bit Core"), {8, 40, 145, 17});
  Core16RadioButton = MakeRadio(DeviceGroupBox, QStringLiteral("18F"), {8, 60, 85, 17});

  const std::pair<QWidget*, const char*> names[] = {
      {GoButton, "GoButton"},
      {CloseButton, "CloseButton"},
      {CancelButton, "CancelButton"},
      {Operator1TypeEditBox, "Operator1TypeEditBox"},
      {Operator2TypeEditBox, "Operator2TypeEditBox"},
      {AssignmentTypeEditBox, "AssignmentTypeEditBox"},
      {ExpressionTypeEditBox, "ExpressionTypeEditBox"},
      {Operator1StartFromEditBox, "Operator1StartFromEditBox"},
      {Operator2StartFromEditBox, "Operator2StartFromEditBox"},
      {Operator1EndAtEditBox, "Operator1EndAtEditBox"},
      {Operator2EndAtEditBox, "Operator2EndAtEditBox"},
      {Operator1IncrementsEditBox, "Operator1IncrementsEditBox"},
      {Operator2IncrementsEditBox, "Operator2IncrementsEditBox"},
      {Operator1IncrementUp, "Operator1IncrementUp"},
      {Operator2IncrementUp, "Operator2IncrementUp"},
      {DifferentBanks, "DifferentBanks"},
      {CompilerBox, "CompilerBox"},
      {CorvellaRadioButton, "CorvellaRadioButton"},
      {VeltraRadioButton, "VeltraRadioButton"},
      {DeviceGroupBox, "DeviceGroupBox"},
      {Core14RadioButton, "Core14RadioButton"},
      {Core14eRadioButton, "Core14eRadioButton"},
      {Core16RadioButton, "Core16RadioButton"},
  };
  for (const auto& [widget, name] : names) widget->setObjectName(QString::fromLatin1(name));

  // The design selection; no handler is bound yet, so none runs.
  VeltraRadioButton->setChecked(true);
  Core14RadioButton->setChecked(true);

  // Tab enters a radio group at its selected button and leaves it from there;
  // the arrow keys move within the group.
  for (QGroupBox* group : {CompilerBox, DeviceGroupBox}) {
    const QList<QRadioButton*> radios = group->findChildren<QRadioButton*>();
    const auto updateTabStops = [radios] {
      const bool anyChecked =
          std::any_of(radios.begin(), radios.end(), [](auto* r) { return r->isChecked(); });
      for (QRadioButton* radio : radios) {
        radio->setFocusPolicy(!anyChecked || radio->isChecked() ? Qt::StrongFocus
                                                                : Qt::ClickFocus);
      }
    };
    for (QRadioButton* radio : radios) connect(radio, &QAbstractButton::toggled, this, updateTabStops);
    updateTabStops();
  }

  const QList<QWidget*> focusOrder = {
      Memo1,          GoButton,           CloseButton,           CancelButton,
      Memo2,          Operator1TypeEditBox, Operator2TypeEditBox, ExpressionTypeEditBox,
      Operator1IncrementUp, Operator2IncrementUp, Operator1StartFromEditBox,
      Operator2StartFromEditBox, Operator1EndAtEditBox, Operator2EndAtEditBox,
      CorvellaRadioButton, VeltraRadioButton, Core14RadioButton, Core14eRadioButton,
      Core16RadioButton, AssignmentTypeEditBox, Operator1IncrementsEditBox,
      Operator2IncrementsEditBox, DifferentBanks};
  for (qsizetype i = 1; i < focusOrder.size(); ++i) {
    setTabOrder(focusOrder[i - 1], focusOrder[i]);
  }
}

void TForm1::BindEvents() {
  const auto onClick = [this](QAbstractButton* button, void (TForm1::*handler)()) {
    connect(button, &QAbstractButton::clicked, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
  };
  onClick(GoButton, &TForm1::GoButtonClick);
  onClick(CancelButton, &TForm1::CancelButtonClick);
  onClick(CloseButton, &TForm1::CloseButtonClick);

  // A radio handler runs whenever its button becomes selected, by a click, the
  // keyboard or the program, and at no other time.
  const auto onSelected = [this](QRadioButton* button, void (TForm1::*handler)()) {
    connect(button, &QAbstractButton::toggled, this, [this, handler](bool checked) {
      if (checked) Guarded([&] { (this->*handler)(); });
    });
  };
  onSelected(CorvellaRadioButton, &TForm1::CorvellaRadioButtonClick);
  onSelected(VeltraRadioButton, &TForm1::VeltraRadioButtonClick);
  onSelected(Core14RadioButton, &TForm1::Core14RadioButtonClick);
  onSelected(Core14eRadioButton, &TForm1::Core14eRadioButtonClick);
  onSelected(Core16RadioButton, &TForm1::Core16RadioButtonClick);

  // Log-off or shut-down: the query alone, with its save.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
    bool canClose = true;
    Guarded([&] { FormCloseQuery(canClose); });
  });
}

QComboBox* TForm1::ParameterBox(Param param) const {
  switch (param) {
    case Param::Operand1Type: return Operator1TypeEditBox;
    case Param::Operand2Type: return Operator2TypeEditBox;
    case Param::ResultType: return AssignmentTypeEditBox;
    case Param::Operator: return ExpressionTypeEditBox;
    case Param::Start1: return Operator1StartFromEditBox;
    case Param::Start2: return Operator2StartFromEditBox;
    case Param::End1: return Operator1EndAtEditBox;
    case Param::End2: return Operator2EndAtEditBox;
    case Param::Increment1: return Operator1IncrementsEditBox;
    case Param::Increment2: return Operator2IncrementsEditBox;
  }
  return nullptr;
}

QAbstractButton* TForm1::FlagButton(Flag flag) const {
  switch (flag) {
    case Flag::Ascending1: return Operator1IncrementUp;
    case Flag::Ascending2: return Operator2IncrementUp;
    case Flag::DifferentBanks: return DifferentBanks;
    case Flag::Corvella: return CorvellaRadioButton;
    case Flag::Veltra: return VeltraRadioButton;
    case Flag::Core14: return Core14RadioButton;
    case Flag::Core14e: return Core14eRadioButton;
    case Flag::Core16: return Core16RadioButton;
  }
  return nullptr;
}

void TForm1::SetFlagChecked(Flag flag, bool checked) {
  QAbstractButton* button = FlagButton(flag);
  if (button->isChecked() == checked) return;
  if (checked || !button->autoExclusive()) {
    button->setChecked(checked);
    return;
  }
  // Deselecting leaves the group with no selection and runs no handler.
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(true);
}

void TForm1::FormCreate() {
  stopFlags_.CloseRequested = false;
  stopFlags_.CancelRequested = false;
}

void TForm1::FormShow() {
  settingsFile_ = std::make_unique<exprgen::IniFile>(settingsPath_);
  FormSettingsControls controls(*this);
  exprgen::LoadOrSeedSettings(*settingsFile_, controls);
}

void TForm1::FormCloseQuery(bool& canClose) {
  // A close request can come after the file was released (the frame's close
  // box used while a run is writing); a fresh file object keeps that save.
  if (!settingsFile_) settingsFile_ = std::make_unique<exprgen::IniFile>(settingsPath_);
  FormSettingsControls controls(*this);
  exprgen::SaveSettings(*settingsFile_, controls);
  (void)canClose;  // the close always goes on
}

void TForm1::FormClose() {
  try {
    if (settingsFile_) settingsFile_->UpdateFile();
  } catch (...) {
    // Releasing never stops the close.
  }
  settingsFile_.reset();
}

void TForm1::GoButtonClick() {
  // A second run started from inside the first one's event handling would
  // interleave two programs in one pane and reset the first run's flags.
  if (runGoing_) return;
  runGoing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{runGoing_};
  FormEnvironment environment(*this);
  exprgen::GenerationRun(environment, state_, stopFlags_);
}

void TForm1::CancelButtonClick() { stopFlags_.CancelRequested = true; }

void TForm1::CloseButtonClick() {
  stopFlags_.CloseRequested = true;
  close();
}

void TForm1::ClearPanes() {
  Memo1->ClearText();
  Memo2->clear();
}

void TForm1::SetDeviceChoiceEnabled(bool enabled) {
  DeviceGroupBox->setEnabled(enabled);
  Core14RadioButton->setEnabled(enabled);
  Core14eRadioButton->setEnabled(enabled);
  Core16RadioButton->setEnabled(enabled);
}

void TForm1::CorvellaRadioButtonClick() {
  ClearPanes();
  SetDeviceChoiceEnabled(false);
}

void TForm1::VeltraRadioButtonClick() {
  ClearPanes();
  SetDeviceChoiceEnabled(true);
}

void TForm1::Core14RadioButtonClick() { ClearPanes(); }
void TForm1::Core14eRadioButtonClick() { ClearPanes(); }
void TForm1::Core16RadioButtonClick() { ClearPanes(); }

void TForm1::AddCodeLine(std::string_view line) {
  Memo1->AppendLine(line);
  emit LineAdded(Output::Code);
  ProcessPendingEvents();
}

void TForm1::AddInfoLine(std::string_view line) {
  Memo2->appendPlainText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
  emit LineAdded(Output::Info);
  ProcessPendingEvents();
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_ || event->spontaneous()) return;
  shown_ = true;
  // Delivered before the window reaches the screen, so the saved settings are
  // in place when it first appears.  A failure is reported once it is visible.
  try {
    FormShow();
  } catch (const std::exception& error) {
    const QString text = ErrorBoxText(error.what());
    QMetaObject::invokeMethod(this, [text] { ShowErrorBox(text); }, Qt::QueuedConnection);
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The window stays mapped until the event loop ends; the application ends
  // when control returns to it, so a run inside which this arrives finishes.
  event->ignore();
  bool canClose = true;
  if (!Guarded([&] { FormCloseQuery(canClose); }) || !canClose) return;
  FormClose();
  QCoreApplication::exit(0);
}
