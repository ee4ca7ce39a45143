// torvanek end to end with the caller on its standard input and output, as
// inetd, tcpserver, socket units and BBSes that redirect a native door's
// standard descriptors run it: TORVANEK_COMn=stdio or telnet:stdio on a TCP
// socket, two pipes and a pseudo-terminal; the console kept off the caller's
// line (on standard error, or nowhere when that is the line too), also when a
// door file's handle or fd:N names the same socket; signals that end a run
// whatever it waits on; a door in a background process group of its tty; a
// caller who reset the connection; a tty faster than 115200.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/caller_lines.h"
#include "testing/texts.h"
#include "tests/e2e.h"

namespace {

const std::string kGreeting = texts::kTorvanekGreeting;
const std::string kNotice = std::string("\r\nBusy \xff!\r\n\r\n");
const std::string kCallerSees = kGreeting + kNotice;

constexpr int kHandle = 7;

std::string variable(int port) { return "TORVANEK_COM" + std::to_string(port); }

// Joe, who plays in game two, enters game one and is refused.
std::vector<File> bbs(const std::string& line1, const std::string& notice = "Busy \xff!\r\n") {
  return {
      {"TORVANEK.CFG", line1 + "\r\nNOTICE\r\nGAMES/ONE\r\nGAMES/TWO\r\n"},
      {"SFDOORS.DAT", "1\r\nJoe\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nFALSE\r\n"},
      {"NOTICE.BBS", notice},
      {"GAMES/ONE/USER.SR", "ANN" + std::string(509, ' ')},
      {"GAMES/TWO/USER.SR", "JOE" + std::string(509, ' ')},
  };
}

std::string door32(const std::string& handle) {
  return "2\n" + handle + "\n38400\nExample BBS\n1\nJoe\n\n100\n60\n0\n1\n";
}

// What a telnet peer gets: each 0FFh doubled.
std::string telnet(std::string bytes) {
  for (size_t at = bytes.find('\xff'); at != std::string::npos; at = bytes.find('\xff', at + 2))
    bytes.replace(at, 1, "\xff\xff");
  return bytes;
}

// A connected TCP pair on the loopback: the door's end and the caller's.
struct Tcp {
  int door = -1, caller = -1;
};
Tcp tcp_ends() {
  Tcp t;
  tcp_pair(&t.door, &t.caller);
  return t;
}

class Stdio : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<int> ports = free_com_ports();
    if (ports.size() < 2) GTEST_SKIP() << "fewer than two COM ports lack a device on this host";
    port = ports[0];
    other_port = ports[1];
    signal(SIGPIPE, SIG_IGN);
  }
  Outcome run(const Start& start) { return run_program(TORVANEK_PATH, {"1"}, dir.path, start); }

  TempDir dir;
  int port = 0, other_port = 0;
  KeptFds kept;
};

// How the caller's connection reaches the door, and what else names it.
enum class Connection { kTcp, kPipes, kPty };
struct StdioCase {
  const char* what;
  Connection connection;
  std::string setting;         // the port's TORVANEK_COMn: "stdio", or "fd:7" (the same line as descriptor 7)
  bool error_is_line = false;  // standard error is the caller's line too
  bool door_file = false;      // the port is unset, and a DOOR32.SYS names the line as descriptor 7
  std::string line1 = "";      // TORVANEK.CFG line 1 when not the port under test ("other": another port)
};

const StdioCase kCases[] = {
    {"stdio on a TCP socket", Connection::kTcp, "stdio"},
    {"stdio on two pipes", Connection::kPipes, "stdio"},
    {"stdio on a pty slave", Connection::kPty, "stdio"},
    {"telnet:stdio on a TCP socket", Connection::kTcp, "telnet:stdio"},
    {"stdio on a TCP socket that is standard error too", Connection::kTcp, "stdio", true},
    {"stdio on a pty slave that is standard error too", Connection::kPty, "stdio", true},
    {"fd:N on the socket that is standard output", Connection::kTcp, "fd:7"},
    {"a DOOR32.SYS handle on the socket that is standard output", Connection::kTcp, "", false, true},
    {"a DOOR32.SYS handle on the socket that is standard output and error", Connection::kTcp, "", true, true},
    {"stdio with line 1 naming another port", Connection::kTcp, "stdio", false, false, "other"},
    {"stdio with line 1 naming port 0", Connection::kTcp, "stdio", false, false, "0"},
};

