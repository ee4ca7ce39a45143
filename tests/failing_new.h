// A seam for out-of-memory tests: the binary's operator new stands in for the
// host's and, once armed, makes one chosen allocation find no memory, as the
// host's does when malloc finds nothing: the new-handler is called (the
// frame's ends the run), else std::bad_alloc is thrown.
#pragma once

namespace failing_new {

// Counts allocations from now on; the n-th fails (none when n is 0).
void arm(long n);
// Stops counting. Returns how many were counted.
long disarm();
// Whether the chosen allocation was reached and failed.
bool failed();

}  // namespace failing_new
