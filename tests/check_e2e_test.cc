// --check end to end, on the built programs: it is asked for only by the
// first word of the command-line string; its report is standard output
// alone, every line ok:, note: or fix:, its status 1 exactly when a fix: was
// printed; the example BBS checks clean; it agrees with normal runs on the
// same files, its verdict and the string space's limits included; and it
// opens no tty or device, whatever the files and settings lead to, and
// changes no file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/bbs.h"
#include "testing/caller_lines.h"
#include "testing/case_name.h"
#include "testing/child.h"
#include "testing/private_dev.h"
#include "testing/snapshot.h"
#include "testing/texts.h"
#include "tests/e2e.h"

namespace {

using bbs::lines;
using bbs::records;

const std::string kConfig = lines({"0", "NOTICE", "GAMES/ONE", "GAMES/TWO", "GAMES/THREE"});

std::vector<File> bbs_files(const std::string& name = "Joe") {
  return {{"TORVANEK.CFG", kConfig},
          {"SFDOORS.DAT", bbs::door_file({{2, name}, {5, "38400"}, {6, "2"}, {7, "45"}, {10, "TRUE"}}, 22)},
          {"GAMES/ONE/USER.SR", records({"Ann", "Bob"})},
          {"GAMES/TWO/USER.SR", records({"Cy", "JOE"})},
          {"GAMES/THREE/USER.SR", records({"Dee"})},
          {"NOTICE.BBS", lines({"Plain"})},
          {"NOTICE.CLR", lines({"Colour"})}};
}

// The report's lines: each must end with CR LF and begin with its finding.
struct Report {
  std::vector<std::string> lines;
  bool fix = false;
  std::string problems;  // lines that are not findings
};

Report read_report(const std::string& out) {
  Report r;
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find("\r\n", at);
    if (end == std::string::npos) {
      r.problems += "no CR LF after: " + out.substr(at) + "\n";
      break;
    }
    std::string line = out.substr(at, end - at);
    if (line.rfind("ok: ", 0) != 0 && line.rfind("note: ", 0) != 0 && line.rfind("fix: ", 0) != 0)
      r.problems += "not a finding: " + line + "\n";
    r.fix = r.fix || line.rfind("fix: ", 0) == 0;
    r.lines.push_back(line);
    at = end + 2;
  }
  return r;
}

bool has_line(const Report& r, const std::string& line) {
  for (const std::string& l : r.lines)
    if (l == line) return true;
  return false;
}

// A check's outcome as a whole: findings only, on standard output only, and
// the status that its fix: lines give.
void expect_report(const Outcome& outcome, const Report& report) {
  EXPECT_EQ(report.problems, "") << outcome.out;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, report.fix ? 1 : 0) << outcome.out;
}

struct Asking {
  const char* what;
  std::string program;
  std::vector<std::string> args;
  bool check;  // the dry run; otherwise a normal run, with its own status
  int status;
};
void PrintTo(const Asking& c, std::ostream* out) { *out << c.what; }

const Asking kAsking[] = {
    {"torvanek --check", TORVANEK_PATH, {"--check", "1"}, true, 0},
    {"torvanek --check in one argument", TORVANEK_PATH, {"--check 1"}, true, 0},
    {"torvanek --check after blanks and a tab", TORVANEK_PATH, {" \t--check\t1"}, true, 0},
    {"torvanek --check alone", TORVANEK_PATH, {"--check"}, true, 0},
    {"torvanek --check cut at CR", TORVANEK_PATH, {"--check\r", "9"}, true, 0},
    {"torvanek --check glued to a number runs", TORVANEK_PATH, {"--check1"}, false, 50},
    {"torvanek --check after the number runs", TORVANEK_PATH, {"2", "--check"}, false, 0},
    {"torvanek --CHECK runs", TORVANEK_PATH, {"--CHECK", "1"}, false, 50},
    {"torvanek --players", TORVANEK_PATH, {"--players"}, true, 0},
    {"torvanek --players for one game", TORVANEK_PATH, {"--players", "2"}, true, 0},
    {"torvanek --players glued to a number runs", TORVANEK_PATH, {"--players2"}, false, 50},
    {"torvanek --players after the number runs", TORVANEK_PATH, {"1", "--players"}, false, 50},
    {"veskar --check", VESKAR_PATH, {"--check", "/T"}, true, 0},
    {"veskar --check alone", VESKAR_PATH, {"--check"}, true, 0},
    {"veskar --check with a word after it runs", VESKAR_PATH, {"--checks"}, false, 0},
    {"veskar --check after a switch runs", VESKAR_PATH, {"/T", "--check"}, false, 0},
};

