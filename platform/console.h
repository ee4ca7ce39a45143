// The console: standard output, written with write(2) exactly as given. A
// failed write (a closed pipe, a full disk) is dropped. Standard error gets
// only the one-line reasons why a host setting cannot be used, for the BBS's
// log.
#pragma once
#include <cstddef>
#include <string_view>

namespace console {

void write(const void* bytes, size_t n);
// Where console bytes go: descriptor 1 unless a test points it elsewhere.
void set_fd(int fd);

// One line on standard error: the text with its control bytes shown as \xNN,
// then LF. A failed write is dropped.
void error_line(std::string_view text);
// Where error lines go: descriptor 2 unless a test points it elsewhere.
void set_error_fd(int fd);

}  // namespace console
