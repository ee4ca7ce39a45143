// torvanek --check. The report follows a normal run, with a run value of its
// own handed to the run's steps: TORVANEK.CFG loaded and filled, the game
// number, line 1 and the caller's line, line 2, the game lines, the door
// information file (its lines freed once the caller's name is kept), the
// verdict from the scan itself, and last the notice files, loaded with the
// string space as a refusal would find it. The words are the check's; what a
// run does with each file, it takes from the steps (the scan's open of each
// player file, the scan's record, the notice step's read for a caller with
// graphics and one without), never from a rule of its own.
#include "limiter/check.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "limiter/config.h"
#include "limiter/notice.h"
#include "limiter/players.h"
#include "limiter/scan.h"
#include "limiter/steps.h"
#include "platform/host/com_setting.h"
#include "platform/pc/ibm_pc.h"
#include "shared/command_line.h"
#include "shared/digits.h"
#include "shared/doorinfo.h"
#include "shared/dryrun.h"
#include "shared/errors.h"
#include "shared/fastfile.h"
#include "shared/files.h"
#include "shared/text.h"

namespace {

// Where each kind of COM setting puts the port, and how to mend one that
// cannot be used.
struct SettingRow {
  com::Kind kind;
  const char* mend;
};
constexpr SettingRow kSettingRows[] = {
    {com::Kind::kDefault,
     "set TORVANEK_COM{} to the caller's tty (/dev/ttyUSB0, a pseudo-terminal) or fd:N for a descriptor the BBS "
     "hands over"},
    {com::Kind::kNone, "set TORVANEK_COM{} to the caller's line, or write 0 on line 1 for no serial line"},
    {com::Kind::kPath, "correct the path, or let the door's user read and write the tty (the dialout group)"},
    {com::Kind::kFd, "hand over a tty, a connected socket, or a pipe or FIFO open for writing"},
    {com::Kind::kTelnet, "hand over the caller's connected socket"},
    {com::Kind::kStdio, "run the door with the caller's socket, pipe or tty on its standard input and output"},
};

struct LineRow {
  com::Line line;
  const char* words;
};
constexpr LineRow kLineRows[] = {
    {com::Line::kTtyPath, "a tty, attached (never reset) when torvanek runs"},
    {com::Line::kTtyFd, "an inherited tty"},
    {com::Line::kSocket, "a connected socket, a byte line"},
    {com::Line::kPipe, "a pipe or FIFO open for writing, a byte line"},
};

// The words of a blank game line, which the scan passes over.
constexpr char kBlankLine[] = "blank, so never scanned; its game number stays taken";
// What a run that comes to a game line whose player file the scan's own open
// refused prints: the scan goes through the games in order and stops at the
// first one the caller is found in, so only a run that comes to the line reads
// its file. Worded for any run that reaches the line, and for this caller's,
// when the scan's record shows that it came to the line and the open refused
// the file there. {} stands for the player file's path.
struct ReachedWords {
  const char* any_run;
  const char* this_caller;
};
constexpr ReachedWords kNeverScanned = {
    "a run that reaches this line prints \"Error reading {}\" and never scans this game",
    "this caller's run prints \"Error reading {}\" and never scans this game"};
constexpr ReachedWords kUntilWritten = {
    "until the game writes it, a run that reaches this line prints \"Error reading {}\"",
    "until the game writes it, this caller's run prints \"Error reading {}\""};
// A game line after the one that this caller is found in. {} stands for the
// game the caller is found in.
constexpr char kPastTheFind[] =
    "this caller's run stops at game {}, where it finds the caller, and never reaches this line";

// What this caller's run does at a game line, by the scan's record: passes it
// over as the game's own, stops at the find before it (the scan opens nothing
// after the find), or comes to it and reads its player file or prints its
// error. kUnknown without a verdict, or where the record says nothing of the
// line: then the check says what a run that reaches the line does.
enum class Reach : uint8_t { kUnknown, kOwnLine, kPastTheFind, kRead, kRefused };

Reach reach_of(const ScanRecord* scan, int line) {
  if (scan == nullptr) return Reach::kUnknown;
  if (line == scan->current) return Reach::kOwnLine;
  if (scan->found && line > scan->find.line) return Reach::kPastTheFind;
  for (const GameScanned& game : scan->games)
    if (game.line == line) return game.error != 0 ? Reach::kRefused : Reach::kRead;
  return Reach::kUnknown;
}

// What the check finds at a game line's player file: its own look-up, which
// opens nothing, and, unless that found a device (which the check never
// opens), the scan's own open of it, closed again at once.
struct PlayerLook {
  uint16_t look_up_error = 0;  // not 0: the look-up failed, its directory part cannot be looked up
  dos::Entry entry;
  bool device = false;
  PlayerFile file;  // the scan's open; not tried for a device
};

PlayerLook look_at(const GameLine& game) {
  PlayerLook look;
  if (!file_look_up(game.path, &look.entry, game.written)) look.look_up_error = error_number();
  look.device = look.look_up_error == 0 && look.entry.kind == dos::Kind::kCharacterDevice;
  if (look.device) return look;
  look.file = open_player_file(game);
  if (look.file.error == 0) file_close(look.file.handle);
  return look;
}

// What the look-up found: no look-up, nothing there yet, something that is
// no plain file, or a plain file.
enum class Seen : uint8_t { kNoLookUp, kNoPlayerFile, kNotAFile, kFile };

Seen seen_of(const PlayerLook& look) {
  if (look.look_up_error != 0) return Seen::kNoLookUp;
  if (look.entry.kind == dos::Kind::kMissing && !look.entry.link) return Seen::kNoPlayerFile;
  return look.entry.kind == dos::Kind::kFile ? Seen::kFile : Seen::kNotAFile;
}

// Whether the scan's own open refused the player file: then a run that comes
// to the line prints "Error reading " and its path.
bool scan_refuses(const PlayerLook& look) { return !look.device && look.file.error != 0; }

// The check's finding on one player file: what it is, then the words, what a
// run that comes to the line and whose open refuses the file prints (left out
// for the game's own line, which its run never reads), and the mend.
struct GameWords {
  Finding finding = kOk;
  Text detail;
  const char* words = "";
  const ReachedWords* reached = nullptr;
  const char* mend = "";
};

// "GAMES/ONE\USER.SR is games/one/USER.SR, 2 records" and what follows it, of
// a plain file.
GameWords file_words(const Text& is, const PlayerLook& look) {
  if (look.file.error != 0)
    return {kFix, is + ", which does not open for reading: " + error_words(look.file.error), "", &kNeverScanned,
            "let the door's user read it"};
  const uint64_t records = record_count(look.file.size);
  if (records == 0) return {kOk, is + ", empty", "no players yet"};
  const uint64_t partial = static_cast<uint64_t>(look.file.size) % kRecordSize;
  if (partial == 0) return {kOk, is + ", " + counted(records, "record")};
  return {kNote,
          is + ", " + counted(records, "record") + ", the last one " + std::to_string(kRecordSize - partial) +
              " bytes short of " + std::to_string(kRecordSize),
          "the scan compares it with the missing bytes as blanks (a game writing it leaves it so)"};
}

// refused: a run that comes to the line is refused the file by its open.
GameWords game_words(const Text& path, const PlayerLook& look, bool refused) {
  const Text is = path + (look.entry.path.empty() ? Text() : " is " + look.entry.path);
  switch (seen_of(look)) {
    case Seen::kNoLookUp:
      return {kFix, look_up_failure(path, look.look_up_error), "", &kNeverScanned, look_up_mend(look.look_up_error)};
    case Seen::kNoPlayerFile:
      return {kNote, path + ": no USER.SR there yet", "no players yet", &kUntilWritten};
    case Seen::kNotAFile:
      if (refused)
        return {kFix, is + ", " + what_it_is(look.entry), "", &kNeverScanned,
                "move it away; the game writes its own USER.SR"};
      return {kFix, is + ", " + what_it_is(look.entry),
              "no player is read from it: move it away; the game writes its own USER.SR"};
    case Seen::kFile:
      break;
  }
  return file_words(is, look);
}

Text trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  return Text(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// "1 trailing blank", "2 leading tabs and blanks".
Text stray_bytes(std::string_view text) {
  size_t leading = text.find_first_not_of(" \t");
  size_t trailing = text.size() - 1 - text.find_last_not_of(" \t");
  Text words;
  auto kinds = [](std::string_view part) {
    bool tabs = part.find('\t') != std::string_view::npos, blanks = part.find(' ') != std::string_view::npos;
    return Text(tabs && blanks ? "blanks and tabs" : tabs ? "tab" : "blank");
  };
  auto piece = [&](size_t n, std::string_view part, const char* where) {
    Text kind = kinds(part);
    if (n != 1 && kind.back() != 's') kind += 's';
    return std::to_string(n) + " " + where + " " + kind;
  };
  if (leading > 0) words = piece(leading, text.substr(0, leading), "leading");
  if (trailing > 0)
    words += (words.empty() ? "" : " and ") + piece(trailing, text.substr(text.size() - trailing), "trailing");
  return words;
}

// "it" for one stray byte at the ends of a text, "them" for more.
const char* them(std::string_view text) {
  size_t kept = trimmed(text).size();
  return text.size() - kept == 1 ? "it" : "them";
}

// TORVANEK.CFG as the check finds it before a run would load it: false,
// after the fix: that says why each run stops, when it is not a plain file.
bool report_config_file(const dos::Entry& entry) {
  const Text stops = Text("each run stops with \"Error reading ") + kConfigFile + "\"";
  if (entry.kind == dos::Kind::kMissing && !entry.link) {
    report(kFix, Text(kConfigFile) + ": not here, so " + stops +
                     ": run the check where the door script runs torvanek, or write " + kConfigFile +
                     " there (see torvanek.cfg(5))");
    return false;
  }
  if (entry.kind != dos::Kind::kFile) {
    report(kFix, Text(kConfigFile) + " is " + what_it_is(entry) + ", not a plain file: not opened here, and " + stops +
                     ": make it a plain file");
    return false;
  }
  return true;
}

// TORVANEK.CFG read by the run's own step; false, after the fix: that says
// why, when a run would stop here.
bool check_config(LimiterRun& run) {
  dos::Entry entry;
  file_look_up(kConfigFile, &entry);
  if (!report_config_file(entry)) return false;
  const LinesRead read = read_config(run, kCopyHeld);
  const int16_t count = read.count;
  if (read.outcome == LinesOutcome::kNotLoaded) {
    report_load_failure(kConfigFile, entry, read.error);
    return false;
  }
  const LineEndShape& shape = line_end_shape(read.bytes);
  Text label = entry.path == kConfigFile ? Text(kConfigFile) : Text(kConfigFile) + " (" + entry.path + ")";
  report(kOk, label + ": " + counted(static_cast<uint64_t>(count), "line") + ", " + shape.words);
  report_byte_order_mark(entry.path, read.bytes, kFix,
                         "line 1, the caller's COM port, then begins with them, and its number reads as 0");
  report_line_ends(entry.path, shape, kCrLines);
  if (read.outcome == LinesOutcome::kTooFewLines) {
    report(kFix, Text(kConfigFile) + " has " + counted(static_cast<uint64_t>(count), "line") + ", fewer than " +
                     std::to_string(kLeastConfigLines) +
                     " (the port, the notice name and two games at least), so each run stops with \"You must have at "
                     "least two games!\": write one game directory a line from line " +
                     std::to_string(kFirstGameLine) + " on");
    return false;
  }
  if (read.outcome != LinesOutcome::kRead) {
    report_fill_failure(kConfigFile, count);
    return false;
  }
  return true;
}

// The game number that a normal run would take from the rest of the command
// line; 0 when there is none or it is not one of the games.
int check_game_number(LimiterRun& run) {
  if (command_line().empty()) {
    report(kOk, "no game number given, so no verdict for a caller (torvanek --check GAMENUMBER gives one)");
    return 0;
  }
  const GameNumber& number = read_game_number(run);
  const int16_t game = number.game;
  const int games = number.games;
  if (!number.valid) {
    report(kFix, "game number " + quoted(command_line()) + " reads as " + std::to_string(game) +
                     ", not one of the games 1 to " + std::to_string(games) +
                     ", so a run with it stops with \"Invalid game number!\": give the number of the game's line "
                     "less " +
                     std::to_string(kLinesBeforeGames));
    return 0;
  }
  report(kOk, "game number " + quoted(command_line()) + ": game " + std::to_string(game) + " of " +
                  std::to_string(games) + ", line " + std::to_string(game + kLinesBeforeGames));
  return game;
}

// The connection that the door file names, as the check finds it: read only
// when the file is plain, and judged here by the host's rule (judge_offer),
// in this shell, whose descriptors are not the door's.
struct DoorOffer {
  DoorConnection door;
  com::Setting judged;  // the default kind when nothing is offered here
};

DoorOffer door_offer_here() {
  DoorOffer offer;
  dos::Entry entry;
  if (!file_look_up(door_file_name(), &entry) || entry.kind != dos::Kind::kFile) return offer;
  offer.door = door_connection();
  offer.judged = com::judge_offer({offer.door.setting, offer.door.shown, offer.door.link == kLocalHandle});
  return offer;
}

// Where the caller's port is, as the check names it: the DOOR32.SYS handle it
// takes, the default tty, or its own setting.
Text where_it_is(int16_t port, const com::AtBoot& at_boot, const DoorConnection& offered) {
  const std::string variable = com::variable(port);
  if (at_boot.takes_offered) return shown(offered.shown) + " (" + variable + " unset or empty)";
  if (at_boot.own.kind == com::Kind::kDefault) return at_boot.own.path + " (" + variable + " unset or empty)";
  return variable + "=" + shown(at_boot.value);
}

// A line the check can tell no more of from here; true after the note that
// says why (or the ok: of a line that torvanek uses).
bool report_line_from_here(const Text& head, const com::Setting& s) {
  // The check's own standard output is the sysop's, not the door's.
  if (s.kind == com::Kind::kStdio) {
    report(kNote, head +
                      ": standard output, which the BBS makes the caller's line when it runs the door, so it "
                      "cannot be checked from here");
    return true;
  }
  if (s.line == com::Line::kSocket && s.no_peer) {
    report(kNote, head +
                      ": a socket with no peer (the caller has gone, or it never connected), so a run shows no "
                      "carrier and the caller sees nothing");
    return true;
  }
  for (const LineRow& row : kLineRows)
    if (row.line == s.line) {
      report(kOk, head + ": " + row.words + "; torvanek uses it when its carrier is on");
      return true;
    }
  if (s.not_open) {
    report(kNote, head + ": descriptor " + std::to_string(s.fd) +
                      " is not open in this shell; the BBS hands it to the door script, so it cannot be checked "
                      "from here");
    return true;
  }
  return false;
}

// "TORVANEK_DOOR_FILE=/bbs/DOOR32.SYS line 1 "0" (local), line 2 "4"".
Text door_lines_named(const DoorConnection& door, const char* kind) {
  const char* setting = std::getenv(kDoorFileSetting);
  const Text name = setting != nullptr && setting[0] != '\0' ? Text(kDoorFileSetting) + "=" + shown(setting)
                                                             : shown(door_file_name());
  return name + " line 1 " + quoted(door.link == kLocalHandle ? "0" : "2") + " (" + kind + "), line 2 " +
         quoted(door.handle);
}

// Why a DOOR32.SYS's local line 2 is no socket of the caller's, in the
// check's words where the setting's own would mislead.
struct LocalWhy {
  const char* reason;
  const char* words;
};
constexpr LocalWhy kLocalWhys[] = {
    {"a standard descriptor: use stdio", "a standard descriptor, below 3"},
};

// A DOOR32.SYS whose line 1 is 0 (local) on a port left unset: whether a run
// takes its line 2 as the caller's socket, and why not. A BBS may call its
// socket doors local and still hand the socket over.
void report_local_handle(int16_t port, const DoorOffer& offer) {
  const Text head = door_lines_named(offer.door, "local");
  const com::Setting handle = com::classify(port, offer.door.setting.c_str());
  const Text elsewhere = "COM" + std::to_string(port) + " goes where it would without the file";
  if (handle.line == com::Line::kSocket) {
    report(kOk, head + ": a connected socket here, so a run takes it as the caller's line, as for a line 1 of \"2\"");
    return;
  }
  if (handle.not_open) {
    report(kNote, head + ": descriptor " + std::to_string(handle.fd) +
                      " is not open in this shell, so it cannot be checked from here: a run takes it as the caller's "
                      "line when the BBS hands the door a connected socket there (WWIV does), else " +
                      elsewhere);
    return;
  }
  Text why = handle.reason;
  for (const LocalWhy& row : kLocalWhys)
    if (why == row.reason) why = row.words;
  report(kOk, head + ": not the caller's socket (" + why + "), so " + elsewhere);
}

// The door's standard I/O that a DOOR32.SYS names for a port left unset.
void report_standard_io(int16_t port, const DoorOffer& offer) {
  const std::string variable = com::variable(port);
  report(kNote, "COM" + std::to_string(port) + " is the door's standard I/O, as " +
                    door_lines_named(offer.door, "telnet") +
                    " say: the BBS runs the door on its standard input and output and hands over no socket (" +
                    variable + " unset or empty); a run takes it as " + variable +
                    "=stdio would, the caller on standard output, which cannot be checked from here");
}

// A port that a run leaves to its default: which default, by the door's
// standard output, and why.
void report_default_port(int16_t port, const com::Setting& s) {
  const std::string variable = com::variable(port);
  report(kNote, "COM" + std::to_string(port) + " left unset: a run puts it on stdio when the door's standard " +
                    "output is a connected stream socket (inetd, tcpserver, a socket unit with Accept=yes), for " +
                    "the caller is on that socket, and else on " + s.path +
                    " (a tty, pipe or file on standard output: a sysop at a terminal sees the console); for a BBS " +
                    "that runs its doors on telnet or a pseudo-terminal, set " + variable + "=stdio (or none)");
}

// The caller's COM port, where its setting puts it, judged by the host
// machine's own rule at boot (com::at_boot), by stat and fstat alone; the door file
// is read for the connection it names only when it is a plain file. Whether
// the line shows carrier, and what the UART probe would find, only the run
// can tell.
void check_caller_line(int16_t port, const DoorOffer& offer) {
  const com::AtBoot at_boot = com::at_boot(port, offer.judged, com::Judged::kTheDoors);
  const bool left_unset = at_boot.own.kind == com::Kind::kDefault;
  if (offer.door.link == kLocalHandle && left_unset) report_local_handle(port, offer);
  if (offer.door.link == kLocalHandle && !left_unset)
    report(kOk,
           door_lines_named(offer.door, "local") + ": " + com::variable(port) + " is set, so a run never takes line 2");
  if (at_boot.takes_offered && offer.door.link == kStandardIo) {
    report_standard_io(port, offer);
    return;
  }
  const com::Setting& s = at_boot.takes_offered ? at_boot.offered : at_boot.own;
  const Text head = "COM" + std::to_string(port) + " is " + where_it_is(port, at_boot, offer.door);
  if (!at_boot.takes_offered && left_unset) report_default_port(port, s);
  Text mend;
  for (const SettingRow& row : kSettingRows)
    if (row.kind == s.kind) mend = filled_in(row.mend, std::to_string(port));
  if (s.kind == com::Kind::kNone) {
    report(kFix, head + ": the port is absent, so the caller sees nothing although line 1 names it: " + mend);
    return;
  }
  // The default tty counts when it is a character device; whether this user
  // may open it shows only in its permissions.
  dos::Entry tty;
  if (s.kind == com::Kind::kDefault && s.line == com::Line::kTtyPath && file_look_up(s.path, &tty) &&
      !tty.read_write_allowed) {
    report(kFix, head + ": a tty that this user may not read and write, so the port does not " +
                     "answer and the caller sees nothing: add the door's user to the tty's group (dialout on Debian)");
    return;
  }
  if (report_line_from_here(head, s)) return;
  report(kFix, head + ": " + s.reason + ", so the port is absent and the caller sees nothing: " + mend);
}

// A port on standard output that line 1 does not name: the caller sees
// nothing. And where console lines go when one is there, by the boot's own
// rule (com::console_place): a run keeps them off the caller's line.
void check_standard_output(int16_t port, bool com, const DoorOffer& offer) {
  com::AtBoot at[ibm_pc::kComCount];
  for (int n = ibm_pc::kFirstCom; n <= ibm_pc::kLastCom; ++n) {
    at[n - ibm_pc::kFirstCom] = com::at_boot(n, com::Setting{}, com::Judged::kTheDoors);
    if (n == port || at[n - ibm_pc::kFirstCom].own.kind != com::Kind::kStdio) continue;
    Text words = com::variable(n);
    words += " names standard output, but line " + std::to_string(kPortNumberLine) + " names port " +
             std::to_string(port) + ", so the caller sees nothing: write " + std::to_string(n) + " on line " +
             std::to_string(kPortNumberLine);
    if (com) words += ", or set " + com::variable(port) + "=stdio";
    report(kFix, words);
  }
  // The door's standard I/O goes to the port that line 1 names, and the
  // console off it in any case: with no COM port there, the caller sees nothing.
  if (offer.door.link == kStandardIo && !com)
    report(kFix, door_lines_named(offer.door, "telnet") + " name the door's standard I/O, but line " +
                     std::to_string(kPortNumberLine) +
                     " names no COM port, so the caller sees nothing: write on line " +
                     std::to_string(kPortNumberLine) + " a COM port whose TORVANEK_COMn is unset");
  const com::ConsolePlace place = com::console_place(at, offer.judged, com::Judged::kTheDoors);
  if (place.lines == com::ConsoleLines::kStandardOutput) return;
  const Text why = place.com != 0 ? com::variable(place.com) + " names standard output"
                                  : Text("the door file names the door's standard I/O");
  report(kNote,
         "console lines: on standard error, as " + why + ", or nowhere when standard error is the caller's line too");
}

void check_port(LimiterRun& run) {
  const std::string& line = run.config[kPortNumberLine];
  const CallerPort& caller = read_port(run);
  const int16_t port = caller.port;
  const DoorOffer offer = door_offer_here();
  const Text head = "line " + std::to_string(kPortNumberLine) + " " + quoted(line);
  const Text ports = std::to_string(ibm_pc::kFirstCom) + " to " + std::to_string(ibm_pc::kLastCom);
  if (port == 0 && caller.whole) {
    report(kNote, head +
                      ": port 0, no serial line: the greeting and a refusal notice stay on the console, and a "
                      "caller sees neither; write the caller's COM port, " +
                      ports + ", to reach the caller");
  } else if (port == 0) {
    Text digits = first_digits(line);
    report(kFix, head + " reads as port 0 (the number ends at the first byte that is not a blank or a digit), so " +
                     "no serial line is used: write the port's number alone" +
                     (digits.empty() ? Text() : ", " + digits));
  } else if (!caller.com) {
    report(kFix, head + " reads as port " + std::to_string(port) + ": only " + ports +
                     " name a COM port, so the caller sees nothing: write " + ports + ", or 0 for none");
  } else {
    report(kOk, head + ": COM" + std::to_string(port));
    check_caller_line(port, offer);
  }
  check_standard_output(port, caller.com, offer);
}

// The line without its stray blanks and tabs, when the player file is not
// there as written but is without them; true after the fix: that says so.
bool report_stray_blanks(const Text& head, std::string_view text, const PlayerLook& look) {
  const Seen seen = seen_of(look);
  const bool not_there =
      seen == Seen::kNoPlayerFile || (seen == Seen::kNoLookUp && look.look_up_error == errors::kPathNotFound);
  const Text bare = trimmed(text);
  if (!not_there || bare == text || bare.empty()) return false;
  const GameLine bare_game = game_line(bare);
  const PlayerLook found = look_at(bare_game);
  const Seen bare_seen = seen_of(found);
  if (bare_seen != Seen::kNoPlayerFile && (bare_seen != Seen::kFile || found.file.error != 0)) return false;
  report(kFix, head + "the line has " + stray_bytes(text) + ", and without " + them(text) + " " + bare_game.path +
                   (bare_seen == Seen::kNoPlayerFile ? "'s directory is there" : " is " + found.entry.path) +
                   ": remove " + them(text) + " (cat -A TORVANEK.CFG shows them)");
  return true;
}

// What a run does at the line: where this caller's run stops before it, and
// what a run whose open refuses the file prints, this caller's when the record
// shows it, else any run's that reaches the line.
Text run_words(const GameWords& row, Reach reach, bool refused, const ScanRecord* scan, const Text& path) {
  Text words;
  if (reach == Reach::kPastTheFind)
    words = filled_in(kPastTheFind, std::to_string(scan->find.line - kLinesBeforeGames));
  if (refused && row.reached != nullptr)
    words += (words.empty() ? "" : "; ") +
             filled_in(reach == Reach::kRefused ? row.reached->this_caller : row.reached->any_run, path);
  return words;
}

// One game line; scan: the scan's record when there is a verdict, else null.
// The game's own line is the record's, without a verdict the game number's.
void check_game(const LimiterRun& run, int line, int current, const ScanRecord* scan) {
  const std::string& text = run.config[line];
  const int game = line - kLinesBeforeGames;
  const Reach reach = reach_of(scan, line);
  const bool own = scan != nullptr ? reach == Reach::kOwnLine : line == current;
  const Text head = "game " + std::to_string(game) + (own ? " (this one)" : "") + ", line " + std::to_string(line) +
                    " " + quoted(text) + ": ";
  const GameLine player_file = game_line(text);
  if (player_file.blank) {
    report(kNote, head + kBlankLine);
    return;
  }
  const PlayerLook look = look_at(player_file);
  if (report_stray_blanks(head, text, look)) return;
  // By the record where this caller's run came to the line, else by the
  // scan's own open here.
  const bool refused = !own && (reach == Reach::kRefused || (reach != Reach::kRead && scan_refuses(look)));
  const GameWords row = game_words(player_file.path, look, refused);
  Text words = filled_in(row.words, player_file.path);
  const Text does = run_words(row, reach, refused, scan, player_file.path);
  if (!does.empty()) words += (words.empty() ? "" : "; ") + does;
  if (row.mend[0] != '\0') words += (words.empty() ? "" : !does.empty() ? ": " : "; ") + Text(row.mend);
  report(row.finding, head + row.detail + (words.empty() ? Text() : "; " + words));
}

// Where a game line's player file is on the host: its directory and the file
// (device and inode; 0 where nothing is there), and their host paths.
struct PlayerPlace {
  dos::Entry directory;
  dos::Entry file;
};

PlayerPlace place_of(std::string_view line) {
  const Text path = player_file_path(line);
  PlayerPlace place;
  Text directory = path.substr(0, path.size() - std::string_view("USER.SR").size());
  while (!directory.empty() && (directory.back() == '\\' || directory.back() == '/')) directory.pop_back();
  if (directory.empty() || !file_look_up(directory, &place.directory) || place.directory.kind != dos::Kind::kDirectory)
    place.directory = dos::Entry{};
  if (!file_look_up(path, &place.file, player_file_as_written(line)) || place.file.kind != dos::Kind::kFile)
    place.file = dos::Entry{};
  return place;
}

bool same(const dos::Entry& a, const dos::Entry& b) {
  return a.inode != 0 && a.device == b.device && a.inode == b.inode;
}

Text game_and_line(const LineArray& config, int line) {
  return "game " + std::to_string(line - kLinesBeforeGames) + ", line " + std::to_string(line) + " " +
         quoted(config[line]);
}

// Two game lines whose player file is one, by one directory or by one file
// under two names: the scan from either finds every player of the other.
void check_shared_player_files(const LineArray& config) {
  std::vector<std::pair<int, PlayerPlace>> seen;
  for (int line = kFirstGameLine; line <= config.count(); line++) {
    if (blank_game_line(config[line])) continue;
    const PlayerPlace place = place_of(config[line]);
    for (const auto& [earlier, other] : seen) {
      const bool one_directory = same(other.directory, place.directory);
      if (!one_directory && !same(other.file, place.file)) continue;
      report(kFix, game_and_line(config, earlier) + " and " + game_and_line(config, line) +
                       (one_directory ? " name one directory, " + shown(other.directory.path)
                                      : " lead to one player file, " + shown(other.file.path)) +
                       ": the scan from either finds every player of the other, so everyone in it is refused from "
                       "both: give each game a directory of its own");
      break;
    }
    seen.emplace_back(line, place);
  }
}

void check_games(const LimiterRun& run, int current, const ScanRecord* scan) {
  for (int line = kFirstGameLine; line <= run.config.count(); line++) check_game(run, line, current, scan);
  check_shared_player_files(run.config);
}

// What each run does when the door information file is there but does not
// load: the fix: above says why, this says what follows from it. Not for a
// file that is not here, which the BBS writes for each caller.
void report_door_not_read() {
  const char* name = door_file_name();
  dos::Entry entry;
  if (door_file_format(name) == kNoDoorFormat || !file_look_up(name, &entry)) return;
  if (entry.kind == dos::Kind::kMissing && !entry.link) return;
  report(kNote, shown(name) + " is there but does not load, so each run stops with \"Error reading " + name +
                    "\" and refuses the caller (exit status 50)");
}

// The caller's name as a run keeps it, in the check's words.
void report_caller_name(const Text& name, const DoorLines& door) {
  if (name.empty())
    report(kFix,
           "the caller's name is empty, and an empty name is found in the first record of any other game's "
           "player file, so every caller would be refused: have the BBS write the caller's name in " +
               Text(door_file_name()) + " (" + door_name_lines(door) + ")");
  else if (has_hidden_bytes(name))
    report(kNote, "the caller's name " + described(name) +
                      ": the scan looks for every byte of it, blanks and control bytes included");
  else
    report(kOk, "the caller's name " + described(name));
}

// The door information file, and the two values a normal run takes from it;
// the lines go, the caller's name stays. False when it did not load.
bool check_door(LimiterRun& run) {
  DoorLines door;
  if (!report_door_file(door, false)) {
    report_door_not_read();
    return false;
  }
  const CallerTaken caller = take_caller(run, door);
  if (!caller.kept) {
    report(kFix, "the caller's name " + described(caller.name) +
                     " does not fit the string space beside TORVANEK.CFG, so each run stops with \"Error reading " +
                     door_file_name() + "\": make TORVANEK.CFG smaller");
    return false;
  }
  report_caller_name(caller.name, door);
  report(kOk,
         Text("graphics: ") +
             (run.graphics ? Text("yes, so a refused caller sees the ") + kColourNotice + " notice when there is one"
                           : Text("no, so a refused caller sees the ") + kPlainNotice + " notice"));
  return true;
}

// The verdict of the scan itself on these files: what a normal run with this
// game number would do for this caller.
void check_verdict(const LimiterRun& run) {
  const Text head = "verdict for game " + std::to_string(run.game.game) + ": ";
  const ScanRecord& scan = run.scan;
  if (!scan.found) {
    report(kOk, head + "would be let in: the caller's name is in no other game's player file");
    return;
  }
  const ScanFind& find = scan.find;
  report(kNote, head + "would be refused: found in game " + std::to_string(find.line - kLinesBeforeGames) +
                    ", record " + std::to_string(find.record) + " (" + player_file_path(run.config[find.line]) +
                    " at byte " + std::to_string(find.record * kRecordSize) + ")");
}

// The two notices a refusal reads, the notice step's own reads for a caller
// with graphics and one without, each loaded with the string space as that
// refusal finds it and released again at once; a device is not opened.
struct Notices {
  NoticeRead with, without;
};

Notices read_notices(std::string_view base) {
  Notices notices;
  {
    LineArray lines;
    notices.with = read_notice(base, true, lines, kCopyHeld, NoticeDevices::kNotOpened);
  }
  LineArray lines;
  notices.without = read_notice(base, false, lines, kCopyHeld, NoticeDevices::kNotOpened);
  return notices;
}

// Whom a notice file is shown to, by the reads of the refusal.
Text shown_to(const Notices& notices, const Text& name) {
  bool with = notices.with.name == name, without = notices.without.name == name;
  if (with && without) return "a refused caller sees it, with graphics or without";
  if (with) return "a refused caller with graphics sees it";
  if (without) return "a refused caller without graphics sees it";
  return "no refused caller sees it";
}

// A notice file as the check's own look-up finds it, which opens nothing.
struct NoticeFile {
  Text name;
  bool looked_up = false;  // false: its directory is not there
  dos::Entry entry;
};

NoticeFile look_up_notice(const Text& name) {
  NoticeFile file;
  file.name = name;
  file.looked_up = file_look_up(name, &file.entry);
  return file;
}

// Simply not there; one that is there but no plain file, or whose directory
// is missing, has its fix: line already.
bool missing(const NoticeFile& file) {
  return file.looked_up && file.entry.kind == dos::Kind::kMissing && !file.entry.link;
}

// The refusal's read of a notice file, when one reads it.
const NoticeRead* read_of(const Notices& notices, const Text& name) {
  if (notices.with.name == name) return &notices.with;
  if (notices.without.name == name) return &notices.without;
  return nullptr;
}

// What the check finds at one notice file: why it does not load, or its
// lines, whom it is shown to and its line ends.
void report_notice_file(const Notices& notices, const NoticeFile& file) {
  const Text& name = file.name;
  if (!file.looked_up) {
    report(kFix, shown(name) + ": its directory is not there: correct line " + std::to_string(kNoticeNameLine));
    return;
  }
  if (missing(file)) return;
  if (file.entry.kind != dos::Kind::kFile) {
    report(kFix,
           shown(name) + " is " + what_it_is(file.entry) + ", not a plain file: not opened here; make it a plain file");
    return;
  }
  const NoticeRead* notice = read_of(notices, name);
  if (notice == nullptr) return;
  const LinesRead& read = notice->read;
  const LineEndShape* shape = report_read(name, file.entry, read);
  if (shape == nullptr) return;
  report(kOk, shown(name) + ": " + counted(static_cast<uint64_t>(read.count), "line") + ", " + shape->words + "; " +
                  shown_to(notices, name));
  report_byte_order_mark(file.entry.path, read.bytes, kNote,
                         "a refused caller gets them before the notice's first line, three odd signs on a PC's "
                         "character set");
  report_line_ends(file.entry.path, *shape, kCrLines);
}

// What a refused caller sees by a refusal's read: the notice it chose, or the
// fallback line in its place.
Text what_is_seen(const NoticeRead& notice) {
  if (notice.fallback) return Text("the fallback line \"") + kNoticeFallback + "\"";
  return shown(notice.name);
}

// Who sees what, for each notice file that is not there or does not load.
void report_who_sees_what(const Notices& notices, const NoticeFile& clr, const NoticeFile& bbs) {
  const NoticeRead& with = notices.with;
  const NoticeRead& without = notices.without;
  const char* also_with = with.fallback ? ", and one with graphics," : "";
  if (missing(clr))
    report(kNote, shown(clr.name) + ": not here, so a refused caller with graphics sees " + what_is_seen(with) +
                      "; write one for callers with ANSI colour");
  if (missing(bbs))
    report(kNote, shown(bbs.name) + ": not here, so a refused caller without graphics" + also_with + " sees " +
                      what_is_seen(without));
  // A notice that a refusal chooses, because it is there, but that does not
  // load gives way to the fallback line, as in the run.
  if (with.name == clr.name && with.fallback)
    report(kNote, shown(clr.name) + " is there but does not load, so a refused caller with graphics sees " +
                      what_is_seen(with));
  if (file_exists(bbs.name) && without.fallback)
    report(kNote, shown(bbs.name) + " is there but does not load, so a refused caller without graphics" +
                      (with.name == bbs.name && !missing(clr) ? also_with : "") + " sees " + what_is_seen(without));
}

void check_notices(const LimiterRun& run) {
  const std::string& base = run.config[kNoticeNameLine];
  const Text clr = base + kColourNotice, bbs = base + kPlainNotice;
  const Text line = "line " + std::to_string(kNoticeNameLine);
  report(kOk, line + " " + quoted(base) + ": the notice files " + shown(clr) + " and " + shown(bbs));
  const Text bare = trimmed(base);
  if (!file_exists(clr) && !file_exists(bbs) && bare != base &&
      (file_exists(bare + kColourNotice) || file_exists(bare + kPlainNotice))) {
    report(kFix, line + " has " + stray_bytes(base) + ", and without " + them(base) +
                     " the notice files are there: remove " + them(base) + " (cat -A TORVANEK.CFG shows them)");
    return;
  }
  const Notices notices = read_notices(base);
  const NoticeFile clr_file = look_up_notice(clr);
  report_notice_file(notices, clr_file);
  const NoticeFile bbs_file = look_up_notice(bbs);
  report_notice_file(notices, bbs_file);
  report_who_sees_what(notices, clr_file, bbs_file);
}

}  // namespace

int check_limiter() {
  report_start();
  report_where();
  LimiterRun run;
  const bool configured = check_config(run);
  int game = 0;
  if (configured) {
    game = check_game_number(run);
    check_port(run);
  }
  // The game lines come before the door information file in the report, but
  // what this caller's run does at each is known only once the caller is
  // taken from it and the scan has run: the door's findings wait until then.
  report_hold();
  const bool door = check_door(run);
  const Text door_findings = report_held();
  const bool verdict = configured && door && game > 0;
  if (verdict) scan_games(run);
  if (configured) check_games(run, game + kLinesBeforeGames, verdict ? &run.scan : nullptr);
  report_put_held(door_findings);
  if (verdict) check_verdict(run);
  if (configured) check_notices(run);
  return report_status();
}

int check_players() {
  report_start();
  LimiterRun run;
  if (check_config(run)) {
    const int game = command_line().empty() ? 0 : check_game_number(run);
    if (command_line().empty() || game > 0) report_players(run.config, game);
  }
  return report_status();
}
