#pragma once

// What the window's program does before and around its one window: the
// options it answers without a display, and the application's setup.

#include <optional>

// --version and --help are answered before QApplication exists, so they
// work without a display; the exit code then, nullopt for a normal start.
std::optional<int> AnswerInformationOptions(int argc, char* argv[]);

// Names the application after its desktop entry, adds the user's target
// files to the targets (settings/target_file.h), creates Form1 on the
// settings file for this copy (its folder made when it is new), and lets
// termination signals close the window as its close box does.
void CreateMainWindow();
