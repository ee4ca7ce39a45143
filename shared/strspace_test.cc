#include "shared/strspace.h"

#include <gtest/gtest.h>

namespace {

TEST(StringSpace, ChargesTextsAndArrays) {
  strspace_init(100);
  {
    KeptText text;
    ASSERT_TRUE(text.assign("abc"));
    EXPECT_EQ(strspace_free(), 95u);  // n + 2
    ASSERT_TRUE(text.assign(""));
    EXPECT_EQ(strspace_free(), 100u);  // an empty text costs nothing
    LineArray lines;
    ASSERT_TRUE(lines.create(5));
    EXPECT_EQ(strspace_free(), 78u);  // 4n + 2
    ASSERT_TRUE(lines.store(2, "xy"));
    EXPECT_EQ(strspace_free(), 74u);
    ASSERT_TRUE(lines.create(1));  // in place of the old array and its lines
    EXPECT_EQ(strspace_free(), 94u);
  }
  EXPECT_EQ(strspace_free(), 100u);
}

TEST(StringSpace, WhatDoesNotFitIsNotStored) {
  strspace_init(10);
  KeptText text;
  ASSERT_TRUE(text.assign("12345678"));  // exactly 10
  EXPECT_FALSE(text.assign("123456789"));
  EXPECT_EQ(text.str(), "12345678");
  EXPECT_EQ(strspace_free(), 0u);
  LineArray lines;
  EXPECT_FALSE(lines.create(1));
  EXPECT_EQ(lines.count(), 0);
  EXPECT_EQ(lines[1], "");  // outside the array reads as the empty text
}

}  // namespace
