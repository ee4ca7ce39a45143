// The limiter's run, step by step. Each step is a plain function that takes
// in what the run reads at that point and returns what it found; run_limiter
// calls them in order and acts on each, and torvanek --check calls the same
// ones in the same order and reports what they found, so that a rule lives in
// one place. What the run keeps between the steps, it keeps as the run keeps
// it: charged to the string space, so that the check measures each load alike.
#pragma once
#include <cstdint>

#include "limiter/scan.h"
#include "shared/doorinfo.h"
#include "shared/fastfile.h"
#include "shared/strspace.h"
#include "shared/text.h"

// What the run has taken in: read_config sets config, take_caller sets
// caller_name and graphics; each is valid from its step to forget_run, which
// the run and the check call at their start and end.
struct LimiterRun {
  LineArray config;      // TORVANEK.CFG's lines
  KeptText caller_name;  // kept after the door information lines are freed
  bool graphics = false;
};
extern LimiterRun limiter_run;
void forget_run();

// TORVANEK.CFG read into limiter_run.config: kTooFewLines below
// kLeastConfigLines, and then no array.
LinesRead read_config(HeldCopy copy = kNoCopy);

// The game number that the command-line string gives, and whether it is one
// of the configuration's games.
struct GameNumber {
  int16_t game = 0;
  int games = 0;  // how many game lines the configuration has
  bool valid = false;
};
GameNumber read_game_number(int16_t line_count);

// The port that configuration line 1 names (0: no serial line), whether that
// is one of COM1 to COM4, and whether the line holds nothing but the number.
struct CallerPort {
  int16_t port = 0;
  bool com = false;
  bool whole = false;  // the number rule read the whole line
};
CallerPort read_port();

// The caller's name and graphics flag taken from the door file that door_read
// read, into limiter_run; the door lines are freed. The name as the file gives
// it, and whether it fit the string space.
struct CallerTaken {
  Text name;
  bool kept = false;
};
CallerTaken take_caller(DoorLines& door);

// The scan's verdict for the current game: whether the caller plays in another
// game, and where.
struct ScanVerdict {
  bool found = false;
  ScanFind find;
};
ScanVerdict scan_verdict(int16_t game, UnreadableFiles unreadable = kPrintUnreadable);
