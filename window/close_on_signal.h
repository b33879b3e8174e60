#pragma once

/*
 * SIGTERM, SIGINT and SIGHUP ask the window to close, as its close box does,
 * so that the end of a session, a kill or Ctrl+C in the terminal that started
 * the program still saves the settings.  The handler only writes a byte into
 * a pipe; the event loop reads it and closes the window, so nothing of the
 * window runs inside a signal handler, and a signal that comes before the
 * event loop runs is handled once it does.
 */

class QWidget;

// Call once, before the event loop runs.
void CloseOnTerminationSignals(QWidget& window);
