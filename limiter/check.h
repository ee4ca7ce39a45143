// torvanek --check: the sysop's dry run of the limiter's set-up, run where the
// door script runs torvanek. It reads what a normal run reads, by the same
// rules and in the same order (TORVANEK.CFG, the door information file, the
// player files, the notice files), with the string space charged as a normal
// run charges it at each point, and reports each finding on a line of its own.
// It opens regular files only, writes nothing, and never opens a serial
// device: the caller's port is judged by the setting's classifier alone.
#pragma once

// The command-line string is what followed --check: a game number, or
// nothing. Returns the exit status: 1 when a fix: line was printed, else 0.
int check_limiter();

// torvanek --players: TORVANEK.CFG read as the check reads it, then the
// command-line string's game number if it has one, then the report of
// limiter/players.h for that game or every game. Returns the exit status: 1
// when a fix: line was printed, else 0.
int check_players();
