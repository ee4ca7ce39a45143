// Tests of the COM port settings: every form of the text, and what each kind of
// descriptor and path is judged to be. Descriptors and files are the test's
// own (pipes, sockets, pseudo-terminals, files in a scratch directory); a
// setting left unset or empty, whose /dev/ttyS path is the one looked at, is
// judged only in a private mount namespace, never on the host's.
#include "platform/host/com_setting.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/ibm_pc.h"
#include "testing/caller_lines.h"
#include "testing/child.h"
#include "testing/tmpdir.h"

namespace {

using com::Kind;
using com::Line;

const char* kind_name(Kind k) {
  const char* names[] = {"default", "none", "path", "fd", "telnet", "stdio"};
  return names[static_cast<int>(k)];
}
const char* line_name(Line l) {
  const char* names[] = {"absent", "tty by path", "inherited tty", "socket", "pipe"};
  return names[static_cast<int>(l)];
}

// What a setting must come out as.
struct Want {
  Kind kind;
  Line line;
  std::string reason;
  bool not_open = false;
};

void expect_setting(const com::Setting& got, const Want& want) {
  EXPECT_STREQ(kind_name(got.kind), kind_name(want.kind));
  EXPECT_STREQ(line_name(got.line), line_name(want.line));
  EXPECT_EQ(got.reason, want.reason);
  EXPECT_EQ(got.not_open, want.not_open) << "not open";
}

TEST(ComSetting, TheVariableIsNamedByThePort) {
  EXPECT_EQ(com::variable(1), "TORVANEK_COM1");
  EXPECT_EQ(com::variable(4), "TORVANEK_COM4");
}

// At boot a port takes the line offered from elsewhere only when its variable
// leaves it to its default (unset or empty); a setting of its own wins, "none"
// too, and with nothing offered there is nothing to take. In a private mount
// namespace, as every case of a port left to its default.
TEST(ComSetting, AtBootOnlyThePortLeftToItsDefaultTakesTheOfferedLine) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  const std::string offered = "telnet:" + std::to_string(ends[0]);  // as door_connection() gives it
  struct {
    const char* value;  // null: unset
    std::string offered;
    bool takes;
    Kind own;
  } cases[] = {
      {nullptr, offered, true, Kind::kDefault}, {"", offered, true, Kind::kDefault},
      {"none", offered, false, Kind::kNone},    {"fd:1", offered, false, Kind::kFd},
      {"stdio", offered, false, Kind::kStdio},  {nullptr, "", false, Kind::kDefault},
  };
  const int n = ibm_pc::kLastCom;
  const std::string skipped = in_private_dev([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.value != nullptr ? c.value : "(unset)") + ", offered " + c.offered);
      if (c.value != nullptr)
        setenv(com::variable(n).c_str(), c.value, 1);
      else
        unsetenv(com::variable(n).c_str());
      const com::AtBoot at = com::at_boot(n, com::judge_offer({c.offered, "", false}));
      EXPECT_EQ(at.takes_offered, c.takes);
      EXPECT_STREQ(kind_name(at.own.kind), kind_name(c.own));
      EXPECT_STREQ(at.value != nullptr ? at.value : "(unset)", c.value != nullptr ? c.value : "(unset)");
      if (c.takes) expect_setting(at.offered, {Kind::kTelnet, Line::kSocket, ""});
    }
    unsetenv(com::variable(n).c_str());
  });
  close(ends[0]);
  close(ends[1]);
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Unset and empty both mean /dev/ttyS(n-1), judged by stat alone as it always
// was: usable exactly when it is a character device. In a private mount
// namespace whose /dev/ttyS1 is a pseudo-terminal of the test's and whose
// other /dev/ttyS paths are not there, never on the host's.
TEST(ComSetting, UnsetOrEmptyIsTtyS) {
  const std::string skipped = in_private_dev([&] {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string slave_link = "/proc/self/fd/" + std::to_string(slave);
    close(open("/dev/ttyS1", O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    ASSERT_EQ(mount(slave_link.c_str(), "/dev/ttyS1", nullptr, MS_BIND, nullptr), 0) << strerror(errno);
    for (int n = ibm_pc::kFirstCom; n <= ibm_pc::kLastCom; ++n) {
      std::string path = "/dev/ttyS" + std::to_string(n - 1);
      struct stat st;
      bool device = stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
      EXPECT_EQ(device, n == 2) << path;
      for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(path + (value == nullptr ? " unset" : " empty"));
        com::Setting s = com::classify(n, value);
        EXPECT_EQ(s.kind, Kind::kDefault);
        EXPECT_EQ(s.path, path);
        EXPECT_EQ(s.line, device ? Line::kTtyPath : Line::kAbsent);
        EXPECT_EQ(s.reason.empty(), device);
      }
    }
    close(master);
    close(slave);
  });
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

struct TextCase {
  const char* value;
  Want want;
};

// Texts that are judged without any descriptor of the test's.
const TextCase kTexts[] = {
    {"none", {Kind::kNone, Line::kAbsent, ""}},
    {"fd:", {Kind::kFd, Line::kAbsent, "not a descriptor number"}},
    {"fd:x", {Kind::kFd, Line::kAbsent, "not a descriptor number"}},
    {"fd:-1", {Kind::kFd, Line::kAbsent, "not a descriptor number"}},
    {"fd:+5", {Kind::kFd, Line::kAbsent, "not a descriptor number"}},
    {"fd: 5", {Kind::kFd, Line::kAbsent, "not a descriptor number"}},
    {"fd:5 ", {Kind::kFd, Line::kAbsent, "not a descriptor number"}},
    {"fd:5x", {Kind::kFd, Line::kAbsent, "not a descriptor number"}},
    {"fd:0", {Kind::kFd, Line::kAbsent, "a standard descriptor: use stdio"}},
    {"fd:1", {Kind::kFd, Line::kAbsent, "a standard descriptor: use stdio"}},
    {"fd:2", {Kind::kFd, Line::kAbsent, "a standard descriptor: use stdio"}},
    {"fd:002", {Kind::kFd, Line::kAbsent, "a standard descriptor: use stdio"}},
    {"fd:2147483648", {Kind::kFd, Line::kAbsent, "descriptor number too large"}},
    {"fd:99999999999999999999999", {Kind::kFd, Line::kAbsent, "descriptor number too large"}},
    {"fd:2147483647", {Kind::kFd, Line::kAbsent, "Bad file descriptor", true}},
    {"telnet:", {Kind::kTelnet, Line::kAbsent, "not a descriptor number"}},
    {"telnet:x", {Kind::kTelnet, Line::kAbsent, "not a descriptor number"}},
    {"telnet:1", {Kind::kTelnet, Line::kAbsent, "a standard descriptor: use stdio"}},
    {"telnet:2147483648", {Kind::kTelnet, Line::kAbsent, "descriptor number too large"}},
    // Other texts are paths, the forms' look-alikes too.
    {"NONE", {Kind::kPath, Line::kAbsent, "No such file or directory"}},
    {"none ", {Kind::kPath, Line::kAbsent, "No such file or directory"}},
    {"FD:5", {Kind::kPath, Line::kAbsent, "No such file or directory"}},
    {"fd", {Kind::kPath, Line::kAbsent, "No such file or directory"}},
    {"telnetx:5", {Kind::kPath, Line::kAbsent, "No such file or directory"}},
    {"/nonexistent/ttyUSB0", {Kind::kPath, Line::kAbsent, "No such file or directory"}},
};

TEST(ComSetting, TextsAreReadByTheirForm) {
  TempDir dir;  // relative paths are looked for in a directory of nothing
  for (const TextCase& c : kTexts) {
    SCOPED_TRACE(c.value);
    com::Setting s = com::classify(2, c.value);
    expect_setting(s, c.want);
    if (c.want.kind == Kind::kPath) {
      EXPECT_EQ(s.path, c.value);
    }
  }
  EXPECT_EQ(com::classify(2, "fd:2147483647").fd, INT_MAX);
}

// The descriptors a BBS could hand over, each judged as fd:N and as telnet:N.
class Descriptors : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int fd : opened) close(fd);
  }
  int keep(int fd) {
    EXPECT_GE(fd, 3);
    opened.push_back(fd);
    return fd;
  }
  void expect(const std::string& what, int fd, const Want& as_fd, const Want& as_telnet) {
    SCOPED_TRACE(what);
    for (const char* form : {"fd:", "telnet:"}) {
      SCOPED_TRACE(form);
      std::string text = form + std::to_string(fd);
      com::Setting s = com::classify(3, text.c_str());
      expect_setting(s, std::string(form) == "fd:" ? as_fd : as_telnet);
      EXPECT_EQ(s.fd, fd);
    }
  }
  std::vector<int> opened;
};

