#include "shared/doorinfo.h"

#include <gtest/gtest.h>

#include "platform/memory.h"
#include "shared/frame.h"
#include "testing/tmpdir.h"

namespace {

std::string door_file(const std::string& line2, const std::string& line10, int lines = 20) {
  std::string text;
  for (int k = 1; k <= lines; k++) {
    std::string value = k == 2 ? line2 : k == 10 ? line10 : "line" + std::to_string(k);
    text += value + "\r\n";
  }
  return text;
}

class DoorInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    strspace_init(16384);
    dos::memory_init();
  }
  TempDir dir;
};

TEST_F(DoorInfo, GraphicsFlagIsExactlyTrue) {
  struct {
    std::string line10;
    bool graphics;
  } cases[] = {{"TRUE", true}, {"true", false}, {"True", false}, {"TRUE ", false}, {" TRUE", false}, {"", false}};
  for (const auto& c : cases) {
    dir.put("SFDOORS.DAT", door_file("Name", c.line10));
    LineArray lines;
    ASSERT_TRUE(door_read(lines));
    EXPECT_EQ(door_graphics(lines), c.graphics) << "'" << c.line10 << "'";
  }
}

TEST_F(DoorInfo, LinesAsTheFileHasThem) {
  dir.put("sfdoors.dat", door_file("  Joe Caller ", "TRUE"));
  LineArray lines;
  ASSERT_TRUE(door_read(lines));
  EXPECT_EQ(door_caller_name(lines), "  Joe Caller ");
  EXPECT_EQ(door_dce_rate(lines), "line5");
  EXPECT_EQ(door_line6(lines), "line6");
  EXPECT_EQ(door_time_limit(lines), "line7");
  EXPECT_EQ(door_dte_rate(lines), "line20");
}

TEST_F(DoorInfo, MissingLinesReadEmpty) {
  dir.put("SFDOORS.DAT", door_file("Short", "TRUE", 10));
  LineArray lines;
  ASSERT_TRUE(door_read(lines));
  EXPECT_TRUE(door_graphics(lines));
  EXPECT_EQ(door_dte_rate(lines), "");
}

TEST_F(DoorInfo, FailuresLeaveTheErrorNumber) {
  LineArray lines;
  EXPECT_FALSE(door_read(lines));
  EXPECT_EQ(error_number(), 53);
  dir.put("SFDOORS.DAT", "");
  EXPECT_FALSE(door_read(lines));
  EXPECT_EQ(error_number(), 62);
  std::string many;
  for (int i = 0; i < 5000; i++) many += "\r\n";
  dir.put("SFDOORS.DAT", many);
  EXPECT_FALSE(door_read(lines));
  EXPECT_EQ(error_number(), 14);
  // The array fits, its lines do not: Fill's 14 fails the read as well.
  std::string short_lines;
  for (int i = 0; i < 3000; i++) short_lines += "x\r\n";
  dir.put("SFDOORS.DAT", short_lines);
  EXPECT_FALSE(door_read(lines));
  EXPECT_EQ(error_number(), 14);
}

}  // namespace
