/*
 * Runs one command at a time for a run loop, along with one serial port and one wake-up timer, and
 * turns Qt's signals into calls on that loop. A command's output goes through ReadProcess and its
 * end, be it an exit or a failed start, through ProcessEnded. StopProcess signals the command's
 * process group and still expects an end, while ReleaseProcess cuts the command off so that
 * nothing more of it is reported. The loop has to be bound before work starts, since events are
 * dropped without one.
 */
#include "window/qt_run_host.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QProcess>
#include <QSerialPort>
#include <algorithm>
#include <chrono>

namespace runner = exprgen::runner;

QtRunHost::QtRunHost(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (loop_ != nullptr) loop_->OnTimer();
  });
}

QtRunHost::~QtRunHost() {
  ReleaseProcess();
  ClosePort();
}

void QtRunHost::StartProcess(const runner::ProcessRequest& request) {
  ReleaseProcess();
  // The lambdas below capture this pointer, so the end and error handlers can tell their own
  // process from a later one in process_.
  auto* process = new QProcess(this);
  process_ = process;
  ended_ = false;
  group_ = 0;
  pendingSignal_ = 0;
  process->setWorkingDirectory(QString::fromStdString(request.folder));
  // Its own process group, so that stopping it reaches all it started, and
  // it dies with the window however the window ends.  (What the command
  // starts and leaves to itself outlives a killed window: the command line's
  // keeper needs a process between the two, which QProcess does not make.)
  process->setChildProcessModifier([window = ::getpid()] {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != window) ::_exit(127);  // the window died before the line above
  });
  // The first word is the program and the others are its arguments, passed on without a shell; the
  // request must hold at least one word.
  process->setProgram(QString::fromStdString(request.words.front()));
  QStringList arguments;
  for (std::size_t i = 1; i < request.words.size(); ++i)
    arguments << QString::fromStdString(request.words[i]);
  process->setArguments(arguments);
  connect(process, &QProcess::readyReadStandardOutput, this, &QtRunHost::ReadProcess);
  connect(process, &QProcess::readyReadStandardError, this, &QtRunHost::ReadProcess);
  connect(process, &QProcess::started, this, [this, process, input = request.input] {
    // The child made itself a group leader with setpgid, so its process id is the group's id too.
    group_ = process->processId();
    if (pendingSignal_ != 0) KillGroup(pendingSignal_);
    if (!input.empty()) process->write(input.data(), static_cast<qint64>(input.size()));
    // The command sees end of input once the bytes written above have gone out.
    process->closeWriteChannel();
  });
  connect(process, &QProcess::finished, this,
          [this, process](int code, QProcess::ExitStatus status) {
            if (process != process_) return;
            // Output still buffered goes to the loop before the end does.
            ReadProcess();
            runner::ProcessEnd end;
            if (status == QProcess::CrashExit) {
              // Qt does not say which signal: the status the loop can show is the
              // one it asked for, or a kill.
              end.kind = runner::ProcessEnd::Kind::Signalled;
              // A code of 15 is passed on as it is, and a code of 0 becomes SIGKILL.
              end.code = code != 0 ? code : SIGKILL;
            } else {
              end.code = code;
            }
            ProcessEnded(end);
          });
  connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
    // A crash also raises finished, which reports it; only a failed start has no finished signal
    // and must be reported here.
    if (process != process_ || error != QProcess::FailedToStart) return;
    runner::ProcessEnd end;
    end.kind = runner::ProcessEnd::Kind::NotStarted;
    end.reason = process->errorString().toStdString();
    ProcessEnded(end);
  });
  process->start(QIODevice::ReadWrite);
}

void QtRunHost::ReadProcess() {
  if (process_ == nullptr || loop_ == nullptr) return;
  const QByteArray out = process_->readAllStandardOutput();
  if (!out.isEmpty())
    loop_->OnProcessOutput(std::string_view(out.constData(), static_cast<std::size_t>(out.size())),
                           true);
  // The loop may release the process while it handles the output, so the pointer is checked again.
  if (process_ == nullptr) return;
  const QByteArray err = process_->readAllStandardError();
  if (!err.isEmpty())
    loop_->OnProcessOutput(std::string_view(err.constData(), static_cast<std::size_t>(err.size())),
                           false);
}

