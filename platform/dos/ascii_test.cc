// The letter case of DOS text: only a to z change, and a comparison that
// ignores case folds both sides by that rule alone.
#include "platform/dos/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Ascii, UpperChangesOnlyAToZ) {
  for (int byte = 0; byte < 256; byte++) {
    char c = static_cast<char>(byte);
    char expected = byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32) : c;
    EXPECT_EQ(ascii::upper(c), expected) << "byte " << byte;
  }
}

TEST(Ascii, EqualIgnoringCaseFoldsBothSides) {
  struct {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"jOe\xe4", "JOE\xe4", true},
      {"JoE", "jOe", true},  // either side may carry lower case
      {"", "", true},
      {"joe\xe4", "JOE\xc4", false},  // bytes above 127 keep their case
      {"joe", "JOE ", false},         // lengths differ
      {"{", "[", false},              // 32 apart, but no letters
      {"`", "@", false},
      {std::string("a\0b", 3), std::string("A\0B", 3), true},
      {std::string("a\0b", 3), "A", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii::equal_ignoring_case(c.a, c.b), c.equal) << c.a << " | " << c.b;
    EXPECT_EQ(ascii::equal_ignoring_case(c.b, c.a), c.equal) << c.b << " | " << c.a;
  }
}

}  // namespace
