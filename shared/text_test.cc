/*
 * Checks that upper-casing leaves punctuation and byte 0xE4 alone, and searches respect case.
 */
#include "shared/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, TextRules) {
  EXPECT_EQ(upper_case("abc xyz{`\xe4"), "ABC XYZ{`\xe4");
  EXPECT_EQ(search("/i/B/t", "/B"), 3);
  EXPECT_EQ(search("/i", "/I"), 0);
}

}  // namespace
