// The limiter's run, step by step. The driver holds one value of the run, the
// configuration read, the game number, the port, the caller and the verdict,
// and hands it to each step in turn; each step reads what the run reads at
// that point, by the run's own rules, keeps what it found in the run and
// returns it, with the error number it tested. run_limiter acts on each, and
// torvanek --check calls the same ones in the same order and words what they
// found, so that a rule lives in one place. None prints anything. What the run
// keeps, it keeps charged to the string space, so that the check measures
// each load alike.
#pragma once
#include <cstdint>

#include "limiter/notice.h"
#include "limiter/scan.h"
#include "shared/doorinfo.h"
#include "shared/fastfile.h"
#include "shared/strspace.h"
#include "shared/text.h"

// The game number that the command-line string gives, and whether it is one
// of the configuration's games.
struct GameNumber {
  int16_t game = 0;
  int games = 0;  // how many game lines the configuration has
  bool valid = false;
};

// The port that configuration line 1 names (0: no serial line), whether that
// is one of COM1 to COM4, and whether the line holds nothing but the number.
struct CallerPort {
  int16_t port = 0;
  bool com = false;
  bool whole = false;  // the number rule read the whole line
};

// One run of the limiter, as far as its steps have come: each member is set
// by its step and valid from then until the run value goes.
struct LimiterRun {
  LineArray config;  // read_config: TORVANEK.CFG's lines
  GameNumber game;   // read_game_number
  CallerPort port;   // read_port
  // take_caller: the caller's name, kept after the door information lines
  // are freed, and the graphics flag.
  KeptText caller_name;
  bool graphics = false;
  ScanRecord scan;  // scan_games: the verdict
};

// TORVANEK.CFG read into run.config: kTooFewLines below kLeastConfigLines,
// and then no array.
LinesRead read_config(LimiterRun& run, HeldCopy copy = kNoCopy);

// The game number of the command-line string, against run.config's games.
const GameNumber& read_game_number(LimiterRun& run);

// The caller's port, from configuration line 1.
const CallerPort& read_port(LimiterRun& run);

// The caller's name and graphics flag taken from the door file that door_read
// read, into the run; the door lines are freed. The name as the file gives
// it, and whether it fit the string space.
struct CallerTaken {
  Text name;
  bool kept = false;
};
CallerTaken take_caller(LimiterRun& run, DoorLines& door);

// The scan of the other games for the caller, from the run's game: the
// verdict, and what it did with each game line it came to.
const ScanRecord& scan_games(LimiterRun& run);

// The refusal notice for the run's caller, loaded into lines as a refusal
// loads it.
NoticeRead read_refusal_notice(const LimiterRun& run, LineArray& lines);
