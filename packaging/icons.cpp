// Renders the program's icon for the desktop's icon theme at build time, from
// the drawing the window uses, at the sizes menus and launchers ask for.
//
// Usage: exprgen_icons FOLDER
// writes FOLDER/hicolor/NxN/apps/expression-generator.png for every size.
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <filesystem>
#include <iostream>

#include "settings/settings_location.h"
#include "window/program_icon.h"

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Usage: exprgen_icons FOLDER\n";
    return 2;
  }
  // Painting text needs a GUI application, not a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::filesystem::path folder = argv[1];
  for (const int size : kSizes) {
    const std::string side = std::to_string(size);
    const std::filesystem::path apps = folder / "hicolor" / (side + "x" + side) / "apps";
    std::filesystem::create_directories(apps);
    const std::filesystem::path file = apps / (std::string(exprgen::kProgramName) + ".png");
    if (!ProgramIconImage(size).save(QString::fromStdString(file.string()), "PNG")) {
      std::cerr << "exprgen_icons: cannot write " << file << '\n';
      return 1;
    }
  }
  return 0;
}
