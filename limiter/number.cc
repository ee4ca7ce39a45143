// The number rule.
#include "limiter/number.h"

#include "shared/digits.h"

int16_t number_from_text(std::string_view text, size_t* end) {
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') at++;
  bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) at++;
  // Unsigned arithmetic wraps, and the low 16 bits come out as if it never had.
  uint32_t value = 0;
  for (; at < text.size(); at++) {
    char c = text[at];
    if (c == ' ') continue;
    if (!is_digit(c)) break;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (end != nullptr) *end = at;
  if (negative) value = 0 - value;
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}
