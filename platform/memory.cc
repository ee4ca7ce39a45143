// Conventional memory as a fixed amount: every block is real storage from the
// host, charged against the amount while it lives, so that the largest free
// block is what the live blocks leave.
#include "platform/memory.h"

#include <cstdlib>
#include <vector>

namespace {

struct Block {
  void* storage;
  uint32_t size;
};

uint32_t capacity = kConventionalFree;
uint32_t held = 0;
std::vector<Block> blocks;

}  // namespace

// A block still live stays valid and is given back by its dos::release as
// usual, but no longer counts against the new amount.
void dos::memory_init(uint32_t new_capacity) {
  for (Block& block : blocks) block.size = 0;
  capacity = new_capacity;
  held = 0;
}

uint32_t dos::largest_free_block() { return capacity - held; }

void* dos::allocate(uint32_t n) {
  if (n > dos::largest_free_block()) return nullptr;
  void* storage = std::malloc(n > 0 ? n : 1);
  if (storage == nullptr) return nullptr;
  blocks.push_back(Block{storage, n});
  held += n;
  return storage;
}

void dos::release(void* storage) {
  for (size_t i = 0; i < blocks.size(); i++) {
    if (blocks[i].storage != storage) continue;
    held -= blocks[i].size;
    std::free(storage);
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}
