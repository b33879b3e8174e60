#include "check_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <string_view>
#include <utility>

#include "check_report.h"
#include "pair_plane.h"

using exprgen::checker::Checker;
using exprgen::checker::CheckObserver;
using exprgen::checker::CheckOptions;
using exprgen::checker::Failure;
using exprgen::checker::PairStatus;
using exprgen::checker::Pass;
using exprgen::checker::Program;
using exprgen::checker::Summary;

namespace {

// A capture or a program this big is not a target's output; reading it whole
// would only take the memory.
constexpr qint64 kMaxFileBytes = qint64{256} << 20;

std::string_view View(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString BytesText(qint64 count) {
  return count == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(count);
}

QString Number(std::uint64_t value) { return QString::number(value); }

// The whole file, or an error text.
std::optional<QByteArray> ReadFileBytes(const QString& path, QString& error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = file.errorString();
    return std::nullopt;
  }
  if (file.size() > kMaxFileBytes) {
    error = QStringLiteral("it holds %1, more than the 256 MiB that a check reads").arg(BytesText(file.size()));
    return std::nullopt;
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    error = file.errorString();
    return std::nullopt;
  }
  return bytes;
}

QPushButton* MakeButton(const QString& caption, const char* name) {
  auto* button = new QPushButton(caption);
  button->setObjectName(QString::fromLatin1(name));
  // Enter in the port or rate field must not press a button.
  button->setAutoDefault(false);
  return button;
}

QLabel* ValueLabel(const char* name) {
  auto* label = new QLabel;
  label->setObjectName(QString::fromLatin1(name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setMinimumWidth(48);
  return label;
}

}  // namespace

// Brings each pair's status to the picture as its line is judged, and
// collects the failing lines for the table's next refresh.
class CheckDialog::LiveObserver final : public CheckObserver {
 public:
  explicit LiveObserver(CheckDialog& dialog) : dialog_(dialog) {}

  void OnPairStatus(std::size_t pair, PairStatus status) override { dialog_.Plane->SetStatus(pair, status); }
  void OnRestart(const Pass&) override { dialog_.Plane->ResetStatuses(); }
  void OnFailure(const Failure& failure) override {
    // As many as the finished check keeps; the rest are counted.
    const CheckOptions limits;
    if (dialog_.liveRows_ >= limits.maxFailuresKept + limits.maxUnreadableKept) return;
    ++dialog_.liveRows_;
    dialog_.pendingRows_.push_back(RowOfFailure(failure));
  }

 private:
  CheckDialog& dialog_;
};

CheckDialog::CheckDialog(std::function<QByteArray()> codePaneProgram, QWidget* parent)
    : QDialog(parent), codePaneProgram_(std::move(codePaneProgram)) {
  BuildControls();
  BindEvents();
  RefreshPorts();
  UpdateButtons();
  SetMessage(QStringLiteral("Open a capture, paste one, or read one from a serial port. It is checked "
                            "against the code pane's program unless a program file is chosen."));
}

CheckDialog::~CheckDialog() {
  if (port_ != nullptr) {
    port_->disconnect(this);
    delete port_;
    port_ = nullptr;
  }
  if (checker_) checker_->SetObserver(nullptr);
}

void CheckDialog::BuildControls() {
  setObjectName(QStringLiteral("CheckDialog"));
  setWindowTitle(QStringLiteral("Check Results"));
  setModal(false);
  setSizeGripEnabled(true);
  resize(1040, 720);

  // Program.
  auto* programBox = new QGroupBox(QStringLiteral("Program"));
  CodePaneProgramRadioButton = new QRadioButton(QStringLiteral("The code pane's program"));
  CodePaneProgramRadioButton->setObjectName(QStringLiteral("CodePaneProgramRadioButton"));
  CodePaneProgramRadioButton->setChecked(true);
  FileProgramRadioButton = new QRadioButton(QStringLiteral("From a file:"));
  FileProgramRadioButton->setObjectName(QStringLiteral("FileProgramRadioButton"));
  ProgramFileEdit = new QLineEdit;
  ProgramFileEdit->setObjectName(QStringLiteral("ProgramFileEdit"));
  ProgramFileEdit->setReadOnly(true);
  ProgramFileEdit->setPlaceholderText(QStringLiteral("no file opened"));
  OpenProgramButton = MakeButton(QStringLiteral("Open Program..."), "OpenProgramButton");
  auto* programLayout = new QGridLayout(programBox);
  programLayout->addWidget(CodePaneProgramRadioButton, 0, 0, 1, 3);
  programLayout->addWidget(FileProgramRadioButton, 1, 0);
  programLayout->addWidget(ProgramFileEdit, 1, 1);
  programLayout->addWidget(OpenProgramButton, 1, 2);
  programLayout->setColumnStretch(1, 1);
  programLayout->setRowStretch(2, 1);

  // Capture.
  auto* captureBox = new QGroupBox(QStringLiteral("Capture"));
  OpenCaptureButton = MakeButton(QStringLiteral("Open Capture..."), "OpenCaptureButton");
  PasteButton = MakeButton(QStringLiteral("Paste"), "PasteButton");
  PasteButton->setToolTip(QStringLiteral("Checks the clipboard's text, byte for byte."));
  SaveCaptureButton = MakeButton(QStringLiteral("Save Capture..."), "SaveCaptureButton");
  SaveCaptureButton->setToolTip(QStringLiteral("Writes every byte of the capture to a file, also while reading."));
  PortComboBox = new QComboBox;
  PortComboBox->setObjectName(QStringLiteral("PortComboBox"));
  PortComboBox->setEditable(true);
  PortComboBox->setInsertPolicy(QComboBox::NoInsert);
  PortComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  PortComboBox->lineEdit()->setPlaceholderText(QStringLiteral("a port, or a device path such as /dev/ttyUSB0"));
  RefreshPortsButton = MakeButton(QStringLiteral("Refresh"), "RefreshPortsButton");
  BaudComboBox = new QComboBox;
  BaudComboBox->setObjectName(QStringLiteral("BaudComboBox"));
  BaudComboBox->setEditable(true);
  BaudComboBox->setInsertPolicy(QComboBox::NoInsert);
  BaudComboBox->addItems({QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                          QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                          QStringLiteral("57600"), QStringLiteral("115200")});
  BaudComboBox->setCurrentText(QStringLiteral("9600"));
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
  captureLayout->setColumnStretch(1, 1);

  // Summary.
  auto* summaryBox = new QGroupBox(QStringLiteral("Summary"));
  auto* summaryLayout = new QGridLayout(summaryBox);
  PairsValueLabel = ValueLabel("PairsValueLabel");
  LinesValueLabel = ValueLabel("LinesValueLabel");
  PassedValueLabel = ValueLabel("PassedValueLabel");
  FailedValueLabel = ValueLabel("FailedValueLabel");
  CorruptValueLabel = ValueLabel("CorruptValueLabel");
  UnreadableValueLabel = ValueLabel("UnreadableValueLabel");
  MissingValueLabel = ValueLabel("MissingValueLabel");
  RestartsValueLabel = ValueLabel("RestartsValueLabel");
  UnmatchedValueLabel = ValueLabel("UnmatchedValueLabel");
  VerdictValueLabel = ValueLabel("VerdictValueLabel");
  const std::pair<const char*, QLabel*> fields[] = {
      {"Pairs", PairsValueLabel},         {"Lines", LinesValueLabel},
      {"Passed", PassedValueLabel},       {"Failed", FailedValueLabel},
      {"Corrupt", CorruptValueLabel},     {"Unreadable", UnreadableValueLabel},
      {"Missing", MissingValueLabel},     {"Restarts", RestartsValueLabel},
      {"Unmatched", UnmatchedValueLabel},
  };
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
  FailureTable->setModel(FailureModel);
  FailureTable->setSortingEnabled(true);
  FailureTable->sortByColumn(CheckTableModel::PairColumn, Qt::AscendingOrder);
  FailureTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  FailureTable->setWordWrap(false);
  FailureTable->verticalHeader()->hide();
  FailureTable->verticalHeader()->setDefaultSectionSize(FailureTable->fontMetrics().height() + 6);
  FailureTable->horizontalHeader()->setStretchLastSection(true);
  const int digit = FailureTable->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  const std::pair<int, int> widths[] = {
      {CheckTableModel::PairColumn, 9},      {CheckTableModel::LineColumn, 6},
      {CheckTableModel::StatusColumn, 9},    {CheckTableModel::Operand1Column, 11},
      {CheckTableModel::OperatorColumn, 7},  {CheckTableModel::Operand2Column, 11},
      {CheckTableModel::ExpectedColumn, 9},  {CheckTableModel::ActualColumn, 9},
      {CheckTableModel::BitsColumn, 9},
  };
  for (const auto& [section, digits] : widths) FailureTable->setColumnWidth(section, digits * digit + 12);

  Plane = new PairPlane;
  Plane->setObjectName(QStringLiteral("Plane"));
  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->addWidget(FailureTable);
  splitter->addWidget(Plane);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  splitter->setChildrenCollapsible(false);
  splitter->setSizes({600, 420});

  CopyReportButton = MakeButton(QStringLiteral("Copy Report"), "CopyReportButton");
  SaveReportButton = MakeButton(QStringLiteral("Save Report..."), "SaveReportButton");
  CloseButton = MakeButton(QStringLiteral("Close"), "CloseButton");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CopyReportButton);
  buttons->addWidget(SaveReportButton);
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

  refreshTimer_.setInterval(100);
}

void CheckDialog::BindEvents() {
  connect(OpenProgramButton, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Program"), programFilePath_,
                                                      QStringLiteral("Programs (*.bas *.txt);;All files (*)"));
    if (!path.isEmpty()) OpenProgramFile(path);
  });
  connect(CodePaneProgramRadioButton, &QRadioButton::toggled, this, [this](bool checked) {
    if (checked) UseCodePaneProgram();
  });
  connect(OpenCaptureButton, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Capture"), QString(),
                                                      QStringLiteral("Captures (*.txt *.log *.cap);;All files (*)"));
    if (!path.isEmpty()) OpenCaptureFile(path);
  });
  connect(PasteButton, &QPushButton::clicked, this, &CheckDialog::PasteClipboard);
  // Ctrl+V anywhere but in a text field pastes a capture, as in a text window.
  connect(new QShortcut(QKeySequence::Paste, this), &QShortcut::activated, this, &CheckDialog::PasteClipboard);
  connect(SaveCaptureButton, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Capture"), QString(),
                                                      QStringLiteral("Captures (*.txt *.log *.cap);;All files (*)"));
    if (!path.isEmpty()) SaveCapture(path);
  });
  connect(RefreshPortsButton, &QPushButton::clicked, this, &CheckDialog::RefreshPorts);
  connect(StartButton, &QPushButton::clicked, this, &CheckDialog::StartLive);
  connect(StopButton, &QPushButton::clicked, this, &CheckDialog::StopLive);
  connect(CopyReportButton, &QPushButton::clicked, this, &CheckDialog::CopyReport);
  connect(SaveReportButton, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Report"), QString(),
                                                      QStringLiteral("Reports (*.txt);;All files (*)"));
    if (!path.isEmpty()) SaveReport(path);
  });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
  connect(&refreshTimer_, &QTimer::timeout, this, &CheckDialog::Refresh);
}

