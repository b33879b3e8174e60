/*
 * Opens a serial line for reading and translates baud rates between numbers, text and the
 * constants termios uses. One table, kRates, decides what counts as a rate, so a typed rate that
 * passes ParseBaud also has a speed when OpenSerialPort looks it up. The descriptor stays in a
 * guard until the device has shown that it took the settings, so a throw on the way leaves nothing
 * open.
 */
#include "cli/serial_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "cli/generate.h"

namespace exprgen::cli {
namespace {

struct Rate {
  std::uint32_t baud;
  speed_t speed;
};

// The count must match the entries: a larger one would add an all-zero entry and make 0 a standard
// rate. The order matters only to StandardBaudsText.
constexpr std::array<Rate, 30> kRates = {{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

std::optional<speed_t> SpeedOf(std::uint32_t rate) {
  for (const Rate& r : kRates) {
    if (r.baud == rate) return r.speed;
  }
  return std::nullopt;
}

// Closes the descriptor unless released.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

bool IsStandardBaud(std::uint32_t rate) {
  return SpeedOf(rate).has_value();
}

std::string StandardBaudsText() {
  std::string text;
  for (const Rate& r : kRates) {
    if (!text.empty()) text += ", ";
    text += std::to_string(r.baud);
  }
  return text;
}

// from_chars accepts no sign or blank for an unsigned number, and the pointer check refuses
// leftovers: "9600x" stops before end, "99999999999" overflows, and "12345" is missing from the
// table.
std::optional<std::uint32_t> ParseBaud(const std::string& text) {
  std::uint32_t rate = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, rate);
  if (text.empty() || result.ec != std::errc() || result.ptr != end || !IsStandardBaud(rate)) {
    return std::nullopt;
  }
  return rate;
}

int OpenSerialPort(const std::string& device, std::uint32_t rate) {
  const std::optional<speed_t> speed = SpeedOf(rate);
  if (!speed) throw UsageError(std::to_string(rate) + " baud is not a standard rate");
  // Without O_NONBLOCK a port whose modem lines say "no carrier" would not
  // even open; CLOCAL below makes them not matter afterwards.
  Descriptor port(::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (port.get() < 0)
    throw FileError("Cannot open the port " + device + ": " + std::strerror(errno));
  const auto fail = [&device](const std::string& reason) {
    return FileError("Cannot set up " + device + " as a serial port: " + reason);
  };

  termios mode{};
  if (::tcgetattr(port.get(), &mode) != 0) throw fail(std::strerror(errno));
  ::cfmakeraw(&mode);
  // cfmakeraw leaves some of these as it found them, the stop bits and hardware flow control among
  // them, so an earlier user's settings could stay. Without HUPCL the last close does not drop the
  // modem lines.
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  mode.c_iflag |= IGNBRK;
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  mode.c_cflag |= CS8 | CREAD | CLOCAL;
  // A read with nothing there must fail with EAGAIN; with VMIN at 0 it could return 0, which
  // ReadPort takes for a closed line.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (::cfsetispeed(&mode, *speed) != 0 || ::cfsetospeed(&mode, *speed) != 0) {
    throw fail(std::strerror(errno));
  }
  if (::tcsetattr(port.get(), TCSANOW, &mode) != 0) throw fail(std::strerror(errno));

  // tcsetattr succeeds when any part of the change took: read it back.
  termios now{};
  if (::tcgetattr(port.get(), &now) != 0) throw fail(std::strerror(errno));
  if (::cfgetispeed(&now) != *speed)
    throw fail("it does not take " + std::to_string(rate) + " baud");
  if ((now.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS)) != CS8 || (now.c_lflag & ICANON) != 0) {
    throw fail("it does not take 8 data bits, no parity, 1 stop bit in raw mode");
  }
  return port.release();
}

}  // namespace exprgen::cli
