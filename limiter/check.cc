// torvanek --check. The report follows a normal run: TORVANEK.CFG loaded and
// filled, the game number, line 1 and the caller's line, line 2, the game
// lines, the door information file (its lines freed once the caller's name is
// kept), the verdict from the scan itself, and last the notice files, loaded
// with the string space as a refusal would find it.
#include "limiter/check.h"

#include <cstdlib>
#include <string>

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

// The states of a game line, what each one means for a run, and how to mend
// it; a row's words follow what the line's player file is.
enum GameState : uint8_t {
  kBlankLine,
  kPlayers,
  kPartialRecord,
  kNoPlayers,
  kNoPlayerFile,
  kNoDirectory,
  kTooLong,
  kStrayBlanks,
  kNotAFile,
  kUnopenable,
  kNoLookUp,
};
// The scan goes through the games in order and stops at the first one the
// caller is found in, so only a run that comes to a line reads its file.
constexpr char kNeverScanned[] = "a run that reaches this line prints \"Error reading {}\" and never scans this game";
struct GameRow {
  GameState state;
  Finding finding;
  const char* words;  // {} stands for the player file's path
  // What a run that comes to the line prints, left out for the game's own
  // line, which its run never reads; and the mend after it.
  const char* reached = "";
  const char* mend = "";
};
constexpr GameRow kGameRows[] = {
    {kBlankLine, kNote, "blank, so never scanned; its game number stays taken"},
    {kPlayers, kOk, ""},
    {kPartialRecord, kNote, "the scan compares it with the missing bytes as blanks (a game writing it leaves it so)"},
    {kNoPlayers, kOk, "no players yet"},
    {kNoPlayerFile, kNote, "no players yet",
     "until the game writes it, a run that reaches this line prints \"Error reading {}\""},
    {kNoDirectory, kFix, "", kNeverScanned, "create the directory, or correct the line"},
    {kTooLong, kFix, "", kNeverScanned,
     "move the game to a shorter path, or write a shorter symbolic link to it on the line"},
    {kStrayBlanks, kFix, "remove {} (cat -A TORVANEK.CFG shows them)"},
    {kNotAFile, kFix, "no player is read from it: move it away; the game writes its own USER.SR"},
    {kUnopenable, kFix, "", kNeverScanned, "let the door's user read it"},
    {kNoLookUp, kFix, "", kNeverScanned, "let the door's user in"},
};