// The caller gets each text once, through the port; the console is on
// standard error, or nowhere when that is the caller's line; nothing ever on
// standard output, which is the caller's.
TEST_F(Stdio, TheCallerGetsEachTextOnceAndTheConsoleStaysOffTheLine) {
  for (const StdioCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir case_dir;
    std::string line1 = c.line1.empty()      ? std::to_string(port)
                        : c.line1 == "other" ? std::to_string(other_port)
                                             : c.line1;
    put_files(case_dir, bbs(line1));
    int in = -1, out = -1, caller = -1, master = -1;
    int typist = -1;  // where the caller types, before the run (not on the pty: it echoes)
    termios before{};
    if (c.connection == Connection::kTcp) {
      Tcp t = tcp_ends();
      ASSERT_GE(t.door, 0);
      in = out = kept.keep(t.door);
      caller = typist = kept.keep(t.caller);
    } else if (c.connection == Connection::kPipes) {
      int to_door[2], to_caller[2];
      ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
      ASSERT_EQ(pipe2(to_caller, O_CLOEXEC), 0);
      in = kept.keep(to_door[0]);
      typist = kept.keep(to_door[1]);
      out = kept.keep(to_caller[1]);
      caller = kept.keep(to_caller[0]);
    } else {
      int slave = -1;
      termios bbs_side = bbs_termios();
      ASSERT_EQ(openpty(&master, &slave, nullptr, &bbs_side, nullptr), 0);
      kept.keep(master);
      in = out = kept.keep(slave);
      caller = master;
      ASSERT_EQ(tcgetattr(slave, &before), 0);
    }
    if (typist >= 0) {
      ASSERT_EQ(write(typist, "typed", 5), 5);
    }

    Start start;
    start.fds = {{in, 0}, {out, 1}};
    if (c.error_is_line) start.fds.emplace_back(out, 2);
    if (c.door_file) {
      case_dir.put("DOOR32.SYS", door32(std::to_string(kHandle)));
      start.env = {{"TORVANEK_DOOR_FILE", "DOOR32.SYS"}};
      start.unset = {variable(port)};
    } else {
      start.env = {{variable(port), c.setting}};
    }
    if (c.door_file || c.setting == "fd:7") start.fds.emplace_back(out, kHandle);
    Outcome o = run_program(TORVANEK_PATH, {"1"}, case_dir.path, start);

    bool served = c.line1.empty();
    std::string line = read_available(caller);
    std::string wanted = c.setting == "telnet:stdio" || c.door_file ? telnet(kCallerSees) : kCallerSees;
    EXPECT_EQ(visible(line), visible(served ? wanted : ""));
    EXPECT_EQ(o.out, "");
    std::string console = kGreeting + kNotice;
    EXPECT_EQ(visible(o.err), visible(c.error_is_line ? "" : console));
    EXPECT_EQ(o.status, 50);
    // What the caller typed stays for the game.
    char typed[8] = {};
    if (typist >= 0) {
      EXPECT_EQ(read(in, typed, sizeof typed), 5);
    }
    if (c.connection == Connection::kPty) {
      termios after{};
      ASSERT_EQ(tcgetattr(in, &after), 0);
      EXPECT_EQ(termios_differences(after, before), "");
    }
    kept.close_all();
  }
}

// Fills the door's end of a socket or pipe until it takes nothing more, as a
// caller who stopped reading leaves it.
void fill(int fd) {
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  char filler[4096] = {};
  while (write(fd, filler, sizeof filler) > 0) {
  }
  fcntl(fd, F_SETFL, flags);
}

// Whether the process sleeps in the kernel (blocked in a write or a wait).
bool sleeping(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  size_t after_name = text.rfind(')');
  return after_name != std::string::npos && after_name + 2 < text.size() && text[after_name + 2] == 'S';
}

