// The run's start and end, which both programs stand on: the clean-up
// handlers, and how the run ends when the host's memory does.
//
// A run starts with frame_start() and ends with frame_end(), which runs the
// clean-up handlers (latest first) and returns the exit status for main() to
// end the process with; a signal runs the same handlers at a safe point
// instead. platform/dos/process.h says what runs when, in which order.
#pragma once
#include <cstdint>
#include <string_view>

// Fixes the command-line string from the host's arguments (command_line.h),
// sizes the string space, and clears the error number and the clean-up
// handlers. The string is charged to the string space.
void frame_start(int argc, const char* const* argv, uint32_t string_space);

// Registers a clean-up handler: the handlers run latest first, each once, when
// the run ends by frame_end() or by a signal.
void add_clean_up_handler(void (*handler)());
// How the run ends when the host has no memory left for it: as the program's
// own failure ends it. The words (kept, not copied) are printed as they are,
// the clean-up handlers run, and the process ends with status; nothing on
// that way allocates. Set before frame_start, whose string may be the first
// allocation.
void on_no_memory(int status, std::string_view words);
// The run's own end: runs the clean-up handlers and returns status for main()
// to hand to process::exit(). A signal that arrives meanwhile waits until the
// last handler has run, and then ends the run itself.
int frame_end(int status);
