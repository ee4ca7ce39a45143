// Conventional memory as a fixed amount: every block is real storage from the
// host, charged against the amount while it lives, so that the largest free
// block is what the live blocks leave.
#include "platform/dos/memory.h"

#include <cstdlib>
#include <vector>

namespace {

struct Block {
  void* storage;
  uint32_t size;
};

// The amount and what is charged against it. A program runs with the default
// amount; tests and fuzzers set another, or start again, by dos::memory_init.
// dos::allocate and dos::release keep the blocks and the charge in step, so
// it is valid at every moment.
struct Memory {
  uint32_t capacity = kConventionalFree;
  uint32_t held = 0;
  std::vector<Block> blocks;
};
Memory memory;

}  // namespace

// A block still live stays valid and is given back by its dos::release as
// usual, but no longer counts against the new amount.
void dos::memory_init(uint32_t new_capacity) {
  for (Block& block : memory.blocks) block.size = 0;
  memory.capacity = new_capacity;
  memory.held = 0;
}

uint32_t dos::largest_free_block() { return memory.capacity - memory.held; }

void* dos::allocate(uint32_t n) {
  if (n > dos::largest_free_block()) return nullptr;
  void* storage = std::malloc(n > 0 ? n : 1);
  if (storage == nullptr) return nullptr;
  memory.blocks.push_back(Block{storage, n});
  memory.held += n;
  return storage;
}

void dos::release(void* storage) {
  for (size_t i = 0; i < memory.blocks.size(); i++) {
    if (memory.blocks[i].storage != storage) continue;
    memory.held -= memory.blocks[i].size;
    std::free(storage);
    memory.blocks.erase(memory.blocks.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}
