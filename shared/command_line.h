// The command-line string: what the host's arguments give, as a DOS program's
// command tail would hold it, kept in the string space for the whole run.
#pragma once
#include <string_view>

#include "shared/text.h"

// The command-line string that the host's arguments give (argv[1..] joined by
// one blank, cut at the first CR and at 127 bytes, leading blanks and tabs
// dropped); nothing is charged.
Text command_string_of(int argc, const char* const* argv);
// Fixes the command-line string from the host's arguments, charged to the
// string space. frame_start calls it; forget_command_line gives the charge
// back before the string space is sized again.
void fix_command_line(int argc, const char* const* argv);
void forget_command_line();
std::string_view command_line();
// A text's first word: its bytes up to the first blank or tab.
std::string_view first_word(std::string_view text);
// The dry run's command line: the string loses its first word and the blanks
// and tabs after it, as if the rest had been the whole tail, and its charge
// becomes the rest's.
void drop_first_word();
