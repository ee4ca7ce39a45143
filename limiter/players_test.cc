#include "limiter/players.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "limiter/scan.h"
#include "platform/dos/dosfile.h"
#include "shared/dryrun.h"
#include "shared/text.h"
#include "testing/bbs.h"
#include "testing/case_name.h"
#include "testing/child.h"
#include "testing/console_capture.h"
#include "testing/tmpdir.h"

namespace {

using namespace std::string_literals;
using bbs::records;

// A record of 512 bytes: bytes, then pad to the end.
std::string record(const std::string& bytes, char pad = '\0') { return bytes + std::string(512 - bytes.size(), pad); }

// TORVANEK.CFG's lines in a line array: port, notice name, the games.
void configure(LineArray& config, const std::vector<std::string>& games) {
  strspace_init(49152);
  ASSERT_TRUE(config.create(2 + static_cast<int>(games.size())));
  config.store(1, "0");
  config.store(2, "NOTICE");
  for (size_t i = 0; i < games.size(); i++) config.store(3 + static_cast<int>(i), games[i]);
}

// Each indexed player as "game.record NAME", then " -> game.record" of the
// scan's first find, or " in".
std::vector<std::string> verdicts() {
  std::vector<std::string> all;
  for (size_t i = 0; i < indexed_players(); i++) {
    IndexedPlayer p = indexed_player(i);
    ScanFind find = first_find(i);
    std::string v = std::to_string(p.line - 2) + "." + std::to_string(p.record) + " " + shown(p.name);
    v += find.line == 0 ? " in" : " -> " + std::to_string(find.line - 2) + "." + std::to_string(find.record);
    all.push_back(v);
  }
  return all;
}

struct Board {
  const char* what;
  std::vector<std::string> games;  // configuration lines 3 on
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> verdicts;
};
void PrintTo(const Board& b, std::ostream* out) { *out << b.what; }

const Board kBoards[] = {
    {"a player in two copies",
     {"one", "two"},
     {{"one/USER.SR", records({"RITA MOSS", "EMIL"})}, {"two/USER.SR", records({"CARL", "RITA MOSS"})}},
     {"1.0 RITA MOSS -> 2.1", "1.1 EMIL in", "2.0 CARL in", "2.1 RITA MOSS -> 1.0"}},
    {"a prefix clash in both directions",
     {"one", "two"},
     {{"one/USER.SR", records({"ANN", "BOBBY"})}, {"two/USER.SR", records({"ANNABEL", "BOB"})}},
     {"1.0 ANN -> 2.0", "1.1 BOBBY in", "2.0 ANNABEL in", "2.1 BOB -> 1.1"}},
    {"a case clash",
     {"one", "two"},
     {{"one/USER.SR", records({"ann smith"})}, {"two/USER.SR", records({"Ann Smith"})}},
     {"1.0 ann smith -> 2.0", "2.0 Ann Smith -> 1.0"}},
    {"bytes 5Bh to 60h are not folded",
     {"one", "two"},
     {{"one/USER.SR", records({"A[B", "@X", "Z\\"})}, {"two/USER.SR", records({"a{b", "`x", "z|"})}},
     {"1.0 A[B in", "1.1 @X in", "1.2 Z\\ in", "2.0 a{b in", "2.1 `x in", "2.2 z| in"}},
    {"bytes at or above 80h are not folded",
     {"one", "two", "three"},
     {{"one/USER.SR", records({"J\xf6RG"})},
      {"two/USER.SR", records({"J\xd6RG"})},
      {"three/USER.SR", records({"j\xf6rg"})}},
     {"1.0 J\\xF6RG -> 3.0", "2.0 J\\xD6RG in", "3.0 j\\xF6rg -> 1.0"}},
    {"two lines name one directory",
     {"games/two", "games/Two/", "one"},
     {{"games/two/USER.SR", records({"ANN", "BOB"})}, {"one/USER.SR", records({"BOB"})}},
     {"1.0 ANN -> 2.0", "1.1 BOB -> 2.1", "2.0 ANN -> 1.0", "2.1 BOB -> 1.1", "3.0 BOB -> 1.1"}},
    {"a blank line between games",
     {"one", "  ", "three"},
     {{"one/USER.SR", records({"JOE"})}, {"three/USER.SR", records({"JOE"})}},
     {"1.0 JOE -> 3.0", "3.0 JOE -> 1.0"}},
    {"a player file that is a directory holds no one",
     {"one", "two"},
     {{"one/USER.SR", records({"JOE"})}, {"two/USER.SR/x", records({"JOE"})}},
     {"1.0 JOE in"}},
    {"empty slots are not judged, and match no one",
     {"one", "two"},
     {{"one/USER.SR", records({"", "   ", "JOE", "\x01JOE"})}, {"two/USER.SR", records({"J", ""})}},
     {"1.2 JOE in", "2.0 J -> 1.2"}},
    {"a blank-padded field followed by binary data",
     {"one", "two"},
     {{"one/USER.SR", record("ANN      \x01\xff\xfeZZZ", ' ')}, {"two/USER.SR", records({"ANN", "ANN  X"})}},
     {"1.0 ANN -> 2.0", "2.0 ANN -> 1.0", "2.1 ANN  X in"}},
    {"a name of 512 bytes with no end",
     {"one", "two"},
     {{"one/USER.SR", std::string(512, 'A')}, {"two/USER.SR", records({"AAA", std::string(300, 'a')})}},
     {"1.0 " + std::string(512, 'A') + " in", "2.0 AAA -> 1.0", "2.1 " + std::string(300, 'a') + " -> 1.0"}},
    {"a short last record reads blank past the end",
     {"one", "two"},
     {{"one/USER.SR", records({"X"}) + "BO"}, {"two/USER.SR", records({"BO", "BOB"})}},
     {"1.0 X in", "1.1 BO -> 2.0", "2.0 BO -> 1.1", "2.1 BOB in"}},
    {"the first find in scan order",
     {"one", "two", "three"},
     {{"one/USER.SR", records({"AL", "ALAN"})},
      {"two/USER.SR", records({"ALBERT", "al"})},
      {"three/USER.SR", records({"ALAN", "AL"})}},
     {"1.0 AL -> 2.0", "1.1 ALAN -> 3.0", "2.0 ALBERT in", "2.1 al -> 1.0", "3.0 ALAN -> 1.1", "3.1 AL -> 1.0"}},
};

// Whether the scan itself, run for player i's name from the player's own
// line, finds what the index says it finds.
void expect_the_scans_find(const LineArray& config, size_t i) {
  const IndexedPlayer p = indexed_player(i);
  const ScanRecord record = scan_for_player(config, p.line, p.name);
  const bool found = record.found;
  const ScanFind scan = record.find, index = first_find(i);
  EXPECT_EQ(found, index.line != 0) << shown(p.name) << " in line " << p.line;
  EXPECT_EQ(scan.line, index.line) << shown(p.name) << " in line " << p.line;
  EXPECT_EQ(scan.record, index.record) << shown(p.name) << " in line " << p.line;
}

class Players : public ::testing::TestWithParam<Board> {};

TEST_P(Players, TheVerdictOfEachPlayerIsTheScans) {
  const Board& b = GetParam();
  TempDir dir;
  for (const auto& [name, bytes] : b.files) dir.put(name, bytes);
  LineArray config;
  configure(config, b.games);
  index_players(config);
  EXPECT_EQ(verdicts(), b.verdicts);
  for (size_t i = 0; i < indexed_players(); i++) expect_the_scans_find(config, i);
}

INSTANTIATE_TEST_SUITE_P(Boards, Players, ::testing::ValuesIn(kBoards), NameFromWhat());

std::string report_of(const LineArray& config, int game) {
  ConsoleCapture console;
  report_start();
  report_players(config, game);
  return console.text();
}

// A player file that the door's user may not read holds no one, and the
// report says why in words. Root reads every file, so as root the test
// becomes user 65534 in a child of its own.
TEST(PlayersLimits, AFileTheDoorsUserMayNotReadHoldsNoOne) {
  TempDir dir;
  dir.put("one/USER.SR", records({"JOE"}));
  dir.put("two/USER.SR", records({"JOE"}), 0);
  chmod(dir.path.c_str(), 0755);
  ChildEnd child = run_in_child([&](int report) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      return put_report(report,
                        std::string("skip needs root or another user: becoming user 65534 (") + strerror(errno) + ")");
    LineArray config;
    configure(config, {"one", "two"});
    std::string out = report_of(config, 0);
    for (const std::string& v : verdicts()) out += v + "\n";
    put_report(report, out);
  });
  if (!child.skipped.empty()) GTEST_SKIP() << child.skipped;
  EXPECT_EQ(child.report,
            "note: game 2, line 4 \"two\": TWO\\USER.SR does not open for reading: permission denied (error number "
            "75), so the scan finds no one in it\r\n"
            "ok: 2 games, 1 record, 1 player, 0 refused\r\n"
            "1.0 JOE in\n");
}

