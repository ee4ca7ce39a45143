// torvanek --check on broken set-ups, run in-process through torvanek_run as
// the program runs it: each case breaks one thing of a clean BBS directory and
// must give its one finding, the exit status that follows from it, lines that
// all begin "ok: ", "note: " or "fix: ", and no change to any file.
#include "limiter/check.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "limiter/scan.h"
#include "limiter/steps.h"
#include "limiter/torvanek.h"
#include "platform/dos/memory.h"
#include "shared/doorinfo.h"
#include "shared/frame.h"
#include "testing/bbs.h"
#include "testing/caller_lines.h"
#include "testing/case_name.h"
#include "testing/child.h"
#include "testing/console_capture.h"
#include "testing/snapshot.h"
#include "testing/texts.h"
#include "testing/tmpdir.h"

namespace {

using bbs::lines;
using bbs::records;

// What a case puts in place of the clean directory's file of that name.
struct Put {
  // A path relative to the temporary directory, slashes included, such as "GAMES/two/USER.SR". On
  // a case-sensitive file system its spelling counts: "torvanek.cfg" lands beside TORVANEK.CFG
  // instead of replacing it, which is why the row for another spelling also takes the upper-case
  // file away.
  std::string name;
  // The contents for kFile and kReadOnly. For kDirectory and kAbsent nothing reads it, and the
  // helpers below leave it empty.
  std::string bytes;
  // A row that gives just two strings gets kFile by default, so {"NOTICE.BBS", ""} means an empty
  // file that is there. A missing file has to be asked for with absent(), and the two give
  // different findings.
  enum Kind { kFile, kReadOnly, kDirectory, kLink, kAbsent } kind = kFile;  // kLink: bytes is the target
};
// When a directory or a link is to take the place of a clean file, this entry has to stand before
// it in the row: put() removes nothing by itself, and neither a directory nor a symbolic link can
// be made over an existing file.
Put absent(std::string name) { return {std::move(name), "", Put::kAbsent}; }
Put read_only(std::string name, std::string bytes) { return {std::move(name), std::move(bytes), Put::kReadOnly}; }
Put directory(std::string name) { return {std::move(name), "", Put::kDirectory}; }
// The target is kept as text and is resolved from the link's own directory, not from the BBS
// directory. The link GAMES/three/USER.SR to "../two/USER.SR" therefore leads to
// GAMES/two/USER.SR.
Put link(std::string name, std::string target) { return {std::move(name), std::move(target), Put::kLink}; }

// A clean BBS directory: no serial line, two games, both notices, a caller.
const std::string kConfig = lines({"0", "NOTICE", "GAMES/ONE", "games/two"});
// The starting point that each case spoils in one respect. The config says "games/two" while the
// directory is GAMES/two, so even the clean set-up needs a lookup that disregards case. DAVE is in
// neither player file, so the unchanged set-up lets him in to both games. Rows rely on these
// details: "carol" is refused from game 1 because CAROL is record 0 of game 2.
std::map<std::string, std::string> clean_files() {
  return {
      {"TORVANEK.CFG", kConfig},
      {"GAMES/ONE/USER.SR", records({"ANN", "BOB"})},
      {"GAMES/two/USER.SR", records({"CAROL"})},
      {"NOTICE.BBS", lines({"Plain"})},
      {"NOTICE.CLR", lines({"\x1b[31mColour\x1b[0m"})},
      {"SFDOORS.DAT", bbs::door_file({{2, "DAVE"}, {10, "TRUE"}}, 22)},
  };
}

// One row of the table. A run prints many lines, and the row pins just one of them in full;
// check_case holds the others to their prefix and to the exit status. To pin two lines of one
// set-up, write two rows with the same puts, as the rows for an empty NOTICE.BBS do.
struct Case {
  // Names the row in test output. It is a bare pointer, so it has to point to a string literal or
  // something else that outlives the tests.
  const char* what;
  // Applied in the order written, on top of clean_files(). A later entry sees what an earlier one
  // did, which the pairs of absent() and directory() or link() depend on.
  std::vector<Put> puts;
  // Text and not a number, so that rows can pass what a door script might: "two", "2x", or
  // "65538", which the 16-bit number rule reads as 65538 - 65536 = 2. Empty means that no argument
  // is passed.
  std::string game;  // what follows --check
  // The whole line without its CR LF, compared for equality. A {n} in it marks the row as one that
  // needs a free COM port, and port_for looks for the mark here alone.
  std::string finding;
  // The status of the whole report, not of the finding. A row may pin a "note: " line and still
  // expect 1, because the same set-up also prints a "fix: " line: an empty NOTICE.BBS gives both.
  int status;
  // Variables set over the defaults that Settings lays down. {n} and {m} are replaced in the names
  // only; in a value they would stay as written. Names should be COM settings or the door file
  // setting, since Settings clears no others afterwards.
  std::vector<std::pair<std::string, std::string>> env = {};
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing row would be shown as a dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

// 60 characters and the 8 of "\USER.SR" make 68, past the 64 that a name may have, while the
// directory itself is one that Linux can create. The constants here have to stay above kCases,
// which is built from them: objects of one source file are initialised in the order of their
// definitions.
const std::string kLong(60, 'D');
// Begins with a blank because rows append it straight after "so" or "and".
const std::string kNoFile = " each run stops with \"Error reading TORVANEK.CFG\"";
// Built from the program's own text, so a change to the fallback line does not need the rows
// edited.
const std::string kQuotedFallback = "\"" + texts::kFallbackLine + "\"";

const Case kCases[] = {
    // TORVANEK.CFG
    {"clean", {}, "1", "ok: TORVANEK.CFG: 4 lines, CR LF line ends", 0},
    {"no TORVANEK.CFG",
     {absent("TORVANEK.CFG")},
     "1",
     "fix: TORVANEK.CFG: not here, so" + kNoFile +
         ": run the check where the door script runs torvanek, or write TORVANEK.CFG there (see torvanek.cfg(5))",
     1},
    {"TORVANEK.CFG found by another spelling",
     {absent("TORVANEK.CFG"), {"torvanek.cfg", kConfig}},
     "1",
     "ok: TORVANEK.CFG (torvanek.cfg): 4 lines, CR LF line ends",
     0},
    {"read-only TORVANEK.CFG",
     {read_only("TORVANEK.CFG", kConfig)},
     "1",
     "fix: TORVANEK.CFG is read-only, and the programs open it for reading and writing (they write nothing to it): "
     "make it writable: chmod u+w TORVANEK.CFG",
     1},
    {"TORVANEK.CFG a directory",
     {absent("TORVANEK.CFG"), directory("TORVANEK.CFG")},
     "1",
     "fix: TORVANEK.CFG is a directory, not a plain file: not opened here, and" + kNoFile + ": make it a plain file",
     1},
    {"TORVANEK.CFG a link to a device",
     {absent("TORVANEK.CFG"), link("TORVANEK.CFG", "/dev/null")},
     "1",
     "fix: TORVANEK.CFG is a symbolic link to /dev/null, a character device, not a plain file: not opened here, "
     "and" +
         kNoFile + ": make it a plain file",
     1},
    {"empty TORVANEK.CFG", {{"TORVANEK.CFG", ""}}, "1", "fix: TORVANEK.CFG is empty: write its lines into it", 1},
    {"TORVANEK.CFG too large for the string space",
     {{"TORVANEK.CFG", kConfig + std::string(49152, 'x')}},
     "1",
     "fix: TORVANEK.CFG is too large for the string space (49185 bytes; a file loads here only up to 47869): make "
     "it smaller",
     1},
    {"lines that do not fit the string space",
     {{"TORVANEK.CFG", kConfig + bbs::repeated_lines(8000, "x")}},
     "1",
     "fix: TORVANEK.CFG: its 8004 lines do not fit the string space (the list takes 4 bytes a line and each line its "
     "length + 2): make it shorter",
     1},
    {"LF line ends",
     {{"TORVANEK.CFG", "0\nNOTICE\nGAMES/ONE\ngames/two\n"}},
     "1",
     "fix: TORVANEK.CFG has LF line ends: an LF alone ends no line, so the whole file reads as one line; convert "
     "them to CR LF: perl -pi -e 's/\\r\\n?|\\n/\\r\\n/g' TORVANEK.CFG",
     1},
    {"CR line ends",
     {{"TORVANEK.CFG", "0\rNOTICE\rGAMES/ONE\rgames/two\r"}},
     "1",
     "fix: TORVANEK.CFG has CR line ends: the byte after each CR is dropped as if it were the LF, so every line "
     "after the first loses its first byte; convert them to CR LF: perl -pi -e 's/\\r\\n?|\\n/\\r\\n/g' "
     "TORVANEK.CFG",
     1},
    {"mixed line ends",
     {{"TORVANEK.CFG", "0\r\nNOTICE\r\nGAMES/ONE\ngames/two\r\n"}},
     "1",
     "fix: TORVANEK.CFG has CR LF and LF line ends mixed: an LF alone ends no line, so each line it ends runs on "
     "into the next; convert them to CR LF: perl -pi -e 's/\\r\\n?|\\n/\\r\\n/g' TORVANEK.CFG",
     1},
    {"fewer than four lines",
     {{"TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE"})}},
     "1",
     "fix: TORVANEK.CFG has 3 lines, fewer than 4 (the port, the notice name and two games at least), so each run "
     "stops with \"You must have at least two games!\": write one game directory a line from line 3 on",
     1},

