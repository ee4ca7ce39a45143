// The command-line string, fixed from the host's arguments as a DOS command
// tail and kept in the string space.
#include "shared/command_line.h"

#include <algorithm>
#include <string>

#include "shared/strspace.h"

namespace {

constexpr size_t kTailLimit = 127;      // a DOS command tail, without its CR
constexpr const char* kBlanks = " \t";  // what is dropped before the string, and what ends a word

// The command-line string: fix_command_line sets it at the run's start,
// drop_first_word shortens it for the dry run; empty before the first run.
KeptText command_string;

}  // namespace

Text command_string_of(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; i++) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  tail = tail.substr(0, tail.find('\r'));
  tail.resize(std::min(tail.size(), kTailLimit));
  size_t first = tail.find_first_not_of(kBlanks);
  return first == std::string::npos ? Text() : tail.substr(first);
}

void fix_command_line(int argc, const char* const* argv) { command_string.assign(command_string_of(argc, argv)); }

void forget_command_line() { command_string.assign(""); }

std::string_view command_line() { return command_string.str(); }

std::string_view first_word(std::string_view text) { return text.substr(0, text.find_first_of(kBlanks)); }

void drop_first_word() {
  std::string_view rest = command_line().substr(first_word(command_line()).size());
  size_t first = rest.find_first_not_of(kBlanks);
  Text kept(first == std::string_view::npos ? std::string_view() : rest.substr(first));
  command_string.assign(kept);  // shorter: it always fits
}
