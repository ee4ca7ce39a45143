#include "shared/fastfile.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/dos/memory.h"
#include "shared/errors.h"
#include "testing/bbs.h"
#include "testing/case_name.h"
#include "testing/file_seams.h"
#include "testing/tmpdir.h"

namespace {

using namespace std::string_literals;

class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    strspace_init(49152);
    dos::memory_init();
    set_error_number(0);
  }
  void TearDown() override {
    LineArray drain;  // leave no buffer held for the next test
    Fill(drain);
  }
  TempDir dir;
};

// How Load counts lines under the CR rule and the LF rule (1 + the LFs among
// the first S - 1 bytes, never below the lines that Fill stores by the same
// rule); where the splitter cuts them is strrest_test's table.
struct CountCase {
  LineEnds ends;
  const char* what;
  std::string bytes;
  int16_t count;
  std::vector<std::string> lines;  // what Fill stores; the rest of the array stays empty
};
void PrintTo(const CountCase& c, std::ostream* out) {
  *out << (c.ends == kLfLines ? "LF rule: " : "CR rule: ") << c.what;
}

class LineCountTest : public LoadTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(LineCountTest, CountsAndFills) {
  const CountCase& c = GetParam();
  dir.put("FILE.TXT", c.bytes);
  int16_t count = Load("FILE.TXT", c.ends);
  ASSERT_EQ(error_number(), 0);
  EXPECT_EQ(count, c.count);
  LineArray lines;
  ASSERT_TRUE(lines.create(count));
  Fill(lines);
  EXPECT_EQ(error_number(), 0);
  std::vector<std::string> got;
  for (int k = 1; k <= count; k++) got.push_back(lines[k]);
  std::vector<std::string> expected = c.lines;
  expected.resize(static_cast<size_t>(count));
  EXPECT_EQ(got, expected);
}

const CountCase kCrCounts[] = {
    {kCrLines, "two lines", "ONE\r\nTWO\r\n", 2, {"ONE", "TWO"}},
    {kCrLines, "odd size", "ONE\r\nFOUR\r\n", 2, {"ONE", "FOUR"}},
    {kCrLines, "no end after the last line", "ONE\r\nTWO", 2, {"ONE", "TWO"}},
    {kCrLines, "end-of-file mark after the last line end", "ONE\r\nTWO\r\n\x1a", 3, {"ONE", "TWO"}},
    {kCrLines, "one byte", "X", 1, {"X"}},
    {kCrLines, "only a line end", "\r\n", 1, {""}},
    {kCrLines, "line feeds alone do not count", "A\nB\n", 1, {"A\nB\n"}},
    {kCrLines, "lone CRs count", "A\rB\rC", 3, {"A", ""}},
    {kCrLines, "a CR as the last byte does not count", "A\r", 1, {"A"}},
    {kCrLines, "NULs at the end count as text", "A\r\n\0\0\0"s, 2, {"A"}},
    {kCrLines, "only NULs", "\0\0"s, 1, {}},
};

const CountCase kLfCounts[] = {
    {kLfLines, "LF line ends", "ONE\nTWO\n", 2, {"ONE", "TWO"}},
    {kLfLines, "CR LF line ends", "ONE\r\nTWO\r\n", 2, {"ONE", "TWO"}},
    {kLfLines, "odd size, mixed ends", "ONE\r\nFOUR\n", 2, {"ONE", "FOUR"}},
    {kLfLines, "no end after the last line", "ONE\nTWO", 2, {"ONE", "TWO"}},
    {kLfLines, "an end-of-file mark after the last line", "ONE\nTWO\n\x1a", 3, {"ONE", "TWO"}},
    {kLfLines, "one byte", "X", 1, {"X"}},
    {kLfLines, "only an LF", "\n", 1, {""}},
    {kLfLines, "two LFs", "\n\n", 2, {"", ""}},
    {kLfLines, "a CR alone ends nothing but its line's value", "A\rB\rC", 1, {"A"}},
    {kLfLines, "CR CR LF", "A\r\r\nB", 2, {"A", "B"}},
    {kCrUnlessNoCr, "no CR: LF line ends count", "ONE\nTWO\n", 2, {"ONE", "TWO"}},
    {kCrUnlessNoCr, "a CR: the CR rule counts", "ONE\nTWO\r\n", 1, {"ONE\nTWO"}},
    {kLfLines, "NULs at the end count as text", "A\n\0\0\0"s, 2, {"A"}},
    {kLfLines, "only NULs", "\0\0"s, 1, {}},
};

