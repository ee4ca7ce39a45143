#include "shared/strrest.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "shared/errors.h"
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

// Splits the buffer text of bytes into lines.
void split_into(LineArray& lines, const std::string& bytes, LineEnds ends = kCrLines) {
  std::vector<uint16_t> words = words_of(bytes);
  Split(lines, words.data(), static_cast<uint32_t>(words.size()), ends);
}

std::vector<std::string> split(const std::string& bytes, int elements, LineEnds ends = kCrLines) {
  LineArray lines;
  EXPECT_TRUE(lines.create(elements));
  split_into(lines, bytes, ends);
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

// Where Split cuts, by the CR rule and by the LF rule, for the drop files of
// Linux BBSes: an LF ends a line, a CR just before it goes with it, and every
// other CR is an ordinary byte.
struct Case {
  LineEnds ends;
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;  // elements 1 on; the rest of the array stays empty
};
void PrintTo(const Case& c, std::ostream* out) { *out << (c.ends == kLfLines ? "LF rule: " : "CR rule: ") << c.what; }

class SplitTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { strspace_init(49152); }
};

TEST_P(SplitTest, CutsByTheRule) {
  const Case& c = GetParam();
  std::vector<std::string> expected = c.lines;
  expected.resize(6);
  EXPECT_EQ(split(c.bytes, 6, c.ends), expected);
  EXPECT_EQ(error_number(), 0);
  expect_same_lines_at(c.bytes, expected, c.ends);
}

const Case kCrCases[] = {
    {kCrLines, "two lines", "ONE\r\nTWO\r\n", {"ONE", "TWO"}},
    {kCrLines, "an empty last line", "ONE\r\nTWO\r\n\r\n", {"ONE", "TWO", ""}},
    {kCrLines, "no end after the last line", "ONE\r\nTWO", {"ONE", "TWO"}},
    {kCrLines, "one byte", "X", {"X"}},
    {kCrLines, "only a line end", "\r\n", {""}},
    {kCrLines, "only NULs", "\0\0\0\0"s, {}},
    {kCrLines, "only an end-of-file mark", "\x1a", {}},
    {kCrLines, "an end-of-file mark and NULs", "\x1a\0\0"s, {}},
    {kCrLines, "two marks after the last line end", "A\r\n\x1a\x1a", {"A", "\x1a"}},
    {kCrLines, "two marks ending the last line", "A\x1a\x1a", {"A\x1a"}},
    {kCrLines, "line feeds alone", "A\nB\n", {"A\nB\n"}},
    {kCrLines, "a lone CR skips the next byte", "A\rB\rC", {"A", ""}},
    {kCrLines, "CR CR LF", "A\r\r\nB", {"A", "\nB"}},
    {kCrLines, "blanks, tabs and NULs inside a line", " a\tb\0c \r\n"s, {" a\tb\0c "s}},
    {kCrLines, "a CR as the last byte", "A\r", {"A"}},
    {kCrLines, "an empty line between", "ONE\r\n\r\nTWO", {"ONE", "", "TWO"}},
    {kCrLines, "NULs inside and at the end", "A\0\0B\0"s, {"A\0\0B"s}},
};

const Case kLfCases[] = {
    {kLfLines, "CR LF line ends", "ONE\r\nTWO\r\n", {"ONE", "TWO"}},
    {kLfLines, "LF line ends", "ONE\nTWO\n", {"ONE", "TWO"}},
    {kLfLines, "no end after the last line", "ONE\nTWO", {"ONE", "TWO"}},
    {kLfLines, "mixed line ends", "ONE\r\nTWO\nTHREE\r\n", {"ONE", "TWO", "THREE"}},
    {kLfLines, "an empty line between", "ONE\n\nTWO\n", {"ONE", "", "TWO"}},
    {kLfLines, "an empty last line", "ONE\r\n\r\n", {"ONE", ""}},
    {kLfLines, "only an LF", "\n", {""}},
    {kLfLines, "only a CR LF", "\r\n", {""}},
    {kLfLines, "two LFs", "\n\n", {"", ""}},
    {kLfLines, "one byte", "X", {"X"}},
    // A line ends at its first CR, the rest of it up to the LF dropped.
    {kLfLines, "a CR inside a line", "A\rB\n", {"A"}},
    {kLfLines, "a CR as the last byte", "A\r", {"A"}},
    {kLfLines, "CR CR LF", "A\r\r\nB", {"A", "B"}},
    {kLfLines, "a CR first", "\rA\n", {""}},
    {kLfLines, "a CR after an LF", "A\n\rB", {"A", ""}},
    {kLfLines, "CRs alone end no line", "A\rB\rC\nD", {"A", "D"}},
    {kLfLines, "a forged line in a name", "BOB\r1\r9999\r\nTRUE\r\n", {"BOB", "TRUE"}},
    {kLfLines, "an end-of-file mark after the last line", "A\n\x1a", {"A"}},
    {kLfLines, "two marks after the last line", "A\n\x1a\x1a", {"A", "\x1a"}},
    {kLfLines, "a mark and a NUL", "\x1a\0"s, {}},
    {kLfLines, "only NULs", "\0\0\0\0"s, {}},
    {kLfLines, "blanks, tabs and NULs inside a line", " a\tb\0c \n"s, {" a\tb\0c "s}},
    {kLfLines, "NULs inside and at the end", "A\0\nB\0\0"s, {"A\0"s, "B"}},
};

