// A private mount namespace with an empty tmpfs of its own on /dev, for a test
// child that must run where /dev is bare (a chroot or a container): / is made
// private first, so that no mount reaches the host, and nothing is ever
// created in the host's /dev.
#pragma once
#include <errno.h>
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

// Call in a forked child only. Empty when /dev is the private tmpfs, else why
// it could not be made.
inline std::string enter_private_dev() {
  if (unshare(CLONE_NEWNS) != 0) return no_namespace_reason(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("making / private: ") + strerror(errno);
  if (mount("tmpfs", "/dev", "tmpfs", 0, "mode=755") != 0) return std::string("tmpfs on /dev: ") + strerror(errno);
  return "";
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
