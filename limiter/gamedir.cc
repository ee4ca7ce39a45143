// The game's directory, as the scan's look-up of the line's player file
// leads to it: the path it found, less its last part.
#include "limiter/gamedir.h"

#include <string>

#include "limiter/config.h"
#include "limiter/scan.h"
#include "platform/dos/dosfile.h"
#include "shared/dryrun.h"
#include "shared/errors.h"
#include "shared/files.h"

namespace {

// "/doors/game1/USER.SR" is in "/doors/game1", "/USER.SR" in "/".
Text directory_part(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

GameDir game_dir(const LimiterRun& run) {
  const int line = run.game.game + kLinesBeforeGames;
  const std::string& text = run.config[line];
  const Text head = "Game " + std::to_string(run.game.game) + ", line " + std::to_string(line) + " " + quoted(text) +
                    ", has no directory: ";
  const GameLine player_file = game_line(text);
  if (player_file.blank) return {false, "", head + "the line is blank"};
  dos::Entry entry;
  if (!file_look_up(player_file.path, &entry, player_file.written))
    return {false, "", head + error_words(error_number())};
  return {true, directory_part(entry.path), ""};
}