class AskedFor : public ::testing::TestWithParam<Asking> {};

// The first word alone asks for the dry run; any other command line is a
// normal run as before, which writes the drop file.
TEST_P(AskedFor, ByTheFirstWordOnly) {
  const Asking& c = GetParam();
  TempDir dir;
  put_files(dir, bbs_files());
  Outcome outcome = run_program(c.program, c.args, dir.path);
  EXPECT_EQ(outcome.status, c.status) << outcome.out;
  Report report = read_report(outcome.out);
  if (c.check) {
    expect_report(outcome, report);
    EXPECT_FALSE(dir.has("DOORFILE.SR"));
  } else {
    EXPECT_NE(report.problems, "") << "a normal run prints no findings";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AskedFor, ::testing::ValuesIn(kAsking), NameFromWhat());

// Each check begins by saying where it looks and as whom, and that the
// settings it reads are this shell's.
TEST(CheckReport, BeginsWithWhereAndAsWhom) {
  TempDir dir;
  put_files(dir, bbs_files());
  for (const char* program : {TORVANEK_PATH, VESKAR_PATH}) {
    SCOPED_TRACE(program);
    Report report = read_report(run_program(program, {"--check"}, dir.path).out);
    ASSERT_FALSE(report.lines.empty());
    EXPECT_EQ(report.lines[0], "ok: checking " + std::filesystem::canonical(dir.path).string() + " as user ID " +
                                   std::to_string(geteuid()) +
                                   "; the environment (TORVANEK_COM1 to TORVANEK_COM4, TORVANEK_DOOR_FILE, "
                                   "TORVANEK_CALLER_NAME) is this shell's, the door script's may differ");
  }
}

// The example BBS as shipped: torvanek --check 1 and veskar --check in a
// game directory find nothing to mend, and change nothing.
TEST(CheckExample, TheExampleBbsIsClean) {
  TempDir dir;
  std::filesystem::copy(EXAMPLES_DIR, dir.path / "bbs", std::filesystem::copy_options::recursive);
  const std::filesystem::path bbs = dir.path / "bbs";
  std::filesystem::copy(bbs / "callers/newcomer/SFDOORS.DAT", bbs / "games/one/SFDOORS.DAT");
  age_tree(bbs, 1000000000);
  const Snapshot before = snapshot(bbs);
  for (std::string game : {"1", "2", "3"}) {
    Outcome outcome = run_program(TORVANEK_PATH, {"--check", game}, bbs);
    Report report = read_report(outcome.out);
    expect_report(outcome, report);
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_TRUE(has_line(report, "ok: game number \"" + game + "\": game " + game + " of 3, line " +
                                     std::to_string(std::stoi(game) + 2)))
        << outcome.out;
  }
  Outcome veskar = run_program(VESKAR_PATH, {"--check"}, bbs / "games/one");
  expect_report(veskar, read_report(veskar.out));
  EXPECT_EQ(veskar.status, 0) << veskar.out;
  EXPECT_TRUE(has_line(read_report(veskar.out), "ok: DOORFILE.SR line 1 \"ADA NEWCOMB\": the caller's name"));
  EXPECT_EQ(changes(before, snapshot(bbs)), "");
}

// A verdict, and the exit status of a normal run on the same files.
struct Verdict {
  const char* what;
  std::string name;
  std::string game;
  std::string verdict;  // after "verdict for game N: "
  int normal_status;
};
void PrintTo(const Verdict& c, std::ostream* out) { *out << c.what; }

const Verdict kVerdicts[] = {
    {"found in another game", "joe", "1",
     "would be refused: found in game 2, record 1 (GAMES/TWO\\USER.SR at byte 512)", 50},
    {"found only in this game", "JOE", "2", "would be let in: the caller's name is in no other game's player file", 0},
    {"the first game with the name", "Ann", "3",
     "would be refused: found in game 1, record 0 (GAMES/ONE\\USER.SR at byte 0)", 50},
    {"in no game", "Eve", "1", "would be let in: the caller's name is in no other game's player file", 0},
    {"a prefix of a player's name", "De", "1",
     "would be refused: found in game 3, record 0 (GAMES/THREE\\USER.SR at byte 0)", 50},
    {"an empty name", "", "2", "would be refused: found in game 1, record 0 (GAMES/ONE\\USER.SR at byte 0)", 50},
    {"a blank after the name, looked for too", "Bob ", "2",
     "would be let in: the caller's name is in no other game's player file", 0},
};

class VerdictOf : public ::testing::TestWithParam<Verdict> {};

// The check's verdict for a game number is what a normal run with it does.
TEST_P(VerdictOf, AgreesWithANormalRun) {
  const Verdict& c = GetParam();
  TempDir dir;
  put_files(dir, bbs_files(c.name));
  Outcome check = run_program(TORVANEK_PATH, {"--check", c.game}, dir.path);
  Report report = read_report(check.out);
  expect_report(check, report);
  const std::string finding = c.normal_status == 0 ? "ok: " : "note: ";
  EXPECT_TRUE(has_line(report, finding + "verdict for game " + c.game + ": " + c.verdict)) << check.out;
  Outcome normal = run_program(TORVANEK_PATH, {c.game}, dir.path);
  EXPECT_EQ(normal.status, c.normal_status) << normal.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, VerdictOf, ::testing::ValuesIn(kVerdicts), NameFromWhat());

// A door information file of exactly size bytes: the caller Joe, numbers
// where the converter wants them, and a last line that makes up the size.
std::string door_file_of(size_t size) {
  std::string head = bbs::door_file({{2, "Joe"}, {5, "2400"}, {7, "45"}, {10, "TRUE"}}, 21);
  return head + std::string(size - head.size() - 2, 'x') + "\r\n";
}

// The string space at each load is a normal run's: a door information file
// and a notice that just fit load in both, one byte more fails in both.
TEST(CheckLimits, EachLoadIsChargedAsANormalRunChargesIt) {
  // Before the door file: the command line "1" (3 bytes), the configuration's
  // array (4 * 5 + 2) and its lines (3 + 8 + 11 + 11 + 13), of 49152.
  const size_t door_room = 49152 - 3 - 22 - 46 - 1280;
  // Before the notice: the same, the door lines freed, and the name "Joe" (5).
  const size_t notice_room = 49152 - 3 - 22 - 46 - 5 - 1280;
  const std::string& kFallback = texts::kFallbackLine;
  struct {
    const char* what;
    std::string file;
    std::string bytes;
    bool loads;
    std::string normal;  // what a normal run prints for it, or not when it loads
    std::string finding;
    std::string follows = "";  // the line after the finding: what each run then does
  } cases[] = {
      {"the largest door file", "SFDOORS.DAT", door_file_of(door_room), true, texts::kErrorReading + "SFDOORS.DAT", ""},
      {"a door file one byte too large", "SFDOORS.DAT", door_file_of(door_room + 1), false,
       texts::kErrorReading + "SFDOORS.DAT",
       "fix: SFDOORS.DAT is too large for the string space (" + std::to_string(door_room + 1) +
           " bytes; a file loads here only up to " + std::to_string(door_room) + "): make it smaller",
       "note: SFDOORS.DAT is there but does not load, so each run stops with \"" + texts::kErrorReading +
           "SFDOORS.DAT\" and refuses the caller (exit status 50)"},
      {"the largest notice", "NOTICE.CLR", std::string(notice_room - 2, 'n') + "\r\n", true, kFallback, ""},
      {"a notice one byte too large", "NOTICE.CLR", std::string(notice_room - 1, 'n') + "\r\n", false, kFallback,
       "fix: NOTICE.CLR is too large for the string space (" + std::to_string(notice_room + 1) +
           " bytes; a file loads here only up to " + std::to_string(notice_room) + "): make it smaller"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    put_files(dir, bbs_files());
    dir.put(c.file, c.bytes);
    Outcome normal = run_program(TORVANEK_PATH, {"1"}, dir.path);  // Joe plays in game 2: refused
    EXPECT_EQ(normal.status, 50);
    EXPECT_EQ(normal.out.find(c.normal) != std::string::npos, !c.loads) << normal.out.substr(0, 400);
    Outcome check = run_program(TORVANEK_PATH, {"--check", "1"}, dir.path);
    Report report = read_report(check.out);
    expect_report(check, report);
    EXPECT_EQ(report.fix, !c.loads) << check.out;
    if (!c.loads) {
      EXPECT_TRUE(has_line(report, c.finding)) << check.out;
    }
    if (!c.follows.empty()) {
      EXPECT_NE(check.out.find(c.finding + "\r\n" + c.follows + "\r\n"), std::string::npos) << check.out;
    }
  }
}

// The converter charges the same: its switches are the command line.
TEST(CheckLimits, TheConvertersDoorFileIsChargedAsItsRunChargesIt) {
  // Before the door file: the command line "/T" (4 bytes), of 16384.
  const size_t room = 16384 - 4 - 1280;
  for (bool fits : {true, false}) {
    SCOPED_TRACE(fits ? "fits" : "one byte too large");
    TempDir dir;
    dir.put("SFDOORS.DAT", door_file_of(fits ? room : room + 1));
    Outcome normal = run_program(VESKAR_PATH, {"/T"}, dir.path);
    EXPECT_EQ(normal.status, fits ? 0 : 1) << normal.out;
    std::filesystem::remove(dir.path / "DOORFILE.SR");
    Outcome check = run_program(VESKAR_PATH, {"--check", "/T"}, dir.path);
    expect_report(check, read_report(check.out));
    EXPECT_EQ(check.status, fits ? 0 : 1) << check.out;
  }
}

// Every path a check could be led to a device by: a COM setting on a tty, and
// the door file, a player file, a notice and the drop file as links to it.
// The tty is watched for any open while both programs check (those with the
// port left empty in a private mount namespace that keeps the host's
// pseudo-terminals).
TEST(CheckDevices, NoTtyOrDeviceIsOpened) {
  std::vector<int> ports = free_com_ports();
  if (ports.empty()) GTEST_SKIP() << "every COM port's device exists on this host";
  const std::string n = std::to_string(ports[0]);
  int master = -1, slave = -1;
  char tty[256];
  ASSERT_EQ(openpty(&master, &slave, tty, nullptr, nullptr), 0);
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, tty, IN_OPEN), 0);
  auto opens = [&] {
    char events[4096];
    ssize_t got = read(watch, events, sizeof events);
    return got > 0 ? got / static_cast<ssize_t>(sizeof(inotify_event)) : 0;
  };

  TempDir dir;
  std::vector<File> files = bbs_files();
  files[0].bytes = lines({n, "NOTICE", "GAMES/ONE", "GAMES/TWO", "GAMES/THREE"});
  files.erase(files.begin() + 1);  // SFDOORS.DAT
  put_files(dir, files);
  std::filesystem::remove(dir.path / "GAMES/TWO/USER.SR");
  std::filesystem::remove(dir.path / "NOTICE.CLR");
  for (const char* name : {"SFDOORS.DAT", "DOOR32.SYS", "GAMES/TWO/USER.SR", "NOTICE.CLR", "DOORFILE.SR"})
    std::filesystem::create_symlink(tty, dir.path / name);
  age_tree(dir.path, 1000000000);
  const Snapshot before = snapshot(dir.path);

  Start on_the_tty;
  on_the_tty.env = {{"TORVANEK_COM" + n, tty}};
  Start door32 = on_the_tty;
  door32.env = {{"TORVANEK_COM" + n, ""}, {"TORVANEK_DOOR_FILE", "DOOR32.SYS"}};
  const std::vector<std::pair<std::string, Start>> runs = {
      {TORVANEK_PATH, on_the_tty}, {TORVANEK_PATH, door32}, {VESKAR_PATH, on_the_tty}, {VESKAR_PATH, door32}};
  std::string skipped;  // the runs with the port left empty, without a private mount namespace
  for (const auto& [program, start] : runs) {
    SCOPED_TRACE(program);
    Outcome outcome = run_program(program, {"--check", "1"}, dir.path, start);
    if (!outcome.skipped.empty()) {
      skipped = outcome.skipped;
      continue;
    }
    Report report = read_report(outcome.out);
    expect_report(outcome, report);
    EXPECT_EQ(outcome.status, 1) << outcome.out;
    EXPECT_EQ(opens(), 0) << "the tty was opened:\n" << outcome.out;
  }
  // --players reads every player file it can: not the one on the tty.
  Outcome players = run_program(TORVANEK_PATH, {"--players"}, dir.path, on_the_tty);
  expect_report(players, read_report(players.out));
  EXPECT_EQ(players.status, 0) << players.out;
  EXPECT_EQ(opens(), 0) << "the tty was opened:\n" << players.out;
  EXPECT_EQ(changes(before, snapshot(dir.path)), "");
  if (!skipped.empty())
    GTEST_SKIP() << "the checks with "
                 << "TORVANEK_COM" << n << " empty: " << skipped;

  // The watch sees an open: the check above could have failed.
  close(open(tty, O_RDWR | O_NOCTTY));
  EXPECT_GT(opens(), 0);
  close(watch);
  close(slave);
  close(master);
}

