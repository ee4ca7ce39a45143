// torvanek end to end on COM ports that TORVANEK_COMn puts elsewhere: a
// pseudo-terminal by its path, descriptors handed over (a socket, a pipe, a
// pseudo-terminal), a telnet socket, and the values that cannot be used; and
// the telnet handle that a DOOR32.SYS names, on a port left unset. Every port
// under test is one whose /dev/ttyS path does not exist on this host, and
// every other port is set to none; a run that leaves the port unset or empty
// runs in a private mount namespace, and its cases skip without root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>

#include "testing/caller_lines.h"
#include "testing/child.h"
#include "testing/texts.h"
#include "tests/e2e.h"

namespace {

const std::string kGreeting = texts::kTorvanekGreeting;
const std::string kNotice = std::string("\r\nBusy \xff!\r\n\r\n");
const std::string kConsole = kGreeting + texts::error_reading("GAMES/GONE\\USER.SR") + kNotice;

// The descriptor number a handed-over line gets in the program.
constexpr int kHandle = 7;

std::string variable(int port) { return "TORVANEK_COM" + std::to_string(port); }

// Joe, who plays in game TWO, enters game one: the notice is shown, and the
// scan's error line stays on the console.
std::vector<File> bbs(int port) {
  return {
      {"TORVANEK.CFG", std::to_string(port) + "\r\nNOTICE\r\nGAMES/ONE\r\nGAMES/GONE\r\nGAMES/TWO\r\n"},
      {"SFDOORS.DAT", "1\r\nJoe\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nFALSE\r\n"},
      {"NOTICE.BBS", "Busy \xff!\r\n"},
      {"GAMES/ONE/USER.SR", "ANN" + std::string(509, ' ')},
      {"GAMES/TWO/USER.SR", "JOE" + std::string(509, ' ')},
  };
}

class ComSetting : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only ports whose /dev/ttyS path does not exist here may be set to
    // anything but none.
    std::vector<int> ports = free_com_ports();
    if (ports.empty()) GTEST_SKIP() << "every COM port's device exists on this host";
    port = ports[0];
    other_port = ports.size() > 1 ? ports[1] : 0;
    put_files(dir, bbs(port));
    signal(SIGPIPE, SIG_IGN);
  }
  // A pseudo-terminal as a BBS leaves its line: 19200 bps, cooked, HUPCL on.
  void open_pty() {
    termios bbs = bbs_termios();
    ASSERT_EQ(openpty(&master, &slave, nullptr, &bbs, nullptr), 0);
    kept.keep(master);
    kept.keep(slave);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    char name[128];
    ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
    slave_path = name;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
  }
  Start with(const std::string& value) {
    Start start;
    start.env = {{variable(port), value}};
    return start;
  }
  Start handing(int fd, const std::string& form = "fd:") {
    Start start = with(form + std::to_string(kHandle));
    start.fds = {{fd, kHandle}};
    return start;
  }
  Outcome run(const Start& start) { return run_program(TORVANEK_PATH, {"1"}, dir.path, start); }
  // A run with the caller at the other end reading as it goes, as a real
  // peer does (a socket holds only so many unread sends).
  Outcome run_with_caller(const Start& start, int caller, std::string* line) {
    return ::run_with_caller(TORVANEK_PATH, {"1"}, dir.path, start, caller, line);
  }
  // The same run with the port absent.
  Outcome run_without_the_port() { return run(with("none")); }

  TempDir dir;
  int port = 0, other_port = 0;
  int master = -1, slave = -1;
  std::string slave_path;
  termios before{};
  KeptFds kept;
};

// The outcome of a run whose port is absent: the console, no line on
// standard error, 50 for the refused caller.
void expect_console_only(const Outcome& o) {
  EXPECT_EQ(visible(o.out), visible(kConsole));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 50);
}

