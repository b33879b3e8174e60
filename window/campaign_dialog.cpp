/*
 * Lets the user tick a matrix of operators and types, runs it as a campaign and shows every
 * combination's verdict as a mark in a grid. Run turns the widgets into a plan, a Campaign and a
 * CampaignDriver; Pump then moves the driver on until nothing is under way, and AllEnded writes
 * the reports and unlocks the folder. The grid shows campaign_ if there is one and otherwise
 * folderView_, read from the folder's reports; Shown, ShownResult and ShownFolder hide which.
 * marks_ has the same indexes as Shown(), so DrawMatrix must follow any change of what is shown.
 * The driver works on *campaign_ and has to be reset before the campaign is replaced.
 */
#include "window/campaign_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <filesystem>
#include <thread>

#include "campaign/campaign_report.h"
#include "campaign/matrix.h"
#include "generator/error.h"
#include "generator/language.h"
#include "generator/program_form.h"
#include "generator/target.h"
#include "runner/command.h"
#include "runner/recipe.h"
#include "window/check_dialog.h"
#include "window/qt_run_host.h"
#include "window/reduce_dialog.h"
#include "window/run_steps_editor.h"

namespace campaign = exprgen::campaign;
namespace runner = exprgen::runner;
namespace fs = std::filesystem;
namespace reduce = exprgen::reduce;
using exprgen::AppError;
using exprgen::Param;
using WindowText = exprgen::SettingsControls::WindowText;

namespace {

// Ties together everything that belongs to one slot. The member pointers let one loop read a
// combination's text or fill a choice's list for all four slots, instead of four copies of the
// same code.
struct SlotRow {
  CampaignDialog::Slot slot;
  const char* title;
  std::string campaign::Combination::*member;
  std::vector<std::string> campaign::MatrixChoice::*list;
  Param window;     // the window's own text for the slot
  WindowText kept;  // the settings key of the slot's last choice
};
// The order here is the order of the rows of boxes, and also the order in which ChosenMatrix looks
// for an empty slot: with both Operators and Result unticked, the message names Operators.
const std::array<SlotRow, 4> kSlots{{
    {CampaignDialog::Slot::Operator, "Operators", &campaign::Combination::op,
     &campaign::MatrixChoice::ops, Param::Operator, WindowText::CampaignOperators},
    {CampaignDialog::Slot::Type1, "Operand 1", &campaign::Combination::type1,
     &campaign::MatrixChoice::types1, Param::Operand1Type, WindowText::CampaignTypes1},
    {CampaignDialog::Slot::Type2, "Operand 2", &campaign::Combination::type2,
     &campaign::MatrixChoice::types2, Param::Operand2Type, WindowText::CampaignTypes2},
    {CampaignDialog::Slot::Result, "Result", &campaign::Combination::result,
     &campaign::MatrixChoice::results, Param::ResultType, WindowText::CampaignResults},
}};

// The settings form of a list: byte and word become "byte,word", and an empty list becomes an
// empty text. FillChoices splits it again with campaign::SplitList.
std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined.append(joined.empty() ? "" : ",").append(text);
  return joined;
}

// The HTML report's colours, so the two matrices read alike.
struct VerdictColour {
  campaign::Verdict verdict;
  const char* style;
};
constexpr std::array<VerdictColour, 5> kColours{{
    {campaign::Verdict::Pass, "background: #cdeccd;"},
    {campaign::Verdict::Fail, "background: #f4b6b6; font-weight: bold;"},
    {campaign::Verdict::NotBuilt, "background: #f6dc9a;"},
    {campaign::Verdict::NotLoaded, "background: #f6dc9a;"},
    {campaign::Verdict::NotRun, "background: #e4e4e4; color: #666;"},
}};

const char* StyleOf(campaign::Verdict verdict) {
  for (const VerdictColour& colour : kColours) {
    if (colour.verdict == verdict) return colour.style;
  }
  // A verdict without a row of its own looks like the last row, so NotRun has to stay last in
  // kColours.
  return kColours.back().style;
}

// Every parameter and flag of the window, as the campaign's own copy.
exprgen::ParameterValues ValuesOf(exprgen::SettingsControls& controls) {
  exprgen::ParameterValues values;
  // Parameters are copied by enumerator number, from 0 to PairsPerProgram. One numbered after that
  // is left out unless it gets a line of its own, as LiteralOperand has below; the flag loop ends
  // at VolatileOperands in the same way.
  for (int p = 0; p <= static_cast<int>(Param::PairsPerProgram); ++p) {
    values.SetText(static_cast<Param>(p), controls.Text(static_cast<Param>(p)));
  }
  values.SetText(Param::LiteralOperand, controls.Text(Param::LiteralOperand));
  // Cleared flags first: a radio button checked afterwards clears its group.
  for (const bool checked : {false, true}) {
    for (int f = 0; f <= static_cast<int>(exprgen::Flag::VolatileOperands); ++f) {
      const auto flag = static_cast<exprgen::Flag>(f);
      if (controls.Checked(flag) == checked) values.SetChecked(flag, checked);
    }
  }
  return values;
}

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// A combination whose failure a reduction can cut down, as --reduce chooses them.
bool Reducible(const std::optional<campaign::CombinationResult>& result) {
  // The test for a result comes first, because the two reads after it need one. A combination that
  // was not run is ruled out before its outcome is looked at.
  return result && result->verdict != campaign::Verdict::NotRun &&
         reduce::IsFinding(result->outcome);
}

}  // namespace

