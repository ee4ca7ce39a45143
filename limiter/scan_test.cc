#include "limiter/scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/dosfile.h"
#include "testing/bbs.h"
#include "testing/case_name.h"
#include "testing/console_capture.h"
#include "testing/file_seams.h"
#include "testing/texts.h"
#include "testing/tmpdir.h"

namespace {

using namespace std::string_literals;

using bbs::records;

struct Case {
  const char* what;
  std::vector<std::string> games;  // configuration lines 3 on
  int current;                     // the current game's line
  std::vector<std::pair<std::string, std::string>> files;
  std::string name;
  bool found;
  std::string console;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

const Case kCases[] = {
    {"case-insensitive prefix", {"A", "B"}, 3, {{"B/USER.SR", records({"Someone", "JOEY Smith"})}}, "joe", true, ""},
    {"high byte must be the same", {"A", "B"}, 3, {{"B/USER.SR", records({"J\xd6RG"})}}, "j\xf6rg", false, ""},
    {"high byte found", {"A", "B"}, 3, {{"B/USER.SR", records({"J\xf6RG"})}}, "j\xf6rg", true, ""},
    {"name off the record start",
     {"A", "B"},
     3,
     {{"B/USER.SR", std::string(100, ' ') + "Joe" + std::string(400, ' ')}},
     "Joe",
     false,
     ""},
    {"partial last record, missing bytes as blanks",
     {"A", "B"},
     3,
     {{"B/USER.SR", records({"x"}) + "Joe"}},
     "Joe  ",
     true,
     ""},
    {"empty player file", {"A", "B"}, 3, {{"B/USER.SR", ""}}, "", false, ""},
    {"empty name found at the first record", {"A", "B"}, 3, {{"B/USER.SR", "x"}}, "", true, ""},
    {"current game never scanned",
     {"A", "B"},
     4,
     {{"B/USER.SR", records({"Joe"})}},
     "Joe",
     false,
     texts::error_reading("A\\USER.SR")},
    {"same directory on another line", {"B", "B"}, 3, {{"B/USER.SR", records({"Joe"})}}, "Joe", true, ""},
    {"blank lines skipped silently", {"", "   ", " \0 "s, "B"}, 99, {{"B/USER.SR", records({"Joe"})}}, "Joe", true, ""},
    {"missing files reported upper-cased",
     {"a/", "games\\b\\", "c"},
     99,
     {},
     "Joe",
     false,
     texts::error_reading("A/\\USER.SR") + texts::error_reading("GAMES\\B\\USER.SR") +
         texts::error_reading("C\\USER.SR")},
    {"lower-case directory on disk", {"x", "games/one"}, 3, {{"games/one/user.sr", records({"Joe"})}}, "Joe", true, ""},
    {"stops at the first find", {"A", "B", "MISSING"}, 99, {{"A/USER.SR", records({"Joe"})}}, "Joe", true, ""},
    {"path over 64 characters",
     {"A", std::string(60, 'D')},
     3,
     {{std::string(60, 'D') + "/USER.SR", records({"Joe"})}},
     "Joe",
     false,
     texts::error_reading(std::string(60, 'D') + "\\USER.SR")},
    {"a directory named USER.SR",
     {"A", "B"},
     3,
     {{"B/USER.SR/x", ""}},
     "Joe",
     false,
     texts::error_reading("B\\USER.SR")},
};

// The files in dir, string space fresh, and *config as the configuration
// file: COM port 0, the notice, then the game lines.
void set_up_games(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files,
                  const std::vector<std::string>& games, LineArray* config) {
  for (const auto& [name, bytes] : files) dir.put(name, bytes);
  strspace_init(49152);
  ASSERT_TRUE(config->create(2 + static_cast<int>(games.size())));
  config->store(1, "0");
  config->store(2, "NOTICE");
  for (size_t i = 0; i < games.size(); i++) config->store(3 + static_cast<int>(i), games[i]);
}

class Scan : public ::testing::TestWithParam<Case> {};

TEST_P(Scan, FindsAndReports) {
  const Case& c = GetParam();
  TempDir dir;
  LineArray config;
  ASSERT_NO_FATAL_FAILURE(set_up_games(dir, c.files, c.games, &config));
  ConsoleCapture console;
  const ScanRecord scan = scan_for_player(config, c.current, c.name);
  EXPECT_EQ(console.text(), "") << c.what << ": the scan itself prints nothing";
  print_read_errors(scan);
  EXPECT_EQ(scan.found, c.found) << c.what;
  EXPECT_EQ(console.text(), c.console) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, Scan, ::testing::ValuesIn(kCases), NameFromWhat());

// The dry run words the files the scan could not read itself; what the scan
// finds is the same without the rest of the configuration.
TEST_P(Scan, FindsTheSameInSilence) {
  const Case& c = GetParam();
  TempDir dir;
  for (const auto& [name, bytes] : c.files) dir.put(name, bytes);
  strspace_init(49152);
  LineArray config;
  ASSERT_TRUE(config.create(2 + static_cast<int>(c.games.size())));
  for (size_t i = 0; i < c.games.size(); i++) config.store(3 + static_cast<int>(i), c.games[i]);
  ConsoleCapture console;
  EXPECT_EQ(scan_for_player(config, c.current, c.name).found, c.found) << c.what;
  EXPECT_EQ(console.text(), "") << c.what;
}

TEST(ScanLines, ThePlayerFileOfAGameLine) {
  struct {
    std::string line, path;
  } cases[] = {
      {"games/one", "GAMES/ONE\\USER.SR"}, {"games/one/", "GAMES/ONE/\\USER.SR"}, {"C:\\Doors\\", "C:\\DOORS\\USER.SR"},
      {"two \t", "TWO \t\\USER.SR"},       {"j\xf6rg", "J\xf6RG\\USER.SR"},
  };
  for (const auto& c : cases) EXPECT_EQ(player_file_path(c.line), c.path) << c.line;
  EXPECT_TRUE(blank_game_line(""));
  EXPECT_TRUE(blank_game_line("   "));
  EXPECT_TRUE(blank_game_line(" \0 "s));
  EXPECT_FALSE(blank_game_line("\t"));
  EXPECT_FALSE(blank_game_line(" x "));
}

// ---- What the lookup asks the file system ------------------------------------
//
// Each request is a round trip on a file server without a client cache. A
// player file that is there as the game line spells it costs its lookup, its
// open and the open's look at what opened, which gives its size; other
// spellings cost more, and the spelling written on the line wins over another
// case of the same name.

struct Spelling {
  const char* what;
  std::string line;  // game two's line
  std::vector<std::pair<std::string, std::string>> files;
  bool found;  // the caller, who is in the file the lookup should find
  int requests;
};
void PrintTo(const Spelling& c, std::ostream* out) { *out << c.what; }

const Spelling kSpellings[] = {
    {"as written", "g2", {{"g2/USER.SR", records({"Joe"})}}, true, 3},
    {"as written, two parts", "games/two", {{"games/two/USER.SR", records({"Joe"})}}, true, 3},
    {"in upper case only", "g2", {{"G2/USER.SR", records({"Joe"})}}, true, 4},
    {"found by the listing only", "games/two", {{"Games/two/USER.SR", records({"Joe"})}}, true, 11},
    {"the player file in lower case", "g2", {{"g2/user.sr", records({"Joe"})}}, true, 10},
    {"two directories that differ only in case",
     "g2",
     {{"g2/USER.SR", records({"Joe"})}, {"G2/USER.SR", records({"Ann"})}},
     true,
     3},
    {"the upper-case one alone holds USER.SR", "g2", {{"g2/OTHER.SR", ""}, {"G2/USER.SR", records({"Joe"})}}, true, 4},
    {"no such directory", "g2", {}, false, 7},
};

class LookupRequests : public ::testing::TestWithParam<Spelling> {};

TEST_P(LookupRequests, PerPlayerFile) {
  const Spelling& c = GetParam();
  TempDir dir;
  LineArray config;
  ASSERT_NO_FATAL_FAILURE(set_up_games(dir, c.files, {"g1", c.line}, &config));
  ConsoleCapture console;
  HostRequestCount count;
  EXPECT_EQ(scan_for_player(config, 3, "joe").found, c.found);
  EXPECT_EQ(count.take(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(Spellings, LookupRequests, ::testing::ValuesIn(kSpellings), NameFromWhat());

// ---- Chunks of whole records --------------------------------------------------
//
// The scan reads 128 records (64 KiB) at a time. These cases put the name where
// a chunk begins and ends, and stage through the file layer's seams what a disk
// does only rarely: a size that no longer holds (the file cut or grown in place
// since the open's look), a read that comes up short, a record that cannot be
// read.

constexpr int64_t kRecord = 512;

// A player file of count records, "Player n" in each but those given.
std::string players(int count, std::vector<std::pair<int, std::string>> names) {
  std::string bytes;
  for (int r = 0; r < count; r++) {
    std::string n = "Player " + std::to_string(r);
    for (const auto& [at, name] : names)
      if (at == r) n = name;
    bytes += n + std::string(kRecord - n.size(), '\0');
  }
  return bytes;
}

// What the disk beneath the scan does, as a case stages it.
struct Disk {
  int64_t size = -1;       // what the open's look at the file says; -1: the real size
  uint64_t cut = 0;        // a read across this offset comes up short there; 0: none
  int64_t bad = -1;        // a record that cannot be read; -1: none
  bool bad_short = false;  // a read from before the bad record brings what lies before it
};
Disk disk;

// The size that the open's look at the player file (the one file a scan
// opens) gives: the file changed in place after it.
int staged_look(int fd, struct stat* st) {
  int r = dos::kHostFileSeams.stat_open(fd, st);
  if (r == 0 && S_ISREG(st->st_mode) && disk.size >= 0) st->st_size = static_cast<off_t>(disk.size);
  return r;
}

dos::Status staged_read(int handle, uint64_t offset, void* buffer, uint32_t n, uint32_t* got) {
  if (disk.bad >= 0) {
    const uint64_t bad = static_cast<uint64_t>(disk.bad * kRecord);
    if (offset < bad + kRecord && offset + n > bad) {
      if (!disk.bad_short || offset >= bad) {
        *got = 0;
        return dos::Status{dos::kGeneralFailure, true};
      }
      n = static_cast<uint32_t>(bad - offset);
    }
  }
  if (disk.cut > offset && disk.cut < offset + n) n = static_cast<uint32_t>(disk.cut - offset);
  return dos::kHostFileSeams.read_at(handle, offset, buffer, n, got);
}

// Writes bytes as a file in which every 4 KiB block of NUL bytes is a hole.
void put_sparse(const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(name).parent_path());
  int fd = open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
  constexpr size_t kBlock = 4096;
  for (size_t at = 0; at < bytes.size(); at += kBlock) {
    std::string_view block = std::string_view(bytes).substr(at, kBlock);
    if (block.find_first_not_of('\0') != std::string_view::npos) {
      ASSERT_EQ(pwrite(fd, block.data(), block.size(), static_cast<off_t>(at)), static_cast<ssize_t>(block.size()));
    }
  }
  close(fd);
}

// Game two's player file is the one scanned; game one is the caller's own.
class ChunkScanTest : public ::testing::Test {
 protected:
  TempDir dir;
  LineArray config;
  void SetUp() override {
    strspace_init(49152);
    ASSERT_TRUE(config.create(4));
    config.store(1, "0");
    config.store(2, "NOTICE");
    config.store(3, "GAMES/ONE");
    config.store(4, "GAMES/TWO");
    disk = Disk{};
    dos::file_seams.stat_open = staged_look;
    dos::file_seams.read_at = staged_read;
  }
  void TearDown() override {
    dos::file_seams = dos::kHostFileSeams;
    disk = Disk{};
  }
  // The scan as a run makes it: its record kept in last, its read errors printed.
  bool scan(std::string_view name) {
    last = scan_for_player(config, 3, name);
    print_read_errors(last);
    return last.found;
  }
  ScanRecord last;
};

struct ChunkCase {
  const char* what;
  std::string file;
  bool sparse;  // every 4 KiB block of NUL bytes a hole
  Disk disk;
  std::string name;
  bool found;
  uint64_t record;  // where, when found
};

void PrintTo(const ChunkCase& c, std::ostream* out) { *out << c.what; }

const std::string kSmith = "Joe Smith";
const ChunkCase kChunkCases[] = {
    {"first record of the first chunk", players(300, {{0, kSmith}}), false, {}, "JOE SMITH", true, 0},
    {"last record of a chunk", players(300, {{127, kSmith}}), false, {}, "joe smith", true, 127},
    {"record right after a chunk boundary", players(300, {{128, kSmith}}), false, {}, "joe smith", true, 128},
    {"last record of the second chunk", players(300, {{255, kSmith}}), false, {}, "joe smith", true, 255},
    {"last record of the file, in a short chunk", players(300, {{299, kSmith}}), false, {}, "joe smith", true, 299},
    {"in no record of three chunks", players(300, {}), false, {}, "joe smith", false, 0},
    {"partial last record, missing bytes blank", players(200, {}) + "Joe", false, {}, "joe  ", true, 200},
    {"partial last record ending the first chunk", players(127, {}) + "Joe", false, {}, "joe  ", true, 127},
    {"partial last record, the name cut off", players(200, {}) + "Jo", false, {}, "joe", false, 0},
    // Cut short between the open's look and the reads: what is gone reads as
    // blanks.
    {"truncated: a name of blanks found past the end",
     players(200, {}),
     false,
     {.size = 400 * kRecord},
     "   ",
     true,
     200},
    {"truncated: any other name not found", players(200, {}), false, {.size = 400 * kRecord}, "Zed", false, 0},
    // Grown since the open's look: only the records that start below its size are compared,
    // and the one that the size cuts short with the bytes that follow it.
    {"grown: the name only past the size",
     players(300, {{200, kSmith}, {299, kSmith}}),
     false,
     {.size = 200 * kRecord},
     "joe smith",
     false,
     0},
    {"grown: the record the size cuts short compared whole",
     players(300, {{127, kSmith}}),
     false,
     {.size = 127 * kRecord + 1},
     "joe smith",
     true,
     127},
    {"short read inside the name",
     players(300, {{64, kSmith}}),
     false,
     {.cut = 64 * kRecord + 4},
     "joe smith",
     true,
     64},
    {"short read, the name in a later record",
     players(300, {{100, kSmith}}),
     false,
     {.cut = 64 * kRecord + 4},
     "joe smith",
     true,
     100},
    // A record that cannot be read fails the chunk around it; the rest of that
    // chunk is read record by record, and the bad one reads as blanks.
    {"failed chunk: the name before the bad record",
     players(300, {{129, kSmith}}),
     false,
     {.bad = 130},
     "joe smith",
     true,
     129},
    {"failed chunk: the name after the bad record",
     players(300, {{131, kSmith}}),
     false,
     {.bad = 130},
     "joe smith",
     true,
     131},
    {"failed chunk: the name in the next chunk",
     players(300, {{256, kSmith}}),
     false,
     {.bad = 130},
     "joe smith",
     true,
     256},
    {"failed chunk: the bad record holds no name",
     players(300, {{130, kSmith}}),
     false,
     {.bad = 130},
     "joe smith",
     false,
     0},
    {"failed chunk: the bad record reads as blanks", players(300, {}), false, {.bad = 130}, "   ", true, 130},
    {"failed after a short read: the name before it",
     players(300, {{129, kSmith}}),
     false,
     {.bad = 130, .bad_short = true},
     "joe smith",
     true,
     129},
    {"failed after a short read: the name after it",
     players(300, {{131, kSmith}}),
     false,
     {.bad = 130, .bad_short = true},
     "joe smith",
     true,
     131},
    // Holes: passed over for a name with a byte other than NUL, never for one
    // of NULs alone, which a hole holds.
    {"a name past a hole",
     players(8, {}) + std::string(4 << 20, '\0') + players(1, {{0, kSmith}}),
     true,
     {},
     "joe smith",
     true,
     8 + (4 << 20) / kRecord},
    {"a name of NULs found in a hole",
     players(256, {}) + std::string(4 << 20, '\0') + players(1, {}),
     true,
     {},
     std::string(3, '\0'),
     true,
     256},
    {"a hole at the end, cut short: blanks past the end",
     players(10, {}) + std::string(1 << 20, '\0'),
     true,
     {.size = 4 << 20},
     "   ",
     true,
     10 + (1 << 20) / kRecord},
};

class ChunkScan : public ChunkScanTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(ChunkScan, FindsAsOneReadPerRecordWould) {
  const ChunkCase& c = GetParam();
  if (c.sparse)
    put_sparse("GAMES/TWO/USER.SR", c.file);
  else
    dir.put("GAMES/TWO/USER.SR", c.file);
  disk = c.disk;
  ConsoleCapture console;
  EXPECT_EQ(scan(c.name), c.found);
  EXPECT_EQ(console.text(), "");
  if (c.found) {
    EXPECT_EQ(last.find.line, 4);
    EXPECT_EQ(last.find.record, c.record);
  }
}

INSTANTIATE_TEST_SUITE_P(Chunks, ChunkScan, ::testing::ValuesIn(kChunkCases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.what; *p; p++)
    if (isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
});

// ---- A hole to the end ---------------------------------------------------------
//
// A player file of one record and then a hole to its end, 2 GiB: the host
// tells that no data follows the first block, so no record in the hole is
// read. Only the chunk that holds the data is, and the last record when the
// end cuts it short (what lies past the end compares as blanks).

struct Reads {
  static inline int count = 0;
  static inline uint64_t end = 0;  // the furthest byte asked for
  static dos::Status counted(int handle, uint64_t offset, void* buffer, uint32_t n, uint32_t* got) {
    count++;
    end = std::max(end, offset + n);
    return dos::kHostFileSeams.read_at(handle, offset, buffer, n, got);
  }
};

struct HoleCase {
  const char* what;
  uint64_t size;
  std::string name;
  bool found;
  uint64_t record;  // where, when found
  int reads;
  uint64_t read_end;
};
void PrintTo(const HoleCase& c, std::ostream* out) { *out << c.what; }

constexpr uint64_t k2GiB = 1ull << 31;
// The end of the first chunk's read: its last record's first L bytes.
constexpr uint64_t first_chunk_end(uint64_t length) { return (kChunkRecords - 1) * kRecord + length; }
const HoleCase kHoleCases[] = {
    {"a name in no record", k2GiB, "Joe", false, 0, 1, first_chunk_end(3)},
    {"the caller in the one record", k2GiB, "ann", true, 0, 1, first_chunk_end(3)},
    {"a name of NULs keeps its reads", 1 << 20, std::string(3, '\0'), true, 1, 1, first_chunk_end(3)},
    // Its one byte in the file, then the read that meets the end.
    {"the last record cut short by the end", k2GiB + 1, "\0 "s, true, k2GiB / kRecord, 3, k2GiB + 2},
};

class HoleToTheEnd : public ChunkScanTest, public ::testing::WithParamInterface<HoleCase> {};

TEST_P(HoleToTheEnd, NoRecordInItIsRead) {
  const HoleCase& c = GetParam();
  std::filesystem::create_directories("GAMES/TWO");
  int fd = open("GAMES/TWO/USER.SR", O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "Ann", 3, 0), 3);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(c.size)), 0);
  close(fd);
  Reads::count = 0;
  Reads::end = 0;
  dos::file_seams.read_at = Reads::counted;
  ConsoleCapture console;
  EXPECT_EQ(scan(c.name), c.found);
  if (c.found) {
    EXPECT_EQ(last.find.record, c.record);
  }
  EXPECT_EQ(Reads::count, c.reads);
  EXPECT_EQ(Reads::end, c.read_end);
}

INSTANTIATE_TEST_SUITE_P(Holes, HoleToTheEnd, ::testing::ValuesIn(kHoleCases), NameFromWhat());

// ---- Against one read per record ----------------------------------------------

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Where one read of L bytes at each record start below size finds the name,
// through the same staged disk (no short reads): the reference the chunks are
// held to. -1 when it finds it nowhere.
int64_t per_record(const std::string& file, int64_t size, const std::string& name) {
  for (int64_t start = 0; start < size; start += kRecord) {
    std::string bytes(name.size(), ' ');
    uint64_t readable = file.size();
    const int64_t bad = disk.bad * kRecord;
    bool touches_bad = disk.bad >= 0 && start < bad + kRecord && start + static_cast<int64_t>(name.size()) > bad;
    if (touches_bad) readable = disk.bad_short && start < bad ? std::min<uint64_t>(readable, bad) : 0;
    for (size_t i = 0; i < name.size() && static_cast<uint64_t>(start) + i < readable; i++) bytes[i] = file[start + i];
    bool same = true;
    for (size_t i = 0; i < name.size(); i++) same = same && upper(bytes[i]) == upper(name[i]);
    if (same) return start / kRecord;
  }
  return -1;
}

// Random player files, holes among them, random names, sizes taken that no
// longer hold, and a record that cannot be read: the chunks find what one read
// per record finds, in the same record.
TEST_F(ChunkScanTest, FindsWhatOneReadPerRecordFinds) {
  std::mt19937 random(2026);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::string letters("jJoOeE \0\xf6\xd6", 10);
  for (int round = 0; round < 300; round++) {
    const int counts[] = {0, 1, 2, 127, 128, 129, 255, 256, 257, 300, below(400)};
    const int count = counts[below(11)];
    std::string file;
    for (int r = 0; r < count; r++) {
      std::string record(kRecord, '\0');
      for (int i = 0, n = below(20); i < n; i++) record[i] = letters[below(10)];
      file += record;
    }
    // A stretch of NUL records for holes, 4 KiB blocks whole, in the file or
    // at its end; after holes is the record that follows it.
    int after_holes = 0;
    if (below(3) == 0) {
      int from = below(2) ? count / 8 * 8 : below(count / 8 + 1) * 8;
      int records = 8 * below(100);
      file.insert(static_cast<size_t>(from) * kRecord, std::string(static_cast<size_t>(records) * kRecord, '\0'));
      after_holes = from + records;
    }
    if (below(2) == 0)
      for (int i = 0, n = below(kRecord); i < n; i++) file += letters[below(10)];
    const int64_t real = static_cast<int64_t>(file.size());

    disk = Disk{};
    switch (below(6)) {  // the size taken, when it no longer holds
      case 0:
        disk.size = std::max<int64_t>(0, real - below(2000));
        break;
      case 1:
        disk.size = real + below(70000);
        break;
      case 2:  // just past a record start: the rest of that record is still compared
        disk.size = std::max<int64_t>(0, real - below(2000)) / kRecord * kRecord + 1 + below(16);
        break;
    }
    const int64_t size = disk.size >= 0 ? disk.size : real;
    const int64_t records = (size + kRecord - 1) / kRecord;  // those compared
    // A record that cannot be read holds data: a hole has no sectors to fail.
    if (below(3) == 0 && records > 0) {
      int64_t bad = below(static_cast<int>(records) + 2);
      std::string_view at = std::string_view(file).substr(std::min<size_t>(file.size(), bad * kRecord), kRecord);
      if (at.empty() || at.find_first_not_of('\0') != std::string_view::npos) disk.bad = bad;
      disk.bad_short = below(2);
    }

    // The name: often the start of a record, in another case; which record:
    // any, the last one compared (which the size may cut short), or the one
    // after the holes.
    std::string name;
    const int64_t starts[] = {records > 0 ? below(static_cast<int>(records)) : 0, records > 0 ? records - 1 : 0,
                              after_holes};
    const size_t from = static_cast<size_t>(std::min(starts[below(3)] * kRecord, real));
    switch (below(8)) {
      case 0:
      case 1:
      case 2:
        name = file.substr(from, 1 + below(16));
        for (char& c : name) c = below(2) ? upper(c) : c;
        break;
      case 3:
        name = std::string(1 + below(4), ' ');
        break;
      case 4:
        name = std::string(1 + below(4), '\0');
        break;
      case 5:
        name = below(2) ? "" : upper_case(file.substr(from, kRecord + 1 + below(200)));
        break;
      default:
        for (int i = 0, n = 1 + below(4); i < n; i++) name += letters[below(10)];
    }

    put_sparse("GAMES/TWO/USER.SR", file);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(real) + " bytes, size taken " +
                 std::to_string(disk.size) + ", bad record " + std::to_string(disk.bad) + ", name of " +
                 std::to_string(name.size()));
    const int64_t expected = per_record(file, size, name);
    ConsoleCapture console;
    ASSERT_EQ(scan(name), expected >= 0);
    if (expected >= 0) {
      ASSERT_EQ(last.find.record, static_cast<uint64_t>(expected));
    }
    EXPECT_EQ(console.text(), "");
  }
}

}  // namespace
