// A run loop on the window's Qt host alone in a process of its own, so that a
// test can kill the process while the load command runs and see whether the
// command outlived it.
//   qt_run_host_child FOLDER
// The load command writes its process number to FOLDER/command.pid, then
// waits a minute.
#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "runner/parts.h"
#include "runner/run_loop.h"
#include "settings/settings_controls.h"
#include "window/qt_run_host.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qt_run_host_child FOLDER\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  namespace runner = exprgen::runner;
  runner::RunPlan plan;
  plan.folder = argv[1];
  exprgen::ParameterValues parameters;
  parameters.SetText(exprgen::Param::End1, "3");
  parameters.SetText(exprgen::Param::End2, "3");
  plan.programs = runner::WriteParts(parameters, plan.folder, "\r\n").programs;
  plan.load = runner::Command::Parse("sh -c 'echo $$ > command.pid; exec sleep 60'");
  runner::RunObserver quiet;
  QtRunHost host;
  runner::RunLoop loop(std::move(plan), host, quiet);
  host.Bind(loop);
  loop.Start();
  return app.exec();
}