// A port left to its /dev/ttyS tty: a character device is a port, and the
// check also tells whether the door's user may open it. Run where /dev is a
// private tmpfs holding that one node, as a user other than root.
TEST(CheckDevices, ADefaultTtyThatTheDoorsUserMayNotOpen) {
  std::vector<int> ports = free_com_ports();
  if (ports.empty()) GTEST_SKIP() << "every COM port's device exists on this host";
  const int port = ports[0];
  const std::string n = std::to_string(port), node = "/dev/ttyS" + std::to_string(port - 1);
  struct {
    mode_t mode;
    std::string finding;
    std::string follows = "";  // the line after the finding: what each run then does
  } cases[] = {
      {0600, "fix: COM" + n + " is " + node + " (TORVANEK_COM" + n +
                 " unset or empty): a tty that this user may not read and write, so the port does not answer and "
                 "the caller sees nothing: add the door's user to the tty's group (dialout on Debian)"},
      {0666, "ok: COM" + n + " is " + node + " (TORVANEK_COM" + n +
                 " unset or empty): a tty, attached (never reset) when torvanek runs; torvanek uses it when its "
                 "carrier is on"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::vector<File> files = bbs_files();
    files[0].bytes = lines({n, "NOTICE", "GAMES/ONE", "GAMES/TWO", "GAMES/THREE"});
    put_files(dir, files);
    chmod(dir.path.c_str(), 0755);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path))
      lchown(entry.path().c_str(), 65534, 65534);
    ChildEnd child = run_in_child([&](int report) {
      std::string why = enter_private_dev();
      if (!why.empty()) return put_report(report, "skip " + why);
      // Device 1,3 is the null device: nothing behind the node could be harmed.
      if (mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0 || chmod("/dev/null", 0666) != 0 ||
          mknod(node.c_str(), S_IFCHR | c.mode, makedev(1, 3)) != 0 || chmod(node.c_str(), c.mode) != 0)
        return put_report(report, std::string("skip no device node in the private /dev: ") + strerror(errno));
      if (setgid(65534) != 0 || setuid(65534) != 0)
        return put_report(report, std::string("skip needs root: becoming user 65534 (") + strerror(errno) + ")");
      Start start;
      start.env = {{"TORVANEK_COM" + n, ""}};
      Outcome outcome = run_program(TORVANEK_PATH, {"--check", "1"}, dir.path, start);
      put_report(report, outcome.out);
    });
    if (!child.skipped.empty()) GTEST_SKIP() << child.skipped;
    EXPECT_TRUE(has_line(read_report(child.report), c.finding)) << child.report;
  }
}

