// The limiter's steps: each reads what the run reads at that point, by the
// run's own rules, into the run value it is handed; none prints anything.
#include "limiter/steps.h"

#include "limiter/config.h"
#include "limiter/number.h"
#include "platform/pc/ibm_pc.h"
#include "shared/command_line.h"

LinesRead read_config(LimiterRun& run, HeldCopy copy) {
  // A configuration whose lines do not fit the string space is as unreadable
  // as a missing one: loaded as "no games", it would let every caller in.
  return read_lines(kConfigFile, run.config, kLeastConfigLines, kCrLines, copy);
}

const GameNumber& read_game_number(LimiterRun& run) {
  GameNumber& n = run.game;
  n.game = number_from_text(command_line());
  n.games = run.config.count() - kLinesBeforeGames;
  n.valid = n.game >= 1 && n.game <= n.games;
  return n;
}

const CallerPort& read_port(LimiterRun& run) {
  CallerPort& p = run.port;
  const std::string& line = run.config[kPortNumberLine];
  size_t end = 0;
  p.port = number_from_text(line, &end);
  p.whole = end == line.size();
  p.com = ibm_pc::is_com(p.port);
  return p;
}

CallerTaken take_caller(LimiterRun& run, DoorLines& door) {
  CallerTaken taken;
  taken.name = door_caller_name(door);
  run.graphics = door_graphics(door);
  door.lines.release();
  taken.kept = run.caller_name.assign(taken.name);
  return taken;
}

const ScanRecord& scan_games(LimiterRun& run) {
  run.scan = scan_for_player(run.config, run.game.game + kLinesBeforeGames, run.caller_name.str());
  return run.scan;
}

NoticeRead read_refusal_notice(const LimiterRun& run, LineArray& lines) {
  return read_notice(run.config[kNoticeNameLine], run.graphics, lines);
}