void CheckDialog::SetMessage(const QString& text, bool error) {
  MessageLabel->setText(text);
  QPalette palette = MessageLabel->palette();
  palette.setColor(QPalette::WindowText, error ? QColor(170, 0, 0) : this->palette().color(QPalette::WindowText));
  MessageLabel->setPalette(palette);
}

void CheckDialog::UpdateButtons() {
  const bool live = LiveRunning();
  for (QWidget* widget : std::initializer_list<QWidget*>{
           CodePaneProgramRadioButton, FileProgramRadioButton, OpenProgramButton, OpenCaptureButton,
           PasteButton, PortComboBox, RefreshPortsButton, BaudComboBox, StartButton}) {
    widget->setEnabled(!live);
  }
  StopButton->setEnabled(live);
  const bool checked = HasCheck();
  SaveCaptureButton->setEnabled(checked);
  CopyReportButton->setEnabled(checked);
  SaveReportButton->setEnabled(checked);
}

// ---------------------------------------------------------------- program

bool CheckDialog::OpenProgramFile(const QString& path) {
  QString error;
  std::optional<QByteArray> bytes = ReadFileBytes(path, error);
  if (!bytes) {
    SetMessage(QStringLiteral("Cannot read the program %1: %2.").arg(path, error), true);
    return false;
  }
  programFile_ = std::move(bytes);
  programFilePath_ = path;
  ProgramFileEdit->setText(path);
  FileProgramRadioButton->setChecked(true);
  const std::size_t pairs = Program::Parse(View(*programFile_)).PairCount();
  if (pairs == 0) {
    SetMessage(QStringLiteral("%1 holds no print line of a generated program: a capture would be "
                              "checked without a program.").arg(path),
               true);
  } else {
    SetMessage(QStringLiteral("The program %1 has %2 pairs; captures are now checked against it.")
                   .arg(path, Number(pairs)));
  }
  return true;
}

