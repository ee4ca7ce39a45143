// TORVANEK, the game limiter: keeps a caller to one copy of the door game.
#pragma once

#include <cstdint>

#include "platform/host/hostpc.h"

// The limiter's string space, in bytes.
constexpr uint32_t kLimiterStringSpace = 49152;

// One whole run; returns the exit status: 0 when the caller may enter the game
// (or after --help or --version), 50 when the caller already plays in another
// copy or the limiter failed. With --check as the first word, the dry run of
// the set-up instead (limiter/check.h): 1 when it found something to mend,
// else 0; with --players, the verdict for every player of every game, with
// the same statuses; with --game-dir, the game's directory, 0, or why there
// is none, 1; with --console, nothing, and 0 when the host's boot left the
// console lines on standard output, else 1. host: the COM ports' lines as
// the host's boot set them up (none when it did not boot).
int torvanek_run(int argc, const char* const* argv, host::Lines host = {});
// Whether these arguments ask for the dry run or --players, which judges the
// COM ports' settings itself, or for --game-dir, which needs no port: the
// host's machine is not booted for them.
bool torvanek_is_dry_run(int argc, const char* const* argv);