void QtRunHost::ProcessEnded(const runner::ProcessEnd& end) {
  if (ended_) return;
  // Set before the call, because the loop may start its next command from inside it and
  // StartProcess clears the flag for that one.
  ended_ = true;
  if (loop_ != nullptr) loop_->OnProcessEnded(end);
}

void QtRunHost::KillGroup(int signal) {
  // A negative id reaches the whole group. With group_ at 0 the call would signal the window's own
  // group, hence the test.
  if (group_ > 0) ::kill(-static_cast<pid_t>(group_), signal);
}

void QtRunHost::StopProcess(bool force) {
  if (process_ == nullptr || ended_) return;
  const int signal = force ? SIGKILL : SIGTERM;
  // The command has no group yet, so the started handler sends the signal; a forced stop after a
  // gentle one replaces it.
  if (group_ == 0) pendingSignal_ = signal;
  KillGroup(signal);
}

void QtRunHost::ReleaseProcess() {
  if (process_ == nullptr) return;
  // What is left of the group (children the command left behind) goes too.
  KillGroup(SIGKILL);
  QProcess* process = process_;
  process_ = nullptr;
  group_ = 0;
  // Cuts the signals to this host, so the kill below is not reported to the loop as the command's
  // end.
  process->disconnect(this);
  if (process->state() == QProcess::NotRunning) {
    process->deleteLater();
    return;
  }
  // Gone once its end is seen, without waiting for it here.
  connect(process, &QProcess::finished, process, &QObject::deleteLater);
  process->kill();
}

// Returns an empty string when the port is open and reading, otherwise the reason it could not be
// opened.
std::string QtRunHost::OpenPort(const std::string& device, std::uint32_t baud) {
  ClosePort();
  auto* port = new QSerialPort(QString::fromStdString(device), this);
  if (!port->open(QIODevice::ReadOnly)) {
    const std::string why = port->errorString().toStdString();
    delete port;
    return why;
  }
  port->setBaudRate(static_cast<qint32>(baud));
  port->setDataBits(QSerialPort::Data8);
  port->setParity(QSerialPort::NoParity);
  port->setStopBits(QSerialPort::OneStop);
  port->setFlowControl(QSerialPort::NoFlowControl);
  // Bytes received before the line settings were in place are dropped rather than captured.
  port->clear(QSerialPort::Input);
  port_ = port;
  connect(port, &QSerialPort::readyRead, this, [this, port] {
    const QByteArray bytes = port->readAll();
    if (loop_ != nullptr && !bytes.isEmpty()) {
      loop_->OnCaptureBytes(
          std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
  });
  connect(port, &QSerialPort::errorOccurred, this,
          [this, port](QSerialPort::SerialPortError error) {
            if (error != QSerialPort::ResourceError || port != port_) return;
            const std::string why = port->errorString().toStdString();
            // The port is closed before the loop hears of the loss, so port_ is already free when
            // the loop reacts.
            ClosePort();
            if (loop_ != nullptr) loop_->OnCaptureLost(why);
          });
  return {};
}

void QtRunHost::ClosePort() {
  if (port_ == nullptr) return;
  QSerialPort* port = port_;
  port_ = nullptr;
  port->disconnect(this);
  port->close();
  // Deleted later, since this can run inside one of the port's own signals.
  port->deleteLater();
}

void QtRunHost::WakeAt(runner::Clock::time_point when) {
  // Rounded up, so the timer does not fire ahead of the time asked for: 1.2 ms left becomes 2 ms.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - runner::Clock::now());
  // A time already past gives 0 and fires on the next pass of the event loop; a wait of more than
  // a day is cut to one day. Starting the timer again replaces the earlier wake-up.
  timer_.start(static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 24 * 3600 * 1000)));
}
