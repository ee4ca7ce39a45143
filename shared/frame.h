// The program frame both programs stand on: the command-line string, console
// output, the error number and the file operations that set it, the text
// rules, the clean-up handlers and the end of a run.
//
// A run starts with frame_start() and ends with frame_end(), which runs the
// clean-up handlers (latest first) and returns the exit status for main() to
// end the process with; a signal runs the same handlers at a safe point
// instead. platform/process.h says what runs when, in which order.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dosfile.h"

// A text: a byte string, any byte value, 0 included.
using Text = std::string;

// Fixes the command-line string from the host's arguments (argv[1..] joined by
// one blank, cut at the first CR and at 127 bytes, leading blanks and tabs
// dropped), sizes the string space, and clears the error number and the
// clean-up handlers. The string is charged to the string space.
void frame_start(int argc, const char* const* argv, uint32_t string_space);
std::string_view command_line();
// The command-line string that the host's arguments give, as frame_start
// fixes it; nothing is charged.
Text command_string_of(int argc, const char* const* argv);
// A text's first word: its bytes up to the first blank or tab.
std::string_view first_word(std::string_view text);
// The dry run's command line: the string loses its first word and the blanks
// and tabs after it, as if the rest had been the whole tail, and its charge
// becomes the rest's.
void drop_first_word();

// Console output: never fails, never touches the error number.
void print_line(std::string_view text);  // text, then CR LF
void print_text(std::string_view text);  // text alone; the line goes on
// The one message that names a file: "Error reading ", the name, CR LF.
void print_read_error(std::string_view name);

// The error number: 0 when the last file operation succeeded.
uint16_t error_number();
void set_error_number(uint16_t number);

// File operations. Each clears the error number when it starts and sets it from
// the error table when it fails. Names must have 1 to 64 characters (64 when
// not, before the host is asked).
int file_open_read_write(std::string_view name);  // the handle, or -1
int file_open_read(std::string_view name);        // the handle, or -1
void file_create(std::string_view name);          // created empty and closed again
// Reads n bytes at the current position; fewer is 62, 0 asked is 83.
uint32_t file_read(int handle, void* buffer, uint32_t n);
// Reads n bytes at offset, as one request; the current position stays.
uint32_t file_read_at(int handle, uint64_t offset, void* buffer, uint32_t n);
// The next stretch of bytes that the file holds at or after offset, from
// *start up to *end; between offset and *start lies a hole, which reads as NUL
// bytes. Both are offset when nothing more can be told (also on a failure).
void file_next_data(int handle, uint64_t offset, uint64_t* start, uint64_t* end);
// Writes the bytes; fewer taken is 61 (a full disk), 0 given is 83.
void file_write(int handle, std::string_view bytes);
void file_close(int handle);
int64_t file_length(int handle);                   // -1 when it cannot be taken
int64_t file_size_by_name(std::string_view name);  // -1 when it cannot be taken
// Read-only, hidden and system files count; directories do not. Leaves the
// error number alone.
bool file_exists(std::string_view name);
// What a name leads to, told without opening it (dos::look_up); false, and
// the error number set, when its directory part cannot be looked up.
bool file_look_up(std::string_view name, dos::Entry* entry);

// The error number that a DOS answer gives: a device failure maps like the same
// code given directly.
uint16_t error_for(uint16_t dos_code);

// Text rules: equality is ==; upper-casing changes a to z only; search counts
// from 1 and gives 0 when not found.
Text upper_case(std::string_view text);
int search(std::string_view text, std::string_view wanted);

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
