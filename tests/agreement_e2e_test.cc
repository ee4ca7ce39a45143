// The run and its check agree: over one table of set-ups, torvanek runs as
// the door script runs it and torvanek --check runs on the same files and
// settings, and what the check says a run does is what the run did: whether
// the caller's line carried the greeting, which notice the refused caller was
// shown, whether the caller was let in or refused, and which files each run
// says it cannot read (with a verdict, exactly those that the check says this
// caller's run prints). The check is handed the run's descriptors, so only for
// the caller on standard input and output (the sysop's own in the check) may
// it say that it cannot tell; carrier is never compared. A new set-up is one
// row of kArrangements; a new kind of caller's line is one value of Line and
// one case of give_line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/pc/ibm_pc.h"
#include "testing/bbs.h"
#include "testing/caller_lines.h"
#include "testing/case_name.h"
#include "testing/child.h"
#include "testing/private_dev.h"
#include "testing/texts.h"
#include "tests/e2e.h"

namespace {

using bbs::lines;
using bbs::records;

// The notice files' texts and the line shown without one.
const std::string kColour = "Colour";
const std::string kPlain = "Plain";
const std::string& kFallback = texts::kFallbackLine;

// The descriptor number a handed-over line gets in the program.
constexpr int kHandle = 7;

// What reached the caller, or what the check says will.
enum class Port { kUnstated, kNotReached, kReached, kNotPredicted };
enum class Notice { kUnstated, kNone, kClr, kBbs, kFallback };
enum class Verdict { kUnstated, kLetIn, kRefused };

const char* name_of(Port p) {
  const char* names[] = {"unstated", "not reached", "reached", "not predicted"};
  return names[static_cast<int>(p)];
}
const char* name_of(Notice n) {
  const char* names[] = {"unstated", "none", ".CLR", ".BBS", "the fallback line"};
  return names[static_cast<int>(n)];
}
const char* name_of(Verdict v) {
  const char* names[] = {"unstated", "let in", "refused"};
  return names[static_cast<int>(v)];
}

// How the caller's COM port is given, on a COM port whose own tty this host
// lacks (line 1 names it as {n}).
enum class Line {
  kNoSetting,         // TORVANEK_COMn=none
  kSocket,            // fd:7, a connected socket
  kPipe,              // fd:7, a pipe open for writing
  kPtyPath,           // a pseudo-terminal by its path, set as a BBS leaves it
  kMissingPath,       // a path that leads nowhere
  kTelnetDoor32,      // TORVANEK_COMn unset, DOOR32.SYS naming the socket handed over as 7
  kStdio,             // stdio, the run's standard input and output a socket (the check's the sysop's)
  kStdioElsewhere,    // TORVANEK_COMn=none, another port stdio on the run's socket
  kResetSocket,       // fd:7, a TCP socket whose caller reset the connection
  kFastPtyPath,       // a pseudo-terminal at 230400 bit/s by its path
  kTtyFd,             // fd:7, an inherited pseudo-terminal set as a BBS leaves it
  kNoneBesideDoor32,  // TORVANEK_COMn=none, DOOR32.SYS naming the socket handed over as 7
};

struct Arrangement {
  const char* what;
  std::vector<File> files;  // in place of the clean directory's
  std::string game;
  Line line = Line::kNoSetting;
  std::vector<std::pair<std::string, std::string>> env = {};
};
void PrintTo(const Arrangement& c, std::ostream* out) { *out << c.what; }

// Joe, with graphics, plays in game 2; the configuration's line 1 names the
// port under test, {n}.
const std::string kConfig = lines({"{n}", "NOTICE", "GAMES/ONE", "GAMES/TWO", "GAMES/THREE"});
std::string door(const std::string& name, const std::string& graphics) {
  return bbs::door_file({{2, name}, {10, graphics}}, 22);
}
std::vector<File> clean_files() {
  return {{"TORVANEK.CFG", kConfig},
          {"SFDOORS.DAT", door("Joe", "TRUE")},
          {"GAMES/ONE/USER.SR", records({"Ann", "Bob"})},
          {"GAMES/TWO/USER.SR", records({"Cy", "JOE"})},
          {"GAMES/THREE/USER.SR", records({"Dee"})},
          {"NOTICE.BBS", lines({kPlain})},
          {"NOTICE.CLR", lines({kColour})}};
}

const std::string kNoPort = lines({"0", "NOTICE", "GAMES/ONE", "GAMES/TWO", "GAMES/THREE"});

const Arrangement kArrangements[] = {
    // The verdict.
    {"refused, no serial line", {{"TORVANEK.CFG", kNoPort}}, "1"},
    {"let in, no serial line", {{"TORVANEK.CFG", kNoPort}}, "2"},
    {"a name in no game", {{"SFDOORS.DAT", door("Eve", "TRUE")}}, "1", Line::kSocket},
    {"an empty name", {{"SFDOORS.DAT", door("", "TRUE")}}, "2", Line::kSocket},
    {"fewer than four lines", {{"TORVANEK.CFG", lines({"{n}", "NOTICE", "GAMES/ONE"})}}, "1", Line::kSocket},
    {"a game number that is none of the games", {}, "4", Line::kSocket},
    {"a door file of no known format", {}, "1", Line::kSocket, {{"TORVANEK_DOOR_FILE", "DOOR.TXT"}}},
    {"a caller's name that takes most of the string space",
     {{"SFDOORS.DAT", door(std::string(40000, 'j'), "TRUE")}},
     "1",
     Line::kSocket},
    {"a door file too large for the string space",
     {{"SFDOORS.DAT", door(std::string(48000, 'j'), "TRUE")}},
     "1",
     Line::kSocket},
    {"an empty door file", {{"SFDOORS.DAT", ""}}, "1", Line::kSocket},
    {"a door file that is a directory", {absent("SFDOORS.DAT"), dir_named("SFDOORS.DAT")}, "1", Line::kSocket},
    {"a game line whose directory is missing",
     {{"TORVANEK.CFG", lines({"{n}", "NOTICE", "GAMES/ONE", "GAMES/GONE", "GAMES/TWO"})}},
     "1",
     Line::kSocket},
    {"a missing directory after the game the caller is found in",
     {{"TORVANEK.CFG", lines({"{n}", "NOTICE", "GAMES/ONE", "GAMES/TWO", "GAMES/GONE"})}},
     "1",
     Line::kSocket},
    {"this game's own directory missing",
     {{"TORVANEK.CFG", lines({"{n}", "NOTICE", "GAMES/GONE", "GAMES/ONE", "GAMES/TWO"})}},
     "1",
     Line::kSocket},
    {"this game's own USER.SR missing", {absent("GAMES/ONE/USER.SR")}, "1", Line::kSocket},
    // Each kind of player file in a game the scan comes to (the caller plays
    // in game 2), and one after the find.
    {"a USER.SR that is missing", {absent("GAMES/TWO/USER.SR")}, "1", Line::kSocket},
    {"a USER.SR that is a directory",
     {absent("GAMES/TWO/USER.SR"), dir_named("GAMES/TWO/USER.SR")},
     "1",
     Line::kSocket},
    {"a USER.SR that leads to a device",
     {absent("GAMES/TWO/USER.SR"), link_to("GAMES/TWO/USER.SR", "/dev/null")},
     "1",
     Line::kSocket},
    {"a USER.SR that is a FIFO", {absent("GAMES/TWO/USER.SR"), fifo_named("GAMES/TWO/USER.SR")}, "1", Line::kSocket},
    {"a USER.SR that is a link to nothing",
     {absent("GAMES/TWO/USER.SR"), link_to("GAMES/TWO/USER.SR", "GONE.SR")},
     "1",
     Line::kSocket},
    {"an unreadable USER.SR", {File{"GAMES/TWO/USER.SR", records({"Cy", "JOE"}), 0}}, "1", Line::kSocket},
    {"an empty USER.SR", {{"GAMES/TWO/USER.SR", ""}}, "1", Line::kSocket},
    {"a USER.SR short of a record", {{"GAMES/TWO/USER.SR", records({"Cy"}) + "JOE"}}, "1", Line::kSocket},
    {"a USER.SR that is a directory after the find",
     {absent("GAMES/THREE/USER.SR"), dir_named("GAMES/THREE/USER.SR")},
     "1",
     Line::kSocket},
    // The notice.
    {"without graphics", {{"SFDOORS.DAT", door("Joe", "true")}}, "1", Line::kSocket},
    {"no .CLR", {absent("NOTICE.CLR")}, "1", Line::kSocket},
    {"no notice at all", {absent("NOTICE.CLR"), absent("NOTICE.BBS")}, "1", Line::kSocket},
    {"no .BBS, without graphics", {absent("NOTICE.BBS"), {"SFDOORS.DAT", door("Joe", "")}}, "1", Line::kSocket},
    {"an empty .CLR", {{"NOTICE.CLR", ""}}, "1", Line::kSocket},
    {"a .CLR that is a directory", {absent("NOTICE.CLR"), dir_named("NOTICE.CLR")}, "1", Line::kSocket},
    {"an empty .BBS, without graphics", {{"NOTICE.BBS", ""}, {"SFDOORS.DAT", door("Joe", "")}}, "1", Line::kSocket},
    {"an empty .BBS and no .CLR", {{"NOTICE.BBS", ""}, absent("NOTICE.CLR")}, "1", Line::kSocket},
    {"an empty .BBS and a .CLR that is a directory",
     {{"NOTICE.BBS", ""}, absent("NOTICE.CLR"), dir_named("NOTICE.CLR")},
     "1",
     Line::kSocket},
    {"a read-only .CLR", {ro("NOTICE.CLR", lines({kColour}))}, "1", Line::kSocket},
    {"a .CLR that leads to a device", {absent("NOTICE.CLR"), link_to("NOTICE.CLR", "/dev/null")}, "1", Line::kSocket},
    {"a .CLR too large for the string space", {{"NOTICE.CLR", std::string(48000, 'n') + "\r\n"}}, "1", Line::kSocket},
    {"an unreadable .CLR", {File{"NOTICE.CLR", lines({kColour}), 0}}, "1", Line::kSocket},
    {"an unreadable .BBS, without graphics",
     {File{"NOTICE.BBS", lines({kPlain}), 0}, {"SFDOORS.DAT", door("Joe", "")}},
     "1",
     Line::kSocket},
    {"a .BBS too large for the string space, without graphics",
     {{"NOTICE.BBS", std::string(48000, 'n') + "\r\n"}, {"SFDOORS.DAT", door("Joe", "")}},
     "1",
     Line::kSocket},
    // The caller's line.
    {"port 0 written as a word", {{"TORVANEK.CFG", lines({"none", "NOTICE", "GAMES/ONE", "GAMES/TWO"})}}, "1"},
    {"port 5", {{"TORVANEK.CFG", lines({"5", "NOTICE", "GAMES/ONE", "GAMES/TWO"})}}, "1"},
    {"the port set to none", {}, "1", Line::kNoSetting},
    {"a socket handed over", {}, "1", Line::kSocket},
    {"a pipe handed over", {}, "1", Line::kPipe},
    {"a pseudo-terminal by its path", {}, "1", Line::kPtyPath},
    {"a path that leads nowhere", {}, "1", Line::kMissingPath},
    {"the telnet handle of a DOOR32.SYS", {}, "1", Line::kTelnetDoor32},
    {"the caller on standard input and output", {}, "1", Line::kStdio},
    {"standard output on a port that line 1 does not name", {}, "1", Line::kStdioElsewhere},
    {"a socket whose caller reset it", {}, "1", Line::kResetSocket},
    {"a pseudo-terminal at 230400 by its path", {}, "1", Line::kFastPtyPath},
    {"an inherited pseudo-terminal", {}, "1", Line::kTtyFd},
    {"the port's own setting beside a DOOR32.SYS handle", {}, "1", Line::kNoneBesideDoor32},
};

// The text with {n} put in for the port.
std::string with_port(std::string text, int port) {
  for (size_t at; (at = text.find("{n}")) != std::string::npos;) text.replace(at, 3, std::to_string(port));
  return text;
}

// The caller's line of one program run: what the program is handed, and the
// end that the caller reads.
struct CallerEnd {
  Start start;
  int caller = -1;  // -1: no line to read
  std::vector<int> opened;
  ~CallerEnd() {
    for (int fd : opened) close(fd);
  }
};

// check: for the check, which runs in the sysop's shell: standard input and
// output are never the caller's there.
void give_line(Line line, int port, bool check, CallerEnd* end) {
  const std::string variable = "TORVANEK_COM" + std::to_string(port);
  int ends[2] = {-1, -1};
  switch (line) {
    case Line::kNoSetting:
      end->start.env.emplace_back(variable, "none");
      return;
    case Line::kStdio:
    case Line::kStdioElsewhere: {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
      end->opened = {ends[0], ends[1]};
      if (!check) {
        end->caller = ends[1];
        end->start.fds = {{ends[0], 0}, {ends[0], 1}};
      }
      std::vector<int> ports = free_com_ports();
      const int other = ports.size() > 1 ? ports[1] : 0;
      ASSERT_NE(other, 0) << "a second COM port without a device";
      end->start.env.emplace_back(variable, line == Line::kStdio ? "stdio" : "none");
      if (line == Line::kStdioElsewhere) end->start.env.emplace_back("TORVANEK_COM" + std::to_string(other), "stdio");
      return;
    }
    case Line::kResetSocket:
      ends[0] = reset_tcp();
      ASSERT_GE(ends[0], 0);
      end->opened = {ends[0]};
      end->start.fds = {{ends[0], kHandle}};
      end->start.env.emplace_back(variable, "fd:" + std::to_string(kHandle));
      return;
    case Line::kSocket:
    case Line::kTelnetDoor32:
    case Line::kNoneBesideDoor32:
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
      break;
    case Line::kPipe:
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      std::swap(ends[0], ends[1]);  // the program writes, the caller reads
      break;
    case Line::kPtyPath:
    case Line::kFastPtyPath: {
      termios bbs = bbs_termios();
      if (line == Line::kFastPtyPath) {
        cfsetispeed(&bbs, B230400);
        cfsetospeed(&bbs, B230400);
      }
      char name[128];
      ASSERT_EQ(openpty(&ends[1], &ends[0], name, &bbs, nullptr), 0);
      fcntl(ends[0], F_SETFD, FD_CLOEXEC);
      fcntl(ends[1], F_SETFD, FD_CLOEXEC);
      end->start.env.emplace_back(variable, name);
      end->opened = {ends[0], ends[1]};
      end->caller = ends[1];
      return;
    }
    case Line::kMissingPath:
      end->start.env.emplace_back(variable, "/nonexistent/ttyUSB9");
      return;
    case Line::kTtyFd: {
      termios bbs = bbs_termios();
      ASSERT_EQ(openpty(&ends[1], &ends[0], nullptr, &bbs, nullptr), 0);
      fcntl(ends[0], F_SETFD, FD_CLOEXEC);
      fcntl(ends[1], F_SETFD, FD_CLOEXEC);
      break;
    }
  }
  end->opened = {ends[0], ends[1]};
  end->caller = ends[1];
  end->start.fds = {{ends[0], kHandle}};
  if (line == Line::kTelnetDoor32) {
    end->start.env.emplace_back("TORVANEK_DOOR_FILE", "DOOR32.SYS");
    end->start.unset = {variable};
  } else if (line == Line::kNoneBesideDoor32) {
    end->start.env.emplace_back("TORVANEK_DOOR_FILE", "DOOR32.SYS");
    end->start.env.emplace_back(variable, "none");
  } else {
    end->start.env.emplace_back(variable, "fd:" + std::to_string(kHandle));
  }
}

// What a run did, and what a check says one does.
struct Doings {
  Port port = Port::kUnstated;
  Notice notice = Notice::kUnstated;
  Verdict verdict = Verdict::kUnstated;
};

// The run: the line reached when the greeting arrived at the caller's end;
// the notice by the text the console shows after the greeting (on standard
// error when standard output is the caller's line).
Doings what_the_run_did(const Outcome& outcome, const std::string& line) {
  Outcome run = outcome;
  run.out += outcome.err;
  Doings did;
  did.port = line.find(texts::kTorvanekGreeting) != std::string::npos ? Port::kReached : Port::kNotReached;
  did.verdict = run.status == 0 ? Verdict::kLetIn : Verdict::kRefused;
  did.notice = Notice::kNone;
  if (run.out.find("\r\n\r\n" + kColour + "\r\n\r\n") != std::string::npos) did.notice = Notice::kClr;
  if (run.out.find("\r\n\r\n" + kPlain + "\r\n\r\n") != std::string::npos) did.notice = Notice::kBbs;
  if (run.out.find("\r\n\r\n" + kFallback + "\r\n\r\n") != std::string::npos) did.notice = Notice::kFallback;
  return did;
}

bool starts(const std::string& line, const std::string& head) { return line.rfind(head, 0) == 0; }
bool has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

// The check's report read for what it says a run does. A fix: that says
// each run stops before the caller's line is opened stands for the line not
// reached; a fix: or note: that says each run stops or fails later, for no
// notice shown.
Doings what_the_check_says(const std::string& report, int port) {
  Doings says;
  const std::string com = "COM" + std::to_string(port) + " is ";
  bool graphics = false, stops_early = false, stops_late = false;
  Notice with = Notice::kUnstated, without = Notice::kUnstated;
  auto notice_of = [](const std::string& line) {
    return has(line, "NOTICE.CLR") ? Notice::kClr : has(line, "NOTICE.BBS") ? Notice::kBbs : Notice::kFallback;
  };
  for (size_t at = 0, end; (end = report.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = report.substr(at, end - at);
    if (starts(line, "fix: ") &&
        (has(line, "each run stops with \"Error reading TORVANEK.CFG\"") ||
         has(line, "\"" + texts::kTooFewGames + "\"") || has(line, "\"" + texts::kInvalidGameNumber + "\"")))
      stops_early = true;
    if ((starts(line, "fix: ") || starts(line, "note: ")) &&
        (has(line, "each run stops with \"Error reading ") || has(line, "fails with \"Error reading ")))
      stops_late = true;
    if (starts(line, "note: line 1 ") && has(line, "no serial line")) says.port = Port::kNotReached;
    if (starts(line, "fix: line 1 ") && (has(line, "no serial line") || has(line, "the caller sees nothing")))
      says.port = Port::kNotReached;
    if (starts(line, "ok: " + com) && has(line, "torvanek uses it")) says.port = Port::kReached;
    if (starts(line, "fix: " + com) && has(line, "the caller sees nothing")) says.port = Port::kNotReached;
    if (starts(line, "note: " + com) && has(line, "cannot be checked from here")) says.port = Port::kNotPredicted;
    if (starts(line, "note: " + com) && has(line, "the caller sees nothing")) says.port = Port::kNotReached;
    if (starts(line, "fix: TORVANEK_COM") && has(line, "names standard output, but line 1 names port"))
      says.port = Port::kNotReached;
    if (has(line, "would be let in")) says.verdict = Verdict::kLetIn;
    if (has(line, "would be refused")) says.verdict = Verdict::kRefused;
    if (starts(line, "ok: graphics: yes")) graphics = true;
    if (starts(line, "ok: NOTICE.") && has(line, "sees it")) {
      if (has(line, "with graphics or without") || has(line, "caller with graphics sees")) with = notice_of(line);
      if (has(line, "with graphics or without") || has(line, "without graphics sees")) without = notice_of(line);
    }
    // "NOTICE.CLR: not here, so a refused caller with graphics sees NOTICE.BBS", and
    // the like: whom the words name, and what they see.
    const size_t so = line.find(", so a refused caller with");
    if (starts(line, "note: NOTICE.") && so != std::string::npos) {
      const std::string whom = line.substr(so, line.find(" sees ", so) - so);
      const Notice n = notice_of(line.substr(line.find(" sees ", so)));
      if (has(whom, "caller with graphics") || has(whom, "and one with graphics")) with = n;
      if (has(whom, "caller without graphics")) without = n;
    }
  }
  if (stops_early) {
    says.port = Port::kNotReached;
    says.verdict = Verdict::kRefused;
  }
  if (stops_early || stops_late) {
    says.verdict = Verdict::kRefused;
    says.notice = Notice::kNone;
  } else if (says.verdict == Verdict::kLetIn) {
    says.notice = Notice::kNone;
  } else if (says.verdict == Verdict::kRefused) {
    says.notice = graphics ? with : without;
  }
  return says;
}

// The check's words for a file that only a run which comes to its game line
// reads: the scan stops at the game the caller is found in.
const std::string kIfReached = "a run that reaches this line prints \"";
// The check's words, with a verdict, for a game line after the one this
// caller is found in.
const std::string kNotReached = "this caller's run stops at game ";

// Which of the "Error reading" lines the check quotes: all; those it says
// every run prints (not only a run that reaches the line); or, with a verdict,
// those it says this caller's run prints (not on a line this run never
// reaches).
enum class Quoted { kAll, kEveryRun, kThisCaller };

// The names in the "Error reading NAME" lines of a console, sorted, one a
// line; the check's words quote such a line whole, the run prints it.
std::string read_errors(const std::string& text, Quoted which = Quoted::kAll) {
  const std::string head = texts::kErrorReading;
  std::set<std::string> names;
  for (size_t at = 0; (at = text.find(head, at)) != std::string::npos; at += head.size()) {
    const bool quoted = at > 0 && text[at - 1] == '"';
    const size_t end = quoted ? text.find('"', at) : text.find("\r\n", at);
    const size_t line = text.rfind("\r\n", at);
    const size_t from = line == std::string::npos ? 0 : line;
    const std::string before = text.substr(from, at - from);
    if (which == Quoted::kEveryRun && before.find(kIfReached) != std::string::npos) continue;
    if (which == Quoted::kThisCaller && before.find(kNotReached) != std::string::npos) continue;
    names.insert(text.substr(at + head.size(), end - at - head.size()));
  }
  std::string joined;
  for (const std::string& name : names) joined += name + "\n";
  return joined;
}

// The lines of names (as read_errors gives them) that are not among others.
std::string not_among(const std::string& names, const std::string& others) {
  std::string missing;
  for (size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string name = names.substr(at, end - at + 1);
    if (("\n" + others).find("\n" + name) == std::string::npos) missing += name;
  }
  return missing;
}

// What one row's run did and its check says, with both consoles for the
// failure messages.
struct Compared {
  Doings did, says;
  std::string run_errors, check_errors, check_sure;  // read_errors of each; the check's for every run
  std::string check_this_caller;                     // with a verdict, those of this caller's run; else empty
  bool verdict = false;                              // the check gave one
  std::string both;
};

// Runs the row on port, as the door script runs torvanek and as the sysop
// runs the check.
Compared compare_on(const Arrangement& c, int port) {
  TempDir dir;
  std::vector<File> files = clean_files();
  for (const File& f : c.files) {
    for (auto it = files.begin(); it != files.end();) it = it->name == f.name ? files.erase(it) : it + 1;
    if (f.kind != File::kAbsent) files.push_back(f);
  }
  for (File& f : files) f.bytes = with_port(f.bytes, port);
  put_files(dir, files);
  // Joe's DOOR32.SYS as a Linux BBS writes it: a telnet caller on the handle,
  // Joe on line 6, no alias, no graphics.
  if (c.line == Line::kTelnetDoor32 || c.line == Line::kNoneBesideDoor32)
    dir.put("DOOR32.SYS", "2\n" + std::to_string(kHandle) + "\n38400\nExample BBS\n1\nJoe\n\n100\n60\n0\n1\n");

  Compared r;
  std::string run_out, check_out;
  for (bool check : {false, true}) {
    CallerEnd end;
    give_line(c.line, port, check, &end);
    end.start.env.insert(end.start.env.end(), c.env.begin(), c.env.end());
    std::vector<std::string> args = {c.game};
    if (check) args.insert(args.begin(), "--check");
    std::string line;
    Outcome outcome = end.caller < 0 ? run_program(TORVANEK_PATH, args, dir.path, end.start)
                                     : run_with_caller(TORVANEK_PATH, args, dir.path, end.start, end.caller, &line);
    if (check) {
      check_out = outcome.out;
      r.says = what_the_check_says(outcome.out, port);
      EXPECT_EQ(line, "") << "the check sent the caller something";
    } else {
      run_out = outcome.out + outcome.err;
      r.did = what_the_run_did(outcome, line);
    }
  }
  r.run_errors = read_errors(run_out);
  r.check_errors = read_errors(check_out);
  r.check_sure = read_errors(check_out, Quoted::kEveryRun);
  r.verdict = check_out.find("verdict for game ") != std::string::npos;
  if (r.verdict) r.check_this_caller = read_errors(check_out, Quoted::kThisCaller);
  r.both = "the run:\n" + visible(run_out) + "\nthe check:\n" + check_out;
  return r;
}

// The row run in a forked child with a private /dev, where no COM port's
// device exists: a null device and pseudo-terminals of its own are all there
// is. Its findings come back on the report as fields ended by NUL bytes.
Compared compare_in_private_dev(const Arrangement& c, std::string* skipped) {
  ChildEnd child = run_in_child([&](int report) {
    std::string why = enter_private_dev_with_ptys();
    if (!why.empty()) return put_report(report, "skip " + why);
    const Compared r = compare_on(c, ibm_pc::kFirstCom);
    const int doings[] = {static_cast<int>(r.did.port),
                          static_cast<int>(r.did.notice),
                          static_cast<int>(r.did.verdict),
                          static_cast<int>(r.says.port),
                          static_cast<int>(r.says.notice),
                          static_cast<int>(r.says.verdict),
                          r.verdict ? 1 : 0,
                          ::testing::Test::HasFailure() ? 1 : 0};
    std::string fields;
    for (int d : doings) fields += std::to_string(d) + '\0';
    for (const std::string* text : {&r.run_errors, &r.check_errors, &r.check_sure, &r.check_this_caller, &r.both})
      fields += *text + '\0';
    put_report(report, fields);
  });
  *skipped = child.skipped;
  Compared r;
  if (!skipped->empty()) return r;
  std::vector<std::string> fields;
  for (size_t at = 0, end; (end = child.report.find('\0', at)) != std::string::npos; at = end + 1)
    fields.push_back(child.report.substr(at, end - at));
  if (fields.size() != 13) {
    ADD_FAILURE() << "the child's report is cut short:\n" << visible(child.report);
    return r;
  }
  auto field = [&](int n) { return std::stoi(fields[static_cast<size_t>(n)]); };
  r.did = {static_cast<Port>(field(0)), static_cast<Notice>(field(1)), static_cast<Verdict>(field(2))};
  r.says = {static_cast<Port>(field(3)), static_cast<Notice>(field(4)), static_cast<Verdict>(field(5))};
  r.verdict = field(6) != 0;
  EXPECT_EQ(field(7), 0) << "the child failed (its messages are above)";
  r.run_errors = fields[8];
  r.check_errors = fields[9];
  r.check_sure = fields[10];
  r.check_this_caller = fields[11];
  r.both = fields[12];
  return r;
}

class Agreement : public ::testing::TestWithParam<Arrangement> {};

// What the check says a run does is what the run does, on the same files and
// settings. As root the row runs in a private /dev, so that no serial device
// of the host is ever near; otherwise on a COM port whose device this host
// lacks, but for a row that leaves the port unset, which runs only there.
TEST_P(Agreement, TheCheckSaysWhatTheRunDoes) {
  const Arrangement& c = GetParam();
  Compared r;
  if (geteuid() == 0) {
    std::string skipped;
    r = compare_in_private_dev(c, &skipped);
    if (!skipped.empty()) GTEST_SKIP() << skipped;
  } else {
    if (c.line == Line::kTelnetDoor32)
      GTEST_SKIP() << "needs root: the port is left unset, which runs only in a private mount namespace";
    std::vector<int> ports = free_com_ports();
    if (ports.empty())
      GTEST_SKIP() << "needs root: every COM port's device (/dev/ttyS0 to /dev/ttyS3) exists on this host and "
                      "the tests never open one, so the table runs only in a private /dev without them";
    r = compare_on(c, ports[0]);
  }
  // The check is handed the descriptors the run is, so it can tell, but for
  // standard input and output, which are the sysop's when it runs.
  if (c.line == Line::kStdio) {
    EXPECT_STREQ(name_of(r.says.port), name_of(Port::kNotPredicted)) << "the caller's line\n" << r.both;
  } else {
    EXPECT_STREQ(name_of(r.says.port), name_of(r.did.port)) << "the caller's line\n" << r.both;
  }
  EXPECT_STREQ(name_of(r.says.verdict), name_of(r.did.verdict)) << "let in or refused\n" << r.both;
  EXPECT_STREQ(name_of(r.says.notice), name_of(r.did.notice)) << "the notice shown\n" << r.both;
  EXPECT_EQ(not_among(r.check_sure, r.run_errors), "") << "said to be unreadable to each run, and read\n" << r.both;
  EXPECT_EQ(not_among(r.run_errors, r.check_errors), "") << "unreadable to the run, and not said\n" << r.both;
  // With a verdict the check words the scan's record: the lines this caller's
  // run prints, and no more.
  if (r.verdict) {
    EXPECT_EQ(r.run_errors, r.check_this_caller) << "this caller's read errors\n" << r.both;
  }
}

INSTANTIATE_TEST_SUITE_P(SetUps, Agreement, ::testing::ValuesIn(kArrangements), NameFromWhat());

}  // namespace