void CheckDialog::UseCodePaneProgram() {
  CodePaneProgramRadioButton->setChecked(true);
  SetMessage(QStringLiteral("Captures are checked against the code pane's program as it is when the check starts."));
}

QString CheckDialog::ProgramOrigin() const {
  return FileProgramRadioButton->isChecked() ? QStringLiteral("the program %1").arg(programFilePath_)
                                             : QStringLiteral("the code pane's program");
}

// ---------------------------------------------------------------- checking

bool CheckDialog::BeginCheck() {
  QByteArray text;
  if (FileProgramRadioButton->isChecked()) {
    if (!programFile_) {
      SetMessage(QStringLiteral("Open a program file first, or check against the code pane's program."), true);
      return false;
    }
    text = *programFile_;
  } else if (codePaneProgram_) {
    text = codePaneProgram_();
  }

  if (checker_) checker_->SetObserver(nullptr);
  checker_.reset();
  program_.reset();
  result_.reset();
  observer_.reset();
  auto program = std::make_unique<Program>(Program::Parse(View(text)));
  if (program->PairCount() == 0) {
    programNote_ = QStringLiteral("without a program (%1 holds no print line of a generated program)")
                       .arg(ProgramOrigin());
  } else {
    programNote_ = QStringLiteral("against %1 (%2 pairs)").arg(ProgramOrigin(), Number(program->PairCount()));
    program_ = std::move(program);
  }
  checker_ = std::make_unique<Checker>(program_.get());
  raw_.clear();
  pendingRows_.clear();
  liveRows_ = 0;
  FailureModel->SetRows({});

  std::vector<PairPlane::Operands> operands;
  if (program_) {
    operands.reserve(program_->PairCount());
    for (std::size_t i = 0; i < program_->PairCount(); ++i) {
      operands.emplace_back(program_->Pair(i).operand1, program_->Pair(i).operand2);
    }
  }
  Plane->SetPairs(std::move(operands));
  ShowSummary(checker_->CurrentSummary(), false);
  return true;
}

