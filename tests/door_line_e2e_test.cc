// Where torvanek's port goes when its TORVANEK_COMn is left unset, end to end:
// the connection a DOOR32.SYS names (a telnet handle, the door's standard
// I/O, a socket that a BBS calls local), a socket on standard output, and
// else /dev/ttyS(n-1). Every case runs in a private mount namespace whose
// /dev/ttyS(n-1) is a pseudo-terminal, so that a port left to its default can
// be seen to reach it; the test skips itself where the namespace cannot be
// made. Each row says where the greeting and the notice reach the caller,
// where the console goes (which torvanek --console, asked as the run was,
// answers, printing nothing), and the line on standard error or none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "testing/caller_lines.h"
#include "testing/child.h"
#include "testing/private_dev.h"
#include "testing/texts.h"
#include "testing/tmpdir.h"
#include "tests/e2e.h"

namespace {

const std::string kNotice = "\r\nBusy!\r\n\r\n";
// What the caller and the console each get: the greeting, then the notice.
const std::string kShown = texts::kTorvanekGreeting + kNotice;

// Where the greeting and the notice reach the caller.
enum class To : uint8_t { kStandardOutput, kHandle, kTtyS, kNowhere };
// The door's standard input and output: a pipe (standard input /dev/null),
// a pseudo-terminal, a connected socket, or /dev/null (the console lost).
enum class Out : uint8_t { kPipe, kPty, kSocket, kNull };
// What the door is handed at the row's descriptor.
enum class Handed : uint8_t { kNothing, kConnected, kListening, kPipeEnd };
// Where console lines go.
enum class Console : uint8_t { kOut, kErr };

// A DOOR32.SYS for Joe with these lines 1 and 2, LF line ends.
std::string door32(const std::string& line1, const std::string& line2) {
  return line1 + "\n" + line2 + "\n38400\nExample BBS\n1\nJoe\n\n100\n60\n0\n1\n";
}

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(FIXTURES_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Row {
  std::string what;
  std::string door_file;  // DOOR32.SYS's bytes; empty: none, SFDOORS.DAT is read
  Out out;
  Handed handed;
  int at;               // the descriptor the door is handed
  const char* setting;  // the port's own TORVANEK_COMn; null: unset
  bool names_port;      // TORVANEK.CFG line 1 names the port; else 0
  To to;
  Console console;
  std::string reason;  // the standard-error line less "torvanek: " and " (COMn is absent)"; empty: none
};

// What one run left at each end; and torvanek --console asked as it was run:
// its status, and all it printed or sent anywhere.
struct Seen {
  std::string tty, handle, out, err;
  int status = -1;
  int console_answer = -1;
  std::string console_said;
};

// Joe, who plays in game TWO, enters game one: the notice is shown. NIGHTOWL
// (of the WWIV fixture) plays there too.
void put_bbs(const TempDir& dir, bool names_port, int port) {
  put_files(dir,
            {
                {"TORVANEK.CFG", std::to_string(names_port ? port : 0) + "\r\nNOTICE\r\nGAMES/ONE\r\nGAMES/TWO\r\n"},
                {"SFDOORS.DAT", "1\r\nJoe\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nFALSE\r\n"},
                {"NOTICE.BBS", "Busy!\r\n"},
                {"GAMES/ONE/USER.SR", "ANN" + std::string(509, ' ')},
                {"GAMES/TWO/USER.SR", "JOE" + std::string(509, ' ') + "NIGHTOWL" + std::string(504, ' ')},
            });
}

// One row's run, in the namespace: tty_master is the far end of
// /dev/ttyS(port-1).
Seen run_row(const Row& row, const TempDir& dir, int port, int tty_master) {
  KeptFds kept;
  put_bbs(dir, row.names_port, port);
  Start start;
  const std::string variable = "TORVANEK_COM" + std::to_string(port);
  if (row.setting != nullptr)
    start.env.emplace_back(variable, row.setting);
  else
    start.unset.push_back(variable);
  if (!row.door_file.empty()) {
    dir.put("DOOR32.SYS", row.door_file);
    start.env.emplace_back("TORVANEK_DOOR_FILE", "DOOR32.SYS");
  }
  int handle_peer = -1, out_peer = -1;
  int ends[2];
  if (row.handed == Handed::kConnected && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
    kept.keep(ends[0]);
    handle_peer = kept.keep(ends[1]);
    start.fds.emplace_back(ends[0], row.at);
  } else if (row.handed == Handed::kListening) {
    const std::string path = (dir.path / "listening").string();
    unlink(path.c_str());
    start.fds.emplace_back(kept.keep(unix_socket_at(path, true)), row.at);
  } else if (row.handed == Handed::kPipeEnd && pipe2(ends, O_CLOEXEC) == 0) {
    kept.keep(ends[0]);
    start.fds.emplace_back(kept.keep(ends[1]), row.at);
  }
  if (row.out == Out::kSocket && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
    kept.keep(ends[0]);
    out_peer = kept.keep(ends[1]);
    start.fds.insert(start.fds.end(), {{ends[0], 0}, {ends[0], 1}});
  }
  if (row.out == Out::kNull) start.fds.emplace_back(kept.keep(open("/dev/null", O_WRONLY | O_CLOEXEC)), 1);
  int master = -1, slave = -1;
  if (row.out == Out::kPty) {
    termios raw{};
    cfmakeraw(&raw);
    cfsetspeed(&raw, B38400);
    if (openpty(&master, &slave, nullptr, &raw, nullptr) == 0) {
      out_peer = kept.keep(master);
      kept.keep(slave);
      start.fds.insert(start.fds.end(), {{slave, 0}, {slave, 1}});
    }
  }
  const Outcome o = run_program(TORVANEK_PATH, {"1"}, dir.path.string(), start);
  Seen seen;
  seen.tty = read_available(tty_master);
  if (handle_peer >= 0) seen.handle = read_available(handle_peer);
  seen.out = out_peer >= 0 ? read_available(out_peer) : o.out;
  seen.err = o.err;
  seen.status = o.status;
  const Outcome asked = run_program(TORVANEK_PATH, {"--console"}, dir.path.string(), start);
  seen.console_answer = asked.status;
  seen.console_said = asked.out + asked.err + read_available(tty_master);
  if (handle_peer >= 0) seen.console_said += read_available(handle_peer);
  if (out_peer >= 0) seen.console_said += read_available(out_peer);
  return seen;
}

// The rows run in a child in its own mount namespace, /dev/ttyS(port-1) a
// pseudo-terminal there; each row's ends come back on the report.
std::vector<Seen> run_rows(const std::vector<Row>& rows, int port, std::string* skipped) {
  TempDir dir;
  ChildEnd child = run_in_child([&](int report) {
    std::string why = enter_private_dev_with_ptys();
    if (!why.empty()) return put_report(report, "skip " + why);
    int master = -1, slave = -1;
    termios bbs = bbs_termios();
    if (openpty(&master, &slave, nullptr, &bbs, nullptr) != 0) return put_report(report, "skip openpty failed");
    const std::string target = "/dev/ttyS" + std::to_string(port - 1);
    close(open(target.c_str(), O_CREAT | O_WRONLY, 0600));
    const std::string slave_link = "/proc/self/fd/" + std::to_string(slave);
    if (mount(slave_link.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return put_report(report, std::string("skip bind mount: ") + strerror(errno));
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);
    put_report(report, "ran ");
    for (const Row& row : rows) {
      const Seen seen = run_row(row, dir, port, master);
      for (const std::string* s : {&seen.tty, &seen.handle, &seen.out, &seen.err}) put_string(report, *s);
      put_string(report, std::to_string(seen.status));
      put_string(report, std::to_string(seen.console_answer));
      put_string(report, seen.console_said);
    }
  });
  *skipped = child.skipped;
  std::vector<Seen> seen;
  std::string_view report = child.report;
  if (!skipped->empty() || report.substr(0, 4) != "ran ") return seen;
  report.remove_prefix(4);
  while (!report.empty()) {
    Seen s;
    for (std::string* part : {&s.tty, &s.handle, &s.out, &s.err}) *part = take_string(&report);
    const std::string status = take_string(&report);
    s.status = status.empty() ? -1 : std::stoi(status);
    const std::string answer = take_string(&report);
    s.console_answer = answer.empty() ? -1 : std::stoi(answer);
    s.console_said = take_string(&report);
    seen.push_back(s);
  }
  return seen;
}

// What a row's run must leave at each end.
Seen expected(const Row& row, int port) {
  Seen want;
  const std::string& caller = row.to == To::kNowhere ? "" : kShown;
  if (row.to == To::kTtyS) want.tty = caller;
  if (row.to == To::kHandle) want.handle = caller;
  if (row.to == To::kStandardOutput) want.out = caller;
  if (!row.reason.empty()) want.err = "torvanek: " + row.reason + " (COM" + std::to_string(port) + " is absent)\n";
  if (row.out != Out::kNull || row.console == Console::kErr)
    (row.console == Console::kOut ? want.out : want.err) += kShown;
  want.status = 50;
  want.console_answer = row.console == Console::kErr ? 1 : 0;
  return want;
}

void run_table(const std::vector<Row>& rows) {
  const std::vector<int> ports = free_com_ports();
  if (ports.empty()) GTEST_SKIP() << "every COM port's device exists on this host";
  const int port = ports[0];
  std::string skipped;
  const std::vector<Seen> seen = run_rows(rows, port, &skipped);
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  ASSERT_EQ(seen.size(), rows.size());
  for (size_t k = 0; k < rows.size(); k++) {
    constexpr const char* kOuts[] = {"a pipe", "a tty", "a socket", "/dev/null"};
    SCOPED_TRACE(rows[k].what + ", standard output " + kOuts[static_cast<int>(rows[k].out)]);
    const Seen want = expected(rows[k], port);
    EXPECT_EQ(visible(seen[k].tty), visible(want.tty)) << "/dev/ttyS" << port - 1;
    EXPECT_EQ(visible(seen[k].handle), visible(want.handle)) << "the handed socket";
    EXPECT_EQ(visible(seen[k].out), visible(want.out)) << "standard output";
    EXPECT_EQ(visible(seen[k].err), visible(want.err)) << "standard error";
    EXPECT_EQ(seen[k].status, want.status);
    EXPECT_EQ(seen[k].console_answer, want.console_answer) << "torvanek --console";
    EXPECT_EQ(visible(seen[k].console_said), "") << "torvanek --console";
  }
}

const std::string kBadHandle = "TORVANEK_DOOR_FILE=DOOR32.SYS line 2 ";

// DOOR32.SYS line 1 2 (telnet): line 2 exactly -1, 0, 1 or 2 is the door's
// standard I/O, as TORVANEK_COMn=stdio (the console off it); any other line
// 2 is a handle, judged as telnet:N, one that cannot be used making the port
// absent with its reason. Line 1 0 or 1 with such a line 2 names no
// connection: the port goes where it would without the file. An explicit
// setting wins. On a pseudo-terminal and on a socket.
TEST(DoorLine, Door32HandleRule) {
  std::vector<Row> rows;
  for (Out out : {Out::kPty, Out::kSocket}) {
    const bool pty = out == Out::kPty;
    // Where a port without a door file's line goes on this standard output,
    // and where the console goes: an unset port on a socket counts as stdio.
    const To by_default = pty ? To::kTtyS : To::kStandardOutput;
    const Console console = pty ? Console::kOut : Console::kErr;
    for (const char* handle : {"-1", "0", "1", "2"})
      rows.push_back({handle, door32("2", handle), out, Handed::kNothing, 0, nullptr, true, To::kStandardOutput,
                      Console::kErr, ""});
    rows.push_back({"3 open", door32("2", "3"), out, Handed::kConnected, 3, nullptr, true, To::kHandle, console, ""});
    rows.push_back({"3 not open", door32("2", "3"), out, Handed::kNothing, 0, nullptr, true, To::kNowhere, console,
                    kBadHandle + "\"3\": Bad file descriptor"});
    rows.push_back({"abc", door32("2", "abc"), out, Handed::kNothing, 0, nullptr, true, To::kNowhere, console,
                    kBadHandle + "\"abc\": not a descriptor number"});
    for (const char* line1 : {"0", "1"}) {
      for (const char* handle : {"-1", "1"})
        rows.push_back({std::string("line 1 ") + line1 + ", " + handle, door32(line1, handle), out, Handed::kNothing, 0,
                        nullptr, true, by_default, console, ""});
      rows.push_back({std::string("line 1 ") + line1 + ", 3 not open", door32(line1, "3"), out, Handed::kNothing, 0,
                      nullptr, true, by_default, console, ""});
    }
    rows.push_back(
        {"serial, 3 open", door32("1", "3"), out, Handed::kConnected, 3, nullptr, true, by_default, console, ""});
    // The door file's standard I/O keeps the console off standard output
    // whichever port takes it.
    rows.push_back(
        {"explicit none", door32("2", "-1"), out, Handed::kNothing, 0, "none", true, To::kNowhere, Console::kErr, ""});
    rows.push_back(
        {"explicit fd:5", door32("2", "-1"), out, Handed::kConnected, 5, "fd:5", true, To::kHandle, Console::kErr, ""});
    rows.push_back({"explicit fd:5 over a handle", door32("2", "3"), out, Handed::kConnected, 5, "fd:5", true,
                    To::kHandle, Console::kOut, ""});
  }
  run_table(rows);
}

// DOOR32.SYS line 1 0 (local) whose line 2 is an open, connected stream
// socket of 3 or more: the caller's, as WWIV hands it over, taken as a line 1
// of 2 takes it. Anything else on line 2 names no connection, without a word;
// line 1 1 never does; an explicit setting wins. Standard output a pipe, as
// WWIV's socket mode leaves it (standard input /dev/null).
TEST(DoorLine, LocalSocketRule) {
  const std::string wwiv = fixture("wwiv/door32.sys");
  auto row = [](const char* what, std::string file, Handed handed, int at, To to, std::string reason = "",
                const char* setting = nullptr) {
    return Row{what,
               std::move(file),
               Out::kPipe,
               handed,
               at,
               setting,
               true,
               to,
               to == To::kStandardOutput ? Console::kErr : Console::kOut,
               std::move(reason)};
  };
  std::vector<Row> rows = {
      row("local, a connected socket", door32("0", "4"), Handed::kConnected, 4, To::kHandle),
      row("local, a listening socket", door32("0", "4"), Handed::kListening, 4, To::kTtyS),
      row("local, a pipe", door32("0", "4"), Handed::kPipeEnd, 4, To::kTtyS),
      row("local, a closed descriptor", door32("0", "4"), Handed::kNothing, 0, To::kTtyS),
      row("local, 2", door32("0", "2"), Handed::kNothing, 0, To::kTtyS),
      row("local, -1", door32("0", "-1"), Handed::kNothing, 0, To::kTtyS),
      row("local, 04", door32("0", "04"), Handed::kConnected, 4, To::kHandle),
      row("local, a sign", door32("0", "+4"), Handed::kConnected, 4, To::kTtyS),
      row("local, explicit none", door32("0", "4"), Handed::kConnected, 4, To::kNowhere, "", "none"),
      row("local, explicit empty", door32("0", "4"), Handed::kConnected, 4, To::kHandle, "", ""),
      row("serial, a connected socket", door32("1", "4"), Handed::kConnected, 4, To::kTtyS),
      row("telnet, a connected socket", door32("2", "4"), Handed::kConnected, 4, To::kHandle),
      row("telnet, a listening socket", door32("2", "4"), Handed::kListening, 4, To::kNowhere,
          kBadHandle + "\"4\": a listening socket"),
      row("telnet, a pipe", door32("2", "4"), Handed::kPipeEnd, 4, To::kNowhere, kBadHandle + "\"4\": not a socket"),
      row("telnet, a closed descriptor", door32("2", "4"), Handed::kNothing, 0, To::kNowhere,
          kBadHandle + "\"4\": Bad file descriptor"),
      // Standard I/O on a pipe is that pipe, as stdio is.
      row("telnet, 2", door32("2", "2"), Handed::kNothing, 0, To::kStandardOutput),
      row("telnet, -1", door32("2", "-1"), Handed::kNothing, 0, To::kStandardOutput),
      row("WWIV's door32.sys, its socket handed over", wwiv, Handed::kConnected, 4, To::kHandle),
      // The door's standard I/O that cannot be used tells why, as stdio does.
      Row{"telnet, -1, no line on standard output", door32("2", "-1"), Out::kNull, Handed::kNothing, 0, nullptr, true,
          To::kNowhere, Console::kOut, kBadHandle + "\"-1\" (standard I/O): not a tty, socket, pipe or FIFO"},
      row("WWIV's door32.sys, no socket", wwiv, Handed::kNothing, 0, To::kTtyS),
  };
  ASSERT_EQ(wwiv.substr(0, 4), "0\n4\n") << "the fixture: line 1 0, line 2 4";
  run_table(rows);
}

// No DOOR32.SYS connection: a port left unset takes stdio when standard
// output is a connected socket, and the console goes off it whatever line 1
// names (so with line 1 0 the caller sees nothing); a pipe or a tty keeps
// /dev/ttyS(n-1) and the console on standard output.
TEST(DoorLine, UnsetPortOnStandardOutput) {
  std::vector<Row> rows;
  for (bool names_port : {true, false}) {
    rows.push_back({"a socket", "", Out::kSocket, Handed::kNothing, 0, nullptr, names_port,
                    names_port ? To::kStandardOutput : To::kNowhere, Console::kErr, ""});
    rows.push_back({"a pipe", "", Out::kPipe, Handed::kNothing, 0, nullptr, names_port,
                    names_port ? To::kTtyS : To::kNowhere, Console::kOut, ""});
    rows.push_back({"a tty", "", Out::kPty, Handed::kNothing, 0, nullptr, names_port,
                    names_port ? To::kTtyS : To::kNowhere, Console::kOut, ""});
    rows.push_back({"a socket, the port empty", "", Out::kSocket, Handed::kNothing, 0, "", names_port,
                    names_port ? To::kStandardOutput : To::kNowhere, Console::kErr, ""});
    rows.push_back({"a socket, the port none", "", Out::kSocket, Handed::kNothing, 0, "none", names_port, To::kNowhere,
                    Console::kOut, ""});
  }
  run_table(rows);
}

}  // namespace
