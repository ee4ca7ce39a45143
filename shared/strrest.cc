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

// The length of the line that starts at pos. CR rule: up to the next CR or the
// end. LF rule: up to the next LF or the end, less a CR just before that LF.
uint32_t line_length(const uint8_t* bytes, uint32_t pos, uint32_t end, LineEnds ends) {
  const void* stop = std::memchr(bytes + pos, ends == kLfLines ? kLf : kCr, end - pos);
  if (!stop) return end - pos;
  uint32_t length = static_cast<uint32_t>(static_cast<const uint8_t*>(stop) - bytes) - pos;
  if (ends == kLfLines && length > 0 && bytes[pos + length - 1] == kCr) length--;
  return length;
}

// Where the next line starts, from the end of the line's kept bytes. CR rule:
// past the CR and the one byte after it, whatever it is. LF rule: past the LF,
// or past the CR LF when the kept bytes stop at a CR (only a CR before an LF is
// left out).
uint32_t next_line(const uint8_t* bytes, uint32_t pos, uint32_t length, uint32_t end, LineEnds ends) {
  uint32_t at = pos + length;
  if (ends == kCrLines) return at + 2;
  return at < end && bytes[at] == kCr ? at + 2 : at + 1;
}

}  // namespace

void Split(LineArray& lines, const uint16_t* words, uint32_t word_count, LineEnds ends) {
  set_error_number(0);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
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
  uint32_t end = text_end(bytes, size);
  for (uint32_t pos = 0; pos < end; k--) {
    uint32_t length = line_length(bytes, pos, end, ends);
    if (k == 1) return std::string_view(reinterpret_cast<const char*>(bytes) + pos, length);
    pos = next_line(bytes, pos, length, end, ends);
  }
  return {};
}
