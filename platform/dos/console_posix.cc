// The console on the host: bytes written to standard output exactly as given,
// and reason lines to standard error, one write a line where the descriptor
// cannot block. A write that fails is dropped, never reported.
#include "platform/dos/console.h"

#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/dos/ascii.h"
#include "platform/dos/process.h"

namespace {

// What a descriptor of the console is, judged once, at its first write after
// it was set: a regular file or /dev/null cannot hold the run, so a line there
// is one plain write; a pipe, socket or tty may, so a line there waits in
// process::wait_to_write, where a signal ends the run.
struct Destination {
  int fd;
  bool judged = false;
  bool cannot_block = false;
  bool socket = false;
};

// Where the lines go and the name that starts a reason line. Each program's
// main() sets the name first; the boot, tests and fuzzers point the
// descriptors elsewhere. Each holds from its set until the next; until then
// the standard descriptors and no name.
struct Console {
  Destination lines{1};
  Destination errors{2};
  const char* program = "";
};
Console console_state;

bool is_dev_null(const struct stat& st) {
  return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 3;
}

void judge(Destination* to) {
  to->judged = true;
  struct stat st;
  if (fstat(to->fd, &st) != 0) return;
  to->cannot_block = S_ISREG(st.st_mode) || is_dev_null(st);
  to->socket = S_ISSOCK(st.st_mode);
}

// Standard output and error are the BBS's, blocking or not: where they can
// block, a write waits only in process::wait_to_write, where a signal ends the
// run, and is made by process::write_ready, PIPE_BUF bytes at a time.
void write_all(Destination* to, const char* at, size_t n) {
  if (to->fd < 0) return;
  process::safe_point();
  if (!to->judged) judge(to);
  while (n > 0) {
    if (!to->cannot_block && !process::wait_to_write(to->fd)) break;
    size_t chunk = to->cannot_block ? n : std::min(n, static_cast<size_t>(PIPE_BUF));
    long put = process::write_ready(to->fd, to->socket, at, chunk);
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
  write_all(&console_state.lines, static_cast<const char*>(bytes), n);
}

void console::set_fd(int fd) { console_state.lines = Destination{fd}; }

// A value from the environment could hold control bytes, and the BBS's log
// would show them raw: every byte below 20h and above 7Eh is escaped, as the
// checks show them (80h to 9Fh are C1 controls to a terminal that takes 8-bit
// controls, 9Bh its CSI; escaping those alone would split UTF-8 sequences).
void console::reason(std::string_view text) {
  std::string line = std::string(console_state.program) + ": ";
  ascii::append_escaped(line, text, ascii::kControlAndHighBytes);
  line += '\n';
  write_all(&console_state.errors, line.data(), line.size());
}

void console::set_program(const char* name) { console_state.program = name; }

void console::set_error_fd(int fd) { console_state.errors = Destination{fd}; }
