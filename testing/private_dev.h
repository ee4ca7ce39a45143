// A private mount namespace with an empty tmpfs of its own on /dev, for a test
// child that must run where /dev is bare (a chroot or a container), and for
// every case that leaves a COM port's setting unset or empty, so that its
// default /dev/ttyS path can never be a device of the host: / is made private
// first, so that no mount reaches the host, and nothing is ever created in the
// host's /dev.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <string>

// Why a mount namespace of its own could not be made, as a skip says it:
// "needs root" when that is the reason (EPERM).
inline std::string no_namespace_reason(int error) {
  const std::string reason = std::string("unshare: ") + strerror(error);
  if (error == EPERM) return "needs root: a mount namespace of its own, for a private /dev (" + reason + ")";
  return "no private mount namespace: " + reason;
}

// Whether this process (or the one it was forked from) is in such a
// namespace already: a run in it needs no namespace of its own, and one of
// its own would hide the /dev that the test made there.
inline bool& private_dev_entered() {
  static bool entered = false;
  return entered;
}

// A mount namespace of this process's own, / private in it; empty when made.
inline std::string private_mount_namespace() {
  if (unshare(CLONE_NEWNS) != 0) return no_namespace_reason(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("making / private: ") + strerror(errno);
  return "";
}

// The private tmpfs on /dev, in that namespace.
inline std::string private_tmpfs_on_dev() {
  if (mount("tmpfs", "/dev", "tmpfs", 0, "mode=755") != 0) return std::string("tmpfs on /dev: ") + strerror(errno);
  private_dev_entered() = true;
  return "";
}

// Call in a forked child only. Empty when /dev is the private tmpfs, else why
// it could not be made.
inline std::string enter_private_dev() {
  std::string why = private_mount_namespace();
  return why.empty() ? private_tmpfs_on_dev() : why;
}

// As enter_private_dev, with what a test that hands out pseudo-terminals and
// links to the null device needs in it: /dev/null (device 1,3) and a devpts
// instance of its own, with /dev/ptmx leading to it.
inline std::string enter_private_dev_with_ptys() {
  std::string why = enter_private_dev();
  if (!why.empty()) return why;
  if (mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0 || chmod("/dev/null", 0666) != 0)
    return std::string("/dev/null in the private /dev: ") + strerror(errno);
  if (mkdir("/dev/pts", 0755) != 0 || mount("devpts", "/dev/pts", "devpts", 0, "newinstance,ptmxmode=0666") != 0 ||
      symlink("pts/ptmx", "/dev/ptmx") != 0)
    return std::string("pseudo-terminals in the private /dev: ") + strerror(errno);
  return "";
}

// As enter_private_dev, with /dev/null and the host's own pseudo-terminals
// (its /dev/pts, bound back in place), for a case that names a
// pseudo-terminal of the test's by its path: nothing else of the host's /dev,
// so no /dev/ttyS device.
inline std::string enter_private_dev_keeping_ptys() {
  std::string why = private_mount_namespace();
  if (!why.empty()) return why;
  // Its /dev/pts as the namespace has it, before the tmpfs hides it.
  const int pts = open("/dev/pts", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (pts < 0) return std::string("the host's /dev/pts: ") + strerror(errno);
  why = private_tmpfs_on_dev();
  const std::string pts_link = "/proc/self/fd/" + std::to_string(pts);
  if (why.empty() && (mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0 || chmod("/dev/null", 0666) != 0))
    why = std::string("/dev/null in the private /dev: ") + strerror(errno);
  if (why.empty() &&
      (mkdir("/dev/pts", 0755) != 0 || mount(pts_link.c_str(), "/dev/pts", nullptr, MS_BIND, nullptr) != 0 ||
       symlink("pts/ptmx", "/dev/ptmx") != 0))
    why = std::string("the host's pseudo-terminals in the private /dev: ") + strerror(errno);
  close(pts);
  return why;
}
