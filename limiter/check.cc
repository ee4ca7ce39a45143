// torvanek --check. The report follows a normal run, with a run value of its
// own handed to the run's steps: TORVANEK.CFG loaded and filled, the game
// number, line 1 and the caller's line, line 2, the game lines, the door
// information file (its lines freed once the caller's name is kept), the
// verdict from the scan itself, and last the notice files, loaded with the
// string space as a refusal would find it. The words are the check's; what a
// run does with each file, it takes from the steps (the scan's open of each
// player file, the scan's record, the refusal's load of each notice), never
// from a rule of its own.
#include "limiter/check.h"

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
// its file. {} stands for the player file's path.
constexpr char kNeverScanned[] = "a run that reaches this line prints \"Error reading {}\" and never scans this game";
constexpr char kUntilWritten[] = "until the game writes it, a run that reaches this line prints \"Error reading {}\"";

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

// How to mend a player file whose directory part cannot be looked up, by why.
struct LookUpMend {
  uint16_t error;
  const char* mend;
};
constexpr LookUpMend kLookUpMends[] = {
    {errors::kBadFileName, "move the game to a shorter path, or write a shorter symbolic link to it on the line"},
    {errors::kPathNotFound, "create the directory, or correct the line"},
};
constexpr const char* kOtherLookUpMend = "let the door's user in";

const char* look_up_mend(uint16_t error) {
  for (const LookUpMend& row : kLookUpMends)
    if (row.error == error) return row.mend;
  return kOtherLookUpMend;
}

// The check's finding on one player file: what it is, then the words, what a
// run that reaches the line prints (left out for the game's own line, which
// its run never reads), and the mend.
struct GameWords {
  Finding finding = kOk;
  Text detail;
  const char* words = "";
  const char* reached = "";
  const char* mend = "";
};

