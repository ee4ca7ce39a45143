// Counts the waits and writes made through process::write_seams (each one
// system call), per descriptor, while it lives, and puts the host's own calls
// back when it goes, also when a failed assertion leaves the test early. One
// at a time.
#pragma once
#include <map>

#include "platform/dos/process.h"

struct WriteCount {
  static inline std::map<int, int> writes, waits;
  WriteCount() {
    writes.clear();
    waits.clear();
    process::write_seams.write = [](int fd, const void* bytes, unsigned long n) {
      writes[fd]++;
      return process::kHostWriteSeams.write(fd, bytes, n);
    };
    process::write_seams.send = [](int fd, const void* bytes, unsigned long n, int flags) {
      writes[fd]++;
      return process::kHostWriteSeams.send(fd, bytes, n, flags);
    };
    process::write_seams.wait = [](int fd, const struct timespec* timeout, const sigset_t* mask) {
      waits[fd]++;
      return process::kHostWriteSeams.wait(fd, timeout, mask);
    };
  }
  WriteCount(const WriteCount&) = delete;
  WriteCount& operator=(const WriteCount&) = delete;
  ~WriteCount() { process::write_seams = process::kHostWriteSeams; }
  // All writes made so far, but those on the descriptor not counted (-1: none).
  static int writes_but_on(int not_counted) {
    int n = 0;
    for (const auto& [fd, count] : writes)
      if (fd != not_counted) n += count;
    return n;
  }
  // The writes, and the waits, made on fd so far.
  static int writes_on(int fd) { return writes.count(fd) != 0 ? writes.at(fd) : 0; }
  static int waits_on(int fd) { return waits.count(fd) != 0 ? waits.at(fd) : 0; }
};
