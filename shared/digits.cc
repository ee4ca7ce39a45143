// The digit rules.
#include "shared/digits.h"

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_number(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_digit(c)) return false;
  return true;
}

// at may equal text.size(), which gives the empty text; beyond that, substr throws
// std::out_of_range.
Text digits_from(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && is_digit(text[end])) end++;
  return Text(text.substr(at, end - at));
}

// With no digit, at ends at text.size(), which digits_from still accepts.
Text first_digits(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && !is_digit(text[at])) at++;
  return digits_from(text, at);
}
