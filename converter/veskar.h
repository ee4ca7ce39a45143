// VESKAR, the drop-file converter: writes the door game's DOORFILE.SR from the
// BBS's SFDOORS.DAT, with switches that change three of its lines.
#pragma once

// One whole run; returns the exit status: 0 after success, the help or the
// version, 1 when DOORFILE.SR could not be written in full. With --check as
// the first word, the dry run (converter/check.h): 1 when it found something
// to mend, else 0.
int veskar_run(int argc, const char* const* argv);
