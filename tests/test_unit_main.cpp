/*
 * Drives a real TForm1 as a user would and checks its panes, the clipboard and the settings file.
 * WindowTest gives each test a temporary folder, a window bound to a settings path in it and a
 * marker text on the clipboard; the window reads that file on its way to being shown, so a test
 * writes it before Show. Results are compared with literal lines or with ReferenceRun, which runs
 * the generator on the window's parameters. AtCodeLine hooks into a running generation, and tests
 * that end the program do so inside RunEventLoop.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "generator/error.h"
#include "generator/run.h"
#include "generator/target.h"
#include "settings/settings.h"
#include "settings/settings_controls.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_environment.h"
#include "tests/support/temp_files.h"
#include "window/unit_main.h"

using exprgen::Flag;
using exprgen::Output;
using exprgen::Param;

namespace {

// An empty pane gives an empty list. Splitting an empty text would give one empty line instead,
// and a cleared pane could not be told from one holding a blank line.
std::vector<std::string> PaneLines(const QString& text) {
  std::vector<std::string> lines;
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
  return lines;
}

std::vector<std::string> PaneLines(const QPlainTextEdit* pane) {
  return PaneLines(pane->toPlainText());
}

std::vector<std::string> PaneLines(const CodePane* pane) {
  return PaneLines(pane->PlainText());
}

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// Every line gets its CR LF, the last one included, which is the form a BASIC program has on the
// clipboard. The panes themselves separate lines with a bare line feed and have none after the
// last.
std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// A file that cannot be opened reads as empty, just like one that is empty. Tests for which that
// matters check for existence or for a non-empty text as well.
std::string ReadFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper; the
// calling test is marked as failed but runs on.
void WriteFile(const std::string& path, const std::string& text) {
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text.data(), static_cast<qint64>(text.size()));
}

// A click that waits in the event queue, as a user's click during a run does.
void PostClick(QWidget* widget) {
  const QPointF pos(widget->width() / 2.0, widget->height() / 2.0);
  const QPointF global = widget->mapToGlobal(pos);
  // The event queue takes ownership of posted events, so they must come from new and must not be
  // deleted here. A button clicks on release after a press, so both are posted, in that order.
  QCoreApplication::postEvent(
      widget, new QMouseEvent(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier));
  QCoreApplication::postEvent(
      widget, new QMouseEvent(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton,
                              Qt::NoModifier));
}

// What the run writes with the window's current parameters, without the window.
exprgen::support::RecordingEnvironment ReferenceRun(TForm1& form) {
  // Reads the window at the moment of the call. A test whose run changes a parameter, as a radio
  // click during the run does, has to take its reference before clicking Generate.
  exprgen::support::RecordingEnvironment reference;
  for (auto& [param, text] : reference.params) {
    text = form.ParameterValue(param);
  }
  for (auto& [flag, checked] : reference.flags) checked = form.FlagButton(flag)->isChecked();
  exprgen::RunState state;
  exprgen::StopFlags flags;
  exprgen::GenerationRun(reference, state, flags);
  return reference;
}

// Fixture that owns the window and the folder it works in. The window is made but not shown in
// SetUp, so a test can still write the settings file, or replace form_ with a window on another
// path, before calling Show.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    settingsPath_ = dir_.filePath("Expression_Gen.ini").toStdString();
    form_ = std::make_unique<TForm1>(settingsPath_);
    // The marker tells a run that copied nothing from one that copied an empty program: tests of
    // failed and closed runs expect to find "untouched" still there.
    QGuiApplication::clipboard()->setText("untouched");
  }

  void Show() {
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }

  // Goes through the box's edit text, so a text that is not in the list can be set as well.
  void SetText(Param param, const char* text) { form_->ParameterBox(param)->setEditText(text); }

  // Runs the application's event loop until the window ends it (or a watchdog
  // does, returning 99).
  int RunEventLoop(const std::function<void()>& start) {
    // start is queued rather than called, so it runs once exec() is processing events. A request
    // to quit made before the loop runs would have no effect, and the loop would then go on until
    // the watchdog ends it.
    QTimer::singleShot(0, form_.get(), start);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    // After 60 seconds the loop is ended with 99, so a window that fails to end the program shows
    // up as a wrong exit code rather than as a test that hangs.
    watchdog.start(60000);
    return QApplication::exec();
  }

  // Calls action once, right after the n-th code line (1-based) of a run.
  void AtCodeLine(int n, const std::function<void()>& action) {
    // The counter is shared with the connected lambda because it must outlive this call. It is not
    // reset between runs: the connection lasts as long as the window, and action fires at most
    // once, on the n-th code line counted from here. Several hooks can be set side by side, each
    // with its own counter.
    auto count = std::make_shared<int>(0);
    QObject::connect(form_.get(), &TForm1::LineAdded, form_.get(),
                     [count, n, action](Output output) {
                       if (output == Output::Code && ++*count == n) action();
                     });
  }

  // Answers every error box that appears with OK, keeping its text.
  void AnswerErrorBoxes(std::vector<QString>& texts) {
    // A message box runs its own event loop inside the click that caused it, so the code after the
    // click cannot answer it; a timer polls for it instead. The timer belongs to the window and
    // keeps ticking, and it holds texts by reference, so texts must stay alive while events are
    // processed. It is meant for boxes with an OK button; tests that expect a question set up
    // their own timer.
    auto* answer = new QTimer(form_.get());
    QObject::connect(answer, &QTimer::timeout, [&texts] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      texts.push_back(box->text());
      box->button(QMessageBox::Ok)->click();
    });
    answer->start(10);
  }

  std::string Clipboard() const { return QGuiApplication::clipboard()->text().toStdString(); }

  // Members are destroyed in reverse order, so the window goes before the folder its settings file
  // lies in.
  QTemporaryDir dir_;
  std::string settingsPath_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(WindowTest, StartsWithDesignValuesListsAndLayout) {
  Show();
  TForm1& f = *form_;
  EXPECT_EQ(f.windowTitle(), "Veltra Expression Generator");
  EXPECT_FALSE(f.windowIcon().isNull());
  EXPECT_EQ(f.size(), QSize(867, 862));

  const QStringList types = {"byte",  "word",   "dword",    "float",          "sbyte",
                             "sword", "sdword", "constant", "signed constant"};
  const QStringList starts = {"-64",   "-100",   "-128",   "0",        "-1024",    "-2048",
                              "-8192", "-32768", "-65536", "-4194304", "-8388608", "-2147483648"};
  const QStringList ends = {"63",    "99",    "127",     "1023",    "2047",      "8191",
                            "32767", "65535", "4194303", "8388607", "2147483647"};
  const QStringList incs = {"1",     "8",     "15",     "63",      "127",    "255",
                            "511",   "1023",  "2047",   "4095",    "8191",   "16383",
                            "32765", "65535", "506824", "4194303", "8388607"};
  struct Box {
    Param param;
    const char* text;
    QStringList items;
    QRect geometry;
  };
  // The result box offers the first seven types: mid(0, 7) ends at "sdword" and leaves out the two
  // constants, which cannot be assigned to.
  const Box boxes[] = {
      {Param::Operand1Type, "byte", types, {124, 8, 137, 22}},
      {Param::Operand2Type, "byte", types, {124, 32, 137, 22}},
      {Param::ResultType, "byte", types.mid(0, 7), {124, 56, 137, 22}},
      {Param::Operator, "+", {"+", "-", "/", "*", "//"}, {124, 80, 45, 24}},
      {Param::Start1, "-128", starts, {332, 8, 101, 22}},
      {Param::Start2, "-128", starts, {332, 36, 101, 22}},
      {Param::End1, "127", ends, {484, 8, 97, 22}},
      {Param::End2, "127", ends, {484, 32, 97, 22}},
      {Param::Increment1, "1", incs, {660, 8, 97, 21}},
      {Param::Increment2, "1", incs, {660, 32, 97, 21}},
  };
  for (const Box& b : boxes) {
    QComboBox* box = f.ParameterBox(b.param);
    SCOPED_TRACE(b.text);
    EXPECT_EQ(box->currentText(), b.text);
    EXPECT_EQ(Items(box), b.items);
    EXPECT_EQ(box->geometry(), b.geometry);
    EXPECT_TRUE(box->isEditable());
    EXPECT_EQ(box->maxVisibleItems(), 8);
    EXPECT_EQ(box->parentWidget(), f.Panel2);
  }

  for (Flag flag : {Flag::Ascending1, Flag::Ascending2, Flag::DifferentBanks, Flag::Corvella,
                    Flag::Core14e, Flag::Core16}) {
    EXPECT_FALSE(f.FlagButton(flag)->isChecked());
  }
  EXPECT_TRUE(f.VeltraRadioButton->isChecked());
  EXPECT_TRUE(f.Core14RadioButton->isChecked());
  EXPECT_TRUE(f.DeviceGroupBox->isEnabled());
  EXPECT_TRUE(f.Core16RadioButton->isEnabled());
  EXPECT_TRUE(f.Memo1->PlainText().isEmpty());
  EXPECT_TRUE(f.Memo2->toPlainText().isEmpty());
  EXPECT_EQ(f.DifferentBanks->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(f.Label4->text(), "Assignement Type");

  // The design faces or their metric twins, at the design pixel heights.
  const QFontInfo windowFont(f.GoButton->font());
  EXPECT_TRUE(windowFont.family() == "MS Sans Serif" || windowFont.family() == "Liberation Sans")
      << windowFont.family().toStdString();
  EXPECT_EQ(windowFont.pixelSize(), 11);
  const QFontInfo codeFont(f.Memo1->font());
  EXPECT_TRUE(codeFont.family() == "Courier New" || codeFont.family() == "Liberation Mono")
      << codeFont.family().toStdString();
  EXPECT_EQ(codeFont.pixelSize(), 12);
  EXPECT_TRUE(codeFont.fixedPitch());
  EXPECT_TRUE(QFontInfo(f.Label1->font()).bold());

  // The first start seeded the file with the defaults, which differ from the
  // window's own values; the window kept its own.
  const std::string seeded = ReadFile(settingsPath_);
  EXPECT_NE(seeded.find("Operator1Type=sbyte\n"), std::string::npos);
  EXPECT_NE(seeded.find("Corvella=1\nVeltra=0\n"), std::string::npos);

  // The four docked parts, top to bottom, full width.
  EXPECT_EQ(f.Memo1->geometry(), QRect(0, 0, 867, 469));
  // Each part starts where the one above ends, at 0, 469, 537 and 797, and the heights add up to
  // the window's: 469 + 68 + 260 + 65 = 862.
  EXPECT_EQ(f.Memo2->geometry(), QRect(0, 469, 867, 68));
  EXPECT_EQ(f.Panel2->geometry(), QRect(0, 537, 867, 260));
  EXPECT_EQ(f.Panel1->geometry(), QRect(0, 797, 867, 65));
  EXPECT_EQ(f.GoButton->geometry(), QRect(540, 16, 75, 25));
  EXPECT_EQ(f.CancelButton->geometry(), QRect(644, 16, 75, 25));
  EXPECT_EQ(f.CloseButton->geometry(), QRect(756, 16, 75, 25));
  EXPECT_EQ(f.GoButton->text(), "Generate");
  EXPECT_FALSE(f.GoButton->isDefault());

  // Extra height goes to the parameter panel alone: at 1000 it has 1000 - 469 - 68 - 65 = 398
  // pixels. The bottom is 999 because QRect::bottom() is the last row inside the rectangle.
  f.resize(900, 1000);
  QApplication::processEvents();
  EXPECT_EQ(f.Memo1->height(), 469);
  EXPECT_EQ(f.Memo2->height(), 68);
  EXPECT_EQ(f.Panel1->height(), 65);
  EXPECT_EQ(f.Panel2->height(), 1000 - 469 - 68 - 65);
  EXPECT_EQ(f.Panel1->geometry().bottom(), 999);
}

TEST_F(WindowTest, GenerateFillsPanesAndClipboard) {
  Show();
  SetText(Param::Start1, "5");
  SetText(Param::End1, "5");
  SetText(Param::Start2, "3");
  SetText(Param::End2, "3");
  // The click returns only when the run is over, so the panes and the clipboard can be checked
  // straight after it.
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);

  // 16 header lines, 7 lines for the one pair and the closing Stop make 24. The tests that cancel,
  // close or type after a run count on the same 16 + 7 * pairs + 1.
  const std::vector<std::string> program = {
      "' Veltra Expression test for standard 14-bit core devices",
      "'",
      "    Declare Reminders = Off",
      "    Device = 16F877",
      "    Declare Xtal = 4",
      "    Declare Hserial_Baud = 9600",
      "    Declare Hserial_RCSTA = %10010000",
      "    Declare Hserial_TXSTA = %00100100",
      "    Declare Hserial_Clear = On",
      "'",
      "    Dim Byteout As Byte",
      "    Dim Bytein1 As Byte",
      "    Dim Bytein2 As Byte",
      "'",
      "'-----------------",
      "'",
      "    Bytein1 = 5",
      "    Bytein2 = 3",
      "    Byteout = Bytein1 + Bytein2",
      "    HRSOut \"5($05) + 3($03) Should be $08: Is $\",Hex2 Byteout,13",
      "'",
      "'-----------------",
      "'",
      "    Stop",
  };
  EXPECT_EQ(PaneLines(form_->Memo1), program);
  EXPECT_EQ(PaneLines(form_->Memo2),
            (std::vector<std::string>{"byte = byte + byte", "1 Expressions",
                                      "The test program is now in the clipboard"}));
  EXPECT_EQ(Clipboard(), JoinCrLf(program));
  // The copy leaves the whole pane selected.
  EXPECT_EQ(form_->Memo1->SelectedText().size(), form_->Memo1->PlainText().size());
  // The code pane is held while a run writes to it; a count other than 0 afterwards would mean
  // that a hold was not matched by its release.
  EXPECT_EQ(form_->Memo1->HoldCount(), 0);
}

TEST_F(WindowTest, LongHeldRunMatchesTheGeneratorLineForLine) {
  Show();
  form_->Operator1IncrementUp->setChecked(true);
  SetText(Param::Operand2Type, "sword");
  SetText(Param::Operator, "*");
  SetText(Param::Start2, "-32768");
  SetText(Param::End2, "32767");
  SetText(Param::Increment2, "255");
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);

  const auto reference = ReferenceRun(*form_);

  // Guards the comparisons below, which two empty or very short lists would pass as well.
  EXPECT_GT(reference.codeLines.size(), 1000u);
  EXPECT_EQ(PaneLines(form_->Memo1), reference.codeLines);
  EXPECT_EQ(PaneLines(form_->Memo2), reference.infoLines);
  EXPECT_EQ(Clipboard(), reference.copiedText);
}

// Each row starts from the design selection with text in both panes.
TEST_F(WindowTest, RadioButtonsFollowTheSelectionRules) {
  Show();
  TForm1& f = *form_;
  // arrange prepares the selection, act is the step under test. checked lists all the buttons that
  // must be on afterwards; the remaining ones must be off. Panes are cleared when a new button
  // becomes selected, but not by clicking the selected one or by taking a selection away.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> act;
    std::vector<QRadioButton*> checked;
    bool panesCleared;
    bool deviceEnabled;
  };
  const std::vector<Case> cases = {
      {"click Corvella",
       [] {},
       [&] { QTest::mouseClick(f.CorvellaRadioButton, Qt::LeftButton); },
       {f.CorvellaRadioButton, f.Core14RadioButton},
       true,
       false},
      {"click the selected Veltra",
       [] {},
       [&] { QTest::mouseClick(f.VeltraRadioButton, Qt::LeftButton); },
       {f.VeltraRadioButton, f.Core14RadioButton},
       false,
       true},
      {"Veltra after Corvella keeps the device",
       [&] {
         f.Core16RadioButton->click();
         f.CorvellaRadioButton->click();
       },
       [&] { QTest::mouseClick(f.VeltraRadioButton, Qt::LeftButton); },
       {f.VeltraRadioButton, f.Core16RadioButton},
       true,
       true},
      {"click another device",
       [] {},
       [&] { QTest::mouseClick(f.Core14eRadioButton, Qt::LeftButton); },
       {f.VeltraRadioButton, f.Core14eRadioButton},
       true,
       true},
      {"arrow key moves the device selection",
       [&] { f.Core14RadioButton->setFocus(); },
       [&] { QTest::keyClick(f.Core14RadioButton, Qt::Key_Down); },
       {f.VeltraRadioButton, f.Core14eRadioButton},
       true,
       true},
      {"program selects Corvella",
       [] {},
       [&] { f.SetFlagChecked(Flag::Corvella, true); },
       {f.CorvellaRadioButton, f.Core14RadioButton},
       true,
       false},
      {"program deselects Veltra",
       [] {},
       [&] { f.SetFlagChecked(Flag::Veltra, false); },
       {f.Core14RadioButton},
       false,
       true},
      {"program selects a device while the choice is disabled",
       [&] { f.CorvellaRadioButton->click(); },
       [&] { f.SetFlagChecked(Flag::Core16, true); },
       {f.CorvellaRadioButton, f.Core16RadioButton},
       true,
       false},
  };
  const std::vector<QRadioButton*> all = {f.CorvellaRadioButton, f.VeltraRadioButton,
                                          f.Core14RadioButton, f.Core14eRadioButton,
                                          f.Core16RadioButton};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Brings every row back to the design selection, whatever the row before it left behind.
    f.SetFlagChecked(Flag::Veltra, true);
    f.SetFlagChecked(Flag::Core14, true);
    c.arrange();
    // The texts go in after the resets and arrange, since those can change the selection and so
    // clear the panes themselves. What is missing further down was therefore removed by act.
    f.Memo1->AppendLine("code");
    f.Memo2->setPlainText("info");
    c.act();
    // Compares every button, not just the expected ones, so a second selection left standing in a
    // group fails too.
    for (QRadioButton* radio : all) {
      const bool expected = std::find(c.checked.begin(), c.checked.end(), radio) != c.checked.end();
      EXPECT_EQ(radio->isChecked(), expected) << radio->text().toStdString();
    }
    EXPECT_EQ(f.Memo1->PlainText().isEmpty(), c.panesCleared);
    EXPECT_EQ(f.Memo2->toPlainText().isEmpty(), c.panesCleared);
    EXPECT_EQ(f.DeviceGroupBox->isEnabled(), c.deviceEnabled);
    EXPECT_EQ(f.Core14eRadioButton->isEnabled(), c.deviceEnabled);
  }
}

TEST_F(WindowTest, TypeBoxesCompleteFromTheirListKeepingTheTypedCase) {
  Show();
  QComboBox* type = form_->Operator1TypeEditBox;
  type->setFocus();
  type->lineEdit()->selectAll();
  // "S" matches without regard to case, and "sbyte" stands before "sword" in the list, so the box
  // completes to "Sbyte": the typed capital stays and the added "byte" is selected. The next key
  // replaces that selection, which is how "w" leads to "Sw" and on to "Sword".
  QTest::keyClicks(type, "S");
  EXPECT_EQ(type->currentText(), "Sbyte");
  EXPECT_EQ(type->lineEdit()->selectedText(), "byte");
  QTest::keyClicks(type, "w");  // "Sw" begins "sword"
  EXPECT_EQ(type->currentText(), "Sword");
  EXPECT_EQ(type->lineEdit()->selectedText(), "ord");

  // Leaving the box or pressing Return keeps the text as typed and adds no item.
  QTest::keyClick(type, Qt::Key_Return);
  form_->Operator2TypeEditBox->setFocus();
  EXPECT_EQ(type->currentText(), "Sword");
  EXPECT_EQ(type->count(), 9);

  // A character that begins no item is typed as usual.
  type->setFocus();
  type->lineEdit()->selectAll();
  // "b" still completes to "byte", but "i" replaces the selected rest and "bi" begins no item, so
  // from there on the text is just what was typed.
  QTest::keyClicks(type, "bit");
  EXPECT_EQ(type->currentText(), "bit");
  QTest::keyClick(type, Qt::Key_Return);
  EXPECT_EQ(type->count(), 9);

  QComboBox* op = form_->ExpressionTypeEditBox;
  op->setFocus();
  op->lineEdit()->selectAll();
  // "/" is an item of its own as well as the beginning of "//"; completion must not get in the way
  // of the second stroke.
  QTest::keyClicks(op, "//");
  EXPECT_EQ(op->currentText(), "//");

  // Range boxes take typing plainly, although "-32768" is in the list.
  QComboBox* start = form_->Operator1StartFromEditBox;
  start->setFocus();
  start->lineEdit()->selectAll();
  QTest::keyClicks(start, "-3");
  EXPECT_EQ(start->currentText(), "-3");
  QTest::keyClick(start, Qt::Key_Return);
  form_->Operator2StartFromEditBox->setFocus();
  EXPECT_EQ(start->currentText(), "-3");
  EXPECT_EQ(start->count(), 12);
}

// The last character is compared with '.' by its code, 0x2E. Letters lie above it and get a full
// stop; '.' itself, '!' (0x21) and the apostrophe (0x27) do not. An empty text has no last
// character and stays empty.
TEST(ErrorBoxText, AppendsAFullStopOnlyAfterCharactersSortingAfterIt) {
  EXPECT_EQ(ErrorBoxText("'abc' is not a valid integer value"),
            "'abc' is not a valid integer value.");
  EXPECT_EQ(ErrorBoxText("Division by zero"), "Division by zero.");
  EXPECT_EQ(ErrorBoxText("Unable to write to /x/Expression_Gen.ini"),
            "Unable to write to /x/Expression_Gen.ini.");
  EXPECT_EQ(ErrorBoxText("done."), "done.");
  EXPECT_EQ(ErrorBoxText("what!"), "what!");  // '!' sorts before '.'
  EXPECT_EQ(ErrorBoxText("'-'"), "'-'");      // so does the apostrophe
  EXPECT_EQ(ErrorBoxText(""), "");
}

TEST_F(WindowTest, ErrorBoxReportsAFailedRunAndTheWindowStaysUsable) {
  Show();
  SetText(Param::Increment1, "abc");
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  // The box appears inside the click; answer it from the event loop it runs.
  QTimer answer;
  // Reads everything it needs before pressing OK, as the box is gone once the click returns, and
  // stops its own timer so that it answers just one box.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    answer.stop();
    text = box->text();
    title = box->windowTitle();
    icon = box->icon();
    buttons = static_cast<int>(box->buttons().size());
    box->button(QMessageBox::Ok)->click();
  });
  answer.start(10);
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  EXPECT_EQ(text, "'abc' is not a valid integer value.");
  EXPECT_EQ(title, "Veltra Expression Generator");
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, 1);
  // The run got as far as its first information line before the increment was read, so that line
  // stays, while no code was written and nothing was copied.
  EXPECT_EQ(PaneLines(form_->Memo2), std::vector<std::string>{"byte = byte + byte"});
  EXPECT_TRUE(form_->Memo1->PlainText().isEmpty());
  EXPECT_EQ(Clipboard(), "untouched");

  // The same window then completes a full run, so the failed one left nothing behind that blocks
  // the next.
  SetText(Param::Increment1, "1");
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  EXPECT_EQ(PaneLines(form_->Memo2).at(1), "255 Expressions");
}

// 16 header lines, then 7 lines a pair: line 26 is the second pair's print line.
constexpr int kSecondPairLine = 26;

TEST_F(WindowTest, CancelDuringARunStopsAfterTheCurrentPair) {
  Show();
  AtCodeLine(kSecondPairLine, [&] { PostClick(form_->CancelButton); });
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  const auto code = PaneLines(form_->Memo1);
  // Two whole pairs between the header and the closing Stop, 31 lines: the pair under way is
  // finished, a third is not begun, and the program is still properly ended.
  ASSERT_EQ(code.size(), 16u + 2 * 7 + 1);
  EXPECT_EQ(code.back(), "    Stop");
  // A cancelled run still counts its pairs and copies its program, unlike a closed one. The last
  // line sets the pairs done against the 255 planned.
  EXPECT_EQ(PaneLines(form_->Memo2),
            (std::vector<std::string>{"byte = byte + byte", "2 Expressions",
                                      "The test program is now in the clipboard",
                                      "Cancelled after pair 2 of 255"}));
  EXPECT_EQ(Clipboard(), JoinCrLf(code));
}

TEST_F(WindowTest, GenerateDuringARunStartsNoSecondRun) {
  Show();
  AtCodeLine(kSecondPairLine, [&] { PostClick(form_->GoButton); });
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  const auto code = PaneLines(form_->Memo1);
  // A second run would have written another header and its own pairs, so the line count shows that
  // just one took place.
  EXPECT_EQ(code.size(), 16u + 254 * 7 + 1);  // 255 pairs, (0, 0) writes nothing
  EXPECT_EQ(PaneLines(form_->Memo2).at(1), "255 Expressions");
}

// Closing ends the run at the same point as Cancel, after the current pair and with its Stop line,
// but skips what follows: no expression count, no copy and no message about one. The settings are
// saved, and SettingsFile() is null from then on.
TEST_F(WindowTest, CloseButtonDuringARunEndsItWithoutCopyAndEndsTheProgram) {
  Show();
  SetText(Param::Operand1Type, "word");
  AtCodeLine(kSecondPairLine, [&] { PostClick(form_->CloseButton); });
  // The run itself is started from inside the event loop, because the close has to end that loop,
  // and with it the program, while the generator is still working.
  const int code = RunEventLoop([&] { form_->GoButton->click(); });
  EXPECT_EQ(code, 0);
  const auto lines = PaneLines(form_->Memo1);
  ASSERT_EQ(lines.size(), 16u + 2 * 7 + 1);
  EXPECT_EQ(lines.back(), "    Stop");
  EXPECT_EQ(PaneLines(form_->Memo2), std::vector<std::string>{"byte = word + byte"});
  EXPECT_EQ(Clipboard(), "untouched");
  EXPECT_TRUE(form_->isVisible());  // the window goes only with the program
  EXPECT_EQ(form_->SettingsFile(), nullptr);
  QFile file(QString::fromStdString(settingsPath_));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("Operator1Type=word\n"));
}

TEST_F(WindowTest, CloseThroughTheFrameDuringARunSavesAtOnceAndEndsTheRunAsCloseDoes) {
  Show();
  SetText(Param::Operand2Type, "sbyte");
  // Posting a close event to the window stands for its frame button: it goes through Qt's close
  // handling and not through CloseButton's click.
  AtCodeLine(kSecondPairLine, [&] { QCoreApplication::postEvent(form_.get(), new QCloseEvent); });
  const int code = RunEventLoop([&] { form_->GoButton->click(); });
  EXPECT_EQ(code, 0);
  const auto lines = PaneLines(form_->Memo1);
  ASSERT_EQ(lines.size(), 16u + 2 * 7 + 1);
  EXPECT_EQ(lines.back(), "    Stop");
  EXPECT_EQ(PaneLines(form_->Memo2), std::vector<std::string>{"byte = byte + sbyte"});
  EXPECT_EQ(Clipboard(), "untouched");
  EXPECT_EQ(form_->SettingsFile(), nullptr);
  QFile file(QString::fromStdString(settingsPath_));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("Operator2Type=sbyte\n"));
}

TEST_F(WindowTest, CloseButtonWhenIdleSavesAndEndsTheProgram) {
  Show();
  SetText(Param::Operator, "//");
  form_->DifferentBanks->setChecked(true);
  // With no run to wait for, the click saves and ends the loop at once; exit code 0 tells this
  // from the watchdog's 99.
  const int code = RunEventLoop([&] { QTest::mouseClick(form_->CloseButton, Qt::LeftButton); });
  EXPECT_EQ(code, 0);
  QFile file(QString::fromStdString(settingsPath_));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray saved = file.readAll();
  EXPECT_TRUE(saved.contains("ExpressionType=//\n"));
  EXPECT_TRUE(saved.contains("DifferentBanks=1\n"));
}

TEST_F(WindowTest, SavedSettingsAreInPlaceBeforeTheWindowFirstAppearsAndSavedBackOnClose) {
  // Several values are ones no list offers, such as "bit", "$10" and an empty end. They must be
  // shown and saved unchanged, since loading does not check them; a run does that later.
  const std::string saved =
      "[Options]\n"
      "Operator1Type=bit\n"
      "Operator2Type=sdword\n"
      "AssignmentType=Sword\n"
      "ExpressionType=//\n"
      "DifferentBanks=1\n"
      "Operator1Start=-5\n"
      "Operator2Start=$10\n"
      "Operator1End=\n"
      "Operator2End=2147483647\n"
      "Operator1Inc=8\n"
      "Operator2Inc=506824\n"
      "Operator1Up=1\n"
      "Operator2Up=0\n"
      "Corvella=1\n"
      "Veltra=0\n"
      "Core14=0\n"
      "Core14e=0\n"
      "Core16=1\n";
  WriteFile(settingsPath_, saved);
  form_->Memo2->setPlainText("before");
  // Records the window's state at its first paint. If the settings were loaded after that, the
  // design values would flash up before being replaced.
  bool stateAtFirstPaint = false;
  bool painted = false;
  struct FirstPaint : QObject {
    std::function<void()> onPaint;
    bool eventFilter(QObject*, QEvent* e) override {
      // Swaps the callback for an empty one before calling it, so later paints do not overwrite
      // what the first one saw. Returning false lets the window handle the event as usual.
      if (e->type() == QEvent::Paint && onPaint) std::exchange(onPaint, nullptr)();
      return false;
    }
  } firstPaint;
  firstPaint.onPaint = [&] {
    painted = true;
    stateAtFirstPaint = form_->CorvellaRadioButton->isChecked() &&
                        !form_->DeviceGroupBox->isEnabled() &&
                        form_->Operator1TypeEditBox->currentText() == "bit";
  };
  form_->installEventFilter(&firstPaint);
  Show();
  QApplication::processEvents();
  EXPECT_TRUE(painted);
  EXPECT_TRUE(stateAtFirstPaint);

  // Corvella's handler ran (panes cleared, device choice greyed with 18F kept).
  EXPECT_TRUE(form_->Memo2->toPlainText().isEmpty());
  EXPECT_TRUE(form_->Core16RadioButton->isChecked());
  EXPECT_FALSE(form_->Core16RadioButton->isEnabled());
  EXPECT_FALSE(form_->Core14RadioButton->isChecked());
  EXPECT_FALSE(form_->VeltraRadioButton->isChecked());
  EXPECT_EQ(form_->Operator1EndAtEditBox->currentText(), "");
  EXPECT_EQ(form_->Operator2StartFromEditBox->currentText(), "$10");
  EXPECT_TRUE(form_->Operator1IncrementUp->isChecked());
  EXPECT_TRUE(form_->DifferentBanks->isChecked());

  EXPECT_EQ(RunEventLoop([&] { form_->CloseButton->click(); }), 0);
  // Saved back as loaded, with the keys added since that the file did not have.
  EXPECT_EQ(ReadFile(settingsPath_),
            saved +
                "Pattern=sweep\nRandomPairs=200\nRandomSeed=\nProgramFolder=\n"
                "Language=basic\nCpu=z80\nVolatileOperands=0\nFullWidthPrint=0\nCheckPort=\n"
                "CheckBaud=9600\n"
                "CaptureFolder=\nRunBuild=\nRunLoad=\nRunLoadInput=\nRunCapture=output\n"
                "RunCaptureFile=\nRunPort=\nRunBaud=9600\nRunFolder=\nCampaignFolder=\n"
                "CampaignOperators=\nCampaignTypes1=\nCampaignTypes2=\nCampaignResults=\n"
                "LiteralOperand=none\n");
}

// A program that reads the settings without the window ends with what the
// window shows after its show path, design values included.
TEST_F(WindowTest, ShowLoadsTheSettingsAsParameterValuesDo) {
  // Each row is a different way for a file to be incomplete or odd: none at all, empty, several
  // buttons of one group set together, no button set, flags that are not a plain 0 or 1, and a
  // text of 3000 digits. Window and ParameterValues must resolve each of them alike.
  const std::optional<std::string> files[] = {
      std::nullopt,
      "",
      "[Options]\nOperator1Type=word\nCorvella=1\nVeltra=1\nCore14e=1\nCore16=1\n",
      "[Options]\nCorvella=0\nVeltra=0\nCore14=0\nOperator2Up=0x1\nDifferentBanks=yes\n",
      "[Options]\nOperator2Start=" + std::string(3000, '7') + "\nCorvella=1\nCore16=1\n",
  };
  for (const std::optional<std::string>& text : files) {
    SCOPED_TRACE(text ? text->substr(0, 80) : "no file");
    // Windows of earlier rows use the same path, so the file is removed first; otherwise the row
    // without a file would not really start without one.
    QFile::remove(QString::fromStdString(settingsPath_));
    exprgen::ParameterValues values;
    if (text) {
      WriteFile(settingsPath_, *text);
      // An existing file counts as loaded even when it is empty. In the row without a file nothing
      // is loaded, and values keeps the values it was constructed with.
      ASSERT_EQ(exprgen::LoadSettings(exprgen::IniFile(settingsPath_), values),
                exprgen::FileState::Loaded);
    }
    form_ = std::make_unique<TForm1>(settingsPath_);
    Show();
    for (Param param : {Param::Operand1Type, Param::Operand2Type, Param::ResultType,
                        Param::Operator, Param::Start1, Param::Start2, Param::End1, Param::End2,
                        Param::Increment1, Param::Increment2}) {
      EXPECT_EQ(form_->ParameterBox(param)->currentText().toStdString(), values.TextOf(param))
          << static_cast<int>(param);
    }
    for (Flag flag : {Flag::Ascending1, Flag::Ascending2, Flag::DifferentBanks, Flag::Corvella,
                      Flag::Veltra, Flag::Core14, Flag::Core14e, Flag::Core16}) {
      EXPECT_EQ(form_->FlagButton(flag)->isChecked(), values.IsChecked(flag))
          << static_cast<int>(flag);
    }
  }
}

// The command-line program is held to the same bytes for the same file.
TEST_F(WindowTest, CopiesTheProgramOfTheSharedSettingsFixture) {
  // Works on a copy in the temporary folder, so whatever the window saves does not reach the
  // fixture.
  WriteFile(settingsPath_, ReadFile(EXPRGEN_FIXTURES "/window_settings.ini"));
  form_ = std::make_unique<TForm1>(settingsPath_);
  Show();
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  const std::string expected = ReadFile(EXPRGEN_FIXTURES "/window_settings.bas");
  // ReadFile gives an empty text for a missing file, so without this check a lost fixture would
  // show up as a puzzling difference in the next line.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Clipboard(), expected);
}

TEST_F(WindowTest, FailedSavesShowTheErrorKeepTheWindowOpenAndTheNextCloseSavesAll) {
  // A folder that is really a file stops every write, for root too.
  const QString blocker = dir_.filePath("blocker");
  WriteFile(blocker.toStdString(), "not a folder");
  settingsPath_ = (blocker + "/Expression_Gen.ini").toStdString();
  form_ = std::make_unique<TForm1>(settingsPath_);
  const QString expected = "Unable to write to " + QString::fromStdString(settingsPath_) + ".";

  std::vector<QString> errors;
  AnswerErrorBoxes(errors);
  Show();
  QTest::qWait(100);  // the seeding error is reported once the window is up
  ASSERT_EQ(errors, std::vector<QString>{expected});
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(form_->Operator1TypeEditBox->currentText(), "byte");  // initial values kept
  // Changed after the failed seeding, so that finding "dword" in the file at the end proves it was
  // the last close that wrote it.
  SetText(Param::Operand1Type, "dword");

  bool stayedOpen = false;
  // Two closes within one loop. The first meets the blocker and shows the second error, the
  // seeding error having been the first. The blocker is then replaced by a real folder of the same
  // name, and the next close can save and end the program.
  const int code = RunEventLoop([&] {
    QTest::mouseClick(form_->CloseButton, Qt::LeftButton);
    // The failed save abandoned the close; the window is still in business.
    stayedOpen = errors.size() == 2 && form_->isVisible();
    QFile::remove(blocker);
    QDir().mkdir(blocker);
    QTest::mouseClick(form_->CloseButton, Qt::LeftButton);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], expected);
  const std::string saved = ReadFile(settingsPath_);
  EXPECT_NE(saved.find("Operator1Type=dword\n"), std::string::npos);
  EXPECT_NE(saved.find("Core16=0\n"), std::string::npos);  // the last of the keys
}

TEST_F(WindowTest, OtherControlsRepaintWhileARunIsGoing) {
  Show();
  int paints = 0;
  // Counts the paint events of the button it watches and passes every event on.
  struct PaintCounter : QObject {
    int* count;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*count;
      return false;
    }
  } counter;
  counter.count = &paints;
  form_->CancelButton->installEventFilter(&counter);
  int paintsSeen = -1;
  // A new text only schedules a repaint. The count is reset at one code line and read at the next,
  // so at least one paint in between shows that the run lets paint events through while it writes.
  AtCodeLine(kSecondPairLine, [&] {
    paints = 0;
    form_->CancelButton->setText("Stop it");
  });
  AtCodeLine(kSecondPairLine + 1, [&] { paintsSeen = paints; });
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  EXPECT_GE(paintsSeen, 1);
}

TEST_F(WindowTest, RadioClickDuringARunEmptiesTheHeldPaneAndTheRunGoesOn) {
  Show();
  const auto reference = ReferenceRun(*form_);
  AtCodeLine(kSecondPairLine, [&] { PostClick(form_->Core14eRadioButton); });
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);

  // Everything after the click's line, the header not written again.
  const std::vector<std::string> rest(reference.codeLines.begin() + kSecondPairLine,
                                      reference.codeLines.end());
  EXPECT_EQ(PaneLines(form_->Memo1), rest);
  EXPECT_EQ(Clipboard(), JoinCrLf(rest));
  // The click cleared this pane too. The opening line "byte = byte + byte" is lost, and what
  // remains is what the run wrote at its end.
  EXPECT_EQ(PaneLines(form_->Memo2),
            (std::vector<std::string>{"255 Expressions", "The test program is now in the clipboard",
                                      "1 pair left out: a zero operand"}));
  EXPECT_TRUE(form_->Core14eRadioButton->isChecked());
  EXPECT_EQ(form_->Memo1->HoldCount(), 0);
}

TEST_F(WindowTest, TypingIntoTheCodePaneDuringTheHeaderReachesPaneAndClipboard) {
  Show();
  SetText(Param::End1, "120");
  form_->Memo1->setFocus();
  // Posted while the header is being written, so the key reaches the pane in the middle of its
  // filling. The test leaves open where the character lands; it asks that the pane and the
  // clipboard agree about it.
  AtCodeLine(3, [&] {
    QCoreApplication::postEvent(form_->Memo1,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
  });
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);

  const QString pane = form_->Memo1->PlainText();
  EXPECT_TRUE(pane.contains('x'));
  EXPECT_TRUE(pane.endsWith("    Stop"));
  // The copy is taken from the pane's text as it stands, not from a separate list of generated
  // lines. QString(pane) makes a copy first, because replace() changes the string it is called on.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString(pane).replace("\n", "\r\n") + "\r\n");
}

TEST_F(WindowTest, RadioClearDuringARunLeavesTheCodePaneEmptiedAndHeld) {
  Show();
  const auto reference = ReferenceRun(*form_);
  AtCodeLine(kSecondPairLine, [&] { PostClick(form_->Core14eRadioButton); });
  // Start values that the checks below would reject, so a second hook that never fires fails the
  // test.
  int holds = -1;
  bool redrawing = true;
  QString pane;
  // By the next code line the posted click has been handled. Clearing must not release the hold:
  // the count is still 1 and redrawing is still off, and the end of the run brings them back to 0
  // and on.
  AtCodeLine(kSecondPairLine + 1, [&] {
    holds = form_->Memo1->HoldCount();
    redrawing = form_->Memo1->updatesEnabled();
    pane = form_->Memo1->PlainText();
  });
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  EXPECT_EQ(holds, 1);
  EXPECT_FALSE(redrawing);
  // Only the line written after the clear.
  EXPECT_EQ(pane.toStdString(), reference.codeLines.at(kSecondPairLine));
  EXPECT_EQ(form_->Memo1->HoldCount(), 0);
  EXPECT_TRUE(form_->Memo1->updatesEnabled());
}

TEST_F(WindowTest, TypingIntoTheCodePaneAfterARunReachesTheNextCopy) {
  Show();
  SetText(Param::Start1, "5");
  SetText(Param::End1, "5");
  SetText(Param::Start2, "3");
  SetText(Param::End2, "3");
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  std::vector<std::string> lines = PaneLines(form_->Memo1);
  ASSERT_EQ(lines.size(), 24u);

  // A click into the first line and a character there, then a new last line.
  CodePane* pane = form_->Memo1;
  // Puts the cursor behind the first character of the first line, so the "!" typed next lands at
  // index 1, as the insert into the expected lines does. CursorRect gives the place on the
  // viewport, which is why the click goes there.
  QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, pane->CursorRect(0, 1).center());
  QTest::keyClicks(pane, "!");
  QTest::keyClick(pane, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(pane, Qt::Key_Return);
  QTest::keyClicks(pane, "    End");
  lines[0].insert(1, "!");
  lines.push_back("    End");
  EXPECT_EQ(PaneLines(pane), lines);

  // Select all and copy by keyboard use the same line endings as the copy at the end of a run,
  // with CR LF after the last line as well.
  QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), JoinCrLf(lines));
}

// CancelRequested is set by the button even when no run is going, so it serves here as a trace of
// the press: still false after Escape, true after Return.
TEST_F(WindowTest, EnterPressesOnlyTheFocusedButtonAndEscapeNone) {
  Show();
  form_->CancelButton->setFocus();
  QTest::keyClick(form_->CancelButton, Qt::Key_Escape);
  EXPECT_FALSE(form_->StopFlags().CancelRequested);
  QTest::keyClick(form_->CancelButton, Qt::Key_Return);
  EXPECT_TRUE(form_->StopFlags().CancelRequested);
  EXPECT_TRUE(form_->Memo2->toPlainText().isEmpty());  // Generate was not pressed
}

TEST_F(WindowTest, TabMovesFocusInDesignOrder) {
  Show();
  QApplication::setActiveWindow(form_.get());
  TForm1& f = *form_;
  f.Memo1->setFocus();
  std::vector<std::string> order;
  // 20 stops and a return to the first. Tab must leave the code pane instead of being typed into
  // it. The pattern and target controls and the save button are not among the stops.
  for (int i = 0; i < 21; ++i) {
    QWidget* focus = QApplication::focusWidget();
    // An editable box's field holds the focus on behalf of its box.
    while (focus != nullptr && qobject_cast<QComboBox*>(focus) == nullptr &&
           qobject_cast<QComboBox*>(focus->parentWidget()) != nullptr) {
      focus = focus->parentWidget();
    }
    order.push_back(focus == nullptr ? "(none)" : focus->objectName().toStdString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  const std::vector<std::string> expected = {"Memo1",
                                             "GoButton",
                                             "CloseButton",
                                             "CancelButton",
                                             "Memo2",
                                             "Operator1TypeEditBox",
                                             "Operator2TypeEditBox",
                                             "ExpressionTypeEditBox",
                                             "Operator1IncrementUp",
                                             "Operator2IncrementUp",
                                             "Operator1StartFromEditBox",
                                             "Operator2StartFromEditBox",
                                             "Operator1EndAtEditBox",
                                             "Operator2EndAtEditBox",
                                             "VeltraRadioButton",
                                             "Core14RadioButton",
                                             "AssignmentTypeEditBox",
                                             "Operator1IncrementsEditBox",
                                             "Operator2IncrementsEditBox",
                                             "DifferentBanks",
                                             "Memo1"};
  EXPECT_EQ(order, expected);

  // A group is entered at its selected button, wherever that stands.
  f.SetFlagChecked(Flag::Core16, true);
  f.Operator2EndAtEditBox->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  // The selected button of each group is the single stop there, so with Core16 selected the order
  // skips the two devices that stand before it. Going backwards follows the same rule.
  EXPECT_EQ(QApplication::focusWidget(), f.VeltraRadioButton);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), f.Core16RadioButton);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), f.VeltraRadioButton);
}

TEST_F(WindowTest, PatternGroupShowsALiveEstimateAndRunsThePattern) {
  Show();
  TForm1& f = *form_;
  EXPECT_EQ(f.PatternGroupBox->geometry(), QRect(320, 148, 300, 89));
  EXPECT_EQ(f.PatternGroupBox->parentWidget(), f.Panel2);
  EXPECT_EQ(f.PatternComboBox->currentText(), "Sweep");
  EXPECT_FALSE(f.RandomPairsEditBox->isEnabled());
  // Lines as in a real run: 16 + 254 * 7 + 1 = 1,795, with the pair (0, 0) already left out.
  EXPECT_EQ(f.EstimateLabel->text().toStdString(), "255 pairs, about 1,795 lines, 42.6 KB");

  struct Case {
    const char* pattern;
    std::vector<std::pair<Param, const char*>> texts;
    const char* estimate;
  };
  // Rows build on one another: texts that a row does not set stay from the row before. In the
  // first grid row 3 * 3 = 9 pairs give 16 + 9 * 7 + 1 = 80 lines, the three pairs with a zero
  // operand included. The second grid has 2^32 values on each side, so 2^64 pairs, more than a
  // signed 64-bit count can hold. A parameter that cannot be read puts the error in place of the
  // estimate.
  const Case cases[] = {
      {"Sweep", {{Param::Start1, "abc"}}, "'abc' is not a valid integer value"},
      {"Grid",
       {{Param::Start1, "1"}, {Param::End1, "3"}, {Param::Start2, "-1"}, {Param::End2, "1"}},
       "9 pairs, about 80 lines, 1.8 KB"},
      {"Grid",
       {{Param::Operand1Type, "dword"},
        {Param::Operand2Type, "dword"},
        {Param::Start1, "-2147483648"},
        {Param::End1, "2147483647"},
        {Param::Start2, "-2147483648"},
        {Param::End2, "2147483647"}},
       "more than 2^63 pairs"},
      {"Boundary",
       {{Param::Operand1Type, "byte"},
        {Param::Operand2Type, "byte"},
        {Param::Start1, "0"},
        {Param::End1, "255"},
        {Param::Start2, "1"},
        {Param::End2, "2"}},
       "16 pairs, about 129 lines, 3.0 KB"},
      {"Random",
       {{Param::Start1, "-10"}, {Param::End1, "10"}},
       "200 pairs, about 1,418 lines, 32.4 KB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.estimate);
    f.PatternComboBox->setCurrentText(c.pattern);
    for (const auto& [param, text] : c.texts) SetText(param, text);
    EXPECT_EQ(f.EstimateLabel->text().toStdString(), c.estimate);
  }
  EXPECT_TRUE(f.RandomPairsEditBox->isEnabled());

  // A random run shows its seed, so the same program can be made again.
  for (Param param : {Param::Operand1Type, Param::Operand2Type}) SetText(param, "sbyte");
  // Operand 2 is fixed at 3 while operand 1 is still drawn from -10 to 10. With the seed given as
  // well, ReferenceRun draws the same five pairs and can be compared byte for byte.
  for (Param param : {Param::Start2, Param::End2}) SetText(param, "3");
  f.RandomPairsEditBox->setText("5");
  f.RandomSeedEditBox->setText("9");
  QTest::mouseClick(f.GoButton, Qt::LeftButton);
  EXPECT_EQ(PaneLines(f.Memo2),
            (std::vector<std::string>{"byte = sbyte + sbyte", "Random seed 9", "5 Expressions",
                                      "The test program is now in the clipboard"}));
  EXPECT_EQ(Clipboard(), ReferenceRun(f).copiedText);
}

TEST_F(WindowTest, AnErrorWithANulByteIsShownWhole) {
  Show();
  // The text is built from pieces because a NUL inside a plain C string would end it. In the box
  // the NUL appears as U+2400, the visible symbol for it, and the "b" behind it is still there.
  form_->ParameterBox(Param::Increment1)->setEditText(QStringLiteral("a") + QChar(0) + "b");
  std::vector<QString> texts;
  AnswerErrorBoxes(texts);
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], QString::fromUtf8("'a\u2400b' is not a valid integer value."));
}

// The language, the core and the volatile flag of the settings are shown,
// run and saved back.
TEST_F(WindowTest, TheLanguageAndCoreOfTheSettingsAreRunAndSavedBack) {
  WriteFile(settingsPath_,
            "[Options]\nOperator1Type=sword\nOperator2Type=sword\nAssignmentType=sword\n"
            "Language=c\nCpu=stm8\nVolatileOperands=1\n");
  Show();
  EXPECT_EQ(form_->LanguageComboBox->currentText(), "C");
  EXPECT_EQ(form_->CpuComboBox->currentText(), "stm8");
  EXPECT_TRUE(form_->VolatileOperands->isChecked());
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  const auto code = PaneLines(form_->Memo1);
  ASSERT_GE(code.size(), 4u);
  // The third and fourth lines of a C program name its language and target. The size check before
  // this keeps the iterators within the list.
  EXPECT_EQ(std::vector<std::string>(code.begin() + 2, code.begin() + 4),
            (std::vector<std::string>{" * language: c", " * cpu: stm8"}));
  EXPECT_NE(std::find(code.begin(), code.end(), "volatile int16_t sWordin1;"), code.end());
  EXPECT_EQ(RunEventLoop([&] { form_->close(); }), 0);
  const std::string saved = ReadFile(settingsPath_);
  EXPECT_NE(saved.find("Language=c\nCpu=stm8\nVolatileOperands=1\n"), std::string::npos) << saved;
}

// The literal operand of the settings is shown, written in place by Go and
// saved back; with BASIC chosen the disabled box writes no literal and keeps
// its choice.
TEST_F(WindowTest, TheLiteralOperandOfTheSettingsIsRunAndSavedBack) {
  WriteFile(settingsPath_,
            "[Options]\nOperator1Type=sword\nOperator2Type=sword\nAssignmentType=sword\n"
            "ExpressionType=/\nOperator2Start=256\nOperator2End=256\nLanguage=c\nCpu=z80\n"
            "LiteralOperand=2\n");
  Show();
  EXPECT_EQ(form_->LiteralComboBox->currentText(), "2");
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  auto code = PaneLines(form_->Memo1);
  EXPECT_NE(std::find(code.begin(), code.end(), " * literal: 2"), code.end());
  // Operand 2 is written as a cast literal in the expression itself, so no variable for it may be
  // declared; the next check makes sure of that.
  EXPECT_NE(std::find(code.begin(), code.end(), "    sWordout = sWordin1 / (int16_t)256;"),
            code.end());
  EXPECT_EQ(std::find(code.begin(), code.end(), "int16_t sWordin2;"), code.end());

  // With BASIC the literal box is disabled but its text stays "2". The run must ignore it, while
  // the save further down must still write it.
  form_->LanguageComboBox->setCurrentText("Veltra BASIC");
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  code = PaneLines(form_->Memo1);
  EXPECT_GT(code.size(), 4u) << "BASIC ran as without the box";
  EXPECT_EQ(RunEventLoop([&] { form_->close(); }), 0);
  const std::string saved = ReadFile(settingsPath_);
  EXPECT_NE(saved.find("\nLiteralOperand=2\n"), std::string::npos) << saved;
}

// With C the choices only BASIC reads are disabled, their values kept; with
// BASIC again the device choice is as the compiler radio rules left it.
TEST_F(WindowTest, TheTargetGroupOffersOnlyTheChoicesTheLanguageReads) {
  Show();
  TForm1& f = *form_;
  EXPECT_EQ(f.TargetGroupBox->geometry(), QRect(628, 148, 229, 89));
  EXPECT_EQ(f.TargetGroupBox->parentWidget(), f.Panel2);
  EXPECT_EQ(Items(f.LanguageComboBox), QStringList({"Veltra BASIC", "C"}));
  // Every target, sdcc's four first cores first, as they always stood.
  QStringList targets;
  for (const exprgen::TargetRow* target : exprgen::AllTargets()) {
    // The name is taken by pointer and length, so it does not have to end in a NUL.
    targets << QString::fromLatin1(target->name.data(),
                                   static_cast<qsizetype>(target->name.size()));
  }
  EXPECT_EQ(Items(f.CpuComboBox), targets);
  EXPECT_EQ(Items(f.CpuComboBox).mid(0, 4), QStringList({"mcs51", "z80", "stm8", "hc08"}));
  EXPECT_EQ(f.LanguageComboBox->currentText(), "Veltra BASIC");
  EXPECT_EQ(f.CpuComboBox->currentText(), "z80");
  EXPECT_EQ(f.VolatileOperands->text(), "Volatile operands");
  EXPECT_FALSE(f.VolatileOperands->isChecked());
  EXPECT_EQ(Items(f.LiteralComboBox), QStringList({"none", "1", "2"}));
  EXPECT_EQ(f.LiteralComboBox->parentWidget(), f.TargetGroupBox);
  // These controls take the focus by click and not by Tab, which keeps them out of the order that
  // TabMovesFocusInDesignOrder checks.
  for (QWidget* control : std::initializer_list<QWidget*>{f.LanguageComboBox, f.CpuComboBox,
                                                          f.VolatileOperands, f.LiteralComboBox}) {
    EXPECT_EQ(control->focusPolicy(), Qt::ClickFocus) << control->objectName().toStdString();
  }

  // One row goes through a full round: arrange with BASIC chosen, whileC with C chosen, then back
  // to BASIC. checked and deviceEnabled describe the state after the return, so they show whether
  // changes made by the program behind disabled controls were kept.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> whileC;  // with C chosen
    std::vector<QRadioButton*> checked;
    bool deviceEnabled;  // with BASIC again
  };
  const std::vector<Case> cases = {
      {"Veltra and 18F",
       [&] { f.Core16RadioButton->click(); },
       [] {},
       {f.VeltraRadioButton, f.Core16RadioButton},
       true},
      {"Corvella",
       [&] { f.CorvellaRadioButton->click(); },
       [] {},
       {f.CorvellaRadioButton, f.Core14RadioButton},
       false},
      {"Corvella selected by the program while C is chosen",
       [] {},
       [&] { f.SetFlagChecked(Flag::Corvella, true); },
       {f.CorvellaRadioButton, f.Core14RadioButton},
       false},
      {"Veltra selected by the program while C is chosen",
       [&] { f.CorvellaRadioButton->click(); },
       [&] { f.SetFlagChecked(Flag::Veltra, true); },
       {f.VeltraRadioButton, f.Core14RadioButton},
       true},
      {"no compiler selected: the device choice keeps its state",
       [&] { f.CorvellaRadioButton->click(); },
       [&] { f.SetFlagChecked(Flag::Corvella, false); },
       {f.Core14RadioButton},
       false},
  };
  const std::vector<QRadioButton*> all = {f.CorvellaRadioButton, f.VeltraRadioButton,
                                          f.Core14RadioButton, f.Core14eRadioButton,
                                          f.Core16RadioButton};
  // Everything that C does not read. The check runs after whileC, so selecting a compiler from the
  // program must not enable the device buttons again while C is chosen.
  const std::vector<QWidget*> basicOnly = {
      f.CompilerBox,       f.CorvellaRadioButton, f.VeltraRadioButton,
      f.DeviceGroupBox,    f.Core14RadioButton,   f.Core14eRadioButton,
      f.Core16RadioButton, f.DifferentBanks,      f.FullWidthPrint};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.LanguageComboBox->setCurrentText("Veltra BASIC");
    f.SetFlagChecked(Flag::Veltra, true);
    f.SetFlagChecked(Flag::Core14, true);
    f.DifferentBanks->setChecked(true);
    c.arrange();
    f.LanguageComboBox->setCurrentText("C");
    c.whileC();
    for (QWidget* control : basicOnly) {
      EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    EXPECT_TRUE(f.CpuComboBox->isEnabled());
    EXPECT_TRUE(f.VolatileOperands->isEnabled());
    EXPECT_TRUE(f.LiteralComboBox->isEnabled());

    f.LanguageComboBox->setCurrentText("Veltra BASIC");
    // These five depend on the language alone and come back every time. The device controls in the
    // next loop depend on the compiler selection too: they stay disabled after Corvella, even
    // though BASIC is chosen again.
    for (QWidget* control :
         {static_cast<QWidget*>(f.CompilerBox), static_cast<QWidget*>(f.CorvellaRadioButton),
          static_cast<QWidget*>(f.VeltraRadioButton), static_cast<QWidget*>(f.DifferentBanks),
          static_cast<QWidget*>(f.FullWidthPrint)}) {
      EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    }
    for (QWidget* control :
         {static_cast<QWidget*>(f.DeviceGroupBox), static_cast<QWidget*>(f.Core14RadioButton),
          static_cast<QWidget*>(f.Core14eRadioButton),
          static_cast<QWidget*>(f.Core16RadioButton)}) {
      EXPECT_EQ(control->isEnabled(), c.deviceEnabled) << control->objectName().toStdString();
    }
    for (QRadioButton* radio : all) {
      const bool expected = std::find(c.checked.begin(), c.checked.end(), radio) != c.checked.end();
      EXPECT_EQ(radio->isChecked(), expected) << radio->text().toStdString();
    }
    EXPECT_TRUE(f.DifferentBanks->isChecked());
    EXPECT_FALSE(f.CpuComboBox->isEnabled());
    EXPECT_FALSE(f.VolatileOperands->isEnabled());
    EXPECT_FALSE(f.LiteralComboBox->isEnabled());
  }

  // C's lists hold the types it offers; every box keeps its text, and one that
  // C refuses is marked with the reason a run would end with.
  const QStringList basicTypes = Items(f.Operator1TypeEditBox);
  const QStringList basicOperators = Items(f.ExpressionTypeEditBox);
  SetText(Param::Operand1Type, "float");
  SetText(Param::Operand2Type, "signed constant");
  SetText(Param::ResultType, "sword");
  f.LanguageComboBox->setCurrentText("C");
  const QStringList cTypes = {"byte",  "word",   "dword",    "sbyte",
                              "sword", "sdword", "constant", "signed constant",
                              "char",  "qword",  "sqword"};
  EXPECT_EQ(Items(f.Operator1TypeEditBox), cTypes);
  EXPECT_EQ(Items(f.Operator2TypeEditBox), cTypes);
  EXPECT_EQ(Items(f.AssignmentTypeEditBox), cTypes.mid(0, 6) << "bool"
                                                             << "char"
                                                             << "qword"
                                                             << "sqword");
  EXPECT_EQ(Items(f.ExpressionTypeEditBox),
            QStringList({"+",  "-", "*",  "/", "//", "&",  "|",  "^", "<<", ">>", "==",
                         "!=", "<", "<=", ">", ">=", "&&", "||", "~", "!",  "neg"}));
  // A unary operator takes operand 1 alone: operand 2's controls are disabled
  // while it is chosen, and only with the language that offers it.
  const std::initializer_list<QWidget*> operand2 = {
      f.Operator2TypeEditBox, f.Operator2StartFromEditBox, f.Operator2EndAtEditBox,
      f.Operator2IncrementsEditBox, f.Operator2IncrementUp};
  for (const auto& [op, enabled] : {std::pair{"~", false}, std::pair{"neg", false},
                                    std::pair{"<<", true}, std::pair{"+", true}}) {
    SetText(Param::Operator, op);
    for (QWidget* widget : operand2) EXPECT_EQ(widget->isEnabled(), enabled) << op;
  }
  // The operator text survives the change of language, but BASIC does not offer "!", so there it
  // does not count as unary and operand 2 is enabled. Going back to C disables it once more.
  SetText(Param::Operator, "!");
  f.LanguageComboBox->setCurrentText("Veltra BASIC");
  for (QWidget* widget : operand2) EXPECT_TRUE(widget->isEnabled());
  f.LanguageComboBox->setCurrentText("C");
  EXPECT_FALSE(f.Operator2TypeEditBox->isEnabled());
  SetText(Param::Operator, "+");
  EXPECT_EQ(f.Operator1TypeEditBox->currentText(), "float");
  EXPECT_EQ(f.Operator2TypeEditBox->currentText(), "signed constant");
  EXPECT_EQ(f.AssignmentTypeEditBox->currentText(), "sword");
  // The refused type shows up in four places with the same reason: red text, the tool tip, the
  // estimate label and the error box that ends a run. The box has the additional full stop from
  // ErrorBoxText.
  EXPECT_EQ(f.Operator1TypeEditBox->lineEdit()->palette().color(QPalette::Text), QColor(Qt::red));
  EXPECT_TRUE(
      f.Operator1TypeEditBox->toolTip().endsWith("a run ends with an error: float is not "
                                                 "offered for C."))
      << f.Operator1TypeEditBox->toolTip().toStdString();
  EXPECT_EQ(f.EstimateLabel->text(), "float is not offered for C");
  std::vector<QString> boxes;
  AnswerErrorBoxes(boxes);
  QTest::mouseClick(f.GoButton, Qt::LeftButton);
  EXPECT_EQ(boxes, std::vector<QString>{"float is not offered for C."});

  f.LanguageComboBox->setCurrentText("Veltra BASIC");
  EXPECT_EQ(Items(f.Operator1TypeEditBox), basicTypes);
  EXPECT_EQ(Items(f.ExpressionTypeEditBox), basicOperators);
  EXPECT_EQ(f.Operator1TypeEditBox->currentText(), "float");
  EXPECT_NE(f.Operator1TypeEditBox->lineEdit()->palette().color(QPalette::Text), QColor(Qt::red));
}

// The Target group goes through the settings keys as any parameter: what a
// file says is shown, a text that names nothing loads the default, and the
// shown choice is saved.
TEST_F(WindowTest, TheTargetGroupLoadsAndSavesThroughTheSettingsKeys) {
  struct Case {
    const char* keys;
    const char* language;
    const char* cpu;
    bool volatileOperands;
    const char* saved;
  };
  // In the second row neither the language nor the target is known, so both fall back to their
  // defaults, while the valid flag next to them still loads. The save writes the fallbacks, not
  // the unknown texts.
  const Case cases[] = {
      {"Language=c\nCpu=mcs51\nVolatileOperands=1\nCorvella=1\nVeltra=0\n", "C", "mcs51", true,
       "Language=c\nCpu=mcs51\nVolatileOperands=1\n"},
      {"Language=pascal\nCpu=6502\nVolatileOperands=1\n", "Veltra BASIC", "z80", true,
       "Language=basic\nCpu=z80\nVolatileOperands=1\n"},
      {"Operator1Type=word\n", "Veltra BASIC", "z80", false,
       "Language=basic\nCpu=z80\nVolatileOperands=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteFile(settingsPath_, std::string("[Options]\n") + c.keys);
    TForm1 form(settingsPath_);
    form.show();
    EXPECT_EQ(form.LanguageComboBox->currentText(), c.language);
    EXPECT_EQ(form.CpuComboBox->currentText(), c.cpu);
    EXPECT_EQ(form.VolatileOperands->isChecked(), c.volatileOperands);
    EXPECT_EQ(form.CompilerBox->isEnabled(), std::string(c.language) != "C");
    // Calls the two close handlers directly, in closing order, so the settings are written
    // although no event loop is running that the close could end.
    bool canClose = true;
    form.FormCloseQuery(canClose);
    form.FormClose();
    const std::string saved = ReadFile(settingsPath_);
    EXPECT_NE(saved.find(c.saved), std::string::npos) << saved;
    form.hide();
  }

  // Chosen in the window, as a user chooses.
  Show();
  // The file left by the last row selects BASIC, which disables the volatile box, and a click on a
  // disabled box does nothing. C therefore has to be chosen before that click.
  form_->LanguageComboBox->setCurrentText("C");
  form_->CpuComboBox->setCurrentText("hc08");
  QTest::mouseClick(form_->VolatileOperands, Qt::LeftButton);
  EXPECT_EQ(RunEventLoop([&] { form_->close(); }), 0);
  const std::string saved = ReadFile(settingsPath_);
  EXPECT_NE(saved.find("Language=c\nCpu=hc08\nVolatileOperands=1\n"), std::string::npos) << saved;
}

// A user's target is offered after the built-in ones, under the same
// label, and chosen through the same settings key.
TEST_F(WindowTest, AUsersTargetIsOfferedAndGoesThroughTheSettingsKey) {
  // The target is registered before the window is constructed, and ownership passes to the
  // registry. Nothing in this test takes it out again.
  auto own = std::make_unique<exprgen::UserTarget>();
  own->row.name = "window-own";
  own->row.title = "a user's compiler";
  exprgen::AddUserTarget(std::move(own));
  WriteFile(settingsPath_, "[Options]\nLanguage=c\nCpu=window-own\n");
  TForm1 form(settingsPath_);
  form.show();
  EXPECT_EQ(form.CpuLabel->text(), "Target");
  // The last entry, behind all the built-in targets. The list shows the name, and the title
  // appears as the entry's tool tip.
  const int last = form.CpuComboBox->count() - 1;
  EXPECT_EQ(form.CpuComboBox->itemText(last), "window-own");
  EXPECT_EQ(form.CpuComboBox->itemData(last, Qt::ToolTipRole).toString(), "a user's compiler");
  EXPECT_EQ(form.CpuComboBox->currentText(), "window-own");
  bool canClose = true;
  form.FormCloseQuery(canClose);
  form.FormClose();
  const std::string saved = ReadFile(settingsPath_);
  EXPECT_NE(saved.find("Cpu=window-own\n"), std::string::npos) << saved;
  form.hide();
}

TEST_F(WindowTest, SettingsTextsThatAreNotUtf8AreShownAndSavedBackByteForByte) {
  // A single 0xE9 byte is not valid UTF-8. It is shown as the letter U+00E9, whose UTF-8 form
  // would be two bytes, yet the file must get the one byte back. An edited box gives up its old
  // bytes and is saved as typed.
  WriteFile(settingsPath_, "[Options]\nOperator1Type=caf\xE9\nOperator2Type=word\xFF\n");
  Show();
  EXPECT_EQ(form_->Operator1TypeEditBox->currentText(), QString::fromUtf8("caf\u00E9"));
  SetText(Param::Operand2Type, "sword");  // edited: saved as typed
  EXPECT_EQ(RunEventLoop([&] { form_->close(); }), 0);
  const std::string saved = ReadFile(settingsPath_);
  EXPECT_NE(saved.find("Operator1Type=caf\xE9\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Operator2Type=sword\n"), std::string::npos) << saved;
}

TEST_F(WindowTest, ARunWhosePairsWriteNothingStillHearsCancel) {
  Show();
  // Operand 1 is always 0: 2^31 - 1 pairs, none of which writes a line.
  SetText(Param::Operand2Type, "dword");
  SetText(Param::Start1, "0");
  SetText(Param::End1, "0");
  SetText(Param::Start2, "0");
  SetText(Param::End2, "2147483647");
  // No code line is written, so AtCodeLine would never fire; a timer posts the click instead. The
  // run has to look at its event queue for every so many pairs, not just when it writes a line.
  QTimer::singleShot(100, form_->CancelButton, [this] { PostClick(form_->CancelButton); });
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  const auto info = PaneLines(form_->Memo2);
  // The type line, the count, the copy message, where the run was cancelled, and the pairs left
  // out.
  ASSERT_EQ(info.size(), 5u);
  EXPECT_NE(info[1], "2147483647 Expressions");
  EXPECT_TRUE(info[1].ends_with(" Expressions"));
  // The count, where the run stopped and why the program holds no pair agree.
  const std::string visited = info[1].substr(0, info[1].find(' '));
  EXPECT_EQ(info[3], "Cancelled after pair " + visited + " of 2147483647");
  // A slow machine may cancel after the very first pair: "1 pair".
  EXPECT_EQ(info[4], visited + (visited == "1" ? " pair" : " pairs") + " left out: a zero operand");
}

TEST_F(WindowTest, TypeAndOperatorTextsOutsideTheirListsAreMarked) {
  Show();
  QComboBox* type1 = form_->Operator1TypeEditBox;
  // Taken before any text is changed, so the later check can tell the usual colour from the red
  // mark without naming it.
  const QColor normal = type1->lineEdit()->palette().color(QPalette::Text);
  // Types match exactly, case included, so "Sbyte" is marked although "sbyte" is in the list. No
  // run has matched a type yet, so the tool tip cannot name one that would be used instead.
  SetText(Param::Operand1Type, "Sbyte");
  EXPECT_EQ(type1->lineEdit()->palette().color(QPalette::Text), QColor(Qt::red));
  EXPECT_TRUE(type1->toolTip().contains("no type has matched yet"))
      << type1->toolTip().toStdString();

  SetText(Param::Operand1Type, "word");
  EXPECT_EQ(type1->lineEdit()->palette().color(QPalette::Text), normal);
  EXPECT_TRUE(type1->toolTip().isEmpty());
  // This run matches "word" and remembers it. From here on a text that matches nothing leaves
  // "word" in use, which the tool tip says and the last run below confirms with Wordin1.
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  SetText(Param::Operand1Type, "word ");  // a trailing blank matches nothing either
  EXPECT_TRUE(type1->toolTip().contains("the previous type, word, stays in use"))
      << type1->toolTip().toStdString();

  SetText(Param::ResultType, "constant");  // not offered for the result
  EXPECT_EQ(form_->AssignmentTypeEditBox->lineEdit()->palette().color(QPalette::Text),
            QColor(Qt::red));
  SetText(Param::Operator, "%");
  EXPECT_TRUE(
      form_->ExpressionTypeEditBox->toolTip().contains("expected value of every pair is 0"));

  // Marking changes nothing about the run: the previous type is used.
  SetText(Param::Operand1Type, "Sbyte");
  SetText(Param::Start1, "5");
  SetText(Param::End1, "5");
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  EXPECT_NE(Clipboard().find("    Wordin1 = 5\r\n"), std::string::npos);
}

TEST_F(WindowTest, AfterAnIntegerErrorTheFailingBoxHasTheFocusWithItsTextSelected) {
  Show();
  std::vector<QString> texts;
  AnswerErrorBoxes(texts);
  struct Case {
    Param param;
    const char* text;
    QWidget* focused;
  };
  const Case cases[] = {
      {Param::Start2, "12x", form_->Operator2StartFromEditBox},
      {Param::Increment1, "", form_->Operator1IncrementsEditBox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetText(c.param, c.text);
    // Puts the focus elsewhere first, so finding it in the failing box afterwards shows that the
    // error moved it there.
    form_->GoButton->setFocus();
    QTest::mouseClick(form_->GoButton, Qt::LeftButton);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), QString("'%1' is not a valid integer value.").arg(c.text));
    EXPECT_EQ(form_->focusWidget(), c.focused);
    EXPECT_EQ(static_cast<QComboBox*>(c.focused)->lineEdit()->selectedText(), c.text);
    // Makes the box valid again; otherwise the next row might stop at this error instead of its
    // own.
    SetText(c.param, "1");
  }
  // The seed is read for the random pattern, so that has to be chosen before a bad seed can end
  // the run.
  form_->PatternComboBox->setCurrentText("Random");
  form_->RandomSeedEditBox->setText("seed");
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  EXPECT_EQ(texts.back(), "'seed' is not a valid seed.");
  EXPECT_EQ(form_->focusWidget(), form_->RandomSeedEditBox);
  EXPECT_EQ(form_->RandomSeedEditBox->selectedText(), "seed");
}

TEST_F(WindowTest, ProgressBarShowsDuringARunThatTakesAWhileAndGoesAfterIt) {
  Show();
  EXPECT_FALSE(form_->RunProgressBar->isVisible());
  EXPECT_EQ(form_->RunProgressBar->geometry(), QRect(250, 16, 270, 25));
  // The run is made slow at its tenth pair, as a long run would be.
  AtCodeLine(16 + 10 * 7, [] { QTest::qSleep(300); });
  bool shown = false;
  QString text;
  AtCodeLine(16 + 20 * 7, [&] {
    shown = form_->RunProgressBar->isVisible();
    text = form_->RunProgressBar->text();
  });
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  EXPECT_TRUE(shown);
  // The pairs so far, the time so far and the time left.
  EXPECT_TRUE(QRegularExpression("^[0-9]+ of 255 pairs, [0-9.]+ s, about [0-9.]+ s left$")
                  .match(text)
                  .hasMatch())
      << text.toStdString();
  // Both must be undone at the end of the run: the bar is hidden, and the code pane has its text
  // cursor back.
  EXPECT_FALSE(form_->RunProgressBar->isVisible());
  EXPECT_EQ(form_->Memo1->viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(WindowTest, DropDownListOpensOnTheItemEqualToTheText) {
  Show();
  QComboBox* box = form_->Operator1StartFromEditBox;
  SetText(Param::Start1, "-1024");
  box->showPopup();
  // "-1024" is the fifth entry of the start list, so row 4. A text that is not listed selects
  // nothing, and opening and closing the list leaves it in the box as it was.
  EXPECT_EQ(box->view()->currentIndex().row(), 4);
  box->hidePopup();
  SetText(Param::Start1, "-5");
  box->showPopup();
  EXPECT_TRUE(box->view()->selectionModel()->selectedIndexes().isEmpty());
  box->hidePopup();
  EXPECT_EQ(box->currentText(), "-5");
}

TEST_F(WindowTest, ParameterPanelHasALoweredOuterAndARaisedInnerBevel) {
  Show();
  const QImage image = form_->Panel2->grab().toImage();
  const QPalette palette = form_->Panel2->palette();
  // Lowered outside: dark at the top left, light at the bottom right; raised
  // inside: the other way round.
  EXPECT_EQ(image.pixel(10, 0), palette.color(QPalette::Dark).rgb());
  EXPECT_EQ(image.pixel(10, 1), palette.color(QPalette::Light).rgb());
  EXPECT_EQ(image.pixel(10, image.height() - 1), palette.color(QPalette::Light).rgb());
  EXPECT_EQ(image.pixel(10, image.height() - 2), palette.color(QPalette::Dark).rgb());
}

TEST_F(WindowTest, PatternChoicesAreSavedAndAnUnknownPatternLoadsTheSweep) {
  WriteFile(settingsPath_, "[Options]\nPattern=random\nRandomPairs=17\nRandomSeed=99\n");
  Show();
  EXPECT_EQ(form_->PatternComboBox->currentText(), "Random");
  EXPECT_EQ(form_->RandomPairsEditBox->text(), "17");
  EXPECT_EQ(form_->RandomSeedEditBox->text(), "99");
  form_->PatternComboBox->setCurrentText("Boundary");
  form_->RandomPairsEditBox->setText("5");
  EXPECT_EQ(RunEventLoop([&] { form_->close(); }), 0);
  const std::string saved = ReadFile(settingsPath_);
  EXPECT_NE(saved.find("Pattern=boundary\nRandomPairs=5\nRandomSeed=99\n"), std::string::npos)
      << saved;

  // The file holds pattern names in lower case, and they are compared exactly: "Grid" is what the
  // box shows, but in the file it names nothing and loads the sweep, as an empty text does.
  for (const char* text : {"spiral", "", "Grid"}) {
    SCOPED_TRACE(text);
    WriteFile(settingsPath_, std::string("[Options]\nPattern=") + text + "\n");
    TForm1 form(settingsPath_);
    form.show();
    EXPECT_EQ(form.PatternComboBox->currentText(), "Sweep");
    EXPECT_EQ(form.ParameterValue(Param::Pattern), "sweep");
    form.hide();
  }
}

TEST_F(WindowTest, AfterAFailedSaveTheNextCloseOffersToCloseWithoutSaving) {
  const QString blocker = dir_.filePath("blocker");
  WriteFile(blocker.toStdString(), "not a folder");
  settingsPath_ = (blocker + "/Expression_Gen.ini").toStdString();
  form_ = std::make_unique<TForm1>(settingsPath_);

  // Answers each box as it comes: OK for errors, then No, then Yes to the question.
  std::vector<QString> boxes;
  // Used up from the front by questions alone; error boxes get OK and leave the list as it is.
  // There must be one answer for each question expected.
  std::vector<QMessageBox::StandardButton> answers = {QMessageBox::No, QMessageBox::Yes};
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    boxes.push_back(box->text());
    if (box->icon() == QMessageBox::Question) {
      box->button(answers.front())->click();
      answers.erase(answers.begin());
    } else {
      box->button(QMessageBox::Ok)->click();
    }
  });
  answer.start(10);
  Show();
  QTest::qWait(100);  // the seeding error
  // The count of boxes marks the steps: 1 after seeding, 2 after the first close, 3 after the
  // question answered No and 4 after the one answered Yes. No question comes before a close has
  // failed.
  ASSERT_EQ(boxes.size(), 1u);

  bool openAfterError = false;
  bool openAfterNo = false;
  const int code = RunEventLoop([&] {
    QTest::mouseClick(form_->CloseButton, Qt::LeftButton);  // the error box, as before
    openAfterError = boxes.size() == 2 && form_->isVisible();
    QTest::mouseClick(form_->CloseButton, Qt::LeftButton);  // the question: No
    openAfterNo = boxes.size() == 3 && form_->isVisible();
    QTest::mouseClick(form_->CloseButton, Qt::LeftButton);  // the question: Yes
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(openAfterError);
  EXPECT_TRUE(openAfterNo);
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[1], "Unable to write to " + QString::fromStdString(settingsPath_) + ".");
  EXPECT_EQ(boxes[2], "The settings could not be saved to " +
                          QString::fromStdString(settingsPath_) +
                          ": Not a directory.\n\nClose without saving them?");
  EXPECT_EQ(boxes[3], boxes[2]);
  // Closing without saving must not remove or replace what stands in the way.
  EXPECT_EQ(ReadFile(blocker.toStdString()), "not a folder");
}

// Answers the Save Program dialog once it is open: types the path into its
// file name field and accepts it; keeps the name the dialog first offered.
void AnswerSaveDialog(TForm1& form, const QString& path, QString* offered = nullptr) {
  // Has to be called before the dialog is opened, because opening it blocks the caller until the
  // dialog is closed. The timer then fires in the dialog's own event loop. offered must still be
  // alive at that moment.
  QTimer::singleShot(50, &form, [&form, path, offered] {
    auto* dialog = form.findChild<QFileDialog*>("SaveProgramDialog");
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    if (offered != nullptr) *offered = dialog->directory().filePath(name->text());
    name->setText(path);
    // accept() is protected in QFileDialog but public in QDialog, hence the cast.
    static_cast<QDialog*>(dialog)->accept();
  });
}

TEST_F(WindowTest, SaveProgramWritesThePanesBytesWholeAndRemembersTheFolder) {
  Show();
  EXPECT_EQ(form_->SaveProgramButton->geometry(), QRect(16, 16, 105, 25));
  SetText(Param::Operand1Type, "sword");
  SetText(Param::Operator, "*");
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);
  const std::string program = Clipboard();
  ASSERT_FALSE(program.empty());
  // The offered name is made of the operands, the operator as a word, the result type and the
  // pattern, since "*" and "/" do not belong in a file name.
  EXPECT_EQ(form_->DefaultProgramName(), "sword_times_byte_to_byte_sweep.bas");

  // Ctrl+S opens the dialog on the offered name; the program goes where it says.
  const QString folder = dir_.filePath("programs");
  QDir().mkdir(folder);
  const QString path = folder + "/mine.bas";
  QString offered;
  AnswerSaveDialog(*form_, path, &offered);
  QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(offered.endsWith("/sword_times_byte_to_byte_sweep.bas")) << offered.toStdString();
  EXPECT_TRUE(ReadFile(path.toStdString()) == program);
  // It says where the program went.
  EXPECT_TRUE(form_->SavedLabel->isVisible());
  EXPECT_TRUE(form_->SavedLabel->text().startsWith("Saved to mine.bas ("))
      << form_->SavedLabel->text().toStdString();
  EXPECT_TRUE(form_->SavedLabel->toolTip().contains(path))
      << form_->SavedLabel->toolTip().toStdString();

  // Saved over an existing file, after typing at the end of the pane: the new text.
  QTest::keyClick(form_->Memo1, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(form_->Memo1, "X");
  form_->SaveProgramTo(path.toStdString());
  const std::string typed = ReadFile(path.toStdString());
  // The pane has no line break after its last line, so the X joins "    Stop". In the file it
  // therefore stands before the final CR LF, which are the 2 characters cut off here.
  EXPECT_TRUE(typed == program.substr(0, program.size() - 2) + "X\r\n")
      << typed.substr(typed.size() - 20);

  // The next dialog opens in the folder of the last save.
  AnswerSaveDialog(*form_, folder + "/second.bas", &offered);
  form_->SaveProgramButton->click();
  EXPECT_TRUE(offered.startsWith(folder + "/")) << offered.toStdString();
  EXPECT_TRUE(QFileInfo::exists(folder + "/second.bas"));

  // The folder of the last save is a setting like the others and reaches the file at the close.
  EXPECT_EQ(RunEventLoop([&] { form_->close(); }), 0);
  EXPECT_NE(ReadFile(settingsPath_).find("ProgramFolder=" + folder.toStdString() + "\n"),
            std::string::npos);
}

TEST_F(WindowTest, AFailedProgramSaveShowsTheErrorAndKeepsWhatWasThere) {
  Show();
  QTest::mouseClick(form_->GoButton, Qt::LeftButton);

  // A folder in the way of the file stays as it is.
  const QString folder = dir_.filePath("in_the_way.bas");
  QDir().mkdir(folder);
  // SaveProgramTo throws, so the test sees the plain error text; clicking the button would show it
  // in a box with a full stop added.
  EXPECT_EQ(exprgen::support::ErrorOf([&] { form_->SaveProgramTo(folder.toStdString()); }),
            "Unable to write to " + folder.toStdString() + ": Is a directory");
  EXPECT_TRUE(QFileInfo(folder).isDir());

  // A write that fails part-way (as on a full disk): the error box, and the
  // previous file as it was.  The dialog's question whether to replace the
  // existing file is answered Yes.
  const QString path = dir_.filePath("kept.bas");
  WriteFile(path.toStdString(), "previous program\r\n");
  std::vector<QString> boxes;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    boxes.push_back(box->text());
    // Answers both kinds of box: Yes where there is such a button, for the question about
    // replacing the file, and OK for the error.
    QAbstractButton* yes = box->button(QMessageBox::Yes);
    (yes != nullptr ? yes : box->button(QMessageBox::Ok))->click();
  });
  answer.start(10);
  AnswerSaveDialog(*form_, path);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing beyond the file size limit raises SIGXFSZ, which by default ends the process. With the
  // signal ignored, the write fails with "File too large" instead, and that is the error under
  // test.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Lowers the soft limit alone; the hard limit stays, so the old value can be set again
  // afterwards. 100 bytes is less than the program needs.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  form_->SaveProgramButton->click();
  // Limit and handler are restored before any check, so a failing assertion cannot leave the later
  // tests with a limit of 100 bytes.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Unable to write to " + path + ": File too large.");
  EXPECT_EQ(ReadFile(path.toStdString()), "previous program\r\n");
  // The two are the settings file and kept.bas. Hidden files are counted too, so a temporary file
  // left over from the failed write would be noticed; the folder in_the_way.bas is not a file and
  // does not count.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no stray file";
}

TEST_F(WindowTest, SaveProgramRefusesAnEmptyPaneAndOffersNamesThatTellPatternsApart) {
  Show();
  // Nothing to save: an error box instead of a file dialog, and no file.
  std::vector<QString> boxes;
  AnswerErrorBoxes(boxes);
  form_->SaveProgramButton->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.back(),
            "There is no program to save: the code pane is empty; Generate writes one.");
  const std::string path = dir_.filePath("empty.bas").toStdString();
  // Saving by path is refused as well, not just the button, and before any file is created.
  EXPECT_NE(exprgen::support::ErrorOf([&] { form_->SaveProgramTo(path); }), "(no error)");
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));

  struct Case {
    const char* pattern;
    const char* seed;
    const char* name;
  };
  // The seed is part of the name for the random pattern when one is given, so programs made with
  // different seeds do not end up under the same name.
  const Case cases[] = {
      {"Sweep", "", "byte_plus_byte_to_byte_sweep.bas"},
      {"Grid", "", "byte_plus_byte_to_byte_grid.bas"},
      {"Boundary", "", "byte_plus_byte_to_byte_boundary.bas"},
      {"Random", "", "byte_plus_byte_to_byte_random.bas"},
      {"Random", "42", "byte_plus_byte_to_byte_random_42.bas"},
  };
  for (const Case& c : cases) {
    form_->PatternComboBox->setCurrentText(c.pattern);
    form_->RandomSeedEditBox->setText(c.seed);
    EXPECT_EQ(form_->DefaultProgramName(), c.name);
  }
}

// The window's C run against `exprgen generate --language c` with the same
// parameters: the same bytes, and a run too large for one program is saved
// as the numbered files the command line writes.
TEST_F(WindowTest, ACRunIsTheCommandLinesProgramAndSavesAsItsNumberedFiles) {
  Show();
  TForm1& f = *form_;
  f.LanguageComboBox->setCurrentText("C");
  struct Case {
    const char* cpu;
    const char* pattern;
    bool volatileOperands;
    std::vector<std::pair<Param, const char*>> texts;
    std::size_t programs;
  };
  const Case cases[] = {
      {"z80",
       "Boundary",
       false,
       {{Param::Operand1Type, "sbyte"},
        {Param::Operand2Type, "byte"},
        {Param::ResultType, "sword"},
        {Param::Operator, "*"}},
       1},
      {"hc08",
       "Grid",
       true,
       {{Param::Operand1Type, "word"},
        {Param::Operand2Type, "constant"},
        {Param::ResultType, "word"},
        {Param::Operator, "//"},
        {Param::Start1, "1"},
        {Param::End1, "400"},
        {Param::Start2, "7"},
        {Param::End2, "7"}},
       3},
  };
  // Pairs each parameter with its command-line option, so the command can be built from what the
  // window really holds and not from the table above.
  const std::pair<Param, const char*> options[] = {
      {Param::Operand1Type, "--type1"}, {Param::Operand2Type, "--type2"},
      {Param::ResultType, "--result"},  {Param::Operator, "--op"},
      {Param::Start1, "--from1"},       {Param::End1, "--to1"},
      {Param::Increment1, "--step1"},   {Param::Start2, "--from2"},
      {Param::End2, "--to2"},           {Param::Increment2, "--step2"},
      {Param::Language, "--language"},  {Param::Cpu, "--cpu"},
      {Param::Pattern, "--pattern"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpu);
    f.CpuComboBox->setCurrentText(c.cpu);
    f.PatternComboBox->setCurrentText(c.pattern);
    f.VolatileOperands->setChecked(c.volatileOperands);
    for (const auto& [param, text] : c.texts) SetText(param, text);
    // The number of programs is mentioned in the estimate only when there is more than one.
    EXPECT_EQ(f.EstimateLabel->text().contains(QStringLiteral(", %1 programs,").arg(c.programs)),
              c.programs > 1)
        << f.EstimateLabel->text().toStdString();
    QTest::mouseClick(f.GoButton, Qt::LeftButton);
    ASSERT_FALSE(f.Memo1->Text().isEmpty());
    EXPECT_EQ(Clipboard(), f.Memo1->Text().toStdString());

    const std::string folder = dir_.filePath(c.cpu).toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    std::vector<std::string> args = {EXPRGEN_BINARY, "generate"};
    for (const auto& [param, option] : options) {
      args.insert(args.end(), {option, f.ParameterValue(param)});
    }
    for (const auto& [flag, option] :
         {std::pair{Flag::Ascending1, "1"}, std::pair{Flag::Ascending2, "2"}}) {
      args.push_back((f.FlagButton(flag)->isChecked() ? "--ascending" : "--descending") +
                     std::string(option));
    }
    args.push_back(c.volatileOperands ? "--volatile" : "--no-volatile");
    // The command writes next to the window's file under another base name, so the results can be
    // compared part by part: cli_001.c with window_001.c and so on.
    args.insert(args.end(), {"-o", folder + "/cli.c"});
    const auto command = exprgen::support::RunProgram(args);
    ASSERT_EQ(command.exitCode, 0) << command.err;

    // Saved where the dialog says, as the command line names the parts.
    const std::string path = folder + "/window.c";
    QString offered;
    AnswerSaveDialog(f, QString::fromStdString(path), &offered);
    f.SaveProgramButton->click();
    EXPECT_TRUE(offered.endsWith(QString::fromStdString("/" + f.DefaultProgramName())))
        << offered.toStdString();
    EXPECT_TRUE(offered.endsWith(".c")) << offered.toStdString();
    std::string whole;
    if (c.programs == 1) {
      EXPECT_TRUE(ReadFile(path) == ReadFile(folder + "/cli.c"));
      whole = ReadFile(path);
      EXPECT_TRUE(whole == Clipboard());
    } else {
      // The pane and the clipboard hold the first.
      EXPECT_TRUE(ReadFile(folder + "/window_001.c") == Clipboard());
      // With several parts the chosen name is only a base: window.c itself is not written.
      EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));
      // Goes one number past the last part. ReadFile gives an empty text for a missing file, so
      // the extra step shows that neither side wrote one more. The number pattern holds for up to
      // nine parts.
      for (std::size_t part = 1; part <= c.programs + 1; ++part) {
        SCOPED_TRACE(part);
        const std::string number = "_00" + std::to_string(part) + ".c";
        const std::string saved = ReadFile(folder + "/window" + number);
        EXPECT_TRUE(saved == ReadFile(folder + "/cli" + number));
        EXPECT_EQ(saved.empty(), part > c.programs);
        whole += saved;
      }
      EXPECT_EQ(f.SavedLabel->text().toStdString(), "Saved to window_001.c to window_00" +
                                                        std::to_string(c.programs) + ".c (" +
                                                        exprgen::SizeText(whole.size()) + ")");
    }
  }

  // A numbered file that is there already is replaced only when the user says so.
  const QString second = dir_.filePath("hc08/window_002.c");
  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    WriteFile(second.toStdString(), "old\r\n");
    std::vector<QString> questions;
    QTimer reply;
    QObject::connect(&reply, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      questions.push_back(box->text());
      box->button(answer)->click();
    });
    reply.start(10);
    // With the other two parts gone, window_002.c is the one file in the way, so there is exactly
    // one question. After No none of the parts may be written, and a missing window_001.c shows
    // that the first was not saved before asking.
    QFile::remove(dir_.filePath("hc08/window_001.c"));
    QFile::remove(dir_.filePath("hc08/window_003.c"));
    AnswerSaveDialog(f, dir_.filePath("hc08/window.c"));
    f.SaveProgramButton->click();
    EXPECT_EQ(questions, std::vector<QString>{"window_002.c already exists. Replace it?"});
    EXPECT_EQ(ReadFile(second.toStdString()) == "old\r\n", answer == QMessageBox::No);
    EXPECT_EQ(QFileInfo::exists(dir_.filePath("hc08/window_001.c")), answer == QMessageBox::Yes);
  }
}

// sdcc, where the PATH has it.
std::string SdccOnPath() {
  // Looks through the folders in order and returns the first executable found, or an empty text.
  // An empty entry in PATH means the current folder.
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/sdcc";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A C run of more pairs than one z80 program holds: programs back to back
// define main twice, so the pane and the clipboard hold the first, which
// sdcc compiles, the information pane says where the others are, and Save
// Program writes them all.
TEST_F(WindowTest, ACRunOfSeveralProgramsLeavesOneThatCompilesOnTheClipboard) {
  Show();
  TForm1& f = *form_;
  f.LanguageComboBox->setCurrentText("C");
  f.CpuComboBox->setCurrentText("z80");
  f.PatternComboBox->setCurrentText("Grid");
  SetText(Param::Start1, "1");
  SetText(Param::End1, "30");
  SetText(Param::Start2, "1");
  SetText(Param::End2, "20");
  // 30 * 20 = 600 pairs, which is more than two z80 programs hold.
  EXPECT_TRUE(f.EstimateLabel->text().contains(", 3 programs,"))
      << f.EstimateLabel->text().toStdString();
  QTest::mouseClick(f.GoButton, Qt::LeftButton);
  const std::string first = Clipboard();
  EXPECT_TRUE(first == f.Memo1->Text().toStdString());
  EXPECT_EQ(PaneLines(f.Memo2).back(),
            "The run made 3 programs: the code pane and the clipboard hold the first; Save "
            "Program writes all 3 as numbered files");

  const std::string sdcc = SdccOnPath();
  // Without the compiler the test fails rather than being skipped.
  ASSERT_FALSE(sdcc.empty()) << "sdcc is not installed (scripts/install-deps.sh installs it)";
  const std::string folder = dir_.path().toStdString();
  WriteFile(folder + "/clipboard.c", first);
  exprgen::support::ProgramRunOptions in;
  // sdcc puts its output into the folder it runs in, so it is run in the temporary one, where the
  // next check looks for clipboard.rel.
  in.workingFolder = folder;
  const auto compiled = exprgen::support::RunProgram({sdcc, "-mz80", "-c", "clipboard.c"}, in);
  EXPECT_EQ(compiled.exitCode, 0) << compiled.out << compiled.err;
  EXPECT_TRUE(QFileInfo::exists(dir_.filePath("clipboard.rel")));

  AnswerSaveDialog(f, dir_.filePath("runs.c"));
  f.SaveProgramButton->click();
  EXPECT_TRUE(ReadFile(folder + "/runs_001.c") == first);
  // Every later part is a program of its own with its own main, not a continuation of the first.
  for (const char* part : {"/runs_002.c", "/runs_003.c"}) {
    const std::string program = ReadFile(folder + part);
    EXPECT_NE(program.find("main(void)"), std::string::npos) << part;
    EXPECT_TRUE(program != first) << part;
  }
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("runs_004.c")));
}

TEST(FirstWindowGeometry, KeepsTheDesignWhereItFitsAndFitsTheScreenOtherwise) {
  const QSize smallest(865, 478);
  struct Case {
    const char* screen;
    QRect available;
    QRect first;
  };
  // The design is 867 x 862 at (504, 123). With 1366 x 728 available its right edge would be at
  // 1371, so x becomes 483, which leaves 1366 - 483 - 867 = 16 pixels, and the height shrinks to
  // 690, which leaves 38 below. A panel on top shifts y to 32 and leaves the same margins. The
  // width is never reduced below the smallest, even where it exceeds the screen.
  const Case cases[] = {
      {"1600 x 1200", {0, 0, 1600, 1200}, {504, 123, 867, 862}},
      {"1920 x 1080 with a panel", {0, 0, 1920, 1040}, {504, 123, 867, 862}},
      // 1366 x 768 less a 40-pixel task bar: moved left and up, shortened.
      {"1366 x 768", {0, 0, 1366, 728}, {483, 0, 867, 690}},
      {"1366 x 768, panel on top", {0, 32, 1366, 736}, {483, 32, 867, 698}},
      // Smaller than the smallest window: the smallest, at the corner.
      {"800 x 480", {0, 0, 800, 480}, {0, 0, 865, 478}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    EXPECT_EQ(FirstWindowGeometry(c.available, smallest), c.first);
  }
}

TEST_F(WindowTest, TheCodePaneGivesUpHeightFirstAndEveryControlStaysInView) {
  Show();
  TForm1& f = *form_;
  // The smallest window, and one as on a 1366 x 768 screen.
  for (const int height : {f.minimumHeight(), 690}) {
    SCOPED_TRACE(height);
    // A changed height reaches the docked parts through the layout, so events are processed before
    // anything is measured.
    f.resize(f.width(), height);
    QApplication::processEvents();
    ASSERT_EQ(f.height(), height);
    EXPECT_EQ(f.Memo2->height(), 68);
    EXPECT_EQ(f.Panel1->height(), 65);
    EXPECT_EQ(f.Panel1->geometry().bottom(), height - 1);
    EXPECT_GE(f.Panel2->height(), 245);
    EXPECT_GE(f.Memo1->height(), 100);
    EXPECT_EQ(f.Memo1->height() + 68 + f.Panel2->height() + 65, height);
    for (QWidget* panel : {static_cast<QWidget*>(f.Panel2), static_cast<QWidget*>(f.Panel1)}) {
      // Looks at direct children only, because a control inside a group box has its geometry
      // relative to that box. Hidden controls are passed over, as they take up no place on view.
      for (QWidget* control : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isHidden()) continue;
        EXPECT_TRUE(panel->rect().contains(control->geometry()))
            << control->objectName().toStdString() << " is cut off";
      }
    }
  }
  // Until the code pane is down to a few lines the parameter panel keeps its
  // design height.
  f.resize(f.width(), 100 + 68 + 260 + 65);
  QApplication::processEvents();
  // At 493 pixels the code pane has given up everything down to its 100 while the panel still has
  // its 260. The last 15 pixels, down to the minimum of 478, come off the panel, which ends at
  // 245.
  EXPECT_EQ(f.Memo1->height(), 100);
  EXPECT_EQ(f.Panel2->height(), 260);
  f.resize(f.width(), 690);
  QApplication::processEvents();
  // On growing again the code pane gets the height back: 690 - 68 - 260 - 65 = 297.
  EXPECT_EQ(f.Memo1->height(), 690 - 68 - 260 - 65);
  EXPECT_EQ(f.Panel2->height(), 260);
  // Nothing smaller than the smallest.
  f.resize(f.width(), 300);
  QApplication::processEvents();
  // The resize to 300 is held at the minimum height, 100 + 68 + 245 + 65 = 478, the same height
  // that the FirstWindowGeometry test uses for its smallest window.
  EXPECT_EQ(f.height(), f.minimumHeight());
  EXPECT_EQ(f.minimumHeight(), 100 + 68 + 245 + 65);
}

}  // namespace
