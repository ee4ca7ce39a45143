// TORVANEK, the game limiter: keeps a caller to one copy of the door game.
#pragma once

// One whole run; returns the exit status: 0 when the caller may enter the game
// (or after --help or --version), 50 when the caller already plays in another
// copy or the limiter failed.
int torvanek_run(int argc, const char* const* argv);
