#include <gtest/gtest.h>

#include <QApplication>

// The window tests need one QApplication for the whole program.
int main(int argc, char** argv) {
  // Offscreen, on a screen with room for the design's window (offscreen's own
  // is 800 x 800, where the window starts shortened to fit).
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" EXPRGEN_FIXTURES "/offscreen_screen.json");
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
