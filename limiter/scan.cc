// The active-player scan. The host's kernel keeps the player files in its page
// cache and moves the same pages whether a record's first bytes or a run of
// whole records are asked for: what a scan costs is its requests, one per
// record of a large file (and a round trip each on a shared drive without a
// client cache). So the scan reads each player file in chunks of whole records
// (64 KiB) into one buffer kept for the run, and compares the name's L bytes
// at each record start in the chunk. What it finds is what one read of L bytes
// at each record start would give: a chunk reaches up to its last compared
// record start + L, a short read goes on where it stopped, what lies past the
// real end of the file is blank, and after a read that fails the rest of that
// chunk is read record by record. A name longer than a record, or an empty
// one, keeps one read per record. No lock is taken: the games may be running
// for other callers; the scan ends at the first find.
#include "limiter/scan.h"

#include <algorithm>
#include <string>

#include "limiter/config.h"
#include "platform/dos/ascii.h"
#include "shared/errors.h"
#include "shared/files.h"
#include "shared/print.h"
#include "shared/text.h"

namespace {

// The scan's buffer: the chunk holds the player file in hand only while a
// scan reads it, kept for the run, not to be asked for again on every file.
struct ScanBuffer {
  char chunk[kChunkRecords * kRecordSize];
};
ScanBuffer scan_buffer;

// Whether the L bytes at bytes are the name, ignoring case; wanted is the name
// upper-cased.
bool holds_name(const char* bytes, const Text& wanted) {
  return ascii::equal_ignoring_case(std::string_view(bytes, wanted.size()), wanted);
}

// One read of length bytes at start: what it does not bring is blank, and its
// errors count for nothing.
void read_record(int handle, uint64_t start, char* bytes, uint32_t length) {
  uint32_t got = file_read_at(handle, start, bytes, length);
  std::fill(bytes + got, bytes + length, ' ');
}

bool record_holds(int handle, uint64_t start, char* bytes, const Text& wanted) {
  read_record(handle, start, bytes, static_cast<uint32_t>(wanted.size()));
  return holds_name(bytes, wanted);
}

// Whether the chunk of count records from record first holds the name at a
// record start; *record is the one that does.
bool chunk_holds(int handle, uint64_t first, uint64_t count, const Text& wanted, uint64_t* record) {
  const uint32_t length = static_cast<uint32_t>(wanted.size());
  const ChunkRead read = read_chunk(handle, first, count, length, scan_buffer.chunk);
  // Most records differ from the name in their first byte: only those that
  // do not are compared whole. A chunk that every read brought whole holds
  // its records where they stand.
  const char lead = wanted[0];
  for (uint64_t i = 0; i < count; i++) {
    const char* bytes = read.read ? scan_buffer.chunk + i * kRecordSize
                                  : chunk_record(handle, first, i, length, read, scan_buffer.chunk);
    if (ascii::upper(bytes[0]) == lead && holds_name(bytes, wanted)) {
      *record = first + i;
      return true;
    }
  }
  return false;
}

// Whether the open player file holds the name at one of its record starts
// below size; *record is the one that does.
bool holds_player(int handle, int64_t size, const Text& wanted, uint64_t* record) {
  const uint64_t records = record_count(size);
  if (records == 0) return false;
  if (wanted.empty() || wanted.size() > kRecordSize) {
    Text bytes(wanted.size(), ' ');
    for (*record = 0; *record < records; ++*record)
      if (record_holds(handle, *record * kRecordSize, bytes.data(), wanted)) return true;
    return false;
  }
  // Holes matter only to a name with a byte other than NUL, and only in a file
  // of more than one chunk: one read costs less than the asking.
  bool holes_matter = holes_worth_asking(records) && wanted.find_first_not_of('\0') != Text::npos;
  uint64_t data_end = holes_matter ? 0 : UINT64_MAX;
  for (uint64_t first = past_holes(handle, 0, records, wanted.size(), &data_end); first < records;
       first = past_holes(handle, first, records, wanted.size(), &data_end)) {
    const uint64_t count = std::min(kChunkRecords, records - first);
    if (chunk_holds(handle, first, count, wanted, record)) return true;
    first += count;
  }
  return false;
}

}  // namespace

ChunkRead read_chunk(int handle, uint64_t first, uint64_t count, uint32_t length, char* chunk) {
  const uint64_t start = first * kRecordSize;
  const uint32_t n = static_cast<uint32_t>((count - 1) * kRecordSize + length);
  ChunkRead read;
  while (read.got < n) {
    uint32_t more = file_read_at(handle, start + read.got, chunk + read.got, n - read.got);
    if (error_number() != 0 && error_number() != errors::kPastEndOfFile) {
      read.read = false;
      return read;
    }
    if (more == 0) break;
    read.got += more;
  }
  std::fill(chunk + read.got, chunk + n, ' ');  // past the real end of the file
  return read;
}

const char* chunk_record(int handle, uint64_t first, uint64_t i, uint32_t length, const ChunkRead& read, char* chunk) {
  char* bytes = chunk + i * kRecordSize;
  if (!read.read && i * kRecordSize + length > read.got) read_record(handle, (first + i) * kRecordSize, bytes, length);
  return bytes;
}

uint64_t past_holes(int handle, uint64_t first, uint64_t records, uint64_t length, uint64_t* data_end) {
  while (first < records && first * kRecordSize >= *data_end) {
    uint64_t start, end;
    file_next_data(handle, first * kRecordSize, &start, &end);
    // Past the records whose first length bytes all lie in the hole before
    // start; a hole to the end ends where the file does, and nothing more is
    // asked after it.
    if (start >= length) first = std::max(first, (start - length) / kRecordSize + 1);
    *data_end = start == end ? UINT64_MAX : end;
  }
  return first;
}

bool holes_worth_asking(uint64_t records) { return records > kChunkRecords; }

bool blank_game_line(std::string_view line) {
  return line.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos;
}

Text player_file_as_written(std::string_view line) {
  Text directory(line);
  if (directory.back() != '\\') directory += '\\';
  return directory + "USER.SR";
}

Text player_file_path(std::string_view line) { return upper_case(player_file_as_written(line)); }

GameLine game_line(std::string_view text) {
  GameLine g;
  g.blank = blank_game_line(text);
  if (g.blank) return g;
  g.path = player_file_path(text);
  g.written = player_file_as_written(text);
  return g;
}

uint64_t record_count(int64_t size) { return size <= 0 ? 0 : (static_cast<uint64_t>(size) - 1) / kRecordSize + 1; }

PlayerFile open_player_file(const GameLine& game) {
  PlayerFile file;
  file.handle = file_open_read(game.path, game.written);
  file.error = error_number();
  if (file.error == 0) file.size = file_size_of_open(file.handle);
  return file;
}

ScanRecord scan_for_player(const LineArray& config, int current, std::string_view name) {
  const Text wanted = upper_case(name);
  ScanRecord scanned;
  scanned.current = current;
  for (int line = kFirstGameLine; line <= config.count(); line++) {
    const GameLine game = game_line(config[line]);
    if (line == current || game.blank) continue;

    const PlayerFile file = open_player_file(game);
    scanned.games.push_back(GameScanned{line, game.path, file.error});
    if (file.error != 0) continue;
    uint64_t record = 0;
    scanned.found = holds_player(file.handle, file.size, wanted, &record);
    file_close(file.handle);
    if (scanned.found) {
      scanned.find = ScanFind{line, record};
      break;
    }
  }
  return scanned;
}

void print_read_errors(const ScanRecord& scan) {
  for (const GameScanned& game : scan.games)
    if (game.error != 0) print_read_error(game.path);
}