// The findings about the caller's port: from the one on line 1 up to the
// first game line's.
std::vector<std::string> port_findings(const Report& report) {
  std::vector<std::string> block;
  for (const std::string& l : report.lines) {
    const std::string text = l.substr(l.find(' ') + 1);
    if (block.empty() && text.rfind("line 1 \"", 0) != 0) continue;
    if (text.rfind("game 1 ", 0) == 0) break;
    block.push_back(l);
  }
  return block;
}

// Where a port left unset goes, in the check's words: the door's standard I/O
// or the local socket that a DOOR32.SYS names (whether its line 2 is taken,
// and why not), and otherwise which default it takes under which standard
// output. Run where /dev is a private tmpfs without the port's tty.
TEST(CheckDevices, WhereAPortLeftUnsetGoes) {
  std::vector<int> ports = free_com_ports();
  if (ports.empty()) GTEST_SKIP() << "every COM port's device exists on this host";
  const int port = ports[0];
  const std::string n = std::to_string(port), com = "COM" + n, variable = "TORVANEK_COM" + n;
  const std::string tty = "/dev/ttyS" + std::to_string(port - 1);
  const std::string line1 = "ok: line 1 \"" + n + "\": " + com;
  const std::string unset_note =
      "note: " + com +
      " left unset: a run puts it on stdio when the door's standard output is a connected stream socket (inetd, "
      "tcpserver, a socket unit with Accept=yes), for the caller is on that socket, and else on " +
      tty +
      " (a tty, pipe or file on standard output: a sysop at a terminal sees the console); for a BBS that runs its "
      "doors on telnet or a pseudo-terminal, set " +
      variable + "=stdio (or none)";
  const std::string no_tty = "fix: " + com + " is " + tty + " (" + variable +
                             " unset or empty): No such file or directory, so the port is absent and the caller sees "
                             "nothing: set " +
                             variable +
                             " to the caller's tty (/dev/ttyUSB0, a pseudo-terminal) or fd:N for a descriptor the "
                             "BBS hands over";
  const std::string door = "TORVANEK_DOOR_FILE=node/DOOR32.SYS";
  const std::string console_note =
      "note: console lines: on standard error, as the door file names the door's standard I/O, or nowhere when "
      "standard error is the caller's line too";
  auto door32 = [](const std::string& l1, const std::string& l2) {
    return l1 + "\n" + l2 + "\n38400\nBBS\n5\nAda Newcomb\nJoe\n30\n60\n1\n";
  };
  struct {
    std::string what;
    std::string door_file;  // empty: none, SFDOORS.DAT
    std::string cfg_line1;
    const char* setting;  // the port's; null: unset
    bool handed_socket;   // a connected socket as descriptor 4
    std::vector<std::string> findings;
  } cases[] = {
      {"no door file", "", n, nullptr, false, {line1, unset_note, no_tty}},
      {"standard I/O",
       door32("2", "-1"),
       n,
       nullptr,
       false,
       {line1,
        "note: " + com + " is the door's standard I/O, as " + door +
            " line 1 \"2\" (telnet), line 2 \"-1\" say: the BBS runs the door on its standard input and output and "
            "hands over no socket (" +
            variable + " unset or empty); a run takes it as " + variable +
            "=stdio would, the caller on standard output, which cannot be checked from here",
        console_note}},
      {"standard I/O, line 1 0",
       door32("2", "1"),
       "0",
       nullptr,
       false,
       {"note: line 1 \"0\": port 0, no serial line: the greeting and a refusal notice stay on the console, and a "
        "caller sees neither; write the caller's COM port, 1 to 4, to reach the caller",
        "fix: " + door +
            " line 1 \"2\" (telnet), line 2 \"1\" name the door's standard I/O, but line 1 names no COM "
            "port, so the caller sees nothing: write on line 1 a COM port whose TORVANEK_COMn is unset",
        console_note}},
      {"local, not open here",
       door32("0", "4"),
       n,
       nullptr,
       false,
       {line1,
        "note: " + door +
            " line 1 \"0\" (local), line 2 \"4\": descriptor 4 is not open in this shell, so it "
            "cannot be checked from here: a run takes it as the caller's line when the BBS hands the door a "
            "connected socket there (WWIV does), else " +
            com + " goes where it would without the file",
        unset_note, no_tty}},
      {"local, a connected socket here",
       door32("0", "4"),
       n,
       nullptr,
       true,
       {line1,
        "ok: " + door +
            " line 1 \"0\" (local), line 2 \"4\": a connected socket here, so a run takes it as the "
            "caller's line, as for a line 1 of \"2\"",
        "ok: " + com + " is " + door + " line 2 \"4\" (" + variable +
            " unset or empty): a connected socket, a byte line; torvanek uses it when its carrier is on"}},
      {"local, 2",
       door32("0", "2"),
       n,
       nullptr,
       false,
       {line1,
        "ok: " + door +
            " line 1 \"0\" (local), line 2 \"2\": not the caller's socket (a standard descriptor, "
            "below 3), so " +
            com + " goes where it would without the file",
        unset_note, no_tty}},
      {"local, empty",
       door32("0", ""),
       n,
       nullptr,
       false,
       {line1,
        "ok: " + door + " line 1 \"0\" (local), line 2 \"\": not the caller's socket (not a descriptor number), so " +
            com + " goes where it would without the file",
        unset_note, no_tty}},
      {"local, the port set",
       door32("0", "4"),
       n,
       "none",
       true,
       {line1,
        "ok: " + door + " line 1 \"0\" (local), line 2 \"4\": " + variable + " is set, so a run never takes line 2",
        "fix: " + com + " is " + variable +
            "=none: the port is absent, so the caller sees nothing although line 1 "
            "names it: set " +
            variable + " to the caller's line, or write 0 on line 1 for no serial line"}},
      {"serial", door32("1", "4"), n, nullptr, true, {line1, unset_note, no_tty}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<File> files = bbs_files();
    files[0].bytes = lines({c.cfg_line1, "NOTICE", "GAMES/ONE", "GAMES/TWO", "GAMES/THREE"});
    put_files(dir, files);
    Start start;
    if (!c.door_file.empty()) {
      dir.put("node/DOOR32.SYS", c.door_file);
      start.env.emplace_back("TORVANEK_DOOR_FILE", "node/DOOR32.SYS");
    }
    if (c.setting != nullptr)
      start.env.emplace_back(variable, c.setting);
    else
      start.unset.push_back(variable);
    KeptFds kept;
    int ends[2];
    if (c.handed_socket) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
      kept.keep(ends[0]);
      kept.keep(ends[1]);
      start.fds.emplace_back(ends[0], 4);
    }
    ChildEnd child = run_in_child([&](int report) {
      std::string why = enter_private_dev_with_ptys();
      if (!why.empty()) return put_report(report, "skip " + why);
      put_report(report, run_program(TORVANEK_PATH, {"--check", "1"}, dir.path, start).out);
    });
    if (!child.skipped.empty()) GTEST_SKIP() << child.skipped;
    const Report report = read_report(child.report);
    EXPECT_EQ(report.problems, "");
    EXPECT_EQ(port_findings(report), c.findings) << child.report;
  }
}