const Want kSocketLine = {Kind::kFd, Line::kSocket, ""};
const Want kTelnetLine = {Kind::kTelnet, Line::kSocket, ""};
Want as_fd(const char* reason) { return {Kind::kFd, Line::kAbsent, reason}; }
Want as_telnet(const char* reason) { return {Kind::kTelnet, Line::kAbsent, reason}; }

TEST_F(Descriptors, AConnectedStreamSocketIsALineForBoth) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  expect("socketpair", keep(pair[0]), kSocketLine, kTelnetLine);
  // A peer that has gone already still leaves a connected socket: the port
  // shows no carrier, which is for the program to see.
  close(pair[1]);
  expect("socketpair whose peer has gone", pair[0], kSocketLine, kTelnetLine);
}

TEST_F(Descriptors, OtherSocketsAreNoLine) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  keep(pair[1]);
  expect("seqpacket socketpair", keep(pair[0]), as_fd("not a stream socket"), as_telnet("not a stream socket"));
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
  keep(pair[1]);
  expect("datagram socketpair", keep(pair[0]), as_fd("not a stream socket"), as_telnet("not a stream socket"));

  TempDir dir;
  int listening = keep(unix_socket_at((dir.path / "listen").string(), true));
  ASSERT_GE(listening, 0);
  expect("listening socket", listening, as_fd("a listening socket"), as_telnet("a listening socket"));
}

