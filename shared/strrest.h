// STRREST, the line splitter: cuts the text of a loaded file buffer into lines
// and stores them into a line array. Every DOS file is cut by its CR rule:
// every CR ends a line and the byte after it is skipped whatever it is; an LF
// alone is an ordinary byte. The drop files that Linux BBSes write are cut by
// the LF rule instead: every LF ends a line, and each line ends at its first
// CR, the rest of it up to the LF dropped (a CR LF ends a line as an LF does),
// so that no line holds a CR or an LF. A value taken from such a line can then
// never carry a line of its own into a drop file that a DOS game reads.
#pragma once
#include <cstdint>
#include <string_view>

#include "shared/strspace.h"

enum LineEnds : uint8_t {
  kCrLines,       // the CR rule
  kLfLines,       // the LF rule: CR LF or LF alone, a line cut at its first CR
  kCrUnlessNoCr,  // the CR rule, but the LF rule for a text that holds no CR at all
};
// The rule that cuts these bytes by ends: kCrUnlessNoCr is the CR rule where
// any byte is a CR, else the LF rule; the other two are themselves. A file with
// neither byte reads the same by both.
LineEnds line_rule(const uint8_t* bytes, uint32_t size, LineEnds ends);

// words: the buffer as 16-bit words, two bytes each, the low half first.
// Error number 0, kTooManyLines when the text has more lines than the array
// has elements (nothing changed), kOutOfStringSpace when the string space
// cannot take a line.
void Split(LineArray& lines, const uint16_t* words, uint32_t word_count, LineEnds ends = kCrLines);
// Line k (from 1) of a whole file's bytes, cut as Split cuts it, the empty text
// for a line the file does not have: one line looked at without a line array,
// so nothing is charged.
std::string_view line_at(const uint8_t* bytes, uint32_t size, int k, LineEnds ends);
