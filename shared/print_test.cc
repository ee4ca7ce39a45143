/*
 * Captures the console to check the exact bytes printed, line ends included, and that an error
 * number set beforehand is still there afterwards.
 */
#include "shared/print.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/errors.h"
#include "testing/console_capture.h"

namespace {

TEST(Print, ConsoleLinesEndWithCrLf) {
  ConsoleCapture console;
  set_error_number(53);
  print_text("Error reading ");
  print_line("X.DAT");
  print_line("");
  EXPECT_EQ(console.text(), "Error reading X.DAT\r\n\r\n");
  EXPECT_EQ(error_number(), 53);  // printing leaves the error number alone
}

TEST(Print, AReadErrorIsOneLineNamingTheFile) {
  ConsoleCapture console;
  set_error_number(53);
  print_read_error("GAMES/ONE\\USER.SR");
  // The length 4 is given because a plain C string would end at the NUL.
  print_read_error(std::string("A\0b\xe4", 4));
  EXPECT_EQ(console.text(), "Error reading GAMES/ONE\\USER.SR\r\nError reading " + std::string("A\0b\xe4", 4) + "\r\n");
  EXPECT_EQ(error_number(), 53);
}

// A line longer than print_line's own buffer arrives whole too.
TEST(Print, ALongLineIsPrintedWhole) {
  ConsoleCapture console;
  // 3000 bytes exceed print_line's 512-byte buffer, so the text and its CR LF go out separately.
  std::string line(3000, 'x');
  print_line(line);
  EXPECT_EQ(console.text(), line + "\r\n");
}

}  // namespace
