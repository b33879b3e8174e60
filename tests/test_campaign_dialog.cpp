// The Campaign dialog: a tiny C matrix on the z80 recipe (sdcc and its
// simulator for real) driven from the window's event loop, stopped and
// resumed on its folder, its matrix compared with the campaign.json it
// wrote, and a mark opened in the check dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <filesystem>
#include <string>
#include <vector>

#include "campaign/campaign.h"
#include "window/campaign_dialog.h"
#include "window/check_dialog.h"
#include "window/run_steps_editor.h"
#include "window/unit_main.h"

namespace {

namespace fs = std::filesystem;
using exprgen::Param;
using Slot = CampaignDialog::Slot;

QJsonArray CombinationsOf(const std::string& folder) {
  QFile file(QString::fromStdString(folder + "/campaign.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object()["combinations"].toArray();
}

class CampaignDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    form_ = std::make_unique<TForm1>(dir_.filePath("Expression_Gen.ini").toStdString());
    form_->show();
    form_->LanguageComboBox->setCurrentText("C");
    form_->CpuComboBox->setCurrentText("z80");
    // A few boundary pairs per combination: each is one quick build and load.
    for (auto [param, text] : {std::pair{Param::Start1, "0"}, std::pair{Param::End1, "9"},
                               std::pair{Param::Start2, "0"}, std::pair{Param::End2, "9"}}) {
      form_->ParameterBox(param)->setEditText(text);
    }
  }

  // The dialog on one operator, operand 1 byte, operand 2 byte and sbyte,
  // result word: two combinations over the window's small ranges.
  CampaignDialog& Open() {
    form_->CampaignButton->click();
    auto* dialog = form_->findChild<CampaignDialog*>();
    EXPECT_NE(dialog, nullptr);
    dialog->Choose(Slot::Operator, {"*"});
    dialog->Choose(Slot::Type1, {"byte"});
    dialog->Choose(Slot::Type2, {"byte", "sbyte"});
    dialog->Choose(Slot::Result, {"word"});
    dialog->WholeRangesCheckBox->setChecked(false);
    dialog->Steps->FolderEdit->setText(QString::fromStdString(Folder()));
    return *dialog;
  }

  void RunToEnd(CampaignDialog& dialog) {
    ASSERT_TRUE(dialog.Run()) << dialog.MessageLabel->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Running(); }, 120000));
    QCoreApplication::processEvents();
  }

  std::string Folder() const { return dir_.filePath("night").toStdString(); }

  // Closes the window (it saves its settings) and opens a new one on the
  // same settings file, as a restart would.
  void Restart() {
    QTimer::singleShot(0, form_.get(), [this] { form_->close(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(60000);
    ASSERT_EQ(QApplication::exec(), 0);
    form_ = std::make_unique<TForm1>(dir_.filePath("Expression_Gen.ini").toStdString());
    form_->show();
  }

  // The boxes ticked in a slot.
  static std::vector<std::string> Ticked(CampaignDialog& dialog, Slot slot,
                                         const std::vector<std::string>& among) {
    std::vector<std::string> ticked;
    for (const std::string& text : among) {
      if (QCheckBox* box = dialog.Choice(slot, text); box != nullptr && box->isChecked())
        ticked.push_back(text);
    }
    return ticked;
  }

  QTemporaryDir dir_;
  std::unique_ptr<TForm1> form_;
};

// Stopped during its second combination, the campaign leaves that one
// unreported; Run on the same folder goes on with it alone, and a third Run
// runs nothing.  The marks say what campaign.json says, and a mark shows
// its combination's program and capture in the check dialog.
TEST_F(CampaignDialogTest, ACampaignStopsResumesAndShowsItsMatrix) {
  CampaignDialog& dialog = Open();
  EXPECT_EQ(dialog.Choice(Slot::Type1, "float"), nullptr);  // not a C type
  ASSERT_NE(dialog.Choice(Slot::Type1, "sdword"), nullptr);
  dialog.JobsSpinBox->setValue(1);

  ASSERT_TRUE(dialog.Run()) << dialog.MessageLabel->text().toStdString();
  ASSERT_EQ(dialog.Current()->Size(), 2u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Current()->Results()[0].has_value(); }, 120000));
  if (dialog.Running()) {
    EXPECT_TRUE(dialog.ProgressLabel->text().contains(" left"))
        << dialog.ProgressLabel->text().toStdString();
  }
  dialog.StopButton->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Running(); }, 30000));
  EXPECT_TRUE(dialog.Current()->Stopped());
  EXPECT_FALSE(dialog.Current()->Results()[1].has_value());
  EXPECT_TRUE(dialog.MessageLabel->text().startsWith("Stopped"))
      << dialog.MessageLabel->text().toStdString();
  EXPECT_FALSE(dialog.Mark(1)->isEnabled());

  RunToEnd(dialog);
  EXPECT_EQ(dialog.Current()->DoneBefore(), 1u);
  EXPECT_EQ(dialog.LogPane->toPlainText().count("combination "), 1)
      << dialog.LogPane->toPlainText().toStdString();
  EXPECT_EQ(dialog.ProgressLabel->text(), "combination 2 of 2, 0 failed, 0 failing pairs");

  const QJsonArray combinations = CombinationsOf(Folder());
  ASSERT_EQ(combinations.size(), 2);
  for (qsizetype i = 0; i < combinations.size(); ++i) {
    const QJsonObject c = combinations[i].toObject();
    EXPECT_EQ(c["verdict"].toString(), "pass") << c["folder"].toString().toStdString();
    const QString title = c["type1"].toString() + " " + c["operator"].toString() + " " +
                          c["type2"].toString() + " -> " + c["result"].toString();
    QToolButton* mark = dialog.Mark(static_cast<std::size_t>(i));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->toolTip(), title + ": " + c["verdict"].toString());
    EXPECT_EQ(mark->text(), QString::fromUtf8("\u2713 ") + c["result"].toString());
    EXPECT_TRUE(mark->isEnabled());
  }
  const auto report = fs::last_write_time(Folder() + "/mul/byte_sbyte_word/combination.json");

  RunToEnd(dialog);
  EXPECT_EQ(dialog.Current()->DoneBefore(), 2u);
  EXPECT_TRUE(dialog.LogPane->toPlainText().isEmpty());
  EXPECT_EQ(fs::last_write_time(Folder() + "/mul/byte_sbyte_word/combination.json"), report);
  EXPECT_TRUE(dialog.Mark(1)->text().startsWith(QString::fromUtf8("\u2713")));

  dialog.Mark(1)->click();
  auto* check = form_->findChild<CheckDialog*>();
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->isVisible());
  EXPECT_EQ(check->VerdictValueLabel->text(), "pass");
  EXPECT_EQ(check->PairsValueLabel->text().toLongLong(),
            combinations[1].toObject()["pairs"].toInteger());
  EXPECT_TRUE(check->ProgramFileEdit->text().endsWith("night/mul/byte_sbyte_word/program.c"))
      << check->ProgramFileEdit->text().toStdString();

  // Open Report hands the folder's page to the browser.
  QUrl opened;
  dialog.SetOpenUrl([&opened](const QUrl& url) {
    opened = url;
    return true;
  });
  ASSERT_TRUE(dialog.OpenReportButton->isEnabled());
  dialog.OpenReportButton->click();
  EXPECT_EQ(opened.toLocalFile().toStdString(), Folder() + "/campaign.html");
}

