// FASTFILE: one read of the whole file into the file buffer, one pass to count
// its lines, and the lines stored later by the splitter. Both memory tests are
// made before any memory is asked for, so a load never fails half way.
#include "shared/fastfile.h"

#include <cstring>

#include "platform/memory.h"
#include "shared/errors.h"
#include "shared/files.h"
#include "shared/strrest.h"

namespace {

uint16_t* buffer = nullptr;  // the file buffer, from conventional memory
uint32_t buffer_words = 0;
uint32_t buffer_size = 0;         // the file's bytes in it: one less than the words hold when odd
LineEnds buffer_ends = kCrLines;  // the rule that counted the held file's lines

void release_buffer() {
  dos::release(buffer);
  buffer = nullptr;
  buffer_words = 0;
  buffer_size = 0;
}

}  // namespace

int32_t count_lines(const uint8_t* bytes, uint32_t size, LineEnds ends) {
  if (size == 0) return 1;
  const uint8_t line_end = ends == kLfLines ? '\n' : '\r';
  int64_t count = 1;
  for (uint32_t i = 0; i + 1 < size; i++)
    if (bytes[i] == line_end) count++;
  if (ends == kCrLines && size >= 2 && bytes[size - 2] == '\r' && bytes[size - 1] == '\n') count--;
  return count > INT16_MAX ? -1 : static_cast<int32_t>(count);
}

namespace {

// Reads the open file, size bytes long, into a new file buffer and counts its
// lines into *count. The tests come in their fixed order, all before any
// memory is asked for; what comes back is the error number that the load is to
// leave, 0 when it went well.
uint16_t read_whole(int handle, int64_t size, LineEnds ends, int16_t* count) {
  if (static_cast<int64_t>(strspace_free()) - kLoadMargin < size) return errors::kOutOfStringSpace;
  if (size < 1) return errors::kPastEndOfFile;
  uint32_t words = static_cast<uint32_t>((size + 1) / 2);
  // Measured while an old buffer is still held: it goes only once the new one is sure.
  if (static_cast<int64_t>(dos::largest_free_block()) - kLoadMargin < 2 * static_cast<int64_t>(words))
    return errors::kOutOfMemory;

  release_buffer();
  buffer = static_cast<uint16_t*>(dos::allocate(2 * words));
  if (buffer == nullptr) return errors::kOutOfMemory;  // only when the host itself has no memory left
  buffer_words = words;
  buffer_size = static_cast<uint32_t>(size);
  buffer_ends = ends;
  std::memset(buffer, 0, 2 * words);
  file_read(handle, buffer, static_cast<uint32_t>(size));
  if (error_number() != 0) return error_number();

  int32_t lines = count_lines(reinterpret_cast<const uint8_t*>(buffer), static_cast<uint32_t>(size), ends);
  // More lines than a count can hold: such a line array could never fit.
  if (lines < 0) return errors::kOutOfStringSpace;
  *count = static_cast<int16_t>(lines);
  return 0;
}

}  // namespace

int16_t Load(std::string_view name, LineEnds ends) {
  int handle = file_open_read_write(name);
  if (error_number() != 0) return 0;

  int16_t count = 0;
  int64_t size = file_length(handle);  // -1 when it cannot be taken
  uint16_t pending = read_whole(handle, size, ends, &count);
  // A close that fails leaves its own error number; the pending one follows a clean close.
  file_close(handle);
  if (error_number() == 0) set_error_number(pending);
  return count;
}

void Fill(LineArray& lines) {
  if (buffer == nullptr) return;
  Split(lines, buffer, buffer_words, buffer_ends);
  release_buffer();
}

std::string_view held_bytes() { return std::string_view(reinterpret_cast<const char*>(buffer), buffer_size); }
