// The long options' help lines: one per option, the help texts in one column.
#include "shared/longopts.h"

#include <gtest/gtest.h>

#include "testing/console_capture.h"

namespace {

TEST(LongOptions, OneLinePerOptionInOneColumn) {
  ConsoleCapture console;
  print_long_options();
  EXPECT_EQ(console.text(),
            "   --help      Display this help\r\n"
            "   --version   Display the version\r\n");
}

}  // namespace