// Builds the widgets, then takes the kept folder from the settings, then connects the signals, and
// calls Prepare last, because Prepare reads and fills nearly all of these widgets and writes
// campaignFolder_ into the folder field.
CampaignDialog::CampaignDialog(exprgen::SettingsControls& parameters, WindowTexts& settings,
                               QWidget* parent)
    : QDialog(parent), parameters_(parameters), settings_(settings) {
  setObjectName(QStringLiteral("CampaignDialog"));
  setWindowTitle(QStringLiteral("Campaign"));
  auto* choices = new QWidget(this);
  choicesLayout_ = new QVBoxLayout(choices);
  choicesLayout_->setContentsMargins(0, 0, 0, 0);

  PatternComboBox = new QComboBox(this);
  PatternComboBox->setObjectName(QStringLiteral("PatternComboBox"));
  PatternComboBox->addItem(QStringLiteral("Boundary"), QStringLiteral("boundary"));
  // The empty data is the sign for ChosenParameters to leave the window's pattern as it is; the
  // entry above carries the pattern text that replaces it.
  PatternComboBox->addItem(QStringLiteral("As in the window"), QString());
  WholeRangesCheckBox = new QCheckBox(QStringLiteral("Whole ranges"), this);
  WholeRangesCheckBox->setObjectName(QStringLiteral("WholeRangesCheckBox"));
  WholeRangesCheckBox->setChecked(true);
  WholeRangesCheckBox->setToolTip(QStringLiteral(
      "Each operand over its type's whole range; cleared, over the window's ranges"));
  AgainCheckBox = new QCheckBox(QStringLiteral("Again"), this);
  AgainCheckBox->setObjectName(QStringLiteral("AgainCheckBox"));
  AgainCheckBox->setToolTip(
      QStringLiteral("Run every combination, also those the folder already reports"));
  JobsSpinBox = new QSpinBox(this);
  JobsSpinBox->setObjectName(QStringLiteral("JobsSpinBox"));
  // The range also limits the default: setValue clamps, so a machine that reports 96 processors
  // starts with 64 jobs.
  JobsSpinBox->setRange(1, 64);
  JobsSpinBox->setToolTip(QStringLiteral("Combinations run side by side"));
  auto* options = new QHBoxLayout;
  options->addWidget(new QLabel(QStringLiteral("Pattern"), this));
  options->addWidget(PatternComboBox);
  options->addWidget(WholeRangesCheckBox);
  options->addWidget(AgainCheckBox);
  options->addWidget(new QLabel(QStringLiteral("Jobs"), this));
  options->addWidget(JobsSpinBox);
  options->addStretch(1);
  TargetLabel = new QLabel(this);
  TargetLabel->setObjectName(QStringLiteral("TargetLabel"));
  EstimateLabel = new QLabel(this);
  EstimateLabel->setObjectName(QStringLiteral("EstimateLabel"));
  EstimateLabel->setWordWrap(true);
  auto* about = new QHBoxLayout;
  about->addWidget(TargetLabel);
  about->addWidget(EstimateLabel, 1);

  Steps = new RunStepsEditor(this);
  Steps->FolderLabel->setText(QStringLiteral("Campaign folder"));
  Steps->FolderEdit->setPlaceholderText(QStringLiteral("the campaign's folder (required)"));
  Steps->FolderEdit->setToolTip(
      QStringLiteral("Every combination's programs, logs, captures and reports, and the "
                     "campaign's; a campaign on a folder goes on where it stopped"));
  QHBoxLayout* buttons = MakeRunButtons(
      *this, *Steps, parameters_, [this] { Run(); }, [this] { Stop(); });
  OpenReportButton = new QPushButton(QStringLiteral("Open Report"), this);
  OpenReportButton->setObjectName(QStringLiteral("OpenReportButton"));
  OpenReportButton->setAutoDefault(false);
  OpenReportButton->setToolTip(QStringLiteral("The folder's campaign.html in the browser"));
  buttons->insertWidget(buttons->indexOf(CloseButton), OpenReportButton);
  // A click goes through this member, so assigning another function to openUrl_ changes what
  // opening the report does.
  openUrl_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  connect(OpenReportButton, &QPushButton::clicked, this, [this] {
    // Worked out at the click, so the page belongs to the folder shown at that moment. A missing
    // page is caught before openUrl_ is asked; both failures give the same message.
    const fs::path page = ShownFolder() / "campaign.html";
    const QUrl url = QUrl::fromLocalFile(Text(page.string()));
    if (!fs::exists(page) || !openUrl_(url))
      SetMessage(QStringLiteral("Unable to open %1 in a browser").arg(Text(page.string())), true);
  });

  // Made without a parent: setWidget hands the matrix to the scroll area, and the splitter takes
  // over the scroll area and the log pane, so they are all deleted with the dialog.
  matrix_ = new QWidget;
  matrix_->setObjectName(QStringLiteral("Matrix"));
  // DrawMatrix casts this layout back to QVBoxLayout without a check, so its type must not change
  // here alone.
  new QVBoxLayout(matrix_);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(matrix_);
  LogPane = new QPlainTextEdit;
  LogPane->setObjectName(QStringLiteral("LogPane"));
  LogPane->setReadOnly(true);
  LogPane->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(scroll);
  split->addWidget(LogPane);
  split->setStretchFactor(0, 4);
  split->setStretchFactor(1, 1);
  split->setSizes({400, 100});

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(choices);
  layout->addLayout(options);
  layout->addLayout(about);
  layout->addWidget(Steps);
  layout->addLayout(buttons);
  layout->addWidget(MessageLabel);
  layout->addWidget(split, 1);
  // Room for the matrix and the log on a 1366 by 768 screen under a panel;
  // a smaller screen gets what it has.
  QSize size(900, 660);
  // Each side is limited on its own: with 1024 by 600 available, the dialog opens at 900 by 600.
  // Without a parent the primary screen decides, and with no screen at all the size stays.
  if (const QScreen* screen =
          parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size());
  resize(size);

  const auto kept = settings_.find(WindowText::CampaignFolder);
  if (kept != settings_.end()) campaignFolder_ = Text(kept->second);
  Steps->OnEdited([this] {
    // Taken before SaveSteps overwrites campaignFolder_. ShowFolder reads the reports from disk
    // and redraws the matrix, so it runs only if the folder text itself changed, not for an edit
    // to another step.
    const QString was = campaignFolder_;
    SaveSteps();
    if (!jobsEdited_) JobsSpinBox->setValue(static_cast<int>(DefaultJobs()));
    if (campaignFolder_ != was) ShowFolder();
  });
  // valueChanged also follows a setValue from the code, so it cannot tell a user's number from a
  // default. editingFinished comes from Enter or from leaving the field; from then on DefaultJobs
  // no longer replaces the value.
  connect(JobsSpinBox, &QSpinBox::editingFinished, this, [this] { jobsEdited_ = true; });
  connect(JobsSpinBox, &QSpinBox::valueChanged, this, [this] { UpdateEstimate(); });
  connect(PatternComboBox, &QComboBox::currentIndexChanged, this, [this] { UpdateEstimate(); });
  connect(WholeRangesCheckBox, &QCheckBox::toggled, this, [this] { UpdateEstimate(); });
  // A safety net beside the loops' own ends: the driver never waits.
  pumpTimer_.setInterval(250);
  connect(&pumpTimer_, &QTimer::timeout, this, [this] { Pump(); });
  Prepare();
}

