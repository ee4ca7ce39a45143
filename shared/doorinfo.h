// The door information reader: loads the door information file and gives the
// six values that the programs take from it. The file is SFDOORS.DAT in the
// current directory, or the file that TORVANEK_DOOR_FILE names, in the format
// that its file name gives (ignoring case): SFDOORS.DAT, DOOR32.SYS, DOOR.SYS,
// DORINFOx.DEF or CHAIN.TXT. A line that the file does not have reads as the
// empty text.
#pragma once
#include <cstdint>
#include <string_view>

#include "shared/fastfile.h"
#include "shared/strrest.h"
#include "shared/strspace.h"
#include "shared/text.h"

constexpr const char* kDoorInfoFile = "SFDOORS.DAT";
constexpr const char* kDoorFileSetting = "TORVANEK_DOOR_FILE";
constexpr const char* kCallerNameSetting = "TORVANEK_CALLER_NAME";

enum DoorFormat : uint8_t { kSfdoorsDat, kDoor32Sys, kDoorSys, kDorinfoDef, kChainTxt, kNoDoorFormat };

// The door information file's name as the setting gives it, or SFDOORS.DAT
// when the setting is unset or empty. Every "Error reading " line names this.
const char* door_file_name();
// The format that the last part of a name gives, ignoring case. Apart from
// door_read, so that the file's kind is known without loading it (DOOR32.SYS
// lines 1 and 2 name the caller's connection: its kind and handle).
DoorFormat door_file_format(std::string_view name);

// The caller's connection that a DOOR32.SYS names, for the host to judge
// before the run, by lines 1 (0 local, 1 serial, 2 telnet) and 2 (a handle):
// line 1 2 with line 2 exactly -1, 0, 1 or 2 (a BBS that runs the door on
// its standard I/O) offers "stdio"; line 1 2 with any other line 2 offers
// "telnet:" and line 2 as written; line 1 0 offers "telnet:" and line 2 only
// where that is a connected socket (a BBS that calls its socket doors local),
// and nothing else without a word. shown names where it came from for a
// reason line (TORVANEK_DOOR_FILE=/bbs/DOOR32.SYS line 2 "7"). Any other file
// offers nothing: all empty. Only the first two lines are looked at, without
// the string space or the file buffer.
enum DoorLink : uint8_t {
  kNoLink,        // no DOOR32.SYS, or line 1 names no connection of the door's
  kTelnetHandle,  // line 1 2: line 2 is the caller's telnet socket
  kStandardIo,    // line 1 2, line 2 -1 to 2: the door's standard I/O
  kLocalHandle,   // line 1 0: line 2 is taken when it is a connected socket
};
struct DoorConnection {
  DoorLink link = kNoLink;
  Text setting;
  Text shown;
  Text handle;  // line 2 as written, for every DOOR32.SYS whose line 1 is 0 or 2
};
DoorConnection door_connection();

// Which of the two names that a DOOR32.SYS, DOOR.SYS or CHAIN.TXT carries is
// the caller's, by TORVANEK_CALLER_NAME: "alias" takes the alias (DOOR32.SYS
// line 7, DOOR.SYS line 36, CHAIN.TXT line 2), else the real name; "real" the
// real name (lines 6, 10 and 3), else the alias. Unset or empty keeps each
// format's own rule (DOOR32.SYS and CHAIN.TXT the alias, DOOR.SYS line 10
// alone), which the player records of a running board were made from; any
// other value cannot be used and counts as unset. SFDOORS.DAT and
// DORINFOx.DEF carry one name and give it whatever the setting.
enum NameChoice : uint8_t { kEachFormatsOwn, kAliasName, kRealName };
struct NameSetting {
  NameChoice choice = kEachFormatsOwn;
  const char* value = nullptr;  // the variable's text; null when unset
  bool usable = true;           // false: neither alias nor real, taken as unset
};
// The setting as the environment holds it; says nothing.
NameSetting caller_name_setting();

// A door information file as read: the format that its name gave travels with
// its lines, so that every value is taken by the rules of the file it came
// from, whichever file was read last; and so does the name chosen.
struct DoorLines {
  DoorFormat format = kSfdoorsDat;  // kNoDoorFormat when the name has none
  NameChoice name = kEachFormatsOwn;
  LineArray lines;
  LinesRead read;  // how the read went: its outcome, line count and (asked for) bytes
};

// Loads the door information file into door, by its format's line ends
// (read_lines, with the held bytes copied when asked for), with the name that
// TORVANEK_CALLER_NAME chooses. True when read; otherwise door.read.error,
// and the error number, are nonzero. A name of no known format loads nothing.
// Says nothing: the dry runs word what it found.
bool door_load(DoorLines& door, HeldCopy copy);
// The run's read: door_load, and one line on standard error for each setting
// that cannot be used, a door file name of no known format or a
// TORVANEK_CALLER_NAME that is neither alias nor real.
bool door_read(DoorLines& door);
// The highest line that the door file's values come from: what a file must
// have for none of them to read as a missing line. The DTE rate's lines count
// only with_dte_rate.
int door_highest_line(const DoorLines& door, bool with_dte_rate);
// Whether a format takes one of its values from line (the caller's name, a
// rate, the time limit, the graphics flag, drop-file line 6 or the
// connection a DOOR32.SYS names on its line 1).
bool door_reads_line(DoorFormat format, int line);
// A format's name as a sysop writes it ("DORINFOx.DEF"), and the rule that
// cuts its lines.
Text door_format_name(DoorFormat format);
// Every format's name so written, in a list: "SFDOORS.DAT, DOOR32.SYS, ...
// or CHAIN.TXT".
Text door_format_names();
LineEnds door_line_ends(DoorFormat format);  // SFDOORS.DAT's: kCrUnlessNoCr
// Where the door file holds the caller's name by its name choice, for the
// mend of an empty one: "DOOR32.SYS: line 7, the alias, or line 6".
Text door_name_lines(const DoorLines& door);
// Where a format that carries two names holds each, for the dry runs' words;
// 0 and 0 for a format of one name.
struct NameLines {
  int alias = 0;
  int real = 0;
};
NameLines door_two_names(DoorFormat format);
// The line that a format takes its time limit from as it is written, in
// minutes (DOOR32.SYS line 9, DOOR.SYS line 19, DORINFOx.DEF line 12); 0 for
// a format that says no unit (SFDOORS.DAT) or computes it (CHAIN.TXT).
int door_minutes_line(DoorFormat format);
// The line that the caller's name came from, by the name choice: the first
// of the rule's lines, or its second where the first is blank.
int door_name_line(const DoorLines& door);

// The six values, by the door file's format. Each is a line's text unchanged
// unless its format computes it.
Text door_caller_name(const DoorLines& door);
bool door_graphics(const DoorLines& door);  // SFDOORS.DAT: line 10 is exactly "TRUE"
Text door_dce_rate(const DoorLines& door);
Text door_line6(const DoorLines& door);  // passed through as the drop file's line 6
Text door_time_limit(const DoorLines& door);
Text door_dte_rate(const DoorLines& door);