// The outcome of a run whose port carries the caller: the greeting and the
// notice on the line, the console as with the port absent, no line on
// standard error, 50 for the refused caller.
void expect_caller_served(const Outcome& o, const std::string& line) {
  EXPECT_EQ(visible(line), visible(kGreeting + kNotice));
  EXPECT_EQ(visible(o.out), visible(kConsole));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 50);
}

TEST_F(ComSetting, NoneLeavesThePortAbsentSilently) { expect_console_only(run_without_the_port()); }

// A USB modem, or a bridge's pseudo-terminal, named by its path: attached as
// the /dev/ttyS ports are, given back with HUPCL cleared.
TEST_F(ComSetting, APseudoTerminalByItsPathOrASymlinkCarriesTheCaller) {
  open_pty();
  std::filesystem::create_symlink(slave_path, dir.path / "com");
  for (const std::string& value : {slave_path, std::string("com"), (dir.path / "com").string()}) {
    SCOPED_TRACE(value);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
    Outcome o = run(with(value));
    expect_caller_served(o, read_available(master));
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_cflag & HUPCL, 0u) << "HUPCL ends cleared on a tty the program opened";
    termios want = before;
    want.c_cflag &= ~HUPCL;
    EXPECT_EQ(termios_differences(after, want), "");
  }
}

// A tty the BBS hands over is the BBS's: every termios field comes back,
// HUPCL included, and the file status flags stay as they were.
TEST_F(ComSetting, AnInheritedPseudoTerminalIsGivenBackExactly) {
  open_pty();
  int flags = fcntl(slave, F_GETFL);
  Outcome o = run(handing(slave));
  expect_caller_served(o, read_available(master));
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(termios_differences(after, before), "");
  EXPECT_EQ(fcntl(slave, F_GETFL), flags);
}

struct ByteLine {
  const char* what;
  bool socket;
  int nonblocking;
};
const ByteLine kByteLines[] = {{"socket", true, 0},
                               {"non-blocking socket", true, O_NONBLOCK},
                               {"pipe", false, 0},
                               {"non-blocking pipe", false, O_NONBLOCK}};

// A byte line's two ends: ends[0] for the program, ends[1] for the caller.
void make_ends(const ByteLine& b, int ends[2]) {
  if (b.socket) {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  } else {
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::swap(ends[0], ends[1]);  // the program writes, the caller reads
  }
}

// The exact bytes reach the caller's end; the descriptor's flags, which the
// program shares with the BBS, are as before.
TEST_F(ComSetting, AnInheritedSocketOrPipeGetsTheBytesAsTheyAre) {
  for (const ByteLine& b : kByteLines) {
    SCOPED_TRACE(b.what);
    int ends[2];
    ASSERT_NO_FATAL_FAILURE(make_ends(b, ends));
    int line = kept.keep(ends[0]), caller = kept.keep(ends[1]);
    ASSERT_EQ(fcntl(line, F_SETFL, fcntl(line, F_GETFL) | b.nonblocking), 0);
    int flags = fcntl(line, F_GETFL);
    std::string got;
    Outcome o = run_with_caller(handing(line), caller, &got);
    expect_caller_served(o, got);
    EXPECT_EQ(fcntl(line, F_GETFL), flags);
  }
}

TEST_F(ComSetting, TelnetDoublesEach0FFh) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  kept.keep(ends[0]);
  kept.keep(ends[1]);
  std::string got;
  Outcome o = run_with_caller(handing(ends[0], "telnet:"), ends[1], &got);
  std::string doubled = kNotice;
  doubled.replace(doubled.find('\xff'), 1, "\xff\xff");
  EXPECT_EQ(visible(got), visible(kGreeting + doubled));
  EXPECT_EQ(visible(o.out), visible(kConsole)) << "the console gets the notice as it is";
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 50);
}

