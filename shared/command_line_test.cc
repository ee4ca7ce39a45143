/*
 * Starts a frame with chosen arguments, then compares the command-line string and the free string
 * space with what those arguments should give. Each start sets the string anew, so the table cases
 * need no cleanup between them. The dry-run cases go on to drop the first word from that string
 * and check both the text and its charge again.
 */
#include "shared/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/frame.h"
#include "shared/strspace.h"

namespace {

// The join starts at argv[1], so "prog" fills the skipped place. The result is a copy because
// command_line() gives only a view, and the string changes at the next start or drop.
std::string command_line_of(std::vector<const char*> args) {
  args.insert(args.begin(), "prog");
  frame_start(static_cast<int>(args.size()), args.data(), 49152);
  return std::string(command_line());
}

TEST(CommandLine, CommandLineString) {
  static const std::string long_a(130, 'a'), long_b(130, 'b');
  struct {
    std::vector<const char*> args;
    std::string expected;
  } cases[] = {
      {{}, ""},
      {{"\t5"}, "5"},
      {{"5  "}, "5  "},
      {{"  \t 2", "x"}, "2 x"},
      {{"/I", "/b"}, "/I /b"},
      {{"  ", " "}, ""},
      {{"/?\r"}, "/?"},
      {{"1\r\n", "2"}, "1"},
      {{long_a.c_str()}, std::string(127, 'a')},
      {{" ", long_b.c_str()}, std::string(125, 'b')},  // cut before the blanks go
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const char* a : c.args) joined += std::string(a) + "|";
    EXPECT_EQ(command_line_of(c.args), c.expected) << joined;
  }
}

TEST(CommandLine, CommandLineIsCharged) {
  command_line_of({"abc"});
  // The charge is the text's size plus 2: 3 + 2 = 5.
  EXPECT_EQ(strspace_free(), 49152u - 5);
}

// The dry run's command line is what follows its first word, as a normal
// run given that rest would have it, and charged as that run charges it.
TEST(CommandLine, DroppingTheFirstWordLeavesTheRestAsAWholeString) {
  struct {
    std::vector<const char*> args;
    std::string word;
    std::string rest;
  } cases[] = {
      {{"--check", "2"}, "--check", "2"},
      {{"--check \t 2  "}, "--check", "2  "},
      {{"\t--check\t/t/B"}, "--check", "/t/B"},
      {{"--check"}, "--check", ""},
      {{"--check", "  "}, "--check", ""},
      {{"--check2"}, "--check2", ""},
      {{}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word + "|" + c.rest);
    std::string whole = command_line_of(c.args);
    std::vector<const char*> args = c.args;
    args.insert(args.begin(), "prog");
    EXPECT_EQ(command_string_of(static_cast<int>(args.size()), args.data()), whole);
    EXPECT_EQ(std::string(first_word(command_line())), c.word);
    drop_first_word();
    EXPECT_EQ(std::string(command_line()), c.rest);
    // An empty rest costs nothing, without even the 2 extra bytes; "2  " costs 3 + 2 = 5.
    EXPECT_EQ(strspace_free(), 49152u - (c.rest.empty() ? 0 : c.rest.size() + 2));
  }
}

}  // namespace
