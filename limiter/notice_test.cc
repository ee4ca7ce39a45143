// The refusal notice as the console and the caller see it: real notice files
// in a temporary directory, the caller's line a fake wire on COM1.
#include "limiter/notice.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "limiter/serial.h"
#include "platform/dos/memory.h"
#include "platform/pc/pc.h"
#include "shared/frame.h"
#include "shared/strspace.h"
#include "testing/bbs.h"
#include "testing/case_name.h"
#include "testing/console_capture.h"
#include "testing/fake_wire.h"
#include "testing/texts.h"
#include "testing/tmpdir.h"

namespace {

// Taken from the shared test texts, not from kNoticeFallback, so a changed wording in the header
// doesn't silently change what the rows expect; the last test checks that the two agree.
const std::string kFallback = texts::kFallbackLine;
// Escape sequences, a bell and a byte above 7Fh, with no CR among them, so it loads as one line
// and must come out byte for byte.
const std::string kColour = "\x1b[2J\x1b[1;31mRed\x1b[0m \x07\xff";

struct Case {
  const char* what;
  std::string base;
  bool graphics;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> shown;  // between the two empty lines
  // Given to strspace_init before the notice is read; the rows with 2300 make the load run short
  // and so reach the fallback line.
  uint32_t string_space = 49152;
  mode_t mode = 0644;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure, not
// the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

// The choice rests on existence alone: an empty .CLR still wins over a good .BBS and then gives
// the fallback line, while a directory named NOTICE.CLR does not count as a file and leaves the
// choice to .BBS.
const Case kCases[] = {
    {"graphics, both files",
     "NOTICE",
     true,
     {{"NOTICE.CLR", kColour + "\r\n"}, {"NOTICE.BBS", "Plain\r\n"}},
     {kColour}},
    {"graphics, no .CLR", "NOTICE", true, {{"NOTICE.BBS", "Plain\r\n"}}, {"Plain"}},
    {"no graphics, both files", "NOTICE", false, {{"NOTICE.CLR", kColour}, {"NOTICE.BBS", "Plain"}}, {"Plain"}},
    {"no graphics, only .CLR", "NOTICE", false, {{"NOTICE.CLR", kColour}}, {kFallback}},
    {"graphics, .CLR a directory", "NOTICE", true, {{"NOTICE.CLR/x", ""}, {"NOTICE.BBS", "Plain"}}, {"Plain"}},
    {"neither file", "NOTICE", true, {}, {kFallback}},
    {"empty .BBS", "NOTICE", false, {{"NOTICE.BBS", ""}}, {kFallback}},
    {"empty .CLR", "NOTICE", true, {{"NOTICE.CLR", ""}, {"NOTICE.BBS", "Plain"}}, {kFallback}},
    {"three lines", "NOTICE", false, {{"NOTICE.BBS", "One\r\n\r\n" + kColour + "\r\n"}}, {"One", "", kColour}},
    {"empty base name", "", true, {{".CLR", "Dot colour"}, {".BBS", "Dot plain"}}, {"Dot colour"}},
    {"base with a directory", "sub\\NOTICE", true, {{"sub/NOTICE.CLR", "Deep"}}, {"Deep"}},
    {"lower-case names on disk", "NOTICE", true, {{"notice.clr", "Found"}}, {"Found"}},
    {"lines the string space cannot take",
     "NOTICE",
     false,
     {{"NOTICE.BBS", bbs::repeated_lines(330, "x")}},
     {kFallback},
     2300},
    {"a line array the string space cannot take",
     "NOTICE",
     false,
     {{"NOTICE.BBS", std::string(700, '\r')}},
     {kFallback},
     2300},
    {"read-only .BBS", "NOTICE", false, {{"NOTICE.BBS", "Plain"}}, {kFallback}, 49152, 0444},
};

// Puts a fake wire on COM1 before the port is opened, so that each row can compare the console
// with what the caller is sent. The clock and the wire are members, so they outlive the
// serial_close in TearDown.
class Notice : public ::testing::TestWithParam<Case> {
 protected:
  FakeClock clock;
  FakeWire line;
  void SetUp() override {
    frame_start(0, nullptr, 49152);
    dos::memory_init();
    reset_pc(&clock);
    wire_com(1, &line);
    serial_open(1);
  }
  void TearDown() override { serial_close(); }
};

TEST_P(Notice, ShowsTheChosenFileOrTheFallbackLine) {
  const Case& c = GetParam();
  // A port that did not open ends the row here, so a failed setup is not mistaken for a wrong
  // notice.
  ASSERT_TRUE(serial_is_open());
  TempDir dir;
  for (const auto& [name, bytes] : c.files) dir.put(name, bytes, c.mode);
  strspace_init(c.string_space);
  ConsoleCapture console;

  LineArray lines;
  // Both arguments are evaluated before the body runs and the second is a reference, so the show
  // sees the lines that read_notice has just loaded.
  show_refusal_notice(read_notice(c.base, c.graphics, lines), lines);

  // For the single line "Plain" this builds "\r\nPlain\r\n\r\n": an empty line, the notice, an
  // empty line.
  std::string expected = "\r\n";
  for (const std::string& shown : c.shown) expected += shown + "\r\n";
  expected += "\r\n";
  EXPECT_EQ(console.text(), expected) << c.what;
  EXPECT_EQ(line.sent, expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Files, Notice, ::testing::ValuesIn(kCases), NameFromWhat());

// A notice file that is a device never loads, so a refusal, which opens it,
// shows the fallback line; the check's read, which does not open it, gives
// the same.
TEST(NoticeRead, ADeviceGivesTheFallbackLineOpenedOrNot) {
  frame_start(0, nullptr, 49152);
  dos::memory_init();
  TempDir dir;
  // With no NOTICE.CLR in the directory, a caller with graphics is given this .BBS link, which
  // leads to a character device.
  std::filesystem::create_symlink("/dev/null", dir.path / "NOTICE.BBS");
  for (NoticeDevices devices : {NoticeDevices::kOpened, NoticeDevices::kNotOpened}) {
    SCOPED_TRACE(devices == NoticeDevices::kOpened ? "a refusal's read" : "the check's read");
    // A new array for each pass, so the count checked below comes from this read alone.
    LineArray lines;
    const NoticeRead read = read_notice("NOTICE", true, lines, kNoCopy, devices);
    EXPECT_EQ(read.name, "NOTICE.BBS");
    EXPECT_TRUE(read.fallback);
    EXPECT_EQ(lines.count(), 0);
  }
}

// The choice alone, as the dry run asks for it without showing anything.
TEST(NoticeFile, ClrOnlyWhenItExistsAndTheCallerHasGraphics) {
  TempDir dir;
  // The .BBS name comes back although the directory is still empty: only .CLR is tested for
  // existence.
  EXPECT_EQ(notice_file_name("sub\\NOTICE", true), "sub\\NOTICE.BBS");
  dir.put("sub/notice.clr", "x");
  // The file on disk is in lower case, yet the name returned is the base as given plus the
  // upper-case ending.
  EXPECT_EQ(notice_file_name("sub\\NOTICE", true), "sub\\NOTICE.CLR");
  EXPECT_EQ(notice_file_name("sub\\NOTICE", false), "sub\\NOTICE.BBS");
  EXPECT_EQ(std::string(kNoticeFallback), kFallback);
}

}  // namespace
