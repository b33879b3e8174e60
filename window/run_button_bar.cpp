/*
 * Builds and updates the buttons and text lines shared by the dialogs that run steps.
 * MakeRunButtons has to come first, since the other methods change the widgets it makes. Run and
 * Stop call the functions the dialog hands in, while Recipe and Close are handled here.
 */
#include "window/run_button_bar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <utility>

#include "runner/recipe.h"
#include "window/run_steps_editor.h"

QHBoxLayout* RunButtonBar::MakeRunButtons(QDialog& dialog, RunStepsEditor& steps,
                                          exprgen::SettingsControls& parameters,
                                          std::function<void()> run, std::function<void()> stop) {
  const auto button = [&dialog](const QString& caption, const char* name) {
    auto* b = new QPushButton(caption, &dialog);
    b->setObjectName(QString::fromLatin1(name));
    // Return in a step's field must not press a button.
    b->setAutoDefault(false);
    return b;
  };
  RecipeButton = button(QStringLiteral("Recipe"), "RecipeButton");
  RecipeButton->setToolTip(
      QStringLiteral("The steps that build and run a C program for the chosen CPU with "
                     "sdcc and its simulator"));
  RunButton = button(QStringLiteral("&Run"), "RunButton");
  StopButton = button(QStringLiteral("&Stop"), "StopButton");
  CloseButton = button(QStringLiteral("Close"), "CloseButton");
  ProgressLabel = new QLabel(&dialog);
  ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
  MessageLabel = new QLabel(&dialog);
  MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
  MessageLabel->setWordWrap(true);
  MessageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* row = new QHBoxLayout;
  row->addWidget(RecipeButton);
  // The stretch gives the spare width to the progress text, which keeps Run, Stop and Close at the
  // right edge.
  row->addWidget(ProgressLabel, 1);
  row->addWidget(RunButton);
  row->addWidget(StopButton);
  row->addWidget(CloseButton);

  QObject::connect(RecipeButton, &QPushButton::clicked, &dialog, [&steps, &parameters] {
    // Looked up at the click, so it follows the parameters as they are then; without a recipe the
    // steps stay untouched.
    if (const auto recipe = exprgen::runner::RecipeForRun(parameters)) steps.Fill(*recipe);
  });
  QObject::connect(RunButton, &QPushButton::clicked, &dialog, [run = std::move(run)] { run(); });
  QObject::connect(StopButton, &QPushButton::clicked, &dialog,
                   [stop = std::move(stop)] { stop(); });
  QObject::connect(CloseButton, &QPushButton::clicked, &dialog, &QDialog::close);
  return row;
}

void RunButtonBar::EnableRunButtons(bool busy, exprgen::SettingsControls& parameters) {
  RunButton->setEnabled(!busy);
  StopButton->setEnabled(busy);
  // The recipe is looked up only in this call, so a dialog has to call again after the parameters
  // change.
  RecipeButton->setEnabled(!busy && exprgen::runner::RecipeForRun(parameters).has_value());
}

void RunButtonBar::SetMessage(const QString& text, bool error) {
  MessageLabel->setText(text);
  // The empty style sheet takes away the red that an earlier error left.
  MessageLabel->setStyleSheet(error ? QStringLiteral("color: rgb(180, 0, 0)") : QString());
}