// A caller gone before the run: the port shows no carrier and is closed at
// once, with no line on standard error.
TEST_F(ComSetting, APeerGoneBeforeTheRunLeavesTheConsoleOnly) {
  for (bool socket : {true, false}) {
    SCOPED_TRACE(socket ? "socket" : "pipe");
    int ends[2];
    if (socket) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    } else {
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      std::swap(ends[0], ends[1]);
    }
    close(ends[1]);
    expect_console_only(run(handing(kept.keep(ends[0]))));
  }
}

// A caller that hangs up while the line stalls: the run ends with the outcome
// it would have had, the rest of what was sent dropped at once.
TEST_F(ComSetting, APeerThatHangsUpWhileTheLineStallsEndsTheRunAsUsual) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  int line = kept.keep(ends[0]);
  char filler[4096] = {};
  for (;;) {
    pollfd p = {line, POLLOUT, 0};
    if (poll(&p, 1, 0) != 1 || send(line, filler, sizeof filler, MSG_DONTWAIT) <= 0) break;
  }
  Running running = start_program(TORVANEK_PATH, {"1"}, dir.path, handing(line));
  // The first greeting line is on the console: the line is open and stalls on it.
  std::string console;
  char chunk[256];
  while (console.size() < 2) {
    ssize_t n = read(running.out, chunk, sizeof chunk);
    if (n <= 0) break;
    console.append(chunk, static_cast<size_t>(n));
  }
  close(ends[1]);
  Outcome o = finish_program(running);
  o.out = console + o.out;
  expect_console_only(o);
}

// A BBS that ends the door with a signal while its line drains at the end:
// the caller stopped reading, so the run's texts are still gathered when the
// run is done, and the drain alone would take 3 seconds. The run ends at once,
// by that signal; the descriptor is as it was handed over, and what was
// gathered is dropped.
TEST_F(ComSetting, ASignalWhileTheLineDrainsEndsTheRunAtOnce) {
  for (const ByteLine& b : kByteLines) {
    SCOPED_TRACE(b.what);
    int ends[2];
    ASSERT_NO_FATAL_FAILURE(make_ends(b, ends));
    int line = kept.keep(ends[0]), caller = kept.keep(ends[1]);
    // The caller has stopped reading: the line takes nothing more.
    const int flags = fcntl(line, F_GETFL);
    ASSERT_EQ(fcntl(line, F_SETFL, flags | O_NONBLOCK), 0);
    char filler[4096] = {};
    while (write(line, filler, sizeof filler) > 0) {
    }
    ASSERT_EQ(fcntl(line, F_SETFL, (flags & ~O_NONBLOCK) | b.nonblocking), 0);
    const int handed_flags = fcntl(line, F_GETFL);

    Running running = start_program(TORVANEK_PATH, {"1"}, dir.path, handing(line));
    std::string console;
    char chunk[256];
    while (console.size() < kConsole.size()) {
      ssize_t n = read(running.out, chunk, sizeof chunk);
      if (n <= 0) break;
      console.append(chunk, static_cast<size_t>(n));
    }
    ASSERT_EQ(visible(console), visible(kConsole)) << "the run is done: its line drains";
    usleep(200 * 1000);
    timespec signalled;
    clock_gettime(CLOCK_MONOTONIC, &signalled);
    kill(running.pid, SIGTERM);
    Outcome o = finish_program(running);
    timespec ended;
    clock_gettime(CLOCK_MONOTONIC, &ended);
    const double after = static_cast<double>(ended.tv_sec - signalled.tv_sec) +
                         static_cast<double>(ended.tv_nsec - signalled.tv_nsec) / 1e9;
    EXPECT_LT(after, 0.5);
    EXPECT_EQ(o.status, 128 + SIGTERM);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(fcntl(line, F_GETFL), handed_flags);
    std::string got = read_available(caller);
    EXPECT_EQ(got.find_first_not_of('\0'), std::string::npos) << "the gathered texts went out: " << visible(got);
  }
}

