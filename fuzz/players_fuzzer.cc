// The players' index of torvanek --players against the scan itself: up to
// four games' player files from the input, among them blank game lines, a
// game line that names another's directory again, and a missing file. For
// every player the index holds, what it says the scan from that player's own
// game line finds first (the game line and the record, or nothing) is what
// scan_for_player finds there for that name; and the index holds exactly the
// records whose name, up to its first byte below 20h less its trailing
// blanks, is not empty, in scan order.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/scratch.h"
#include "limiter/players.h"
#include "limiter/scan.h"
#include "platform/dos/memory.h"
#include "shared/strspace.h"

namespace {

constexpr size_t kRecord = 512;

// The game lines each value of a byte gives: a directory of its own, the same
// one again, a blank line, or one with no player file.
constexpr const char* kLines[] = {"G1", "G2", "g3", "G4", "G1", "  ", "", "NONE"};
constexpr const char* kDirs[] = {"G1", "G2", "g3", "G4"};

// A record's name as the index takes it.
std::string name_of(std::string_view record) {
  size_t n = 0;
  while (n < record.size() && n < kRecord && static_cast<unsigned char>(record[n]) >= 0x20) n++;
  while (n > 0 && record[n - 1] == ' ') n--;
  return std::string(record.substr(0, n));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch_enter("players");
  for (const char* d : kDirs) FUZZ_SYSCALL(mkdir(d, 0755));
  dos::memory_init();
  return 0;
}

// Input: the number of game lines (2 to 5), one byte each naming the line
// (kLines), then the four player files, each a 16-bit length and its bytes.
// Records are short in the input: each byte run is spread to 512-byte records
// at every 0xFF byte, so that a few bytes make many records.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t games = 2 + data[0] % 4;
  if (size < 1 + games) return 0;
  std::vector<std::string> lines;
  for (size_t g = 0; g < games; g++) lines.push_back(kLines[data[1 + g] % 8]);
  size_t at = 1 + games;
  std::vector<std::string> files(4);
  for (std::string& f : files) {
    if (size - at < 2) break;
    const size_t n = std::min<size_t>(static_cast<size_t>(data[at]) << 8 | data[at + 1], size - at - 2);
    std::string bytes(reinterpret_cast<const char*>(data) + at + 2, n);
    at += 2 + n;
    for (size_t from = 0; from <= bytes.size();) {
      size_t end = std::min(bytes.find('\xff', from), bytes.size());
      std::string record = bytes.substr(from, end - from).substr(0, kRecord);
      if (end < bytes.size()) record.resize(kRecord, '\0');  // the last record may be cut short
      f += record;
      from = end + 1;
    }
  }
  for (size_t d = 0; d < 4; d++) scratch_put((std::string(kDirs[d]) + "/USER.SR").c_str(), files[d]);

  strspace_init(49152);
  LineArray config;
  FUZZ_CHECK(config.create(2 + static_cast<int>(games)));
  config.store(1, "0");
  config.store(2, "NOTICE");
  for (size_t g = 0; g < games; g++) config.store(3 + static_cast<int>(g), lines[g]);

  index_players(config);

  // The records with a name, in scan order, from the files themselves.
  std::vector<IndexedPlayer> expected;
  for (size_t g = 0; g < games; g++) {
    int d = -1;
    for (int k = 0; k < 4; k++)
      if (upper_case(lines[g]) == upper_case(kDirs[k])) d = k;
    if (d < 0) continue;
    const std::string& f = files[static_cast<size_t>(d)];
    for (size_t r = 0; r * kRecord < f.size(); r++) {
      const std::string name = name_of(std::string_view(f).substr(r * kRecord));
      if (!name.empty()) expected.push_back(IndexedPlayer{3 + static_cast<int>(g), r, {}});
    }
  }
  FUZZ_CHECK(indexed_players() == expected.size());
  for (size_t i = 0; i < indexed_players(); i++) {
    const IndexedPlayer p = indexed_player(i);
    FUZZ_CHECK(p.line == expected[i].line && p.record == expected[i].record);
    const std::string name(p.name);
    const ScanRecord scan = scan_for_player(config, p.line, name);
    const ScanFind find = first_find(i);
    FUZZ_CHECK(scan.found == (find.line != 0));
    if (scan.found) FUZZ_CHECK(scan.find.line == find.line && scan.find.record == find.record);
  }
  config.release();
  return 0;
}