CampaignDialog::~CampaignDialog() = default;

// Brings the dialog in line with the main window's present parameters, and leaves everything alone
// while a campaign runs. FillChoices goes first, since both the estimate and ShowFolder work on
// the boxes it makes.
void CampaignDialog::Prepare() {
  if (Running()) return;
  FillChoices();
  // Only a hidden dialog takes its steps from the settings; in a visible one the fields stay as
  // the user has them. The folder is set after Load because a campaign keeps its folder under a
  // key of its own, see SaveSteps.
  if (!isVisible()) {
    Steps->Load(settings_);
    Steps->FolderEdit->setText(campaignFolder_);
  }
  const std::optional<runner::Recipe> recipe = runner::RecipeForRun(parameters_);
  // The recipe for the window's parameters replaces empty steps or those of some recipe. Commands
  // the user wrote are neither, and stay.
  if (recipe && Steps->EmptyOrSomeRecipe()) Steps->Fill(*recipe);
  if (!jobsEdited_) JobsSpinBox->setValue(static_cast<int>(DefaultJobs()));
  const exprgen::Language* language = exprgen::FindLanguage(parameters_.Text(Param::Language));
  if (language != nullptr && language->target == exprgen::Language::Target::Core) {
    const exprgen::TargetRow* target = exprgen::TargetOfText(parameters_.Text(Param::Cpu));
    const exprgen::LiteralOperand* literal =
        exprgen::LiteralOperandOfText(parameters_.Text(Param::LiteralOperand));
    // An unknown Cpu text is shown as it stands, and literal operand 0 adds nothing. A target
    // named T with volatile operands and its second operand literal reads "Target T, volatile
    // operands, literal operand 2".
    TargetLabel->setText(
        QStringLiteral("Target %1, %2 operands%3")
            .arg(Text(target != nullptr ? std::string(target->name) : parameters_.Text(Param::Cpu)))
            .arg(parameters_.Checked(exprgen::Flag::VolatileOperands) ? QStringLiteral("volatile")
                                                                      : QStringLiteral("plain"))
            .arg(literal != nullptr && literal->operand != 0
                     ? QStringLiteral(", literal operand %1").arg(literal->operand)
                     : QString()));
    TargetLabel->setToolTip(
        (target != nullptr ? Text(std::string(target->title)) + QStringLiteral("; ") : QString()) +
        QStringLiteral("the main window's Target, Volatile operands and Literal choose them"));
  } else {
    TargetLabel->setText(language != nullptr ? Text(std::string(language->title)) : QString());
    TargetLabel->setToolTip(QStringLiteral("The main window's compiler and device"));
  }
  UpdateEstimate();
  // A campaign from an earlier Run stays in view with its marks. The folder is read here only when
  // there is none.
  if (campaign_ == nullptr) ShowFolder();
  UpdateButtons();
}