// Whether the process is found asleep within about 5 s. A wait that wakes at
// each tick to look at the clock is runnable for a moment then: a moment
// that grows on a busy machine and under an emulator.
bool falls_asleep(pid_t pid) {
  for (int tries = 0; tries < 5000; ++tries) {
    if (sleeping(pid)) return true;
    usleep(1000);
  }
  return false;
}

// What the program blocks on when the signal comes.
enum class Blocked { kConsoleOnAPipe, kConsoleOnASocket, kTheLine };
struct SignalCase {
  const char* what;
  Blocked blocked;
};
const SignalCase kBlocked[] = {
    {"a console write on a full pipe", Blocked::kConsoleOnAPipe},
    {"a console write on a full socket", Blocked::kConsoleOnASocket},
    {"the line waiting on a caller who does not read", Blocked::kTheLine},
};

// SIGTERM, SIGHUP, SIGINT and SIGQUIT end the run by the signal, whatever it
// waits on; the line is given back.
TEST_F(Stdio, AnEndingSignalEndsTheRunWhateverItWaitsOn) {
  std::string long_notice;
  for (int i = 0; i < 400; ++i) long_notice += "a line of a long notice, to fill the line's buffer\r\n";
  put_files(dir, bbs(std::to_string(port), long_notice));
  for (const SignalCase& c : kBlocked) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
      SCOPED_TRACE(std::string(c.what) + ", " + strsignal(sig));
      int ends[2];
      if (c.blocked == Blocked::kConsoleOnAPipe) {
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        std::swap(ends[0], ends[1]);
      } else {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
      }
      kept.keep(ends[0]);
      kept.keep(ends[1]);
      fill(ends[0]);
      Start start;
      start.fds = {{ends[0], 1}};
      if (c.blocked == Blocked::kTheLine) start.env = {{variable(port), "stdio"}};
      Running running = start_program(TORVANEK_PATH, {"1"}, dir.path, start);
      ASSERT_TRUE(falls_asleep(running.pid));
      usleep(20000);
      ASSERT_TRUE(falls_asleep(running.pid));  // still blocked, not at its start
      kill(running.pid, sig);
      Outcome o = finish_program(running);
      EXPECT_EQ(o.status, 128 + sig);
      EXPECT_EQ(fcntl(ends[0], F_GETFL) & O_NONBLOCK, 0) << "the descriptor's flags are the BBS's";
      kept.close_all();
    }
  }
}

// A door that the BBS starts in a background process group of the caller's
// tty, its controlling terminal, with TOSTOP set: it is not stopped for
// setting, writing or reading the tty (as fd:N it takes what the caller typed,
// as a serial port does), and the tty comes back as it was.
TEST_F(Stdio, ADoorInABackgroundProcessGroupOfItsTtyRunsThrough) {
  put_files(dir, bbs(std::to_string(port)));
  for (const char* setting : {"stdio", "fd:7"}) {
    SCOPED_TRACE(setting);
    int master = -1, slave = -1;
    termios bbs_side = bbs_termios();
    bbs_side.c_lflag |= TOSTOP;
    bbs_side.c_lflag &= ~ECHO;  // what the caller typed stays off the caller's screen
    ASSERT_EQ(openpty(&master, &slave, nullptr, &bbs_side, nullptr), 0);
    kept.keep(master);
    kept.keep(slave);
    ASSERT_EQ(write(master, "typed", 5), 5);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    pid_t session = fork();
    if (session == 0) {
      // The BBS: a session whose controlling tty is the caller's, in its
      // foreground group; the door goes into a group of its own.
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      pid_t door = fork();
      if (door == 0) {
        setpgid(0, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, kHandle);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        set_com_ports_none();
        setenv(variable(port).c_str(), setting, 1);
        unsetenv("TORVANEK_DOOR_FILE");
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        execl(TORVANEK_PATH, TORVANEK_PATH, "1", static_cast<char*>(nullptr));
        _exit(127);
      }
      setpgid(door, door);
      int status = 0;
      waitpid(door, &status, WUNTRACED);
      std::string what = WIFSTOPPED(status)  ? "stopped by " + std::string(strsignal(WSTOPSIG(status)))
                         : WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                             : "killed by " + std::string(strsignal(WTERMSIG(status)));
      if (WIFSTOPPED(status)) kill(door, SIGKILL);
      if (write(report[1], what.data(), what.size()) < 0) _exit(1);
      _exit(0);
    }
    close(report[1]);
    std::string what;
    char chunk[256];
    ssize_t n;
    while ((n = read(report[0], chunk, sizeof chunk)) > 0) what.append(chunk, static_cast<size_t>(n));
    close(report[0]);
    waitpid(session, nullptr, 0);
    EXPECT_EQ(what, "exit 50");
    EXPECT_EQ(visible(read_available(master)), visible(kCallerSees));
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(termios_differences(after, before), "");
    kept.close_all();
  }
}

