// The console: standard output, written with write(2) exactly as given. A
// failed write (a closed pipe, a full disk) is dropped. Standard error carries
// only one-line reasons why a host setting cannot be used, for the BBS's log.
// When standard output is the caller's line, the host's boot puts the console
// on standard error, or nowhere when that is the caller's line too. What each
// descriptor is, is judged once, at its first line: a regular file or
// /dev/null gets one write a line, a pipe, socket or tty a wait before each
// write that a signal ends.
#pragma once
#include <cstddef>
#include <string_view>

namespace console {

// A descriptor for lines that go nowhere.
constexpr int kNowhere = -1;

void write(const void* bytes, size_t n);
// Where console bytes go: descriptor 1 unless the boot or a test points it
// elsewhere.
void set_fd(int fd);

// One line on standard error: "<program>: <text>", ended with LF, with every
// control byte of the text shown as \xNN so that the line stays one line.
void reason(std::string_view text);
// The program's name that starts every reason line; main() sets it.
void set_program(const char* name);
// Where reason lines go: descriptor 2 unless the boot or a test points it
// elsewhere.
void set_error_fd(int fd);

}  // namespace console
