// Whether the tests run under a user-mode emulator, as the arm64 and armhf
// builds' tests run on an amd64 machine: the kernel hands each foreign
// program to qemu-user through binfmt_misc. The emulator shows the program
// itself as /proc/self/exe; the kernel's own record of the running thread's
// executable, /proc/thread-self/exe, names the emulator.
#pragma once
#include <unistd.h>

#include <string>

inline std::string link_target(const char* path) {
  char target[4096];
  const ssize_t n = readlink(path, target, sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// The emulator that runs this test program, or empty on a native run.
inline std::string user_mode_emulator() {
  const std::string running = link_target("/proc/thread-self/exe");
  return running.empty() || running == link_target("/proc/self/exe") ? std::string() : running;
}
