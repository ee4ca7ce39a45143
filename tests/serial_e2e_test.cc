// torvanek on a caller's serial line, end to end. In a private mount namespace
// a pseudo-terminal stands where the limiter's COM port lives (/dev/ttyS<n>),
// set up as a BBS would leave it: 19200 bps, cooked, HUPCL on. The port's
// TORVANEK_COMn is unset or empty (the default), every other port's is none.
// The test skips itself where the namespace cannot be made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/pc/ibm_pc.h"
#include "testing/caller_lines.h"
#include "testing/child.h"
#include "testing/private_dev.h"
#include "testing/texts.h"
#include "tests/e2e.h"

namespace {

const std::string kGreeting = texts::kTorvanekGreeting;
const std::string kNotice = "\r\nBusy!\r\n\r\n";

struct SerialRun {
  std::string skipped;  // why the run could not be made, if it could not
  std::string console;
  std::string err;   // standard error: nothing for the default port
  std::string line;  // what reached the caller
  int status = -1;
  std::string termios_change;  // termios fields that differ after the run, HUPCL aside
  bool hupcl_after = true;
};

// How the port under test is left to its default.
enum class Default { kUnset, kEmpty };

// The namespace side of the run, in a child of the test: returns through the pipe.
// bare_dev: no /dev/null beside the tty, and the limiter starts with standard
// output closed.
void run_in_namespace(int port, const std::string& dir, bool stall_and_kill, Default setting, bool bare_dev,
                      int report) {
  SerialRun run;
  auto finish = [&](const std::string& why) {
    put_string(report, why);
    put_string(report, run.console);
    put_string(report, run.err);
    put_string(report, run.line);
    put_string(report, std::to_string(run.status));
    put_string(report, run.termios_change);
    put_string(report, run.hupcl_after ? "1" : "0");
    _exit(0);
  };
  if (unshare(CLONE_NEWNS) != 0) finish(no_namespace_reason(errno));
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) finish("private mount failed");

  int master = -1, slave = -1;
  termios bbs = bbs_termios();
  if (openpty(&master, &slave, nullptr, &bbs, nullptr) != 0) finish("openpty failed");
  termios before{};
  tcgetattr(slave, &before);

  std::string target = "/dev/ttyS" + std::to_string(port - 1);
  if (mount("tmpfs", "/dev", "tmpfs", 0, "mode=755") != 0) finish("tmpfs on /dev failed");
  if (!bare_dev && mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0) finish("mknod /dev/null failed");
  int mark = open(target.c_str(), O_CREAT | O_WRONLY, 0600);
  close(mark);
  std::string slave_link = "/proc/self/fd/" + std::to_string(slave);
  if (mount(slave_link.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) finish("bind mount failed");

  if (stall_and_kill) {
    // Output suspended, as when the caller's modem has stopped taking data:
    // nothing more can be sent on the line.
    tcflow(slave, TCOOFF);
  }

  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) finish("pipe failed");
  pid_t child = fork();
  if (child == 0) {
    dup2(open("/dev/null", O_RDONLY), 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (bare_dev) close(1);
    close(out[0]);
    close(err[0]);
    close(master);
    close(slave);
    for (int n = ibm_pc::kFirstCom; n <= ibm_pc::kLastCom; n++) {
      std::string name = "TORVANEK_COM" + std::to_string(n);
      if (n != port)
        setenv(name.c_str(), "none", 1);
      else if (setting == Default::kEmpty)
        setenv(name.c_str(), "", 1);
      else
        unsetenv(name.c_str());
    }
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(TORVANEK_PATH, TORVANEK_PATH, "1", nullptr);
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  if (stall_and_kill) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(child, SIGTERM);
  }
  // Read both sides until the limiter ends, so neither side stalls it.
  char chunk[4096];
  bool out_open = true;
  int status = 0;
  for (;;) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {master, POLLIN, 0}};
    poll(fds, out_open ? 2 : 1, 50);
    if (out_open) {
      ssize_t n = read(out[0], chunk, sizeof chunk);
      if (n > 0) run.console.append(chunk, static_cast<size_t>(n));
      if (n == 0) out_open = false;
    }
    if (!stall_and_kill) {
      ssize_t m = read(master, chunk, sizeof chunk);
      if (m > 0) run.line.append(chunk, static_cast<size_t>(m));
    }
    if (!out_open && waitpid(child, &status, WNOHANG) == child) break;
  }
  if (!stall_and_kill) {
    ssize_t m;
    while ((m = read(master, chunk, sizeof chunk)) > 0) run.line.append(chunk, static_cast<size_t>(m));
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ssize_t e;
  while ((e = read(err[0], chunk, sizeof chunk)) > 0) run.err.append(chunk, static_cast<size_t>(e));
  termios after{};
  tcgetattr(slave, &after);
  run.termios_change = termios_differences(before, after, HUPCL);
  run.hupcl_after = (after.c_cflag & HUPCL) != 0;
  finish("");
}

