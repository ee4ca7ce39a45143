// Captures the bytes that the console writes while it lives.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "platform/dos/console.h"

struct ConsoleCapture {
  int fd = memfd_create("console", 0);
  ConsoleCapture() { console::set_fd(fd); }
  ~ConsoleCapture() {
    // Output goes back to descriptor 1 before the capture's own is closed.
    console::set_fd(1);
    close(fd);
  }
  std::string text() const {
    std::string bytes;
    char chunk[4096];
    off_t at = 0;
    ssize_t n;
    // pread keeps its own offset, so reading midway does not move the file position that later
    // writes use.
    while ((n = pread(fd, chunk, sizeof chunk, at)) > 0) {
      bytes.append(chunk, static_cast<size_t>(n));
      at += n;
    }
    return bytes;
  }
};