// A socket with no peer (never connected, or reset by the caller before the
// run: the kernel tells them apart no more) is a line whose caller has gone.
TEST_F(Descriptors, ASocketWithNoPeerIsALineWithoutACaller) {
  int unconnected = keep(socket(AF_UNIX, SOCK_STREAM, 0));
  expect("unconnected socket", unconnected, kSocketLine, kTelnetLine);
  EXPECT_TRUE(com::classify(1, ("fd:" + std::to_string(unconnected)).c_str()).no_peer);

  int line = -1, caller = -1;
  ASSERT_TRUE(tcp_pair(&line, &caller));
  keep(line);
  std::string setting = "fd:" + std::to_string(line);
  EXPECT_FALSE(com::classify(1, setting.c_str()).no_peer);
  close(caller);
  int reset = keep(reset_tcp());  // the caller gone by a reset
  ASSERT_GE(reset, 0);
  setting = "fd:" + std::to_string(reset);
  com::Setting s = com::classify(1, setting.c_str());
  expect_setting(s, kSocketLine);
  EXPECT_TRUE(s.no_peer);
  int error = 0;
  socklen_t error_size = sizeof error;
  ASSERT_EQ(getsockopt(reset, SOL_SOCKET, SO_ERROR, &error, &error_size), 0);
  EXPECT_EQ(error, ECONNRESET) << "the socket's pending error is left for the BBS";
}

TEST_F(Descriptors, APipeOrFifoOpenForWritingIsALineButNotForTelnet) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  keep(p[0]);
  expect("pipe, write end", keep(p[1]), {Kind::kFd, Line::kPipe, ""}, as_telnet("not a socket"));
  expect("pipe, read end", p[0], as_fd("not open for writing"), as_telnet("not open for writing"));

  TempDir dir;
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  expect("FIFO open for reading and writing", keep(open("fifo", O_RDWR)), {Kind::kFd, Line::kPipe, ""},
         as_telnet("not a socket"));
  expect("FIFO open for reading", keep(open("fifo", O_RDONLY | O_NONBLOCK)), as_fd("not open for writing"),
         as_telnet("not open for writing"));
}

