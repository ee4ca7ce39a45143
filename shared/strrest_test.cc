#include "shared/strrest.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "shared/frame.h"
#include "testing/case_name.h"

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

// line_at cuts each line as Split stores it, from the bytes without their
// padding, charges nothing, and gives the empty text around the file's lines.
void expect_same_lines_at(const std::string& bytes, const std::vector<std::string>& lines, LineEnds ends) {
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  uint32_t size = static_cast<uint32_t>(bytes.size());
  uint32_t free_before = strspace_free();
  for (int k = 1; k <= static_cast<int>(lines.size()); k++)
    EXPECT_EQ(line_at(data, size, k, ends), lines[static_cast<size_t>(k - 1)]) << "line " << k;
  EXPECT_EQ(line_at(data, size, static_cast<int>(lines.size()) + 1, ends), "");
  EXPECT_EQ(line_at(data, size, 0, ends), "");
  EXPECT_EQ(strspace_free(), free_before);
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;  // elements 1 on; the rest of the array stays empty
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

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
  expect_same_lines_at(c.bytes, expected, kCrLines);
}

const Case kCases[] = {
    {"two lines", "ONE\r\nTWO\r\n", {"ONE", "TWO"}},
    {"an empty last line", "ONE\r\nTWO\r\n\r\n", {"ONE", "TWO", ""}},
    {"no end after the last line", "ONE\r\nTWO", {"ONE", "TWO"}},
    {"one byte", "X", {"X"}},
    {"only a line end", "\r\n", {""}},
    {"only NULs", "\0\0\0\0"s, {}},
    {"only an end-of-file mark", "\x1a", {}},
    {"an end-of-file mark and NULs", "\x1a\0\0"s, {}},
    {"two marks after the last line end", "A\r\n\x1a\x1a", {"A", "\x1a"}},
    {"two marks ending the last line", "A\x1a\x1a", {"A\x1a"}},
    {"line feeds alone", "A\nB\n", {"A\nB\n"}},
    {"a lone CR skips the next byte", "A\rB\rC", {"A", ""}},
    {"CR CR LF", "A\r\r\nB", {"A", "\nB"}},
    {"blanks, tabs and NULs inside a line", " a\tb\0c \r\n"s, {" a\tb\0c "s}},
    {"a CR as the last byte", "A\r", {"A"}},
    {"an empty line between", "ONE\r\n\r\nTWO", {"ONE", "", "TWO"}},
    {"NULs inside and at the end", "A\0\0B\0"s, {"A\0\0B"s}},
};

INSTANTIATE_TEST_SUITE_P(Texts, SplitTest, ::testing::ValuesIn(kCases), NameFromWhat());

// The LF rule, for the drop files of Linux BBSes: an LF ends a line, a CR just
// before it goes with it, and every other CR is an ordinary byte.
class SplitLfTest : public SplitTest {};

TEST_P(SplitLfTest, CutsByTheLfRule) {
  const Case& c = GetParam();
  std::vector<std::string> expected = c.lines;
  expected.resize(6);
  EXPECT_EQ(split(c.bytes, 6, kLfLines), expected);
  EXPECT_EQ(error_number(), 0);
  expect_same_lines_at(c.bytes, expected, kLfLines);
}

const Case kLfCases[] = {
    {"CR LF line ends", "ONE\r\nTWO\r\n", {"ONE", "TWO"}},
    {"LF line ends", "ONE\nTWO\n", {"ONE", "TWO"}},
    {"no end after the last line", "ONE\nTWO", {"ONE", "TWO"}},
    {"mixed line ends", "ONE\r\nTWO\nTHREE\r\n", {"ONE", "TWO", "THREE"}},
    {"an empty line between", "ONE\n\nTWO\n", {"ONE", "", "TWO"}},
    {"an empty last line", "ONE\r\n\r\n", {"ONE", ""}},
    {"only an LF", "\n", {""}},
    {"only a CR LF", "\r\n", {""}},
    {"two LFs", "\n\n", {"", ""}},
    {"one byte", "X", {"X"}},
    {"a CR inside a line", "A\rB\n", {"A\rB"}},
    {"a CR as the last byte", "A\r", {"A\r"}},
    {"CR CR LF", "A\r\r\nB", {"A\r", "B"}},
    {"a CR first", "\rA\n", {"\rA"}},
    {"a CR after an LF", "A\n\rB", {"A", "\rB"}},
    {"an end-of-file mark after the last line", "A\n\x1a", {"A"}},
    {"two marks after the last line", "A\n\x1a\x1a", {"A", "\x1a"}},
    {"a mark and a NUL", "\x1a\0"s, {}},
    {"only NULs", "\0\0\0\0"s, {}},
    {"blanks, tabs and NULs inside a line", " a\tb\0c \n"s, {" a\tb\0c "s}},
    {"NULs inside and at the end", "A\0\nB\0\0"s, {"A\0"s, "B"}},
};

INSTANTIATE_TEST_SUITE_P(Texts, SplitLfTest, ::testing::ValuesIn(kLfCases), NameFromWhat());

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
