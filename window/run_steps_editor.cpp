/*
 * Turns a form of text fields into parsed run steps, and moves the same texts to and from the
 * window's settings. The constructor builds the widgets and routes their change signals into
 * Edited, which calls the owner's callback unless Load is at work. Load and Save carry the texts
 * as they stand in the fields, Fill puts a recipe into them, and Read parses them, throwing
 * AppError when a step cannot be used. Load input has two forms: the field and the settings hold
 * the escaped one-line form, recipes and Read's result the real bytes, and InputText and
 * InputBytes convert between them.
 */
#include "window/run_steps_editor.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <array>
#include <string_view>

#include "generator/error.h"
#include "generator/target.h"

namespace runner = exprgen::runner;
using WindowText = exprgen::SettingsControls::WindowText;

namespace {

// The settings' word for each capture source, in the order of the buttons.
constexpr std::array<std::pair<runner::CaptureKind, std::string_view>, 3> kCaptureWords{{
    {runner::CaptureKind::LoadOutput, "output"},
    {runner::CaptureKind::File, "file"},
    {runner::CaptureKind::Port, "port"},
}};

// A key that was never saved reads as an empty text, so Load need not tell a missing setting from
// a blank one.
std::string Setting(const RunStepsEditor::WindowTexts& settings, WindowText key) {
  const auto it = settings.find(key);
  return it == settings.end() ? std::string() : it->second;
}

std::string Text(const QLineEdit* edit) {
  return edit->text().toStdString();
}

}  // namespace

RunStepsEditor::RunStepsEditor(QWidget* parent) : QWidget(parent) {
  const auto edit = [this](const char* name, const QString& tip) {
    auto* line = new QLineEdit(this);
    line->setObjectName(QString::fromLatin1(name));
    line->setToolTip(tip);
    return line;
  };
  const QString placeholders = QStringLiteral(
      "\nWords with shell quoting, run without a shell in the work folder.\n"
      "{program} the part's source file, {stem} its name without extension,\n"
      "{dir} the work folder, {part} the part's number.");
  BuildEdit =
      edit("BuildEdit", QStringLiteral("The compiler; empty: nothing is built.") + placeholders);
  LoadEdit = edit("LoadEdit",
                  QStringLiteral("Starts the program on the target: a programmer or a simulator.") +
                      placeholders);
  InputEdit =
      edit("InputEdit",
           QStringLiteral("What the load command reads on its standard input; \\n ends a line."));
  OutputRadioButton = new QRadioButton(QStringLiteral("Load command's output"), this);
  OutputRadioButton->setObjectName(QStringLiteral("OutputRadioButton"));
  FileRadioButton = new QRadioButton(QStringLiteral("File"), this);
  FileRadioButton->setObjectName(QStringLiteral("FileRadioButton"));
  CaptureFileEdit = edit(
      "CaptureFileEdit",
      QStringLiteral("The file the load command writes, a name in the work folder ({stem}.ser)"));
  PortRadioButton = new QRadioButton(QStringLiteral("Serial port"), this);
  PortRadioButton->setObjectName(QStringLiteral("PortRadioButton"));
  PortComboBox = new QComboBox(this);
  PortComboBox->setObjectName(QStringLiteral("RunPortComboBox"));
  PortComboBox->setEditable(true);
  PortComboBox->setInsertPolicy(QComboBox::NoInsert);
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
    PortComboBox->addItem(info.systemLocation());
  // The first item added to an empty box becomes its current one and shows in the edit field.
  // Clearing the text leaves the port unchosen, and Read refuses an empty port.
  PortComboBox->setEditText({});
  BaudComboBox = new QComboBox(this);
  BaudComboBox->setObjectName(QStringLiteral("RunBaudComboBox"));
  BaudComboBox->setEditable(true);
  BaudComboBox->setInsertPolicy(QComboBox::NoInsert);
  for (const int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
    BaudComboBox->addItem(QString::number(rate));
  // This limits what can be typed, but an unfinished text such as an empty one can still stand in
  // the field, so Read checks the rate again.
  BaudComboBox->setValidator(new QIntValidator(1, 100000000, BaudComboBox));
  BaudComboBox->setCurrentText(QStringLiteral("9600"));
  FolderEdit =
      edit("FolderEdit",
           QStringLiteral("Where the programs, logs, captures and reports go; empty: a "
                          "temporary folder that keeps only the parts that did not pass."));
  FolderEdit->setPlaceholderText(QStringLiteral("a temporary folder"));
  FolderButton = new QPushButton(QStringLiteral("Choose..."), this);
  FolderButton->setObjectName(QStringLiteral("FolderButton"));
  connect(FolderButton, &QPushButton::clicked, this, [this] {
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Work Folder"), FolderEdit->text(), QFileDialog::DontUseNativeDialog);
    // A cancelled dialog returns an empty name; the folder entered before then stays.
    if (!folder.isEmpty()) FolderEdit->setText(folder);
  });

  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  form->addRow(QStringLiteral("Build command"), BuildEdit);
  form->addRow(QStringLiteral("Load command"), LoadEdit);
  form->addRow(QStringLiteral("Load input"), InputEdit);
  auto* capture = new QHBoxLayout;
  capture->addWidget(OutputRadioButton);
  capture->addWidget(FileRadioButton);
  capture->addWidget(CaptureFileEdit, 1);
  capture->addWidget(PortRadioButton);
  capture->addWidget(PortComboBox, 1);
  capture->addWidget(BaudComboBox);
  form->addRow(QStringLiteral("Capture from"), capture);
  auto* folder = new QHBoxLayout;
  folder->addWidget(FolderEdit, 1);
  folder->addWidget(FolderButton);
  FolderLabel = new QLabel(QStringLiteral("Work folder"), this);
  form->addRow(FolderLabel, folder);

  const auto enable = [this] {
    CaptureFileEdit->setEnabled(FileRadioButton->isChecked());
    PortComboBox->setEnabled(PortRadioButton->isChecked());
    BaudComboBox->setEnabled(PortRadioButton->isChecked());
  };
  // Connected before the first setChecked below, whose signal then disables the file, port and
  // rate fields. With the order reversed they would stay enabled until the first switch.
  for (QRadioButton* button : {OutputRadioButton, FileRadioButton, PortRadioButton}) {
    connect(button, &QRadioButton::toggled, this, enable);
  }
  OutputRadioButton->setChecked(true);

  // Edits are connected last, so the initial values set above are not reported.
  for (QLineEdit* line : {BuildEdit, LoadEdit, InputEdit, CaptureFileEdit, FolderEdit}) {
    connect(line, &QLineEdit::textChanged, this, [this] { Edited(); });
  }
  for (QComboBox* box : {PortComboBox, BaudComboBox}) {
    connect(box, &QComboBox::editTextChanged, this, [this] { Edited(); });
  }
  // The buttons share one parent and exclude each other, so a switch from File to Port toggles
  // both and the callback runs twice. It must bear being called repeatedly for one change.
  for (QRadioButton* button : {OutputRadioButton, FileRadioButton, PortRadioButton}) {
    connect(button, &QRadioButton::toggled, this, [this] { Edited(); });
  }
}

void RunStepsEditor::Edited() const {
  // The callback is optional, and calling an empty std::function would throw.
  if (!loading_ && edited_) edited_();
}

// Doubling the backslash keeps the conversion reversible: a line end becomes the two characters
// \n, while a real backslash followed by n becomes \\n. Without the doubling InputBytes would turn
// the latter into a line end.
QString RunStepsEditor::InputText(const std::string& input) {
  QString text;
  for (const QChar c : QString::fromStdString(input)) {
    if (c == QLatin1Char('\n'))
      text += QStringLiteral("\\n");
    else if (c == QLatin1Char('\\'))
      text += QStringLiteral("\\\\");
    else
      text += c;
  }
  return text;
}

std::string RunStepsEditor::InputBytes(const QString& text) {
  std::string bytes;
  const std::string utf8 = text.toStdString();
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\\' && i + 1 < utf8.size() && (utf8[i + 1] == 'n' || utf8[i + 1] == '\\')) {
      bytes.push_back(utf8[i + 1] == 'n' ? '\n' : '\\');
      ++i;
    } else {
      bytes.push_back(utf8[i]);
    }
  }
  return bytes;
}

