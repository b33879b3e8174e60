// The check dialog alone in a process of its own, reading a port live, so
// that a test can kill the process and see what the capture file kept.
//   check_dialog_host PROGRAM PORT CAPTURE_FOLDER
// Standard error gets "capture file PATH" once reading has begun, then "read
// N" each time the dialog has read more (N bytes in all).
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "settings/settings_controls.h"
#include "window/check_dialog.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: check_dialog_host PROGRAM PORT CAPTURE_FOLDER\n");
    return 2;
  }
  QApplication app(argc, argv);
  QFile programFile(QString::fromLocal8Bit(argv[1]));
  if (!programFile.open(QIODevice::ReadOnly)) return 2;
  const QByteArray program = programFile.readAll();

  CheckDialog::WindowTexts settings;
  settings[exprgen::SettingsControls::WindowText::CaptureFolder] = argv[3];
  CheckDialog dialog([&program] { return program; });
  dialog.UseSettings(&settings);
  dialog.PortComboBox->setEditText(QString::fromLocal8Bit(argv[2]));
  dialog.show();
  if (!dialog.StartLive()) return 1;
  std::fprintf(stderr, "capture file %s\n", dialog.CaptureFile().toLocal8Bit().constData());

  qsizetype told = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const qsizetype read = dialog.CaptureBytes().size();
    if (read == told) return;
    told = read;
    std::fprintf(stderr, "read %lld\n", static_cast<long long>(read));
  });
  watch.start(10);
  return QApplication::exec();
}
