/*
 * Reduces a tool's raw output to plain text in which a carriage return only means that the line
 * starts over. TerminalText walks the bytes and skips the escape sequences that SequenceEnd
 * measures. Output comes in chunks, so an unfinished sequence or a final carriage return waits in
 * held and is put before the next call's bytes; the caller must pass the same held for one stream.
 */
#include "window/terminal_text.h"

namespace {

constexpr char kEscape = '\x1b';
constexpr char kBell = '\x07';
// Longer than any sequence a tool sends; a tail this long is no sequence.
constexpr std::size_t kMaxHeld = 256;

enum class Scan { Done, Incomplete };

// The sequence that starts at text[at] (an ESC): where it ends, or Incomplete.
Scan SequenceEnd(std::string_view text, std::size_t at, std::size_t& end, bool& erasesLine) {
  erasesLine = false;
  std::size_t i = at + 1;
  if (i >= text.size()) return Scan::Incomplete;
  const char kind = text[i++];
  if (kind == '[') {
    const std::size_t parameters = i;
    while (i < text.size() && text[i] >= 0x30 && text[i] <= 0x3F) ++i;
    const std::string_view given = text.substr(parameters, i - parameters);
    while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x2F) ++i;
    if (i >= text.size()) return Scan::Incomplete;
    erasesLine = text[i] == 'K' && given == "2";
    end = i + 1;
    return Scan::Done;
  }
  if (kind == ']') {
    for (; i < text.size(); ++i) {
      if (text[i] == kBell) {
        end = i + 1;
        return Scan::Done;
      }
      if (text[i] == kEscape && i + 1 < text.size() && text[i + 1] == '\\') {
        end = i + 2;
        return Scan::Done;
      }
    }
    return Scan::Incomplete;
  }
  // ESC, intermediates, a final byte ("ESC ( B", "ESC 7").
  i = at + 1;
  while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x2F) ++i;
  // The scan began again right after ESC because kind may itself be an intermediate: "ESC ( B"
  // takes three bytes, "ESC 7" two.
  if (i >= text.size()) return Scan::Incomplete;
  end = i + 1;
  return Scan::Done;
}

}  // namespace

std::string TerminalText(std::string_view bytes, std::string& held) {
  std::string joined;
  if (!held.empty()) {
    joined = std::move(held) + std::string(bytes);
    // bytes now views joined, which therefore has to live until the function returns.
    bytes = joined;
  }
  held.clear();
  std::string shown;
  shown.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (c == kEscape) {
      std::size_t end = 0;
      bool erasesLine = false;
      if (SequenceEnd(bytes, i, end, erasesLine) == Scan::Incomplete) {
        // A longer tail is dropped, so a sequence that never ends cannot make held grow without
        // bound.
        if (bytes.size() - i <= kMaxHeld) held.assign(bytes.substr(i));
        break;
      }
      // Erasing the line counts as a return to its start: "abc", ESC [2K, "def" gives "abc\rdef".
      if (erasesLine && !shown.ends_with('\r')) shown.push_back('\r');
      i = end;
      continue;
    }
    if (c == '\r') {
      // Only the next byte tells a line end from a return: "\r\n" becomes "\n", while "10%\r20%"
      // keeps its CR.
      if (i + 1 == bytes.size()) {
        held.assign(1, '\r');
        break;
      }
      if (bytes[i + 1] != '\n' && !shown.ends_with('\r')) shown.push_back('\r');
      ++i;
      continue;
    }
    // Unsigned, so that UTF-8 bytes from 0x80 up pass the test where char is signed.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 0x20 && byte != 0x7F) || c == '\n' || c == '\t') shown.push_back(c);
    ++i;
  }
  return shown;
}
