// STRREST, the line splitter: cuts the text of a loaded file buffer into lines
// and stores them into a line array. Every DOS file is cut by its CR rule:
// every CR ends a line and the byte after it is skipped whatever it is; an LF
// alone is an ordinary byte. The drop files that Linux BBSes write are cut by
// the LF rule instead: every LF ends a line, and a CR just before it goes with it.
#pragma once
#include <cstdint>
#include <string_view>

#include "shared/strspace.h"

enum LineEnds : uint8_t {
  kCrLines,  // the CR rule
  kLfLines,  // the LF rule: CR LF or LF alone
};

// words: the buffer as 16-bit words, two bytes each, the low half first.
// Error number 0, kTooManyLines when the text has more lines than the array
// has elements (nothing changed), kOutOfStringSpace when the string space
// cannot take a line.
void Split(LineArray& lines, const uint16_t* words, uint32_t word_count, LineEnds ends = kCrLines);
// Line k (from 1) of a whole file's bytes, cut as Split cuts it, the empty text
// for a line the file does not have: one line looked at without a line array,
// so nothing is charged.
std::string_view line_at(const uint8_t* bytes, uint32_t size, int k, LineEnds ends);
