#include "window/unit_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <algorithm>
#include <exception>
#include <utility>

#include "files/program_name.h"
#include "files/program_writer.h"
#include "files/replacement_file.h"
#include "generator/error.h"
#include "generator/language.h"
#include "generator/pattern.h"
#include "generator/run.h"
#include "settings/parameter_view.h"
#include "settings/settings.h"
#include "settings/settings_controls.h"
#include "window/campaign_dialog.h"
#include "window/check_dialog.h"
#include "window/controls.h"
#include "window/form_adapters.h"
#include "window/run_dialog.h"

TForm1* Form1 = nullptr;

namespace {

constexpr const char* kNothingToSave =
    "There is no program to save: the code pane is empty; Generate writes one";

}  // namespace

using exprgen::Flag;
using exprgen::Output;
using exprgen::Param;

QString ErrorBoxText(const std::string& message) {
  QString text = QString::fromStdString(exprgen::ReportText(message));
  // A NUL (say, from a settings value) would end the text where the box shows
  // it; the control pictures show every such character instead.
  for (QChar& c : text) {
    if (c.unicode() < 0x20) c = QChar(0x2400 + c.unicode());
  }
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
  } catch (const exprgen::AppError& error) {
    ShowErrorBox(ErrorBoxText(error.Message()));
  } catch (const std::exception& error) {
    ShowErrorBox(ErrorBoxText(error.what()));
  }
  if (QWidget* box = std::exchange(focusAfterError_, nullptr)) {
    box->setFocus(Qt::OtherFocusReason);
    if (auto* combo = qobject_cast<QComboBox*>(box)) box = combo->lineEdit();
    if (auto* field = qobject_cast<QLineEdit*>(box)) field->selectAll();
  }
  return false;
}

TForm1::TForm1(std::string settingsPath, QWidget* parent)
    : QWidget(parent), settingsPath_(std::move(settingsPath)) {
  BuildControls();
  BindEvents();
  PatternComboBoxChange();
  LanguageComboBoxChange();
  FormCreate();
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::BindEvents() {
  const auto onClick = [this](QAbstractButton* button, void (TForm1::*handler)()) {
    connect(button, &QAbstractButton::clicked, this,
            [this, handler] { Guarded([&] { (this->*handler)(); }); });
  };
  onClick(GoButton, &TForm1::GoButtonClick);
  onClick(CancelButton, &TForm1::CancelButtonClick);
  onClick(CloseButton, &TForm1::CloseButtonClick);
  onClick(CheckButton, &TForm1::CheckButtonClick);
  onClick(RunTargetButton, &TForm1::RunTargetButtonClick);
  onClick(CampaignButton, &TForm1::CampaignButtonClick);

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

  connect(SaveProgramButton, &QAbstractButton::clicked, this,
          [this] { Guarded([this] { SaveProgramButtonClick(); }); });
  auto* save = new QShortcut(QKeySequence::Save, this);
  connect(save, &QShortcut::activated, this,
          [this] { Guarded([this] { SaveProgramButtonClick(); }); });
  connect(PatternComboBox, &QComboBox::currentIndexChanged, this,
          [this] { Guarded([this] { PatternComboBoxChange(); }); });
  connect(LanguageComboBox, &QComboBox::currentIndexChanged, this,
          [this] { Guarded([this] { LanguageComboBoxChange(); }); });
  connect(CpuComboBox, &QComboBox::currentIndexChanged, this, &TForm1::ParametersEdited);
  connect(LiteralComboBox, &QComboBox::currentIndexChanged, this, &TForm1::ParametersEdited);
  // The estimate follows every parameter as it is edited.
  for (Param param :
       {Param::Operand1Type, Param::Operand2Type, Param::ResultType, Param::Operator, Param::Start1,
        Param::Start2, Param::End1, Param::End2, Param::Increment1, Param::Increment2}) {
    connect(ParameterBox(param), &QComboBox::editTextChanged, this, &TForm1::ParametersEdited);
  }
  for (Flag flag :
       {Flag::Ascending1, Flag::Ascending2, Flag::DifferentBanks, Flag::Corvella, Flag::Veltra,
        Flag::Core14, Flag::Core14e, Flag::Core16, Flag::VolatileOperands, Flag::FullWidthPrint}) {
    connect(FlagButton(flag), &QAbstractButton::toggled, this, &TForm1::ParametersEdited);
  }
  for (QLineEdit* edit : {RandomPairsEditBox, RandomSeedEditBox}) {
    connect(edit, &QLineEdit::textChanged, this, &TForm1::ParametersEdited);
  }

  // Log-off or shut-down: the query alone, with its save.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
    bool canClose = true;
    Guarded([&] { FormCloseQuery(canClose); });
  });
}

