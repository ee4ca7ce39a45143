#include "limiter/number.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberRule, Table) {
  struct {
    const char* text;
    int16_t value;
  } cases[] = {
      {"", 0},       {"2", 2},       {"2x", 2},         {"1 2", 12},
      {"+3", 3},     {"  7", 7},     {"\t7", 0},        {"- 1", -1},
      {"-1", -1},    {"0", 0},       {"abc", 0},        {"--1", 0},
      {"65538", 2},  {"65536", 0},   {"32768", -32768}, {"4294967298", 2},
      {"12a34", 12}, {"9 9 9", 999}, {"-65535", 1},     {"99999999999999999999", static_cast<int16_t>(0xFFFF)},
  };
  for (const auto& c : cases) EXPECT_EQ(number_from_text(c.text), c.value) << "'" << c.text << "'";
}

// Where the rule stops: at the first byte that is neither a blank nor a digit
// after the sign, or at the end when it reads the whole text.
TEST(NumberRule, SaysWhereItStopped) {
  struct {
    const char* text;
    size_t end;
  } cases[] = {
      {"", 0}, {"   ", 3}, {"+", 1}, {" -1 2 ", 6}, {"2x", 1}, {"\t7", 0}, {"--1", 1}, {"12a34", 2}, {"0", 1},
  };
  for (const auto& c : cases) {
    size_t end = 99;
    number_from_text(c.text, &end);
    EXPECT_EQ(end, c.end) << "'" << c.text << "'";
  }
}

}  // namespace