// A game line whose player file cannot even be looked up holds no one, and the
// report says why in the words --check uses for it.
TEST(PlayersLimits, APathLongerThanANameMayBeHoldsNoOne) {
  TempDir dir;
  dir.put("one/USER.SR", records({"JOE"}));
  const std::string deep = "one/" + std::string(60, 'd');
  LineArray config;
  configure(config, {"one", deep});
  EXPECT_EQ(report_of(config, 0),
            "note: game 2, line 4 \"" + deep + "\": " + upper_case(deep) +
                "\\USER.SR is 72 characters, more than the 64 a name may have, so the scan finds no one in it\r\n"
                "ok: 2 games, 1 record, 1 player, 0 refused\r\n");
}

// Bytes that the players' index asks the host to read, through the seam.
uint64_t bytes_read = 0;
dos::Status counted_read(int handle, uint64_t offset, void* buffer, uint32_t n, uint32_t* got) {
  dos::Status status = dos::kHostFileSeams.read_at(handle, offset, buffer, n, got);
  bytes_read += *got;
  return status;
}

// A player file that is mostly a hole: the records whose first byte lies in
// it are empty slots without being read, as the scan passes over them.
TEST(PlayersLimits, TheHolesOfASparsePlayerFileAreEmptySlotsUnread) {
  TempDir dir;
  constexpr int kRecords = 4096;  // 2 MiB, data only in records 0 and 4000
  std::filesystem::create_directories("one");
  int fd = open("one/USER.SR", O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, kRecords * 512), 0);
  ASSERT_EQ(pwrite(fd, "ANN", 3, 0), 3);
  ASSERT_EQ(pwrite(fd, "BOB", 3, 4000 * 512), 3);
  const off_t data = lseek(fd, 4096, SEEK_DATA);
  close(fd);
  if (data <= 4096) GTEST_SKIP() << "the file system of " << dir.path.string() << " keeps no holes";
  dir.put("two/USER.SR", records({"ANNABEL"}));
  LineArray config;
  configure(config, {"one", "two"});
  bytes_read = 0;
  dos::file_seams.read_at = counted_read;
  const std::string report = report_of(config, 1);
  dos::file_seams = dos::kHostFileSeams;
  EXPECT_EQ(report,
            "fix: \"ANN\" (3 bytes) plays in game 1, record 0, and would be refused there: found in game 2, record 0 "
            "(\"ANNABEL\")\r\n"
            "note: game 1, line 3 \"one\": 4094 empty slots (a record whose name is empty), not judged\r\n"
            "ok: 1 game, 4096 records, 2 players, 1 refused\r\n");
  EXPECT_EQ(verdicts(), (std::vector<std::string>{"1.0 ANN -> 2.0", "1.4000 BOB in", "2.0 ANNABEL in"}));
  EXPECT_LT(bytes_read, 4u * 128 * 512);  // the data's chunks and game two, not the 2 MiB
}

