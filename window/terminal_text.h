#pragma once

// A step's output as a terminal would leave it, for a log pane that is no
// terminal.  Compilers and simulators colour their output and redraw their
// progress in place (ESC [ 0 K, ESC [ 2 K, ESC [ ... m, a carriage return);
// a pane that shows those bytes raw shows "[0K" and the same line many times.
//
// Escape sequences are dropped: CSI (ESC [ parameters intermediates final),
// OSC (ESC ] ... ended by BEL or ESC \) and the short ones (ESC, any
// intermediates, a final byte).  ESC [ 2 K, which erases the whole line,
// becomes a carriage return.  CR LF becomes LF; a lone CR stays, and the pane
// takes it as "what follows replaces the line" (a program that rewrites a line
// rewrites it whole, or erases the rest with ESC [ K).  Other control bytes but
// tab and LF are dropped.
//
// Output arrives in pieces that may end inside a sequence, or on a CR whose LF
// is in the next piece: that tail is kept in `held` and goes first into the
// next call.  A held tail longer than any real sequence is dropped.

#include <string>
#include <string_view>

std::string TerminalText(std::string_view bytes, std::string& held);
