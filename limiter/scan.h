// The active-player scan: whether the caller already plays in another copy of
// the game, by the caller's name at the start of a 512-byte player record of
// any other game's USER.SR.
#pragma once
#include <cstdint>
#include <string_view>

#include "shared/strspace.h"
#include "shared/text.h"

// A player file is a sequence of records of this size; the name stands at
// the start of one.
constexpr uint64_t kRecordSize = 512;

// A game line that is never scanned: empty, or only blanks and NULs.
bool blank_game_line(std::string_view line);
// The player file of a (not blank) game line: the line given a "\" unless it
// ends with one, upper-cased (a to z only), then USER.SR: "GAMES/TWO\USER.SR".
Text player_file_path(std::string_view line);
// The same name as the sysop spelled it on the game line, "games/two\USER.SR":
// the lookup tries it first.
Text player_file_as_written(std::string_view line);

// A game line as the scan takes it, and as the dry run judges it: a blank one
// is never read; any other names its player file by both spellings, the
// lookup trying the one as written first.
struct GameLine {
  bool blank = false;
  Text path;     // player_file_path
  Text written;  // player_file_as_written
};
GameLine game_line(std::string_view text);

// Whether the scan prints "Error reading " and the path of a player file that
// does not open: a normal run does; the dry run reports each game itself.
enum UnreadableFiles : uint8_t { kPrintUnreadable, kSilentUnreadable };

// config: the lines of TORVANEK.CFG (games on lines 3 to last); current: the
// current game's line, never scanned. Stops at the first find.
bool scan_for_player(const LineArray& config, int current, std::string_view name,
                     UnreadableFiles unreadable = kPrintUnreadable);

// Where the last scan found the caller: the game's configuration line and the
// record, counted from 0. Line 0 when it found nothing.
struct ScanFind {
  int line = 0;
  uint64_t record = 0;
};
ScanFind scan_find();