INSTANTIATE_TEST_SUITE_P(CrRule, LineCountTest, ::testing::ValuesIn(kCrCounts), NameFromWhat());
INSTANTIATE_TEST_SUITE_P(LfRule, LineCountTest, ::testing::ValuesIn(kLfCounts), NameFromWhat());

TEST_F(LoadTest, LfFileOfOnlyLineEndsGives14WhenItsArrayDoesNotFit) {
  strspace_init(6000);
  dir.put("MANY.TXT", std::string(2000, '\n'));
  int16_t count = Load("MANY.TXT", kLfLines);
  ASSERT_EQ(error_number(), 0);
  EXPECT_EQ(count, 2000);
  LineArray lines;
  EXPECT_FALSE(lines.create(count));
  dir.put("LFS.TXT", std::string(40000, '\n'));
  strspace_init(49152);
  Load("LFS.TXT", kLfLines);
  EXPECT_EQ(error_number(), 14);
}

TEST_F(LoadTest, AFailedLoadKeepsTheHeldFileAndItsRule) {
  dir.put("CR.TXT", "a\nb\r\nc\r\n");
  dir.put("EMPTY.TXT", "");
  int16_t count = Load("CR.TXT");
  ASSERT_EQ(error_number(), 0);
  Load("EMPTY.TXT", kLfLines);
  EXPECT_EQ(error_number(), 62);
  LineArray lines;
  ASSERT_TRUE(lines.create(count));
  Fill(lines);
  EXPECT_EQ(lines[1], "a\nb");
  EXPECT_EQ(lines[2], "c");
}

TEST_F(LoadTest, ErrorNumbers) {
  dir.put("EMPTY.TXT", "");
  dir.put("RO.TXT", "x\r\n", 0444);
  std::filesystem::create_directory(dir.path / "ADIR");
  struct {
    std::string name;
    uint16_t error;
  } cases[] = {
      {"", 64},       {std::string(65, 'A'), 64}, {"MISSING.TXT", 53}, {"NODIR/FILE.TXT", 76},
      {"RO.TXT", 75},  // opened for writing: refused by the read-only attribute, root too
      {"ADIR", 75},   {"EMPTY.TXT", 62},          {"C:FILE.TXT", 77},
  };
  for (const auto& c : cases) {
    Load(c.name);
    EXPECT_EQ(error_number(), c.error) << c.name;
  }
}

// What a load asks the file system (a round trip each on a file server
// without a client cache): a file there as named costs its lookup, the open
// and the look at what opened, which also tells the length.
TEST_F(LoadTest, AFileThereAsNamedCostsThreeRequests) {
  struct {
    const char* on_disk;
    int requests;
  } cases[] = {{"TORVANEK.CFG", 3}, {"torvanek.cfg", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.on_disk);
    dir.put(c.on_disk, "0\r\nNOTICE\r\n");
    HostRequestCount count;
    EXPECT_EQ(Load("TORVANEK.CFG"), 2);
    EXPECT_EQ(error_number(), 0);
    EXPECT_EQ(count.take(), c.requests);
    std::filesystem::remove(dir.path / c.on_disk);
  }
}

TEST_F(LoadTest, StringSpaceThreshold) {
  strspace_init(6000);
  uint32_t free_space = strspace_free();
  dir.put("FITS.TXT", std::string(free_space - kLoadMargin, 'a'));
  dir.put("LARGER.TXT", std::string(free_space - kLoadMargin + 1, 'a'));
  Load("FITS.TXT");
  EXPECT_EQ(error_number(), 0);
  Load("LARGER.TXT");
  EXPECT_EQ(error_number(), 14);

  // Under the margin free, even an empty file is too large.
  strspace_init(kLoadMargin - 1);
  dir.put("EMPTY.TXT", "");
  Load("EMPTY.TXT");
  EXPECT_EQ(error_number(), 14);
}

