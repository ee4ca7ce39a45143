// A player file past 4 GiB end to end, on every architecture, the 32-bit armhf
// among them: a sparse USER.SR of 5 GiB, its first and last records written
// and the rest holes, with the caller in the last one. torvanek finds the
// caller there and passes over the holes to reach the end; --check and
// --players count its records. Skipped where the scratch directory's file
// system keeps no holes (the file would take 5 GiB of disk).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "testing/bbs.h"
#include "testing/texts.h"
#include "tests/e2e.h"

namespace {

using bbs::lines;

constexpr uint64_t kBigSize = 5ull << 30;
constexpr uint64_t kBigRecords = kBigSize / 512;

// Player files padded with blanks.
std::string records(const std::vector<std::string>& names) { return bbs::records(names, ' '); }

std::string door(const std::string& name) {
  return bbs::door_file({{1, "COM0"}, {2, name}, {5, "38400"}, {7, "45"}, {10, "FALSE"}}, 11);
}

// Why the file system of dir cannot hold the 5 GiB file as holes, or empty.
std::string no_holes_reason(const std::string& dir) {
  const std::string probe = dir + "/holes";
  const int fd = open(probe.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return std::string("open: ") + strerror(errno);
  struct stat st {};
  std::string reason;
  if (ftruncate(fd, static_cast<off_t>(kBigSize)) != 0)
    reason = std::string("a 5 GiB file: ") + strerror(errno);
  else if (fstat(fd, &st) != 0 || st.st_blocks != 0)
    reason = "a file truncated to 5 GiB takes disk blocks";
  close(fd);
  unlink(probe.c_str());
  return reason.empty() ? "" : "the file system of " + dir + " keeps no holes (" + reason + ")";
}

// Three games; GAMES/BIG/USER.SR is 5 GiB, Dee in its first record and JOE in
// its last, Joe also in game 1.
class PastFourGiB : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string reason = no_holes_reason(dir.path);
    if (!reason.empty()) GTEST_SKIP() << reason;
    put_files(dir, {{"TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "GAMES/TWO", "GAMES/BIG"})},
                    {"GAMES/ONE/USER.SR", records({"Ann", "Joe"})},
                    {"GAMES/TWO/USER.SR", records({"Cy"})},
                    {"GAMES/BIG/USER.SR", records({"Dee"})}});
    const int fd = open("GAMES/BIG/USER.SR", O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kBigSize)), 0);
    const std::string last = records({"JOE"});
    ASSERT_EQ(pwrite(fd, last.data(), last.size(), static_cast<off_t>(kBigSize - 512)),
              static_cast<ssize_t>(last.size()));
    close(fd);
  }
  TempDir dir;
};

struct ScanCase {
  const char* what;
  const char* caller;
  const char* game;
  std::string out;
  int status;
};
const ScanCase kScans[] = {
    {"the caller in the last record", "Joe", "1", texts::kTorvanekGreeting + texts::kFallbackNotice, 50},
    {"a caller in no record, the file read to its end", "Zed", "1", texts::kTorvanekGreeting, 0},
};

TEST_F(PastFourGiB, TheScanReachesTheLastRecord) {
  for (const ScanCase& c : kScans) {
    SCOPED_TRACE(c.what);
    dir.put("SFDOORS.DAT", door(c.caller));
    Outcome outcome = run_program(TORVANEK_PATH, {c.game}, dir.path);
    EXPECT_EQ(visible(outcome.out), visible(c.out));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, c.status);
  }
  struct stat st {};
  ASSERT_EQ(stat("GAMES/BIG/USER.SR", &st), 0);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), kBigSize);
}

TEST_F(PastFourGiB, PlayersCountsEveryRecord) {
  const std::string last = std::to_string(kBigRecords - 1);
  const std::string report =
      "ok: TORVANEK.CFG: 5 lines, CR LF line ends\r\n"
      "fix: \"Joe\" (3 bytes) plays in game 1, record 1, and would be refused there: found in game 3, record " +
      last +
      " (\"JOE\")\r\n"
      "fix: \"JOE\" (3 bytes) plays in game 3, record " +
      last +
      ", and would be refused there: found in game 1, record 1 (\"Joe\")\r\n"
      "note: game 3, line 5 \"GAMES/BIG\": " +
      std::to_string(kBigRecords - 2) +
      " empty slots (a record whose name is empty), not judged\r\n"
      "ok: 3 games, " +
      std::to_string(kBigRecords + 3) + " records, 5 players, 2 refused\r\n";
  Outcome outcome = run_program(TORVANEK_PATH, {"--players"}, dir.path);
  EXPECT_EQ(visible(outcome.out), visible(report));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 1);
}

TEST_F(PastFourGiB, CheckCountsEveryRecord) {
  dir.put("SFDOORS.DAT", door("Zed"));
  Outcome outcome = run_program(TORVANEK_PATH, {"--check", "1"}, dir.path);
  const std::string line = "ok: game 3, line 5 \"GAMES/BIG\": GAMES/BIG\\USER.SR is GAMES/BIG/USER.SR, " +
                           std::to_string(kBigRecords) + " records\r\n";
  EXPECT_NE(outcome.out.find(line), std::string::npos) << visible(outcome.out);
}

}  // namespace
