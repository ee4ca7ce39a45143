// The active-player scan: whether the caller already plays in another copy of
// the game, by the caller's name at the start of a 512-byte player record of
// any other game's USER.SR.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "shared/strspace.h"
#include "shared/text.h"

// A player file is a sequence of records of this size; the name stands at
// the start of one.
constexpr uint64_t kRecordSize = 512;
// The records of a player file of size bytes, the last one perhaps cut short:
// none in an empty file, nor where the size could not be taken (-1).
uint64_t record_count(int64_t size);

// Player files are read in chunks of this many whole records (64 KiB), by the
// scan and by the players' index alike.
constexpr uint64_t kChunkRecords = 128;

// What the read of one chunk brought: whether no read failed, and how many
// bytes arrived.
struct ChunkRead {
  bool read = true;
  uint32_t got = 0;
};
// Reads count records from record first into chunk (room for kChunkRecords),
// of the last one its first length bytes: a short read goes on where it
// stopped, and what lies past the real end of the file is blank. After a read
// that fails, the rest is left to chunk_record.
ChunkRead read_chunk(int handle, uint64_t first, uint64_t count, uint32_t length, char* chunk);
// The first length bytes of record i of the chunk: as the chunk read brought
// them or, when a failed read did not bring them whole, read by themselves
// (what that read does not bring is blank, and its errors count for nothing).
const char* chunk_record(int handle, uint64_t first, uint64_t i, uint32_t length, const ChunkRead& read, char* chunk);
// The first record from first on, below records, whose first length bytes do
// not all lie in a hole (a hole reads as NUL bytes); a hole to the end of the
// file passes over every record that lies whole in it. *data_end is where the
// data found last ends: the host is asked again once the chunks reach it, and
// never again once it tells nothing more, or of a hole to the end. Start it at
// 0 to ask, or at UINT64_MAX never to.
uint64_t past_holes(int handle, uint64_t first, uint64_t records, uint64_t length, uint64_t* data_end);
// Whether asking the host for holes pays in a file of this many records: only
// past one chunk, as one read costs less than the asking.
bool holes_worth_asking(uint64_t records);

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

// A game's player file opened as the scan opens it, the one home of that
// order: the open for reading, then the size of the file that opened, from the
// open's own look at it (-1 when that is no regular file, or it cannot be
// taken). A size taken by name before the open could be an older file's, one
// that a game saving its players renamed a new file over in between. Three
// requests of the host when the name is there as written: the lookup, the
// open and its look. error is the open's error number; only when it is 0 is
// handle open, for the caller to close.
struct PlayerFile {
  int handle = -1;
  int64_t size = -1;
  uint16_t error = 0;
};
PlayerFile open_player_file(const GameLine& game);

// Where a scan found the caller: the game's configuration line and the
// record, counted from 0. Line 0 when it found nothing.
struct ScanFind {
  int line = 0;
  uint64_t record = 0;
};

// What the scan did with one game line that it came to (a blank line and the
// current game's are passed over, and have none): the player file's path,
// and the error number of its open, 0 when it opened and was read.
struct GameScanned {
  int line = 0;
  Text path;
  uint16_t error = 0;
};
// What a scan did: the current game's line, which it passed over; every game
// line it came to, in order; and where it found the caller, at the last of
// them; it stops at the first find, and opens no later file.
struct ScanRecord {
  int current = 0;
  std::vector<GameScanned> games;
  bool found = false;
  ScanFind find;  // when found
};

// config: the lines of TORVANEK.CFG (games on lines 3 to last); current: the
// current game's line, never scanned. Prints nothing.
ScanRecord scan_for_player(const LineArray& config, int current, std::string_view name);
// A run's console lines from a scan's record: "Error reading " and the path
// of each player file that did not open, in the order the scan came to them.
void print_read_errors(const ScanRecord& scan);