// Killed while an inherited tty stalls: the termios still comes back exactly.
TEST_F(ComSetting, AKillWhileAnInheritedTtyStallsGivesItBackExactly) {
  open_pty();
  ASSERT_EQ(tcflow(slave, TCOOFF), 0);
  Running running = start_program(TORVANEK_PATH, {"1"}, dir.path, handing(slave));
  // The texts for the caller are gathered while the tty stalls: the run shows
  // every line, and is killed while its line drains at the end.
  char chunk[256];
  std::string console;
  while (console.size() < kConsole.size()) {
    ssize_t n = read(running.out, chunk, sizeof chunk);
    if (n <= 0) break;
    console.append(chunk, static_cast<size_t>(n));
  }
  kill(running.pid, SIGTERM);
  Outcome o = finish_program(running);
  EXPECT_EQ(o.status, 128 + SIGTERM);
  EXPECT_EQ(visible(console + o.out), visible(kConsole));
  tcflow(slave, TCOON);
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(termios_differences(after, before), "");
}

// Values that cannot be used: the port is absent, and standard error says why
// in one line; the console, the exit status and the files are those of a run
// with the port set to none.
TEST_F(ComSetting, AValueThatCannotBeUsedMakesThePortAbsentAndSaysWhy) {
  dir.put("plain.txt", "not a tty");
  int listening = kept.keep(unix_socket_at((dir.path / "listen").string(), true));
  ASSERT_GE(listening, 0);
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  kept.keep(p[0]);
  kept.keep(p[1]);
  ASSERT_EQ(fcntl(99, F_GETFD), -1) << "descriptor 99 must be free for the case that names it";

  struct Case {
    const char* what;
    std::string value;
    int handed;  // the descriptor handed over as kHandle, or -1
    std::string reason;
  } cases[] = {
      {"a missing path", "/nonexistent/ttyUSB0", -1, "No such file or directory"},
      {"a regular file", "plain.txt", -1, "a regular file, not a tty"},
      {"a directory", "GAMES", -1, "a directory, not a tty"},
      {"a device that is no tty", "/dev/null", -1, "not a tty"},
      {"a listening socket", "fd:" + std::to_string(kHandle), listening, "a listening socket"},
      {"a descriptor not open", "fd:99", -1, "Bad file descriptor"},
      {"no number", "fd:x", -1, "not a descriptor number"},
      {"a negative number", "fd:-1", -1, "not a descriptor number"},
      {"standard output", "fd:1", -1, "a standard descriptor: use stdio"},
      {"a number past INT_MAX", "fd:" + std::to_string(static_cast<long long>(INT_MAX) + 1), -1,
       "descriptor number too large"},
      {"telnet on a pipe", "telnet:" + std::to_string(kHandle), p[1], "not a socket"},
  };
  Outcome absent = run_without_the_port();
  expect_console_only(absent);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start start = with(c.value);
    if (c.handed >= 0) start.fds = {{c.handed, kHandle}};
    Outcome o = run(start);
    EXPECT_EQ(o.out, absent.out);
    EXPECT_EQ(o.status, absent.status);
    EXPECT_EQ(o.err, "torvanek: " + variable(port) + "=" + c.value + ": " + c.reason + " (COM" + std::to_string(port) +
                         " is absent)\n");
    EXPECT_EQ(check_files(dir, bbs(port)), "");
  }
}

// The value is shown as it is, but for its control bytes.
TEST_F(ComSetting, ControlBytesInTheValueAreShownAsHex) {
  Outcome o = run(with("/dev/tty\x1b[1mUSB0\t"));
  EXPECT_EQ(o.err, "torvanek: " + variable(port) + "=/dev/tty\\x1B[1mUSB0\\x09: No such file or directory (COM" +
                       std::to_string(port) + " is absent)\n");
  EXPECT_EQ(visible(o.out), visible(kConsole));
  EXPECT_EQ(o.status, 50);
}

