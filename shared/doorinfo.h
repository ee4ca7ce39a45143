// The door information reader: loads the door information file and gives the
// six values that the programs take from it. The file is SFDOORS.DAT in the
// current directory, or the file that TORVANEK_DOOR_FILE names, in the format
// that its file name gives (ignoring case): SFDOORS.DAT, DOOR32.SYS, DOOR.SYS,
// DORINFOx.DEF or CHAIN.TXT. A line that the file does not have reads as the
// empty text.
#pragma once
#include <cstdint>
#include <string_view>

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

// Loads the door information file into lines, by its format's line ends. True
// when loaded; otherwise the error number is left nonzero. A name of no known
// format loads nothing and says why on standard error.
bool door_read(LineArray& lines);
// door_read in its two steps, for the dry run, which looks at the held bytes
// (held_bytes()) between them: the load, which gives the line count and
// leaves the error number, and the array created and filled after it.
int16_t door_load();
bool door_fill(LineArray& lines, int16_t count);
// The highest line that the last-read format's values come from: what a file
// must have for none of them to read as a missing line. The DTE rate's lines
// count only with_dte_rate.
int door_highest_line(bool with_dte_rate);
// The last-read format's name as a sysop writes it ("DORINFOx.DEF"), and the
// rule that cut its lines.
Text door_format_name();
LineEnds door_line_ends();

// The six values, by the format of the file that door_read read last. Each is
// a line's text unchanged unless its format computes it.
Text door_caller_name(const LineArray& lines);
bool door_graphics(const LineArray& lines);  // SFDOORS.DAT: line 10 is exactly "TRUE"
Text door_dce_rate(const LineArray& lines);
Text door_line6(const LineArray& lines);  // passed through as the drop file's line 6
Text door_time_limit(const LineArray& lines);
Text door_dte_rate(const LineArray& lines);