QComboBox* TForm1::ParameterBox(Param param) const {
  switch (param) {
    case Param::Operand1Type:
      return Operator1TypeEditBox;
    case Param::Operand2Type:
      return Operator2TypeEditBox;
    case Param::ResultType:
      return AssignmentTypeEditBox;
    case Param::Operator:
      return ExpressionTypeEditBox;
    case Param::Start1:
      return Operator1StartFromEditBox;
    case Param::Start2:
      return Operator2StartFromEditBox;
    case Param::End1:
      return Operator1EndAtEditBox;
    case Param::End2:
      return Operator2EndAtEditBox;
    case Param::Increment1:
      return Operator1IncrementsEditBox;
    case Param::Increment2:
      return Operator2IncrementsEditBox;
    case Param::Pattern:
    case Param::RandomPairs:
    case Param::RandomSeed:
    case Param::Language:
    case Param::Cpu:
    case Param::PairsPerProgram:
    case Param::Form:
    case Param::LiteralOperand:
      break;
  }
  return nullptr;
}

namespace {

// Texts are 8-bit strings.  One that is not UTF-8 is shown as Latin-1 rather
// than with replacement characters.
QString ShownText(const std::string& bytes) {
  QString text = QString::fromStdString(bytes);
  if (text.toStdString() != bytes)
    text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return text;
}

}  // namespace

std::string TForm1::ParameterValue(Param param) const {
  QString text;
  switch (param) {
    case Param::Pattern:
      return std::string(exprgen::PatternText(
          static_cast<exprgen::Pattern>(std::max(0, PatternComboBox->currentIndex()))));
    case Param::RandomPairs:
      text = RandomPairsEditBox->text();
      break;
    case Param::RandomSeed:
      text = RandomSeedEditBox->text();
      break;
    case Param::Language:
      return std::string(SelectedLanguage().name);
    case Param::Cpu:
      return std::string(
          exprgen::AllTargets()[static_cast<std::size_t>(std::max(0, CpuComboBox->currentIndex()))]
              ->name);
    case Param::LiteralOperand:
      return std::string(exprgen::LiteralOperands()[static_cast<std::size_t>(std::max(
                                                        0, LiteralComboBox->currentIndex()))]
                             .name);
    case Param::PairsPerProgram:
    case Param::Form:
      return {};  // the language's own
    default:
      text = ParameterBox(param)->currentText();
      break;
  }
  // A text that was set and not edited since gives back the bytes it came
  // from, so a settings value that is not UTF-8 is saved as it was.
  const auto set = setTexts_.find(param);
  if (set != setTexts_.end() && set->second.first == text) return set->second.second;
  return text.toStdString();
}

