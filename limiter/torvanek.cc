// The limiter driver: command line, TORVANEK.CFG and its checks, greeting,
// door information, the scan of the other games, the refusal notice, and the
// end. Its own messages go to the console only; the caller sees the greeting
// and the notice. --help and --version are answered before anything is read,
// --check hands the run to the dry run, --players to the players' verdicts, and
// --game-dir reads the configuration and the game number as a run does and
// prints the game's directory, and --console answers by its exit status alone
// where the host's boot put the console lines.
// Standard error gets one line when the port that line 1 names was put
// elsewhere by a host setting that cannot be used (TORVANEK_COMn, or the
// connection a DOOR32.SYS names, which the port takes when TORVANEK_COMn
// leaves it to its default).
#include "limiter/torvanek.h"

#include <string>

#include "limiter/check.h"
#include "limiter/config.h"
#include "limiter/gamedir.h"
#include "limiter/notice.h"
#include "limiter/players.h"
#include "limiter/serial.h"
#include "limiter/steps.h"
#include "platform/dos/console.h"
#include "platform/host/hostpc.h"
#include "shared/command_line.h"
#include "shared/doorinfo.h"
#include "shared/dryrun.h"
#include "shared/frame.h"
#include "shared/longopts.h"
#include "shared/print.h"
#include "shared/text.h"

