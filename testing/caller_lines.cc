// The caller's lines for tests; see caller_lines.h.
#include "testing/caller_lines.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/host/com_setting.h"
#include "platform/pc/ibm_pc.h"

termios bbs_termios() {
  termios t{};
  // cfmakeraw clears the input, output and local flags that make a line cooked, so it must come
  // before the lines that set them.
  cfmakeraw(&t);
  t.c_iflag |= ICRNL;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ICANON | ECHO | ISIG;
  t.c_cflag |= HUPCL | CREAD;
  cfsetspeed(&t, B19200);
  return t;
}

// The names come out in a fixed order, each with its trailing blank: a differing c_iflag and
// c_line give "iflag line ".
std::string termios_differences(const termios& a, const termios& b, tcflag_t ignored) {
  std::string out;
  if (a.c_iflag != b.c_iflag) out += "iflag ";
  if (a.c_oflag != b.c_oflag) out += "oflag ";
  if ((a.c_cflag & ~ignored) != (b.c_cflag & ~ignored)) out += "cflag ";
  if (a.c_lflag != b.c_lflag) out += "lflag ";
  if (a.c_line != b.c_line) out += "line ";
  if (memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) != 0) out += "cc ";
  if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b)) out += "speed ";
  return out;
}

int unix_socket_at(const std::string& path, bool listening) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused because a byte must stay for the ending NUL. copy writes
  // none; the zeroed address supplies it.
  if (path.size() >= sizeof address.sun_path) return -1;
  path.copy(address.sun_path, path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || (listening && listen(fd, 1) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool tcp_pair(int* door, int* caller) {
  *door = *caller = -1;
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so bind takes a free one and getsockname puts its number in at for connect.
  sockaddr_in at = {};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  if (listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(listener, 1) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) == 0) {
    *caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The kernel completes the connection from the listener's backlog, so one thread can connect
    // first and accept afterwards.
    if (connect(*caller, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0)
      *door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  }
  if (listener >= 0) close(listener);
  if (*door >= 0) return true;
  if (*caller >= 0) close(*caller);
  *caller = -1;
  return false;
}

int reset_tcp() {
  int door = -1, caller = -1;
  if (!tcp_pair(&door, &caller)) return -1;
  // Linger on with a time of 0 makes close send a reset instead of an orderly end.
  linger reset = {1, 0};
  setsockopt(caller, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(caller);
  pollfd seen = {door, POLLIN, 0};
  // Waits at most 5 seconds. poll reports the error without consuming it, so ECONNRESET is still
  // pending on door.
  poll(&seen, 1, 5000);
  return door;
}

std::vector<int> free_com_ports() {
  std::vector<int> ports;
  for (int n = ibm_pc::kFirstCom; n <= ibm_pc::kLastCom; n++) {
    // DOS counts from 1 and Linux from 0: COM1 is looked up as /dev/ttyS0.
    struct stat st;
    // Appended, as com::variable is, for GCC 12's -Wrestrict on 32-bit ARM.
    if (stat(std::string("/dev/ttyS").append(std::to_string(n - 1)).c_str(), &st) != 0) ports.push_back(n);
  }
  return ports;
}

void set_com_ports_none() {
  for (int n = ibm_pc::kFirstCom; n <= ibm_pc::kLastCom; n++) setenv(com::variable(n).c_str(), "none", 1);
}

void unset_com_ports() {
  for (int n = ibm_pc::kFirstCom; n <= ibm_pc::kLastCom; n++) unsetenv(com::variable(n).c_str());
}

// Handing fd back lets a call wrap the open itself. close_all closes it, so the test must not.
int KeptFds::keep(int fd) {
  fds.push_back(fd);
  return fd;
}

void KeptFds::close_all() {
  for (int fd : fds) close(fd);
  // Emptying the list keeps the destructor from closing the same numbers again, which may belong
  // to newer files by then.
  fds.clear();
}
