// The console: standard output, written with write(2) exactly as given. A
// failed write (a closed pipe, a full disk) is dropped; nothing goes to stderr.
#pragma once
#include <cstddef>

void console_write(const void* bytes, size_t n);
// Where console bytes go: descriptor 1 unless a test points it elsewhere.
void console_set_fd(int fd);
