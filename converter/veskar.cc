// The drop-file converter's one straight run: banner, help or conversion,
// final report; or, asked with --version, the version line alone; or, with
// --check as the first word, the dry run alone.
#include "converter/veskar.h"

#include "converter/check.h"
#include "converter/dropfile.h"
#include "platform/dos/process.h"
#include "shared/command_line.h"
#include "shared/doorinfo.h"
#include "shared/dryrun.h"
#include "shared/errors.h"
#include "shared/files.h"
#include "shared/frame.h"
#include "shared/longopts.h"
#include "shared/print.h"
#include "shared/text.h"

namespace {

constexpr uint32_t kStringSpace = 16384;
constexpr const char* kVersion = "VESKAR 1.0";
// The final report after a failure, whole: printed when the host's memory
// runs out, where nothing may be put together any more.
constexpr std::string_view kNoMemoryReport = "\r\nUnable to create DOORFILE.SR\r\n";

constexpr const char* kBanner[] = {
    "",
    "VESKAR 1.0  Copyright (c) 2026 the VESKAR authors",
    "Free for use on any BBS. No warranty.",
};

constexpr const char* kHelp[] = {
    "", "Usage: VESKAR [options]", "", "Command line options:", "",
};
// The help's lines of the switches, each after its name.
struct SwitchHelp {
  const char* name;
  const char* words;
};
constexpr SwitchHelp kSwitchHelp[] = {
    {kHelpSwitch, "Display this help"},
    {kSwitchNames[kKeepCharacterSet], "Do not force IBM character set"},
    {kSwitchNames[kDteRate], "Use DTE baud rate instead of DCE rate"},
    {kSwitchNames[kNoTimeLimit], "Ignore time limit"},
};

// What --help says after the long options: what veskar does, the files it
// reads and writes, its exit statuses, the host setting it reads, and its
// manual page.
constexpr const char* kHelpEnd[] = {
    "",
    "Writes a door game's drop file DOORFILE.SR, seven lines, from the BBS's door",
    "information file; /I, /B and /T change three of the lines.",
    "",
    "Reads SFDOORS.DAT and writes DOORFILE.SR, both in the current directory.",
    "",
    "Exit status: 0 DOORFILE.SR written; 1 \"Unable to create DOORFILE.SR\": the game",
    "must not start. --check: 1 when it shows a fix:, else 0.",
    "",
    "Settings read from the environment:",
    "   TORVANEK_DOOR_FILE     the door information file, when it is not SFDOORS.DAT",
    "   TORVANEK_CALLER_NAME   alias or real: which of a door file's two names is the caller's",
    "",
    "See veskar(1).",
};

void print_help(Request request) {
  for (const char* line : kHelp) print_line(line);
  for (const SwitchHelp& row : kSwitchHelp) print_line(Text("   ") + row.name + "   " + row.words);
  if (request != kLongHelp) return;
  print_long_options(kConverter);
  for (const char* line : kHelpEnd) print_line(line);
}

// Writes DOORFILE.SR whole, in place, and closes it; returns the error
// number of the first operation that failed, 0 when it went well. On DOS one
// program ran at a time; here several nodes of a BBS run the door of the same
// game copy at once, and two runs that wrote the file side by side left a
// mixture (lines of both, NUL holes, the tail of the old file) and both said
// "created". So the file is opened as it is (the same file: a link to a
// node's own file stays one, its mode and owner stay), locked whole (waiting
// a few seconds at most for a run that holds it, else the old file stays as
// it was), cut and given its seven lines in one write under the lock, and
// closed, which lets the lock go before anything is printed. Two runs so
// leave the last one's whole file. Where the file system takes no locks, it
// is written the same way without one. A signal that comes once the file is
// cut waits until the lines are in and the file is closed: a caller who hangs
// up then must not leave the game an empty drop file.
uint16_t write_drop_file(const DoorLines& door, const Switches& switches) {
  Text bytes;
  for (const Text& line : drop_lines(door, switches)) bytes += line + "\r\n";
  int handle = file_open_or_create(kDropFile);
  if (error_number() != 0) return error_number();
  file_lock(handle);
  process::hold_signals(true);
  if (error_number() == 0) file_truncate(handle);
  if (error_number() == 0) file_write(handle, bytes);
  const uint16_t written = error_number();
  file_close(handle);  // a close that fails tells of a write that did not reach the disk
  const uint16_t closed = error_number();
  process::hold_signals(false);
  return written != 0 ? written : closed;
}

}  // namespace

int veskar_run(int argc, const char* const* argv) {
  on_no_memory(1, kNoMemoryReport);
  frame_start(argc, argv, kStringSpace);
  if (asks_for_check(command_line())) {
    on_no_memory(1, kNoMemoryInCheck);
    drop_first_word();
    return frame_end(check_converter());
  }
  const Request request = request_of(command_line());
  if (request == kVersionLine) {
    print_line(kVersion);
    return frame_end(0);
  }
  for (const char* line : kBanner) print_line(line);
  if (request != kConvert) {
    print_help(request);
    return frame_end(0);
  }

  const Switches switches = switches_from(command_line());

  DoorLines door;
  uint16_t error = 0;
  if (door_read(door)) {
    error = write_drop_file(door, switches);
  } else {
    error = door.read.error;
    print_read_error(door_file_name());
  }

  const bool failed = error != 0;
  print_line("");
  if (failed) {
    print_text(kUnableToCreate);
    print_line(kDropFile);
  } else {
    print_text(kDropFile);
    print_line(" created");
  }
  return frame_end(failed ? 1 : 0);
}
