#include <QApplication>

#include "settings.h"
#include "unit_main.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  Form1 = new TForm1(exprgen::SettingsPath());
  QApplication::setWindowIcon(Form1->windowIcon());
  Form1->show();
  const int code = QApplication::exec();
  delete Form1;
  return code;
}
