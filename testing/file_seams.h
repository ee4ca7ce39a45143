// A fault test stands in for a service of the file layer through
// dos::file_seams; this guard puts the host's own services back when it goes,
// also when a failed assertion leaves the test early, so that no later test
// runs on a stand-in. HostRequestCount counts, through the same seams, the
// requests that ask the file system about names and open files.
#pragma once
#include <sys/stat.h>

#include "platform/dos/dosfile.h"

struct HostFileSeamsGuard {
  HostFileSeamsGuard() = default;
  HostFileSeamsGuard(const HostFileSeamsGuard&) = delete;
  HostFileSeamsGuard& operator=(const HostFileSeamsGuard&) = delete;
  ~HostFileSeamsGuard() { dos::file_seams = dos::kHostFileSeams; }
};

// Counts each stat, lstat, fstat, open, access and directory read that the
// file layer asks of the host while it lives (each a round trip on a file
// server without a client cache); the hole probe, the reads, the writes and
// the closes are not counted. One at a time.
struct HostRequestCount {
  static inline int requests = 0;
  HostFileSeamsGuard guard;
  HostRequestCount() {
    // A request on no handle takes what the file layer kept from before the
    // count (a lookup's answer serves the request after it), so that none is
    // served from another test's files.
    uint64_t size = 0;
    dos::length(-1, &size);
    requests = 0;
    dos::file_seams.stat_at = [](const char* path, struct stat* st, int flags) {
      requests++;
      return dos::kHostFileSeams.stat_at(path, st, flags);
    };
    dos::file_seams.open_at = [](const char* path, int flags) {
      requests++;
      return dos::kHostFileSeams.open_at(path, flags);
    };
    dos::file_seams.stat_open = [](int fd, struct stat* st) {
      requests++;
      return dos::kHostFileSeams.stat_open(fd, st);
    };
    dos::file_seams.list = [](int fd, void* buffer, unsigned long n) {
      requests++;
      return dos::kHostFileSeams.list(fd, buffer, n);
    };
    dos::file_seams.access_at = [](const char* path, int mode) {
      requests++;
      return dos::kHostFileSeams.access_at(path, mode);
    };
  }
  // The requests since it was made, or since the last take.
  int take() {
    int n = requests;
    requests = 0;
    return n;
  }
};
