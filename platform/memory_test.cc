// The modelled conventional memory: blocks are charged while they live and the
// largest free block is what they leave.
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Memory, BlocksAreChargedUntilFreed) {
  dosmem_init(1000);
  EXPECT_EQ(dosmem_largest_free(), 1000u);
  void* first = dosmem_alloc(600);
  ASSERT_NE(first, nullptr);
  std::memset(first, 1, 600);  // real storage of the full size
  EXPECT_EQ(dosmem_largest_free(), 400u);
  EXPECT_EQ(dosmem_alloc(401), nullptr);
  EXPECT_EQ(dosmem_largest_free(), 400u);  // a refused block charges nothing
  void* second = dosmem_alloc(400);
  ASSERT_NE(second, nullptr);
  std::memset(second, 2, 400);
  EXPECT_EQ(dosmem_largest_free(), 0u);
  EXPECT_EQ(dosmem_alloc(1), nullptr);
  dosmem_free(first);
  EXPECT_EQ(dosmem_largest_free(), 600u);
  dosmem_free(second);
  EXPECT_EQ(dosmem_largest_free(), 1000u);
}

TEST(Memory, StartsWithTheConventionalAmount) {
  dosmem_init();
  EXPECT_EQ(dosmem_largest_free(), kConventionalFree);
  EXPECT_EQ(dosmem_alloc(kConventionalFree + 1), nullptr);
  void* all = dosmem_alloc(kConventionalFree);
  ASSERT_NE(all, nullptr);
  dosmem_free(all);
  EXPECT_EQ(dosmem_largest_free(), kConventionalFree);
}

TEST(Memory, ABlockLiveAcrossAFreshStartStaysUsableAndUncharged) {
  dosmem_init(100);
  char* old = static_cast<char*>(dosmem_alloc(80));
  ASSERT_NE(old, nullptr);
  dosmem_init(50);
  EXPECT_EQ(dosmem_largest_free(), 50u);
  std::memset(old, 3, 80);
  void* block = dosmem_alloc(50);
  ASSERT_NE(block, nullptr);
  dosmem_free(old);
  EXPECT_EQ(dosmem_largest_free(), 0u);
  dosmem_free(block);
  EXPECT_EQ(dosmem_largest_free(), 50u);
}

}  // namespace