void RunStepsEditor::Load(const WindowTexts& settings) {
  // Each field set here is an edit: none is reported until all are set.
  loading_ = true;
  BuildEdit->setText(QString::fromStdString(Setting(settings, WindowText::RunBuild)));
  LoadEdit->setText(QString::fromStdString(Setting(settings, WindowText::RunLoad)));
  // Save stored the field's escaped text, so it goes back unchanged. Passing it through InputText,
  // as Fill does with a recipe's bytes, would double its backslashes on each load.
  InputEdit->setText(QString::fromStdString(Setting(settings, WindowText::RunLoadInput)));
  const std::string capture = Setting(settings, WindowText::RunCapture);
  QRadioButton* buttons[] = {OutputRadioButton, FileRadioButton, PortRadioButton};
  // The default for an empty or unknown capture word. The array must keep the order of
  // kCaptureWords, because the loop uses one index for both.
  buttons[0]->setChecked(true);
  for (std::size_t i = 0; i < kCaptureWords.size(); ++i) {
    if (capture == kCaptureWords[i].second) buttons[i]->setChecked(true);
  }
  CaptureFileEdit->setText(QString::fromStdString(Setting(settings, WindowText::RunCaptureFile)));
  PortComboBox->setEditText(QString::fromStdString(Setting(settings, WindowText::RunPort)));
  const std::string baud = Setting(settings, WindowText::RunBaud);
  BaudComboBox->setEditText(baud.empty() ? QStringLiteral("9600") : QString::fromStdString(baud));
  FolderEdit->setText(QString::fromStdString(Setting(settings, WindowText::RunFolder)));
  loading_ = false;
}

