// The digit rules that the door files' values and the dry runs' findings
// share: a digit is 0 to 9 alone, and a number is digits and nothing else.
#pragma once
#include <string_view>

#include "shared/text.h"

bool is_digit(char c);
// One or more digits and nothing else: no sign, no blanks.
bool is_number(std::string_view text);
// The run of digits that starts at byte at; empty when none does.
Text digits_from(std::string_view text, size_t at);
// The first run of digits anywhere in the text ("COM2:" gives "2"); empty when
// it has none.
Text first_digits(std::string_view text);
