// The number rule for the game number and the port number: leading blanks, one
// sign, digits with blanks among them passed over, ended by any other byte, and
// the low 16 bits of the value kept. A text without digits is 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// end, when given: where the rule stopped reading (text.size() when it read
// all of it).
int16_t number_from_text(std::string_view text, size_t* end = nullptr);