// A player file of one record and then a hole to its end, 2 GiB: the host
// tells that no data follows, and the records in the hole are empty slots,
// none read past the chunk that holds the data.
TEST(PlayersLimits, AHoleToTheEndIsEmptySlotsUnread) {
  TempDir dir;
  constexpr uint64_t kSize = 1ull << 31;
  std::filesystem::create_directories("one");
  int fd = open("one/USER.SR", O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "ANN", 3, 0), 3);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kSize)), 0);
  const off_t data = lseek(fd, 4096, SEEK_DATA);
  close(fd);
  if (data >= 0) GTEST_SKIP() << "the file system of " << dir.path.string() << " keeps no holes";
  dir.put("two/USER.SR", records({"BOB"}));
  LineArray config;
  configure(config, {"one", "two"});
  bytes_read = 0;
  dos::file_seams.read_at = counted_read;
  const std::string report = report_of(config, 1);
  dos::file_seams = dos::kHostFileSeams;
  EXPECT_EQ(report,
            "note: game 1, line 3 \"one\": 4194303 empty slots (a record whose name is empty), not judged\r\n"
            "ok: 1 game, 4194304 records, 1 player, 0 refused\r\n");
  EXPECT_LE(bytes_read, 2u * 128 * 512);  // the data's chunk and game two, not the 2 GiB
}