// ---- torvanek --players ---------------------------------------------------

// The example BBS with a planted clash: CARL TANNER of game 1 also in game 3,
// and a RITA in game 2, whose name begins game 3's Rita Moss.
std::filesystem::path planted_example(const TempDir& dir) {
  const std::filesystem::path bbs = dir.path / "bbs";
  std::filesystem::copy(EXAMPLES_DIR, bbs, std::filesystem::copy_options::recursive);
  std::ofstream(bbs / "games/two/USER.SR", std::ios::binary | std::ios::app) << records({"RITA"});
  std::ofstream(bbs / "games/Three/USER.SR", std::ios::binary | std::ios::app) << records({"CARL TANNER"});
  age_tree(bbs, 1000000000);
  return bbs;
}

const std::string kPlantedReport =
    "ok: TORVANEK.CFG: 5 lines, CR LF line ends\r\n"
    "fix: \"CARL TANNER\" (11 bytes) plays in game 1, record 0, and would be refused there: found in game 3, record "
    "2 (\"CARL TANNER\")\r\n"
    "fix: \"RITA\" (4 bytes) plays in game 2, record 3, and would be refused there: found in game 3, record 1 "
    "(\"Rita Moss\")\r\n"
    "fix: \"CARL TANNER\" (11 bytes) plays in game 3, record 2, and would be refused there: found in game 1, record "
    "0 (\"CARL TANNER\")\r\n"
    "ok: 3 games, 9 records, 9 players, 3 refused\r\n";

