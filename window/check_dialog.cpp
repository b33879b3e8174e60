/*
 * Judges the output of a test program, called a capture, against the program that printed it, and
 * shows counts, a table of failing lines and a picture of the operand pairs. BeginCheck drops the
 * previous check, parses the chosen program and makes a new Checker; CheckCapture feeds it the
 * bytes, and FinishCheck turns its result into rows, statuses and a summary. program_ stays null
 * when a capture is judged without a program, and result_ holds the outcome once FinishCheck has
 * run. A click in the picture selects table rows, and the selected rows mark their pairs in the
 * picture.
 */
#include "window/check_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSerialPort>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "checker/check_report.h"
#include "files/program_name.h"
#include "files/read_file.h"
#include "files/replacement_file.h"
#include "generator/error.h"
#include "generator/language.h"
#include "window/controls.h"
#include "window/pair_plane.h"
#include "window/reduce_dialog.h"

using exprgen::checker::Checker;
using exprgen::checker::CheckObserver;
using exprgen::checker::CheckOptions;
using exprgen::checker::Failure;
using exprgen::checker::PairStatus;
using exprgen::checker::Pass;
using exprgen::checker::Program;
using exprgen::checker::Summary;
using WindowText = exprgen::SettingsControls::WindowText;

namespace {

// The dialog's size where the screen has room for it.
constexpr QSize kFirstSize(1280, 720);

// A capture or a program this big is not a target's output; reading it whole
// would only take the memory.
constexpr qint64 kMaxFileBytes = qint64{256} << 20;

// The button is made without a parent; the layout it is added to hands it over to the dialog,
// which then owns it.
QPushButton* MakeButton(const QString& caption, const char* name) {
  auto* button = new QPushButton(caption);
  button->setObjectName(QString::fromLatin1(name));
  // Enter in the port or rate field must not press a button.
  button->setAutoDefault(false);
  return button;
}

// The minimum width keeps a column from being as narrow as a single digit, so the summary moves
// less while its numbers grow. The text can be selected with the mouse to copy a count.
QLabel* ValueLabel(const char* name) {
  auto* label = new QLabel;
  label->setObjectName(QString::fromLatin1(name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setMinimumWidth(48);
  return label;
}

}  // namespace

// Copies nothing: the view points into the byte array, which must stay alive and unchanged for as
// long as the view is used. Zero bytes inside the array are kept, since the length comes from
// size() and not from a terminator.
std::string_view CheckDialog::View(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Only a count of exactly 1 takes the singular, so 0 reads "0 bytes".
QString CheckDialog::BytesText(qint64 count) {
  return count == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(count);
}

// QString::number ignores the locale, so 12345 is shown without a group separator.
QString CheckDialog::Number(std::uint64_t value) {
  return QString::number(value);
}

// Only a regular file within the size cap: a device or a pipe may never
// end, and is not waited for.
std::optional<QByteArray> CheckDialog::ReadFileBytes(const QString& path, QString& error) {
  // The size cap goes into the read itself, so a file over it comes back as a failure with its
  // size and not as a partial text.
  const exprgen::files::RegularFileRead read = exprgen::files::ReadRegularFile(
      QFile::encodeName(path).toStdString(), static_cast<std::uint64_t>(kMaxFileBytes));
  // Within the switch, Failure names the file reader's enum and hides the checker's type of the
  // same name. The cases other than None set error and then fall through to the nullopt at the
  // end; on success error is left as it was.
  switch (read.failure) {
    using Failure = exprgen::files::RegularFileRead::Failure;
    case Failure::None:
      // Pointer and length are passed together, so the copy does not stop at a zero byte in the
      // file.
      return QByteArray(read.bytes.data(), static_cast<qsizetype>(read.bytes.size()));
    case Failure::System:
      // read.error carries the system's error number out of the reader, so later calls that change
      // errno cannot alter the message. strerror gives text in the local encoding, hence
      // fromLocal8Bit.
      error = QString::fromLocal8Bit(std::strerror(read.error));
      break;
    case Failure::Folder:
      error = QStringLiteral("it is a folder");
      break;
    case Failure::NotRegular:
      error = QStringLiteral("it is no regular file");
      break;
    case Failure::TooLarge:
      // The 256 MiB in this text is written out by hand: it has to change together with
      // kMaxFileBytes, which is 256 shifted left by 20, or 268435456 bytes.
      error = QStringLiteral("it holds %1, more than the 256 MiB that a check reads")
                  .arg(BytesText(static_cast<qint64>(read.size)));
      break;
  }
  return std::nullopt;
}

CheckDialog::CheckDialog(std::function<QByteArray()> codePaneProgram, QWidget* parent)
    : QDialog(parent), codePaneProgram_(std::move(codePaneProgram)) {
  // A dialog is a window of its own, which Qt does not give its parent's font.
  if (parent != nullptr) setFont(parent->font());
  // The order matters. The controls must exist before BindEvents connects them, and the initial
  // checked states are set before any connection, so they start no slot. UseSettings comes after
  // RefreshPorts so that a stored port is what the port field ends up showing.
  BuildControls();
  BindEvents();
  RefreshPorts();
  UseSettings(&ownSettings_);
  UpdateButtons();
  SetMessage(
      QStringLiteral("Open a capture, paste one, or read one from a serial port. It is checked "
                     "against the code pane's program unless a program file is chosen."));
}

// Shrinks the wished size, never enlarges it. With 1366 x 728 available, 1350 x 688 is left after
// the frame, so the dialog gets 1280 x 688; with 1920 x 1040 it gets the full 1280 x 720.
QSize CheckDialog::FirstSize(const QSize& available) {
  // A window manager's frame and title take about this much of the screen.
  constexpr int kFrameWidth = 16;
  // Title bar and borders together, which is why the height loses more than the width.
  constexpr int kFrameHeight = 40;
  return kFirstSize.boundedTo(available - QSize(kFrameWidth, kFrameHeight));
}

// Keeps the pointer without owning the map: the caller's map must outlive the dialog or be
// replaced by another call. Null goes back to the dialog's own map, so settings_ can be used
// without a check after this.
void CheckDialog::UseSettings(WindowTexts* settings) {
  settings_ = settings != nullptr ? settings : &ownSettings_;
  const std::string port = Setting(WindowText::CheckPort);
  // Without a stored port the field keeps what it shows, while the rate below always gets a value,
  // 9600 when none is stored.
  if (!port.empty()) PortComboBox->setEditText(QString::fromStdString(port));
  const std::string baud = Setting(WindowText::CheckBaud);
  BaudComboBox->setEditText(baud.empty() ? QStringLiteral("9600") : QString::fromStdString(baud));
  ShowCaptureFolder();
}

// A missing key and an empty value look the same to the caller, and both mean the default. find is
// used so that reading does not add an entry to the map.
std::string CheckDialog::Setting(WindowText key) const {
  const auto it = settings_->find(key);
  return it == settings_->end() ? std::string() : it->second;
}

// Writes straight into the map given to UseSettings, so the owner of that map sees the change
// without being told.
void CheckDialog::SetSetting(WindowText key, const std::string& value) {
  (*settings_)[key] = value;
}

// Only builds the path. The folder may not exist yet, so code that writes into it has to create it
// first, as Reduce does.
QString CheckDialog::DefaultCaptureFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
      .filePath(QStringLiteral("captures"));
}

// Looked up afresh on each call, so a folder chosen a moment ago is used at once.
QString CheckDialog::CaptureFolder() const {
  const std::string folder = Setting(WindowText::CaptureFolder);
  return folder.empty() ? DefaultCaptureFolder() : QString::fromStdString(folder);
}

// The label does not follow the setting by itself: call this after the folder or the settings map
// changes. The native separators are for display only and are not stored.
void CheckDialog::ShowCaptureFolder() {
  CaptureFolderLabel->setText(QStringLiteral("Live captures are written to %1")
                                  .arg(QDir::toNativeSeparators(CaptureFolder())));
}

// The port is disconnected before it is deleted, because an open port closes as it is destroyed
// and can still send signals, which would reach a dialog that is being torn down.
CheckDialog::~CheckDialog() {
  if (port_ != nullptr) {
    port_->disconnect(this);
    delete port_;
    port_ = nullptr;
  }
  // With the observer detached here, the checker has no use for it while the members are
  // destroyed, whatever order they go in.
  if (checker_) checker_->SetObserver(nullptr);
}

// Creates the widgets and lays them out but connects nothing; BindEvents does that afterwards.
// Most widgets start without a parent and get one when their layout is installed. The object names
// let a widget be found by name from outside.
void CheckDialog::BuildControls() {
  setObjectName(QStringLiteral("CheckDialog"));
  setWindowTitle(QStringLiteral("Check Results"));
  setModal(false);
  setSizeGripEnabled(true);
  // The dialog has not been shown yet, so the parent's screen is the better guide to where it will
  // open.
  const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : this->screen();
  resize(screen != nullptr ? FirstSize(screen->availableSize()) : kFirstSize);

  // Program.
  auto* programBox = new QGroupBox(QStringLiteral("Program"));
  CodePaneProgramRadioButton = new QRadioButton(QStringLiteral("The code pane's program"));
  CodePaneProgramRadioButton->setObjectName(QStringLiteral("CodePaneProgramRadioButton"));
  // The two radio buttons exclude each other because they end up with the same parent, the Program
  // box. Checking one in code therefore unchecks the other, which OpenProgramFile, OpenParts and
  // UseCodePaneProgram rely on.
  CodePaneProgramRadioButton->setChecked(true);
  FileProgramRadioButton = new QRadioButton(QStringLiteral("From a file:"));
  FileProgramRadioButton->setObjectName(QStringLiteral("FileProgramRadioButton"));
  ProgramFileEdit = new QLineEdit;
  ProgramFileEdit->setObjectName(QStringLiteral("ProgramFileEdit"));
  // Read-only because checks use the bytes already loaded into programFile_: a typed path would
  // name a file that was not read.
  ProgramFileEdit->setReadOnly(true);
  ProgramFileEdit->setPlaceholderText(QStringLiteral("no file opened"));
  OpenProgramButton = MakeButton(QStringLiteral("Open Program..."), "OpenProgramButton");
  auto* programLayout = new QGridLayout(programBox);
  programLayout->addWidget(CodePaneProgramRadioButton, 0, 0, 1, 3);
  programLayout->addWidget(FileProgramRadioButton, 1, 0);
  programLayout->addWidget(ProgramFileEdit, 1, 1);
  programLayout->addWidget(OpenProgramButton, 1, 2);
  StrictCheckBox = new QCheckBox(QStringLiteral("Strict: count wrapped values as failures"));
  StrictCheckBox->setObjectName(QStringLiteral("StrictCheckBox"));
  StrictCheckBox->setToolTip(
      QStringLiteral("A value the result type cannot hold, printed cut to that type, is what a "
                     "correct target prints: "
                     "it passes unless this is checked."));
  programLayout->addWidget(StrictCheckBox, 2, 0, 1, 3);
  programLayout->setColumnStretch(1, 1);
  programLayout->setRowStretch(3, 1);

  // Capture.
  auto* captureBox = new QGroupBox(QStringLiteral("Capture"));
  OpenCaptureButton = MakeButton(QStringLiteral("Open Capture..."), "OpenCaptureButton");
  PasteButton = MakeButton(QStringLiteral("Paste"), "PasteButton");
  PasteButton->setToolTip(QStringLiteral("Checks the clipboard's text, byte for byte."));
  SaveCaptureButton = MakeButton(QStringLiteral("Save Capture..."), "SaveCaptureButton");
  SaveCaptureButton->setToolTip(
      QStringLiteral("Writes every byte of the capture to a file, also while reading."));
  PortComboBox = new QComboBox;
  PortComboBox->setObjectName(QStringLiteral("PortComboBox"));
  PortComboBox->setEditable(true);
  // A port typed by hand stays in the field and is not added to the list when Enter is pressed.
  PortComboBox->setInsertPolicy(QComboBox::NoInsert);
  PortComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  PortComboBox->lineEdit()->setPlaceholderText(
      QStringLiteral("a port, or a device path such as /dev/ttyUSB0"));
  RefreshPortsButton = MakeButton(QStringLiteral("Refresh"), "RefreshPortsButton");
  BaudComboBox = new QComboBox;
  BaudComboBox->setObjectName(QStringLiteral("BaudComboBox"));
  BaudComboBox->setEditable(true);
  BaudComboBox->setInsertPolicy(QComboBox::NoInsert);
  BaudComboBox->addItems({QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                          QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                          QStringLiteral("57600"), QStringLiteral("115200")});
  BaudComboBox->setCurrentText(QStringLiteral("9600"));
  // The combo box owns the validator. An empty field counts as unfinished input and not as wrong
  // input, so it can still be empty when Start is pressed.
  BaudComboBox->setValidator(new QIntValidator(1, 100000000, BaudComboBox));
  FrameLabel = new QLabel(QStringLiteral("baud, 8 data bits, no parity, 1 stop bit"));
  FrameLabel->setObjectName(QStringLiteral("FrameLabel"));
  StartButton = MakeButton(QStringLiteral("Start"), "StartButton");
  StopButton = MakeButton(QStringLiteral("Stop"), "StopButton");
  auto* captureLayout = new QGridLayout(captureBox);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(OpenCaptureButton);
  fileRow->addWidget(PasteButton);
  fileRow->addWidget(SaveCaptureButton);
  fileRow->addStretch(1);
  captureLayout->addLayout(fileRow, 0, 0, 1, 3);
  captureLayout->addWidget(new QLabel(QStringLiteral("Port")), 1, 0);
  captureLayout->addWidget(PortComboBox, 1, 1);
  captureLayout->addWidget(RefreshPortsButton, 1, 2);
  auto* lineRow = new QHBoxLayout;
  lineRow->addWidget(BaudComboBox);
  lineRow->addWidget(FrameLabel);
  lineRow->addStretch(1);
  lineRow->addWidget(StartButton);
  lineRow->addWidget(StopButton);
  captureLayout->addWidget(new QLabel(QStringLiteral("Rate")), 2, 0);
  captureLayout->addLayout(lineRow, 2, 1, 1, 2);
  CaptureFolderLabel = new QLabel;
  CaptureFolderLabel->setObjectName(QStringLiteral("CaptureFolderLabel"));
  CaptureFolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  CaptureFolderLabel->setWordWrap(true);
  CaptureFolderButton = MakeButton(QStringLiteral("Folder..."), "CaptureFolderButton");
  CaptureFolderButton->setToolTip(
      QStringLiteral("Where every byte of a live capture is written as it arrives."));
  captureLayout->addWidget(CaptureFolderLabel, 3, 0, 1, 2);
  captureLayout->addWidget(CaptureFolderButton, 3, 2);
  captureLayout->setColumnStretch(1, 1);

  // Summary.
  auto* summaryBox = new QGroupBox(QStringLiteral("Summary"));
  auto* summaryLayout = new QGridLayout(summaryBox);
  PairsValueLabel = ValueLabel("PairsValueLabel");
  LinesValueLabel = ValueLabel("LinesValueLabel");
  PassedValueLabel = ValueLabel("PassedValueLabel");
  WrappedValueLabel = ValueLabel("WrappedValueLabel");
  FailedValueLabel = ValueLabel("FailedValueLabel");
  CorruptValueLabel = ValueLabel("CorruptValueLabel");
  UnreadableValueLabel = ValueLabel("UnreadableValueLabel");
  MissingValueLabel = ValueLabel("MissingValueLabel");
  RestartsValueLabel = ValueLabel("RestartsValueLabel");
  UnmatchedValueLabel = ValueLabel("UnmatchedValueLabel");
  VerdictValueLabel = ValueLabel("VerdictValueLabel");
  const std::pair<const char*, QLabel*> fields[] = {
      {"Pairs", PairsValueLabel},           {"Lines", LinesValueLabel},
      {"Passed", PassedValueLabel},         {"Wrapped", WrappedValueLabel},
      {"Failed", FailedValueLabel},         {"Corrupt", CorruptValueLabel},
      {"Unreadable", UnreadableValueLabel}, {"Missing", MissingValueLabel},
      {"Restarts", RestartsValueLabel},     {"Unmatched", UnmatchedValueLabel},
  };
  // Counts the summary's columns. The ten fields take 0 to 9, which leaves column at 10 for the
  // verdict, and the message row below spans column + 1, so 11. A field added to the array moves
  // both without further changes.
  int column = 0;
  for (const auto& [name, value] : fields) {
    auto* caption = new QLabel(QString::fromLatin1(name));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    summaryLayout->addWidget(caption, 0, column);
    summaryLayout->addWidget(value, 1, column);
    ++column;
  }
  auto* verdictCaption = new QLabel(QStringLiteral("Verdict"));
  QFont bold = verdictCaption->font();
  bold.setBold(true);
  verdictCaption->setFont(bold);
  VerdictValueLabel->setFont(bold);
  summaryLayout->addWidget(verdictCaption, 0, column);
  summaryLayout->addWidget(VerdictValueLabel, 1, column);
  // Spare width goes to the verdict, so the numbers stay close together on the left.
  summaryLayout->setColumnStretch(column, 1);
  MessageLabel = new QLabel;
  MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
  MessageLabel->setWordWrap(true);
  MessageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  summaryLayout->addWidget(MessageLabel, 2, 0, 1, column + 1);

  // Table and picture.
  FailureModel = new CheckTableModel(this);
  FailureTable = new QTableView;
  FailureTable->setObjectName(QStringLiteral("FailureTable"));
  // setModel also creates the table's selection model. BindEvents connects to that object, so
  // setting another model later would leave those connections on the old one.
  FailureTable->setModel(FailureModel);
  FailureTable->setSortingEnabled(true);
  FailureTable->sortByColumn(CheckTableModel::PairColumn, Qt::AscendingOrder);
  FailureTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  FailureTable->verticalHeader()->hide();
  // The row height follows the font in use, with 6 pixels to spare.
  FailureTable->verticalHeader()->setDefaultSectionSize(FailureTable->fontMetrics().height() + 6);
  FitCheckColumns(*FailureTable);

  Plane = new PairPlane;
  Plane->setObjectName(QStringLiteral("Plane"));
  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->addWidget(FailureTable);
  splitter->addWidget(Plane);
  // The table's eleven columns need the room more than the picture does.
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 1);
  splitter->setChildrenCollapsible(false);
  // 960 and 320 of the 1280 pixels, the same 3 to 1 as the stretch factors. These are proportions:
  // the splitter fits them to the width it really gets.
  splitter->setSizes({3 * kFirstSize.width() / 4, kFirstSize.width() / 4});

  CopyReportButton = MakeButton(QStringLiteral("Copy Report"), "CopyReportButton");
  SaveReportButton = MakeButton(QStringLiteral("Save Report..."), "SaveReportButton");
  FailureProgramButton = MakeButton(QStringLiteral("Program of Failures"), "FailureProgramButton");
  FailureProgramButton->setToolTip(
      QStringLiteral("A program of just these pairs, with the checked program's header, into the "
                     "code pane and onto "
                     "the clipboard: to re-run them, or to attach to a bug report."));
  ReduceButton = MakeButton(QStringLiteral("Reduce..."), "ReduceButton");
  ReduceButton->setToolTip(
      QStringLiteral("Runs the failing program again on subsets of its pairs, down to the fewest "
                     "that fail the same way, and writes a reproducer folder with a REPORT.md for "
                     "the compiler's bug tracker."));
  FailureChoiceComboBox = new QComboBox;
  FailureChoiceComboBox->setObjectName(QStringLiteral("FailureChoiceComboBox"));
  // The data of each entry is a set of bits saying which outcomes to take, and ProgramOfFailures
  // passes it on unchanged. The text is shown in messages as "No program of failed pairs", so it
  // has to read well after "of".
  FailureChoiceComboBox->addItem(QStringLiteral("failed pairs"), exprgen::checker::kChooseFailed);
  FailureChoiceComboBox->addItem(QStringLiteral("unexplained failures"),
                                 exprgen::checker::kChooseUnexplained);
  FailureChoiceComboBox->addItem(QStringLiteral("failed, corrupt and missing pairs"),
                                 exprgen::checker::kChooseFailed |
                                     exprgen::checker::kChooseCorrupt |
                                     exprgen::checker::kChooseMissing);
  FailureChoiceComboBox->addItem(QStringLiteral("wrapped pairs"), exprgen::checker::kChooseWrapped);
  CloseButton = MakeButton(QStringLiteral("Close"), "CloseButton");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CopyReportButton);
  buttons->addWidget(SaveReportButton);
  buttons->addSpacing(16);
  buttons->addWidget(FailureProgramButton);
  buttons->addWidget(new QLabel(QStringLiteral("of")));
  buttons->addWidget(FailureChoiceComboBox);
  buttons->addSpacing(16);
  buttons->addWidget(ReduceButton);
  buttons->addStretch(1);
  buttons->addWidget(CloseButton);