// SFDOORS.DAT's rule: the CR rule, byte for byte, for a text with any CR in
// it; the LF rule for one with none.
const Case kDecidedCases[] = {
    {kCrUnlessNoCr, "CR LF line ends", "ONE\r\nTWO\r\n", {"ONE", "TWO"}},
    {kCrUnlessNoCr, "LF line ends", "ONE\nTWO\n", {"ONE", "TWO"}},
    {kCrUnlessNoCr, "LF line ends, none after the last", "ONE\nTWO", {"ONE", "TWO"}},
    {kCrUnlessNoCr, "mixed: the CR rule", "ONE\r\nTWO\nTHREE\r\n", {"ONE", "TWO\nTHREE"}},
    {kCrUnlessNoCr, "CR alone: the CR rule", "A\rB\rC", {"A", ""}},
    {kCrUnlessNoCr, "one CR at the end: the CR rule", "A\nB\r", {"A\nB"}},
    {kCrUnlessNoCr, "no line end", "ONE", {"ONE"}},
};

INSTANTIATE_TEST_SUITE_P(CrRule, SplitTest, ::testing::ValuesIn(kCrCases), NameFromWhat());
INSTANTIATE_TEST_SUITE_P(CrUnlessNoCr, SplitTest, ::testing::ValuesIn(kDecidedCases), NameFromWhat());
INSTANTIATE_TEST_SUITE_P(LfRule, SplitTest, ::testing::ValuesIn(kLfCases), NameFromWhat());

TEST(Split, ExtraElementsKeepWhatTheyHeld) {
  strspace_init(49152);
  LineArray lines;
  ASSERT_TRUE(lines.create(5));
  lines.store(4, "old");
  split_into(lines, "A\r\nB\r\n");
  EXPECT_EQ(error_number(), 0);
  EXPECT_EQ(lines[1], "A");
  EXPECT_EQ(lines[2], "B");
  EXPECT_EQ(lines[4], "old");
}

// A text for each rule, for what Split does where there is too little room.
struct RoomCase {
  const char* what;
  LineEnds ends;
  int elements;
  std::string bytes;
};

// An array too small for the text: kTooManyLines before anything is stored.
const RoomCase kTooFewElements[] = {
    {"CR rule", kCrLines, 3, "1\r\n2\r\n3\r\n4\r\n"},
    {"LF rule", kLfLines, 2, "1\n2\r\n3"},
};

TEST(Split, TooFewElementsChangesNothing) {
  for (const RoomCase& c : kTooFewElements) {
    SCOPED_TRACE(c.what);
    strspace_init(49152);
    set_error_number(0);
    LineArray lines;
    ASSERT_TRUE(lines.create(c.elements));
    lines.store(1, "keep");
    split_into(lines, c.bytes, c.ends);
    EXPECT_EQ(error_number(), 100);
    EXPECT_EQ(lines[1], "keep");
    EXPECT_EQ(lines[2], "");
  }
}

// Room for the array (4*3+2 = 14) and one line of 5 (7), not a second.
const RoomCase kFullStringSpace[] = {
    {"CR rule", kCrLines, 3, "AAAAA\r\nBBBBB\r\nC"},
    {"LF rule", kLfLines, 3, "AAAAA\r\nBBBBB\nC"},
};

TEST(Split, FullStringSpaceStopsWithoutOverwriting) {
  for (const RoomCase& c : kFullStringSpace) {
    SCOPED_TRACE(c.what);
    strspace_init(14 + 7 + 3);
    set_error_number(0);
    LineArray lines;
    ASSERT_TRUE(lines.create(c.elements));
    split_into(lines, c.bytes, c.ends);
    EXPECT_EQ(error_number(), 14);
    EXPECT_EQ(lines[1], "AAAAA");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(strspace_free(), 3u);
  }
}

}  // namespace
