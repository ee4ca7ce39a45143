// The long options' help lines: one per option, the help texts in one column.
#include "shared/longopts.h"

#include <gtest/gtest.h>

#include "testing/console_capture.h"

namespace {

// Each name is padded to column 15, three leading blanks included: "   --game-dir" takes 13, which
// leaves two blanks. A name of more than 12 characters would be cut by the same resize.
TEST(LongOptions, OneLinePerOptionInOneColumn) {
  ConsoleCapture console;
  print_long_options(kLimiter);
  EXPECT_EQ(console.text(),
            "   --help      Display this help\r\n"
            "   --version   Display the version\r\n"
            "   --check     Check the set-up here; change nothing\r\n"
            "   --players   Tell which players their own game would refuse; change nothing\r\n"
            "   --game-dir  Print the directory of game gamenumber; change nothing\r\n"
            "   --console   End with 0 if console lines go to standard output, else 1\r\n");
}

// The table rows marked limiter_alone are skipped for the converter. Both help tests compare the
// whole text, so a new option or a changed order must be entered here too.
TEST(LongOptions, PlayersGameDirAndConsoleAreTheLimitersAlone) {
  ConsoleCapture console;
  print_long_options(kConverter);
  EXPECT_EQ(console.text(),
            "   --help      Display this help\r\n"
            "   --version   Display the version\r\n"
            "   --check     Check the set-up here; change nothing\r\n");
}

// The first word must match whole and in the same case: a blank, a tab or the end closes it, so
// "--check2" is another word and "2 --check" has it too late.
TEST(LongOptions, CheckIsAskedForByTheFirstWordAlone) {
  struct {
    const char* command_string;
    bool asks;
  } cases[] = {
      {"--check", true},  {"--check 2", true},  {"--check\t/T", true}, {"--check  ", true}, {"--check2", false},
      {"--CHECK", false}, {"2 --check", false}, {"--chec", false},     {"", false},
  };
  // The string is added to the message because the cases share one line, which alone would not
  // tell which failed.
  for (const auto& c : cases) EXPECT_EQ(asks_for_check(c.command_string), c.asks) << c.command_string;
}

// "--check --players" asks for the check alone: each question compares the same first word with a
// different option, so one string can never answer yes to two of them.
TEST(LongOptions, PlayersIsAskedForByTheFirstWordAlone) {
  struct {
    const char* command_string;
    bool asks;
  } cases[] = {
      {"--players", true},  {"--players 2", true},  {"--players\t2", true},       {"--players2", false},
      {"--PLAYERS", false}, {"2 --players", false}, {"--check --players", false},
  };
  for (const auto& c : cases) EXPECT_EQ(asks_for_players(c.command_string), c.asks) << c.command_string;
}

// "--game" fails because a mere beginning of the option is not enough.
TEST(LongOptions, GameDirIsAskedForByTheFirstWordAlone) {
  struct {
    const char* command_string;
    bool asks;
  } cases[] = {
      {"--game-dir", true},  {"--game-dir 2", true},  {"--game-dir\t2", true},         {"--game-dir2", false},
      {"--GAME-DIR", false}, {"2 --game-dir", false}, {"--players --game-dir", false}, {"--game", false},
  };
  for (const auto& c : cases) EXPECT_EQ(asks_for_game_dir(c.command_string), c.asks) << c.command_string;
}

// What follows the first word, as the 2 after a blank or a tab, does not change the answer.
TEST(LongOptions, ConsoleIsAskedForByTheFirstWordAlone) {
  struct {
    const char* command_string;
    bool asks;
  } cases[] = {
      {"--console", true},  {"--console 2", true},  {"--console\t2", true},       {"--console2", false},
      {"--CONSOLE", false}, {"2 --console", false}, {"--check --console", false}, {"--cons", false},
  };
  for (const auto& c : cases) EXPECT_EQ(asks_for_console(c.command_string), c.asks) << c.command_string;
}

}  // namespace
