// FASTFILE: one read of the whole file into the file buffer, one pass to count
// its lines, and the lines stored later by the splitter. Both memory tests are
// made before any memory is asked for, so a load never fails half way.
#include "shared/fastfile.h"

#include <cstring>

#include "platform/dos/memory.h"
#include "shared/errors.h"
#include "shared/files.h"
#include "shared/strrest.h"

namespace {

// The file buffer, the loader's one piece of state. A Load that passes its
// memory tests sets it, whether its read then succeeds or not; Fill empties it
// again, and so does the next Load that passes its tests. Between a Load and
// the Fill after it, it is the held file: the bytes that Fill will split.
struct FileBuffer {
  uint16_t* words = nullptr;  // from conventional memory; null when no file is held
  uint32_t word_count = 0;
  uint32_t size = 0;         // the file's bytes in it: one less than the words hold when odd
  LineEnds ends = kCrLines;  // the rule that counted the held file's lines
};
FileBuffer held;

void release_buffer() {
  dos::release(held.words);
  held = FileBuffer{};
}

}  // namespace

int32_t count_lines(const uint8_t* bytes, uint32_t size, LineEnds ends) {
  if (size == 0) return 1;
  ends = line_rule(bytes, size, ends);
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
  held.words = static_cast<uint16_t*>(dos::allocate(2 * words));
  if (held.words == nullptr) return errors::kOutOfMemory;  // only when the host itself has no memory left
  held.word_count = words;
  held.size = static_cast<uint32_t>(size);
  held.ends = ends;
  std::memset(held.words, 0, 2 * words);
  file_read(handle, held.words, static_cast<uint32_t>(size));
  if (error_number() != 0) return error_number();

  // The rule that reads these bytes, for the count and the Fill after it.
  held.ends = line_rule(reinterpret_cast<const uint8_t*>(held.words), static_cast<uint32_t>(size), ends);
  int32_t lines = count_lines(reinterpret_cast<const uint8_t*>(held.words), static_cast<uint32_t>(size), held.ends);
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
  if (held.words == nullptr) return;
  Split(lines, held.words, held.word_count, held.ends);
  release_buffer();
}

std::string_view held_bytes() { return std::string_view(reinterpret_cast<const char*>(held.words), held.size); }

LinesRead read_lines(std::string_view name, LineArray& lines, int least, LineEnds ends, HeldCopy copy) {
  LinesRead read;
  read.count = Load(name, ends);
  read.error = error_number();
  if (read.error != 0) {
    read.count = 0;
    return read;
  }
  if (copy == kCopyHeld) read.bytes = held_bytes();
  read.ends = held.ends;
  read.outcome = LinesOutcome::kTooFewLines;
  if (read.count < least) return read;
  read.outcome = LinesOutcome::kNoRoomForArray;
  if (!lines.create(read.count)) {
    read.error = errors::kOutOfStringSpace;
    set_error_number(read.error);
    return read;
  }
  Fill(lines);
  read.error = error_number();
  read.outcome = read.error == 0 ? LinesOutcome::kRead : LinesOutcome::kNotFilled;
  return read;
}
