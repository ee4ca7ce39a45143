// torvanek --game-dir: where a door script starts the game it had judged. The
// directory of the game's line, found as the scan finds that line's player
// file (the run's number rule for the game, the DOS name rules for the
// line), so that the copy judged and the copy started are one.
#pragma once
#include "limiter/steps.h"
#include "shared/text.h"

// The directory of the run's game: its host path, or why there is none (a
// blank line, a directory part that cannot be looked up), for the one line
// that --game-dir prints. run has read its configuration and a valid game
// number.
struct GameDir {
  bool found = false;
  Text path;  // found: the directory's host path, as the look-up gives it
  Text why;   // not found: the line that says why
};
GameDir game_dir(const LimiterRun& run);