    // The game number, as the number rule reads it.
    {"no game number",
     {},
     "",
     "ok: no game number given, so no verdict for a caller (torvanek --check GAMENUMBER "
     "gives one)",
     0},
    {"game number past the games",
     {},
     "3",
     "fix: game number \"3\" reads as 3, not one of the games 1 to 2, so a run with it stops with \"Invalid game "
     "number!\": give the number of the game's line less 2",
     1},
    {"game number without digits",
     {},
     "two",
     "fix: game number \"two\" reads as 0, not one of the games 1 to 2, so a run with it stops with \"Invalid game "
     "number!\": give the number of the game's line less 2",
     1},
    {"game number with a letter after it", {}, "2x", "ok: game number \"2x\": game 2 of 2, line 4", 0},
    {"game number past 16 bits", {}, "65538", "ok: game number \"65538\": game 2 of 2, line 4", 0},

    // Line 1 and the caller's line.
    {"port 0",
     {},
     "1",
     "note: line 1 \"0\": port 0, no serial line: the greeting and a refusal notice stay on the console, and a "
     "caller sees neither; write the caller's COM port, 1 to 4, to reach the caller",
     0},
    {"port written COM2",
     {{"TORVANEK.CFG", lines({"COM2", "NOTICE", "GAMES/ONE", "games/two"})}},
     "1",
     "fix: line 1 \"COM2\" reads as port 0 (the number ends at the first byte that is not a blank or a digit), so no "
     "serial line is used: write the port's number alone, 2",
     1},
    {"port 5",
     {{"TORVANEK.CFG", lines({"5", "NOTICE", "GAMES/ONE", "games/two"})}},
     "1",
     "fix: line 1 \"5\" reads as port 5: only 1 to 4 name a COM port, so the caller sees nothing: write 1 to 4, or 0 "
     "for none",
     1},
    // A port set elsewhere: {n} is a COM port whose own tty this host lacks.
    {"a port whose device is not there",
     {{"TORVANEK.CFG", lines({"{n}", "NOTICE", "GAMES/ONE", "games/two"})}},
     "1",
     "fix: COM{n} is TORVANEK_COM{n}=/nonexistent/ttyUSB9: No such file or directory, so the port is absent and the "
     "caller sees nothing: correct the path, or let the door's user read and write the tty (the dialout group)",
     1,
     {{"TORVANEK_COM{n}", "/nonexistent/ttyUSB9"}}},
    {"a port set to a regular file",
     {{"TORVANEK.CFG", lines({"{n}", "NOTICE", "GAMES/ONE", "games/two"})}},
     "1",
     "fix: COM{n} is TORVANEK_COM{n}=NOTICE.BBS: a regular file, not a tty, so the port is absent and the caller sees "
     "nothing: correct the path, or let the door's user read and write the tty (the dialout group)",
     1,
     {{"TORVANEK_COM{n}", "NOTICE.BBS"}}},
    {"a port set to none",
     {{"TORVANEK.CFG", lines({"{n}", "NOTICE", "GAMES/ONE", "games/two"})}},
     "1",
     "fix: COM{n} is TORVANEK_COM{n}=none: the port is absent, so the caller sees nothing although line 1 names it: "
     "set TORVANEK_COM{n} to the caller's line, or write 0 on line 1 for no serial line",
     1},
    {"a port on a descriptor the BBS hands over",
     {{"TORVANEK.CFG", lines({"{n}", "NOTICE", "GAMES/ONE", "games/two"})}},
     "1",
     "note: COM{n} is TORVANEK_COM{n}=telnet:987: descriptor 987 is not open in this shell; the BBS hands it to the "
     "door script, so it cannot be checked from here",
     0,
     {{"TORVANEK_COM{n}", "telnet:987"}}},
    {"a port on the connection that a DOOR32.SYS names",
     {{"TORVANEK.CFG", lines({"{n}", "NOTICE", "GAMES/ONE", "games/two"})},
      {"DOOR32.SYS", "2\n987\n38400\nBBS\n5\nEve\nEve\n8\n60\n1\n"}},
     "1",
     "note: COM{n} is TORVANEK_DOOR_FILE=DOOR32.SYS line 2 \"987\" (TORVANEK_COM{n} unset or empty): descriptor 987 is "
     "not open in this shell; the BBS hands it to the door script, so it cannot be checked from here",
     0,
     {{"TORVANEK_COM{n}", ""}, {"TORVANEK_DOOR_FILE", "DOOR32.SYS"}}},
    {"a port set where a DOOR32.SYS names a connection",
     {{"TORVANEK.CFG", lines({"{n}", "NOTICE", "GAMES/ONE", "games/two"})},
      {"DOOR32.SYS", "2\n987\n38400\nBBS\n5\nEve\nEve\n8\n60\n1\n"}},
     "1",
     "fix: COM{n} is TORVANEK_COM{n}=none: the port is absent, so the caller sees nothing although line 1 names it: "
     "set TORVANEK_COM{n} to the caller's line, or write 0 on line 1 for no serial line",
     1,
     {{"TORVANEK_DOOR_FILE", "DOOR32.SYS"}}},
    {"a port on a standard descriptor",
     {{"TORVANEK.CFG", lines({"{n}", "NOTICE", "GAMES/ONE", "games/two"})}},
     "1",
     "fix: COM{n} is TORVANEK_COM{n}=fd:1: a standard descriptor: use stdio, so the port is absent and the caller "
     "sees nothing: hand over a tty, a connected socket, or a pipe or FIFO open for writing",
     1,
     {{"TORVANEK_COM{n}", "fd:1"}}},
    {"the port on standard output",
     {{"TORVANEK.CFG", lines({"{n}", "NOTICE", "GAMES/ONE", "games/two"})}},
     "1",
     "note: COM{n} is TORVANEK_COM{n}=stdio: standard output, which the BBS makes the caller's line when it runs the "
     "door, so it cannot be checked from here",
     0,
     {{"TORVANEK_COM{n}", "stdio"}}},
    {"where console lines go with the port on standard output",
     {{"TORVANEK.CFG", lines({"{n}", "NOTICE", "GAMES/ONE", "games/two"})}},
     "1",
     "note: console lines: on standard error, as TORVANEK_COM{n} names standard output, or nowhere when standard "
     "error is the caller's line too",
     0,
     {{"TORVANEK_COM{n}", "telnet:stdio"}}},
    {"standard output on a port that line 1 does not name",
     {{"TORVANEK.CFG", lines({"{n}", "NOTICE", "GAMES/ONE", "games/two"})}},
     "1",
     "fix: TORVANEK_COM{m} names standard output, but line 1 names port {n}, so the caller sees nothing: write {m} on "
     "line 1, or set TORVANEK_COM{n}=stdio",
     1,
     {{"TORVANEK_COM{m}", "stdio"}}},
    {"standard output with line 1 naming port 0",
     {{"TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "games/two"})}},
     "1",
     "fix: TORVANEK_COM{n} names standard output, but line 1 names port 0, so the caller sees nothing: write {n} on "
     "line 1",
     1,
     {{"TORVANEK_COM{n}", "stdio"}}},

    // The game lines, numbered as a door script passes them.
    {"players in each game",
     {},
     "1",
     "ok: game 2, line 4 \"games/two\": GAMES/TWO\\USER.SR is GAMES/two/USER.SR, 1 record",
     0},
    {"the player file the scan reads: the line's own spelling first",
     {{"games/two/USER.SR", records({"EVE", "FRED"})}},
     "1",
     "ok: game 2, line 4 \"games/two\": GAMES/TWO\\USER.SR is games/two/USER.SR, 2 records",
     0},
    {"this game",
     {},
     "1",
     "ok: game 1 (this one), line 3 \"GAMES/ONE\": GAMES/ONE\\USER.SR is GAMES/ONE/USER.SR, 2 "
     "records",
     0},
    {"blank game line",
     {{"TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "games/two", "  "})}},
     "1",
     "note: game 3, line 5 \"  \": blank, so never scanned; its game number stays taken",
     0},
    {"empty player file",
     {{"GAMES/two/USER.SR", ""}},
     "1",
     "ok: game 2, line 4 \"games/two\": GAMES/TWO\\USER.SR is GAMES/two/USER.SR, empty; no players yet",
     0},
    {"partial last record",
     {{"GAMES/two/USER.SR", records({"CAROL"}) + "EVE"}},
     "1",
     "note: game 2, line 4 \"games/two\": GAMES/TWO\\USER.SR is GAMES/two/USER.SR, 2 records, the last one 509 bytes "
     "short of 512; the scan compares it with the missing bytes as blanks (a game writing it leaves it so)",
     0},
    {"no USER.SR yet",
     {absent("GAMES/two/USER.SR"), directory("GAMES/two")},
     "1",
     "note: game 2, line 4 \"games/two\": GAMES/TWO\\USER.SR: no USER.SR there yet; no players yet; until the game "
     "writes it, this caller's run prints \"Error reading GAMES/TWO\\USER.SR\"",
     0},
    {"no USER.SR yet, and no caller",
     {absent("GAMES/two/USER.SR"), directory("GAMES/two"), absent("SFDOORS.DAT")},
     "1",
     "note: game 2, line 4 \"games/two\": GAMES/TWO\\USER.SR: no USER.SR there yet; no players yet; until the game "
     "writes it, a run that reaches this line prints \"Error reading GAMES/TWO\\USER.SR\"",
     0},
    {"missing directory",
     {{"TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "games/two", "games/three"})}},
     "1",
     "fix: game 3, line 5 \"games/three\": GAMES/THREE\\USER.SR: its directory is not there; this caller's run prints "
     "\"Error reading GAMES/THREE\\USER.SR\" and never scans this game: create the directory, or correct the line",
     1},
    {"missing directory, and no game number",
     {{"TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "games/two", "games/three"})}},
     "",
     "fix: game 3, line 5 \"games/three\": GAMES/THREE\\USER.SR: its directory is not there; a run that reaches this "
     "line prints \"Error "
     "reading GAMES/THREE\\USER.SR\" and never scans this game: create the directory, or correct the line",
     1},
    {"missing directory after the game the caller is found in",
     {{"TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "games/two", "games/three"})},
      {"SFDOORS.DAT", bbs::door_file({{2, "CAROL"}}, 22)}},
     "1",
     "fix: game 3, line 5 \"games/three\": GAMES/THREE\\USER.SR: its directory is not there; this caller's run stops "
     "at game 2, where it finds the caller, and never reaches this line; a run that reaches this line prints \"Error "
     "reading GAMES/THREE\\USER.SR\" and never scans this game: create the directory, or correct the line",
     1},
    {"a game after the game the caller is found in",
     {{"TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "games/two", "GAMES/THREE"})},
      {"GAMES/THREE/USER.SR", records({"EVE"})},
      {"SFDOORS.DAT", bbs::door_file({{2, "CAROL"}}, 22)}},
     "1",
     "ok: game 3, line 5 \"GAMES/THREE\": GAMES/THREE\\USER.SR is GAMES/THREE/USER.SR, 1 record; this caller's run "
     "stops at game 2, where it finds the caller, and never reaches this line",
     0},
    {"a drive letter on the game line",
     {{"TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "games/two", "C:\\BBS\\GAMES\\THREE"})}},
     "1",
     "fix: game 3, line 5 \"C:\\BBS\\GAMES\\THREE\": C:\\BBS\\GAMES\\THREE\\USER.SR begins with a drive, which no "
     "Linux path has; this caller's run prints \"Error reading C:\\BBS\\GAMES\\THREE\\USER.SR\" and never "
     "scans this game: write the directory's Linux path",
     1},
    {"a drive letter on the game line, and no game number",
     {{"TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "games/two", "C:\\BBS\\GAMES\\THREE"})}},
     "",
     "fix: game 3, line 5 \"C:\\BBS\\GAMES\\THREE\": C:\\BBS\\GAMES\\THREE\\USER.SR begins with a drive, which no "
     "Linux path has; a run that reaches this line prints \"Error reading C:\\BBS\\GAMES\\THREE\\USER.SR\" and never "
     "scans this game: write the directory's Linux path",
     1},
    {"this game's own USER.SR not there yet",
     {absent("GAMES/two/USER.SR"), directory("GAMES/two")},
     "2",
     "note: game 2 (this one), line 4 \"games/two\": GAMES/TWO\\USER.SR: no USER.SR there yet; no players yet",
     0},
    {"this game's own directory missing",
     {{"TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "games/two", "games/three"})}},
     "3",
     "fix: game 3 (this one), line 5 \"games/three\": GAMES/THREE\\USER.SR: its directory is not there; create the "
     "directory, or correct the line",
     1},
    {"path over 64 characters",
     {{
          "TORVANEK.CFG",
          lines({"0", "NOTICE", "GAMES/ONE", kLong}),
      },
      {kLong + "/USER.SR", records({"X"})}},
     "1",
     "fix: game 2, line 4 \"" + kLong + "\": " + kLong +
         "\\USER.SR is 68 characters, more than the 64 a name may "
         "have; this caller's run prints \"Error reading " +
         kLong +
         "\\USER.SR\" and never scans this game: move the game to a "
         "shorter path, or write a shorter symbolic link to it on the line",
     1},
    {"trailing blank",
     {{"TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "games/two "})}},
     "1",
     "fix: game 2, line 4 \"games/two \": the line has 1 trailing blank, and without it GAMES/TWO\\USER.SR is "
     "GAMES/two/USER.SR: remove it (cat -A TORVANEK.CFG shows them)",
     1},
    {"trailing blanks and a tab",
     {{"TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "games/two \t "})}},
     "1",
     "fix: game 2, line 4 \"games/two \\x09 \": the line has 3 trailing blanks and tabs, and without them "
     "GAMES/TWO\\USER.SR is GAMES/two/USER.SR: remove them (cat -A TORVANEK.CFG shows them)",
     1},
    {"a directory named USER.SR",
     {absent("GAMES/two/USER.SR"), directory("GAMES/two/USER.SR")},
     "1",
     "fix: game 2, line 4 \"games/two\": GAMES/TWO\\USER.SR is GAMES/two/USER.SR, a directory; this caller's run "
     "prints \"Error reading GAMES/TWO\\USER.SR\" and never scans this game: move it away; the game writes its own "
     "USER.SR",
     1},
    {"a directory named USER.SR, and no game number",
     {absent("GAMES/two/USER.SR"), directory("GAMES/two/USER.SR")},
     "",
     "fix: game 2, line 4 \"games/two\": GAMES/TWO\\USER.SR is GAMES/two/USER.SR, a directory; a run that reaches "
     "this line prints \"Error reading GAMES/TWO\\USER.SR\" and never scans this game: move it away; the game writes "
     "its own USER.SR",
     1},
    {"this game's own USER.SR a directory",
     {absent("GAMES/two/USER.SR"), directory("GAMES/two/USER.SR")},
     "2",
     "fix: game 2 (this one), line 4 \"games/two\": GAMES/TWO\\USER.SR is GAMES/two/USER.SR, a directory; no player "
     "is read from it: move it away; the game writes its own USER.SR",
     1},
    {"USER.SR a link to a device",
     {absent("GAMES/two/USER.SR"), link("GAMES/two/USER.SR", "/dev/zero")},
     "1",
     "fix: game 2, line 4 \"games/two\": GAMES/TWO\\USER.SR is GAMES/two/USER.SR, a symbolic link to /dev/zero, a "
     "character device; no player is read from it: move it away; the game writes its own USER.SR",
     1},

    // The door information file and the caller's name in it.
    {"no door information file",
     {absent("SFDOORS.DAT")},
     "1",
     "note: SFDOORS.DAT: not here; the BBS writes it for each caller: to check a caller's, put one here, or name one "
     "in TORVANEK_DOOR_FILE",
     0},
    {"door file with LF line ends",
     {{"SFDOORS.DAT", "0\nDAVE\n"}},
     "1",
     "note: SFDOORS.DAT has LF line ends and no CR, as a Linux BBS writes it for a native door: read by the LF rule "
     "of the Linux door files (a file with any CR in it keeps the CR LF rule)",
     0},
    {"door file with CR line ends",
     {{"SFDOORS.DAT", "0\rDAVE\r"}},
     "1",
     "fix: SFDOORS.DAT has CR line ends: a file with any CR in it is read by the CR LF rule of DOS files, where the "
     "byte after each CR is dropped as if it were the LF, so every line after the first loses its first byte; "
     "convert them to CR LF in the door script before the programs run, since the BBS writes the file anew for each "
     "caller (or have the BBS write CR LF): perl -pi -e 's/\\r\\n?|\\n/\\r\\n/g' SFDOORS.DAT",
     1},
    {"empty caller's name",
     {{"SFDOORS.DAT", bbs::door_file({{2, ""}}, 22)}},
     "1",
     "fix: the caller's name is empty, and an empty name is found in the first record of any other game's player "
     "file, so every caller would be refused: have the BBS write the caller's name in SFDOORS.DAT (SFDOORS.DAT: line "
     "2, lines ended with CR LF, or all with LF alone)",
     1},
    {"empty caller's name in a DOOR32.SYS",
     {{"DOOR32.SYS", "0\n\n38400\nBBS\n1\n\n\n100\n60\n1\n1\n"}},
     "1",
     "fix: the caller's name is empty, and an empty name is found in the first record of any other game's player "
     "file, so every caller would be refused: have the BBS write the caller's name in DOOR32.SYS (DOOR32.SYS: line "
     "7, the alias, or line 6)",
     1,
     {{"TORVANEK_DOOR_FILE", "DOOR32.SYS"}}},
    {"caller's name with a trailing blank",
     {{"SFDOORS.DAT", bbs::door_file({{2, "DAVE "}}, 22)}},
     "1",
     "note: the caller's name \"DAVE \" (5 bytes, 1 trailing blank): the scan looks for every byte of it, blanks and "
     "control bytes included",
     0},
    {"caller's name", {}, "1", "ok: the caller's name \"DAVE\" (4 bytes)", 0},
    {"named door file",
     {{"node/door32.sys", "2\n5\n38400\n4\n5\nEve\nEve\n8\n60\n0\n"}},
     "1",
     "ok: TORVANEK_DOOR_FILE=node/DOOR32.SYS (node/door32.sys): the door information file, format DOOR32.SYS, 10 "
     "lines, LF line ends",
     0,
     {{"TORVANEK_DOOR_FILE", "node/DOOR32.SYS"}}},

    // The verdict, from the scan.
    {"let in",
     {},
     "1",
     "ok: verdict for game 1: would be let in: the caller's name is in no other game's player file",
     0},
    {"refused",
     {{"SFDOORS.DAT", bbs::door_file({{2, "carol"}}, 22)}},
     "1",
     "note: verdict for game 1: would be refused: found in game 2, record 0 (GAMES/TWO\\USER.SR at byte 0)",
     0},
    {"refused by a later record",
     {{"SFDOORS.DAT", bbs::door_file({{2, "Bob"}}, 22)}},
     "2",
     "note: verdict for game 2: would be refused: found in game 1, record 1 (GAMES/ONE\\USER.SR at byte 512)",
     0},
    {"refused by an empty name",
     {{"SFDOORS.DAT", bbs::door_file({{2, ""}}, 22)}},
     "1",
     "note: verdict for game 1: would be refused: found in game 2, record 0 (GAMES/TWO\\USER.SR at byte 0)",
     1},

    // The notice files.
    {"both notices", {}, "1", "ok: NOTICE.CLR: 1 line, CR LF line ends; a refused caller with graphics sees it", 0},
    {"no .CLR",
     {absent("NOTICE.CLR")},
     "1",
     "note: NOTICE.CLR: not here, so a refused caller with graphics sees NOTICE.BBS; write one for callers with ANSI "
     "colour",
     0},
    {"no .BBS",
     {absent("NOTICE.BBS")},
     "1",
     "note: NOTICE.BBS: not here, so a refused caller without graphics sees the fallback line " + kQuotedFallback,
     0},
    {"neither notice",
     {absent("NOTICE.BBS"), absent("NOTICE.CLR")},
     "1",
     "note: NOTICE.BBS: not here, so a refused caller without graphics, and one with graphics, sees the fallback "
     "line " +
         kQuotedFallback,
     0},
    {"only .CLR",
     {absent("NOTICE.BBS")},
     "1",
     "ok: NOTICE.CLR: 1 line, CR LF line ends; a refused caller with graphics sees it",
     0},
    {"empty .BBS", {{"NOTICE.BBS", ""}}, "1", "fix: NOTICE.BBS is empty: write its lines into it", 1},
    {"empty .BBS: the fallback line in its place",
     {{"NOTICE.BBS", ""}},
     "1",
     "note: NOTICE.BBS is there but does not load, so a refused caller without graphics sees the fallback line " +
         kQuotedFallback,
     1},
    {"empty .CLR: the fallback line in its place, not .BBS",
     {{"NOTICE.CLR", ""}},
     "1",
     "note: NOTICE.CLR is there but does not load, so a refused caller with graphics sees the fallback line " +
         kQuotedFallback,
     1},
    {"empty .BBS, .CLR a directory: the fallback line for every caller",
     {{"NOTICE.BBS", ""}, absent("NOTICE.CLR"), directory("NOTICE.CLR")},
     "1",
     "note: NOTICE.BBS is there but does not load, so a refused caller without graphics, and one with graphics, "
     "sees the fallback line " +
         kQuotedFallback,
     1},
    {"read-only .CLR",
     {read_only("NOTICE.CLR", "Colour\r\n")},
     "1",
     "fix: NOTICE.CLR is read-only, and the programs open it for reading and writing (they write nothing to it): "
     "make it writable: chmod u+w NOTICE.CLR",
     1},
    {".CLR a directory",
     {absent("NOTICE.CLR"), directory("NOTICE.CLR")},
     "1",
     "fix: NOTICE.CLR is a directory, not a plain file: not opened here; make it a plain file",
     1},
    {"notice with LF line ends",
     {{"NOTICE.BBS", "Plain\nText\n"}},
     "1",
     "fix: NOTICE.BBS has LF line ends: an LF alone ends no line, so the whole file reads as one line; convert them "
     "to CR LF: perl -pi -e 's/\\r\\n?|\\n/\\r\\n/g' NOTICE.BBS",
     1},
    {"notice name with a trailing blank",
     {{"TORVANEK.CFG", lines({"0", "NOTICE ", "GAMES/ONE", "games/two"})}},
     "1",
     "fix: line 2 has 1 trailing blank, and without it the notice files are there: remove it (cat -A TORVANEK.CFG "
     "shows them)",
     1},
    {"notice in a directory",
     {{"TORVANEK.CFG", lines({"0", "sub\\NOTICE", "GAMES/ONE", "games/two"})}, {"sub/notice.bbs", "Deep\r\n"}},
     "1",
     "ok: sub\\NOTICE.BBS: 1 line, CR LF line ends; a refused caller sees it, with graphics or without",
     0},
    // Two game lines, one player file
    {"two game lines name one directory",
     {{"TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "games/two", "games/Two/"})}},
     "1",
     "fix: game 2, line 4 \"games/two\" and game 3, line 5 \"games/Two/\" name one directory, GAMES/two: the scan "
     "from either finds every player of the other, so everyone in it is refused from both: give each game a "
     "directory of its own",
     1},
    {"two game lines lead to one player file",
     {{"TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "games/two", "games/three"})},
      link("GAMES/three/USER.SR", "../two/USER.SR")},
     "1",
     "fix: game 2, line 4 \"games/two\" and game 3, line 5 \"games/three\" lead to one player file, "
     "GAMES/two/USER.SR: the scan from either finds every player of the other, so everyone in it is refused from "
     "both: give each game a directory of its own",
     1},
    // A UTF-8 byte-order mark
    {"a byte-order mark before line 1 of TORVANEK.CFG",
     {{"TORVANEK.CFG", "\xEF\xBB\xBF" + kConfig}},
     "1",
     "fix: TORVANEK.CFG begins with a UTF-8 byte-order mark (EF BB BF, as some editors save a file), which the "
     "programs read as three bytes of line 1: line 1, the caller's COM port, then begins with them, and its number "
     "reads as 0; remove it: sed -i '1s/^\\xEF\\xBB\\xBF//' TORVANEK.CFG",
     1},
    {"a byte-order mark before a value of a door file",
     {{"DOOR32.SYS",
       "\xEF\xBB\xBF"
       "0\n0\n38400\nBBS\n5\nEve\nEve\n8\n60\n1\n"}},
     "1",
     "fix: DOOR32.SYS begins with a UTF-8 byte-order mark (EF BB BF, as some editors save a file), which the "
     "programs read as three bytes of line 1: line 1 is a value the programs read, and it then begins with them; "
     "remove it: sed -i '1s/^\\xEF\\xBB\\xBF//' DOOR32.SYS",
     1,
     {{"TORVANEK_DOOR_FILE", "DOOR32.SYS"}}},
    {"a byte-order mark where a door file has no value",
     {{"SFDOORS.DAT", "\xEF\xBB\xBF" + bbs::door_file({{2, "DAVE"}, {10, "TRUE"}}, 22)}},
     "1",
     "note: SFDOORS.DAT begins with a UTF-8 byte-order mark (EF BB BF, as some editors save a file), which the "
     "programs read as three bytes of line 1: line 1 is no value the programs read, so nothing changes yet; remove "
     "it: sed -i '1s/^\\xEF\\xBB\\xBF//' SFDOORS.DAT",
     0},
    {"a byte-order mark before a notice",
     {{"NOTICE.BBS", "\xEF\xBB\xBF" + lines({"Plain"})}},
     "1",
     "note: NOTICE.BBS begins with a UTF-8 byte-order mark (EF BB BF, as some editors save a file), which the "
     "programs read as three bytes of line 1: a refused caller gets them before the notice's first line, three odd "
     "signs on a PC's character set; remove it: sed -i '1s/^\\xEF\\xBB\\xBF//' NOTICE.BBS",
     0},
};

// Changes the directory by one entry. It runs after the clean files are written, so what it does
// depends on what already has that name.
void put(const TempDir& dir, const Put& p) {
  std::filesystem::path path = dir.path / p.name;
  // Passing an error code picks the form of remove that does not throw. A removal that fails
  // therefore goes unnoticed here and shows up later, as a missing finding or as a failure to
  // create something in that place.
  std::error_code ignored;
  // There is no default branch, so a compiler that warns about unhandled enumerators can point
  // here when a Kind is added.
  switch (p.kind) {
    case Put::kFile:
      dir.put(p.name, p.bytes);
      break;
    case Put::kReadOnly:
      // Mode 0444 has no write bit for anyone. The rows that use it are not skipped for root, who
      // can open such a file for writing all the same, so the finding they expect cannot rest on a
      // failed open.
      dir.put(p.name, p.bytes, 0444);
      break;
    case Put::kDirectory:
      // Makes missing parents too, and does nothing when the directory is already there. The rows
      // without a USER.SR use that to be sure that GAMES/two still exists once its only file is
      // gone. Where a plain file has the name, the call throws.
      std::filesystem::create_directories(path);
      break;
    case Put::kLink:
      // Creating a link makes no parent directories, and GAMES/three, for one, is not in the clean
      // set.
      std::filesystem::create_directories(path.parent_path());
      // The target comes first and the new name second. The target need not exist and is not
      // checked, but a file already at the new name makes the call throw.
      std::filesystem::create_symlink(p.bytes, path);
      break;
    case Put::kAbsent:
      // Takes away a file, a link (not what it leads to) or an empty directory. Its parent stays,
      // so removing GAMES/two/USER.SR gives the "no USER.SR there yet" finding and not the one for
      // a missing directory.
      std::filesystem::remove(path, ignored);
      break;
  }
}

// Sets the four COM settings to none and the door file setting unset, then
// the case's own, while it lives.
struct Settings {
  // The defaults come first and the case's variables second, so a case can override a default.
  // Whatever the tester's shell has in these settings is replaced either way.
  explicit Settings(const std::vector<std::pair<std::string, std::string>>& env) {
    // With the ports set to none, a case reaches no real serial device of the host unless it names
    // a port itself. The row "a port set to none" has no env of its own and tests this very
    // default.
    set_com_ports_none();
    unsetenv(kDoorFileSetting);
    // The last argument, 1, allows overwriting; with 0 a COM setting would keep the "none" just
    // given to it. An empty value leaves the variable set but empty, which the row for the
    // DOOR32.SYS connection needs so that "none" no longer applies.
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  }
  // Unsets the variables and does not bring back earlier values, so after the first case the
  // shell's own settings are gone for the rest of the process. A variable outside these two groups
  // would leak from one case into the next.
  ~Settings() {
    unset_com_ports();
    unsetenv(kDoorFileSetting);
  }
};

// The console text of one run with its line ends still in it, and the value that torvanek_run
// returned.
struct Outcome {
  std::string report;
  int status;
};

// Runs the check inside the test process, so descriptors and environment variables that a test set
// up are there for it. No directory is passed: the caller must have the TempDir and the Settings
// alive, and they must outlast the call.
Outcome check(const std::string& game) {
  std::vector<const char*> argv = {"torvanek", "--check"};
  // An empty text is left out and not passed as an empty argument, so argc is 2 and the run takes
  // the path for no game number. With "1" it is 3.
  if (!game.empty()) argv.push_back(game.c_str());
  // All runs share one process, so the DOS memory is set up anew before each, and a case does not
  // depend on which cases ran before it.
  dos::memory_init();
  // Has to exist before the run starts, or the report would go to the real console and the
  // captured text would lack it.
  ConsoleCapture console;
  int status = torvanek_run(static_cast<int>(argv.size()), argv.data());
  // The text is taken while the capture is still alive; its destructor runs only after the result
  // has been built.
  return {console.text(), status};
}

// The report's lines, without their CR LF; every one must have it.
std::vector<std::string> report_lines(const std::string& report) {
  // An empty report gives an empty list, with no failure here. In check_case the missing finding
  // then fails the test.
  std::vector<std::string> all;
  // Takes no step of its own, because the end of the body moves the position past each CR LF. For
  // "ok: a\r\nfix: b\r\n" the position goes 0, 7, 15, and 15 is the size, so the loop ends with
  // two lines.
  for (size_t at = 0; at < report.size();) {
    size_t end = report.find("\r\n", at);
    // EXPECT and not ASSERT, because an ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_NE(end, std::string::npos) << "a line without CR LF: " << report.substr(at);
    // Keeps the unfinished rest as a last line, so the caller can still show it. The position then
    // becomes the size plus 2, which ends the loop.
    if (end == std::string::npos) end = report.size();
    all.push_back(report.substr(at, end - at));
    at = end + 2;
  }
  return all;
}

// The text with {n} put in for the port, and {m} for another.
std::string with_port(std::string text, int port, int other = 0) {
  // Searches from the start after each replacement and ends because the digits put in can hold no
  // new {n}. The 3 is the length of the mark. With port 3, "TORVANEK_COM{n}=none" becomes
  // "TORVANEK_COM3=none".
  for (size_t at; (at = text.find("{n}")) != std::string::npos;) text.replace(at, 3, std::to_string(port));
  // With the default for the second port a {m} would turn into 0. port_for avoids that by asking
  // for a second free port whenever the finding has a {m}.
  for (size_t at; (at = text.find("{m}")) != std::string::npos;) text.replace(at, 3, std::to_string(other));
  return text;
}

// The case with {n} (and {m}) made COM ports whose own tty this host lacks,
// the only ports a test may point elsewhere; 0 when there are not enough.
int port_for(Case* c) {
  // Returns -1 for a row that needs no port, which the caller must tell apart from 0, the answer
  // when the host has too few. Only the finding is searched: a row with {n} just in its puts or
  // env would run with the mark still in them.
  if (c->finding.find("{n}") == std::string::npos) return -1;
  std::vector<int> ports = free_com_ports();
  const size_t wanted = c->finding.find("{m}") == std::string::npos ? 1 : 2;
  if (ports.size() < wanted) return 0;
  const int other = wanted == 2 ? ports[1] : 0;
  c->finding = with_port(c->finding, ports[0], other);
  for (Put& p : c->puts) p.bytes = with_port(p.bytes, ports[0], other);
  for (auto& [name, value] : c->env) name = with_port(name, ports[0], other);
  return ports[0];
}

class Check : public ::testing::TestWithParam<Case> {};

// Whether a case leaves a COM port's setting empty, which runs only in a
// private mount namespace.
bool leaves_a_port_empty(const Case& c) {
  // A prefix test, so it holds both before and after {n} is replaced. An empty setting counts as
  // unset, so "none" no longer shields the port, and what the host has in /dev could decide the
  // outcome. An empty door file setting does not matter here.
  for (const auto& [name, value] : c.env)
    if (name.rfind("TORVANEK_COM", 0) == 0 && value.empty()) return true;
  return false;
}

// The body of one case: build the directory, record it, run once, then compare the report, the
// status and the directory. It uses EXPECT throughout, so one run shows all the ways in which it
// differs. The case must already have its {n} and {m} replaced.
void check_case(const Case& c) {
  TempDir dir;
  for (const auto& [name, bytes] : clean_files()) dir.put(name, bytes);
  for (const Put& p : c.puts) put(dir, p);
  // Stands before the snapshot so that the ageing belongs to the starting state and is not taken
  // for a change made by the run. Anything added to the set-up of the files has to go above it for
  // the same reason.
  age_tree(dir.path, 1000000000);
  const Snapshot before = snapshot(dir.path);
  // Stays in force until the function returns, so it covers the run, and it is undone before the
  // directory goes.
  Settings settings(c.env);

  Outcome run = check(c.game);

  bool fix = false;
  bool found = false;
  for (const std::string& line : report_lines(run.report)) {
    // The blank after the colon is part of the prefix. A finding that ran on to a second line
    // would fail here, since the rest of it begins with none of the three.
    EXPECT_TRUE(line.rfind("ok: ", 0) == 0 || line.rfind("note: ", 0) == 0 || line.rfind("fix: ", 0) == 0) << line;
    // Once set it stays set: a single "fix: " line anywhere decides the expected status, whatever
    // comes after it.
    fix = fix || line.rfind("fix: ", 0) == 0;
    // The whole line has to match, but its place in the report does not matter, so adding other
    // lines to the report breaks no row.
    found = found || line == c.finding;
  }
  EXPECT_TRUE(found) << "expected\n  " << c.finding << "\nin\n" << run.report;
  EXPECT_EQ(run.status, c.status) << run.report;
  // The first status test compares with the row and this one with the lines really printed.
  // Together they catch a status that does not follow from the report as well as a row with the
  // wrong expectation. A refusal verdict is a "note: ", so it gives 0 here, where a normal run
  // that refuses ends with 50.
  EXPECT_EQ(run.status, fix ? 1 : 0);
  // The second snapshot is taken after the run, and any difference is printed as the failure text.
  EXPECT_EQ(changes(before, snapshot(dir.path)), "");
}

TEST_P(Check, GivesItsFindingAndChangesNothing) {
  // A copy, because port_for writes the port numbers into it and the parameter itself is const.
  Case c = GetParam();
  // Besides asking for ports, this call fills in the {n} and {m} of the copy, so it has to come
  // before the case is run. A result of -1 goes on to the run like a real port number.
  if (port_for(&c) == 0) GTEST_SKIP() << "every COM port's device exists on this host";
  // The usual path runs the case right here and ends the test.
  if (!leaves_a_port_empty(c)) return check_case(c);
  // The returned text is a reason for skipping, and empty when the case could be run. The lambda
  // refers to the local copy, which already has its ports filled in.
  const std::string skipped = in_private_dev([&] { check_case(c); });
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Each row becomes a test of its own, so one failing or skipped row does not stop the rest.
INSTANTIATE_TEST_SUITE_P(SetUps, Check, ::testing::ValuesIn(kCases), NameFromWhat());

// A notice file that is there but no plain file has its fix: line, and no
// note that it is not there.
TEST(CheckReport, ANoticeThatIsALinkToADeviceIsNotCalledMissing) {
  TempDir dir;
  for (const auto& [name, bytes] : clean_files()) dir.put(name, bytes);
  // The clean notice has to go first, because a link cannot be made over it.
  std::filesystem::remove(dir.path / "NOTICE.CLR");
  // Reading /dev/zero never comes to an end, so a check that opened and loaded the target would
  // not return. The name exists all the same, which is the difference between this case and a
  // missing notice.
  std::filesystem::create_symlink("/dev/zero", dir.path / "NOTICE.CLR");
  Settings settings({});
  Outcome run = check("1");
  EXPECT_NE(run.report.find("fix: NOTICE.CLR is a symbolic link to /dev/zero, a character device, not a plain file"),
            std::string::npos)
      << run.report;
  // The table can only require a line to be there. This asserts that one is absent, so that the
  // report does not contradict itself by calling the same file both a device and missing.
  EXPECT_EQ(run.report.find("NOTICE.CLR: not here"), std::string::npos) << run.report;
  EXPECT_EQ(run.status, 1);
}

// A socket that reports no peer (a caller who reset the connection) is a
// note: a run shows no carrier, which is no setting to mend.
TEST(CheckReport, ASocketWithNoPeerIsANote) {
  std::vector<int> ports = free_com_ports();
  if (ports.empty()) GTEST_SKIP() << "every COM port's device exists on this host";
  const int port = ports[0];
  TempDir dir;
  for (const auto& [name, bytes] : clean_files()) dir.put(name, bytes);
  dir.put("TORVANEK.CFG", lines({std::to_string(port), "NOTICE", "GAMES/ONE", "games/two"}));
  // A stream socket that was never connected has no peer, the same answer that a connection gives
  // once the caller has reset it, and it needs no network.
  int unconnected = socket(AF_UNIX, SOCK_STREAM, 0);
  // Also covers a failed call, which returns -1. Descriptors 0 to 2 are ruled out because a
  // standard descriptor gets a different finding, as the row with fd:1 shows.
  ASSERT_GE(unconnected, 3);
  const std::string variable = "TORVANEK_COM" + std::to_string(port);
  const std::string value = "fd:" + std::to_string(unconnected);
  Settings settings({{variable, value}});
  Outcome run = check("1");
  // Closed only after the run: a closed descriptor would be reported as not open and not as a
  // socket without a peer.
  close(unconnected);
  // The search text ends with CR LF, so nothing may follow on that line.
  EXPECT_NE(run.report.find("note: COM" + std::to_string(port) + " is " + variable + "=" + value +
                            ": a socket with no peer (the caller has gone, or it never connected), so a run shows "
                            "no carrier and the caller sees nothing\r\n"),
            std::string::npos)
      << run.report;
  EXPECT_EQ(run.status, 0) << run.report;
}

// A clean set-up gives no fix: line, and a note only where the sysop may
// want to act: here, port 0.
TEST(CheckReport, ACleanSetUpIsQuiet) {
  // The table leaves unexpected notes unnoticed, as it looks for one line in each report. This
  // test collects the lines that are not "ok: " and compares the whole list, so a new note or fix
  // on a clean set-up fails here.
  TempDir dir;
  for (const auto& [name, bytes] : clean_files()) dir.put(name, bytes);
  Settings settings({});
  Outcome run = check("1");
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> notes;
  for (const std::string& line : report_lines(run.report))
    if (line.rfind("ok: ", 0) != 0) notes.push_back(line);
  std::vector<std::string> expected = {
      "note: line 1 \"0\": port 0, no serial line: the greeting and a refusal notice stay on the console, and a "
      "caller sees neither; write the caller's COM port, 1 to 4, to reach the caller"};
  if (geteuid() == 0)
    expected.insert(expected.begin(),
                    "note: running as root, for whom every file opens: run the check as the BBS's user to see its "
                    "permission problems");
  EXPECT_EQ(notes, expected) << run.report;
}

// The verdict is the scan's own: for every caller and game number, the check
// says what a normal run on the same files does, by the same find.
TEST(CheckReport, TheVerdictIsANormalRunsOnTheSameFiles) {
  TempDir dir;
  for (const auto& [name, bytes] : clean_files()) dir.put(name, bytes);
  dir.put("TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "games/two", "", "GAMES/THREE"}));
  // Four whole records and a partial one of 2 bytes, record 4. BOB is in this file and in game
  // 1's, so a caller of that name is found in another game whichever number he gives: from game 1
  // in game 4, and from game 4 in game 1.
  dir.put("GAMES/THREE/USER.SR", records({"X", "Y", "zed", "BOB"}) + "Ca");
  Settings settings({});
  // The names include one in no file (Dave), spellings in another case (bob, Zed), the start of a
  // stored name (BO), a longer form of one (BOBBY) and the empty name, which is found in the first
  // record of another game. No result is written down for them: the normal run decides what is
  // right.
  for (std::string name : {"ANN", "bob", "CAROL", "Zed", "ca", "Dave", "", "BO", "BOBBY"}) {
    for (std::string game : {"1", "2", "3", "4"}) {
      // Adds the name and the game to any failure below; without it the 36 combinations could not
      // be told apart.
      SCOPED_TRACE(name + " in game " + game);
      dir.put("SFDOORS.DAT", bbs::door_file({{2, name}}, 22));
      const char* argv[] = {"torvanek", game.c_str()};
      dos::memory_init();
      int status = 0;
      {
        // The block ends the capture before check() opens one of its own. What the normal run
        // prints is dropped, as only its status is compared.
        ConsoleCapture console;
        status = torvanek_run(2, argv);
      }
      // Where that run's own steps find the caller, on the same files.
      ScanFind find;
      {
        // The status alone does not say where the caller was found, so the run's steps are
        // repeated here one at a time: config, game number, door file, caller, scan. The order
        // counts, since the steps share one LimiterRun and later ones use what earlier ones put
        // there.
        frame_start(2, argv, kLimiterStringSpace);
        LimiterRun steps;
        // This and the next steps use ASSERT, since going on after a failed step would scan with
        // incomplete data and give a find that means nothing.
        ASSERT_EQ(read_config(steps).outcome, LinesOutcome::kRead);
        ASSERT_TRUE(read_game_number(steps).valid);
        DoorLines door;
        ASSERT_TRUE(door_read(door));
        ASSERT_TRUE(take_caller(steps, door).kept);
        // Copied out because steps and door end with this block, while the comparison comes after
        // it.
        find = scan_games(steps).find;
      }
      Outcome run = check(game);
      const std::string head = "verdict for game " + game + ": ";
      if (status == 0) {
        EXPECT_NE(run.report.find("ok: " + head + "would be let in"), std::string::npos) << run.report;
      } else {
        // A normal run here must end with 0 or 50. Any other status is an error of the run, not a
        // verdict, and stops the test.
        ASSERT_EQ(status, 50);
        ASSERT_GT(find.line, 0);
        // Records count from 0. The search text ends with a blank and a bracket, so that record 1
        // would not also match a record 10.
        EXPECT_NE(run.report.find("note: " + head + "would be refused: found in game " + std::to_string(find.line - 2) +
                                  ", record " + std::to_string(find.record) + " ("),
                  std::string::npos)
            << run.report;
      }
    }
  }
}

// A port on a tty that is there is judged by its setting alone.
TEST(CheckReport, APortOnATtyThatIsThere) {
  std::vector<int> ports = free_com_ports();
  if (ports.empty()) GTEST_SKIP() << "every COM port's device exists on this host";
  const std::string n = std::to_string(ports[0]);
  int master = -1, slave = -1;
  char name[256];
  // A pseudo-terminal gives a real tty path without serial hardware. Both ends stay open until the
  // run is over, so the path remains valid while the check looks at it.
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  TempDir dir;
  for (const auto& [file, bytes] : clean_files()) dir.put(file, bytes);
  dir.put("TORVANEK.CFG", lines({n, "NOTICE", "GAMES/ONE", "games/two"}));
  Settings settings({{"TORVANEK_COM" + n, name}});
  Outcome run = check("1");
  // The line speaks of what torvanek does when it runs, not of what the check did: the device is
  // judged without being opened. The CR LF at the end makes sure the line stops there.
  EXPECT_NE(run.report.find("ok: COM" + n + " is TORVANEK_COM" + n + "=" + std::string(name) +
                            ": a tty, attached (never reset) when torvanek runs; torvanek uses it when its carrier is "
                            "on\r\n"),
            std::string::npos)
      << run.report;
  EXPECT_EQ(run.status, 0);
  close(slave);
  close(master);
}

// Files the door's user may not read: root reads them all, so only another
// user sees these.
TEST(CheckReport, FilesThatDoNotOpenForTheDoorsUser) {
  // Root passes over the mode bits, so both files would open and neither finding would be printed.
  if (geteuid() == 0) GTEST_SKIP() << "root opens every file";
  TempDir dir;
  for (const auto& [file, bytes] : clean_files()) dir.put(file, bytes);
  // Set after the files are written. Mode 0 on the file leaves its directory searchable, so the
  // file is still found and named in the report; only opening it fails.
  chmod((dir.path / "GAMES/two/USER.SR").c_str(), 0);
  // Write permission alone: the file is there, but an open for reading and writing is refused
  // because of the missing read bit.
  chmod((dir.path / "SFDOORS.DAT").c_str(), 0200);
  Settings settings({});
  Outcome run = check("1");
  // The wording is "a run that reaches this line" and not "this caller's run", although a game
  // number is given: the door file does not open either, so the check has no caller's name to scan
  // for. Making SFDOORS.DAT readable here would change this text.
  EXPECT_NE(run.report.find("fix: game 2, line 4 \"games/two\": GAMES/TWO\\USER.SR is GAMES/two/USER.SR, which does "
                            "not open for reading: permission denied (error number 75); a run that reaches this line "
                            "prints \"Error reading "
                            "GAMES/TWO\\USER.SR\" and never scans this game: let the door's user read it\r\n"),
            std::string::npos)
      << run.report;
  // Searches for two lines as one text, so the note on what a run does has to come directly after
  // the fix it belongs to.
  EXPECT_NE(
      run.report.find("fix: SFDOORS.DAT may not be opened for reading and writing by this user: let the door's "
                      "user read and write it: chmod u+rw SFDOORS.DAT, or chown it to that user\r\nnote: SFDOORS.DAT "
                      "is there but does not load, so each run stops with \"Error reading SFDOORS.DAT\" and "
                      "refuses the caller (exit status 50)\r\n"),
      std::string::npos)
      << run.report;
  EXPECT_EQ(run.status, 1);
}

}  // namespace