void TForm1::SetParameterValue(Param param, const std::string& text) {
  const QString value = ShownText(text);
  setTexts_[param] = {value, text};
  switch (param) {
    case Param::Pattern: {
      // A list takes its pairs from a check report, never from the window.
      const exprgen::Pattern pattern = exprgen::PatternFromText(text);
      PatternComboBox->setCurrentIndex(
          pattern == exprgen::Pattern::List ? 0 : static_cast<int>(pattern));
      break;
    }
    case Param::RandomPairs:
      RandomPairsEditBox->setText(value);
      break;
    case Param::RandomSeed:
      RandomSeedEditBox->setText(value);
      break;
    case Param::Language: {
      // Any other text is BASIC, as a run reads it.
      const exprgen::Language& language = exprgen::LanguageOf(text);
      LanguageComboBox->setCurrentIndex(static_cast<int>(&language - exprgen::Languages().data()));
      break;
    }
    case Param::Cpu: {
      // A text that names no core loads the default, as the pattern's does.
      const exprgen::TargetRow* cpu = exprgen::TargetOfText(text);
      if (cpu == nullptr) cpu = &exprgen::DefaultTarget();
      CpuComboBox->setCurrentIndex(CpuComboBox->findText(Latin1(cpu->name)));
      break;
    }
    case Param::LiteralOperand: {
      // A text that names no operand loads none, as the core's does its default.
      const exprgen::LiteralOperand* literal = exprgen::LiteralOperandOfText(text);
      LiteralComboBox->setCurrentIndex(
          literal != nullptr ? static_cast<int>(literal - exprgen::LiteralOperands().data()) : 0);
      break;
    }
    case Param::PairsPerProgram:
    case Param::Form:
      break;
    default:
      ParameterBox(param)->setEditText(value);
      break;
  }
}