// Only the port that line 1 names can have a line on standard error.
TEST_F(ComSetting, ABadValueOnAnotherPortSaysNothing) {
  if (other_port == 0) GTEST_SKIP() << "one COM port only has no device on this host";
  Start start = with("none");
  start.env.emplace_back(variable(other_port), "/nonexistent/ttyUSB0");
  expect_console_only(run(start));
  dir.put("TORVANEK.CFG", "0\r\nNOTICE\r\nGAMES/ONE\r\nGAMES/GONE\r\nGAMES/TWO\r\n");
  expect_console_only(run(with("/nonexistent/ttyUSB0")));
}

// A tty the BBS holds in exclusive mode does not open by its path (but for
// root), and says so; handed over as a descriptor it carries the caller.
TEST_F(ComSetting, AnExclusiveTtyIsReachedAsADescriptorOnly) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens a tty in exclusive mode";
  open_pty();
  ASSERT_EQ(ioctl(slave, TIOCEXCL), 0);
  Outcome by_path = run(with(slave_path));
  EXPECT_EQ(by_path.err, "torvanek: " + variable(port) + "=" + slave_path + ": Device or resource busy (COM" +
                             std::to_string(port) + " is absent)\n");
  EXPECT_EQ(visible(by_path.out), visible(kConsole));
  EXPECT_EQ(by_path.status, 50);
  EXPECT_EQ(read_available(master), "");

  Outcome handed = run(handing(slave));
  EXPECT_EQ(visible(read_available(master)), visible(kGreeting + kNotice));
  EXPECT_EQ(handed.err, "");
  EXPECT_EQ(handed.status, 50);
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(termios_differences(after, before), "");
}

// ---- The caller's connection from DOOR32.SYS ---------------------------------

// Joe's DOOR32.SYS as a BBS writes it, with LF line ends: line 1 the kind of
// connection, line 2 the handle of the caller's socket, no alias.
std::string door32(const std::string& connection, const std::string& handle) {
  return connection + "\n" + handle + "\n38400\nExample BBS\n1\nJoe\n\n100\n60\n0\n1\n";
}

// What a telnet peer gets: each 0FFh doubled.
std::string telnet(std::string bytes) {
  for (size_t at = bytes.find('\xff'); at != std::string::npos; at = bytes.find('\xff', at + 2))
    bytes.replace(at, 1, "\xff\xff");
  return bytes;
}

// The harness runs a case that leaves a port unset or empty in a private
// mount namespace of its own, whose /dev holds no serial device, and never
// on the host; every other run on the host as it is.
TEST(Harness, APortLeftToItsDefaultRunsOnlyInAPrivateMountNamespace) {
  TempDir dir;
  const std::string here = std::filesystem::read_symlink("/proc/self/ns/mnt").string();
  const std::vector<std::string> looks = {"-c", "readlink /proc/self/ns/mnt; ls -A /dev | grep -c ttyS"};
  Start unset, empty, set;
  unset.unset = {"TORVANEK_COM2"};
  empty.env = {{"TORVANEK_COM4", ""}};
  set.env = {{"TORVANEK_COM1", "/dev/null"}};
  const std::string refused = private_dev_refused();
  for (const Start* start : {&unset, &empty}) {
    const Outcome o = run_program("/bin/sh", looks, dir.path, *start);
    if (!refused.empty()) {
      EXPECT_EQ(o.out, "");
      EXPECT_NE(o.skipped.find(refused), std::string::npos) << o.skipped;
      continue;
    }
    EXPECT_EQ(o.skipped, "");
    EXPECT_NE(o.out.substr(0, o.out.find('\n')), here) << "the run was in the test's own mount namespace";
    EXPECT_EQ(o.out.substr(o.out.find('\n') + 1), "0\n") << "a /dev/ttyS in the run's /dev";
  }
  const Outcome o = run_program("/bin/sh", {"-c", "readlink /proc/self/ns/mnt"}, dir.path, set);
  EXPECT_EQ(o.skipped, "");
  EXPECT_EQ(o.out, here + "\n");
}