bool CheckDialog::CheckCapture(const QByteArray& bytes, const QString& origin) {
  if (LiveRunning()) {
    SetMessage(QStringLiteral("Stop reading the port before checking another capture."), true);
    return false;
  }
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const bool begun = BeginCheck();
  if (begun) {
    raw_ = bytes;
    checker_->Feed(View(raw_));
    FinishCheck();
    const QString note = AfterCheckNote();
    SetMessage(QStringLiteral("Checked %1 from %2 %3.").arg(BytesText(raw_.size()), origin, programNote_) + note,
               !note.isEmpty());
  }
  QGuiApplication::restoreOverrideCursor();
  UpdateButtons();
  return begun;
}

void CheckDialog::FinishCheck() {
  checker_->SetObserver(nullptr);
  checker_->Finish();
  result_ = checker_->Result();
  observer_.reset();
  pendingRows_.clear();
  if (program_) Plane->SetStatuses(result_->pairStatuses);
  FailureModel->SetRows(RowsOfResult(*result_, program_.get()));
  ShowSummary(result_->summary, true);
  UpdateButtons();
}

// What a finished check's numbers alone would not make plain.
QString CheckDialog::AfterCheckNote() const {
  if (!result_) return {};
  const Summary& s = result_->summary;
  QString note;
  if (s.bytes == 0) {
    note = QStringLiteral(" The capture is empty.");
  } else if (s.passed + s.failed + s.corrupt == 0) {
    note = QStringLiteral(" No line of it reads as a print line of a generated program: is it a capture "
                          "of a test program's output, read at the right rate?");
  } else if (s.hasProgram && s.unmatched > 0 && s.missing == s.pairs) {
    note = QStringLiteral(" None of its lines is printed by this program: it looks like the capture of "
                          "another program.");
  }
  if (result_->failuresNotKept > 0) {
    note += QStringLiteral(" %1 more failing lines are counted but not listed.").arg(result_->failuresNotKept);
  }
  return note;
}

