#include "shared/doorinfo.h"

#include <gtest/gtest.h>

#include "platform/memory.h"
#include "shared/frame.h"
#include "testing/bbs.h"
#include "testing/tmpdir.h"

namespace {

// Every line but the name's and the graphics flag's holds "line" and its number.
std::string door_file(const std::string& line2, const std::string& line10, int lines = 20) {
  return bbs::door_file({{2, line2}, {10, line10}}, lines, "line", true);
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
  dir.put("SFDOORS.DAT", bbs::repeated_lines(5000));
  EXPECT_FALSE(door_read(lines));
  EXPECT_EQ(error_number(), 14);
  // The array fits, its lines do not: Fill's 14 fails the read as well.
  dir.put("SFDOORS.DAT", bbs::repeated_lines(3000, "x"));
  EXPECT_FALSE(door_read(lines));
  EXPECT_EQ(error_number(), 14);
}

}  // namespace
