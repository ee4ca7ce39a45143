// The console: standard output, written with write(2) exactly as given. A
// failed write (a closed pipe, a full disk) is dropped; nothing goes to stderr.
#pragma once
#include <cstddef>

namespace console {

void write(const void* bytes, size_t n);
// Where console bytes go: descriptor 1 unless a test points it elsewhere.
void set_fd(int fd);

}  // namespace console
