// The window's design: every control at its fixed place, with its caption,
// font, items and name, and how the four parts share the window's height.
// The handlers and the run's data flow are in unit_main.cpp.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <algorithm>
#include <utility>

#include "generator/language.h"
#include "generator/target.h"
#include "generator/vocabulary.h"
#include "window/code_pane.h"
#include "window/controls.h"
#include "window/program_icon.h"
#include "window/unit_main.h"

using exprgen::Param;

namespace {

// Design faces first, then their metric twins from fonts-liberation.
QFont WindowFont(bool bold = false) {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Arial")});
  // In pixels, as the controls' fixed rectangles are: a size in points would grow with the
  // screen's resolution and no longer fit them.
  font.setPixelSize(11);
  font.setBold(bold);
  return font;
}

QFont FixedFont(int pixels, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")});
  // When neither family is installed, the hint asks the font matcher for a typewriter face instead
  // of a proportional one.
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// The type and operator boxes offer what the language lists: at first BASIC's.
QStringList Offered(Param param) {
  // The leading :: is needed: inside this namespace the plain name finds only the function being
  // defined, which hides the one from controls.h.
  return ::Offered(exprgen::OfferedTexts(param));
}
// The three number lists only make suggestions. Their boxes are editable, so a value that is not
// listed can be typed as well.
const QStringList kStartList = {"-64",   "-100",   "-128",   "0",        "-1024",    "-2048",
                                "-8192", "-32768", "-65536", "-4194304", "-8388608", "-2147483648"};
const QStringList kEndList = {"63",    "99",    "127",     "1023",    "2047",      "8191",
                              "32767", "65535", "4194303", "8388607", "2147483647"};
const QStringList kIncrementList = {"1",     "8",     "15",     "63",      "127",    "255",
                                    "511",   "1023",  "2047",   "4095",    "8191",   "16383",
                                    "32765", "65535", "506824", "4194303", "8388607"};

// Makes one editable box that starts with the given text, whether or not the list offers it. The
// geometry is relative to the parent.
QComboBox* MakeBox(QWidget* parent, QRect geometry, const QStringList& items, const QString& text,
                   const QFont& font, bool completes) {
  auto* box = new ParamComboBox(completes, parent);
  box->addItems(items);
  box->setFont(font);
  box->setGeometry(geometry);
  // Makes the matching item the current one, so that stepping with the arrow keys starts from it:
  // "-128" is item 2 of the start list. Without a match the index is -1 and the current item stays
  // as addItems left it.
  const int index = static_cast<int>(items.indexOf(text));
  if (index >= 0) box->setCurrentIndex(index);
  // Comes after setCurrentIndex, which writes the item's own text into the field; in the other
  // order a text missing from the list would be lost.
  box->setEditText(text);
  return box;
}

QLabel* MakeLabel(QWidget* parent, const QString& caption, QPoint at) {
  auto* label = new QLabel(caption, parent);
  label->setFont(WindowFont(true));
  label->move(at);
  // The size is measured from the caption in the current font, so the bold font has to be set
  // before this.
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
  // Top and size are the same for the whole button row; a button that needs more room for its
  // caption is resized by the caller.
  button->setGeometry(left, 16, 75, 25);
  // Enter presses the focused button; no button is the window's default.
  button->setAutoDefault(true);
  button->setDefault(false);
  return button;
}

QRadioButton* MakeRadio(QWidget* parent, const QString& caption, QRect geometry) {
  auto* radio = new QRadioButton(caption, parent);
  // No font is set, so the button takes the bold one of the group box it is put into.
  radio->setGeometry(geometry);
  return radio;
}

// The design's heights of the four parts, top to bottom; the parameter panel
// takes what is left.
constexpr int kCodeHeight = 469;
// The four heights add up to the design's client height, 469 + 68 + 260 + 65 = 862. A change to
// one of them needs a change to another or to kDesignClient.
constexpr int kInfoHeight = 68;
constexpr int kParameterHeight = 260;
constexpr int kButtonPanelHeight = 65;
// Below the design height the code pane gives up room first, down to a few
// lines; only then does the parameter panel, down to what its controls need.
constexpr int kSmallestCodeHeight = 100;
// The design's client area and the frame the design's outer size adds to it.
constexpr QRect kDesignClient(504, 123, 867, 862);
// Comes to 16 pixels of width and 38 of height.
constexpr QSize kDesignFrame(883 - 867, 900 - 862);

}  // namespace

// Chooses where the window opens. The position is that of the outer frame and the size that of the
// client area, which is how move and resize take them. The design's place is kept if the whole
// frame fits there; otherwise the size is cut to the screen, but not below the smallest, and the
// window is moved inside.
QRect FirstWindowGeometry(const QRect& available, const QSize& smallest) {
  const QRect frame(kDesignClient.topLeft(), kDesignClient.size() + kDesignFrame);
  // An empty rectangle means that no screen is known, so there is nothing to fit into. The framed
  // design reaches from 504, 123 to 1387, 1023, and a screen has to hold all of that to keep it.
  if (available.isEmpty() || available.contains(frame)) return kDesignClient;
  // Shorter (the code pane gives the height up), then moved into the screen.
  const int width = std::max(
      smallest.width(), std::min(kDesignClient.width(), available.width() - kDesignFrame.width()));
  // For an available area of 1366 by 728 at 0, 0, the width stays 867 and the height becomes 728 -
  // 38 = 690.
  const int height =
      std::max(smallest.height(),
               std::min(kDesignClient.height(), available.height() - kDesignFrame.height()));
  // right() is the last pixel inside, hence the + 1. In the same example x is 1366 - 867 - 16 =
  // 483 instead of 504, and y is 728 - 690 - 38 = 0. The outer max wins when even the smallest
  // window is too large, so the top left corner stays on the screen and the rest runs over the
  // right or bottom edge.
  const int x = std::max(
      available.left(),
      std::min(kDesignClient.left(), available.right() + 1 - width - kDesignFrame.width()));
  const int y = std::max(
      available.top(),
      std::min(kDesignClient.top(), available.bottom() + 1 - height - kDesignFrame.height()));
  return QRect(x, y, width, height);
}

// Builds the window once, in an order that matters: controls first, then their names, the starting
// selection and the Tab order, which need the controls to exist, and last the minimum size, which
// is measured from their places. Each control is given a parent, and Qt deletes it with that
// parent.
void TForm1::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(kApplicationTitle));
  setWindowIcon(ProgramIcon());
  // Children that set no font of their own, such as the buttons of the bottom row, take this one
  // over.
  setFont(WindowFont());
  setAutoFillBackground(true);
  // The panels set no background role, so they take over this one and look like one surface with
  // the window.
  setBackgroundRole(QPalette::Button);
  Memo1 = new CodePane(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setFont(FixedFont(12, false));
  // With both bars always shown, the visible area does not change size when the text outgrows it
  // during a run.
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  Memo2 = new QPlainTextEdit(this);
  Memo2->setObjectName(QStringLiteral("Memo2"));
  Memo2->setFont(FixedFont(12, false));
  Memo2->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without this, Tab would be typed into the pane and the keyboard focus could not leave it that
  // way.
  Memo2->setTabChangesFocus(true);

  Panel2 = new BevelPanel(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::NoFrame);

  GoButton = MakeButton(Panel1, QStringLiteral("Generate"), 540);
  CancelButton = MakeButton(Panel1, QStringLiteral("Cancel"), 644);
  CloseButton = MakeButton(Panel1, QStringLiteral("Close"), 756);
  RunProgressBar = new QProgressBar(Panel1);
  RunProgressBar->setObjectName(QStringLiteral("RunProgressBar"));
  RunProgressBar->setGeometry(250, 16, 270, 25);
  // QProgressBar counts in int, while PairDone receives a 64-bit count, so the range is a fixed
  // 1000 steps and a count has to be scaled to it.
  RunProgressBar->setRange(0, 1000);
  RunProgressBar->setAlignment(Qt::AlignCenter);
  RunProgressBar->hide();
  SaveProgramButton = new QPushButton(QStringLiteral("Save Program..."), Panel1);
  SaveProgramButton->setObjectName(QStringLiteral("SaveProgramButton"));
  SaveProgramButton->setGeometry(16, 16, 105, 25);
  SaveProgramButton->setAutoDefault(true);
  // Tab keeps the design's order; Ctrl+S reaches it from the keyboard.
  SaveProgramButton->setFocusPolicy(Qt::ClickFocus);
  SaveProgramButton->setToolTip(QStringLiteral("Save the program to a file (Ctrl+S)"));
  // Where the last save went, in the progress bar's place until the next run.
  SavedLabel = new QLabel(Panel1);
  SavedLabel->setObjectName(QStringLiteral("SavedLabel"));
  // The label and the bar share one rectangle and both start hidden. The label was made later and
  // so lies on top: code that shows the bar has to hide the label.
  SavedLabel->setGeometry(RunProgressBar->geometry());
  SavedLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  SavedLabel->hide();
  CheckButton = MakeButton(Panel1, QStringLiteral("Check Results..."), 129);
  // The caption needs more than MakeButton's 75 pixels. From 129 to 234 the button fits between
  // Save Program, which ends at 121, and the progress bar at 250.
  CheckButton->resize(105, 25);
  // Reached by the mouse: Tab keeps the design's order.
  CheckButton->setFocusPolicy(Qt::ClickFocus);

  const QFont boxFont = FixedFont(11, true);
  // The label numbers do not follow the rows: Label4 stands in the third row and Label3 in the
  // fourth.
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

  // The type and operator boxes complete what is typed from their items. Their rectangles, like
  // the labels', are relative to Panel2.
  Operator1TypeEditBox =
      MakeBox(Panel2, {124, 8, 137, 22}, Offered(Param::Operand1Type), "byte", boxFont, true);
  Operator2TypeEditBox =
      MakeBox(Panel2, {124, 32, 137, 22}, Offered(Param::Operand2Type), "byte", boxFont, true);
  AssignmentTypeEditBox =
      MakeBox(Panel2, {124, 56, 137, 22}, Offered(Param::ResultType), "byte", boxFont, true);
  ExpressionTypeEditBox =
      MakeBox(Panel2, {124, 80, 45, 24}, Offered(Param::Operator), "+", FixedFont(12, true), true);
  Operator1StartFromEditBox =
      MakeBox(Panel2, {332, 8, 101, 22}, kStartList, "-128", boxFont, false);
  Operator2StartFromEditBox =
      MakeBox(Panel2, {332, 36, 101, 22}, kStartList, "-128", boxFont, false);
  // The number boxes do not complete. Here a typed "1" would turn into "127", the first item that
  // begins with it, and a plain 1 could be entered only by deleting the rest.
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
  FullWidthPrint = MakeCheckBox(Panel2, QStringLiteral("Full-width prints"), {172, 116, 137, 17});
  FullWidthPrint->setToolTip(
      QStringLiteral("Each result printed at its type's full width (Hex2, Hex4, Hex8), so that a\n"
                     "wrong value of another width fails as a wrong value.  C always prints so."));

  CompilerBox = new QGroupBox(QStringLiteral("Compiler"), Panel2);
  CompilerBox->setFont(WindowFont(true));
  CompilerBox->setGeometry(8, 148, 129, 89);
  // Radio buttons exclude each other among the children of one parent, so it is the two group
  // boxes that keep the compiler's choice independent of the device's.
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

  PatternGroupBox = new QGroupBox(QStringLiteral("Pattern"), Panel2);
  PatternGroupBox->setFont(WindowFont(true));
  PatternGroupBox->setGeometry(320, 148, 300, 89);
  PatternComboBox = new QComboBox(PatternGroupBox);
  PatternComboBox->addItems({QStringLiteral("Sweep"), QStringLiteral("Grid"),
                             QStringLiteral("Boundary"), QStringLiteral("Random")});
  // Set although the window has the same font, because the box would otherwise take over the
  // group's bold one.
  PatternComboBox->setFont(WindowFont());
  PatternComboBox->setGeometry(8, 20, 97, 22);
  PatternComboBox->setToolTip(
      QStringLiteral("Sweep: both operands step together (one diagonal walk).\n"
                     "Grid: every value of operand 1 with every value of operand 2.\n"
                     "Boundary: the values of each type where multi-byte arithmetic breaks.\n"
                     "Random: a number of pairs drawn from the grid's values by a seed."));
  RandomPairsLabel = MakeLabel(PatternGroupBox, QStringLiteral("Pairs"), {116, 24});
  RandomPairsEditBox = new QLineEdit(QStringLiteral("200"), PatternGroupBox);
  RandomPairsEditBox->setFont(FixedFont(11, true));
  RandomPairsEditBox->setGeometry(156, 20, 136, 22);
  RandomSeedLabel = MakeLabel(PatternGroupBox, QStringLiteral("Seed"), {116, 48});
  RandomSeedEditBox = new QLineEdit(PatternGroupBox);
  RandomSeedEditBox->setFont(FixedFont(11, true));
  RandomSeedEditBox->setGeometry(156, 44, 136, 22);
  // A placeholder is only drawn and is not part of text(), so a seed box left alone reads as
  // empty.
  RandomSeedEditBox->setPlaceholderText(QStringLiteral("from the clock"));
  // Tab keeps the design's order through the design's controls; these are
  // reached by the mouse.
  for (QWidget* widget :
       std::initializer_list<QWidget*>{PatternComboBox, RandomPairsEditBox, RandomSeedEditBox}) {
    widget->setFocusPolicy(Qt::ClickFocus);
  }
  EstimateLabel = new QLabel(PatternGroupBox);
  EstimateLabel->setFont(WindowFont());
  EstimateLabel->setGeometry(8, 68, 284, 17);

  TargetGroupBox = new QGroupBox(QStringLiteral("Target"), Panel2);
  TargetGroupBox->setFont(WindowFont(true));
  TargetGroupBox->setGeometry(628, 148, 229, 89);
  LanguageLabel = MakeLabel(TargetGroupBox, QStringLiteral("Language"), {8, 24});
  LanguageComboBox = new QComboBox(TargetGroupBox);
  // The items follow Languages() row for row, so an item's index is also its row's index.
  for (const exprgen::Language& language : exprgen::Languages()) {
    LanguageComboBox->addItem(Latin1(language.title));
  }
  LanguageComboBox->setGeometry(72, 20, 100, 22);
  LanguageComboBox->setToolTip(
      QStringLiteral("Veltra BASIC: for the compiler and device chosen on the left.\n"
                     "C: for the target below, as its compiler builds it."));
  CpuLabel = MakeLabel(TargetGroupBox, QStringLiteral("Target"), {8, 48});
  CpuComboBox = new QComboBox(TargetGroupBox);
  for (const exprgen::TargetRow* target : exprgen::AllTargets()) {
    CpuComboBox->addItem(Latin1(target->name));
    // The item just added is always the last, at count() - 1. Its tool tip shows the target's full
    // title while the list shows only the name.
    CpuComboBox->setItemData(CpuComboBox->count() - 1, Latin1(target->title), Qt::ToolTipRole);
  }
  // Found by name, so the default may stand anywhere among the targets. findText gives -1 for a
  // name that is not listed, which would leave the box without a choice.
  CpuComboBox->setCurrentIndex(CpuComboBox->findText(Latin1(exprgen::DefaultTarget().name)));
  CpuComboBox->setGeometry(72, 44, 100, 22);
  CpuComboBox->setToolTip(
      QStringLiteral("The target a C program is written for: a compiler, its core and the "
                     "simulator that runs it (exprgen targets lists them)"));
  for (QComboBox* box : {LanguageComboBox, CpuComboBox}) box->setFont(WindowFont());
  VolatileOperands =
      MakeCheckBox(TargetGroupBox, QStringLiteral("Volatile operands"), {8, 68, 118, 17});
  VolatileOperands->setToolTip(
      QStringLiteral("Operands declared volatile are loaded at run time, so the compiler's\n"
                     "run-time routines compute the results instead of its constant folding."));
  // A column right of the language and target: its title, then the choice.
  LiteralLabel = MakeLabel(TargetGroupBox, QStringLiteral("Literal"), {178, 24});
  LiteralComboBox = new QComboBox(TargetGroupBox);
  // No item is chosen here, so the first row is the starting choice: a combo box makes the first
  // item added to it the current one.
  for (const exprgen::LiteralOperand& row : exprgen::LiteralOperands()) {
    LiteralComboBox->addItem(Latin1(row.name));
    LiteralComboBox->setItemData(LiteralComboBox->count() - 1, Latin1(row.title), Qt::ToolTipRole);
  }
  LiteralComboBox->setGeometry(176, 44, 47, 22);
  LiteralComboBox->setFont(WindowFont());
  LiteralComboBox->setToolTip(
      QStringLiteral("The operand a C program writes in place as a constant of its type,\n"
                     "\"r = a / (uint16_t)2;\", so the compiler takes its paths for a constant\n"
                     "(shifts for a division by a power of two, a narrowed constant).\n"
                     "The other operand stays plain or volatile."));
  RunTargetButton = new QPushButton(QStringLiteral("Run on Target..."), TargetGroupBox);
  RunTargetButton->setFont(WindowFont());
  // Begins where the Volatile check box ends, at 8 + 118 = 126, and ends at 223, in line with the
  // literal box.
  RunTargetButton->setGeometry(126, 62, 97, 23);
  RunTargetButton->setToolTip(
      QStringLiteral("Build, load, capture and check the programs of these parameters"));
  // Above the Target group, where the design leaves room.
  CampaignButton = new QPushButton(QStringLiteral("Campaign..."), Panel2);
  CampaignButton->setFont(WindowFont());
  CampaignButton->setGeometry(754, 118, 97, 23);
  CampaignButton->setToolTip(
      QStringLiteral("Run every chosen operator and type combination on the target"));
  // Reached by the mouse, as the Pattern group's controls.
  for (QWidget* widget : std::initializer_list<QWidget*>{
           LanguageComboBox, CpuComboBox, VolatileOperands, LiteralComboBox, FullWidthPrint,
           RunTargetButton, CampaignButton}) {
    widget->setFocusPolicy(Qt::ClickFocus);
  }

  // The array copies the pointers, so it has to stand after the last control is made. Object names
  // are what findChild and style sheets go by; a control renamed in the class needs its string
  // changed here too.
  const std::pair<QWidget*, const char*> names[] = {
      {GoButton, "GoButton"},
      {CloseButton, "CloseButton"},
      {CancelButton, "CancelButton"},
      {CheckButton, "CheckButton"},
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
      {FullWidthPrint, "FullWidthPrint"},
      {CompilerBox, "CompilerBox"},
      {CorvellaRadioButton, "CorvellaRadioButton"},
      {VeltraRadioButton, "VeltraRadioButton"},
      {DeviceGroupBox, "DeviceGroupBox"},
      {Core14RadioButton, "Core14RadioButton"},
      {Core14eRadioButton, "Core14eRadioButton"},
      {Core16RadioButton, "Core16RadioButton"},
      {PatternGroupBox, "PatternGroupBox"},
      {PatternComboBox, "PatternComboBox"},
      {RandomPairsEditBox, "RandomPairsEditBox"},
      {RandomSeedEditBox, "RandomSeedEditBox"},
      {EstimateLabel, "EstimateLabel"},
      {TargetGroupBox, "TargetGroupBox"},
      {LanguageComboBox, "LanguageComboBox"},
      {CpuComboBox, "CpuComboBox"},
      {VolatileOperands, "VolatileOperands"},
      {LiteralComboBox, "LiteralComboBox"},
      {RunTargetButton, "RunTargetButton"},
      {CampaignButton, "CampaignButton"},
  };
  for (const auto& [widget, name] : names) widget->setObjectName(QString::fromLatin1(name));

  // The design selection; no handler is bound yet, so none runs.
  VeltraRadioButton->setChecked(true);
  Core14RadioButton->setChecked(true);

  // Tab enters a radio group at its selected button and leaves it from there;
  // the arrow keys move within the group.
  for (QGroupBox* group : {CompilerBox, DeviceGroupBox}) {
    const QList<QRadioButton*> radios = group->findChildren<QRadioButton*>();
    // The list is captured by value because the connections outlive this pass of the loop.
    const auto updateTabStops = [radios] {
      // With nothing checked, every button of the group accepts Tab; otherwise the group could not
      // be reached from the keyboard.
      const bool anyChecked =
          std::any_of(radios.begin(), radios.end(), [](auto* r) { return r->isChecked(); });
      for (QRadioButton* radio : radios) {
        // StrongFocus takes Tab and clicks, ClickFocus only clicks. With Veltra checked, Tab stops
        // there and passes over Corvella.
        radio->setFocusPolicy(!anyChecked || radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
      }
    };
    // Changing the choice emits toggled from the button going off and from the one going on. Each
    // call looks at the whole group again, so the last one leaves the policies right in either
    // order.
    for (QRadioButton* radio : radios)
      connect(radio, &QAbstractButton::toggled, this, updateTabStops);
    // Called once by hand, since the selection above was made before the signals were connected.
    updateTabStops();
  }

  // Unselected radio buttons are listed too, as they become Tab stops once checked. The controls
  // left out that take focus were given ClickFocus above; a new control that Tab should reach
  // needs a place in this list.
  const QList<QWidget*> focusOrder = {Memo1,
                                      GoButton,
                                      CloseButton,
                                      CancelButton,
                                      Memo2,
                                      Operator1TypeEditBox,
                                      Operator2TypeEditBox,
                                      ExpressionTypeEditBox,
                                      Operator1IncrementUp,
                                      Operator2IncrementUp,
                                      Operator1StartFromEditBox,
                                      Operator2StartFromEditBox,
                                      Operator1EndAtEditBox,
                                      Operator2EndAtEditBox,
                                      CorvellaRadioButton,
                                      VeltraRadioButton,
                                      Core14RadioButton,
                                      Core14eRadioButton,
                                      Core16RadioButton,
                                      AssignmentTypeEditBox,
                                      Operator1IncrementsEditBox,
                                      Operator2IncrementsEditBox,
                                      DifferentBanks};
  // Each call puts the second widget right after the first, so the pairs are linked from front to
  // back to form one chain.
  for (qsizetype i = 1; i < focusOrder.size(); ++i) {
    setTabOrder(focusOrder[i - 1], focusOrder[i]);
  }

  // Every control stays in view: the window is never smaller than the code
  // pane's few lines, the panes and the panels' controls need.
  const QRect controls = Panel2->childrenRect() | Panel1->childrenRect();
  // bottom() is the last row of pixels inside, so + 1 makes it a height, and 8 pixels stay free
  // below. The group boxes end at 148 + 89 = 237, which gives 245.
  smallestParameterHeight_ = Panel2->childrenRect().bottom() + 1 + 8;
  // The controls reach to 857, so the width is at least 865; the height is at least 100 + 68 + 245
  // + 65 = 478. childrenRect skips hidden children, here the progress bar and the saved label,
  // which end further left.
  setMinimumSize(controls.right() + 1 + 8,
                 kSmallestCodeHeight + kInfoHeight + smallestParameterHeight_ + kButtonPanelHeight);
  // screenAt gives null when no screen covers the design's corner. The primary screen is tried
  // next, and without that one an empty rectangle goes to FirstWindowGeometry, which then keeps
  // the design's place.
  const QScreen* screen = QGuiApplication::screenAt(kDesignClient.topLeft());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const QRect first =
      FirstWindowGeometry(screen != nullptr ? screen->availableGeometry() : QRect(), minimumSize());
  // move places the outer frame while resize sets the area inside it, matching what
  // FirstWindowGeometry returns.
  move(first.topLeft());
  resize(first.size());
  // Qt holds back the resize event of a window that is not shown yet, so the parts are placed
  // directly here.
  LayOutParts();
}

// Shares the client height among the four parts, stacked without gaps over the full width. The
// info pane and the button panel keep their heights; the code pane and the parameter panel divide
// the rest. It needs smallestParameterHeight_, which BuildControls sets first.
void TForm1::LayOutParts() {
  const int width = this->width();
  const int height = this->height();
  // Above the design height the parameter panel takes the room, as in the
  // design; below it the code pane gives it up first.
  const int code = std::clamp(height - kInfoHeight - kButtonPanelHeight - kParameterHeight,
                              kSmallestCodeHeight, kCodeHeight);
  // At a height of 1000 the code pane stays at 469 and the panel gets 398. At 700 the code pane
  // shrinks to 307 and the panel keeps 260. At 478 they are at their smallest, 100 and 245. Below
  // that the max would push the button panel past the bottom edge, which the minimum size
  // prevents.
  const int parameters =
      std::max(smallestParameterHeight_, height - code - kInfoHeight - kButtonPanelHeight);
  Memo1->setGeometry(0, 0, width, code);
  Memo2->setGeometry(0, code, width, kInfoHeight);
  Panel2->setGeometry(0, code + kInfoHeight, width, parameters);
  Panel1->setGeometry(0, code + kInfoHeight + parameters, width, kButtonPanelHeight);
}

// The four parts are used without a check, so BuildControls has to have run before the first
// resize event arrives.
void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOutParts();
}
