// Where and as whom the program runs, on the host.
#include "platform/dos/session.h"

#include <unistd.h>

#include <climits>

std::string session::directory() {
  char path[PATH_MAX];
  return getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string();
}

unsigned session::user_id() { return static_cast<unsigned>(geteuid()); }
