// The letter case of DOS text: upper-casing changes the bytes a to z into A
// to Z and leaves every other byte, those above 127 included, as it is. The
// file layer matches names by it, the text rules upper-case by it, and the
// scan compares names by it. And the one way a byte that would not show is
// written out for a person to read: \xNN.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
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

// Which bytes append_escaped writes as \xNN: the control bytes (below 20h, and
// 7Fh), which would break a line or move a terminal's cursor; or those and
// every byte above 7Eh too, for a report that must read the same in any
// character set.
enum Escape : uint8_t { kControlBytes, kControlAndHighBytes };

constexpr bool escaped_byte(unsigned char byte, Escape which) {
  return byte < 0x20 || byte == 0x7F || (which == kControlAndHighBytes && byte > 0x7E);
}

// text after out, each byte that which names as \xNN (two upper-case hex
// digits), the others as they are. Runs of bytes that show go in whole: a
// report may show hundreds of thousands of names.
inline void append_escaped(std::string& out, std::string_view text, Escape which) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); i++) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (!escaped_byte(byte, which)) continue;
    out.append(text.substr(plain, i - plain));
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

}  // namespace ascii
