// STRREST: cuts the buffer text into lines in two passes, so that each line
// string is made once at its final length and the bytes are then copied in one
// sweep over the buffer.
#include "shared/strrest.h"

#include <bit>
#include <cstring>

#include "shared/errors.h"

// The buffer's words hold the file's bytes in file order, low half first:
// on this host that is simply memory order.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kEofMark = 0x1A;

// The end of the buffer text: the trailing NULs, then one end-of-file mark, dropped.
uint32_t text_end(const uint8_t* bytes, uint32_t size) {
  uint32_t end = size;
  while (end > 0 && bytes[end - 1] == 0) end--;
  if (end > 0 && bytes[end - 1] == kEofMark) end--;
  return end;
}

// Where the first byte from pos on that is c stands, or end when there is none.
uint32_t find(const uint8_t* bytes, uint32_t pos, uint32_t end, uint8_t c) {
  const void* stop = std::memchr(bytes + pos, c, end - pos);
  return stop == nullptr ? end : static_cast<uint32_t>(static_cast<const uint8_t*>(stop) - bytes);
}

// The length of the line that starts at pos. CR rule: up to the next CR or the
// end. LF rule: up to the next LF or the end, and within that up to its first
// CR.
uint32_t line_length(const uint8_t* bytes, uint32_t pos, uint32_t end, LineEnds ends) {
  if (ends == kCrLines) return find(bytes, pos, end, kCr) - pos;
  return find(bytes, pos, find(bytes, pos, end, kLf), kCr) - pos;
}

// Where the next line starts, from the end of the line's kept bytes. CR rule:
// past the CR and the one byte after it, whatever it is. LF rule: past the
// next LF, whatever the line dropped before it.
uint32_t next_line(const uint8_t* bytes, uint32_t pos, uint32_t length, uint32_t end, LineEnds ends) {
  uint32_t at = pos + length;
  if (ends == kCrLines) return at + 2;
  uint32_t lf = find(bytes, at, end, kLf);
  return lf == end ? end : lf + 1;
}

}  // namespace

LineEnds line_rule(const uint8_t* bytes, uint32_t size, LineEnds ends) {
  if (ends != kCrUnlessNoCr) return ends;
  return std::memchr(bytes, kCr, size) != nullptr ? kCrLines : kLfLines;
}

void Split(LineArray& lines, const uint16_t* words, uint32_t word_count, LineEnds ends) {
  set_error_number(0);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
  ends = line_rule(bytes, 2 * word_count, ends);
  uint32_t end = text_end(bytes, 2 * word_count);

  int count = 0;
  for (uint32_t pos = 0; pos < end; pos = next_line(bytes, pos, line_length(bytes, pos, end, ends), end, ends)) count++;
  if (count > lines.count()) {
    set_error_number(errors::kTooManyLines);
    return;
  }

  int stored = 0;
  for (uint32_t pos = 0; pos < end && stored < count;) {
    uint32_t length = line_length(bytes, pos, end, ends);
    if (!lines.store(stored + 1, std::string(length, ' '))) {
      set_error_number(errors::kOutOfStringSpace);  // the string space is full: nothing more is stored
      break;
    }
    stored++;
    pos = next_line(bytes, pos, length, end, ends);
  }

  uint32_t pos = 0;
  for (int k = 1; k <= stored; k++) {
    uint32_t length = static_cast<uint32_t>(lines[k].size());
    std::memcpy(lines.data(k), bytes + pos, length);
    pos = next_line(bytes, pos, length, end, ends);
  }
}

std::string_view line_at(const uint8_t* bytes, uint32_t size, int k, LineEnds ends) {
  ends = line_rule(bytes, size, ends);
  uint32_t end = text_end(bytes, size);
  for (uint32_t pos = 0; pos < end; k--) {
    uint32_t length = line_length(bytes, pos, end, ends);
    if (k == 1) return std::string_view(reinterpret_cast<const char*>(bytes) + pos, length);
    pos = next_line(bytes, pos, length, end, ends);
  }
  return {};
}
