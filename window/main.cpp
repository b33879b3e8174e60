/*
 * Answers information options before any QApplication exists; otherwise runs Form1's event loop
 * and deletes Form1 before app.
 */
#include <QApplication>

#include "window/program_start.h"
#include "window/unit_main.h"

int main(int argc, char* argv[]) {
  if (const auto code = AnswerInformationOptions(argc, argv)) return *code;
  QApplication app(argc, argv);
  CreateMainWindow();
  Form1->show();
  const int code = QApplication::exec();
  delete Form1;
  return code;
}
