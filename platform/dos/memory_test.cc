// The modelled conventional memory: blocks are charged while they live and the
// largest free block is what they leave.
#include "platform/dos/memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Memory, BlocksAreChargedUntilFreed) {
  // The amount is one global shared by the tests in this process, so each test sets its own before
  // it allocates.
  dos::memory_init(1000);
  EXPECT_EQ(dos::largest_free_block(), 1000u);
  void* first = dos::allocate(600);
  ASSERT_NE(first, nullptr);
  std::memset(first, 1, 600);  // real storage of the full size
  EXPECT_EQ(dos::largest_free_block(), 400u);
  EXPECT_EQ(dos::allocate(401), nullptr);
  EXPECT_EQ(dos::largest_free_block(), 400u);  // a refused block charges nothing
  // A request for exactly what is left is granted, because only n greater than the largest free
  // block is refused.
  void* second = dos::allocate(400);
  ASSERT_NE(second, nullptr);
  std::memset(second, 2, 400);
  EXPECT_EQ(dos::largest_free_block(), 0u);
  EXPECT_EQ(dos::allocate(1), nullptr);
  // Blocks are found by pointer, so the older one can go first: 1000 - 400 leaves 600.
  dos::release(first);
  EXPECT_EQ(dos::largest_free_block(), 600u);
  dos::release(second);
  EXPECT_EQ(dos::largest_free_block(), 1000u);
}

TEST(Memory, StartsWithTheConventionalAmount) {
  dos::memory_init();
  EXPECT_EQ(dos::largest_free_block(), kConventionalFree);
  EXPECT_EQ(dos::allocate(kConventionalFree + 1), nullptr);
  void* all = dos::allocate(kConventionalFree);
  ASSERT_NE(all, nullptr);
  dos::release(all);
  EXPECT_EQ(dos::largest_free_block(), kConventionalFree);
}

TEST(Memory, ABlockLiveAcrossAFreshStartStaysUsableAndUncharged) {
  dos::memory_init(100);
  char* old = static_cast<char*>(dos::allocate(80));
  ASSERT_NE(old, nullptr);
  // The 80-byte block is larger than the new amount; its recorded size becomes 0, so it takes
  // nothing from the 50.
  dos::memory_init(50);
  EXPECT_EQ(dos::largest_free_block(), 50u);
  std::memset(old, 3, 80);
  void* block = dos::allocate(50);
  ASSERT_NE(block, nullptr);
  // This subtracts the zeroed size, so held stays 50; subtracting 80 would wrap held and show 80
  // bytes free.
  dos::release(old);
  EXPECT_EQ(dos::largest_free_block(), 0u);
  dos::release(block);
  EXPECT_EQ(dos::largest_free_block(), 50u);
}

}  // namespace
