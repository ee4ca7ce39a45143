// A fault test stands in for a service of the file layer through
// dos::file_seams; this guard puts the host's own services back when it goes,
// also when a failed assertion leaves the test early, so that no later test
// runs on a stand-in.
#pragma once
#include "platform/dosfile.h"

struct HostFileSeamsGuard {
  HostFileSeamsGuard() = default;
  HostFileSeamsGuard(const HostFileSeamsGuard&) = delete;
  HostFileSeamsGuard& operator=(const HostFileSeamsGuard&) = delete;
  ~HostFileSeamsGuard() { dos::file_seams = dos::kHostFileSeams; }
};
