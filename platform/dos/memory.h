// Conventional memory as DOS keeps it for the process: a fixed amount, from
// which the file buffer and the serial receive buffer are taken. The largest
// free block is what is left of it.
#pragma once
#include <cstdint>

constexpr uint32_t kConventionalFree = 384 * 1024;

namespace dos {

// Starts afresh with this much free (tests make it small to run out).
void memory_init(uint32_t capacity = kConventionalFree);
uint32_t largest_free_block();
// A block of n bytes, or nullptr when no block that large is free.
void* allocate(uint32_t n);
void release(void* block);

}  // namespace dos
