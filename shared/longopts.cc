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
};
constexpr LongOption kLongOptions[] = {
    {kHelpOption, "Display this help"},
    {kVersionOption, "Display the version"},
    {kCheckOption, "Check the set-up here; change nothing"},
};

// Where the help texts start, as in "   --version   Display the version".
constexpr size_t kHelpColumn = 15;

}  // namespace

bool asks_for_check(std::string_view command_string) { return first_word(command_string) == kCheckOption; }

void print_long_options() {
  for (const LongOption& option : kLongOptions) {
    std::string line = "   " + std::string(option.name);
    line.resize(kHelpColumn, ' ');
    print_line(line + option.help);
  }
}