const GameRow& row_of(GameState state) {
  for (const GameRow& row : kGameRows)
    if (row.state == state) return row;
  return kGameRows[0];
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

// TORVANEK.CFG read by the run's own step; false, after the fix: that says
// why, when a run would stop here.
bool check_config() {
  dos::Entry entry;
  file_look_up(kConfigFile, &entry);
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
  const LinesRead read = read_config(kCopyHeld);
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
int check_game_number() {
  if (command_line().empty()) {
    report(kOk, "no game number given, so no verdict for a caller (torvanek --check GAMENUMBER gives one)");
    return 0;
  }
  const GameNumber number = read_game_number(static_cast<int16_t>(limiter_run.config.count()));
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

// The caller's COM port, where its setting puts it, judged by the host
// machine's own rule at boot (com::at_boot), by stat and fstat alone; the door file
// is read for the connection it names only when it is a plain file. Whether
// the line shows carrier, and what the UART probe would find, only the run
// can tell.
void check_caller_line(int16_t port) {
  const Text com = "COM" + std::to_string(port);
  const std::string variable = com::variable(port);
  dos::Entry door;
  const bool plain_door = file_look_up(door_file_name(), &door) && door.kind == dos::Kind::kFile;
  const DoorConnection offered = plain_door ? door_connection() : DoorConnection{};
  const com::AtBoot at_boot = com::at_boot(port, offered.setting);
  const char* value = at_boot.value;
  const com::Setting& s = at_boot.takes_offered ? at_boot.offered : at_boot.own;
  Text where;
  if (at_boot.takes_offered)
    where = shown(offered.shown) + " (" + variable + " unset or empty)";
  else if (s.kind == com::Kind::kDefault)
    where = s.path + " (" + variable + " unset or empty)";
  else
    where = variable + "=" + shown(value);
  Text mend;
  for (const SettingRow& row : kSettingRows)
    if (row.kind == s.kind) mend = filled_in(row.mend, std::to_string(port));
  if (s.kind == com::Kind::kNone) {
    report(kFix,
           com + " is " + where + ": the port is absent, so the caller sees nothing although line 1 names it: " + mend);
    return;
  }
  // The default tty counts when it is a character device; whether this user
  // may open it shows only in its permissions.
  dos::Entry tty;
  if (s.kind == com::Kind::kDefault && s.line == com::Line::kTtyPath && file_look_up(s.path, &tty) &&
      !tty.read_write_allowed) {
    report(kFix, com + " is " + where + ": a tty that this user may not read and write, so the port does not " +
                     "answer and the caller sees nothing: add the door's user to the tty's group (dialout on Debian)");
    return;
  }
  // The check's own standard output is the sysop's, not the door's.
  if (s.kind == com::Kind::kStdio) {
    report(kNote, com + " is " + where +
                      ": standard output, which the BBS makes the caller's line when it runs the door, so it "
                      "cannot be checked from here");
    return;
  }
  if (s.line == com::Line::kSocket && s.no_peer) {
    report(kNote, com + " is " + where +
                      ": a socket with no peer (the caller has gone, or it never connected), so a run shows no "
                      "carrier and the caller sees nothing");
    return;
  }
  for (const LineRow& row : kLineRows)
    if (row.line == s.line) {
      Text words = com;
      words += " is " + where + ": " + row.words + "; torvanek uses it when its carrier is on";
      report(kOk, words);
      return;
    }
  if (s.not_open) {
    report(kNote, com + " is " + where + ": descriptor " + std::to_string(s.fd) +
                      " is not open in this shell; the BBS hands it to the door script, so it cannot be checked "
                      "from here");
    return;
  }
  report(kFix, com + " is " + where + ": " + s.reason + ", so the port is absent and the caller sees nothing: " + mend);
}

// A port on standard output that line 1 does not name: the caller sees
// nothing. And where console lines go when one is there: a run keeps them off
// the caller's line.
void check_standard_output(int16_t port, bool com) {
  Text named;
  for (int n = ibm_pc::kFirstCom; n <= ibm_pc::kLastCom; ++n) {
    const std::string variable = com::variable(n);
    if (com::classify(n, std::getenv(variable.c_str())).kind != com::Kind::kStdio) continue;
    if (named.empty()) named = variable;
    if (n == port) continue;
    Text words = variable;
    words += " names standard output, but line " + std::to_string(kPortNumberLine) + " names port " +
             std::to_string(port) + ", so the caller sees nothing: write " + std::to_string(n) + " on line " +
             std::to_string(kPortNumberLine);
    if (com) words += ", or set " + com::variable(port) + "=stdio";
    report(kFix, words);
  }
  if (named.empty()) return;
  report(kNote, "console lines: on standard error, as " + named +
                    " names standard output, or nowhere when standard error is the caller's line too");
}

void check_port() {
  const std::string& line = limiter_run.config[kPortNumberLine];
  const CallerPort caller = read_port();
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

// What the player file of a game line is, looked up and opened as the scan
// does; *entry and *error tell more.
GameState state_of(const GameLine& game, dos::Entry* entry, uint16_t* error) {
  if (!file_look_up(game.path, entry, game.written)) {
    *error = error_number();
    if (*error == errors::kBadFileName) return kTooLong;  // the file operations (files.h) refuse it unasked
    return *error == errors::kPathNotFound ? kNoDirectory : kNoLookUp;
  }
  if (entry->kind == dos::Kind::kMissing && !entry->link) return kNoPlayerFile;
  if (entry->kind != dos::Kind::kFile) return kNotAFile;
  int handle = file_open_read(game.path, game.written);  // regular files only get here
  if (error_number() != 0) {
    *error = error_number();
    return kUnopenable;
  }
  file_close(handle);
  if (entry->size == 0) return kNoPlayers;
  return entry->size % kRecordSize == 0 ? kPlayers : kPartialRecord;
}

// What the player file is, before the row's words: "GAMES/ONE\USER.SR is
// games/one/USER.SR, 2 records".
Text game_detail(GameState state, const Text& path, const dos::Entry& entry, uint16_t error) {
  const Text is = path + (entry.path.empty() ? Text() : " is " + entry.path);
  const uint64_t records = (entry.size + kRecordSize - 1) / kRecordSize;
  switch (state) {
    case kPlayers:
      return is + ", " + counted(records, "record");
    case kPartialRecord:
      return is + ", " + counted(records, "record") + ", the last one " +
             std::to_string(kRecordSize - entry.size % kRecordSize) + " bytes short of " + std::to_string(kRecordSize);
    case kNoPlayers:
      return is + ", empty";
    case kNoPlayerFile:
      return path + ": no USER.SR there yet";
    case kNoDirectory:
    case kTooLong:
      return look_up_failure(path, error);
    case kNotAFile:
      return is + ", " + what_it_is(entry);
    case kUnopenable:
      return is + ", which does not open for reading: " + error_words(error);
    case kNoLookUp:
      return look_up_failure(path, error);
    case kBlankLine:
    case kStrayBlanks:
      break;
  }
  return path;
}

void check_game(int line, int current) {
  const std::string& text = limiter_run.config[line];
  const int game = line - kLinesBeforeGames;
  const Text head = "game " + std::to_string(game) + (line == current ? " (this one)" : "") + ", line " +
                    std::to_string(line) + " " + quoted(text) + ": ";
  const GameLine player_file = game_line(text);
  if (player_file.blank) {
    report(kNote, head + row_of(kBlankLine).words);
    return;
  }
  const Text& path = player_file.path;
  dos::Entry entry;
  uint16_t error = 0;
  GameState state = state_of(player_file, &entry, &error);
  const Text bare = trimmed(text);
  if ((state == kNoDirectory || state == kNoPlayerFile) && bare != text && !bare.empty()) {
    dos::Entry found;
    uint16_t ignored = 0;
    const GameLine bare_game = game_line(bare);
    const Text& bare_path = bare_game.path;
    GameState bare_state = state_of(bare_game, &found, &ignored);
    if (bare_state == kPlayers || bare_state == kPartialRecord || bare_state == kNoPlayers ||
        bare_state == kNoPlayerFile) {
      report(kFix, head + "the line has " + stray_bytes(text) + ", and without " + them(text) + " " + bare_path +
                       (bare_state == kNoPlayerFile ? "'s directory is there" : " is " + found.path) + ": " +
                       filled_in(row_of(kStrayBlanks).words, them(text)));
      return;
    }
  }
  const GameRow& row = row_of(state);
  Text words = filled_in(row.words, path);
  const bool reached = line != current && row.reached[0] != '\0';
  if (reached) words += (words.empty() ? "" : "; ") + filled_in(row.reached, path);
  if (row.mend[0] != '\0') words += (words.empty() ? "" : reached ? ": " : "; ") + Text(row.mend);
  report(row.finding, head + game_detail(state, path, entry, error) + (words.empty() ? Text() : "; " + words));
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

Text game_and_line(int line) {
  return "game " + std::to_string(line - kLinesBeforeGames) + ", line " + std::to_string(line) + " " +
         quoted(limiter_run.config[line]);
}

// Two game lines whose player file is one, by one directory or by one file
// under two names: the scan from either finds every player of the other.
void check_shared_player_files() {
  std::vector<std::pair<int, PlayerPlace>> seen;
  for (int line = kFirstGameLine; line <= limiter_run.config.count(); line++) {
    if (blank_game_line(limiter_run.config[line])) continue;
    const PlayerPlace place = place_of(limiter_run.config[line]);
    for (const auto& [earlier, other] : seen) {
      const bool one_directory = same(other.directory, place.directory);
      if (!one_directory && !same(other.file, place.file)) continue;
      report(kFix, game_and_line(earlier) + " and " + game_and_line(line) +
                       (one_directory ? " name one directory, " + shown(other.directory.path)
                                      : " lead to one player file, " + shown(other.file.path)) +
                       ": the scan from either finds every player of the other, so everyone in it is refused from "
                       "both: give each game a directory of its own");
      break;
    }
    seen.emplace_back(line, place);
  }
}

void check_games(int current) {
  for (int line = kFirstGameLine; line <= limiter_run.config.count(); line++) check_game(line, current);
  check_shared_player_files();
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

// The door information file, and the two values a normal run takes from it;
// the lines go, the caller's name stays. False when it did not load.
bool check_door() {
  DoorLines door;
  if (!report_door_file(door, false)) {
    report_door_not_read();
    return false;
  }
  const CallerTaken caller = take_caller(door);
  const Text& name = caller.name;
  if (!caller.kept) {
    report(kFix, "the caller's name " + described(name) +
                     " does not fit the string space beside TORVANEK.CFG, so each run stops with \"Error reading " +
                     door_file_name() + "\": make TORVANEK.CFG smaller");
    return false;
  }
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
  report(kOk, Text("graphics: ") +
                  (limiter_run.graphics
                       ? Text("yes, so a refused caller sees the ") + kColourNotice + " notice when there is one"
                       : Text("no, so a refused caller sees the ") + kPlainNotice + " notice"));
  return true;
}

// The verdict of the scan itself on these files: what a normal run with this
// game number would do for this caller.
void check_verdict(int game) {
  const Text head = "verdict for game " + std::to_string(game) + ": ";
  const ScanVerdict verdict = scan_verdict(static_cast<int16_t>(game), kSilentUnreadable);
  if (!verdict.found) {
    report(kOk, head + "would be let in: the caller's name is in no other game's player file");
    return;
  }
  const ScanFind& find = verdict.find;
  report(kNote, head + "would be refused: found in game " + std::to_string(find.line - kLinesBeforeGames) +
                    ", record " + std::to_string(find.record) + " (" + player_file_path(limiter_run.config[find.line]) +
                    " at byte " + std::to_string(find.record * kRecordSize) + ")");
}

// Whom a notice file is shown to, by the choice a refusal makes.
Text shown_to(const Text& name) {
  const std::string& base = limiter_run.config[kNoticeNameLine];
  bool with = notice_file_name(base, true) == name, without = notice_file_name(base, false) == name;
  if (with && without) return "a refused caller sees it, with graphics or without";
  if (with) return "a refused caller with graphics sees it";
  if (without) return "a refused caller without graphics sees it";
  return "no refused caller sees it";
}

// One notice file: there and loaded as a refusal would load it, with the
// string space as that refusal finds it; true when it loads.
bool check_notice_file(const Text& name) {
  dos::Entry entry;
  if (!file_look_up(name, &entry)) {
    report(kFix, shown(name) + ": its directory is not there: correct line " + std::to_string(kNoticeNameLine));
    return false;
  }
  if (entry.kind == dos::Kind::kMissing && !entry.link) return false;
  if (entry.kind != dos::Kind::kFile) {
    report(kFix,
           shown(name) + " is " + what_it_is(entry) + ", not a plain file: not opened here; make it a plain file");
    return false;
  }
  LineArray lines;
  const LinesRead read = read_lines(name, lines, 1, kCrLines, kCopyHeld);
  const int16_t count = read.count;
  const LineEndShape* read_shape = report_read(name, entry, read);
  if (read_shape == nullptr) return false;
  const LineEndShape& shape = *read_shape;
  report(kOk, shown(name) + ": " + counted(static_cast<uint64_t>(count), "line") + ", " + shape.words + "; " +
                  shown_to(name));
  report_byte_order_mark(entry.path, read.bytes, kNote,
                         "a refused caller gets them before the notice's first line, three odd signs on a PC's "
                         "character set");
  report_line_ends(entry.path, shape, kCrLines);
  return true;
}

// A notice file that is simply not there; one that is there but no plain
// file, or whose directory is missing, has its fix: line already.
bool notice_missing(const Text& name) {
  dos::Entry entry;
  return file_look_up(name, &entry) && entry.kind == dos::Kind::kMissing && !entry.link;
}

void check_notices() {
  const std::string& base = limiter_run.config[kNoticeNameLine];
  const Text clr = base + kColourNotice, bbs = base + kPlainNotice;
  const Text line = "line " + std::to_string(kNoticeNameLine);
  report(kOk, line + " " + quoted(base) + ": the notice files " + shown(clr) + " and " + shown(bbs));
  const bool clr_there = file_exists(clr), bbs_there = file_exists(bbs);
  const Text bare = trimmed(base);
  if (!clr_there && !bbs_there && bare != base &&
      (file_exists(bare + kColourNotice) || file_exists(bare + kPlainNotice))) {
    report(kFix, line + " has " + stray_bytes(base) + ", and without " + them(base) +
                     " the notice files are there: remove " + them(base) + " (cat -A TORVANEK.CFG shows them)");
    return;
  }
  const bool clr_loads = check_notice_file(clr);
  const bool bbs_loads = check_notice_file(bbs);
  const Text fallback = Text("the fallback line \"") + kNoticeFallback + "\"";
  if (!clr_there && notice_missing(clr))
    report(kNote, shown(clr) + ": not here, so a refused caller with graphics sees " +
                      (bbs_loads ? shown(bbs) : fallback) + "; write one for callers with ANSI colour");
  if (!bbs_there && notice_missing(bbs))
    report(kNote, shown(bbs) + ": not here, so a refused caller without graphics" +
                      (clr_loads ? "" : ", and one with graphics,") + " sees " + fallback);
  // A notice that a refusal chooses, because it is there, but that does not
  // load gives way to the fallback line, as in the run.
  const bool with_bbs = notice_file_name(base, true) == bbs;
  if (!with_bbs && !clr_loads)
    report(kNote, shown(clr) + " is there but does not load, so a refused caller with graphics sees " + fallback);
  if (bbs_there && !bbs_loads)
    report(kNote, shown(bbs) + " is there but does not load, so a refused caller without graphics" +
                      (with_bbs && !notice_missing(clr) ? ", and one with graphics," : "") + " sees " + fallback);
}

}  // namespace

int check_limiter() {
  report_start();
  report_where();
  const bool configured = check_config();
  int game = 0;
  if (configured) {
    game = check_game_number();
    check_port();
    check_games(game + kLinesBeforeGames);
  }
  const bool door = check_door();
  if (configured && door && game > 0) check_verdict(game);
  if (configured) check_notices();
  forget_run();
  return report_status();
}

int check_players() {
  report_start();
  forget_run();
  if (check_config()) {
    const int game = command_line().empty() ? 0 : check_game_number();
    if (command_line().empty() || game > 0) report_players(limiter_run.config, game);
  }
  forget_run();
  return report_status();
}
