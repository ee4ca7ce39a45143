// The console on the host: bytes written to standard output exactly as given,
// and reason lines to standard error. A write that fails is dropped, never
// reported.
#include "platform/dos/console.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/dos/ascii.h"
#include "platform/dos/process.h"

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

// Standard output and error are the BBS's, blocking or not: a write waits
// only in process::wait_to_write, where a signal ends the run, and is made by
// process::write_ready, PIPE_BUF bytes at a time.
void write_all(int fd, const char* at, size_t n) {
  if (fd < 0) return;
  process::safe_point();
  struct stat st;
  bool socket = fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
  while (n > 0) {
    if (!process::wait_to_write(fd)) break;
    size_t chunk = std::min(n, static_cast<size_t>(PIPE_BUF));
    long put = process::write_ready(fd, socket, at, chunk);
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (put <= 0) break;  // a closed pipe, a full disk: the rest is dropped
    at += put;
    n -= static_cast<size_t>(put);
  }
  // A signal that cut a stalled write short is acted on now.
  process::safe_point();
}

}  // namespace

void console::write(const void* bytes, size_t n) {
  write_all(console_state.console_fd, static_cast<const char*>(bytes), n);
}

void console::set_fd(int fd) { console_state.console_fd = fd; }

// A value from the environment could hold control bytes, and the BBS's log
// would show them raw: every byte below 20h and above 7Eh is escaped, as the
// checks show them (80h to 9Fh are C1 controls to a terminal that takes 8-bit
// controls, 9Bh its CSI; escaping those alone would split UTF-8 sequences).
void console::reason(std::string_view text) {
  std::string line = std::string(console_state.program) + ": ";
  ascii::append_escaped(line, text, ascii::kControlAndHighBytes);
  line += '\n';
  write_all(console_state.error_fd, line.data(), line.size());
}

void console::set_program(const char* name) { console_state.program = name; }

void console::set_error_fd(int fd) { console_state.error_fd = fd; }
