// The active-player scan: whether the caller already plays in another copy of
// the game, by the caller's name at the start of a 512-byte player record of
// any other game's USER.SR.
#pragma once
#include <cstdint>
#include <string_view>

#include "shared/strspace.h"

// config: the lines of TORVANEK.CFG (games on lines 3 to last); current: the
// current game's line, never scanned. Prints the read-error line with the path
// for each player file that does not open, and stops at the first find.
bool scan_for_player(const LineArray& config, int current, std::string_view name);

// Where the last scan found the caller: the game's configuration line and the
// record, counted from 0. Line 0 when it found nothing.
struct ScanFind {
  int line = 0;
  uint64_t record = 0;
};
ScanFind scan_find();
