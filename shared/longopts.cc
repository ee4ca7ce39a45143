// The long options and their help lines, one table for both programs, so that
// an option added later shows in both helps.
#include "shared/longopts.h"

#include <string>

#include "shared/command_line.h"
#include "shared/print.h"

namespace {

struct LongOption {
  std::string_view name;
  const char* help;
  bool limiter_alone;
};
constexpr LongOption kLongOptions[] = {
    {kHelpOption, "Display this help", false},
    {kVersionOption, "Display the version", false},
    {kCheckOption, "Check the set-up here; change nothing", false},
    {kPlayersOption, "Tell which players their own game would refuse; change nothing", true},
    {kGameDirOption, "Print the directory of game gamenumber; change nothing", true},
    {kConsoleOption, "End with 0 if console lines go to standard output, else 1", true},
};

// Where the help texts start, as in "   --version   Display the version".
constexpr size_t kHelpColumn = 15;

}  // namespace

bool asks_for_check(std::string_view command_string) { return first_word(command_string) == kCheckOption; }

bool asks_for_players(std::string_view command_string) { return first_word(command_string) == kPlayersOption; }

bool asks_for_game_dir(std::string_view command_string) { return first_word(command_string) == kGameDirOption; }

bool asks_for_console(std::string_view command_string) { return first_word(command_string) == kConsoleOption; }

void print_long_options(Program program) {
  for (const LongOption& option : kLongOptions) {
    if (option.limiter_alone && program != kLimiter) continue;
    std::string line = "   " + std::string(option.name);
    line.resize(kHelpColumn, ' ');
    print_line(line + option.help);
  }
}