SerialRun run_on_line(const TempDir& dir, bool stall_and_kill, bool door_file = true, Default setting = Default::kUnset,
                      bool bare_dev = false) {
  SerialRun run;
  // A port without a device of its own, so that a mount that failed could
  // never lead the limiter to a real serial device.
  std::vector<int> ports = free_com_ports();
  if (ports.empty()) {
    run.skipped = "every COM port's device exists on this host";
    return run;
  }
  int port = ports[0];
  std::vector<File> files = {
      {"TORVANEK.CFG", "" + std::to_string(port) + "\r\nNOTICE\r\nGAMES/ONE\r\nGAMES/GONE\r\nGAMES/TWO\r\n"},
      {"SFDOORS.DAT", "1\r\nJoe\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nFALSE\r\n"},
      {"NOTICE.BBS", "Busy!\r\n"},
      {"GAMES/TWO/USER.SR", "JOE" + std::string(509, ' ')},
  };
  if (!door_file) files.erase(files.begin() + 1);
  put_files(dir, files);
  ChildEnd child =
      run_in_child([&](int report) { run_in_namespace(port, dir.path, stall_and_kill, setting, bare_dev, report); });
  std::string_view report = child.report;
  run.skipped = take_string(&report);
  run.console = take_string(&report);
  run.err = take_string(&report);
  run.line = take_string(&report);
  run.status = static_cast<int>(std::strtol(take_string(&report).c_str(), nullptr, 10));
  run.termios_change = take_string(&report);
  run.hupcl_after = take_string(&report) == "1";
  return run;
}

// The setting unset, or empty, which is no setting: the port is
// /dev/ttyS(n-1) as before.
TEST(SerialLine, GreetingAndNoticeReachTheCallerAndTheLineIsGivenBack) {
  for (Default setting : {Default::kUnset, Default::kEmpty}) {
    SCOPED_TRACE(setting == Default::kUnset ? "setting unset" : "setting empty");
    TempDir dir;
    SerialRun run = run_on_line(dir, false, true, setting);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    EXPECT_EQ(visible(run.line), visible(kGreeting + kNotice));
    // The scan's error line stays on the console.
    EXPECT_EQ(visible(run.console), visible(kGreeting + texts::error_reading("GAMES/GONE\\USER.SR") + kNotice));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 50);
    EXPECT_EQ(run.termios_change, "");
    EXPECT_FALSE(run.hupcl_after);
  }
}

// The driver's own messages never reach the caller, even with the line open.
TEST(SerialLine, AnErrorMessageStaysOnTheConsole) {
  TempDir dir;
  SerialRun run = run_on_line(dir, false, false);
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  EXPECT_EQ(visible(run.line), visible(kGreeting));
  EXPECT_EQ(visible(run.console), visible(kGreeting + texts::error_reading("SFDOORS.DAT")));
  EXPECT_EQ(run.status, 50);
  EXPECT_EQ(run.termios_change, "");
}

// Standard output closed and no /dev/null to put there: the console lines,
// the scan's error line among them, must not go to the caller's tty, the
// first file the limiter opens.
TEST(SerialLine, WithOutputClosedAndNoDevNullOnlyTheCallersLinesReachTheLine) {
  TempDir dir;
  SerialRun run = run_on_line(dir, false, true, Default::kUnset, true);
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  EXPECT_EQ(visible(run.line), visible(kGreeting + kNotice));
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(run.status, 50);
  EXPECT_EQ(run.termios_change, "");
}

TEST(SerialLine, KilledWhileTheLineStallsGivesTheLineBack) {
  TempDir dir;
  SerialRun run = run_on_line(dir, true);
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  EXPECT_EQ(run.status, 128 + SIGTERM);
  // The texts for the caller are gathered while the line stalls, so the run
  // has shown every line when it is killed, while its line drains at the end.
  EXPECT_EQ(visible(run.console), visible(kGreeting + texts::error_reading("GAMES/GONE\\USER.SR") + kNotice));
  EXPECT_EQ(run.termios_change, "");
  EXPECT_FALSE(run.hupcl_after);
}

}  // namespace
