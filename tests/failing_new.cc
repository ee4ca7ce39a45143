// The failing operator new (see failing_new.h), and the operator delete that
// goes with it: both on malloc, so that every build, the sanitizers' too, sees
// blocks given back the way they were taken. Kept in a file of its own so that
// no caller's new and delete are inlined into each other.
#include "tests/failing_new.h"

#include <cstdlib>
#include <new>

namespace {
bool counting = false;
long allocations = 0;
long fail_at = 0;
bool has_failed = false;

void* take(std::size_t n) {
  if (counting && ++allocations == fail_at) {
    has_failed = true;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();  // a handler that comes back asks for another try, which succeeds
  }
  if (void* block = std::malloc(n > 0 ? n : 1)) return block;
  throw std::bad_alloc();
}
}  // namespace

void failing_new::arm(long n) {
  allocations = 0;
  fail_at = n;
  has_failed = false;
  counting = true;
}

long failing_new::disarm() {
  counting = false;
  return allocations;
}

bool failing_new::failed() { return has_failed; }

void* operator new(std::size_t n) { return take(n); }
void* operator new[](std::size_t n) { return take(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n > 0 ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n > 0 ? n : 1); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