// Makes the boxes anew for the main window's language and Cpu, carrying the ticks over by text.
// The ticks are collected as strings before the old boxes are deleted, and each slot is then cut
// down to the texts the new language offers.
void CampaignDialog::FillChoices() {
  const std::string language = parameters_.Text(Param::Language);
  const std::string cpu = parameters_.Text(Param::Cpu);
  // Ticks survive a call with the same language and Cpu because nothing is rebuilt. The test for
  // empty choices_ lets the first call through whatever the two texts are.
  if (!choices_.empty() && language == language_ && cpu == cpu_) return;
  language_ = language;
  cpu_ = cpu;
  // Whatever the language accepts, as the campaign's default matrix has it.
  std::vector<campaign::Combination> all;
  try {
    // The empty choice stands for every text in every slot. If this throws, the list stays empty,
    // the rows get their titles but no boxes, and the message tells why.
    all = campaign::MatrixOf(exprgen::LanguageOf(language), cpu, {});
  } catch (const exprgen::AppError& error) {
    SetMessage(Text(error.Message()), true);
  }
  // What was ticked stays ticked; the first time, what the settings kept.
  // A slot left with nothing takes the window's own text: a first campaign
  // is the combination in front of the user, not the whole matrix.
  std::map<Slot, std::vector<std::string>> kept;
  for (const auto& [slot, boxes] : choices_) {
    for (QCheckBox* box : boxes) {
      if (box->isChecked()) kept[slot].push_back(box->text().toStdString());
    }
  }
  // Only without earlier boxes do the settings count; later the ticks on screen are the newer
  // state.
  if (choices_.empty()) {
    for (const SlotRow& row : kSlots) {
      const auto setting = settings_.find(row.kept);
      if (setting != settings_.end()) kept[row.slot] = campaign::SplitList(setting->second);
    }
  }
  // Deleting the group box deletes the check boxes inside it, so the pointers in choices_ are
  // dangling until it is cleared just below. Nothing may use them in between.
  while (QLayoutItem* item = choicesLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  choices_.clear();
  // One row per slot: its title, then a box per text.
  auto* grid = new QGridLayout;
  for (std::size_t r = 0; r < kSlots.size(); ++r) {
    const SlotRow& row = kSlots[r];
    grid->addWidget(new QLabel(QString::fromLatin1(row.title)), static_cast<int>(r), 0);
    std::vector<std::string> texts;
    for (const campaign::Combination& c : all) {
      // Collects each text once, in the order of the matrix: the pairs byte/byte, byte/word and
      // word/byte give byte and word for either operand.
      if (std::find(texts.begin(), texts.end(), c.*row.member) == texts.end())
        texts.push_back(c.*row.member);
    }
    std::vector<std::string> ticked;
    for (const std::string& text : kept[row.slot]) {
      if (std::find(texts.begin(), texts.end(), text) != texts.end()) ticked.push_back(text);
    }
    // Kept texts the language does not offer have been dropped by now. Kept "byte,float" without a
    // float on offer leaves byte ticked; kept "float" alone leaves nothing, and the window's own
    // text steps in. If that is not on offer either, the row starts with no tick.
    if (ticked.empty()) ticked.push_back(parameters_.Text(row.window));
    for (std::size_t t = 0; t < texts.size(); ++t) {
      auto* box = new QCheckBox(Text(texts[t]));
      // Set before the signal is connected, so that filling the rows neither saves half-built
      // choices nor works out an estimate for each box.
      box->setChecked(std::find(ticked.begin(), ticked.end(), texts[t]) != ticked.end());
      connect(box, &QCheckBox::toggled, this, [this] {
        SaveChoices();
        UpdateEstimate();
      });
      grid->addWidget(box, static_cast<int>(r), static_cast<int>(t + 1));
      choices_[row.slot].push_back(box);
    }
  }
  // The first column after the boxes takes all the spare width, which keeps the boxes together at
  // the left.
  grid->setColumnStretch(grid->columnCount(), 1);
  auto* group = new QGroupBox(QStringLiteral("Combinations"));
  group->setLayout(grid);
  choicesLayout_->addWidget(group);
}

// Gives null both for a slot without boxes and for a text that is not offered. ShowFolder relies
// on that to see whether a folder's campaign fits the present language.
QCheckBox* CampaignDialog::Choice(Slot slot, const std::string& text) const {
  const auto boxes = choices_.find(slot);
  if (boxes == choices_.end()) return nullptr;
  for (QCheckBox* box : boxes->second) {
    if (box->text().toStdString() == text) return box;
  }
  return nullptr;
}

// Ticks exactly the given texts of one slot and clears its other boxes; a text without a box is
// passed over. The boxes' signals are blocked, so saving and estimating happen once at the end and
// not for each box.
void CampaignDialog::Choose(Slot slot, const std::vector<std::string>& texts) {
  for (QCheckBox* box : choices_[slot]) {
    const QSignalBlocker quiet(box);
    box->setChecked(std::find(texts.begin(), texts.end(), box->text().toStdString()) !=
                    texts.end());
  }
  SaveChoices();
  UpdateEstimate();
}

void CampaignDialog::SaveChoices() {
  for (const SlotRow& row : kSlots) {
    std::vector<std::string> ticked;
    for (QCheckBox* box : choices_[row.slot]) {
      if (box->isChecked()) ticked.push_back(box->text().toStdString());
    }
    settings_[row.kept] = Joined(ticked);
  }
}

// Turns the ticks into the lists MatrixOf takes. An unticked slot throws an AppError, which
// UpdateEstimate shows in place of the estimate and Run as its message.
campaign::MatrixChoice CampaignDialog::ChosenMatrix() {
  campaign::MatrixChoice choice;
  for (const SlotRow& row : kSlots) {
    std::vector<std::string>& list = choice.*row.list;
    for (QCheckBox* box : choices_[row.slot]) {
      if (box->isChecked()) list.push_back(box->text().toStdString());
    }
    // An empty list is the library's "every one"; here it is a slip.
    if (list.empty()) throw exprgen::AppError("Choose at least one in " + std::string(row.title));
  }
  // The window writes the unrolled form, and its campaign runs what it
  // writes; `exprgen campaign --forms` runs the others.
  choice.forms = {std::string(exprgen::DefaultForm().name)};
  // And its literal operand, where its language writes one: an axis of one,
  // so the folders and titles say it.
  const exprgen::Language* language = exprgen::FindLanguage(parameters_.Text(Param::Language));
  if (language != nullptr && language->writesLiterals)
    choice.literals = {parameters_.Text(Param::LiteralOperand)};
  return choice;
}

// Works on a copy, so the pattern chosen here goes into the campaign without changing the main
// window.
exprgen::ParameterValues CampaignDialog::ChosenParameters() {
  exprgen::ParameterValues values = ValuesOf(parameters_);
  const QString pattern = PatternComboBox->currentData().toString();
  if (!pattern.isEmpty()) values.SetText(Param::Pattern, pattern.toStdString());
  return values;
}

// Goes through the same choices, parameters and matrix as Run, so a choice that Run would refuse
// for them already shows its message in the estimate's place. During a run the label is left as it
// was.
void CampaignDialog::UpdateEstimate() {
  if (Running()) return;
  try {
    const exprgen::ParameterValues values = ChosenParameters();
    const std::vector<campaign::Combination> combinations =
        campaign::MatrixOf(exprgen::LanguageOf(values.TextOf(Param::Language)),
                           values.TextOf(Param::Cpu), ChosenMatrix());
    const campaign::CampaignEstimate estimate = campaign::EstimateCampaign(
        values, combinations, WholeRangesCheckBox->isChecked(), WholeRangesCheckBox->isChecked());
    // Jobs past the machine's processors share them.
    const unsigned jobs = std::min(static_cast<unsigned>(JobsSpinBox->value()),
                                   std::max(1u, std::thread::hardware_concurrency()));
    EstimateLabel->setText(Text(campaign::EstimateText(estimate, jobs)));
  } catch (const exprgen::AppError& error) {
    EstimateLabel->setText(Text(error.Message()));
  }
}

unsigned CampaignDialog::DefaultJobs() {
  // Simulators run side by side; a device on a port, or the user's own
  // load command, one at a time.
  const bool simulator =
      Steps->EmptyOrSomeRecipe() && runner::RecipeForRun(parameters_).has_value();
  // A simulator needs both a recipe for the window's parameters and steps that are empty or come
  // from a recipe. Even then, the serial port choice brings the default down to 1.
  if (!simulator || Steps->PortRadioButton->isChecked()) return 1;
  return std::max(1u, std::thread::hardware_concurrency());
}

// The steps go through a map of their own so that RunFolder can be taken out before they are
// merged. The settings then keep the RunFolder they had, while the campaign's folder is stored
// under CampaignFolder.
void CampaignDialog::SaveSteps() {
  campaignFolder_ = Steps->FolderEdit->text();
  settings_[WindowText::CampaignFolder] = campaignFolder_.toStdString();
  WindowTexts steps;
  Steps->Save(steps);
  steps.erase(WindowText::RunFolder);
  for (const auto& [key, value] : steps) settings_[key] = value;
}

void CampaignDialog::UpdateButtons() {
  const bool busy = Running();
  EnableRunButtons(busy, parameters_);
  Steps->setEnabled(!busy);
  for (const auto& [slot, boxes] : choices_) {
    for (QCheckBox* box : boxes) box->setEnabled(!busy);
  }
  for (QWidget* widget : std::initializer_list<QWidget*>{PatternComboBox, WholeRangesCheckBox,
                                                         AgainCheckBox, JobsSpinBox}) {
    widget->setEnabled(!busy);
  }
  // With an error code the file test answers false for a path that cannot be read, where the other
  // overload would throw. The button does not depend on busy, so an existing report can be opened
  // during a run.
  std::error_code ignored;
  OpenReportButton->setEnabled(!ShownFolder().empty() &&
                               fs::is_regular_file(ShownFolder() / "campaign.html", ignored));
}

// Starts a campaign from what the widgets say and returns whether it did. Everything that can be
// refused with an AppError happens inside the try, before the new driver is made and the log
// cleared; a refusal becomes the message. A call during a run returns false without one.
bool CampaignDialog::Run() {
  if (Running()) return false;
  SaveSteps();
  campaign::CampaignPlan plan;
  try {
    if (Steps->PortRadioButton->isChecked() && JobsSpinBox->value() > 1) {
      throw exprgen::AppError("One serial port serves one combination at a time: Jobs must be 1");
    }
    const RunStepsEditor::Steps steps = Steps->Read();
    if (steps.folder.empty())
      throw exprgen::AppError(
          "A campaign needs a folder: its state and its reports are kept there");
    const campaign::MatrixChoice choice = ChosenMatrix();
    plan.parameters = ChosenParameters();
    plan.combinations =
        campaign::MatrixOf(exprgen::LanguageOf(plan.parameters.TextOf(Param::Language)),
                           plan.parameters.TextOf(Param::Cpu), choice);
    // The same form ShowFolder gives its path, so the two compare equal for one folder:
    // "out/a/../b" becomes the current directory followed by out/b.
    plan.folder = fs::absolute(fs::path(steps.folder)).lexically_normal();
    // The dialog has one box for both operands, so their ranges are always switched together.
    plan.wholeRange1 = plan.wholeRange2 = WholeRangesCheckBox->isChecked();
    plan.again = AgainCheckBox->isChecked();
    plan.steps.build = steps.build;
    plan.steps.load = steps.load;
    // A program named by a relative path is taken from the campaign's folder.
    plan.steps.load.ResolveProgramFrom(plan.folder.string());
    if (plan.steps.build) plan.steps.build->ResolveProgramFrom(plan.folder.string());
    plan.steps.loadInput = steps.loadInput;
    plan.steps.capture = steps.capture;
    // The order counts: the driver goes before the campaign it refers to, and the old campaign
    // unlocks its folder before the new one is made, since both may use the same folder. If making
    // the new one throws, campaign_ still holds the old one and the matrix stays valid.
    driver_.reset();
    if (campaign_ != nullptr) campaign_->Unlock();
    campaign_ = std::make_unique<campaign::Campaign>(std::move(plan));
    folderView_ = {};
    timeLeft_.emplace(std::chrono::steady_clock::now());
    // Counts only the combinations that end in this run. Those the folder already reported took no
    // time here and would make the time left look too short.
    endedHere_ = 0;
  } catch (const exprgen::AppError& error) {
    SetMessage(Text(error.Message()), true);
    return false;
  }
  // The driver gets a maker of hosts, a function that binds a loop to its host, the call for each
  // ended job, and this dialog as observer. The cast to QtRunHost is valid only because the maker
  // above it returns nothing else, so the two must change together.
  driver_ = std::make_unique<campaign::CampaignDriver>(
      *campaign_, static_cast<unsigned>(JobsSpinBox->value()),
      [] { return std::make_unique<QtRunHost>(); },
      [](runner::RunHost& host, runner::RunLoop& loop) {
        static_cast<QtRunHost&>(host).Bind(loop);
      },
      [this](const campaign::CampaignJob& job) { Ended(job); },
      static_cast<runner::RunObserver*>(this));
  LogPane->clear();
  // Has to come before the first Pump: Ended may be called from there, and it needs marks_ laid
  // out for the new campaign.
  DrawMatrix();
  const std::size_t before = campaign_->DoneBefore();
  SetMessage(
      QStringLiteral("%1 combinations in %2%3")
          .arg(campaign_->Size())
          .arg(Text(campaign_->Plan().folder.string()))
          .arg(before > 0 ? QStringLiteral(", %1 already reported").arg(before) : QString()));
  // The first jobs start here rather than at the first timer tick. If nothing is under way
  // afterwards, for instance because there was nothing left to run, the campaign is closed at once
  // and the timer never starts.
  driver_->Pump();
  if (!Running()) {
    AllEnded();
  } else {
    pumpTimer_.start();
    UpdateButtons();
    ShowProgress();
  }
  return true;
}

// Makes one Stop call per click, where closing the dialog makes two in a row.
void CampaignDialog::Stop() {
  if (Running()) driver_->Stop();
}

void CampaignDialog::closeEvent(QCloseEvent* event) {
  // Nothing is left running behind a closed dialog: the steps end at once.
  if (Running()) {
    driver_->Stop();
    driver_->Stop();
  }
  QDialog::closeEvent(event);
}

// The queued call belongs to this object, so Qt drops it if the dialog is destroyed before it is
// delivered.
void CampaignDialog::OnFinished(const runner::RunResult&) {
  // The loop is still inside this call: it is collected once it returns.
  QMetaObject::invokeMethod(
      this, [this] { Pump(); }, Qt::QueuedConnection);
}

void CampaignDialog::OnProgress() {
  ShowProgress();
}

// Reached both from the queued calls of OnFinished and from the timer, so one may still arrive
// after the other has seen the last job end. The first test turns such a late call away, which
// keeps AllEnded to one call per run.
void CampaignDialog::Pump() {
  if (driver_ == nullptr || !driver_->UnderWay()) return;
  driver_->Pump();
  if (!driver_->UnderWay())
    AllEnded();
  else
    ShowProgress();
}

// Called by the driver for each job that ends. The mark is brought up to date in any case, but a
// job that left no result gets no log line and does not count for the time left.
void CampaignDialog::Ended(const campaign::CampaignJob& job) {
  ShowMark(job.index);
  const auto& result = campaign_->Results()[job.index];
  if (!result) return;
  if (timeLeft_)
    timeLeft_->Ended(std::chrono::steady_clock::now(), ++endedHere_, campaign_->Summary().notRun);
  // Indexes start at 0 and the line counts from 1: index 2 in a campaign of 12 reads "combination
  // 3 of 12". Failures and an error text are added only where there are some.
  QString line = QStringLiteral("combination %1 of %2 (%3): %4")
                     .arg(job.index + 1)
                     .arg(campaign_->Size())
                     .arg(Text(campaign::TitleOf(result->combination)))
                     .arg(Text(std::string(campaign::VerdictName(result->verdict))));
  if (result->Failures() > 0) {
    line += QStringLiteral(", %1 failing, %2")
                .arg(result->Failures())
                .arg(Text(result->LeadingExplanation()));
  }
  if (!result->error.empty()) line += QStringLiteral("\n  ") + Text(result->error);
  LogPane->appendPlainText(line);
}

// Closes a run, whether it was completed or stopped. The message is put together in steps: the
// verdict and summary, or the driver's error in their place, then the report's path or the reason
// it was not written, and in front of it all the note on what is left.
void CampaignDialog::AllEnded() {
  pumpTimer_.stop();
  const campaign::CampaignSummary summary = campaign_->Summary();
  QString message =
      QStringLiteral("verdict: %1; ").arg(Text(std::string(campaign_->VerdictText()))) +
      Text(campaign::SummaryText(summary));
  bool error = campaign_->ExitCode() != runner::kRunPassed;
  if (driver_->Error()) message = Text(*driver_->Error());
  try {
    // A failure to write is caught here and only added to the message, so the folder is still
    // unlocked and the buttons come back. The lock is held until the reports are written.
    campaign_->WriteReports();
    message += QStringLiteral("; report: %1")
                   .arg(Text((campaign_->Plan().folder / "campaign.html").string()));
  } catch (const exprgen::AppError& failure) {
    message += QStringLiteral("; ") + Text(failure.Message());
    error = true;
  }
  campaign_->Unlock();
  if (campaign_->Stopped() || summary.notRun > 0) {
    message =
        QStringLiteral("Stopped; Run on the same folder goes on with the %1 combinations left. ")
            .arg(summary.notRun) +
        message;
  }
  SetMessage(message, error);
  for (std::size_t i = 0; i < marks_.size(); ++i) ShowMark(i);
  // After WriteReports, so that the report button finds a campaign.html that was written just now.
  UpdateButtons();
  ShowProgress();
  UpdateEstimate();
}

void CampaignDialog::ShowProgress() {
  if (campaign_ == nullptr) return;
  const campaign::CampaignSummary summary = campaign_->Summary();
  const std::size_t total = campaign_->Size();
  const std::size_t done = total - summary.notRun;
  // During a run the number is that of the combination being worked on, afterwards the number
  // done. With 12 in all and 9 not run it reads 4 of 12 while running and 3 of 12 once stopped;
  // the minimum prevents 13 of 12.
  QString text = QStringLiteral("combination %1 of %2, %3 failed, %4 failing pairs")
                     .arg(Running() ? std::min(done + 1, total) : done)
                     .arg(total)
                     .arg(summary.failed)
                     .arg(summary.failures);
  if (Running() && timeLeft_ && done < total) {
    if (const auto left = timeLeft_->At(std::chrono::steady_clock::now()))
      text += QStringLiteral(", about %1 left").arg(Text(runner::RoughTimeText(*left)));
  }
  ProgressLabel->setText(text);
}

// Draws one table per operator, with operand 1 down and operand 2 across. Combinations that differ
// only in the rest, such as the result type, share a cell and stand one above the other. The old
// tables are deleted first, and their marks with them.
void CampaignDialog::DrawMatrix() {
  auto* layout = static_cast<QVBoxLayout*>(matrix_->layout());
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const auto& combinations = Shown();
  // Null entries first, so that an index without a button is recognised by ShowMark and handed out
  // as null by Mark.
  marks_.assign(combinations.size(), nullptr);
  const campaign::MatrixAxes axes = campaign::AxesOf(combinations);
  for (const std::string& op : axes.ops) {
    auto* table = new QGroupBox(QStringLiteral("Operator %1").arg(Text(op)));
    auto* grid = new QGridLayout(table);
    grid->addWidget(new QLabel(QStringLiteral("operand 1 \\ operand 2")), 0, 0);
    for (std::size_t x = 0; x < axes.types2.size(); ++x) {
      grid->addWidget(new QLabel(Text(axes.types2[x])), 0, static_cast<int>(x + 1));
    }
    for (std::size_t y = 0; y < axes.types1.size(); ++y) {
      grid->addWidget(new QLabel(Text(axes.types1[y])), static_cast<int>(y + 1), 0);
      for (std::size_t x = 0; x < axes.types2.size(); ++x) {
        auto* cell = new QWidget;
        auto* marks = new QVBoxLayout(cell);
        marks->setContentsMargins(0, 0, 0, 0);
        marks->setSpacing(1);
        for (std::size_t i = 0; i < combinations.size(); ++i) {
          const campaign::Combination& c = combinations[i];
          // A pair of types the list does not contain matches nothing and leaves its cell empty.
          if (c.op != op || c.type1 != axes.types1[y] || c.type2 != axes.types2[x]) continue;
          auto* mark = new QToolButton;
          mark->setObjectName(QStringLiteral("Mark"));
          // Marks take the focus by mouse only, so the Tab key does not have to pass through a
          // whole matrix.
          mark->setFocusPolicy(Qt::ClickFocus);
          mark->setAutoRaise(true);
          mark->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
          // The index is captured by value and looked up in Shown() at the click. That holds
          // because the buttons are replaced whenever another campaign or folder comes into view.
          connect(mark, &QToolButton::clicked, this, [this, i] { OpenCombination(i); });
          auto* reduce = new QAction(QStringLiteral("Reduce..."), mark);
          reduce->setObjectName(QStringLiteral("ReduceAction"));
          connect(reduce, &QAction::triggered, this, [this, i] { ReduceCombination(i); });
          mark->addAction(reduce);
          mark->setContextMenuPolicy(Qt::ActionsContextMenu);
          marks->addWidget(mark);
          marks_[i] = mark;
        }
        grid->addWidget(cell, static_cast<int>(y + 1), static_cast<int>(x + 1));
      }
    }
    layout->addWidget(table);
  }
  layout->addStretch(1);
  // The buttons have been placed without text or colour; ShowMark gives them both from the
  // results, including those the folder already had.
  for (std::size_t i = 0; i < marks_.size(); ++i) ShowMark(i);
}

// Redraws one mark from the present result. Without a result it looks like NotRun and cannot be
// clicked; with one it can be opened, but its Reduce action is enabled only for a failure that
// Reducible accepts.
void CampaignDialog::ShowMark(std::size_t index) {
  if (index >= marks_.size() || marks_[index] == nullptr) return;
  const campaign::Combination& c = Shown()[index];
  const auto& result = ShownResult(index);
  const campaign::Verdict verdict = result ? result->verdict : campaign::Verdict::NotRun;
  QToolButton* mark = marks_[index];
  mark->setText(Text(campaign::MarkText(c, result ? &*result : nullptr)));
  mark->setStyleSheet(QStringLiteral("QToolButton { %1 border-radius: 3px; padding: 1px 4px; }")
                          .arg(QString::fromLatin1(StyleOf(verdict))));
  QString tip = Text(campaign::TitleOf(c)) + QStringLiteral(": ") +
                Text(std::string(campaign::VerdictName(verdict)));
  if (result && !result->error.empty()) tip += QStringLiteral(": ") + Text(result->error);
  mark->setToolTip(tip);
  mark->setEnabled(result.has_value());
  for (QAction* action : mark->actions()) action->setEnabled(Reducible(result));
}

QToolButton* CampaignDialog::Mark(std::size_t index) const {
  return index < marks_.size() ? marks_[index] : nullptr;
}

// Opens a combination's programs and captures in the check dialog. Returns false with a message if
// there is no result, if no part has a capture, or if the check dialog does not accept the parts.
bool CampaignDialog::OpenCombination(std::size_t index) {
  if (index >= Shown().size() || !ShownResult(index)) {
    SetMessage(QStringLiteral("That combination has no result yet"), true);
    return false;
  }
  const campaign::CombinationResult& result = *ShownResult(index);
  const fs::path folder = ShownFolder();
  // Every part, checked as one run: a part without a capture printed
  // nothing, and its pairs are missing.  A report read back from the folder
  // names files inside it only: an edited one cannot send the check dialog
  // elsewhere.
  std::vector<CheckDialog::Part> parts;
  bool captured = false;
  for (std::size_t part = 0; part < result.programs.size(); ++part) {
    const std::string& program = result.programs[part];
    if (!runner::IsNameInFolder(program)) continue;
    CheckDialog::Part shown{Text((folder / program).string()), QString()};
    // There may be fewer captures than programs. With three programs and two captures, the third
    // part goes in with an empty capture; one capture found is enough to open the run.
    if (part < result.captures.size() && runner::IsNameInFolder(result.captures[part]) &&
        fs::exists(folder / result.captures[part])) {
      shown.capture = Text((folder / result.captures[part]).string());
      captured = true;
    }
    parts.push_back(std::move(shown));
  }
  if (!captured) {
    QString why =
        QStringLiteral("%1: nothing was captured").arg(Text(campaign::TitleOf(result.combination)));
    if (!result.error.empty())
      why += QStringLiteral(" (") + Text(result.error) + QStringLiteral(")");
    SetMessage(why, true);
    return false;
  }
  CheckDialog* check = nullptr;
  // If checkDialog_ is set, it supplies the dialog to use. Otherwise this dialog makes one of its
  // own at the first need, owns it as its parent and uses it again later.
  if (checkDialog_) {
    check = &checkDialog_();
  } else {
    if (ownCheckDialog_ == nullptr)
      ownCheckDialog_ = new CheckDialog([] { return QByteArray(); }, this);
    check = ownCheckDialog_;
  }
  if (!check->OpenParts(parts)) {
    // The check dialog has not been raised, so its own message is repeated here, where the user is
    // looking.
    SetMessage(check->MessageLabel->text(), true);
    return false;
  }
  check->show();
  check->raise();
  check->activateWindow();
  return true;
}

// Starts a reduction of one failing combination; true means it was started, not that it succeeded.
// It is refused while the campaign runs or another reduction is under way, as there is a single
// reducer_ for the whole dialog.
bool CampaignDialog::ReduceCombination(std::size_t index, double timeLimitSeconds) {
  if (index >= Shown().size() || !Reducible(ShownResult(index))) {
    SetMessage(QStringLiteral("That combination has no failure to reduce"), true);
    return false;
  }
  if (Running()) {
    SetMessage(QStringLiteral("Reduce once the campaign has stopped"), true);
    return false;
  }
  if (reducer_ != nullptr && reducer_->Running()) {
    reducer_->show();
    reducer_->raise();
    SetMessage(QStringLiteral("A reduction is under way already"), true);
    return false;
  }
  const campaign::CombinationResult& result = *ShownResult(index);
  if (!runner::IsNameInFolder(result.folder)) return false;
  // As `exprgen campaign --reduce` does: the combination's first failing
  // part, into the combination's own "reproducer".
  const fs::path folder = ShownFolder() / result.folder;
  reduce::ReduceRequest request;
  try {
    request.failing = reduce::FindFailingPart(folder, std::nullopt);
  } catch (const AppError& error) {
    SetMessage(Text(error.Message()), true);
    return false;
  }
  request.output = folder / "reproducer";
  request.timeLimitSeconds = timeLimitSeconds;
  if (reducer_ == nullptr) {
    reducer_ = new ReduceDialog(this);
    reducer_->setFont(font());
  }
  // The reduce dialog is used again, so the connection of an earlier reduction must go. Otherwise
  // its handler would run as well and set the earlier index and link a second time.
  reducer_->disconnect(this);
  // The campaign this dialog keeps links the reproducer from the
  // combination's report, as --reduce does; one only shown from a folder is
  // left as it is.
  const campaign::Campaign* shownCampaign = campaign_.get();
  // Relative to the campaign's folder, and with a forward slash because it serves as a link in the
  // report.
  const std::string link = result.folder + "/reproducer";
  connect(reducer_, &ReduceDialog::Finished, this, [this, index, shownCampaign, link] {
    const auto& outcome = reducer_->Outcome();
    if (!outcome || outcome->folder.empty() || campaign_.get() != shownCampaign ||
        campaign_ == nullptr || Running())
      return;
    try {
      campaign_->SetReproducer(index, link);
      campaign_->WriteReports();
    } catch (const std::exception& error) {
      SetMessage(QStringLiteral("The reproducer is not linked from the report: %1")
                     .arg(QString::fromLocal8Bit(error.what())),
                 true);
    }
  });
  reducer_->Start(std::move(request), Text(campaign::TitleOf(result.combination)));
  reducer_->show();
  reducer_->raise();
  reducer_->activateWindow();
  return true;
}

// A campaign takes precedence over the folder view, here and in the two functions below, so all
// three speak of the same source.
const std::vector<campaign::Combination>& CampaignDialog::Shown() const {
  return campaign_ != nullptr ? campaign_->Plan().combinations : folderView_.combinations;
}

// The index is not checked here and must be below Shown().size(). The reference is good only until
// the campaign or the folder view is replaced.
const std::optional<campaign::CombinationResult>& CampaignDialog::ShownResult(
    std::size_t index) const {
  return campaign_ != nullptr ? campaign_->Results()[index] : folderView_.results[index];
}

fs::path CampaignDialog::ShownFolder() const {
  return campaign_ != nullptr ? campaign_->Plan().folder : folderView_.folder;
}

// Shows the reports already in the folder field's folder, in place of the campaign before, and
// ticks the boxes to match them. Does nothing during a run, or when the campaign in hand is
// already on that folder, so its results are kept.
void CampaignDialog::ShowFolder() {
  if (Running()) return;
  const std::string text = Steps->FolderEdit->text().toStdString();
  // An empty field stays an empty path. Made absolute it could turn into the current directory,
  // whose reports nobody asked for.
  const fs::path folder = text.empty() ? fs::path() : fs::absolute(text).lexically_normal();
  if (campaign_ != nullptr && campaign_->Plan().folder == folder) return;
  // The driver first, since it refers to the campaign.
  driver_.reset();
  campaign_.reset();
  folderView_ = {};
  folderView_.folder = folder;
  std::vector<campaign::CombinationResult> reports;
  if (!text.empty()) reports = campaign::ReportsInFolder(folder);
  // In the matrix's own order, as a campaign on these choices would draw it.
  std::vector<campaign::Combination> order;
  try {
    order = campaign::MatrixOf(exprgen::LanguageOf(parameters_.Text(Param::Language)),
                               parameters_.Text(Param::Cpu), {});
  } catch (const exprgen::AppError&) {
  }
  const auto rank = [&order](const campaign::Combination& c) {
    // A combination the matrix does not have gets the position after the last, so it sorts to the
    // end; in a matrix of 40 that is 40. The sort is stable, so such reports keep the order they
    // were read in, as they all do when the matrix could not be made and every rank is 0.
    return std::find(order.begin(), order.end(), c) - order.begin();
  };
  std::stable_sort(reports.begin(), reports.end(), [&rank](const auto& a, const auto& b) {
    return rank(a.combination) < rank(b.combination);
  });
  for (campaign::CombinationResult& report : reports) {
    folderView_.combinations.push_back(report.combination);
    // The combination is copied on the line above before the report is moved away. The vector
    // itself keeps its length, which the tests and the message below still use.
    folderView_.results.emplace_back(std::move(report));
  }
  // The folder's choices ticked, so that Run goes on with its campaign;
  // a folder of another language's campaign leaves the boxes alone.
  if (!reports.empty()) {
    std::map<Slot, std::vector<std::string>> texts;
    // All or nothing: one text without a box is enough to leave every tick as it is, so the boxes
    // never show part of a folder's campaign.
    bool offered = true;
    for (const campaign::Combination& c : folderView_.combinations) {
      for (const SlotRow& row : kSlots) {
        std::vector<std::string>& list = texts[row.slot];
        if (std::find(list.begin(), list.end(), c.*row.member) == list.end())
          list.push_back(c.*row.member);
        offered = offered && Choice(row.slot, c.*row.member) != nullptr;
      }
    }
    if (offered) {
      // The ticks describe a product, not a list: reports of byte/word and word/byte tick both
      // types for both operands, which makes four pairs. Choose also saves the ticks to the
      // settings.
      for (const auto& [slot, list] : texts) Choose(slot, list);
    }
    SetMessage(QStringLiteral("%1 holds the reports of %2 combinations")
                   .arg(Text(folder.string()))
                   .arg(reports.size()));
  } else {
    SetMessage(QString());
  }
  DrawMatrix();
  UpdateButtons();
}