// "GAMES/ONE\USER.SR is games/one/USER.SR, 2 records" and what follows it, of
// a plain file.
GameWords file_words(const Text& is, const PlayerLook& look) {
  if (look.file.error != 0)
    return {kFix, is + ", which does not open for reading: " + error_words(look.file.error), "", kNeverScanned,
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

GameWords game_words(const Text& path, const PlayerLook& look, bool own_line) {
  const Text is = path + (look.entry.path.empty() ? Text() : " is " + look.entry.path);
  const bool refused = scan_refuses(look) && !own_line;
  switch (seen_of(look)) {
    case Seen::kNoLookUp:
      return {kFix, look_up_failure(path, look.look_up_error), "", kNeverScanned, look_up_mend(look.look_up_error)};
    case Seen::kNoPlayerFile:
      return {kNote, path + ": no USER.SR there yet", "no players yet", kUntilWritten};
    case Seen::kNotAFile:
      if (refused)
        return {kFix, is + ", " + what_it_is(look.entry), "", kNeverScanned,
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

// The caller's COM port, where its setting puts it, judged by the host
// machine's own rule at boot (com::at_boot), by stat and fstat alone; the door file
// is read for the connection it names only when it is a plain file. Whether
// the line shows carrier, and what the UART probe would find, only the run
// can tell.
void check_caller_line(int16_t port) {
  dos::Entry door;
  const bool plain_door = file_look_up(door_file_name(), &door) && door.kind == dos::Kind::kFile;
  const DoorConnection offered = plain_door ? door_connection() : DoorConnection{};
  const com::AtBoot at_boot = com::at_boot(port, offered.setting);
  const com::Setting& s = at_boot.takes_offered ? at_boot.offered : at_boot.own;
  const Text head = "COM" + std::to_string(port) + " is " + where_it_is(port, at_boot, offered);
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
void check_standard_output(int16_t port, bool com) {
  com::AtBoot at[ibm_pc::kComCount];
  for (int n = ibm_pc::kFirstCom; n <= ibm_pc::kLastCom; ++n) {
    at[n - ibm_pc::kFirstCom] = com::at_boot(n, "");
    if (n == port || at[n - ibm_pc::kFirstCom].own.kind != com::Kind::kStdio) continue;
    Text words = com::variable(n);
    words += " names standard output, but line " + std::to_string(kPortNumberLine) + " names port " +
             std::to_string(port) + ", so the caller sees nothing: write " + std::to_string(n) + " on line " +
             std::to_string(kPortNumberLine);
    if (com) words += ", or set " + com::variable(port) + "=stdio";
    report(kFix, words);
  }
  const com::ConsolePlace place = com::console_place(at, com::Setting{}, com::Judged::kTheDoors);
  if (place.lines == com::ConsoleLines::kStandardOutput) return;
  report(kNote, "console lines: on standard error, as " + com::variable(place.com) +
                    " names standard output, or nowhere when standard error is the caller's line too");
}

void check_port(LimiterRun& run) {
  const std::string& line = run.config[kPortNumberLine];
  const CallerPort& caller = read_port(run);
  const int16_t port = caller.port;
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
    check_caller_line(port);
  }
  check_standard_output(port, caller.com);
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

void check_game(const LimiterRun& run, int line, int current) {
  const std::string& text = run.config[line];
  const int game = line - kLinesBeforeGames;
  const Text head = "game " + std::to_string(game) + (line == current ? " (this one)" : "") + ", line " +
                    std::to_string(line) + " " + quoted(text) + ": ";
  const GameLine player_file = game_line(text);
  if (player_file.blank) {
    report(kNote, head + kBlankLine);
    return;
  }
  const PlayerLook look = look_at(player_file);
  if (report_stray_blanks(head, text, look)) return;
  const GameWords row = game_words(player_file.path, look, line == current);
  Text words = filled_in(row.words, player_file.path);
  const bool reached = line != current && scan_refuses(look) && row.reached[0] != '\0';
  if (reached) words += (words.empty() ? "" : "; ") + filled_in(row.reached, player_file.path);
  if (row.mend[0] != '\0') words += (words.empty() ? "" : reached ? ": " : "; ") + Text(row.mend);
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

void check_games(const LimiterRun& run, int current) {
  for (int line = kFirstGameLine; line <= run.config.count(); line++) check_game(run, line, current);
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
               Text(door_file_name()) + " (" + door_name_lines(door.format) + ")");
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
void check_verdict(LimiterRun& run) {
  const Text head = "verdict for game " + std::to_string(run.game.game) + ": ";
  const ScanRecord& scan = scan_games(run);
  if (!scan.found) {
    report(kOk, head + "would be let in: the caller's name is in no other game's player file");
    return;
  }
  const ScanFind& find = scan.find;
  report(kNote, head + "would be refused: found in game " + std::to_string(find.line - kLinesBeforeGames) +
                    ", record " + std::to_string(find.record) + " (" + player_file_path(run.config[find.line]) +
                    " at byte " + std::to_string(find.record * kRecordSize) + ")");
}

// Whom a notice file is shown to, by the choice a refusal makes.
Text shown_to(std::string_view base, const Text& name) {
  bool with = notice_file_name(base, true) == name, without = notice_file_name(base, false) == name;
  if (with && without) return "a refused caller sees it, with graphics or without";
  if (with) return "a refused caller with graphics sees it";
  if (without) return "a refused caller without graphics sees it";
  return "no refused caller sees it";
}

// A notice file as the check finds it: its look-up, which opens nothing, and
// the refusal's own load of it (load_notice), with the string space as that
// refusal finds it, released again at once.
struct NoticeFile {
  bool looked_up = false;  // false: its directory is not there
  dos::Entry entry;
  NoticeRead read;
};

NoticeFile look_at_notice(const Text& name) {
  NoticeFile file;
  file.looked_up = file_look_up(name, &file.entry);
  // A device is never opened here. Its length is never above 0, so a refusal
  // never loads it either.
  if (file.looked_up && file.entry.kind == dos::Kind::kCharacterDevice) {
    file.read.name = name;
    file.read.fallback = true;
    return file;
  }
  LineArray lines;
  file.read = load_notice(name, lines, kCopyHeld);
  return file;
}

// Simply not there; one that is there but no plain file, or whose directory
// is missing, has its fix: line already.
bool missing(const NoticeFile& file) {
  return file.looked_up && file.entry.kind == dos::Kind::kMissing && !file.entry.link;
}

// What the check finds at one notice file: why it does not load, or its
// lines, whom it is shown to and its line ends.
void report_notice_file(std::string_view base, const NoticeFile& file) {
  const Text& name = file.read.name;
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
  const LinesRead& read = file.read.read;
  const LineEndShape* shape = report_read(name, file.entry, read);
  if (shape == nullptr) return;
  report(kOk, shown(name) + ": " + counted(static_cast<uint64_t>(read.count), "line") + ", " + shape->words + "; " +
                  shown_to(base, name));
  report_byte_order_mark(file.entry.path, read.bytes, kNote,
                         "a refused caller gets them before the notice's first line, three odd signs on a PC's "
                         "character set");
  report_line_ends(file.entry.path, *shape, kCrLines);
}

// What a refused caller sees where the check found the notices so: the
// notice that the refusal chose, or the fallback line in its place.
Text what_is_seen(const NoticeFile& chosen) {
  if (chosen.read.fallback) return Text("the fallback line \"") + kNoticeFallback + "\"";
  return shown(chosen.read.name);
}

// Who sees what, for each notice file that is not there or does not load.
void report_who_sees_what(std::string_view base, const NoticeFile& clr, const NoticeFile& bbs) {
  const NoticeFile& with = notice_file_name(base, true) == clr.read.name ? clr : bbs;
  const NoticeFile& without = notice_file_name(base, false) == clr.read.name ? clr : bbs;
  const char* also_with = with.read.fallback ? ", and one with graphics," : "";
  if (missing(clr))
    report(kNote, shown(clr.read.name) + ": not here, so a refused caller with graphics sees " + what_is_seen(with) +
                      "; write one for callers with ANSI colour");
  if (missing(bbs))
    report(kNote, shown(bbs.read.name) + ": not here, so a refused caller without graphics" + also_with + " sees " +
                      what_is_seen(without));
  // A notice that a refusal chooses, because it is there, but that does not
  // load gives way to the fallback line, as in the run.
  if (&with == &clr && clr.read.fallback)
    report(kNote, shown(clr.read.name) + " is there but does not load, so a refused caller with graphics sees " +
                      what_is_seen(with));
  if (file_exists(bbs.read.name) && bbs.read.fallback)
    report(kNote, shown(bbs.read.name) + " is there but does not load, so a refused caller without graphics" +
                      (&with == &bbs && !missing(clr) ? also_with : "") + " sees " + what_is_seen(without));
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
  const NoticeFile clr_file = look_at_notice(clr);
  report_notice_file(base, clr_file);
  const NoticeFile bbs_file = look_at_notice(bbs);
  report_notice_file(base, bbs_file);
  report_who_sees_what(base, clr_file, bbs_file);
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
    check_games(run, game + kLinesBeforeGames);
  }
  const bool door = check_door(run);
  if (configured && door && game > 0) check_verdict(run);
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