class Door32Line : public ComSetting {
 protected:
  // Every case leaves the port unset or empty in one of its runs at least.
  void SetUp() override {
    const std::string refused = private_dev_refused();
    if (!refused.empty()) GTEST_SKIP() << refused;
    ComSetting::SetUp();
  }
  // A run with DOOR32.SYS named, the port's TORVANEK_COMn unset, and fd (when
  // one is given) handed over as kHandle.
  Start door(const std::string& connection, const std::string& handle, int fd = -1) {
    dir.put("DOOR32.SYS", door32(connection, handle));
    Start start;
    start.env = {{"TORVANEK_DOOR_FILE", "DOOR32.SYS"}};
    start.unset = {variable(port)};
    if (fd >= 0) start.fds = {{fd, kHandle}};
    return start;
  }
  // The port's own setting in place of none or unset.
  static Start setting(Start start, const std::string& name, const std::string& value) {
    start.unset.clear();
    start.env.emplace_back(name, value);
    return start;
  }
  // A connected socket: the program's end in ends[0], the caller's in ends[1].
  void connect(int ends[2]) {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    kept.keep(ends[0]);
    kept.keep(ends[1]);
  }
};

// The telnet caller that the BBS hands over is reached through the handle in
// DOOR32.SYS line 2, the port's own setting unset or empty.
TEST_F(Door32Line, TheTelnetHandleReachesTheCallerOnAPortLeftToItsDefault) {
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty" : "unset");
    int ends[2];
    connect(ends);
    Start start = door("2", std::to_string(kHandle), ends[0]);
    if (empty) start = setting(start, variable(port), "");
    std::string got;
    Outcome o = run_with_caller(start, ends[1], &got);
    EXPECT_EQ(visible(got), visible(telnet(kGreeting + kNotice)));
    EXPECT_EQ(visible(o.out), visible(kConsole));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 50);
  }
}

// TORVANEK_COMn set to anything is the sysop's word: the door file's socket
// gets nothing, and a value that cannot be used tells of itself.
TEST_F(Door32Line, AnExplicitSettingWinsOverTheDoorFile) {
  int door_ends[2], own_ends[2];
  connect(door_ends);
  connect(own_ends);
  Start base = door("2", std::to_string(kHandle), door_ends[0]);
  ASSERT_EQ(fcntl(99, F_GETFD), -1) << "descriptor 99 must be free for the case that names it";

  expect_console_only(run(setting(base, variable(port), "none")));

  Start own = setting(base, variable(port), "fd:8");
  own.fds.emplace_back(own_ends[0], 8);
  std::string got;
  Outcome o = run_with_caller(own, own_ends[1], &got);
  EXPECT_EQ(visible(got), visible(kGreeting + kNotice)) << "fd: sends the bytes as they are";
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 50);

  Outcome bad = run(setting(base, variable(port), "fd:99"));
  EXPECT_EQ(visible(bad.out), visible(kConsole));
  EXPECT_EQ(bad.err, "torvanek: " + variable(port) + "=fd:99: Bad file descriptor (COM" + std::to_string(port) +
                         " is absent)\n");
  EXPECT_EQ(bad.status, 50);
  EXPECT_EQ(read_available(door_ends[1]), "");
}