// After a restart the dialog has its folder and its choices again, and the
// folder's matrix shows at once, before any Run; naming another folder shows
// that one's (none), and naming it again brings the matrix back.
TEST_F(CampaignDialogTest, TheFolderAndItsMatrixOutliveARestart) {
  CampaignDialog& dialog = Open();
  RunToEnd(dialog);
  Restart();
  form_->CampaignButton->click();
  auto* again = form_->findChild<CampaignDialog*>();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Steps->FolderEdit->text().toStdString(), Folder());
  EXPECT_EQ(again->Current(), nullptr);
  EXPECT_EQ(Ticked(*again, Slot::Operator, {"+", "-", "*", "/", "//"}),
            std::vector<std::string>{"*"});
  EXPECT_EQ(Ticked(*again, Slot::Type2, {"byte", "sbyte", "word", "sword"}),
            (std::vector<std::string>{"byte", "sbyte"}));
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_NE(again->Mark(i), nullptr);
    EXPECT_TRUE(again->Mark(i)->isEnabled());
    EXPECT_TRUE(again->Mark(i)->text().startsWith(QString::fromUtf8("\u2713")));
  }
  EXPECT_TRUE(again->OpenReportButton->isEnabled());

  again->Steps->FolderEdit->setText(dir_.filePath("other"));
  EXPECT_EQ(again->Mark(0), nullptr);
  EXPECT_FALSE(again->OpenReportButton->isEnabled());
  again->Steps->FolderEdit->setText(QString::fromStdString(Folder()));
  ASSERT_NE(again->Mark(1), nullptr);
  EXPECT_TRUE(again->MessageLabel->text().contains("holds the reports of 2 combinations"))
      << again->MessageLabel->text().toStdString();
  EXPECT_TRUE(again->OpenCombination(1));
}

