// The players' index. Each game's player file is read once, in chunks of
// whole records as the scan reads them (limiter/scan.h), and every record's name kept; the names, folded (a to z
// only), are sorted once as unsigned bytes, so that the records whose name
// begins with a given name stand together in one range of the sorted order. A
// segment tree over that order keeps, for each of its ranges, the first record
// in scan order and the first one of another game line than that, which is all
// that the scan from any one game line can find first there: so each group of
// equal names costs one search for its range and one query of the tree, and a
// board where every name begins a thousand others costs what a plain one does.
//
// The index lives in the host's own memory, outside the string space and the
// modelled DOS memory: it is the check's own, no part of a run of the limiter,
// and a board of many players would not fit either. Per record with a name it
// takes 58 bytes and the name; the host's memory running out ends the report
// through the frame's out-of-memory end.
#include "limiter/players.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "limiter/config.h"
#include "platform/dos/ascii.h"
#include "shared/dryrun.h"
#include "shared/errors.h"
#include "shared/files.h"
#include "shared/text.h"

namespace {

constexpr uint32_t kNone = UINT32_MAX;  // no record
constexpr size_t kNameBlock = 1 << 20;  // names are kept in blocks of this size, never moved
constexpr size_t kKeyBytes = 16;
constexpr uint64_t kReserveBound = 1 << 22;

// One record with a name, in scan order.
struct Player {
  const char* name;  // in a block of PlayerIndex::names
  uint64_t record;
  uint16_t length;
  uint16_t line;
  uint32_t find;  // the player that the scan from this line would find first; kNone
};

// A player's place in the sorted order: its first 16 bytes folded, big-endian
// and padded with 0 (which no name holds), and its length, so that most
// comparisons end here, without a look at the player or the name.
struct Sorted {
  uint64_t key[2];
  uint32_t player;
  uint16_t length;
};

// The first player in scan order within a range of the sorted order, and the
// first one there on another game line than that one.
struct Best {
  uint32_t first = kNone;
  uint32_t other = kNone;
};

// What index_players() learned of one game line.
struct GameFile {
  uint64_t records = 0;
  uint64_t empty = 0;
  Text unread;                 // why the scan finds no one in it, or empty
  const char* mend = nullptr;  // for a line that names no directory: what to do
};

// How to mend a player file whose directory part cannot be looked up, by why.
struct LookUpMend {
  uint16_t error;
  const char* mend;
};
constexpr LookUpMend kLookUpMends[] = {
    {errors::kBadFileName, "move the game to a shorter path, or write a shorter symbolic link to it on the line"},
    {errors::kPathNotFound, "create the directory, or correct the line"},
    {errors::kInvalidDrive, "write the directory's Linux path"},
};
constexpr const char* kOtherLookUpMend = "let the door's user in";

// The players' index: index_players() clears it, reads the player files into
// it and answers every player's find; from then until its next call the
// players and files are valid (the sorted order, the lines and the tree only
// while it builds the finds). The chunk holds the player file in hand while
// index_players() reads it.
struct PlayerIndex {
  std::vector<Player> players;
  std::vector<uint16_t> lines;  // each player's game line again, packed close for the tree
  std::vector<Sorted> sorted;
  // The segment tree's inner nodes: node i joins nodes 2i and 2i + 1, and
  // node n + k, a leaf, is sorted place k alone.
  std::vector<Best> tree;
  std::vector<std::unique_ptr<char[]>> names;
  size_t block_used = kNameBlock;
  std::vector<GameFile> files;  // by game line less kFirstGameLine
  Text line;                    // the report's line in hand
  char chunk[kChunkRecords * kRecordSize];
};
PlayerIndex player_index;

std::string_view name_of(const Player& p) { return std::string_view(p.name, p.length); }

// Where a name ends in a record: before its first byte below 20h, and its
// trailing blanks dropped.
size_t name_length(const char* bytes) {
  size_t n = 0;
  while (n < kRecordSize && static_cast<unsigned char>(bytes[n]) >= 0x20) n++;
  while (n > 0 && bytes[n - 1] == ' ') n--;
  return n;
}

Sorted sorted_place(uint32_t player) {
  const std::string_view name = name_of(player_index.players[player]);
  Sorted s{{0, 0}, player, static_cast<uint16_t>(name.size())};
  for (size_t i = 0; i < kKeyBytes; i++)
    s.key[i / 8] = s.key[i / 8] << 8 | (i < name.size() ? static_cast<unsigned char>(ascii::upper(name[i])) : 0);
  return s;
}

// Orders folded names as unsigned bytes, a name before the longer ones it begins.
int compare_folded(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    const unsigned char x = static_cast<unsigned char>(ascii::upper(a[i]));
    const unsigned char y = static_cast<unsigned char>(ascii::upper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The bytes of a sorted place's name past its key.
std::string_view rest_of(const Sorted& s) { return name_of(player_index.players[s.player]).substr(kKeyBytes); }

bool sorts_before(const Sorted& a, const Sorted& b) {
  if (a.key[0] != b.key[0]) return a.key[0] < b.key[0];
  if (a.key[1] != b.key[1]) return a.key[1] < b.key[1];
  if (a.length <= kKeyBytes || b.length <= kKeyBytes) return a.length < b.length;
  return compare_folded(rest_of(a), rest_of(b)) < 0;
}

bool same_name(const Sorted& a, const Sorted& b) {
  return a.key[0] == b.key[0] && a.key[1] == b.key[1] && a.length == b.length &&
         (a.length <= kKeyBytes || compare_folded(rest_of(a), rest_of(b)) == 0);
}

// Whether the name at sorted place k begins with the name of wanted, ignoring
// case.
bool begins_with(size_t k, const Sorted& wanted) {
  const Sorted& s = player_index.sorted[k];
  if (s.length < wanted.length) return false;
  if (wanted.length >= kKeyBytes) {
    if (s.key[0] != wanted.key[0] || s.key[1] != wanted.key[1]) return false;
    return ascii::equal_ignoring_case(rest_of(s).substr(0, wanted.length - kKeyBytes), rest_of(wanted));
  }
  // The key bytes of wanted's name, the rest of its key being padding.
  const size_t whole = wanted.length / 8, bits = 8 * (wanted.length % 8);
  if (whole == 1 && s.key[0] != wanted.key[0]) return false;
  return bits == 0 || s.key[whole] >> (64 - bits) == wanted.key[whole] >> (64 - bits);
}

Best joined(const Best& a, const Best& b) {
  Best best;
  best.first = std::min(a.first, b.first);
  if (best.first == kNone) return best;
  const uint16_t line = player_index.lines[best.first];
  for (uint32_t c : {a.first, a.other, b.first, b.other})
    if (c != kNone && player_index.lines[c] != line) best.other = std::min(best.other, c);
  return best;
}

Best node(size_t i) {
  const size_t n = player_index.sorted.size();
  return i < n ? player_index.tree[i] : Best{player_index.sorted[i - n].player, kNone};
}

void build_tree() {
  const size_t n = player_index.sorted.size();
  player_index.tree.assign(n, Best{});
  for (size_t i = n; i-- > 1;) player_index.tree[i] = joined(node(2 * i), node(2 * i + 1));
}

// The best two of the sorted places from up to before end.
Best best_in(size_t from, size_t end) {
  Best best;
  const size_t n = player_index.sorted.size();
  for (from += n, end += n; from < end; from /= 2, end /= 2) {
    if (from & 1) best = joined(best, node(from++));
    if (end & 1) best = joined(best, node(--end));
  }
  return best;
}

// The end of the range of sorted places from start on whose names begin with
// wanted; the place at start does.
size_t range_end(size_t start, const Sorted& wanted) {
  const size_t n = player_index.sorted.size();
  size_t step = 1, inside = start;  // the last place known to begin with it
  while (inside + step < n && begins_with(inside + step, wanted)) {
    inside += step;
    step *= 2;
  }
  size_t outside = std::min(inside + step, n);  // the first place known not to, or n
  while (outside - inside > 1) {
    size_t middle = inside + (outside - inside) / 2;
    if (begins_with(middle, wanted))
      inside = middle;
    else
      outside = middle;
  }
  return outside;
}

// Each group of equal names asks once: the range of names that begin with it,
// and the best two there; each player of the group takes the first one outside
// its own game line.
void answer_all() {
  const size_t n = player_index.sorted.size();
  for (size_t start = 0; start < n;) {
    const Sorted& wanted = player_index.sorted[start];
    size_t group_end = start + 1;
    while (group_end < n && same_name(wanted, player_index.sorted[group_end])) group_end++;
    const Best best = best_in(start, range_end(group_end - 1, wanted));
    for (size_t k = start; k < group_end; k++) {
      Player& member = player_index.players[player_index.sorted[k].player];
      member.find = player_index.lines[best.first] != member.line ? best.first : best.other;
    }
    start = group_end;
  }
}

// A name kept where it will not move.
const char* kept_name(const char* bytes, size_t n) {
  if (player_index.block_used + n > kNameBlock) {
    player_index.names.push_back(std::make_unique_for_overwrite<char[]>(kNameBlock));  // untouched pages cost nothing
    player_index.block_used = 0;
  }
  char* at = player_index.names.back().get() + player_index.block_used;
  std::copy(bytes, bytes + n, at);
  player_index.block_used += n;
  return at;
}

void read_players(int line, int handle, int64_t size, GameFile* file) {
  const uint64_t records = record_count(size);
  file->records = records;
  // A record whose first byte lies in a hole holds NUL there: an empty slot.
  uint64_t data_end = holes_worth_asking(records) ? 0 : UINT64_MAX;
  for (uint64_t first = 0; first < records;) {
    const uint64_t next = std::min(past_holes(handle, first, records, 1, &data_end), records);
    file->empty += next - first;
    first = next;
    if (first == records) break;
    const uint64_t count = std::min(kChunkRecords, records - first);
    char* chunk = player_index.chunk;
    const ChunkRead read = read_chunk(handle, first, count, kRecordSize, chunk);
    for (uint64_t i = 0; i < count; i++) {
      const char* bytes = chunk_record(handle, first, i, kRecordSize, read, chunk);
      const size_t n = name_length(bytes);
      if (n == 0) {
        file->empty++;
        continue;
      }
      player_index.players.push_back(
          Player{kept_name(bytes, n), first + i, static_cast<uint16_t>(n), static_cast<uint16_t>(line), kNone});
    }
    first += count;
  }
}

// One game line's player file, opened as the scan opens it, but only when it
// is a regular file (whatever else is there holds no one for the scan either).
void index_game(int line, std::string_view text, GameFile* file) {
  const GameLine game = game_line(text);
  const Text& path = game.path;
  dos::Entry entry;
  if (!file_look_up(path, &entry, game.written)) {
    const uint16_t error = error_number();
    file->unread = look_up_failure(path, error);
    if (names_no_directory(error)) file->mend = look_up_mend(error);
    return;
  }
  if (entry.kind == dos::Kind::kMissing && !entry.link) {
    file->unread = path + ": no USER.SR there yet";
    return;
  }
  if (entry.kind != dos::Kind::kFile) {
    file->unread = path + " is " + what_it_is(entry) + ", not a plain file, so not opened here";
    return;
  }
  const PlayerFile opened = open_player_file(game);
  if (opened.error != 0) {
    file->unread = path + " does not open for reading: " + error_words(opened.error);
    return;
  }
  read_players(line, opened.handle, opened.size, file);
  file_close(opened.handle);
}

Text game_head(const LineArray& config, int line) {
  return "game " + std::to_string(line - kLinesBeforeGames) + ", line " + std::to_string(line) + " " +
         quoted(config[line]);
}

void append_number(Text& out, uint64_t n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void append_place(Text& out, const Player& p) {
  out += "game ";
  append_number(out, static_cast<uint64_t>(p.line - kLinesBeforeGames));
  out += ", record ";
  append_number(out, p.record);
}

// The fix: line of a player who would be refused, put together in place: a
// board may have hundreds of thousands.
void report_refused(const Player& p, const Player& found) {
  Text& line = player_index.line;
  line.clear();
  if (has_hidden_bytes(name_of(p))) {
    line = described(name_of(p));
  } else {
    line += '"';
    append_shown(line, name_of(p));
    line += "\" (";
    append_number(line, p.length);
    line += p.length == 1 ? " byte)" : " bytes)";
  }
  line += " plays in ";
  append_place(line, p);
  line += ", and would be refused there: found in ";
  append_place(line, found);
  line += " (\"";
  append_shown(line, name_of(found));
  line += "\")";
  report(kFix, line);
}

}  // namespace

Text look_up_failure(const Text& path, uint16_t error) {
  if (error == errors::kBadFileName)  // the file operations refuse it before the host is asked
    return path + " is " + std::to_string(path.size()) + " characters, more than the " + std::to_string(kNameLimit) +
           " a name may have";
  if (error == errors::kPathNotFound) return path + ": its directory is not there";
  if (error == errors::kInvalidDrive) return path + " begins with a drive, which no Linux path has";
  return path + ": its directory cannot be searched: " + error_words(error);
}

const char* look_up_mend(uint16_t error) {
  for (const LookUpMend& row : kLookUpMends)
    if (row.error == error) return row.mend;
  return kOtherLookUpMend;
}

bool names_no_directory(uint16_t error) { return error == errors::kPathNotFound || error == errors::kInvalidDrive; }

void index_players(const LineArray& config) {
  player_index = PlayerIndex{};
  const int games = std::max(0, config.count() - kLinesBeforeGames);
  player_index.files.resize(static_cast<size_t>(games));
  // Room for every record at once, up to a bound, so that the players are
  // never moved while the files are read; a file that is mostly a hole must
  // not take the memory of its length.
  uint64_t records = 0;
  for (int line = kFirstGameLine; line <= config.count(); line++) {
    if (blank_game_line(config[line])) continue;
    const int64_t size = file_size_by_name(player_file_path(config[line]), player_file_as_written(config[line]));
    records += record_count(size);
  }
  player_index.players.reserve(std::min(records, kReserveBound));
  for (int line = kFirstGameLine; line <= config.count(); line++)
    if (!blank_game_line(config[line])) index_game(line, config[line], &player_index.files[line - kFirstGameLine]);

  const size_t n = player_index.players.size();
  player_index.lines.reserve(n);
  for (const Player& p : player_index.players) player_index.lines.push_back(p.line);
  player_index.sorted.reserve(n);
  for (size_t i = 0; i < n; i++) player_index.sorted.push_back(sorted_place(static_cast<uint32_t>(i)));
  std::sort(player_index.sorted.begin(), player_index.sorted.end(),
            [](const Sorted& a, const Sorted& b) { return sorts_before(a, b); });
  build_tree();
  answer_all();
  player_index.tree = std::vector<Best>();
  player_index.sorted = std::vector<Sorted>();
  player_index.lines = std::vector<uint16_t>();
}

size_t indexed_players() { return player_index.players.size(); }

IndexedPlayer indexed_player(size_t i) {
  const Player& p = player_index.players[i];
  return IndexedPlayer{p.line, p.record, name_of(p)};
}

ScanFind first_find(size_t i) {
  const uint32_t find = player_index.players[i].find;
  if (find == kNone) return ScanFind{};
  return ScanFind{player_index.players[find].line, player_index.players[find].record};
}

void report_players(const LineArray& config, int game) {
  index_players(config);
  report_gather();
  for (int line = kFirstGameLine; line <= config.count(); line++) {
    const GameFile& file = player_index.files[line - kFirstGameLine];
    if (file.mend != nullptr)
      report(kFix, game_head(config, line) + ": " + file.unread +
                       ", so the scan finds no one in it and lets its players into another copy: " + file.mend);
    else if (!file.unread.empty())
      report(kNote, game_head(config, line) + ": " + file.unread + ", so the scan finds no one in it");
  }
  const int from = game == 0 ? kFirstGameLine : game + kLinesBeforeGames;
  const int to = game == 0 ? config.count() : from;
  uint64_t records = 0, players = 0, refused = 0;
  size_t i = 0;
  while (i < player_index.players.size() && player_index.players[i].line < from) i++;
  for (int line = from; line <= to; line++) {
    for (; i < player_index.players.size() && player_index.players[i].line == line; i++) {
      const Player& p = player_index.players[i];
      players++;
      if (p.length >= kLongName)
        report(kNote, described(name_of(p)) + " in game " + std::to_string(p.line - kLinesBeforeGames) + ", record " +
                          std::to_string(p.record) + ": a name of " + std::to_string(kLongName) +
                          " bytes or more, perhaps a field with no clear end; the scan looks for all of it");
      if (p.find == kNone) continue;
      refused++;
      report_refused(p, player_index.players[p.find]);
    }
    const GameFile& file = player_index.files[line - kFirstGameLine];
    records += file.records;
    if (file.empty > 0)
      report(kNote, game_head(config, line) + ": " + counted(file.empty, "empty slot") +
                        " (a record whose name is empty), not judged");
  }
  const uint64_t games = static_cast<uint64_t>(to) - static_cast<uint64_t>(from) + 1;
  report(kOk, counted(games, "game") + ", " + counted(records, "record") + ", " + counted(players, "player") + ", " +
                  std::to_string(refused) + " refused");
  report_end_gathering();
}