runner::CaptureKind RunStepsEditor::Capture() const {
  if (FileRadioButton->isChecked()) return runner::CaptureKind::File;
  if (PortRadioButton->isChecked()) return runner::CaptureKind::Port;
  return runner::CaptureKind::LoadOutput;
}

// Fields of capture sources that are not selected are saved too, so a file name or port is still
// there when the user switches back to it.
void RunStepsEditor::Save(WindowTexts& settings) const {
  settings[WindowText::RunBuild] = Text(BuildEdit);
  settings[WindowText::RunLoad] = Text(LoadEdit);
  settings[WindowText::RunLoadInput] = Text(InputEdit);
  for (const auto& [kind, word] : kCaptureWords) {
    if (kind == Capture()) settings[WindowText::RunCapture] = std::string(word);
  }
  settings[WindowText::RunCaptureFile] = Text(CaptureFileEdit);
  settings[WindowText::RunPort] = PortComboBox->currentText().toStdString();
  settings[WindowText::RunBaud] = BaudComboBox->currentText().toStdString();
  settings[WindowText::RunFolder] = Text(FolderEdit);
}

// loading_ stays false here, so each field that changes calls the callback at once, and the
// callback can see a recipe that is only partly filled in. Port and rate are left as they are,
// like the work folder.
void RunStepsEditor::Fill(const runner::Recipe& recipe) {
  BuildEdit->setText(QString::fromStdString(recipe.build));
  LoadEdit->setText(QString::fromStdString(recipe.load));
  InputEdit->setText(InputText(recipe.loadInput));
  // A recipe without a capture file reads the load command's output.
  (recipe.captureFile.empty() ? OutputRadioButton : FileRadioButton)->setChecked(true);
  CaptureFileEdit->setText(QString::fromStdString(recipe.captureFile));
}

bool RunStepsEditor::EmptyOrSomeRecipe() const {
  // The two commands alone decide whether there are steps; load input or a capture choice left
  // behind does not count.
  if (BuildEdit->text().isEmpty() && LoadEdit->text().isEmpty()) return true;
  for (const exprgen::TargetRow* target : exprgen::AllTargets()) {
    const runner::Recipe recipe = runner::RecipeFor(*target);
    const runner::CaptureKind capture =
        recipe.captureFile.empty() ? runner::CaptureKind::LoadOutput : runner::CaptureKind::File;
    // Load input is compared as bytes, since different spellings can mean the same: \q and \\q
    // both give a backslash and a q. The file name counts only when the capture reads a file, as
    // the disabled field may hold an old one.
    if (Text(BuildEdit) == recipe.build && Text(LoadEdit) == recipe.load &&
        InputBytes(InputEdit->text()) == recipe.loadInput && Capture() == capture &&
        (capture != runner::CaptureKind::File || Text(CaptureFileEdit) == recipe.captureFile)) {
      return true;
    }
  }
  return false;
}

RunStepsEditor::Steps RunStepsEditor::Read() const {
  runner::StepTexts texts;
  // A command of nothing but blanks counts as not given: build then stays unset, which means that
  // nothing is built.
  if (!BuildEdit->text().trimmed().isEmpty()) texts.build = Text(BuildEdit);
  if (!LoadEdit->text().trimmed().isEmpty()) texts.load = Text(LoadEdit);
  texts.loadInput = InputBytes(InputEdit->text());
  texts.capture.kind = Capture();
  // A name left in the disabled field is not passed on for the other sources.
  if (texts.capture.kind == runner::CaptureKind::File) texts.capture.file = Text(CaptureFileEdit);
  runner::RunPlan plan;
  try {
    // The strings are the form's labels, handed over for the error messages so that they name the
    // field the user sees.
    runner::SetSteps(plan, texts,
                     {"Build command", "Load command", "Capture file",
                      "Load command: none given; it starts the program on the target"});
  } catch (const runner::StepError& error) {
    // Callers need to catch only AppError, whichever check failed.
    throw exprgen::AppError(error.what());
  }
  Steps steps;
  steps.build = std::move(plan.build);
  steps.load = std::move(plan.load);
  steps.loadInput = std::move(plan.loadInput);
  steps.capture = plan.capture;
  // The texts given to SetSteps carry no port or rate, so both are checked and filled in here, and
  // only when the capture uses them.
  if (steps.capture.kind == runner::CaptureKind::Port) {
    steps.capture.port = PortComboBox->currentText().toStdString();
    if (steps.capture.port.empty()) throw exprgen::AppError("Serial port: none given");
    bool ok = false;
    const uint baud = BaudComboBox->currentText().toUInt(&ok);
    // An empty text, "fast" or "-1" fails the conversion; "0" converts but is refused as well.
    if (!ok || baud == 0)
      throw exprgen::AppError("Baud rate: '" + BaudComboBox->currentText().toStdString() +
                              "' is no rate");
    steps.capture.baud = baud;
  }
  steps.folder = Text(FolderEdit);
  return steps;
}
