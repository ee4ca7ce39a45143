/*
 * Checks the digit rules from single characters up to runs inside longer texts, including empty
 * input and a start at the very end.
 */
#include "shared/digits.h"

#include <gtest/gtest.h>

namespace {

TEST(Digits, ADigitIsZeroToNineAlone) {
  for (char c = '0'; c <= '9'; c++) EXPECT_TRUE(is_digit(c)) << c;
  // '/' and ':' stand just before '0' and just after '9' in ASCII, so a bound off by one fails
  // here.
  for (char c : {'/', ':', ' ', '-', '+', 'a', '\0'}) EXPECT_FALSE(is_digit(c)) << static_cast<int>(c);
}

TEST(Digits, ANumberIsDigitsAndNothingElse) {
  for (const char* yes : {"0", "7", "38400", "000"}) EXPECT_TRUE(is_number(yes)) << yes;
  for (const char* no : {"", "-1", "+1", " 1", "1 ", "1a", "1.5"}) EXPECT_FALSE(is_number(no)) << no;
}

TEST(Digits, RunsOfDigits) {
  EXPECT_EQ(digits_from("38400 baud", 0), "38400");
  EXPECT_EQ(digits_from("COM2:", 0), "");
  EXPECT_EQ(digits_from("COM2:", 3), "2");
  EXPECT_EQ(digits_from("12", 2), "");
  EXPECT_EQ(first_digits("COM2:"), "2");
  EXPECT_EQ(first_digits("x 12 34"), "12");
  EXPECT_EQ(first_digits("none"), "");
  EXPECT_EQ(first_digits(""), "");
}

}  // namespace