// A TCP caller who reset the connection before the run: no carrier, the
// console only, and no line on standard error.
TEST_F(Stdio, ACallerWhoResetTheConnectionIsNoCarrier) {
  put_files(dir, bbs(std::to_string(port)));
  for (const char* form : {"fd:", "stdio"}) {
    SCOPED_TRACE(form);
    int door = kept.keep(reset_tcp());
    ASSERT_GE(door, 0);
    Start start;
    bool stdio = std::string(form) == "stdio";
    start.env = {{variable(port), stdio ? "stdio" : "fd:" + std::to_string(kHandle)}};
    start.fds = {{door, stdio ? 1 : kHandle}};
    Outcome o = run(start);
    EXPECT_EQ(visible(stdio ? o.err : o.out), visible(kGreeting + kNotice));
    EXPECT_EQ(stdio ? o.out : o.err, "");
    EXPECT_EQ(o.status, 50);
  }
}

// A Unix socket whose other end reads only after the run gets the whole
// example refusal, as cat of the same bytes would.
TEST_F(Stdio, AUnixPeerThatReadsAfterTheRunGetsTheWholeRefusal) {
  const std::filesystem::path bbs_dir = dir.path / "bbs";
  std::filesystem::copy(EXAMPLES_DIR, bbs_dir, std::filesystem::copy_options::recursive);
  {
    std::ofstream config(bbs_dir / "TORVANEK.CFG", std::ios::binary | std::ios::trunc);
    config << port << "\r\nNOTICE\r\ngames/one\r\ngames/two\r\ngames/three\r\n";
  }
  std::filesystem::copy_file(bbs_dir / "callers/regular/SFDOORS.DAT", bbs_dir / "SFDOORS.DAT");
  Outcome console = run_program(TORVANEK_PATH, {"1"}, bbs_dir.string(), Start{});
  ASSERT_EQ(console.status, 50);
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  kept.keep(ends[0]);
  kept.keep(ends[1]);
  Start start;
  start.env = {{variable(port), "fd:" + std::to_string(kHandle)}};
  start.fds = {{ends[0], kHandle}};
  Outcome o = run_program(TORVANEK_PATH, {"1"}, bbs_dir.string(), start);
  EXPECT_EQ(o.status, 50);
  EXPECT_EQ(o.out, console.out);
  EXPECT_EQ(visible(read_available(ends[1])), visible(console.out));
}

// A pseudo-terminal set faster than 115200 is used at its own rate; one at
// 115200 likewise. Either comes back exactly as it was.
TEST_F(Stdio, AFastTtyIsUsedAtItsOwnRate) {
  put_files(dir, bbs(std::to_string(port)));
  for (speed_t speed : {speed_t(B230400), speed_t(B115200)}) {
    SCOPED_TRACE(testing::Message() << "speed code " << speed);
    int master = -1, slave = -1;
    termios bbs_side = bbs_termios();
    cfsetispeed(&bbs_side, speed);
    cfsetospeed(&bbs_side, speed);
    ASSERT_EQ(openpty(&master, &slave, nullptr, &bbs_side, nullptr), 0);
    kept.keep(master);
    kept.keep(slave);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    Start start;
    start.env = {{variable(port), "fd:" + std::to_string(kHandle)}};
    start.fds = {{slave, kHandle}};
    Outcome o = run(start);
    EXPECT_EQ(o.status, 50);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(visible(read_available(master)), visible(kCallerSees));
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(termios_differences(after, before), "");
    EXPECT_EQ(cfgetospeed(&after), speed);
  }
}

}  // namespace
