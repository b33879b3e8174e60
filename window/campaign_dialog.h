#pragma once

/*
 * Campaign: the run loop over a matrix of operator and type combinations,
 * from the window.  The campaign library (campaign/) decides everything a
 * campaign is: the matrix, which combinations the folder already reports
 * (so a second Run on the same folder goes on where the first stopped), the
 * combinations' reports and campaign.json/.html.  The dialog only chooses
 * and drives: check boxes pick the operators and the types of each slot
 * (among those the language accepts), the steps are the Run on Target
 * dialog's (the same editor and settings keys; the folder field is the
 * campaign's folder, required, and kept apart from the run's work folder),
 * and a CampaignDriver keeps Jobs combinations under way, each loop on a
 * QtRunHost of its own, all on the window's event loop.
 *
 * The matrix is drawn as the HTML report draws it: per operator a grid of
 * operand 1's type down and operand 2's type across, each cell one mark per
 * result type coloured by verdict with its failure count.  A mark opens its
 * combination in the check dialog: all its parts' programs and captures,
 * checked as one run.  A failing mark's context menu offers Reduce...: the
 * reduction `exprgen campaign --reduce` makes of it (reduce/reduction.h), in
 * a ReduceDialog, into the combination's "reproducer" folder, which the
 * combination's report then links.
 *
 * Before a Run the dialog says what it would do: the target and operand
 * form the window set, the count of combinations, pairs and programs, and
 * the time the target's measured costs foretell.  A folder that already
 * holds a campaign shows its matrix (and ticks its choices) as soon as it is
 * named.  The folder and the choices are kept in the settings; without kept
 * choices the matrix is the window's own combination, not every one there is
 * (an hour and more on one core).
 */

#include <QDialog>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "campaign/campaign.h"
#include "runner/run_loop.h"
#include "runner/time_left.h"
#include "settings/settings_controls.h"
#include "window/run_button_bar.h"

class CheckDialog;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QVBoxLayout;
class ReduceDialog;
class RunStepsEditor;

class CampaignDialog : public QDialog, public RunButtonBar, private exprgen::runner::RunObserver {
  Q_OBJECT

 public:
  using WindowTexts = std::map<exprgen::SettingsControls::WindowText, std::string>;
  // The check dialog a mark opens its combination in.
  using CheckDialogSource = std::function<CheckDialog&()>;

  // parameters: the window's, read when Run is clicked; settings: where the
  // steps are kept.  Both must outlive the dialog.  Without a source of its
  // own a mark opens a check dialog the campaign dialog owns.
  CampaignDialog(exprgen::SettingsControls& parameters, WindowTexts& settings,
                 QWidget* parent = nullptr);
  ~CampaignDialog() override;

  void SetCheckDialogSource(CheckDialogSource source) { checkDialog_ = std::move(source); }

  // What the matrix is made of: the check boxes of each slot, by text.
  enum class Slot { Operator, Type1, Type2, Result };
  QCheckBox* Choice(Slot slot, const std::string& text) const;
  // Unchecks every box of a slot, then checks those named.
  void Choose(Slot slot, const std::vector<std::string>& texts);

  QComboBox* PatternComboBox;      // boundary, or the window's own pattern
  QCheckBox* WholeRangesCheckBox;  // each operand over its type's whole range
  RunStepsEditor* Steps;
  QCheckBox* AgainCheckBox;  // judge every combination again
  QSpinBox* JobsSpinBox;
  QLabel* TargetLabel;            // the target and operand form the window set
  QLabel* EstimateLabel;          // what the choices make, and about how long they take
  QPushButton* OpenReportButton;  // the folder's campaign.html in the browser
  QPlainTextEdit* LogPane;        // a status line per combination

  // How Open Report shows a page; the desktop's browser unless replaced.
  using OpenUrl = std::function<bool(const QUrl&)>;
  void SetOpenUrl(OpenUrl open) { openUrl_ = std::move(open); }

  // Brings the choices and the steps up to date with the window.
  void Prepare();
  // Starts a campaign; false (the message line says why) when it cannot.
  bool Run();
  // No new combination; the loops under way end their step (a second Stop
  // kills them).  The folder can be resumed.
  void Stop();
  bool Running() const { return driver_ != nullptr && driver_->UnderWay(); }
  // The last campaign, under way or ended; null before the first Run.
  const exprgen::campaign::Campaign* Current() const { return campaign_.get(); }
  // The mark of the matrix's combination at index; null before a Run.
  QToolButton* Mark(std::size_t index) const;
  // Shows the combination's result in the check dialog; false (the message
  // line says why) when it has none to show.
  bool OpenCombination(std::size_t index);
  // Reduces the combination's failing part into its folder's "reproducer",
  // in the dialog's ReduceDialog; false (the message line says why) when it
  // has no finding to reduce or a reduction is under way.
  bool ReduceCombination(std::size_t index, double timeLimitSeconds = 600);
  ReduceDialog* Reducer() const { return reducer_; }
  // Shows the matrix of the campaign the folder field names, if it holds
  // one, and ticks its choices; nothing while a campaign runs.
  void ShowFolder();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnFinished(const exprgen::runner::RunResult& result) override;
  void OnProgress() override;

  void Pump();
  void Ended(const exprgen::campaign::CampaignJob& job);
  void AllEnded();
  void FillChoices();
  void DrawMatrix();
  void ShowMark(std::size_t index);
  void ShowProgress();
  void UpdateButtons();
  void UpdateEstimate();
  void SaveChoices();
  // The matrix the boxes choose; throws AppError naming an empty slot.
  exprgen::campaign::MatrixChoice ChosenMatrix();
  // The window's parameters with the dialog's pattern.
  exprgen::ParameterValues ChosenParameters();
  unsigned DefaultJobs();
  // The combinations the matrix shows: the campaign's, or those a folder
  // holds reports of; results beside them, folder theirs.
  const std::vector<exprgen::campaign::Combination>& Shown() const;
  const std::optional<exprgen::campaign::CombinationResult>& ShownResult(std::size_t index) const;
  std::filesystem::path ShownFolder() const;
  // The steps into the settings, all but the folder, which is the campaign's.
  void SaveSteps();

  exprgen::SettingsControls& parameters_;
  WindowTexts& settings_;
  std::string language_;  // of the choices shown
  std::string cpu_;
  std::map<Slot, std::vector<QCheckBox*>> choices_;
  QVBoxLayout* choicesLayout_;
  QWidget* matrix_;
  std::vector<QToolButton*> marks_;
  QString campaignFolder_;
  bool jobsEdited_ = false;
  // A folder's reports shown before any campaign runs on it.
  struct FolderView {
    std::filesystem::path folder;
    std::vector<exprgen::campaign::Combination> combinations;
    std::vector<std::optional<exprgen::campaign::CombinationResult>> results;
  } folderView_;
  std::optional<exprgen::runner::TimeLeft> timeLeft_;
  std::size_t endedHere_ = 0;
  OpenUrl openUrl_;
  CheckDialogSource checkDialog_;
  CheckDialog* ownCheckDialog_ = nullptr;
  ReduceDialog* reducer_ = nullptr;
  QTimer pumpTimer_;
  // The driver (its loops and hosts) goes before the campaign it feeds.
  std::unique_ptr<exprgen::campaign::Campaign> campaign_;
  std::unique_ptr<exprgen::campaign::CampaignDriver> driver_;
};