TEST_F(LoadTest, LineArrayThatDoesNotFitIsRefused) {
  // 2000 empty lines load (4000 bytes), but their array needs 8002 bytes.
  strspace_init(6000);
  dir.put("MANY.TXT", bbs::repeated_lines(2000));
  int16_t count = Load("MANY.TXT");
  ASSERT_EQ(error_number(), 0);
  EXPECT_EQ(count, 2000);
  LineArray lines;
  EXPECT_FALSE(lines.create(count));
}

TEST_F(LoadTest, LinesThatDoNotFitGive14FromFill) {
  // 600 one-byte lines: the file (1800 bytes) just loads, the array takes 2402
  // bytes, and of the 678 left the lines (3 bytes each) fill 226.
  strspace_init(kLoadMargin + 1800);
  dir.put("LINES.TXT", bbs::repeated_lines(600, "x"));
  int16_t count = Load("LINES.TXT");
  ASSERT_EQ(error_number(), 0);
  LineArray lines;
  ASSERT_TRUE(lines.create(count));
  Fill(lines);
  EXPECT_EQ(error_number(), 14);
  EXPECT_EQ(lines[226], "x");
  EXPECT_EQ(lines[227], "");
  EXPECT_EQ(strspace_free(), 0u);
}

TEST_F(LoadTest, MoreLinesThanACountHoldsGives14) {
  dir.put("CRS.TXT", std::string(40000, '\r'));
  Load("CRS.TXT");
  EXPECT_EQ(error_number(), 14);
}

TEST_F(LoadTest, SmallMemoryGives7AndKeepsTheHeldFile) {
  dir.put("FIRST.TXT", "first\r\n");
  dir.put("BIG.TXT", std::string(2000, 'b'));
  dos::memory_init(kLoadMargin + 1000);
  Load("FIRST.TXT");
  ASSERT_EQ(error_number(), 0);
  Load("BIG.TXT");
  EXPECT_EQ(error_number(), 7);
  LineArray lines;
  ASSERT_TRUE(lines.create(1));
  Fill(lines);
  EXPECT_EQ(lines[1], "first");
}

TEST_F(LoadTest, SecondLoadReplacesTheFirst) {
  dir.put("A.TXT", "one\r\n");
  dir.put("B.TXT", "two\r\nthree\r\n");
  Load("A.TXT");
  int16_t count = Load("B.TXT");
  ASSERT_EQ(error_number(), 0);
  LineArray lines;
  ASSERT_TRUE(lines.create(count));
  Fill(lines);
  EXPECT_EQ(lines[1], "two");
  EXPECT_EQ(lines[2], "three");
  EXPECT_EQ(dos::largest_free_block(), kConventionalFree);  // both buffers given back
}

TEST_F(LoadTest, FillAfterAFailedLoadStoresNothing) {
  dir.put("EMPTY.TXT", "");
  Load("EMPTY.TXT");
  LineArray lines;
  ASSERT_TRUE(lines.create(2));
  Fill(lines);
  EXPECT_EQ(lines[1], "");
}

}  // namespace

namespace {

// The held bytes are the file's own, the pad byte of an odd size left out,
// and nothing once Fill has released the buffer.
TEST_F(LoadTest, HeldBytesAreTheFileAsReadUntilFill) {
  dir.put("ODD.TXT", "one\ntwo\r\n\x1a");
  EXPECT_EQ(held_bytes(), "");
  Load("ODD.TXT");
  ASSERT_EQ(error_number(), 0);
  EXPECT_EQ(held_bytes(), "one\ntwo\r\n\x1a"s);
  dir.put("EMPTY.TXT", "");
  Load("EMPTY.TXT");
  EXPECT_EQ(held_bytes(), "one\ntwo\r\n\x1a"s) << "a failed load keeps the held file";
  LineArray lines;
  ASSERT_TRUE(lines.create(2));
  Fill(lines);
  EXPECT_EQ(held_bytes(), "");
}

}  // namespace