void CheckDialog::ShowSummary(const Summary& s, bool final) {
  const auto show = [](QLabel* label, std::uint64_t value) { label->setText(Number(value)); };
  PairsValueLabel->setText(s.hasProgram ? Number(s.pairs) : QStringLiteral("-"));
  show(LinesValueLabel, s.lines);
  show(PassedValueLabel, s.passed);
  show(FailedValueLabel, s.failed);
  show(CorruptValueLabel, s.corrupt);
  show(UnreadableValueLabel, s.unreadable);
  MissingValueLabel->setText(s.hasProgram ? Number(s.missing) : QStringLiteral("-"));
  show(RestartsValueLabel, s.restarts);
  show(UnmatchedValueLabel, s.unmatched);
  // The verdict as the report words it, without its "verdict: ".
  QString verdict = QString::fromStdString(exprgen::checker::FormatVerdict(s));
  verdict.remove(0, verdict.indexOf(QLatin1Char(':')) + 2);
  if (!final) verdict += QStringLiteral(", so far");
  VerdictValueLabel->setText(verdict);
  QPalette palette = VerdictValueLabel->palette();
  palette.setColor(QPalette::WindowText, s.pass ? QColor(0, 120, 0) : QColor(180, 0, 0));
  VerdictValueLabel->setPalette(palette);
}

Summary CheckDialog::CurrentSummary() const {
  if (result_) return result_->summary;
  if (checker_) return checker_->CurrentSummary();
  return {};
}

std::string CheckDialog::Report() const {
  if (result_) return exprgen::checker::ReportText(*result_);
  if (!checker_) return {};
  // As if the capture ended now: a copy settles what the live one still holds.
  Checker now = *checker_;
  now.SetObserver(nullptr);
  now.Finish();
  return exprgen::checker::ReportText(now.Result());
}

// ---------------------------------------------------------------- sources

bool CheckDialog::OpenCaptureFile(const QString& path) {
  if (LiveRunning()) {
    SetMessage(QStringLiteral("Stop reading the port before checking another capture."), true);
    return false;
  }
  QString error;
  const std::optional<QByteArray> bytes = ReadFileBytes(path, error);
  if (!bytes) {
    SetMessage(QStringLiteral("Cannot read the capture %1: %2.").arg(path, error), true);
    return false;
  }
  return CheckCapture(*bytes, path);
}

void CheckDialog::PasteClipboard() {
  // The clipboard's bytes as they are: a terminal's CR LF, NULs and bytes
  // that are not UTF-8 all reach the checker.
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  QByteArray bytes;
  if (mime != nullptr) {
    for (const QString& format : {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")}) {
      if (mime->hasFormat(format)) bytes = mime->data(format);
      if (!bytes.isEmpty()) break;
    }
    if (bytes.isEmpty() && mime->hasText()) bytes = mime->text().toUtf8();
  }
  if (bytes.isEmpty()) {
    SetMessage(QStringLiteral("The clipboard holds no text to check."), true);
    return;
  }
  CheckCapture(bytes, QStringLiteral("the clipboard"));
}

void CheckDialog::RefreshPorts() {
  const QString typed = PortComboBox->currentText();
  PortComboBox->clear();
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    QString text = info.portName();
    if (!info.description().isEmpty()) text += QStringLiteral(" - ") + info.description();
    PortComboBox->addItem(text, info.systemLocation());
  }
  PortComboBox->setEditText(typed);
}

QString CheckDialog::PortLocation() const {
  const QString text = PortComboBox->currentText().trimmed();
  const int item = PortComboBox->findText(text, Qt::MatchExactly);
  if (item >= 0) return PortComboBox->itemData(item).toString();
  // A path as typed; a bare name is looked for in /dev.
  if (text.contains(QLatin1Char('/'))) return QFileInfo(text).absoluteFilePath();
  return text;
}

