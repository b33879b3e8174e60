/*
 * Turns termination signals into an ordinary close of the window, passing them through a pipe from
 * the signal handler to a notifier in the event loop.
 */
#include "window/close_on_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>

namespace {

constexpr int kCloseSignals[] = {SIGTERM, SIGINT, SIGHUP};

int signalPipe[2] = {-1, -1};

void WriteSignalByte(int) {
  // The handler can interrupt code that is about to read errno, so the write must not change it.
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a close request.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void CloseOnTerminationSignals(QWidget& window) {
  // Non-blocking on both ends: a full pipe cannot stall the handler, and the draining loop ends
  // once the pipe is empty.
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
    char bytes[64];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    window.close();
  });
  struct sigaction action {};
  action.sa_handler = WriteSignalByte;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kCloseSignals) ::sigaction(signal, &action, nullptr);
}
