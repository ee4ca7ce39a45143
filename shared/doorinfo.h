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

enum DoorFormat : uint8_t { kSfdoorsDat, kDoor32Sys, kDoorSys, kDorinfoDef, kChainTxt, kNoDoorFormat };

// The door information file's name as the setting gives it, or SFDOORS.DAT
// when the setting is unset or empty. Every "Error reading " line names this.
const char* door_file_name();
// The format that the last part of a name gives, ignoring case. Apart from
// door_read, so that the file's kind is known without loading it (DOOR32.SYS
// lines 1 and 2 name the caller's connection: its kind and handle).
DoorFormat door_file_format(std::string_view name);

// The caller's connection that a DOOR32.SYS names, for the host to judge
// before the run: when the door file is a DOOR32.SYS whose line 1 is 2
// (telnet), setting is "telnet:" and line 2 as written, and shown names where
// it came from for a reason line (TORVANEK_DOOR_FILE=/bbs/DOOR32.SYS line 2
// "7"); otherwise both are empty. Only the first two lines are looked at,
// without the string space or the file buffer.
struct DoorConnection {
  Text setting;
  Text shown;
};
DoorConnection door_connection();

// A door information file as read: the format that its name gave travels with
// its lines, so that every value is taken by the rules of the file it came
// from, whichever file was read last.
struct DoorLines {
  DoorFormat format = kSfdoorsDat;  // kNoDoorFormat when the name has none
  LineArray lines;
  LinesRead read;  // how the read went: its outcome, line count and (asked for) bytes
};

// Loads the door information file into door, by its format's line ends
// (read_lines, with the held bytes copied when asked for). True when read;
// otherwise door.read.error, and the error number, are nonzero. A name of no known format loads
// nothing and says why on standard error.
bool door_read(DoorLines& door, HeldCopy copy = kNoCopy);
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
LineEnds door_line_ends(DoorFormat format);
// Where a format holds the caller's name, for the mend of an empty one:
// "DOOR32.SYS: line 7, the alias, or line 6".
Text door_name_lines(DoorFormat format);

// The six values, by the door file's format. Each is a line's text unchanged
// unless its format computes it.
Text door_caller_name(const DoorLines& door);
bool door_graphics(const DoorLines& door);  // SFDOORS.DAT: line 10 is exactly "TRUE"
Text door_dce_rate(const DoorLines& door);
Text door_line6(const DoorLines& door);  // passed through as the drop file's line 6
Text door_time_limit(const DoorLines& door);
Text door_dte_rate(const DoorLines& door);