// A serial connection, or a local one whose line 2 is no socket, leaves the
// port as it is: here the default, whose device this host does not have, or
// a setting of its own.
TEST_F(Door32Line, ASerialOrLocalConnectionLeavesThePortAsItIs) {
  int door_ends[2], own_ends[2], p[2];
  connect(door_ends);
  connect(own_ends);
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  kept.keep(p[0]);
  kept.keep(p[1]);
  for (const char* connection : {"1", "0"}) {
    SCOPED_TRACE(connection);
    // A local line 2 is taken when it is a socket, so it is a pipe here.
    const int handed = connection[0] == '1' ? door_ends[0] : p[1];
    expect_console_only(run(door(connection, std::to_string(kHandle), handed)));
    Start own = setting(door(connection, std::to_string(kHandle), door_ends[0]), variable(port), "fd:8");
    own.fds.emplace_back(own_ends[0], 8);
    std::string got;
    Outcome o = run_with_caller(own, own_ends[1], &got);
    EXPECT_EQ(visible(got), visible(kGreeting + kNotice));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 50);
  }
  EXPECT_EQ(read_available(door_ends[1]), "");
  EXPECT_EQ(read_available(p[0]), "");
}

// A handle that cannot be used: the port is absent, and one line on standard
// error names the door file, its line 2 and why; the console, the exit status
// and the files are those of a run without the port.
TEST_F(Door32Line, AHandleThatCannotBeUsedMakesThePortAbsentAndSaysWhy) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  kept.keep(p[0]);
  kept.keep(p[1]);
  int listening = kept.keep(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::string name = (dir.path / "listen").string();
  ASSERT_LT(name.size(), sizeof address.sun_path);
  name.copy(address.sun_path, name.size());
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening, 1), 0);
  ASSERT_EQ(fcntl(99, F_GETFD), -1) << "descriptor 99 must be free for the case that names it";
  struct Case {
    const char* what;
    std::string handle;  // DOOR32.SYS line 2
    int handed;          // the descriptor handed over as kHandle, or -1
    std::string shown;   // line 2 as standard error shows it
    std::string reason;
  } cases[] = {
      {"not open", "99", -1, "99", "Bad file descriptor"},
      {"a pipe", std::to_string(kHandle), p[1], std::to_string(kHandle), "not a socket"},
      {"a listening socket", std::to_string(kHandle), listening, std::to_string(kHandle), "a listening socket"},
      {"not a number", "socket", -1, "socket", "not a descriptor number"},
      {"negative", "-2", -1, "-2", "not a descriptor number"},
      {"empty", "", -1, "", "not a descriptor number"},
      {"standard output with a leading zero", "01", -1, "01", "a standard descriptor: use stdio"},
      {"a control byte", "7\x1b", -1, "7\\x1B", "not a descriptor number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = run(door("2", c.handle, c.handed));
    EXPECT_EQ(visible(o.out), visible(kConsole));
    EXPECT_EQ(o.status, 50);
    EXPECT_EQ(o.err, "torvanek: TORVANEK_DOOR_FILE=DOOR32.SYS line 2 \"" + c.shown + "\": " + c.reason + " (COM" +
                         std::to_string(port) + " is absent)\n");
    std::vector<File> files = bbs(port);
    files.push_back({"DOOR32.SYS", door32("2", c.handle)});
    EXPECT_EQ(check_files(dir, files), "");
  }
}

// The handle is for the port that TORVANEK.CFG line 1 names, and nothing but
// a DOOR32.SYS gives one: otherwise every run is as it was.
TEST_F(Door32Line, NoOtherRunChanges) {
  int ends[2];
  connect(ends);
  dir.put("TORVANEK.CFG", "0\r\nNOTICE\r\nGAMES/ONE\r\nGAMES/GONE\r\nGAMES/TWO\r\n");
  expect_console_only(run(door("2", "socket")));
  put_files(dir, bbs(port));

  Start no_door_file = door("2", std::to_string(kHandle), ends[0]);
  no_door_file.env.clear();
  expect_console_only(run(no_door_file));

  Start door_sys = door("2", std::to_string(kHandle), ends[0]);
  dir.put("DOOR.SYS", "2\r\n7\r\n");
  door_sys.env = {{"TORVANEK_DOOR_FILE", "DOOR.SYS"}};
  Outcome o = run(door_sys);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 50);
  EXPECT_EQ(read_available(ends[1]), "");
}

}  // namespace
