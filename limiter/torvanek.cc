// The limiter driver: command line, TORVANEK.CFG and its checks, greeting,
// door information, the scan of the other games, the refusal notice, and the
// end. Its own messages go to the console only; the caller sees the greeting
// and the notice.
#include "limiter/torvanek.h"

#include "limiter/notice.h"
#include "limiter/number.h"
#include "limiter/scan.h"
#include "limiter/serial.h"
#include "shared/doorinfo.h"
#include "shared/errors.h"
#include "shared/fastfile.h"
#include "shared/frame.h"

namespace {

constexpr uint32_t kStringSpace = 49152;
constexpr const char* kConfigFile = "TORVANEK.CFG";
// Lines of TORVANEK.CFG, numbered from 1 as in its line array: the number of
// the caller's COM port, the notice files' name, then one game a line.
constexpr int kPortNumberLine = 1;
constexpr int kNoticeNameLine = 2;
constexpr int kLinesBeforeGames = 2;

constexpr const char* kGreeting[] = {
    "",
    "TORVANEK 1.0  Copyright (c) 2026 the TORVANEK authors",
    "Free for use on any BBS. No warranty.",
    "",
    "     Checking other games, one moment please...",
};

LineArray config;
KeptText caller_name;  // kept after the door information lines are freed
bool graphics = false;

void failure(const char* message) {
  print_line("");
  print_line(message);
}

// Takes the caller's name and graphics flag; the door lines are not needed after.
bool read_door_information() {
  LineArray door;
  if (!door_read(door)) return false;
  Text name = door_caller_name(door);
  graphics = door_graphics(door);
  door.release();
  return caller_name.assign(name);
}

// The whole run up to the close of the serial line and the end; true when
// the caller is kept out of the game, because the caller plays elsewhere or the
// limiter failed.
bool run_limiter() {
  if (command_line().empty()) {
    failure("Usage: TORVANEK gamenumber");
    return true;
  }

  int16_t count = Load(kConfigFile);
  if (error_number() != 0) {
    print_read_error(kConfigFile);
    return true;
  }
  if (count < kLinesBeforeGames + 2) {
    failure("You must have at least two games!");
    return true;
  }
  // A configuration whose lines do not fit the string space is as unreadable
  // as a missing one: loaded as "no games", it would let every caller in.
  if (!config.create(count)) set_error_number(errors::kOutOfStringSpace);
  if (error_number() == 0) Fill(config);
  if (error_number() != 0) {
    print_read_error(kConfigFile);
    return true;
  }

  int16_t game = number_from_text(command_line());
  if (game < 1 || game > count - kLinesBeforeGames) {
    failure("Invalid game number!");
    return true;
  }

  int16_t port = number_from_text(config[kPortNumberLine]);
  if (port != 0) serial_open(port);

  for (const char* line : kGreeting) caller_output(line);

  if (!read_door_information()) {
    print_read_error(kDoorInfoFile);
    return true;
  }

  if (!scan_for_player(config, game + kLinesBeforeGames, caller_name.str())) return false;
  show_refusal_notice(config[kNoticeNameLine], graphics);
  return true;
}

}  // namespace

int torvanek_run(int argc, const char* const* argv) {
  // Texts kept from an earlier run in this process go before the string space
  // starts afresh, so that the new one is charged nothing from before.
  config.release();
  caller_name.assign("");
  frame_start(argc, argv, kStringSpace);
  bool kept_out = run_limiter();
  serial_close();
  return frame_end(kept_out ? 50 : 0);
}