// A first campaign is the window's own combination, not the whole matrix;
// the dialog says what it would make and take, with which target and
// operands, and fits a 768-pixel screen.
TEST_F(CampaignDialogTest, ItStartsOnTheWindowsCombinationAndSaysWhatItWouldTake) {
  for (auto [param, text] :
       {std::pair{Param::Operator, "*"}, std::pair{Param::Operand1Type, "byte"},
        std::pair{Param::Operand2Type, "sbyte"}, std::pair{Param::ResultType, "word"}}) {
    form_->ParameterBox(param)->setEditText(text);
  }
  form_->CampaignButton->click();
  auto* dialog = form_->findChild<CampaignDialog*>();
  ASSERT_NE(dialog, nullptr);
  for (auto [slot, text] : {std::pair{Slot::Operator, "*"}, std::pair{Slot::Type1, "byte"},
                            std::pair{Slot::Type2, "sbyte"}, std::pair{Slot::Result, "word"}}) {
    EXPECT_EQ(
        Ticked(*dialog, slot,
               {"+", "-", "*", "/", "//", "byte", "sbyte", "word", "sword", "dword", "sdword"}),
        std::vector<std::string>{text});
  }
  EXPECT_EQ(dialog->TargetLabel->text(), "Target z80, plain operands");
  const QString one = dialog->EstimateLabel->text();
  EXPECT_TRUE(one.startsWith("1 combination, ") && one.contains(" in 1 program, about "))
      << one.toStdString();

  dialog->Choice(Slot::Type2, "byte")->setChecked(true);
  EXPECT_TRUE(dialog->EstimateLabel->text().startsWith("2 combinations, "))
      << dialog->EstimateLabel->text().toStdString();
  dialog->Choose(Slot::Result, {});
  EXPECT_EQ(dialog->EstimateLabel->text(), "Choose at least one in Result");

  form_->VolatileOperands->setChecked(true);
  dialog->Prepare();
  EXPECT_EQ(dialog->TargetLabel->text(), "Target z80, volatile operands");

  EXPECT_LE(dialog->height(), 700);
  EXPECT_LE(dialog->minimumSizeHint().height(), 700);
}

// A combination too large for one program is checked whole: the mark
// shows every part's pairs, not the first part's.
TEST_F(CampaignDialogTest, AMarkOpensEveryPartOfItsCombination) {
  // The window's grid of 30 by 10 pairs: more than z80's 250 a program.
  form_->PatternComboBox->setCurrentText("Grid");
  form_->ParameterBox(Param::End1)->setEditText("29");
  CampaignDialog& dialog = Open();
  dialog.Choose(Slot::Type2, {"byte"});
  dialog.PatternComboBox->setCurrentIndex(dialog.PatternComboBox->findData(QString()));
  RunToEnd(dialog);
  ASSERT_TRUE(dialog.Current()->Results()[0].has_value());
  ASSERT_GT(dialog.Current()->Results()[0]->programs.size(), 1u);
  const QJsonArray combinations = CombinationsOf(Folder());
  ASSERT_EQ(combinations.size(), 1);

  ASSERT_TRUE(dialog.OpenCombination(0)) << dialog.MessageLabel->text().toStdString();
  auto* check = form_->findChild<CheckDialog*>();
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->PairsValueLabel->text().toLongLong(),
            combinations[0].toObject()["pairs"].toInteger());
  EXPECT_EQ(check->VerdictValueLabel->text(), "pass");
}

// A build that fails: every combination is "not built", its mark says so,
// and there is no capture for a mark to open.
TEST_F(CampaignDialogTest, ABuildThatFailsMarksTheCombinationNotBuilt) {
  CampaignDialog& dialog = Open();
  dialog.Steps->BuildEdit->setText("false {program}");
  RunToEnd(dialog);
  const QJsonArray combinations = CombinationsOf(Folder());
  ASSERT_EQ(combinations.size(), 2);
  for (qsizetype i = 0; i < combinations.size(); ++i) {
    EXPECT_EQ(combinations[i].toObject()["verdict"].toString(), "not built");
    EXPECT_TRUE(dialog.Mark(static_cast<std::size_t>(i))->text().startsWith("B "));
  }
  EXPECT_EQ(dialog.Current()->ExitCode(), 3);
  EXPECT_FALSE(dialog.OpenCombination(0));
  EXPECT_TRUE(dialog.MessageLabel->text().contains("nothing was captured"))
      << dialog.MessageLabel->text().toStdString();
  EXPECT_EQ(form_->findChild<CheckDialog*>(), nullptr);
}

// What Run refuses before anything starts.
TEST_F(CampaignDialogTest, RunRefusesAMatrixOrFolderItCannotUse) {
  CampaignDialog& dialog = Open();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* message;
  };
  const Case cases[] = {
      {"no folder", [&] { dialog.Steps->FolderEdit->clear(); }, "A campaign needs a folder"},
      {"no operator", [&] { dialog.Choose(Slot::Operator, {}); },
       "Choose at least one in Operators"},
      {"two jobs on one port",
       [&] {
         dialog.Steps->PortRadioButton->setChecked(true);
         dialog.JobsSpinBox->setValue(2);
       },
       "One serial port serves one combination at a time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CampaignDialog& fresh = Open();
    c.arrange();
    EXPECT_FALSE(fresh.Run());
    EXPECT_FALSE(fresh.Running());
    EXPECT_TRUE(fresh.MessageLabel->text().startsWith(c.message))
        << fresh.MessageLabel->text().toStdString();
  }
  EXPECT_FALSE(fs::exists(Folder()));
}

}  // namespace