QAbstractButton* TForm1::FlagButton(Flag flag) const {
  switch (flag) {
    case Flag::Ascending1:
      return Operator1IncrementUp;
    case Flag::Ascending2:
      return Operator2IncrementUp;
    case Flag::DifferentBanks:
      return DifferentBanks;
    case Flag::Corvella:
      return CorvellaRadioButton;
    case Flag::Veltra:
      return VeltraRadioButton;
    case Flag::Core14:
      return Core14RadioButton;
    case Flag::Core14e:
      return Core14eRadioButton;
    case Flag::Core16:
      return Core16RadioButton;
    case Flag::VolatileOperands:
      return VolatileOperands;
    case Flag::FullWidthPrint:
      return FullWidthPrint;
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
  SavedLabel->hide();
  struct Reset {
    TForm1& form;
    ~Reset() { form.runGoing_ = false; }
  } reset{*this};
  // Busy over the panes while the run goes; the progress bar shows how far.
  const QCursor codeCursor = Memo1->viewport()->cursor();
  const QCursor infoCursor = Memo2->viewport()->cursor();
  Memo1->viewport()->setCursor(Qt::BusyCursor);
  Memo2->viewport()->setCursor(Qt::BusyCursor);
  struct Restore {
    TForm1& form;
    const QCursor& code;
    const QCursor& info;
    ~Restore() {
      form.RunProgressBar->hide();
      form.Memo1->viewport()->setCursor(code);
      form.Memo2->viewport()->setCursor(info);
      form.MarkUnknownTexts();  // the previous types may have changed
    }
  } restore{*this, codeCursor, infoCursor};

  FormEnvironment environment(*this);
  paneLanguage_ = &SelectedLanguage();
  try {
    exprgen::GenerationRun(environment, state_, stopFlags_);
    TellProgramsAside();
  } catch (const exprgen::AppError& error) {
    // An unreadable text is quoted by the error: its box takes the focus once
    // the error box is closed, so the user need not hunt for it.
    const auto& read = environment.LastRead();
    if (read && error.Message().starts_with("'" + read->text + "'")) {
      focusAfterError_ = ParameterWidget(read->param);
    }
    throw;
  }
}

QWidget* TForm1::ParameterWidget(Param param) const {
  switch (param) {
    case Param::Pattern:
      return PatternComboBox;
    case Param::RandomPairs:
      return RandomPairsEditBox;
    case Param::RandomSeed:
      return RandomSeedEditBox;
    default:
      return ParameterBox(param);
  }
}

void TForm1::CancelButtonClick() {
  stopFlags_.CancelRequested = true;
}

void TForm1::CheckButtonClick() {
  if (!checkDialog_) {
    checkDialog_ = new CheckDialog([this] { return Memo1->Text(); }, this);
    checkDialog_->UseSettings(&checkSettings_);
    checkDialog_->SetProgramSink([this](const exprgen::checker::ListedProgram& listed) {
      return GenerateListedProgram(listed);
    });
    // Numbered files already there are asked about, as Save Program asks.
    checkDialog_->SetProgramSaver([this](const std::string& path) {
      const std::size_t programs = Memo1->Programs().size();
      if (programs > 1 && !ConfirmReplacingParts(path, programs))
        throw exprgen::AppError("Not saved: the numbered files already there are kept");
      return SaveProgramTo(path);
    });
  }
  checkDialog_->show();
  checkDialog_->raise();
  checkDialog_->activateWindow();
}

void TForm1::RunTargetButtonClick() {
  if (!runDialog_) {
    if (!runParameters_) runParameters_ = std::make_unique<FormSettingsControls>(*this, true);
    runDialog_ = new RunDialog(*runParameters_, checkSettings_, this);
  } else {
    runDialog_->Prepare();
  }
  runDialog_->show();
  runDialog_->raise();
  runDialog_->activateWindow();
}

void TForm1::CampaignButtonClick() {
  if (!campaignDialog_) {
    if (!runParameters_) runParameters_ = std::make_unique<FormSettingsControls>(*this, true);
    campaignDialog_ = new CampaignDialog(*runParameters_, checkSettings_, this);
    // A mark opens its combination in the window's own check dialog.
    campaignDialog_->SetCheckDialogSource([this]() -> CheckDialog& {
      if (!checkDialog_) CheckButtonClick();
      return *checkDialog_;
    });
  } else {
    campaignDialog_->Prepare();
  }
  campaignDialog_->show();
  campaignDialog_->raise();
  campaignDialog_->activateWindow();
}

bool TForm1::GenerateListedProgram(const exprgen::checker::ListedProgram& listed) {
  if (runGoing_) return false;
  runGoing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{runGoing_};
  // The checked program's parameters, not the window's, written into the
  // window's panes as any run.
  exprgen::ParameterValues values;
  for (const auto& [param, text] : listed.texts) values.SetText(param, text);
  for (const auto& [flag, checked] : listed.flags) values.SetChecked(flag, checked);
  exprgen::ParameterView parameters(values, listed.pairs);
  FormEnvironment panes(*this);
  paneLanguage_ = &exprgen::LanguageOf(values.TextOf(Param::Language));
  // Its own run state: the window's types stay as its own runs left them.
  exprgen::RunState state;
  return Guarded([&] {
    exprgen::GenerationRun(parameters, panes, state, stopFlags_);
    TellProgramsAside();
  });
}

void TForm1::TellProgramsAside() {
  const std::size_t programs = Memo1->Programs().size();
  if (programs < 2 || stopFlags_.CloseRequested) return;
  AddInfoLine(QStringLiteral("The run made %1 programs: the code pane and the clipboard hold the "
                             "first; Save Program writes all %1 as numbered files")
                  .arg(programs)
                  .toStdString());
}

void TForm1::CloseButtonClick() {
  stopFlags_.CloseRequested = true;
  close();
}

void TForm1::ClearPanes() {
  Memo1->ClearText();
  Memo2->clear();
  SavedLabel->hide();
}

void TForm1::SetDeviceChoiceEnabled(bool enabled) {
  deviceChoiceEnabled_ = enabled;
  ShowDeviceChoice();
}

void TForm1::ShowDeviceChoice() {
  const bool enabled = deviceChoiceEnabled_ &&
                       SelectedLanguage().target == exprgen::Language::Target::CompilerAndDevice;
  DeviceGroupBox->setEnabled(enabled);
  Core14RadioButton->setEnabled(enabled);
  Core14eRadioButton->setEnabled(enabled);
  Core16RadioButton->setEnabled(enabled);
}

const exprgen::Language& TForm1::SelectedLanguage() const {
  return exprgen::Languages()[static_cast<std::size_t>(
      std::max(0, LanguageComboBox->currentIndex()))];
}

void TForm1::LanguageComboBoxChange() {
  const exprgen::Language& language = SelectedLanguage();
  const bool device = language.target == exprgen::Language::Target::CompilerAndDevice;
  // Disabling the group keeps its buttons' own states, so the radio rules'
  // choice comes back with the group.
  CompilerBox->setEnabled(device);
  DifferentBanks->setEnabled(device);
  FullWidthPrint->setEnabled(device);
  ShowDeviceChoice();
  for (QWidget* widget : std::initializer_list<QWidget*>{CpuLabel, CpuComboBox, VolatileOperands,
                                                         LiteralLabel, LiteralComboBox}) {
    widget->setEnabled(!device);
  }
  for (Param param :
       {Param::Operand1Type, Param::Operand2Type, Param::ResultType, Param::Operator}) {
    OfferTexts(ParameterBox(param), language.offered(param));
  }
  ParametersEdited();
}

void TForm1::OfferTexts(QComboBox* box, std::span<const std::string_view> texts) {
  const QStringList items = Offered(texts);
  QStringList current;
  for (int i = 0; i < box->count(); ++i) current << box->itemText(i);
  if (current == items) return;
  // The text is the parameter, whether the new list holds it or not.
  const QSignalBlocker blocker(box);
  const QString text = box->currentText();
  box->clear();
  box->addItems(items);
  box->setCurrentIndex(static_cast<int>(items.indexOf(text)));
  box->setEditText(text);
}

void TForm1::CorvellaRadioButtonClick() {
  ClearPanes();
  SetDeviceChoiceEnabled(false);
}

void TForm1::VeltraRadioButtonClick() {
  ClearPanes();
  SetDeviceChoiceEnabled(true);
}

void TForm1::Core14RadioButtonClick() {
  ClearPanes();
}
void TForm1::Core14eRadioButtonClick() {
  ClearPanes();
}
void TForm1::Core16RadioButtonClick() {
  ClearPanes();
}

void TForm1::SaveProgramButtonClick() {
  if (Memo1->Text().isEmpty()) throw exprgen::AppError(kNothingToSave);
  const std::size_t programs = Memo1->Programs().size();
  const exprgen::Language& language = PaneLanguage();
  const QString extension = Latin1(language.extension);
  QFileDialog dialog(this, programs > 1 ? QStringLiteral("Save %1 Programs").arg(programs)
                                        : QStringLiteral("Save Program"));
  dialog.setObjectName(QStringLiteral("SaveProgramDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The name chosen is not written itself: the numbered files are, and their
  // replacement is asked about below.
  if (programs > 1) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilters({QStringLiteral("%1 programs (*%2)").arg(Latin1(language.title), extension),
                         QStringLiteral("All files (*)")});
  dialog.setDefaultSuffix(extension.mid(1));
  const QString folder = QString::fromStdString(programFolder_);
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog.setDirectory(folder);
  dialog.selectFile(QString::fromStdString(DefaultProgramName()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().constFirst();
  programFolder_ = QFileInfo(path).absolutePath().toStdString();
  if (programs > 1 && !ConfirmReplacingParts(path.toStdString(), programs)) return;
  SaveProgramTo(path.toStdString());
}

bool TForm1::ConfirmReplacingParts(const std::string& path, std::size_t parts) {
  std::vector<std::uint64_t> existing;
  for (std::uint64_t part = 1; part <= parts; ++part) {
    if (QFileInfo::exists(QString::fromStdString(exprgen::files::PartPath(path, part)))) {
      existing.push_back(part);
    }
  }
  if (existing.empty()) return true;
  const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
  QMessageBox box(QMessageBox::Question, QString::fromLatin1(kApplicationTitle),
                  QStringLiteral("%1 already %2. Replace %3?")
                      .arg(QString::fromStdString(exprgen::files::PartsText(name, existing)),
                           existing.size() > 1 ? QStringLiteral("exist") : QStringLiteral("exists"),
                           existing.size() > 1 ? QStringLiteral("them") : QStringLiteral("it")),
                  QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

std::string TForm1::SaveProgramTo(const std::string& path) {
  const QByteArray& text = Memo1->Text();
  if (text.isEmpty()) throw exprgen::AppError(kNothingToSave);
  const std::vector<std::string_view> programs = Memo1->Programs();
  const bool numbered = programs.size() > 1;
  const QFileInfo file(QString::fromStdString(path));
  // "out_001.c to out_004.c": the files of the parts so far, by name.
  std::vector<std::uint64_t> saved;
  const auto savedText = [&] {
    return numbered ? exprgen::files::PartsText(file.fileName().toStdString(), saved)
                    : file.fileName().toStdString();
  };
  for (const std::string_view program : programs) {
    const std::uint64_t part = saved.size() + 1;
    try {
      exprgen::files::WriteFileWhole(numbered ? exprgen::files::PartPath(path, part) : path,
                                     program);
    } catch (const exprgen::AppError& error) {
      if (saved.empty()) throw;
      throw exprgen::AppError(error.Message() + "; " + savedText() +
                              (saved.size() > 1 ? " are" : " is") + " saved, the rest is not");
    }
    saved.push_back(part);
  }
  const QString shown = QString::fromStdString(savedText());
  exprgen::PairTotal bytes = 0;
  for (const std::string_view program : programs) bytes += program.size();
  const QString size = QString::fromStdString(exprgen::SizeText(bytes));
  SavedLabel->setText(
      QStringLiteral("Saved to %1 (%2)")
          .arg(SavedLabel->fontMetrics().elidedText(shown, Qt::ElideMiddle, 160), size));
  const QString where = QDir(file.absolutePath()).filePath(shown);
  SavedLabel->setToolTip(QStringLiteral("Saved to %1 (%2)").arg(where, size));
  SavedLabel->show();
  return where.toStdString();
}

const exprgen::Language& TForm1::PaneLanguage() const {
  return paneLanguage_ != nullptr && !Memo1->Text().isEmpty() ? *paneLanguage_ : SelectedLanguage();
}

std::string TForm1::DefaultProgramName() const {
  // The pattern too, so that programs of one expression made another way do
  // not take each other's name; a random one by its seed where it has one.
  std::string pattern = ParameterValue(Param::Pattern);
  const std::string seed = ParameterValue(Param::RandomSeed);
  if (exprgen::PatternFromText(pattern) == exprgen::Pattern::Random && !seed.empty()) {
    pattern += "_" + exprgen::files::NamePart(seed);
  }
  return exprgen::files::ExpressionName(
             ParameterValue(Param::Operand1Type), ParameterValue(Param::Operator),
             ParameterValue(Param::Operand2Type), ParameterValue(Param::ResultType)) +
         "_" + pattern + std::string(PaneLanguage().extension);
}

void TForm1::PatternComboBoxChange() {
  const bool random = PatternComboBox->currentIndex() == static_cast<int>(exprgen::Pattern::Random);
  for (QWidget* widget : std::initializer_list<QWidget*>{RandomPairsLabel, RandomPairsEditBox,
                                                         RandomSeedLabel, RandomSeedEditBox}) {
    widget->setEnabled(random);
  }
  UpdateEstimate();
}

void TForm1::ParametersEdited() {
  ShowOperandCount();
  UpdateEstimate();
  MarkUnknownTexts();
}

void TForm1::ShowOperandCount() {
  const exprgen::OperatorRow* row =
      SelectedLanguage().OfferedOperator(ParameterValue(Param::Operator));
  const bool twoOperands = row == nullptr || !row->Unary();
  for (QWidget* widget : std::initializer_list<QWidget*>{
           Operator2TypeEditBox, Operator2StartFromEditBox, Operator2EndAtEditBox,
           Operator2IncrementsEditBox, Operator2IncrementUp}) {
    widget->setEnabled(twoOperands);
  }
}

void TForm1::MarkUnknownTexts() {
  struct Slot {
    QComboBox* box;
    Param param;
    exprgen::OperandKind kind;
  };
  const Slot marked[] = {{Operator1TypeEditBox, Param::Operand1Type, state_.Operand1Kind},
                         {Operator2TypeEditBox, Param::Operand2Type, state_.Operand2Kind},
                         {AssignmentTypeEditBox, Param::ResultType, state_.ResultKind},
                         {ExpressionTypeEditBox, Param::Operator, exprgen::OperandKind::None}};
  const exprgen::Language& language = SelectedLanguage();
  // A language that refuses a text says why: asked with the text in its
  // slot and the first item of every other list.
  const auto refusal = [&](const Slot& refused, const std::string& text) -> std::string {
    std::string_view texts[std::size(marked)];
    for (std::size_t i = 0; i < std::size(marked); ++i) {
      const auto offered = language.offered(marked[i].param);
      texts[i] = marked[i].param == refused.param ? std::string_view(text)
                 : offered.empty()                ? std::string_view()
                                                  : offered.front();
    }
    try {
      exprgen::TargetOf(language, ParameterValue(Param::Cpu))
          .Check(texts[0], texts[1], texts[2], texts[3]);
    } catch (const exprgen::AppError& error) {
      return error.Message();
    }
    return {};
  };
  for (const Slot& slot : marked) {
    const QString text = slot.box->currentText();
    // Texts match exactly, letter case and blanks included.
    const bool known = slot.box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
    const std::string refused = known ? std::string() : refusal(slot, ParameterValue(slot.param));
    QString tip;
    if (!refused.empty()) {
      tip = QStringLiteral("\"%1\" is none of the listed %2, and a run ends with an error: %3")
                .arg(text,
                     slot.param == Param::Operator ? QStringLiteral("operators")
                                                   : QStringLiteral("types"),
                     ErrorBoxText(refused));
    } else if (!known && slot.box == ExpressionTypeEditBox) {
      tip = QStringLiteral(
                "\"%1\" is none of the listed operators: the expected value of every "
                "pair is 0.")
                .arg(text);
    } else if (!known) {
      const std::string_view previous = exprgen::TypeText(slot.kind);
      tip = QStringLiteral(
                "\"%1\" is none of the listed types (they match exactly, letter case "
                "included): ")
                .arg(text) +
            (previous.empty() ? QStringLiteral("no type has matched yet, so none is in use.")
                              : QStringLiteral("the previous type, %1, stays in use.")
                                    .arg(QString::fromLatin1(
                                        previous.data(), static_cast<qsizetype>(previous.size()))));
    }
    QLineEdit* field = slot.box->lineEdit();
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, known ? slot.box->palette().color(QPalette::Text) : Qt::red);
    field->setPalette(palette);
    slot.box->setToolTip(tip);
  }
}

void TForm1::UpdateEstimate() {
  FormEnvironment environment(*this);
  const exprgen::RunEstimate estimate = exprgen::EstimateRun(environment, state_);
  const QString text = QString::fromStdString(exprgen::EstimateText(estimate));
  // A long text is cut to the label; the tip holds it whole.
  EstimateLabel->setText(
      EstimateLabel->fontMetrics().elidedText(text, Qt::ElideRight, EstimateLabel->width()));
  QString tip = text;
  if (estimate.error.empty() && estimate.programs > 1) {
    tip += QStringLiteral(
               "\nAt most %1 pairs fit one program: the run writes %2 programs, the code "
               "pane and the clipboard hold the first, and Save Program writes each to a "
               "numbered file.")
               .arg(QString::fromStdString(exprgen::PairTotalText(estimate.pairsPerProgram, true)),
                    QString::fromStdString(exprgen::PairTotalText(estimate.programs, true)));
  }
  EstimateLabel->setToolTip(tip);
}

void TForm1::AddCodeLine(std::string_view line) {
  Memo1->AppendLine(line);
  emit LineAdded(Output::Code);
  if (eventPolicy == EventPolicy::EveryLine) {
    HandlePendingEvents();
    return;
  }
  // A full event pass polls the window system and costs far more than a
  // line, so input is taken at most once a millisecond; events the program
  // posted to itself are cheap to look for and are handled after every line.
  QCoreApplication::sendPostedEvents();
  if (std::chrono::steady_clock::now() - lastEventPass_ >= std::chrono::milliseconds(1)) {
    HandlePendingEvents();
  }
}

void TForm1::AddInfoLine(std::string_view line) {
  Memo2->appendPlainText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
  emit LineAdded(Output::Info);
  HandlePendingEvents();
}

void TForm1::HandlePendingEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  lastEventPass_ = std::chrono::steady_clock::now();
}

void TForm1::PairsPlanned(exprgen::PairTotal total) {
  runPairs_ = total;
  runStarted_ = std::chrono::steady_clock::now();
  lastProgress_ = runStarted_;
}

void TForm1::PairDone(std::uint64_t visited) {
  // Pairs skipped for a zero operand write no line, so a run of them would
  // otherwise never hear Cancel or Close; a clock check per pair is cheap.
  const auto now = std::chrono::steady_clock::now();
  if (now - lastProgress_ >= std::chrono::milliseconds(100)) ShowProgress(visited, now);
  if (now - lastEventPass_ >= std::chrono::milliseconds(1)) HandlePendingEvents();
}

void TForm1::ShowProgress(std::uint64_t visited, std::chrono::steady_clock::time_point now) {
  lastProgress_ = now;
  const std::chrono::duration<double> elapsed = now - runStarted_;
  // Short runs end before anyone could read a bar.
  if (elapsed < std::chrono::milliseconds(250) || runPairs_ == 0) return;
  const exprgen::PairTotal done = std::min<exprgen::PairTotal>(visited, runPairs_);
  RunProgressBar->setValue(static_cast<int>(done * 1000 / runPairs_));
  RunProgressBar->setFormat(
      QString::fromStdString(exprgen::ProgressText(done, runPairs_, elapsed.count())));
  RunProgressBar->show();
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
    const auto* appError = dynamic_cast<const exprgen::AppError*>(&error);
    const QString text = ErrorBoxText(appError ? appError->Message() : error.what());
    QMetaObject::invokeMethod(
        this, [text] { ShowErrorBox(text); }, Qt::QueuedConnection);
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The window stays mapped until the event loop ends; the application ends
  // when control returns to it, once a run inside which this arrives has
  // stopped.
  event->ignore();
  // A live capture is not ended unasked.
  if (checkDialog_ && !checkDialog_->MayQuit()) return;
  bool canClose = true;
  if (!closeSaveFailed_) {
    // The first failed save shows the error and keeps the window open.
    closeSaveFailed_ = !Guarded([&] { FormCloseQuery(canClose); });
    if (closeSaveFailed_ || !canClose) return;
  } else {
    // Asked again after a failed save: the save is tried once more, and if it
    // still fails the user may close without saving rather than be kept here.
    try {
      FormCloseQuery(canClose);
      closeSaveFailed_ = false;
    } catch (const std::exception&) {
      if (!AskCloseWithoutSaving()) return;
    }
    if (!canClose) return;
  }
  // Every close request ends a run that is going as Close does: after its
  // current pair, without copy or report.
  if (runGoing_) stopFlags_.CloseRequested = true;
  FormClose();
  QCoreApplication::exit(0);
}

bool TForm1::AskCloseWithoutSaving() {
  const QString path =
      QString::fromStdString(settingsFile_ ? settingsFile_->Path() : settingsPath_);
  QString reason =
      settingsFile_ ? QString::fromStdString(settingsFile_->FailureReason()) : QString();
  if (reason.isEmpty()) reason = QStringLiteral("the write failed");
  QMessageBox box(QMessageBox::Question, QString::fromLatin1(kApplicationTitle),
                  QStringLiteral("The settings could not be saved to %1: %2.\n\n"
                                 "Close without saving them?")
                      .arg(path, reason),
                  QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}
