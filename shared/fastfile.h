// FASTFILE, the whole-file loader: every input file is read through it as
// lines. Load reads a whole file with one read into the file buffer and counts
// its lines; the caller then creates a line array of that many elements and
// Fill has the line splitter store the lines and releases the buffer. At most
// one file is held at a time.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/strrest.h"
#include "shared/strspace.h"

constexpr uint32_t kLoadMargin = 1280;  // bytes both memory tests keep to spare

// Returns the line count; meaningful only when the error number is 0 after it.
// ends: the rule that counts the lines here and cuts them in the Fill after.
int16_t Load(std::string_view name, LineEnds ends = kCrLines);
// Stores the held file's lines into lines (elements 1 on) and releases the
// buffer. Error number kOutOfStringSpace when the string space cannot take a
// line (nothing more is stored); without a held file nothing is stored.
void Fill(LineArray& lines);
// The held file's bytes as read, between a Load that held it and the Fill
// after; empty when no file is held. The dry run looks at its line ends here.
std::string_view held_bytes();
// Lines counted in bytes by the line count rule; above 32767 lines gives -1.
// CR rule: 1 + the CRs among the first size - 1 bytes, less 1 for a closing
// CR LF. LF rule: 1 + the LFs among the first size - 1 bytes. Either count is
// never below the lines that Split stores by the same rule (kCrUnlessNoCr is
// decided by the bytes, line_rule).
int32_t count_lines(const uint8_t* bytes, uint32_t size, LineEnds ends = kCrLines);

// How reading a file as lines ended: each failure apart, so that every caller
// says and charges it in its own way.
enum class LinesOutcome : uint8_t {
  kRead,            // the array holds the file's lines
  kNotLoaded,       // Load failed, the error number says why; nothing else was done
  kTooFewLines,     // loaded, but fewer lines than the caller's least: no array
  kNoRoomForArray,  // the string space cannot take the array: error number kOutOfStringSpace
  kNotFilled,       // Fill could not store every line: error number kOutOfStringSpace
};
struct LinesRead {
  LinesOutcome outcome = LinesOutcome::kNotLoaded;
  uint16_t error = 0;        // the error number that read_lines tested last: 0 for kRead and kTooFewLines
  int16_t count = 0;         // the line count that Load gave, from kTooFewLines on
  std::string bytes;         // the bytes that Load held, when asked for, from kTooFewLines on
  LineEnds ends = kCrLines;  // the rule that cut the lines (kCrUnlessNoCr decided), from kTooFewLines on
};
// Whether the held bytes are copied into LinesRead::bytes, for the dry run,
// which judges a file's line ends.
enum HeldCopy : uint8_t { kNoCopy, kCopyHeld };

// The one calling order of a file read as lines: Load, its error number
// tested, the line count judged against least, the array created with that
// many elements, Fill, and its error number tested; the number tested last is
// handed on in LinesRead::error, so that a caller that words the failure later
// need not find it still in the error number. After kTooFewLines and
// kNoRoomForArray the file stays held, as after any load that Fill does not
// follow.
LinesRead read_lines(std::string_view name, LineArray& lines, int least = 1, LineEnds ends = kCrLines,
                     HeldCopy copy = kNoCopy);