// A read that touches record 130 of a player file fails, as a bad sector does.
dos::Status failing_read(int handle, uint64_t offset, void* buffer, uint32_t n, uint32_t* got) {
  constexpr uint64_t kBad = 130 * 512;
  if (offset < kBad + 512 && offset + n > kBad) {
    *got = 0;
    return dos::Status{dos::kGeneralFailure, true};
  }
  return dos::kHostFileSeams.read_at(handle, offset, buffer, n, got);
}

// A record that cannot be read fails its chunk: the index reads the rest of
// that chunk record by record, as the scan does, and the bad one is blank (an
// empty slot) for both.
TEST(PlayersLimits, ARecordThatCannotBeReadIsAnEmptySlot) {
  TempDir dir;
  std::vector<std::string> names;
  for (int r = 0; r < 300; r++) names.push_back("PLAYER " + std::to_string(r));
  dir.put("one/USER.SR", records(names));
  dir.put("two/USER.SR", records({"PLAYER 129", "PLAYER 130", "PLAYER 131"}));
  LineArray config;
  configure(config, {"one", "two"});
  dos::file_seams.read_at = failing_read;
  index_players(config);
  const std::vector<std::string> got = verdicts();
  for (size_t i = 0; i < indexed_players(); i++) expect_the_scans_find(config, i);
  dos::file_seams = dos::kHostFileSeams;
  EXPECT_EQ(indexed_players(), 299u + 3u);
  const std::vector<std::string> near = {"1.127 PLAYER 127 in",     "1.128 PLAYER 128 in", "1.129 PLAYER 129 -> 2.0",
                                         "1.131 PLAYER 131 -> 2.2", "1.255 PLAYER 255 in", "1.256 PLAYER 256 in",
                                         "2.0 PLAYER 129 -> 1.129", "2.1 PLAYER 130 in",   "2.2 PLAYER 131 -> 1.131"};
  for (const std::string& v : near) EXPECT_NE(std::find(got.begin(), got.end(), v), got.end()) << v;
  for (const std::string& v : got) EXPECT_NE(v.rfind("1.130 ", 0), 0u) << v;
}

// ---- The scan itself, record by record, on random boards -------------------
//
// Small boards of two to five game lines, drawn from a few names with planted
// prefixes and case changes, blank and repeated lines, missing files and
// records that end in every way a name can end. For each record the test knows
// the name it planted; the index must hold exactly those, and for each one the
// scan from its own line must find what the index says it finds.

struct Planted {
  int line;
  uint64_t record;
  std::string name;
};

