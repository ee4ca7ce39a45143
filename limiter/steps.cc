// The limiter's steps: each reads what the run reads at that point, by the
// run's own rules, and returns what it found; none prints anything.
#include "limiter/steps.h"

#include "limiter/config.h"
#include "limiter/number.h"
#include "platform/pc/ibm_pc.h"
#include "shared/command_line.h"

LimiterRun limiter_run;

void forget_run() {
  limiter_run.config.release();
  limiter_run.caller_name.assign("");
  limiter_run.graphics = false;
}

LinesRead read_config(HeldCopy copy) {
  // A configuration whose lines do not fit the string space is as unreadable
  // as a missing one: loaded as "no games", it would let every caller in.
  return read_lines(kConfigFile, limiter_run.config, kLeastConfigLines, kCrLines, copy);
}

GameNumber read_game_number(int16_t line_count) {
  GameNumber n;
  n.game = number_from_text(command_line());
  n.games = line_count - kLinesBeforeGames;
  n.valid = n.game >= 1 && n.game <= n.games;
  return n;
}

CallerPort read_port() {
  CallerPort p;
  const std::string& line = limiter_run.config[kPortNumberLine];
  size_t end = 0;
  p.port = number_from_text(line, &end);
  p.whole = end == line.size();
  p.com = ibm_pc::is_com(p.port);
  return p;
}

CallerTaken take_caller(DoorLines& door) {
  CallerTaken taken;
  taken.name = door_caller_name(door);
  limiter_run.graphics = door_graphics(door);
  door.lines.release();
  taken.kept = limiter_run.caller_name.assign(taken.name);
  return taken;
}

ScanVerdict scan_verdict(int16_t game, UnreadableFiles unreadable) {
  ScanVerdict v;
  v.found = scan_for_player(limiter_run.config, game + kLinesBeforeGames, limiter_run.caller_name.str(), unreadable);
  v.find = scan_find();
  return v;
}