namespace {

constexpr const char* kUsage = "Usage: TORVANEK gamenumber";
constexpr const char* kVersion = "TORVANEK 1.0";
// --game-dir's last line when the host's memory runs out, whole.
constexpr std::string_view kNoMemoryInGameDir = "No memory left to find the game's directory\r\n";

constexpr const char* kGreeting[] = {
    "", "TORVANEK 1.0  Copyright (c) 2026 the TORVANEK authors", "Free for use on any BBS. No warranty.",
    "", "     Checking other games, one moment please...",
};

// What --help says after the long options: what torvanek does, the files it
// reads, its exit statuses, the host settings it reads, and its manual pages.
constexpr const char* kHelpEnd[] = {
    "",
    "Keeps a BBS caller to one copy of a door game: run before game gamenumber",
    "starts, it refuses a caller whose name is in another game's USER.SR.",
    "",
    "Reads TORVANEK.CFG and SFDOORS.DAT in the current directory (the caller's",
    "COM port, the notice files and the games' directories; the caller's name",
    "and graphics flag), each other game's USER.SR, and for a refused caller the",
    "notice file. Writes no file.",
    "",
    "Exit status: 0 the caller may enter the game; 50 the caller plays in another",
    "game and was refused, or torvanek failed (its message says which).",
    "--check and --players: 1 when they show a fix:, else 0; --game-dir: 1 when",
    "the game has no directory, else 0; --console: 1 when console lines would",
    "not go to standard output (it is the caller's line), else 0.",
    "",
    "Settings read from the environment:",
    "   TORVANEK_COM1 to TORVANEK_COM4   where each COM port is: a tty, fd:N, telnet:N, stdio or none",
    "   TORVANEK_DOOR_FILE               the door information file, when it is not SFDOORS.DAT",
    "   TORVANEK_CALLER_NAME             alias or real: which of a door file's two names is the caller's",
    "",
    "See torvanek(1) and torvanek.cfg(5).",
};

void failure(const char* message) {
  print_line("");
  print_line(message);
}

// Opens the caller's serial line on the port that line 1 names, once the
// host has put there the line that a DOOR32.SYS's connection offers (where
// TORVANEK_COMn leaves the port to it). The BBS's log learns why the port is
// absent; the run itself goes on exactly as without the port.
void open_caller_line(const CallerPort& port, host::Lines& lines) {
  const host::ComLine& line = host::settle(lines, port.port);
  if (port.port != 0) serial_open(port.port);
  if (!port.com || serial_is_open()) return;
  const std::string problem = host::why_absent(line);
  if (problem.empty()) return;
  console::reason(problem + " (COM" + std::to_string(port.port) + " is absent)");
}

// The configuration and the game number read into the run, each stop with
// the run's own message; true when the game is one of the configuration's.
bool game_chosen(LimiterRun& run) {
  const LinesRead config = read_config(run);
  if (config.outcome == LinesOutcome::kTooFewLines) {
    failure("You must have at least two games!");
    return false;
  }
  if (config.outcome != LinesOutcome::kRead) {
    print_read_error(kConfigFile);
    return false;
  }
  if (!read_game_number(run).valid) {
    failure("Invalid game number!");
    return false;
  }
  return true;
}

// The whole run up to the close of the serial line and the end, its steps
// those of limiter/steps.h, each handed the run; true when the caller is kept
// out of the game, because the caller plays elsewhere or the limiter failed.
bool run_limiter(LimiterRun& run, host::Lines& lines) {
  if (command_line().empty()) {
    failure(kUsage);
    return true;
  }
  if (!game_chosen(run)) return true;

  open_caller_line(read_port(run), lines);
  for (const char* line : kGreeting) caller_output(line);

  DoorLines door;
  if (!door_read(door) || !take_caller(run, door).kept) {
    print_read_error(door_file_name());
    return true;
  }

  const ScanRecord& scan = scan_games(run);
  print_read_errors(scan);
  if (!scan.found) return false;
  LineArray notice;
  show_refusal_notice(read_refusal_notice(run, notice), notice);
  return true;
}

// torvanek --game-dir: the directory of the game that the rest of the
// command-line string names, on one line; or why there is none, and 1.
int answer_game_dir() {
  LimiterRun run;
  if (!game_chosen(run)) return 1;
  const GameDir dir = game_dir(run);
  print_line(dir.found ? dir.path : dir.why);
  return dir.found ? 0 : 1;
}

// torvanek --console: 0 when the host's boot left console lines on standard
// output, else 1 (standard output is the caller's line: they go to standard
// error, or nowhere), so that a door script can send the lines of the
// programs it runs after torvanek where torvanek sends its own. The boot is
// the run's own, with the same settings, door file and descriptors, so the
// answer is the run's; it prints nothing, since standard output is what it
// judges, and reads no file but the door file that the boot looks at.
int answer_console(const host::Lines& host) { return host.console == com::ConsoleLines::kStandardOutput ? 0 : 1; }

// The host's own requests; true when the command-line string was one and it
// has been answered.
bool long_option_answered() {
  if (command_line() == kVersionOption) {
    print_line(kVersion);
    return true;
  }
  if (command_line() != kHelpOption) return false;
  print_line("");
  print_line(kUsage);
  print_long_options(kLimiter);
  for (const char* line : kHelpEnd) print_line(line);
  return true;
}

}  // namespace

int torvanek_run(int argc, const char* const* argv, host::Lines host) {
  // Out of memory, the caller is refused and the line given back, in silence.
  on_no_memory(50, "");
  frame_start(argc, argv, kLimiterStringSpace);
  if (long_option_answered()) return frame_end(0);
  if (asks_for_check(command_line())) {
    on_no_memory(1, kNoMemoryInCheck);
    drop_first_word();
    return frame_end(check_limiter());
  }
  if (asks_for_players(command_line())) {
    on_no_memory(1, kNoMemoryInPlayers);
    drop_first_word();
    return frame_end(check_players());
  }
  if (asks_for_game_dir(command_line())) {
    on_no_memory(1, kNoMemoryInGameDir);
    drop_first_word();
    return frame_end(answer_game_dir());
  }
  if (asks_for_console(command_line())) {
    on_no_memory(1, "");
    return frame_end(answer_console(host));
  }
  LimiterRun run;
  const bool kept_out = run_limiter(run, host);
  serial_close();
  return frame_end(kept_out ? 50 : 0);
}

bool torvanek_is_dry_run(int argc, const char* const* argv) {
  const Text command_string = command_string_of(argc, argv);
  return asks_for_check(command_string) || asks_for_players(command_string) || asks_for_game_dir(command_string);
}
