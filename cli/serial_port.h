#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace exprgen::cli {

// True for the rates the terminal interface has a setting for (50 to
// 4000000 baud: 1200, 2400, ..., 115200, 230400, ...).
bool IsStandardBaud(std::uint32_t rate);
// "50, 75, ..., 4000000": the rates above, for messages.
std::string StandardBaudsText();

// The rate as typed: digits only, and a standard rate.
std::optional<std::uint32_t> ParseBaud(const std::string& text);

// Opens a serial port (or a pseudo-terminal) for reading as a target's
// line: raw bytes, 8 data bits, no parity, 1 stop bit, no flow control,
// modem lines ignored, at a standard rate.  The descriptor does not block
// and is closed on exec.  Throws UsageError "Cannot open the port DEVICE: reason" or
// "Cannot set up DEVICE as a serial port: reason".
int OpenSerialPort(const std::string& device, std::uint32_t rate);

}  // namespace exprgen::cli
