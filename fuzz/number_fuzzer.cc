// The number rule against a reference that reads the text as a state machine
// and keeps the value twice: modulo 65536 all the way, and exactly (128 bits)
// while the digits fit, so that the wrap is checked against the true value.
#include <cstdint>
#include <string_view>

#include "fuzz/scratch.h"
#include "limiter/number.h"

namespace {

struct Reference {
  uint16_t low = 0;  // the value modulo 65536
  unsigned __int128 exact = 0;
  bool exact_known = true;  // false once the value no longer fits 128 bits
  bool negative = false;
};

Reference read_number(std::string_view text) {
  enum { kBlanks, kDigits } state = kBlanks;
  Reference r;
  for (unsigned char c : text) {
    if (state == kBlanks) {
      if (c == ' ') continue;
      state = kDigits;
      if (c == '+' || c == '-') {
        r.negative = c == '-';
        continue;
      }
    }
    if (c == ' ') continue;
    if (c < '0' || c > '9') break;
    unsigned digit = c - '0';
    r.low = static_cast<uint16_t>((r.low * 10u + digit) % 65536u);
    if (r.exact_known) {
      if (r.exact > (~static_cast<unsigned __int128>(0) - digit) / 10)
        r.exact_known = false;
      else
        r.exact = r.exact * 10 + digit;
    }
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Reference r = read_number(text);
  uint16_t expected = r.negative ? static_cast<uint16_t>(65536u - r.low) : r.low;
  if (r.exact_known) {
    uint16_t from_exact = static_cast<uint16_t>(r.exact & 0xFFFF);
    if (r.negative) from_exact = static_cast<uint16_t>(0u - from_exact);
    FUZZ_CHECK(from_exact == expected);
  }
  int16_t got = number_from_text(text);
  FUZZ_CHECK(static_cast<uint16_t>(got) == expected);
  // Whatever follows the first byte that ends the number changes nothing.
  size_t end = 0;
  while (end < size && text[end] == ' ') end++;
  if (end < size && (text[end] == '+' || text[end] == '-')) end++;
  while (end < size && (text[end] == ' ' || (text[end] >= '0' && text[end] <= '9'))) end++;
  FUZZ_CHECK(number_from_text(text.substr(0, end)) == got);
  return 0;
}
