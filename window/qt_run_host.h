#pragma once

// The window's host for run loops: a QProcess for each command (in a process
// group of its own and with the window's death as its own, both set in the
// child before the program runs), a
// QSerialPort for a capture from a port, and a QTimer for the loop's wake-up.
// Everything is asynchronous on the window's event loop, so the window stays
// responsive and nothing waits.  One host serves one loop; several hosts,
// each bound to its own loop, run side by side on the same event loop.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <string>

#include "runner/run_loop.h"

class QProcess;
class QSerialPort;

class QtRunHost final : public QObject, public exprgen::runner::RunHost {
 public:
  explicit QtRunHost(QObject* parent = nullptr);
  ~QtRunHost() override;

  // The loop that gets this host's events; it must outlive the host's work.
  void Bind(exprgen::runner::RunLoop& loop) { loop_ = &loop; }

  void StartProcess(const exprgen::runner::ProcessRequest& request) override;
  void StopProcess(bool force) override;
  void ReleaseProcess() override;
  std::string OpenPort(const std::string& device, std::uint32_t baud) override;
  void ClosePort() override;
  void WakeAt(exprgen::runner::Clock::time_point when) override;

 private:
  void ProcessEnded(const exprgen::runner::ProcessEnd& end);
  void ReadProcess();
  void KillGroup(int signal);

  exprgen::runner::RunLoop* loop_ = nullptr;
  QPointer<QProcess> process_;
  qint64 group_ = 0;       // the command's process group, 0 when none
  bool ended_ = false;     // its end was given to the loop
  int pendingSignal_ = 0;  // asked for before the command had started
  QPointer<QSerialPort> port_;
  QTimer timer_;
};
