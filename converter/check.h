// veskar --check: the sysop's dry run of the converter, run where the door
// script runs veskar. It reads the door information file as a normal run
// reads it (the same reader, loaded and charged alike), shows the seven lines
// that a run with these switches would write, built by the function the
// writer uses, and judges them and the DOORFILE.SR that is there, one finding
// a line. It opens regular files only and writes nothing.
#pragma once

// The command-line string is what followed --check: the switches. Returns the
// exit status: 1 when a fix: line was printed, else 0.
int check_converter();
