// The console on the host: bytes written to standard output exactly as given,
// and reason lines to standard error. A write that fails is dropped, never
// reported.
#include "platform/console.h"

#include <unistd.h>

#include <string>

#include "platform/process.h"

namespace {

// Where the lines go and the name that starts a reason line. Each program's
// main() sets the name first; tests and fuzzers point the descriptors
// elsewhere. Each holds from its set until the next; until then the standard
// descriptors and no name.
struct Console {
  int console_fd = 1;
  int error_fd = 2;
  const char* program = "";
};
Console console_state;

void write_all(int fd, const char* at, size_t n) {
  process::safe_point();
  while (n > 0) {
    ssize_t put = ::write(fd, at, n);
    if (put <= 0) break;  // a closed pipe, a full disk, a signal: the rest is dropped
    at += put;
    n -= static_cast<size_t>(put);
  }
  // A signal that cut a stalled write short is acted on now.
  process::safe_point();
}

// Bytes below 20h and 7Fh: a value from the environment could hold them, and
// the BBS's log would show them raw.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

void console::write(const void* bytes, size_t n) {
  write_all(console_state.console_fd, static_cast<const char*>(bytes), n);
}

void console::set_fd(int fd) { console_state.console_fd = fd; }

void console::reason(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string line = std::string(console_state.program) + ": ";
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (!is_control(byte)) {
      line += c;
      continue;
    }
    line += "\\x";
    line += kHex[byte >> 4];
    line += kHex[byte & 0x0F];
  }
  line += '\n';
  write_all(console_state.error_fd, line.data(), line.size());
}

void console::set_program(const char* name) { console_state.program = name; }

void console::set_error_fd(int fd) { console_state.error_fd = fd; }