bool CheckDialog::StartLive() {
  if (LiveRunning()) return false;
  bool ok = false;
  const int baud = BaudComboBox->currentText().trimmed().toInt(&ok);
  if (!ok || baud <= 0) {
    SetMessage(QStringLiteral("The rate must be a whole number of bits per second, such as 9600."), true);
    return false;
  }
  const QString location = PortLocation();
  if (location.isEmpty()) {
    SetMessage(QStringLiteral("Pick a serial port from the list, or type its device path (such as /dev/ttyUSB0)."),
               true);
    return false;
  }
  auto port = std::make_unique<QSerialPort>();
  port->setPortName(location);
  port->setBaudRate(baud);
  port->setDataBits(QSerialPort::Data8);
  port->setParity(QSerialPort::NoParity);
  port->setStopBits(QSerialPort::OneStop);
  port->setFlowControl(QSerialPort::NoFlowControl);
  if (!port->open(QIODevice::ReadOnly)) {
    SetMessage(QStringLiteral("Cannot open %1: %2.").arg(location, port->errorString()), true);
    return false;
  }
  if (!BeginCheck()) {
    port->close();
    return false;
  }
  port_ = port.release();
  port_->setParent(this);
  portText_ = QStringLiteral("%1 at %2 baud").arg(location).arg(baud);
  observer_ = std::make_unique<LiveObserver>(*this);
  checker_->SetObserver(observer_.get());

  connect(port_, &QSerialPort::readyRead, this, [this] {
    if (port_ != nullptr) Feed(port_->readAll());
  });
  // Queued: the port is closed and let go of here, which must not happen
  // inside the port's own error report.
  const QPointer<QSerialPort> which(port_);
  connect(
      port_, &QSerialPort::errorOccurred, this,
      [this, which](QSerialPort::SerialPortError error) {
        if (which.isNull() || which.data() != port_) return;
        switch (error) {
          case QSerialPort::ResourceError:
          case QSerialPort::DeviceNotFoundError:
            // The system's words here are often a stale "temporarily unavailable".
            PortFailed(QStringLiteral("the port is gone: unplugged, or its other end closed"));
            break;
          case QSerialPort::ReadError:
            PortFailed(QStringLiteral("reading failed: %1").arg(port_->errorString()));
            break;
          case QSerialPort::PermissionError:
          case QSerialPort::UnknownError: PortFailed(port_->errorString()); break;
          default: break;
        }
      },
      Qt::QueuedConnection);

  refreshTimer_.start();
  UpdateButtons();
  dirty_ = true;
  Refresh();
  return true;
}

void CheckDialog::Feed(const QByteArray& bytes) {
  if (bytes.isEmpty() || !checker_) return;
  raw_.append(bytes);
  checker_->Feed(View(bytes));
  dirty_ = true;
}

void CheckDialog::Refresh() {
  if (!dirty_ || !checker_) return;
  dirty_ = false;
  ShowSummary(checker_->CurrentSummary(), false);
  if (!pendingRows_.empty()) FailureModel->AppendRows(std::exchange(pendingRows_, {}));
  SetMessage(QStringLiteral("Reading %1, 8 data bits, no parity, 1 stop bit: %2 so far, checked %3.")
                 .arg(portText_, BytesText(raw_.size()), programNote_));
}

void CheckDialog::StopLive() {
  if (!LiveRunning()) return;
  EndLive(QStringLiteral("Stopped reading %1").arg(portText_), false);
}

void CheckDialog::PortFailed(const QString& reason) {
  EndLive(QStringLiteral("The line %1 went away (%2): reading stopped").arg(portText_, reason), true);
}

void CheckDialog::EndLive(const QString& headline, bool lost) {
  if (port_ == nullptr) return;
  // Whatever the port still buffers belongs to the capture.
  if (port_->isOpen()) Feed(port_->readAll());
  QSerialPort* port = std::exchange(port_, nullptr);
  port->disconnect(this);
  port->close();
  port->deleteLater();
  refreshTimer_.stop();
  FinishCheck();
  const QString note = AfterCheckNote();
  SetMessage(headline + QStringLiteral(" after %1, checked %2. Everything read is kept: Save Capture writes it out.")
                            .arg(BytesText(raw_.size()), programNote_) +
                 note,
             lost || !note.isEmpty());
}

// ---------------------------------------------------------------- output

bool CheckDialog::SaveCapture(const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(raw_) != raw_.size() || !file.commit()) {
    SetMessage(QStringLiteral("Cannot write %1: %2.").arg(path, file.errorString()), true);
    return false;
  }
  SetMessage(QStringLiteral("Saved the capture, %1, to %2.").arg(BytesText(raw_.size()), path));
  return true;
}

bool CheckDialog::SaveReport(const QString& path) {
  const std::string report = Report();
  QSaveFile file(path);
  const auto size = static_cast<qint64>(report.size());
  if (!file.open(QIODevice::WriteOnly) || file.write(report.data(), size) != size || !file.commit()) {
    SetMessage(QStringLiteral("Cannot write %1: %2.").arg(path, file.errorString()), true);
    return false;
  }
  SetMessage(QStringLiteral("Saved the report to %1.").arg(path));
  return true;
}

void CheckDialog::CopyReport() {
  QGuiApplication::clipboard()->setText(QString::fromStdString(Report()));
  SetMessage(QStringLiteral("The report is on the clipboard."));
}
