// exprgen-avr: runs an AVR program (an ELF file from avr-gcc) in the simavr
// library and writes the bytes its UART0 sends to standard output, raw: no
// colours, no line buffering, no dots for control characters, so a capture
// reads exactly what the program sent.  The program ends its run by sleeping
// with interrupts off (`cli(); sleep_cpu();`), which the library reports as
// done; a program that never gets there is stopped at the cycle limit.
//
//   exprgen-avr --mcu atmega328p [--frequency HZ] [--cycles N] PROGRAM.elf
//
// Exit status: 0 when the program stopped by itself, 1 when it crashed or
// ran into the cycle limit, 2 when it could not be run at all.

#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_elf.h>
#include <sim_io.h>
#include <sim_irq.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint32_t kDefaultFrequency = 16'000'000;
// About a minute of a 16 MHz core: far beyond any test program, short enough
// for a program that lost its way.
constexpr std::uint64_t kDefaultCycles = 1'000'000'000;

std::vector<std::uint8_t> sent;  // UART0's bytes not yet written out

void WriteSent() {
  std::size_t done = 0;
  while (done < sent.size()) {
    const ssize_t n = write(STDOUT_FILENO, sent.data() + done, sent.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a closed output: nothing more can be told
    done += static_cast<std::size_t>(n);
  }
  sent.clear();
}

void OnUartByte(avr_irq_t*, std::uint32_t value, void*) {
  sent.push_back(static_cast<std::uint8_t>(value));
  if (sent.size() >= 4096) WriteSent();
}

// The library's messages go to standard error, never among the program's bytes.
void ToStandardError(avr_t*, const int level, const char* format, va_list ap) {
  if (level <= LOG_WARNING) std::vfprintf(stderr, format, ap);
}

bool ParseNumber(std::string_view text, std::uint64_t& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end;
}

int Usage(const char* message) {
  std::fprintf(stderr,
               "exprgen-avr: %s\nusage: exprgen-avr --mcu NAME [--frequency HZ] [--cycles N] "
               "PROGRAM.elf\n",
               message);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mcu;
  std::uint64_t frequency = kDefaultFrequency;
  std::uint64_t cycles = kDefaultCycles;
  const char* program = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--mcu" && hasValue) {
      mcu = argv[++i];
    } else if (arg == "--frequency" && hasValue) {
      if (!ParseNumber(argv[++i], frequency) || frequency == 0 || frequency > UINT32_MAX)
        return Usage("--frequency takes a number of hertz");
    } else if (arg == "--cycles" && hasValue) {
      if (!ParseNumber(argv[++i], cycles) || cycles == 0)
        return Usage("--cycles takes a positive number");
    } else if (!arg.starts_with("-") && program == nullptr) {
      program = argv[i];
    } else {
      return Usage(("unknown or incomplete option " + std::string(arg)).c_str());
    }
  }
  if (program == nullptr || mcu.empty()) return Usage("--mcu and a program are needed");

  avr_global_logger_set(ToStandardError);
  elf_firmware_t firmware{};
  if (elf_read_firmware(program, &firmware) != 0) {
    std::fprintf(stderr, "exprgen-avr: cannot read %s as an AVR program\n", program);
    return 2;
  }
  avr_t* avr = avr_make_mcu_by_name(mcu.c_str());
  if (avr == nullptr) {
    std::fprintf(stderr, "exprgen-avr: the simulator knows no core called %s\n", mcu.c_str());
    return 2;
  }
  avr_init(avr);
  avr->log = LOG_WARNING;
  firmware.frequency = static_cast<std::uint32_t>(frequency);
  avr_load_firmware(avr, &firmware);

  // The library's own console echo of the UART would print lines on standard
  // output, dressed up: it is switched off and the bytes taken from the IRQ.
  std::uint32_t flags = 0;
  avr_ioctl(avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
  flags &= ~std::uint32_t{AVR_UART_FLAG_STDIO};
  avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
  avr_irq_t* uart = avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT);
  if (uart == nullptr) {
    std::fprintf(stderr, "exprgen-avr: %s has no UART0\n", mcu.c_str());
    return 2;
  }
  avr_irq_register_notify(uart, OnUartByte, nullptr);

  int state = cpu_Running;
  while (state != cpu_Done && state != cpu_Crashed && avr->cycle < cycles) state = avr_run(avr);
  WriteSent();
  avr_terminate(avr);
  if (state == cpu_Done) return 0;
  std::fprintf(stderr, state == cpu_Crashed
                           ? "exprgen-avr: the program crashed\n"
                           : "exprgen-avr: the program ran past the cycle limit\n");
  return 1;
}
