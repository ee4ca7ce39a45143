// The drop file's seven lines and the switches that change three of them.
#include "converter/dropfile.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos/memory.h"
#include "shared/doorinfo.h"
#include "testing/bbs.h"
#include "testing/tmpdir.h"

namespace {

// Checks the functions that the converter and its dry run share: switches_from on bare text, and
// drop_lines on a door file that door_read takes from a temporary directory.
TEST(Switches, AnywhereInTheTextInEitherCase) {
  // "x/Tomorrow" turns /T on, since its upper-cased text contains "/T"; "/ i" has a blank between
  // and "-T" no slash.
  struct {
    const char* text;
    bool i, b, t;
  } cases[] = {
      {"", false, false, false},          {"/I", true, false, false},   {"/b/t", false, true, true},
      {"x/Tomorrow", false, false, true}, {"/ i", false, false, false}, {"-T", false, false, false},
      {"/T /I /B /T", true, true, true},
  };
  for (const auto& c : cases) {
    Switches s = switches_from(c.text);
    EXPECT_EQ(s.keep_character_set, c.i) << c.text;
    EXPECT_EQ(s.dte_rate, c.b) << c.text;
    EXPECT_EQ(s.no_time_limit, c.t) << c.text;
  }
}

TEST(DropLines, FromTheDoorInformationAndTheSwitches) {
  TempDir dir;
  unsetenv(kDoorFileSetting);
  // veskar_run is not called here, so the test sets up the string space itself, with the same
  // size.
  strspace_init(16384);
  dos::memory_init();
  dir.put("SFDOORS.DAT",
          bbs::door_file({{2, "Joe "}, {5, "38400"}, {6, "2"}, {7, "45"}, {10, "TRUE"}, {20, "57600"}}, 22));
  DoorLines door;
  ASSERT_TRUE(door_read(door));
  EXPECT_EQ(drop_lines(door, {false, false, false}), (DropLines{"Joe ", "1", "1", "-1", "38400", "2", "45"}));
  EXPECT_EQ(drop_lines(door, {true, true, true}), (DropLines{"Joe ", "1", "-1", "-1", "57600", "2", "-1"}));
}

}  // namespace