  auto* top = new QHBoxLayout;
  top->addWidget(programBox, 2);
  top->addWidget(captureBox, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(summaryBox);
  layout->addWidget(splitter, 1);
  layout->addLayout(buttons);

  // Ten ticks a second once the timer runs. Only the interval is set here; the timer is not
  // started.
  refreshTimer_.setInterval(100);
}

// To be called once, after BuildControls: a second call would connect each signal twice. The file
// dialogs return an empty path when cancelled, and then nothing is done.
void CheckDialog::BindEvents() {
  connect(OpenProgramButton, &QPushButton::clicked, this, [this] {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open Program"), programFilePath_,
                                     QStringLiteral("Programs (*.bas *.c *.txt);;All files (*)"));
    if (!path.isEmpty()) OpenProgramFile(path);
  });
  // toggled is sent for both directions. Only switching on counts here; switching off means that a
  // program file has been chosen, and OpenProgramFile or OpenParts writes its own message.
  connect(CodePaneProgramRadioButton, &QRadioButton::toggled, this, [this](bool checked) {
    if (checked) UseCodePaneProgram();
  });
  connect(OpenCaptureButton, &QPushButton::clicked, this, [this] {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open Capture"), QString(),
                                     QStringLiteral("Captures (*.txt *.log *.cap);;All files (*)"));
    if (!path.isEmpty()) OpenCaptureFile(path);
  });
  connect(PasteButton, &QPushButton::clicked, this, &CheckDialog::PasteClipboard);
  // Ctrl+V anywhere but in a text field pastes a capture, as in a text window.
  connect(new QShortcut(QKeySequence::Paste, this), &QShortcut::activated, this,
          &CheckDialog::PasteClipboard);
  connect(SaveCaptureButton, &QPushButton::clicked, this, [this] {
    const QString path =
        ChooseSaveFile("SaveCaptureDialog", QStringLiteral("Save Capture"),
                       OfferedName(QStringLiteral("capture"), QStringLiteral("txt")),
                       QStringLiteral("Captures (*.txt *.log *.cap)"));
    if (!path.isEmpty()) SaveCapture(path);
  });
  connect(CaptureFolderButton, &QPushButton::clicked, this, [this] {
    QFileDialog dialog(this, QStringLiteral("Capture Folder"), CaptureFolder());
    dialog.setObjectName(QStringLiteral("CaptureFolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // With Qt's own dialog, the object name above belongs to the window that is really shown.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // The setting is stored first because ShowCaptureFolder reads it back for the label.
    SetSetting(WindowText::CaptureFolder, dialog.selectedFiles().constFirst().toStdString());
    ShowCaptureFolder();
  });
  // The same bytes judged again the other way.
  connect(StrictCheckBox, &QCheckBox::toggled, this, [this] {
    // The copy is needed: CheckCapture takes its bytes by reference, and BeginCheck clears raw_
    // before they are fed, so passing raw_ itself would check an empty capture. The copy shares
    // the data, which costs little. Without a finished result there is nothing to judge again.
    if (result_ && !LiveRunning()) CheckCapture(QByteArray(raw_), captureOrigin_);
  });
  // Selecting the rows sends selectionChanged, which in turn calls MarkSelectedPairs, so a click
  // on a cell comes back to the plane as marks.
  connect(Plane, &PairPlane::CellClicked, this, &CheckDialog::SelectRowsOfPairs);
  connect(FailureTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CheckDialog::MarkSelectedPairs);
  // A model reset empties the selection without sending selectionChanged. Without this connection
  // the plane would keep marks of rows that are gone.
  connect(FailureModel, &QAbstractItemModel::modelReset, this, &CheckDialog::MarkSelectedPairs);
  connect(FailureProgramButton, &QPushButton::clicked, this, &CheckDialog::ProgramOfFailures);
  // Wrapped in a lambda because clicked carries a bool, which a direct connection would turn into
  // Reduce's time limit. This way the default limit applies.
  connect(ReduceButton, &QPushButton::clicked, this, [this] { Reduce(); });
  connect(RefreshPortsButton, &QPushButton::clicked, this, &CheckDialog::RefreshPorts);
  connect(StartButton, &QPushButton::clicked, this, &CheckDialog::StartLive);
  connect(StopButton, &QPushButton::clicked, this, &CheckDialog::StopLive);
  connect(CopyReportButton, &QPushButton::clicked, this, &CheckDialog::CopyReport);
  connect(SaveReportButton, &QPushButton::clicked, this, [this] {
    const QString path =
        ChooseSaveFile("SaveReportDialog", QStringLiteral("Save Report"),
                       OfferedName(QStringLiteral("report"), QStringLiteral("txt")),
                       QStringLiteral("Reports (*.txt)"));
    if (!path.isEmpty()) SaveReport(path);
  });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
  connect(&refreshTimer_, &QTimer::timeout, this, &CheckDialog::Refresh);
}

// Colours the label anew on each call, so a plain message after an error is not left red. The
// normal colour is taken from the dialog's palette, since the label's own may still hold the
// error's.
void CheckDialog::SetMessage(const QString& text, bool error) {
  MessageLabel->setText(text);
  QPalette palette = MessageLabel->palette();
  palette.setColor(QPalette::WindowText,
                   error ? QColor(170, 0, 0) : this->palette().color(QPalette::WindowText));
  MessageLabel->setPalette(palette);
}

// Works out the state of the controls from the current members and keeps none of its own, so it
// must be called after a change to the check, the program or the live reading.
void CheckDialog::UpdateButtons() {
  const bool live = LiveRunning();
  // These choose the program, the options or the source of the bytes. BeginCheck fixes them for
  // the whole check, so changing one while a port is being read would show something other than
  // what is being checked.
  for (QWidget* widget : std::initializer_list<QWidget*>{
           CodePaneProgramRadioButton, FileProgramRadioButton, OpenProgramButton, OpenCaptureButton,
           PasteButton, PortComboBox, RefreshPortsButton, BaudComboBox, StartButton,
           CaptureFolderButton, StrictCheckBox}) {
    widget->setEnabled(!live);
  }
  StopButton->setEnabled(live);
  const bool checked = HasCheck();
  SaveCaptureButton->setEnabled(checked);
  CopyReportButton->setEnabled(checked);
  SaveReportButton->setEnabled(checked);
  const bool sink = static_cast<bool>(programSink_);
  // Without a program there are no pairs to make a new program from, and without a sink there is
  // nowhere to put it.
  FailureProgramButton->setEnabled(checked && program_ != nullptr && sink);
  FailureChoiceComboBox->setEnabled(checked && program_ != nullptr && sink);
  // These are the conditions that Reduce tests again itself, except for whether anything failed,
  // which it reports with a message.
  ReduceButton->setEnabled(checked && !live && program_ != nullptr &&
                           program_->Parameters().language == "c");
}

// Returns an empty path when the user cancels. The dialog asks before an existing file is chosen,
// so callers write without asking again.
QString CheckDialog::ChooseSaveFile(const char* name, const QString& caption,
                                    const QString& offered, const QString& filter) {
  QFileDialog dialog(this, caption);
  dialog.setObjectName(QString::fromLatin1(name));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilters({filter, QStringLiteral("All files (*)")});
  // A name typed without an extension gets the offered one.
  dialog.setDefaultSuffix(QFileInfo(offered).suffix());
  dialog.selectFile(offered);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

// With a program file /a/sum.v2.bas, the report is offered as "sum.v2_report.txt", as only the
// last extension is dropped. For parts, the name comes from the first one. Without a file or a
// program it is "check_report.txt".
QString CheckDialog::OfferedName(const QString& what, const QString& suffix) const {
  QString base;
  if (FileProgramRadioButton->isChecked() && !programFilePath_.isEmpty()) {
    base = QFileInfo(programFilePath_).completeBaseName();
  } else if (program_) {
    // As Save Program offers the code pane's program.
    const exprgen::checker::ProgramParameters& p = program_->Parameters();
    base = QString::fromStdString(
        exprgen::files::ExpressionName(p.type1, p.operatorText, p.type2, p.result));
  } else {
    base = QStringLiteral("check");
  }
  return base + QLatin1Char('_') + what + QLatin1Char('.') + suffix;
}

// ---------------------------------------------------------------- program

bool CheckDialog::OpenProgramFile(const QString& path) {
  QString error;
  // The bytes are read into a local first, so a file that cannot be read leaves the program chosen
  // before in place.
  std::optional<QByteArray> bytes = ReadFileBytes(path, error);
  if (!bytes) {
    SetMessage(QStringLiteral("Cannot read the program %1: %2.").arg(path, error), true);
    return false;
  }
  programFile_ = std::move(bytes);
  programFilePath_ = path;
  programName_ = path;
  // A single file is not a run's set of parts. If the old folder stayed, Reduce would look there
  // for the run's report and could take a part of the wrong program.
  partsFolder_.clear();
  ProgramFileEdit->setText(path);
  FileProgramRadioButton->setChecked(true);
  // Parsed here only to count the pairs for the message; BeginCheck parses the kept bytes again. A
  // file without pairs is still accepted and returns true, since a capture can be checked without
  // a program. No check is started here.
  const std::size_t pairs = Program::Parse(View(*programFile_)).PairCount();
  if (pairs == 0) {
    SetMessage(QStringLiteral("%1 holds no print line of a generated program: a capture would be "
                              "checked without a program.")
                   .arg(path),
               true);
  } else {
    SetMessage(QStringLiteral("The program %1 has %2 pairs; captures are now checked against it.")
                   .arg(path, Number(pairs)));
  }
  return true;
}

// Joins the parts of a program, and the captures that exist for them, into one program and one
// capture, and checks them as one. All files are read into locals before a member changes, so a
// failed read leaves the earlier program and check as they were.
bool CheckDialog::OpenParts(const std::vector<Part>& parts) {
  if (LiveRunning()) {
    SetMessage(QStringLiteral("Stop reading the port before checking another capture."), true);
    return false;
  }
  // No parts means nothing to say: this is the one refusal that sets no message.
  if (parts.empty()) return false;
  // A part's last line must not run into the next part's first.
  const auto join = [](QByteArray& joined, const QByteArray& bytes) {
    // "A" and "B" become "A", a line break and "B"; if the first already ends in a line break,
    // nothing is added. The first piece gets nothing before it, because joined is still empty.
    if (!joined.isEmpty() && !joined.endsWith('\n') && !joined.endsWith('\r')) joined += "\r\n";
    joined += bytes;
  };
  QByteArray programs;
  QByteArray captures;
  QStringList captured;
  for (const Part& part : parts) {
    QString error;
    const std::optional<QByteArray> program = ReadFileBytes(part.program, error);
    if (!program) {
      SetMessage(QStringLiteral("Cannot read the program %1: %2.").arg(part.program, error), true);
      return false;
    }
    join(programs, *program);
    // A part without a capture still gives its program, so its pairs stay in the joined program
    // while the joined capture has no lines for them.
    if (part.capture.isEmpty()) continue;
    const std::optional<QByteArray> capture = ReadFileBytes(part.capture, error);
    if (!capture) {
      SetMessage(QStringLiteral("Cannot read the capture %1: %2.").arg(part.capture, error), true);
      return false;
    }
    join(captures, *capture);
    captured << part.capture;
  }
  // "folder/program_001.c to program_003.c (3 parts)"
  const auto named = [](const QStringList& paths, const QString& noun) {
    // A single path is shown whole. With more, the first is whole and the last is cut to its file
    // name.
    if (paths.size() == 1) return paths.front();
    return QStringLiteral("%1 to %2 (%3 %4)")
        .arg(paths.front(), QFileInfo(paths.back()).fileName())
        .arg(paths.size())
        .arg(noun);
  };
  QStringList programPaths;
  for (const Part& part : parts) programPaths << part.program;
  programFile_ = std::move(programs);
  // The first part stands for all of them where one path is needed: as the starting point of the
  // next Open Program dialog and as the base of offered file names.
  programFilePath_ = parts.front().program;
  // Reduce looks in this folder for the run's report.json. The path is made absolute so that a
  // change of the working directory does not matter.
  partsFolder_ = QFileInfo(parts.front().program).absolutePath();
  programName_ = named(programPaths, QStringLiteral("parts"));
  ProgramFileEdit->setText(programName_);
  FileProgramRadioButton->setChecked(true);
  // Without any capture the check still runs, on zero bytes, and the closing message says that the
  // capture is empty.
  const QString origin = captured.isEmpty() ? QStringLiteral("no capture")
                                            : named(captured, QStringLiteral("captures"));
  return CheckCapture(captures, origin);
}

// Leaves programFile_ as it is, so the file button can be chosen again without opening the file a
// second time. Called from elsewhere, setChecked may run this once more through the toggled
// signal, which only sets the same message twice.
void CheckDialog::UseCodePaneProgram() {
  CodePaneProgramRadioButton->setChecked(true);
  SetMessage(QStringLiteral(
      "Captures are checked against the code pane's program as it is when the check starts."));
}

// Worded to fit inside a longer sentence, as in "against the code pane's program (40 pairs)".
QString CheckDialog::ProgramOrigin() const {
  return FileProgramRadioButton->isChecked() ? QStringLiteral("the program %1").arg(programName_)
                                             : QStringLiteral("the code pane's program");
}

// ---------------------------------------------------------------- checking

bool CheckDialog::BeginCheck() {
  QByteArray text;
  if (FileProgramRadioButton->isChecked()) {
    // This refusal comes before anything is reset, so the previous check and its result stay on
    // screen.
    if (!programFile_) {
      SetMessage(
          QStringLiteral("Open a program file first, or check against the code pane's program."),
          true);
      return false;
    }
    text = *programFile_;
  } else if (codePaneProgram_) {
    // The code pane is asked at this moment, so edits made before the check count. Without the
    // callback the text stays empty and the capture is checked without a program.
    text = codePaneProgram_();
  }

  // The order follows who points to whom: the checker was given a raw pointer to program_ and may
  // point to the observer, so it is detached and dropped before either of them.
  if (checker_) checker_->SetObserver(nullptr);
  checker_.reset();
  program_.reset();
  result_.reset();
  observer_.reset();
  auto program = std::make_unique<Program>(Program::Parse(View(text)));
  // There are three outcomes: no pairs, an unknown target, or a usable program. Only the last one
  // moves the parsed program into program_; in the others it is dropped, and a null program_ tells
  // the rest of the dialog that the check has none.
  const std::string unknownTarget = program->UnknownTarget();
  if (program->PairCount() == 0) {
    programNote_ =
        QStringLiteral("without a program (%1 holds no print line of a generated program)")
            .arg(ProgramOrigin());
  } else if (!unknownTarget.empty()) {
    // Its expected values would be another target's: judged by their own
    // lines instead.
    programNote_ = QStringLiteral(
                       "without a program (%1 was written for the target %2, which is "
                       "neither built in nor one of your target files)")
                       .arg(ProgramOrigin(), QString::fromStdString(unknownTarget));
  } else {
    programNote_ =
        QStringLiteral("against %1 (%2 pairs)").arg(ProgramOrigin(), Number(program->PairCount()));
    program_ = std::move(program);
  }
  // The heading data for the report. captureOrigin_ must be set before BeginCheck runs, as
  // CheckCapture does, because it is copied here.
  context_ = {};
  context_.capture = captureOrigin_.toStdString();
  if (program_) {
    context_.program =
        FileProgramRadioButton->isChecked() ? programName_.toStdString() : "the code pane";
  }
  context_.checkedAt = exprgen::checker::CheckTimeText(clock());
  CheckOptions options;
  options.strict = StrictCheckBox->isChecked();
  // The checker keeps to the strict setting of this moment, and the program must not be replaced
  // while the checker exists. A null pointer means judging without a program.
  checker_ = std::make_unique<Checker>(program_.get(), options);
  // Clears the bytes of the last capture, so a caller must fill raw_ after BeginCheck and not
  // before.
  raw_.clear();
  pendingRows_.clear();
  liveRows_ = 0;
  FailureModel->SetRows({});

  // The position in this vector is the pair's number in the program, so the plane's cells and the
  // table's rows can refer to the same pair by its index.
  std::vector<PairPlane::Operands> operands;
  if (program_) {
    operands.reserve(program_->PairCount());
    for (std::size_t i = 0; i < program_->PairCount(); ++i) {
      operands.emplace_back(program_->Pair(i).operand1, program_->Pair(i).operand2);
    }
  }
  Plane->SetEmptyText(
      QStringLiteral("No program's pairs to place: the capture was checked without one."));
  Plane->SetPairs(std::move(operands));
  // Not final yet, so with no lines read the verdict says that it is waiting instead of showing a
  // failure.
  ShowSummary(checker_->CurrentSummary(), false);
  return true;
}

// Checks a whole capture in one go, on the calling thread. Returns false only when no check was
// begun; a capture full of failures still returns true.
bool CheckDialog::CheckCapture(const QByteArray& bytes, const QString& origin) {
  if (LiveRunning()) {
    SetMessage(QStringLiteral("Stop reading the port before checking another capture."), true);
    return false;
  }
  // Each override must be matched by one restore. There is no return between the two, so a refused
  // BeginCheck also gets its cursor back.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  captureOrigin_ = origin;
  const bool begun = BeginCheck();
  if (begun) {
    // Set after BeginCheck, which clears raw_, and kept so that the capture can be saved or judged
    // again.
    raw_ = bytes;
    checker_->Feed(View(raw_));
    FinishCheck();
    // Needs result_, so it comes after FinishCheck. A note that is not empty also turns the
    // message red.
    const QString note = AfterCheckNote();
    SetMessage(
        QStringLiteral("Checked %1 from %2 %3.").arg(BytesText(raw_.size()), origin, programNote_) +
            note,
        !note.isEmpty());
  }
  QGuiApplication::restoreOverrideCursor();
  UpdateButtons();
  return begun;
}

// Ends the check and replaces what was shown so far with the final result. Detaching the observer
// first keeps the lines that Finish still settles from being reported as live rows, since the
// table is filled from the result as a whole. Finish must come before Result.
void CheckDialog::FinishCheck() {
  checker_->SetObserver(nullptr);
  checker_->Finish();
  result_ = checker_->Result();
  observer_.reset();
  // Rows still waiting for a refresh are in the result too and would otherwise appear twice.
  pendingRows_.clear();
  // Without a program the plane holds no pairs for the statuses to belong to.
  if (program_) Plane->SetStatuses(result_->pairStatuses);
  FailureModel->SetRows(RowsOfResult(*result_, program_.get()));
  ShowSummary(result_->summary, true);
  UpdateButtons();
}

// What a finished check's numbers alone would not make plain.
QString CheckDialog::AfterCheckNote() const {
  // The cases run from the most basic to the most specific and at most one of them applies: an
  // empty capture, something that is no capture, no judged line, another program's output. The
  // count of unlisted failures can follow any of them.
  if (!result_) return {};
  const Summary& s = result_->summary;
  QString note;
  if (s.bytes == 0) {
    note = QStringLiteral(" The capture is empty.");
  } else if (result_->notACapture != exprgen::checker::NotACapture::No) {
    // One line says what it is; its lines are not listed.
    std::string line = exprgen::checker::ReportText(*result_, context_);
    // Cuts one sentence out of the full report: from the marker to the end of its line, then
    // without the marker itself. The marker must match the wording in ReportText, here and in the
    // second substr alike.
    const std::size_t at = line.find("no readable line in the capture: ");
    line = line.substr(at, line.find('\n', at) - at);
    note = QStringLiteral(" No line of it reads as a print line of a generated program: ") +
           QString::fromStdString(
               line.substr(std::string_view("no readable line in the capture: ").size())) +
           QLatin1Char('.');
  } else if (s.passed + s.wrapped + s.failed + s.corrupt == 0) {
    note = QStringLiteral(
        " No line of it reads as a print line of a generated program: is it a capture "
        "of a test program's output, read at the right rate?");
  } else if (result_->foreign) {
    // The report's one sentence, and what the other program seems to be.
    QString foreign =
        QString::fromStdString(exprgen::checker::ForeignCaptureText(*result_->foreign));
    foreign[0] = foreign[0].toUpper();
    note = QLatin1Char(' ') + foreign + QLatin1Char('.');
  }
  if (result_->failuresNotKept > 0) {
    // Appended, not assigned, so it follows the note above if there is one. With 3 lines left out
    // it reads "3 more failing lines are counted but not listed."
    note += QStringLiteral(" %1 more failing lines are counted but not listed.")
                .arg(result_->failuresNotKept);
  }
  return note;
}

// final tells whether the capture has ended. Until then the verdict is marked as provisional, and
// it may still change with the next line.
void CheckDialog::ShowSummary(const Summary& s, bool final) {
  const auto show = [](QLabel* label, std::uint64_t value) { label->setText(Number(value)); };
  // Without a program there is no number of pairs to expect, so Pairs and Missing show a dash,
  // which a 0 would misstate.
  PairsValueLabel->setText(s.hasProgram ? Number(s.pairs) : QStringLiteral("-"));
  show(LinesValueLabel, s.lines);
  show(PassedValueLabel, s.passed);
  show(WrappedValueLabel, s.wrapped);
  show(FailedValueLabel, s.failed);
  show(CorruptValueLabel, s.corrupt);
  show(UnreadableValueLabel, s.unreadable);
  MissingValueLabel->setText(s.hasProgram ? Number(s.missing) : QStringLiteral("-"));
  show(RestartsValueLabel, s.restarts);
  show(UnmatchedValueLabel, s.unmatched);
  // The verdict as the report words it, without its "verdict: ".
  QString verdict = QString::fromStdString(exprgen::checker::FormatVerdict(s));
  // In "verdict: X" the colon is at position 7, so 9 characters are removed and "X" is left.
  verdict.remove(0, verdict.indexOf(QLatin1Char(':')) + 2);
  if (!final) verdict += QStringLiteral(", so far");
  // Nothing read yet is nothing judged yet, not a failure.
  const bool waiting = !final && s.lines == 0;
  if (waiting) verdict = QStringLiteral("waiting for the first line");
  VerdictValueLabel->setText(verdict);
  QPalette palette = VerdictValueLabel->palette();
  palette.setColor(QPalette::WindowText, waiting  ? this->palette().color(QPalette::WindowText)
                                         : s.pass ? QColor(0, 120, 0)
                                                  : QColor(180, 0, 0));
  VerdictValueLabel->setPalette(palette);
}

// A finished result comes first, then the running count, and zeros when nothing has been checked.
Summary CheckDialog::CurrentSummary() const {
  if (result_) return result_->summary;
  if (checker_) return checker_->CurrentSummary();
  return {};
}

// Gives a full result at any time, without disturbing a check that is still running. Empty only
// when no check has begun.
std::optional<exprgen::checker::CheckResult> CheckDialog::ResultSoFar() const {
  if (result_) return result_;
  if (!checker_) return std::nullopt;
  // As if the capture ended now: a copy settles what the live one still holds.
  Checker now = *checker_;
  // The copy has taken over the observer as well. Without this, Finish on the copy would report
  // its lines to the running check's observer.
  now.SetObserver(nullptr);
  now.Finish();
  return now.Result();
}

// While a port is being read, this is the report as it would be if the capture ended now. With no
// check it is an empty string.
std::string CheckDialog::Report() const {
  const auto result = ResultSoFar();
  return result ? exprgen::checker::ReportText(*result, context_) : std::string();
}

// ---------------------------------------------------------------- plane and table

void CheckDialog::SelectRowsOfPairs(const std::vector<std::size_t>& pairs) {
  // Selects each row whose run of pairs holds at least one of the given pairs, and scrolls to the
  // topmost. pairs must be in ascending order for the binary search below.
  QItemSelection selection;
  int first = -1;
  const int rows = FailureModel->rowCount();
  for (int r = 0; r < rows; ++r) {
    const CheckRow& row = FailureModel->RowAt(r);
    // A row without a pair has no place in the plane, so no click can mean it.
    if (row.firstPair == exprgen::checker::kNoPair) continue;
    // pairs is ascending: is any of them within the row's run?
    const auto at = std::lower_bound(pairs.begin(), pairs.end(), row.firstPair);
    // lower_bound finds the first given pair not before the row. For pairs 3 and 9, a row of 4 to
    // 8 gets 9, which lies past its end, and is skipped; a row of 8 to 10 gets 9 too and is
    // selected.
    if (at == pairs.end() || *at > row.lastPair) continue;
    selection.select(FailureModel->index(r, 0),
                     FailureModel->index(r, CheckTableModel::ColumnCount - 1));
    if (first < 0) first = r;
  }
  // One call for all rows, so the selection changes once. If no row matched, the old selection is
  // cleared.
  FailureTable->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  if (first >= 0) FailureTable->scrollTo(FailureModel->index(first, 0));
}

// Spreads the selected rows into single pairs, so a row of 4 to 6 marks 4, 5 and 6. The list
// follows the selection's order and is not sorted. An empty selection passes an empty list, which
// replaces the earlier marks.
void CheckDialog::MarkSelectedPairs() {
  std::vector<std::size_t> pairs;
  for (const QModelIndex& index : FailureTable->selectionModel()->selectedRows()) {
    const CheckRow& row = FailureModel->RowAt(index.row());
    if (row.firstPair == exprgen::checker::kNoPair) continue;
    for (std::size_t pair = row.firstPair; pair <= row.lastPair; ++pair) pairs.push_back(pair);
  }
  Plane->MarkPairs(pairs);
}

// ---------------------------------------------------------------- program of failures

bool CheckDialog::Reduce(double timeLimitSeconds) {
  namespace fs = std::filesystem;
  namespace reduce = exprgen::reduce;
  // The button's state already covers this, but Reduce can also be called from code, so it tests
  // the conditions itself and says why it refuses.
  if (!HasCheck() || program_ == nullptr || LiveRunning()) {
    SetMessage(QStringLiteral("Check a finished capture against a C program first."), true);
    return false;
  }
  if (program_->Parameters().language != "c") {
    SetMessage(QStringLiteral("Only a C program can be reduced: it is built and run again by its "
                              "core's recipe."),
               true);
    return false;
  }
  const exprgen::checker::Summary summary = CurrentSummary();
  // Wrapped values do not count as a reason to reduce. Under the sum, a single missing pair is
  // enough.
  if (summary.failed + summary.corrupt + summary.unreadable + summary.missing == 0) {
    SetMessage(QStringLiteral("Every pair passed: there is nothing to reduce."), true);
    return false;
  }
  // Only one reduction runs at a time; its window is brought to the front instead of starting a
  // second.
  if (reducer_ != nullptr && reducer_->Running()) {
    reducer_->show();
    reducer_->raise();
    SetMessage(QStringLiteral("A reduction is under way already."), true);
    return false;
  }
  reduce::ReduceRequest request;
  request.timeLimitSeconds = timeLimitSeconds;
  QString what;
  try {
    const bool fromFile = FileProgramRadioButton->isChecked() && !programFilePath_.isEmpty();
    const fs::path file = fromFile ? fs::path(programFilePath_.toStdString()) : fs::path();
    // With an error code, exists does not throw: a folder that cannot be looked at counts as one
    // without a report, and the next case is tried.
    std::error_code error;
    // From the most to the least that is known about the failure: the parts of a run, one part
    // with the run's report beside it, a lone file, and last the code pane. For a part
    // /run/program_002.c, the report looked up is /run/program_002.report.json.
    if (fromFile && !partsFolder_.isEmpty() &&
        fs::exists(fs::path(partsFolder_.toStdString()) / "report.json", error)) {
      // A run's parts: its first that failed, as `exprgen reduce FOLDER` takes it.
      request.failing = reduce::FindFailingPart(partsFolder_.toStdString(), std::nullopt);
    } else if (fromFile && fs::exists(file.parent_path() / "report.json", error)) {
      // One part of a run: the run's report says how it failed.
      request.failing = reduce::FindFailingPart(
          file.parent_path() / (file.stem().string() + ".report.json"), std::nullopt);
    } else if (fromFile) {
      // No report says how this program failed, so it is entered plainly as "failed".
      request.failing = {fs::absolute(file).parent_path(), file.filename().string(), "failed"};
    } else {
      // The code pane's program, kept where live captures go.
      const fs::path folder = CaptureFolder().toStdString();
      const QString name = OfferedName(QStringLiteral("program"), QStringLiteral("c"));
      // Must come before the write, as the default folder may not exist yet. A failure throws and
      // ends in the handlers below.
      fs::create_directories(folder);
      const QByteArray text = codePaneProgram_ ? codePaneProgram_() : QByteArray();
      // The reduction starts from a program in a file, so the text of the code pane has to be
      // written out first.
      exprgen::files::WriteFileWhole(folder / name.toStdString(), View(text));
      request.failing = {fs::absolute(folder), name.toStdString(), "failed"};
    }
  } catch (const exprgen::AppError& error) {
    SetMessage(QString::fromStdString(error.Message()), true);
    return false;
  } catch (const std::exception& error) {
    // Catches what the calls without an error code throw, such as create_directories.
    SetMessage(QString::fromStdString(error.what()), true);
    return false;
  }
  // Derived from the failing part, so it can only be set once one of the cases above has filled it
  // in. what is also taken now, before the request is moved into Start.
  request.output = reduce::DefaultReproducerFolder(request.failing);
  what = QString::fromStdString((request.failing.folder / request.failing.program).string());
  if (reducer_ == nullptr) {
    // Made on first use and then kept for later reductions. The dialog is its parent and deletes
    // it.
    reducer_ = new ReduceDialog(this);
    reducer_->setFont(font());
  }
  reducer_->Start(std::move(request), what);
  reducer_->show();
  reducer_->raise();
  reducer_->activateWindow();
  SetMessage(QStringLiteral("Reducing %1.").arg(what));
  return true;
}

// Works on the result so far, so it can be used while a port is still being read. Returns true
// once the program is in the code pane, even if saving it is cancelled or fails afterwards.
bool CheckDialog::ProgramOfFailures() {
  const auto result = ResultSoFar();
  if (!result || !program_ || !programSink_) return false;
  const unsigned choice = FailureChoiceComboBox->currentData().toUInt();
  exprgen::checker::ListedProgram listed;
  try {
    // Throws when no program can be made from the choice; the code pane has not been touched by
    // then.
    listed = exprgen::checker::ProgramOfPairs(program_->Parameters(), result->pairOutcomes, choice);
  } catch (const exprgen::AppError& error) {
    SetMessage(
        QStringLiteral("No program of %1: %2.")
            .arg(FailureChoiceComboBox->currentText(), QString::fromStdString(error.Message())),
        true);
    return false;
  }
  if (!programSink_(listed)) {
    SetMessage(QStringLiteral("The program of %1 could not be written into the code pane.")
                   .arg(FailureChoiceComboBox->currentText()),
               true);
    return false;
  }
  // Kept as a variable because the outcome of the save is added to it: the user is told about the
  // code pane in either case.
  QString text = QStringLiteral("A program of the %1 %2 is in the code pane and on the clipboard.")
                     .arg(Number(listed.pairs.size()), FailureChoiceComboBox->currentText());
  // Named and filtered as a program of the checked program's language.
  const exprgen::Language& language = exprgen::LanguageOf(program_->Parameters().language);
  // Asked only after the sink has taken the program, so cancelling here loses nothing. substr(1)
  // drops the dot from the extension, as OfferedName adds its own: ".c" becomes "c".
  const QString path =
      ChooseSaveFile("SaveFailuresDialog", QStringLiteral("Save Program of Failures"),
                     OfferedName(QStringLiteral("failures"), Latin1(language.extension.substr(1))),
                     Latin1(language.fileFilter));
  if (!path.isEmpty()) {
    QString where = path;
    try {
      // The saver returns the path to show, which may differ from the chosen one. Without a saver,
      // the text is read back from the code pane, which the sink has just filled.
      if (programSaver_) {
        where = QString::fromStdString(programSaver_(path.toStdString()));
      } else {
        const QByteArray program = codePaneProgram_ ? codePaneProgram_() : QByteArray();
        exprgen::files::WriteFileWhole(path.toStdString(), View(program));
      }
    } catch (const exprgen::AppError& error) {
      SetMessage(
          text + QStringLiteral(" ") + QString::fromStdString(exprgen::ReportText(error.Message())),
          true);
      // Still true: only the file is missing, the program itself is in the code pane.
      return true;
    }
    text += QStringLiteral(" Saved to %1.").arg(where);
  }
  SetMessage(text);
  return true;
}

// ---------------------------------------------------------------- output

// Both go through the one whole-file write every output file takes.
bool CheckDialog::WriteWhole(const QString& path, std::string_view bytes) {
  // Turns a failed write into a red message and false. The callers then return at once, so their
  // own success message does not cover it.
  try {
    exprgen::files::WriteFileWhole(path.toStdString(), bytes);
    return true;
  } catch (const exprgen::AppError& error) {
    SetMessage(QString::fromStdString(exprgen::ReportText(error.Message())), true);
    return false;
  }
}

bool CheckDialog::SaveCapture(const QString& path) {
  // Writes the bytes as they were received, without decoding them or changing line ends.
  if (!WriteWhole(path, View(raw_))) return false;
  SetMessage(QStringLiteral("Saved the capture, %1, to %2.").arg(BytesText(raw_.size()), path));
  return true;
}

bool CheckDialog::SaveReport(const QString& path) {
  // The string that Report returns lives until the end of this call, so the view on it stays valid
  // during the write.
  if (!WriteWhole(path, Report())) return false;
  SetMessage(QStringLiteral("Saved the report to %1.").arg(path));
  return true;
}

// The same text that SaveReport writes, built anew at the time of the click.
void CheckDialog::CopyReport() {
  QGuiApplication::clipboard()->setText(QString::fromStdString(Report()));
  SetMessage(QStringLiteral("The report is on the clipboard."));
}
