// What the tests of every layer hand the programs as a caller's line: a
// pseudo-terminal set as a BBS leaves its line, a Unix socket bound at a path,
// and the COM ports whose own tty this host lacks, the only ones a test may
// point elsewhere, so that a setting judged wrongly could never reach a real
// serial device; and all four ports' settings to none at once.
#pragma once
#include <termios.h>

#include <string>
#include <vector>

// A tty as a BBS leaves its caller's line: 19200 bps, cooked (CR to LF in,
// LF to CR LF out, canonical, echo, signals), HUPCL on.
termios bbs_termios();

// The termios fields in which a and b differ, each name followed by a blank;
// empty when they are the same. The cflag bits in `ignored` are not compared.
std::string termios_differences(const termios& a, const termios& b, tcflag_t ignored = 0);

// A Unix stream socket bound at path, listening when asked; -1 when it cannot
// be made. It closes on exec.
int unix_socket_at(const std::string& path, bool listening);

// A connected TCP pair on the loopback, as a telnet caller's: *door the
// accepted end, *caller the end that connected; both close on exec. False
// when the loopback cannot be had.
bool tcp_pair(int* door, int* caller);
// The door's end of a TCP connection whose caller reset it (closed with
// SO_LINGER 0), once the reset has arrived: it reports no peer, and its
// pending error is ECONNRESET. -1 when the loopback cannot be had.
int reset_tcp();

// The descriptors a test opened for a run's lines, closed all at once when
// the test asks or at its end.
struct KeptFds {
  std::vector<int> fds;
  ~KeptFds() { close_all(); }
  // fd, kept to be closed later.
  int keep(int fd);
  void close_all();
};

// COM ports 1 to 4 whose /dev/ttyS(n-1) does not exist on this host.
std::vector<int> free_com_ports();

// Every TORVANEK_COMn set to none, as a test that runs a program sets those it
// does not test; and every one unset again.
void set_com_ports_none();
void unset_com_ports();
