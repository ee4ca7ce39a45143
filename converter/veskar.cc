// The drop-file converter's one straight run: banner, help or conversion,
// final report; or, asked with --version, the version line alone; or, with
// --check as the first word, the dry run alone.
#include "converter/veskar.h"

#include "converter/check.h"
#include "converter/dropfile.h"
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

void print_help(Request request) {
  for (const char* line : kHelp) print_line(line);
  for (const SwitchHelp& row : kSwitchHelp) print_line(Text("   ") + row.name + "   " + row.words);
  if (request == kLongHelp) print_long_options();
}

// Creates DOORFILE.SR empty and writes its seven lines, stopping at the first
// write that fails; the error number tells how it went. The file is left
// open: its handle, or -1 when it did not open.
int write_drop_file(const DoorLines& door, const Switches& switches) {
  file_create(kDropFile);  // empties an old drop file; a failure here meets the open
  int handle = file_open_read_write(kDropFile);
  if (error_number() != 0) return handle;
  for (const Text& line : drop_lines(door, switches)) {
    file_write(handle, line + "\r\n");
    if (error_number() != 0) break;
  }
  return handle;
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
  int handle = -1;
  if (door_read(door))
    handle = write_drop_file(door, switches);
  else
    print_read_error(door_file_name());

  bool failed = error_number() != 0;
  print_line("");
  if (failed) {
    print_text("Unable to create ");
    print_line(kDropFile);
  } else {
    print_text(kDropFile);
    print_line(" created");
  }
  if (handle >= 0) file_close(handle);
  return frame_end(failed ? 1 : 0);
}
