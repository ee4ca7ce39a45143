#include "shared/strrest.h"

#include <gtest/gtest.h>

#include <vector>

#include "shared/frame.h"

namespace {

using namespace std::string_literals;

// The buffer text as the loader leaves it: the bytes, padded to whole words with 0.
std::vector<uint16_t> words_of(const std::string& bytes) {
  std::vector<uint16_t> words((bytes.size() + 1) / 2, 0);
  for (size_t i = 0; i < bytes.size(); i++)
    words[i / 2] |= static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) << (8 * (i % 2)));
  return words;
}

std::vector<std::string> split(const std::string& bytes, int elements, LineEnds ends = kCrLines) {
  LineArray lines;
  EXPECT_TRUE(lines.create(elements));
  std::vector<uint16_t> words = words_of(bytes);
  Split(lines, words.data(), static_cast<uint32_t>(words.size()), ends);
  std::vector<std::string> result;
  for (int k = 1; k <= lines.count(); k++) result.push_back(lines[k]);
  return result;
}

struct Case {
  std::string bytes;
  std::vector<std::string> lines;  // elements 1 on; the rest of the array stays empty
};

class SplitTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { strspace_init(49152); }
};

TEST_P(SplitTest, CutsByTheRule) {
  const Case& c = GetParam();
  std::vector<std::string> expected = c.lines;
  expected.resize(6);
  EXPECT_EQ(split(c.bytes, 6), expected);
  EXPECT_EQ(error_number(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitTest,
    ::testing::Values(Case{"ONE\r\nTWO\r\n", {"ONE", "TWO"}}, Case{"ONE\r\nTWO\r\n\r\n", {"ONE", "TWO", ""}},
                      Case{"ONE\r\nTWO", {"ONE", "TWO"}}, Case{"X", {"X"}}, Case{"\r\n", {""}},
                      Case{"\0\0\0\0"s, {}}, Case{"\x1a", {}}, Case{"\x1a\0\0"s, {}},
                      Case{"A\r\n\x1a\x1a", {"A", "\x1a"}}, Case{"A\x1a\x1a", {"A\x1a"}},
                      Case{"A\nB\n", {"A\nB\n"}}, Case{"A\rB\rC", {"A", ""}}, Case{"A\r\r\nB", {"A", "\nB"}},
                      Case{" a\tb\0c \r\n"s, {" a\tb\0c "s}}, Case{"A\r", {"A"}},
                      Case{"ONE\r\n\r\nTWO", {"ONE", "", "TWO"}}, Case{"A\0\0B\0"s, {"A\0\0B"s}}));

// The LF rule, for the drop files of Linux BBSes: an LF ends a line, a CR just
// before it goes with it, and every other CR is an ordinary byte.
class SplitLfTest : public SplitTest {};

TEST_P(SplitLfTest, CutsByTheLfRule) {
  const Case& c = GetParam();
  std::vector<std::string> expected = c.lines;
  expected.resize(6);
  EXPECT_EQ(split(c.bytes, 6, kLfLines), expected);
  EXPECT_EQ(error_number(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitLfTest,
    ::testing::Values(Case{"ONE\r\nTWO\r\n", {"ONE", "TWO"}}, Case{"ONE\nTWO\n", {"ONE", "TWO"}},
                      Case{"ONE\nTWO", {"ONE", "TWO"}}, Case{"ONE\r\nTWO\nTHREE\r\n", {"ONE", "TWO", "THREE"}},
                      Case{"ONE\n\nTWO\n", {"ONE", "", "TWO"}}, Case{"ONE\r\n\r\n", {"ONE", ""}},
                      Case{"\n", {""}}, Case{"\r\n", {""}}, Case{"\n\n", {"", ""}}, Case{"X", {"X"}},
                      Case{"A\rB\n", {"A\rB"}}, Case{"A\r", {"A\r"}}, Case{"A\r\r\nB", {"A\r", "B"}},
                      Case{"\rA\n", {"\rA"}}, Case{"A\n\rB", {"A", "\rB"}},
                      Case{"A\n\x1a", {"A"}}, Case{"A\n\x1a\x1a", {"A", "\x1a"}}, Case{"\x1a\0"s, {}},
                      Case{"\0\0\0\0"s, {}}, Case{" a\tb\0c \n"s, {" a\tb\0c "s}},
                      Case{"A\0\nB\0\0"s, {"A\0"s, "B"}}));

TEST(SplitLf, TooFewElementsChangesNothing) {
  strspace_init(49152);
  LineArray lines;
  ASSERT_TRUE(lines.create(2));
  lines.store(1, "keep");
  std::vector<uint16_t> words = words_of("1\n2\r\n3");
  Split(lines, words.data(), static_cast<uint32_t>(words.size()), kLfLines);
  EXPECT_EQ(error_number(), 100);
  EXPECT_EQ(lines[1], "keep");
}

TEST(SplitLf, FullStringSpaceStopsWithoutOverwriting) {
  strspace_init(14 + 7 + 3);
  LineArray lines;
  ASSERT_TRUE(lines.create(3));
  std::vector<uint16_t> words = words_of("AAAAA\r\nBBBBB\nC");
  Split(lines, words.data(), static_cast<uint32_t>(words.size()), kLfLines);
  EXPECT_EQ(error_number(), 14);
  EXPECT_EQ(lines[1], "AAAAA");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(strspace_free(), 3u);
}

TEST(Split, TooFewElementsChangesNothing) {
  strspace_init(49152);
  LineArray lines;
  ASSERT_TRUE(lines.create(3));
  lines.store(1, "keep");
  std::vector<uint16_t> words = words_of("1\r\n2\r\n3\r\n4\r\n");
  Split(lines, words.data(), static_cast<uint32_t>(words.size()));
  EXPECT_EQ(error_number(), 100);
  EXPECT_EQ(lines[1], "keep");
  EXPECT_EQ(lines[2], "");
}

TEST(Split, ExtraElementsKeepWhatTheyHeld) {
  strspace_init(49152);
  LineArray lines;
  ASSERT_TRUE(lines.create(5));
  lines.store(4, "old");
  std::vector<uint16_t> words = words_of("A\r\nB\r\n");
  Split(lines, words.data(), static_cast<uint32_t>(words.size()));
  EXPECT_EQ(error_number(), 0);
  EXPECT_EQ(lines[1], "A");
  EXPECT_EQ(lines[2], "B");
  EXPECT_EQ(lines[4], "old");
}

TEST(Split, FullStringSpaceStopsWithoutOverwriting) {
  // Room for the array (4*3+2 = 14) and one line of 5 (7), not a second.
  strspace_init(14 + 7 + 3);
  LineArray lines;
  ASSERT_TRUE(lines.create(3));
  std::vector<uint16_t> words = words_of("AAAAA\r\nBBBBB\r\nC");
  Split(lines, words.data(), static_cast<uint32_t>(words.size()));
  EXPECT_EQ(error_number(), 14);
  EXPECT_EQ(lines[1], "AAAAA");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(strspace_free(), 3u);
}

}  // namespace
