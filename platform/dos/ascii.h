// The letter case of DOS text: upper-casing changes the bytes a to z into A
// to Z and leaves every other byte, those above 127 included, as it is. The
// file layer matches names by it, the text rules upper-case by it, and the
// scan compares names by it.
#pragma once
#include <cstddef>
#include <string_view>

namespace ascii {

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// Whether a and b are equal once both are upper-cased; stops at the first byte
// that differs.
constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

}  // namespace ascii