TEST(Players, TheExampleBbsWithAPlantedClash) {
  TempDir dir;
  const std::filesystem::path bbs = planted_example(dir);
  const Snapshot before = snapshot(bbs);
  Outcome outcome = run_program(TORVANEK_PATH, {"--players"}, bbs);
  EXPECT_EQ(visible(outcome.out), visible(kPlantedReport));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(changes(before, snapshot(bbs)), "");
}

// One game's report is the full report's lines about that game, and its own
// game number and totals.
TEST(Players, OneGameIsTheFullReportsPart) {
  TempDir dir;
  const std::filesystem::path bbs = planted_example(dir);
  const Report full = read_report(run_program(TORVANEK_PATH, {"--players"}, bbs).out);
  for (int game = 1; game <= 3; game++) {
    SCOPED_TRACE("game " + std::to_string(game));
    Outcome one = run_program(TORVANEK_PATH, {"--players", std::to_string(game)}, bbs);
    Report report = read_report(one.out);
    expect_report(one, report);
    const std::string plays = "plays in game " + std::to_string(game) + ",";
    std::vector<std::string> expected, got;
    for (const std::string& line : full.lines)
      if (line.find(plays) != std::string::npos) expected.push_back(line);
    for (const std::string& line : report.lines) {
      if (line.rfind("fix: ", 0) == 0) got.push_back(line);
      if (line.rfind("ok: game number", 0) != 0 && line.rfind("ok: 1 game, ", 0) != 0) {
        EXPECT_TRUE(has_line(full, line)) << line;
      }
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(has_line(report, "ok: game number \"" + std::to_string(game) + "\": game " + std::to_string(game) +
                                     " of 3, line " + std::to_string(game + 2)))
        << one.out;
  }
}

// For every player of the planted board, a real run of torvanek with that
// name in SFDOORS.DAT from the player's own game refuses exactly those that
// --players says it would.
TEST(Players, AgreesWithRealRuns) {
  TempDir dir;
  const std::filesystem::path bbs = planted_example(dir);
  const std::string report = run_program(TORVANEK_PATH, {"--players"}, bbs).out;
  const std::vector<std::pair<std::string, std::vector<std::string>>> games = {
      {"1", {"CARL TANNER", "DORA VANCE"}},
      {"2", {"EMIL STROUD", "FAY LINDQVIST", "GUS ORR", "RITA"}},
      {"3", {"Hana Ito", "Rita Moss", "CARL TANNER"}}};
  for (const auto& [game, names] : games) {
    for (size_t record = 0; record < names.size(); record++) {
      SCOPED_TRACE(names[record] + " in game " + game);
      std::ofstream(bbs / "SFDOORS.DAT", std::ios::binary | std::ios::trunc)
          << bbs::door_file({{2, names[record]}}, 22);
      const bool refused =
          report.find("plays in game " + game + ", record " + std::to_string(record) + ",") != std::string::npos;
      EXPECT_EQ(run_program(TORVANEK_PATH, {game}, bbs).status, refused ? 50 : 0);
    }
  }
}

struct PlayersStatus {
  const char* what;
  std::vector<File> files;
  std::vector<std::string> args;
  std::string fix;  // the start of the one fix: line, or empty
};
void PrintTo(const PlayersStatus& c, std::ostream* out) { *out << c.what; }

const PlayersStatus kPlayersStatuses[] = {
    {"no TORVANEK.CFG", {{"GAMES/ONE/USER.SR", records({"Ann"})}}, {"--players"}, "fix: TORVANEK.CFG: not here"},
    {"fewer than 4 lines",
     {{"TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE"})}},
     {"--players"},
     "fix: TORVANEK.CFG has 3 lines, fewer than 4"},
    {"a game number out of range", bbs_files(), {"--players", "4"}, "fix: game number \"4\" reads as 4"},
    {"a game number that is no number", bbs_files(), {"--players", "two"}, "fix: game number \"two\" reads as 0"},
    {"players in one game each", bbs_files(), {"--players"}, ""},
};

class PlayersStatusOf : public ::testing::TestWithParam<PlayersStatus> {};

TEST_P(PlayersStatusOf, OneWhenAFixIsPrinted) {
  const PlayersStatus& c = GetParam();
  TempDir dir;
  put_files(dir, c.files);
  Outcome outcome = run_program(TORVANEK_PATH, c.args, dir.path);
  Report report = read_report(outcome.out);
  expect_report(outcome, report);
  std::vector<std::string> fixes;
  for (const std::string& line : report.lines)
    if (line.rfind("fix: ", 0) == 0) fixes.push_back(line.substr(0, c.fix.size()));
  EXPECT_EQ(fixes, c.fix.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.fix}) << outcome.out;
  EXPECT_EQ(outcome.status, c.fix.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayersStatusOf, ::testing::ValuesIn(kPlayersStatuses), NameFromWhat());

}  // namespace