TEST_F(Descriptors, ATtyIsAnInheritedTtyButNotForTelnet) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  keep(master);
  expect("pty slave", keep(slave), {Kind::kFd, Line::kTtyFd, ""}, as_telnet("not a socket"));
  char name[128];
  ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
  expect("pty slave open for reading", keep(open(name, O_RDONLY | O_NOCTTY)), as_fd("not open for writing"),
         as_telnet("not open for writing"));
}

TEST_F(Descriptors, FilesAndOtherDevicesAreNoLine) {
  TempDir dir;
  dir.put("file", "x");
  const char* none = "not a tty, socket, pipe or FIFO";
  expect("regular file", keep(open("file", O_RDWR)), as_fd(none), as_telnet("not a socket"));
  expect("/dev/null", keep(open("/dev/null", O_RDWR)), as_fd(none), as_telnet("not a socket"));
  expect("directory", keep(open(".", O_RDONLY | O_DIRECTORY)), as_fd("not open for writing"),
         as_telnet("not open for writing"));
  expect("O_PATH descriptor", keep(open("file", O_PATH)), as_fd("not open for writing"),
         as_telnet("not open for writing"));
  int closed = keep(open("file", O_RDWR));
  opened.pop_back();
  close(closed);
  Want not_open_fd = as_fd("Bad file descriptor"), not_open_telnet = as_telnet("Bad file descriptor");
  not_open_fd.not_open = not_open_telnet.not_open = true;
  expect("closed descriptor", closed, not_open_fd, not_open_telnet);
}

// "stdio" and "telnet:stdio": descriptor 1 judged as fd:1 would be, with a
// tty only when descriptor 0 is the same tty. Each case puts its standard
// input and output in place in a child, which reports what it was judged.
struct StdioCase {
  const char* what;
  // Makes the case's descriptors: what goes on 0 and on 1, and an open
  // descriptor of the same line by another number or path (-1: none).
  void (*make)(int* in, int* out, int* same);
  std::string as_stdio, as_telnet;  // "line: reason" as reported
  bool console_moves;               // the line is standard output's
  bool same_by_number;              // fd:N of the same line counts as standard output
};

