// STRREST, the line splitter: cuts the text of a loaded file buffer into lines
// and stores them into a line array. Every CR ends a line and the byte after it
// is skipped whatever it is; an LF alone is an ordinary byte.
#pragma once
#include <cstdint>

#include "shared/strspace.h"

// words: the buffer as 16-bit words, two bytes each, the low half first.
// Error number 0, 100 when the text has more lines than the array has
// elements (nothing changed), 14 when the string space cannot take a line.
void Split(LineArray& lines, const uint16_t* words, uint32_t word_count);