std::string random_name(std::mt19937& random, const std::vector<std::string>& earlier) {
  static const std::string kBytes = "aAbB[{`@ \xe1\xc1z";
  std::string name;
  if (!earlier.empty() && random() % 2 == 0) {
    name = earlier[random() % earlier.size()];
    switch (random() % 3) {
      case 0:  // a prefix of it
        name.resize(1 + random() % name.size());
        break;
      case 1:  // a longer name that begins with it
        name += kBytes[random() % kBytes.size()];
        name += 'b';
        break;
      default:  // the same in another case
        for (char& c : name)
          if (random() % 2 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c = static_cast<char>(c ^ 0x20);
    }
  } else {
    for (size_t n = 1 + random() % 5; n > 0; n--) name += kBytes[random() % kBytes.size()];
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) name = "A";
  return name;
}

// A record holding name, ended in one of the ways the rule knows.
std::string planted_record(std::mt19937& random, const std::string& name) {
  switch (random() % 4) {
    case 0:
      return record(name);
    case 1:  // blanks, then a control byte and binary data
      return record(name + std::string(random() % 4, ' ') + "\x02\xff" + "Zq", '\x7f');
    case 2:  // blank to the end of the record
      return record(name, ' ');
    default:  // a control byte, then a longer name
      return record(name + "\x1f" + name + "MORE");
  }
}

TEST(PlayersAgainstTheScan, RecordByRecordOnRandomBoards) {
  std::mt19937 random(21);
  const std::vector<std::string> kDirectories = {"g1", "G1/", "g2", "g3\\", "G3", "g4", "gone"};
  for (int board = 0; board < 300; board++) {
    SCOPED_TRACE("board " + std::to_string(board));
    TempDir dir;
    std::vector<std::string> games;
    for (size_t n = 2 + random() % 4; n > 0; n--)
      games.push_back(random() % 8 == 0 ? "  " : kDirectories[random() % kDirectories.size()]);
    std::vector<std::string> earlier;
    std::vector<std::pair<std::string, std::vector<std::string>>> files;  // path and each record's name
    for (std::string d : {"g1", "g2", "g3", "g4"}) {
      std::vector<std::string> names;
      std::string bytes;
      for (size_t n = random() % 7; n > 0; n--) {
        if (random() % 6 == 0) {  // an empty slot
          names.push_back("");
          bytes += record(random() % 2 ? "" : "  \x01X");
          continue;
        }
        std::string name = random_name(random, earlier);
        earlier.push_back(name);
        names.push_back(name);
        bytes += planted_record(random, name);
      }
      if (!names.empty() && !names.back().empty() && random() % 3 == 0) {  // a short last record
        bytes.resize(bytes.size() - 512 + names.back().size());
      }
      dir.put(d + "/USER.SR", bytes);
      files.push_back({d, names});
    }
    LineArray config;
    configure(config, games);

    // The planted names, line by line, as the scan would meet them.
    std::vector<Planted> planted;
    for (int line = 3; line <= config.count(); line++) {
      if (blank_game_line(config[line])) continue;
      std::string d = upper_case(config[line]);
      while (!d.empty() && (d.back() == '/' || d.back() == '\\')) d.pop_back();
      for (const auto& [path, names] : files)
        if (upper_case(path) == d)
          for (size_t r = 0; r < names.size(); r++)
            if (!names[r].empty()) planted.push_back({line, r, names[r]});
    }

    index_players(config);
    ASSERT_EQ(indexed_players(), planted.size());
    for (size_t i = 0; i < planted.size(); i++) {
      IndexedPlayer p = indexed_player(i);
      ASSERT_EQ(p.line, planted[i].line);
      ASSERT_EQ(p.record, planted[i].record);
      ASSERT_EQ(std::string(p.name), planted[i].name);
      expect_the_scans_find(config, i);
    }
  }
}

// ---- The report ---------------------------------------------------------------

TEST(PlayersReport, EveryGameThenOne) {
  TempDir dir;
  dir.put("games/one/USER.SR", records({"ANN", "", "EMIL", std::string(70, 'Q')}));
  dir.put("games/two/USER.SR", records({"CARL", "x", "", "", "annabel"}));
  dir.put("games/Three/USER.SR", records({"ann"}));
  LineArray config;
  configure(config, {"games/one", "games/two", "", "games/three", "games/none"});
  const std::string q70 = std::string(70, 'Q');
  EXPECT_EQ(
      report_of(config, 0),
      "fix: game 5, line 7 \"games/none\": GAMES/NONE\\USER.SR: its directory is not there, "
      "so the scan finds no one in it and lets its players into another copy: create the directory, or correct "
      "the line\r\n"
      "fix: \"ANN\" (3 bytes) plays in game 1, record 0, and would be refused there: found in game 2, record 4 "
      "(\"annabel\")\r\n"
      "note: \"" +
          q70 +
          "\" (70 bytes) in game 1, record 3: a name of 64 bytes or more, perhaps a field with "
          "no clear end; the scan looks for all of it\r\n"
          "note: game 1, line 3 \"games/one\": 1 empty slot (a record whose name is empty), not judged\r\n"
          "note: game 2, line 4 \"games/two\": 2 empty slots (a record whose name is empty), not judged\r\n"
          "fix: \"ann\" (3 bytes) plays in game 4, record 0, and would be refused there: found in game 1, record 0 "
          "(\"ANN\")\r\n"
          "ok: 5 games, 10 records, 7 players, 2 refused\r\n");
  EXPECT_EQ(report_status(), 1);
  EXPECT_EQ(report_of(config, 2),
            "fix: game 5, line 7 \"games/none\": GAMES/NONE\\USER.SR: its directory is not there, "
            "so the scan finds no one in it and lets its players into another copy: create the directory, or "
            "correct the line\r\n"
            "note: game 2, line 4 \"games/two\": 2 empty slots (a record whose name is empty), not judged\r\n"
            "ok: 1 game, 5 records, 3 players, 0 refused\r\n");
  EXPECT_EQ(report_status(), 1);
}

// A game line whose directory is not there (misspelt, or a DOS drive) hides
// its players from every other copy's scan: a fix: naming the line, so that a
// pre-flight that runs --players stops. A directory without USER.SR is a new
// copy with no players yet: a note.
struct LineCase {
  const char* what;
  std::string line;   // game 2's line; game 1 is games/one with its player
  std::string first;  // the report's first line
  int status;
};

const LineCase kLineCases[] = {
    {"a misspelt directory", "games/tow",
     "fix: game 2, line 4 \"games/tow\": GAMES/TOW\\USER.SR: its directory is not there, so the scan finds no one "
     "in it and lets its players into another copy: create the directory, or correct the line",
     1},
    {"a drive letter", "C:\\BBS\\GAMES\\TWO",
     "fix: game 2, line 4 \"C:\\BBS\\GAMES\\TWO\": C:\\BBS\\GAMES\\TWO\\USER.SR begins with a drive, which no Linux "
     "path has, so the scan finds no one in it and lets its players into another copy: write the directory's "
     "Linux path",
     1},
    {"a directory without USER.SR yet", "games/two",
     "note: game 2, line 4 \"games/two\": GAMES/TWO\\USER.SR: no USER.SR there yet, so the scan finds no one in it", 0},
};

class PlayersGameLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(PlayersGameLine, ThatNamesNoDirectoryIsAFix) {
  const LineCase& c = GetParam();
  TempDir dir;
  dir.put("games/one/USER.SR", records({"ANN"}));
  std::filesystem::create_directories(dir.path / "games/two");
  LineArray config;
  configure(config, {"games/one", c.line});
  EXPECT_EQ(report_of(config, 0), c.first + "\r\nok: 2 games, 1 record, 1 player, 0 refused\r\n");
  EXPECT_EQ(report_status(), c.status);
}

INSTANTIATE_TEST_SUITE_P(Lines, PlayersGameLine, ::testing::ValuesIn(kLineCases), NameFromWhat());

}  // namespace