void socket_case(int* in, int* out, int* same) {
  int pair[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
  *in = *out = pair[0];
  *same = dup(pair[0]);
}
void pipe_case(int* in, int* out, int* same) {
  int p[2];
  pipe(p);
  *in = open("/dev/null", O_RDONLY);
  *out = p[1];
  *same = dup(p[1]);
}
void pty_case(int* in, int* out, int* same) {
  int master, slave;
  openpty(&master, &slave, nullptr, nullptr, nullptr);
  *in = *out = slave;
  *same = open(ptsname(master), O_RDWR | O_NOCTTY);
}
void pty_output_only_case(int* in, int* out, int* same) {
  pty_case(in, out, same);
  *in = open("/dev/null", O_RDONLY);
}
void file_case(int* in, int* out, int* same) {
  *in = open("/dev/null", O_RDONLY);
  *out = open("stdio_file", O_RDWR | O_CREAT | O_TRUNC, 0600);
  *same = -1;
}
void closed_case(int* in, int* out, int* same) {
  *in = open("/dev/null", O_RDONLY);
  *out = -1;
  *same = -1;
}

const StdioCase kStdioCases[] = {
    {"a socket on 0 and 1", socket_case, "socket: ", "socket: ", true, true},
    {"a pipe on 1", pipe_case, "pipe: ", "absent: not a socket", true, true},
    {"a pty slave on 0 and 1, the other open by its path", pty_case, "inherited tty: ", "absent: not a socket", true,
     true},
    {"a pty slave on 1 only", pty_output_only_case, "absent: standard input is not the same tty",
     "absent: not a socket", false, true},
    {"a regular file", file_case, "absent: not a tty, socket, pipe or FIFO", "absent: not a socket", false, false},
    {"standard output closed", closed_case, "absent: Bad file descriptor", "absent: Bad file descriptor", false, false},
};

TEST(ComSettingStdio, StandardOutputIsJudgedAsADescriptorIs) {
  TempDir dir;
  for (const StdioCase& c : kStdioCases) {
    SCOPED_TRACE(c.what);
    ChildEnd end = run_in_child([&c](int report) {
      int in = -1, out = -1, same = -1;
      c.make(&in, &out, &same);
      if (same >= 0 && same < 3) same = fcntl(same, F_DUPFD, 10);
      dup2(in, 0);
      if (out >= 0) dup2(out, 1);
      if (out < 0) close(1);
      std::string got;
      for (const char* value : {"stdio", "telnet:stdio"}) {
        com::Setting s = com::classify(2, value);
        got += std::string(line_name(s.line)) + ": " + s.reason + "|" + kind_name(s.kind) + "|" +
               (s.telnet ? "telnet" : "raw") + "|" + std::to_string(s.fd) + "|" +
               (com::is_standard_output(s) ? "output" : "apart") + "\n";
      }
      std::string by_other = same < 0 ? "none" : "fd:" + std::to_string(same);
      com::Setting other = com::classify(2, by_other.c_str());
      got += std::string(same >= 0 && com::is_standard_output(other) ? "same" : "other") + "\n";
      put_report(report, got);
    });
    ASSERT_EQ(exit_status(end.status), 0);
    std::string moves = c.console_moves ? "output" : "apart";
    EXPECT_EQ(end.report, c.as_stdio + "|stdio|raw|1|" + moves + "\n" + c.as_telnet + "|stdio|telnet|1|" +
                              (c.as_telnet.rfind("absent", 0) == 0 ? "apart" : moves) + "\n" +
                              (c.same_by_number ? "same" : "other") + "\n");
  }
}

// Another line is never standard output's, and fd:N to N below 3 stays refused.
TEST_F(Descriptors, AnotherLineIsNotStandardOutput) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  keep(pair[0]);
  keep(pair[1]);
  EXPECT_FALSE(com::is_standard_output(com::classify(1, ("fd:" + std::to_string(pair[0])).c_str())));
  EXPECT_FALSE(com::is_standard_output(com::classify(1, "none")));
  EXPECT_FALSE(com::is_standard_output(com::classify(1, "fd:1")));
}

// A path is a tty by stat: a character device, read and write allowed. Whether
// it really is a tty shows only when it is opened, at the port's first access.
TEST(ComSettingPath, APathMustNameACharacterDevice) {
  TempDir dir;
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  char pts[128];
  ASSERT_EQ(ptsname_r(master, pts, sizeof pts), 0);
  dir.put("file", "x");
  std::filesystem::create_directory(dir.path / "subdir");
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  std::filesystem::create_symlink(pts, dir.path / "com");
  std::filesystem::create_symlink("missing", dir.path / "dangling");

  const TextCase cases[] = {
      {pts, {Kind::kPath, Line::kTtyPath, ""}},
      {"com", {Kind::kPath, Line::kTtyPath, ""}},  // relative, through a symlink
      {"/dev/null", {Kind::kPath, Line::kTtyPath, ""}},
      {"dangling", {Kind::kPath, Line::kAbsent, "No such file or directory"}},
      {"file", {Kind::kPath, Line::kAbsent, "a regular file, not a tty"}},
      {"file/tty", {Kind::kPath, Line::kAbsent, "Not a directory"}},
      {"subdir", {Kind::kPath, Line::kAbsent, "a directory, not a tty"}},
      {"fifo", {Kind::kPath, Line::kAbsent, "a FIFO, not a tty"}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.value);
    com::Setting s = com::classify(2, c.value);
    expect_setting(s, c.want);
    EXPECT_EQ(s.path, c.value);
    EXPECT_EQ(s.fd, -1);
  }

  // Root may read and write any tty; anyone else is told when they may not.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(pts, 0), 0);
    expect_setting(com::classify(2, pts), {Kind::kPath, Line::kAbsent, "Permission denied"});
  }
  close(master);
  close(slave);
}

}  // namespace
