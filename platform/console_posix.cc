// The console on the host: bytes written to standard output exactly as given.
// A write that fails is dropped, never reported.
#include "platform/console.h"

#include <unistd.h>

#include "platform/process.h"

namespace {
int console_fd = 1;
}

void console::write(const void* bytes, size_t n) {
  process::safe_point();
  const char* at = static_cast<const char*>(bytes);
  while (n > 0) {
    ssize_t put = ::write(console_fd, at, n);
    if (put <= 0) break;  // a closed pipe, a full disk, a signal: the rest is dropped
    at += put;
    n -= static_cast<size_t>(put);
  }
  // A signal that cut a stalled write short is acted on now.
  process::safe_point();
}

void console::set_fd(int fd) { console_fd = fd; }
