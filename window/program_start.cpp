#include "window/program_start.h"

#include <QApplication>
#include <cstdio>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "settings/target_file.h"
#include "window/close_on_signal.h"
#include "window/unit_main.h"

#ifndef EXPRGEN_VERSION
#define EXPRGEN_VERSION "unknown"
#endif

std::optional<int> AnswerInformationOptions(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--version") {
      std::printf("Expression_Gen %s\n", EXPRGEN_VERSION);
      return 0;
    }
    if (argument == "--help" || argument == "-h") {
      std::printf(
          "Usage: Expression_Gen [--help] [--version] [Qt options]\n"
          "Opens the window of the %s.\n\nSettings file: %s\n",
          kApplicationTitle, exprgen::SettingsPath().c_str());
      return 0;
    }
  }
  return std::nullopt;
}

void CreateMainWindow() {
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  // Ties the window to its desktop entry and icon.
  QGuiApplication::setDesktopFileName(
      QString::fromLatin1(exprgen::kProgramName.data(), exprgen::kProgramName.size()));
  // The user's targets join the Target list as they do exprgen's; a file
  // that cannot be used is named and left out.
  for (const std::string& problem : exprgen::AddUserTargets(exprgen::UserTargetFolder()))
    std::fprintf(stderr, "%s\n", problem.c_str());
  const std::string settingsPath = exprgen::SettingsPath();
  exprgen::MakeSettingsFolder(settingsPath);
  Form1 = new TForm1(settingsPath);
  QApplication::setWindowIcon(Form1->windowIcon());
  CloseOnTerminationSignals(*Form1);
}
