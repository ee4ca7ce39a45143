// torvanek --players: for every player record of every game's USER.SR,
// whether that player would be let into the copy that holds the record, by
// the verdict of the active-player scan itself (limiter/scan.h), answered
// from one index of the records' names instead of one scan per player.
//
// A player's name is the record's bytes up to the first byte below 20h, at
// most a whole record, with the trailing blanks removed; a record whose name
// is then empty is an empty slot, counted and not judged. The scan finds a
// name of L bytes where a record's first L bytes are the name ignoring the
// case of a to z, and no name holds a byte below 20h, so it finds a player's
// name exactly in the records whose own name begins with it, once both are
// folded.
#pragma once
#include <cstdint>
#include <string_view>

#include "limiter/scan.h"
#include "shared/strspace.h"
#include "shared/text.h"

// The last line of --players when the host's memory runs out, whole (on_no_memory
// prints it as it is).
constexpr std::string_view kNoMemoryInPlayers =
    "fix: the host has no memory left for the players' index (about 60 bytes and the name a record): free some\r\n";

// A name that runs this long or longer may be a field with no clear end: the
// scan looks for all of it.
constexpr size_t kLongName = 64;

// Reads the player file of every game line of config as the scan would open
// it (blank lines and files that do not open hold no one), and builds the
// index of the names. Opens regular files only and changes nothing.
void index_players(const LineArray& config);

// Why a game line's player file (path) holds no one when looking it up
// failed with error, in the dry run's words: "GAMES/NONE\USER.SR: its
// directory is not there".
Text look_up_failure(const Text& path, uint16_t error);
// How to mend that, by why: a path too long, a directory that is not there,
// a drive (a Linux path has none); else the door's user's access.
const char* look_up_mend(uint16_t error);
// Whether such a failure means that the line names no directory at all.
bool names_no_directory(uint16_t error);

// The players of the last index, in scan order: game lines in order, records
// in order within each file.
struct IndexedPlayer {
  int line;
  uint64_t record;        // from 0
  std::string_view name;  // as the record holds it; valid until the next index
};
size_t indexed_players();
IndexedPlayer indexed_player(size_t i);
// What the scan would find for player i's name run from player i's own game
// line: the first record in scan order outside that line whose name begins
// with it, ignoring case. Line 0 when it would find none.
ScanFind first_find(size_t i);

// The report of --players for the lines of config: every game when game is 0,
// else that game alone (1 to the number of games). One fix: line per player
// who would be refused, a note: per player file that does not open and per
// judged game with empty slots or long names, and the totals last.
void report_players(const LineArray& config, int game);
