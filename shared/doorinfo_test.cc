#include "shared/doorinfo.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/dos/console.h"
#include "platform/dos/memory.h"
#include "shared/errors.h"
#include "shared/fastfile.h"
#include "testing/bbs.h"
#include "testing/file_seams.h"
#include "testing/tmpdir.h"

namespace {

// Every line but the name's and the graphics flag's holds "line" and its number.
std::string door_file(const std::string& line2, const std::string& line10, int lines = 20) {
  return bbs::door_file({{2, line2}, {10, line10}}, lines, "line", true);
}

// The lines joined with the line end given, each line ended by it.
std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

// n lines, "x" in each but those given (line number, text).
std::vector<std::string> lines_with(int n, const std::vector<std::pair<int, std::string>>& given) {
  std::vector<std::string> lines(static_cast<size_t>(n), "x");
  for (const auto& [k, text] : given) lines[static_cast<size_t>(k - 1)] = text;
  return lines;
}

class DoorInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    strspace_init(16384);
    dos::memory_init();
    unsetenv(kDoorFileSetting);
  }
  void TearDown() override {
    unsetenv(kDoorFileSetting);
    unsetenv(kCallerNameSetting);
  }
  // Puts the file and names it in the setting.
  void use(const std::string& name, const std::string& bytes) {
    dir.put(name, bytes);
    setenv(kDoorFileSetting, name.c_str(), 1);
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
    DoorLines lines;
    ASSERT_TRUE(door_read(lines));
    EXPECT_EQ(door_graphics(lines), c.graphics) << "'" << c.line10 << "'";
  }
}

// The door information file there as named costs its lookup, the open and
// the look at what opened (which also tells its length).
TEST_F(DoorInfo, AFileThereAsNamedCostsThreeRequests) {
  dir.put("SFDOORS.DAT", door_file("Joe", "TRUE"));
  DoorLines lines;
  HostRequestCount count;
  ASSERT_TRUE(door_read(lines));
  EXPECT_EQ(count.take(), 3);
}

TEST_F(DoorInfo, LinesAsTheFileHasThem) {
  dir.put("sfdoors.dat", door_file("  Joe Caller ", "TRUE"));
  DoorLines lines;
  ASSERT_TRUE(door_read(lines));
  EXPECT_EQ(door_caller_name(lines), "  Joe Caller ");
  EXPECT_EQ(door_dce_rate(lines), "line5");
  EXPECT_EQ(door_line6(lines), "line6");
  EXPECT_EQ(door_time_limit(lines), "line7");
  EXPECT_EQ(door_dte_rate(lines), "line20");
}

TEST_F(DoorInfo, MissingLinesReadEmpty) {
  dir.put("SFDOORS.DAT", door_file("Short", "TRUE", 10));
  DoorLines lines;
  ASSERT_TRUE(door_read(lines));
  EXPECT_TRUE(door_graphics(lines));
  EXPECT_EQ(door_dte_rate(lines), "");
}

TEST_F(DoorInfo, FailuresLeaveTheErrorNumber) {
  DoorLines lines;
  EXPECT_FALSE(door_read(lines));
  EXPECT_EQ(error_number(), 53);
  dir.put("SFDOORS.DAT", "");
  EXPECT_FALSE(door_read(lines));
  EXPECT_EQ(error_number(), 62);
  dir.put("SFDOORS.DAT", bbs::repeated_lines(5000));
  EXPECT_FALSE(door_read(lines));
  EXPECT_EQ(error_number(), 14);
  // The array fits, its lines do not: Fill's kOutOfStringSpace fails the read as well.
  dir.put("SFDOORS.DAT", bbs::repeated_lines(3000, "x"));
  EXPECT_FALSE(door_read(lines));
  EXPECT_EQ(error_number(), 14);
}

TEST_F(DoorInfo, UnsetOrEmptySettingIsSfdoorsDat) {
  EXPECT_STREQ(door_file_name(), "SFDOORS.DAT");
  setenv(kDoorFileSetting, "", 1);
  EXPECT_STREQ(door_file_name(), "SFDOORS.DAT");
  dir.put("SFDOORS.DAT", door_file("Plain", "TRUE"));
  DoorLines lines;
  ASSERT_TRUE(door_read(lines));
  EXPECT_EQ(door_caller_name(lines), "Plain");
  setenv(kDoorFileSetting, "/bbs/node1/door32.sys", 1);
  EXPECT_STREQ(door_file_name(), "/bbs/node1/door32.sys");
}

TEST_F(DoorInfo, FormatByTheFileNameIgnoringCase) {
  struct {
    const char* name;
    DoorFormat format;
  } cases[] = {
      {"SFDOORS.DAT", kSfdoorsDat},    {"sfdoors.dat", kSfdoorsDat},
      {"DOOR32.SYS", kDoor32Sys},      {"/bbs/node1/door32.sys", kDoor32Sys},
      {"C:\\BBS\\Door.Sys", kDoorSys}, {"temp1/DOOR.SYS", kDoorSys},
      {"DORINFO1.DEF", kDorinfoDef},   {"dorinfo0.def", kDorinfoDef},
      {"DORINFOa.DEF", kDorinfoDef},   {"DORINFO\xe9.DEF", kDorinfoDef},
      {"chain.txt", kChainTxt},        {"DOOR32.SYS/", kNoDoorFormat},
      {"DORINFO.DEF", kNoDoorFormat},  {"DORINFO12.DEF", kNoDoorFormat},
      {"MYDOOR.SYS", kNoDoorFormat},   {"DOOR.SYS.BAK", kNoDoorFormat},
      {"DOOR.SY", kNoDoorFormat},      {"DOORFILE.SR", kNoDoorFormat},
      {"D\xd6OR.SYS", kNoDoorFormat},  {"", kNoDoorFormat},
  };
  for (const auto& c : cases) EXPECT_EQ(door_file_format(c.name), c.format) << c.name;
}

TEST_F(DoorInfo, UnknownNameLoadsNothingAndSaysWhyOnStandardError) {
  int error_fd = memfd_create("stderr", 0);
  console::set_error_fd(error_fd);
  dir.put("DOOR.TXT", door_file("Name", "TRUE"));
  setenv(kDoorFileSetting, "DOOR.TXT", 1);
  DoorLines lines;
  EXPECT_FALSE(door_read(lines));
  EXPECT_NE(error_number(), 0);
  EXPECT_EQ(lines.lines.count(), 0);
  EXPECT_EQ(strspace_free(), 16384u);
  console::set_error_fd(2);
  char bytes[512];
  ssize_t n = pread(error_fd, bytes, sizeof bytes, 0);
  close(error_fd);
  ASSERT_GT(n, 0);
  std::string said(bytes, static_cast<size_t>(n));
  EXPECT_EQ(said.find("TORVANEK_DOOR_FILE=DOOR.TXT: "), 2u) << said;  // after the program's name, unset here
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

TEST_F(DoorInfo, LinuxFormatsSplitAtCrLfOrLf) {
  use("DOOR32.SYS", "2\n7\r\n38400\nBBS\r1\n1\nReal Name\r\nAlias\n100\n60\n1\n1\n");
  DoorLines lines;
  ASSERT_TRUE(door_read(lines));
  EXPECT_EQ(lines.lines.count(), 11);
  EXPECT_EQ(lines.lines[4], "BBS");  // a line ends at its first CR
  EXPECT_EQ(door_caller_name(lines), "Alias");
  EXPECT_EQ(door_dce_rate(lines), "38400");
  EXPECT_EQ(lines.read.ends, kLfLines);
  // SFDOORS.DAT keeps the CR rule when it holds a CR, also when the setting
  // names it; with no CR it is read as the Linux formats are.
  use("node/sfdoors.dat", "1\nx\r\nJoe\r\n");
  ASSERT_TRUE(door_read(lines));
  EXPECT_EQ(lines.lines[1], "1\nx");
  EXPECT_EQ(door_caller_name(lines), "Joe");
  EXPECT_EQ(lines.read.ends, kCrLines);
  use("node/sfdoors.dat", "1\nJoe\n");
  ASSERT_TRUE(door_read(lines));
  EXPECT_EQ(lines.lines.count(), 2);
  EXPECT_EQ(door_caller_name(lines), "Joe");
  EXPECT_EQ(lines.read.ends, kLfLines);
}

TEST_F(DoorInfo, FailuresOfANamedFile) {
  setenv(kDoorFileSetting, "missing/DOOR.SYS", 1);
  DoorLines lines;
  EXPECT_FALSE(door_read(lines));
  EXPECT_EQ(error_number(), 76);
  use("DOOR.SYS", "");
  EXPECT_FALSE(door_read(lines));
  EXPECT_EQ(error_number(), 62);
  // The line array and its lines are charged as for SFDOORS.DAT: 3000 short
  // lines load, their array fits, their texts do not.
  std::string short_lines;
  for (int i = 0; i < 3000; i++) short_lines += "x\n";
  use("CHAIN.TXT", short_lines);
  EXPECT_FALSE(door_read(lines));
  EXPECT_EQ(error_number(), 14);
  use("DORINFO1.DEF", std::string(5000, '\n'));
  EXPECT_FALSE(door_read(lines));
  EXPECT_EQ(error_number(), 14);
}

// CHAIN.TXT's seconds, as WWIV writes them too (blank-padded, with a
// fraction), become whole minutes; any other text gives none.
TEST_F(DoorInfo, ChainTxtSecondsBecomeWholeMinutes) {
  struct {
    std::string seconds;
    std::string minutes;
  } cases[] = {{"5400", "90"},
               {"5459", "90"},
               {"59", "0"},
               {"60", "1"},
               {"0", "0"},
               {"0600", "10"},
               {"123456789012345678901234567890", "2057613150205761315020576131"},
               {"", ""},
               {"90 min", ""},
               {"-60", ""},
               {" 60", "1"},
               {"   15278.00", "254"},
               {"15278.5", "254"},
               {"59.99", "0"},
               {".00", ""},
               {"15278.", ""},
               {"15278 ", ""},
               {"15278.00 ", ""},
               {"\t60", ""},
               {"1.2.3", ""},
               {"   ", ""},
               {"6e3", ""}};
  for (const auto& c : cases) {
    use("CHAIN.TXT", joined(lines_with(21, {{16, c.seconds}}), "\n"));
    DoorLines lines;
    ASSERT_TRUE(door_read(lines));
    EXPECT_EQ(door_time_limit(lines), c.minutes) << c.seconds;
  }
}

TEST_F(DoorInfo, GraphicsEncodings) {
  struct {
    const char* file;
    int line;
    std::string text;
    bool graphics;
  } cases[] = {
      {"DOOR32.SYS", 10, "1", true},   {"DOOR32.SYS", 10, "3", true},    {"DOOR32.SYS", 10, "10", true},
      {"DOOR32.SYS", 10, "0", false},  {"DOOR32.SYS", 10, "00", false},  {"DOOR32.SYS", 10, "", false},
      {"DOOR32.SYS", 10, " 1", false}, {"DOOR32.SYS", 10, "-1", false},  {"DOOR32.SYS", 10, "ANSI", false},
      {"DOOR.SYS", 20, "GR", true},    {"DOOR.SYS", 20, "G", true},      {"DOOR.SYS", 20, "RIP", true},
      {"DOOR.SYS", 20, "NG", false},   {"DOOR.SYS", 20, "7E", false},    {"DOOR.SYS", 20, "gr", false},
      {"DOOR.SYS", 20, "RIP ", false}, {"DOOR.SYS", 20, "", false},      {"DORINFO1.DEF", 10, "1", true},
      {"DORINFO1.DEF", 10, "2", true}, {"DORINFO1.DEF", 10, "0", false}, {"CHAIN.TXT", 14, "1", true},
      {"CHAIN.TXT", 14, "0", false},   {"CHAIN.TXT", 14, "2", false},    {"CHAIN.TXT", 14, "1 ", false},
  };
  for (const auto& c : cases) {
    use(c.file, joined(lines_with(25, {{c.line, c.text}}), "\r\n"));
    DoorLines lines;
    ASSERT_TRUE(door_read(lines));
    EXPECT_EQ(door_graphics(lines), c.graphics) << c.file << " '" << c.text << "'";
  }
}

// TORVANEK_CALLER_NAME chooses between the alias and the real name where a
// format carries both, each falling back on the other when blank or missing;
// unset, empty or unusable keeps each format's own rule (DOOR.SYS line 10
// alone); a format of one name gives it whatever the choice.
TEST_F(DoorInfo, TheNameSettingChoosesBetweenAliasAndRealName) {
  struct {
    const char* name;
    std::vector<std::pair<int, std::string>> lines;
    int count;            // the file's lines
    const char* setting;  // null: unset
    std::string caller;   // the caller's name given
    int line;             // the line it came from
    NameChoice choice;
  } cases[] = {
      {"DOOR32.SYS", {{6, "Ada Newcomb"}, {7, "Blue Heron"}}, 11, nullptr, "Blue Heron", 7, kEachFormatsOwn},
      {"DOOR32.SYS", {{6, "Ada Newcomb"}, {7, "Blue Heron"}}, 11, "", "Blue Heron", 7, kEachFormatsOwn},
      {"DOOR32.SYS", {{6, "Ada Newcomb"}, {7, "Blue Heron"}}, 11, "alias", "Blue Heron", 7, kAliasName},
      {"DOOR32.SYS", {{6, "Ada Newcomb"}, {7, "Blue Heron"}}, 11, "real", "Ada Newcomb", 6, kRealName},
      {"DOOR32.SYS", {{6, "Ada Newcomb"}, {7, "Blue Heron"}}, 11, "Real", "Blue Heron", 7, kEachFormatsOwn},
      {"DOOR32.SYS", {{6, " "}, {7, "Blue Heron"}}, 11, "real", "Blue Heron", 7, kRealName},
      {"DOOR32.SYS", {{6, "Ada Newcomb"}, {7, ""}}, 11, "alias", "Ada Newcomb", 6, kAliasName},
      {"DOOR.SYS", {{10, "Ada Newcomb"}, {36, "Blue Heron"}}, 52, nullptr, "Ada Newcomb", 10, kEachFormatsOwn},
      {"DOOR.SYS", {{10, "Ada Newcomb"}, {36, "Blue Heron"}}, 52, "alias", "Blue Heron", 36, kAliasName},
      {"DOOR.SYS", {{10, "Ada Newcomb"}, {36, "Blue Heron"}}, 52, "real", "Ada Newcomb", 10, kRealName},
      {"DOOR.SYS", {{10, "Ada Newcomb"}, {36, "  "}}, 52, "alias", "Ada Newcomb", 10, kAliasName},
      {"DOOR.SYS", {{10, "Ada Newcomb"}}, 20, "alias", "Ada Newcomb", 10, kAliasName},
      {"DOOR.SYS", {{10, ""}, {36, "Blue Heron"}}, 52, nullptr, "", 10, kEachFormatsOwn},
      {"DOOR.SYS", {{10, ""}, {36, "Blue Heron"}}, 52, "real", "Blue Heron", 36, kRealName},
      {"CHAIN.TXT", {{2, "NIGHTOWL"}, {3, "Harriet Vane"}}, 37, nullptr, "NIGHTOWL", 2, kEachFormatsOwn},
      {"CHAIN.TXT", {{2, "NIGHTOWL"}, {3, "Harriet Vane"}}, 37, "alias", "NIGHTOWL", 2, kAliasName},
      {"CHAIN.TXT", {{2, "NIGHTOWL"}, {3, "Harriet Vane"}}, 37, "real", "Harriet Vane", 3, kRealName},
      {"CHAIN.TXT", {{2, "NIGHTOWL"}, {3, ""}}, 37, "real", "NIGHTOWL", 2, kRealName},
      {"DORINFO1.DEF", {{7, "Blue"}, {8, "Blue"}}, 13, "real", "Blue Blue", 7, kRealName},
      {"DORINFO1.DEF", {{7, "Blue"}, {8, "Blue"}}, 13, "alias", "Blue Blue", 7, kAliasName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + (c.setting != nullptr ? c.setting : "(unset)") + " " + c.caller);
    use(c.name, joined(lines_with(c.count, c.lines), "\n"));
    if (c.setting != nullptr)
      setenv(kCallerNameSetting, c.setting, 1);
    else
      unsetenv(kCallerNameSetting);
    DoorLines lines;
    ASSERT_TRUE(door_read(lines));
    EXPECT_EQ(lines.name, c.choice);
    EXPECT_EQ(door_caller_name(lines), c.caller);
    EXPECT_EQ(door_name_line(lines), c.line);
    std::filesystem::remove(dir.path / c.name);
  }
  dir.put("SFDOORS.DAT", door_file("Plain", "TRUE"));
  unsetenv(kDoorFileSetting);
  setenv(kCallerNameSetting, "real", 1);
  DoorLines sfdoors;
  ASSERT_TRUE(door_read(sfdoors));
  EXPECT_EQ(door_caller_name(sfdoors), "Plain");
  EXPECT_EQ(door_two_names(kSfdoorsDat).alias, 0);
  EXPECT_EQ(door_two_names(kDoorSys).alias, 36);
  EXPECT_EQ(door_two_names(kDoorSys).real, 10);
}

// DOOR32.SYS names the caller's connection in lines 1 and 2: a telnet
// connection (line 1 exactly 2) gives its handle as line 2 holds it, or the
// door's standard I/O for exactly -1 to 2; a local one (0) gives its handle
// for the host to take only where it is a socket; the string space and the
// file buffer are not used.
TEST_F(DoorInfo, Door32ConnectionGivesItsHandleOrStandardIoAsASetting) {
  struct {
    const char* what;
    const char* name;  // the file put and named
    std::string bytes;
    DoorLink link;
    std::string handle;  // line 2 as the setting holds it
  } cases[] = {
      {"telnet, LF", "DOOR32.SYS", "2\n7\n38400\n", kTelnetHandle, "7"},
      {"telnet, CR LF", "DOOR32.SYS", "2\r\n12\r\n38400\r\n", kTelnetHandle, "12"},
      {"telnet, two lines only", "door32.sys", "2\n7", kTelnetHandle, "7"},
      {"the handle as written", "DOOR32.SYS", "2\n 7 x\r\n", kTelnetHandle, " 7 x"},
      {"no line 2", "DOOR32.SYS", "2\n", kTelnetHandle, ""},
      {"-1: standard I/O", "DOOR32.SYS", "2\n-1\n", kStandardIo, "-1"},
      {"0: standard I/O", "DOOR32.SYS", "2\r\n0\r\n", kStandardIo, "0"},
      {"1: standard I/O", "DOOR32.SYS", "2\n1\n", kStandardIo, "1"},
      {"2: standard I/O", "DOOR32.SYS", "2\n2\n", kStandardIo, "2"},
      {"3 is a handle", "DOOR32.SYS", "2\n3\n", kTelnetHandle, "3"},
      {"-1 padded is a handle", "DOOR32.SYS", "2\n-1 \n", kTelnetHandle, "-1 "},
      {"00 is a handle", "DOOR32.SYS", "2\n00\n", kTelnetHandle, "00"},
      {"-2 is a handle", "DOOR32.SYS", "2\n-2\n", kTelnetHandle, "-2"},
      {"local", "DOOR32.SYS", "0\n4\n", kLocalHandle, "4"},
      {"local, CR LF", "DOOR32.SYS", "0\r\n0\r\n", kLocalHandle, "0"},
      {"local, no line 2", "DOOR32.SYS", "0\n", kLocalHandle, ""},
      {"line 1 cut at its CR", "DOOR32.SYS", "2\r7\n8\n", kTelnetHandle, "8"},
      {"line 2 cut at its CR", "DOOR32.SYS", "2\n7\r1\r9999\n", kTelnetHandle, "7"},
      {"line 2 cut at its CR, standard I/O", "DOOR32.SYS", "2\n-1\r5\n", kStandardIo, "-1"},
      {"serial", "DOOR32.SYS", "1\n7\n", kNoLink, ""},
      {"line 1 padded", "DOOR32.SYS", " 2\n7\n", kNoLink, ""},
      {"line 1 with a leading zero", "DOOR32.SYS", "02\n7\n", kNoLink, ""},
      {"local padded", "DOOR32.SYS", "0 \n7\n", kNoLink, ""},
      {"an empty file", "DOOR32.SYS", "", kNoLink, ""},
      {"DOOR.SYS is no DOOR32.SYS", "DOOR.SYS", "2\n7\n", kNoLink, ""},
      {"SFDOORS.DAT is no DOOR32.SYS", "SFDOORS.DAT", "2\r\n7\r\n", kNoLink, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    use(c.name, c.bytes);
    uint32_t free_space = strspace_free(), free_memory = dos::largest_free_block();
    DoorConnection connection = door_connection();
    EXPECT_EQ(connection.link, c.link);
    const std::string shown = std::string("TORVANEK_DOOR_FILE=") + c.name + " line 2 \"" + c.handle + "\"";
    if (c.link == kNoLink) {
      EXPECT_EQ(connection.setting, "");
      EXPECT_EQ(connection.shown, "");
    } else if (c.link == kStandardIo) {
      EXPECT_EQ(connection.setting, "stdio");
      EXPECT_EQ(connection.shown, shown + " (standard I/O)");
    } else {
      EXPECT_EQ(connection.setting, "telnet:" + c.handle);
      EXPECT_EQ(connection.shown, shown);
    }
    EXPECT_EQ(connection.handle, c.handle);
    EXPECT_EQ(strspace_free(), free_space);
    EXPECT_EQ(dos::largest_free_block(), free_memory);
    std::filesystem::remove(dir.path / c.name);
  }
}

// The file is found as every door file is, and one that cannot be read, or
// that no string space could take, gives no setting.
TEST_F(DoorInfo, Door32ConnectionFileFoundByTheDosNameRules) {
  dir.put("node/door32.sys", "2\n7\n");
  setenv(kDoorFileSetting, "NODE\\DOOR32.SYS", 1);
  DoorConnection connection = door_connection();
  EXPECT_EQ(connection.setting, "telnet:7");
  EXPECT_EQ(connection.shown, "TORVANEK_DOOR_FILE=NODE\\DOOR32.SYS line 2 \"7\"");
  setenv(kDoorFileSetting, "NODE\\GONE\\DOOR32.SYS", 1);
  EXPECT_EQ(door_connection().setting, "");
  dir.put("node/door32.sys", "2\n7\n" + std::string(65536, 'x'));
  setenv(kDoorFileSetting, "node/DOOR32.SYS", 1);
  EXPECT_EQ(door_connection().setting, "");
  unsetenv(kDoorFileSetting);
  dir.put("SFDOORS.DAT", "2\r\n7\r\n");
  EXPECT_EQ(door_connection().setting, "") << "unset: SFDOORS.DAT";
}

}  // namespace

namespace {

// The six values of the file read last, as one text.
std::string six_values(const DoorLines& lines) {
  return door_caller_name(lines) + "|" + door_dce_rate(lines) + "|" + door_line6(lines) + "|" + door_time_limit(lines) +
         "|" + (door_graphics(lines) ? "yes" : "no") + "|" + door_dte_rate(lines);
}

// A file of the highest line's count reads as a longer one does: no value
// comes from a line above it.
TEST_F(DoorInfo, TheHighestLineIsWhereTheValuesEndAndTheFormatIsNamed) {
  struct {
    const char* name;
    int without_dte, with_dte;
  } cases[] = {
      {"SFDOORS.DAT", 10, 20},  {"DOOR32.SYS", 10, 10}, {"DOOR.SYS", 20, 20},
      {"DORINFO1.DEF", 12, 12}, {"CHAIN.TXT", 21, 21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> numbered;
    for (int k = 1; k <= 30; k++) numbered.push_back(std::to_string(k * 60));
    use(c.name, joined(numbered, "\r\n"));
    DoorLines lines;
    ASSERT_TRUE(door_read(lines));
    std::string longer = six_values(lines);
    EXPECT_EQ(door_highest_line(lines, false), c.without_dte);
    EXPECT_EQ(door_highest_line(lines, true), c.with_dte);
    numbered.resize(static_cast<size_t>(c.with_dte));
    use(c.name, joined(numbered, "\r\n"));
    ASSERT_TRUE(door_read(lines));
    EXPECT_EQ(six_values(lines), longer);
  }
  DoorLines lines;
  ASSERT_TRUE(door_read(lines));
  EXPECT_EQ(door_format_name(lines.format), "CHAIN.TXT");
  EXPECT_EQ(door_line_ends(lines.format), kLfLines);
  use("dorinfo3.def", "x\r\n");
  ASSERT_TRUE(door_read(lines));
  EXPECT_EQ(door_format_name(lines.format), "DORINFOx.DEF");
  unsetenv(kDoorFileSetting);
  dir.put("SFDOORS.DAT", "x\r\n");
  ASSERT_TRUE(door_read(lines));
  EXPECT_EQ(door_format_name(lines.format), "SFDOORS.DAT");
  EXPECT_EQ(door_line_ends(lines.format), kCrUnlessNoCr);
}

// A read that is asked for the held bytes gives them as Load held them, with
// the line count, and fills the lines as any read does.
TEST_F(DoorInfo, TheHeldBytesComeWithTheRead) {
  use("DOOR32.SYS", joined(lines_with(11, {{7, "Ann"}}), "\n"));
  DoorLines lines;
  ASSERT_TRUE(door_load(lines, kCopyHeld));
  ASSERT_EQ(error_number(), 0);
  EXPECT_EQ(lines.read.count, 11);
  EXPECT_EQ(lines.read.bytes.size(), 24u);  // ten "x" lines and "Ann", each with its LF
  EXPECT_EQ(door_caller_name(lines), "Ann");
  EXPECT_EQ(held_bytes(), "");
  ASSERT_TRUE(door_read(lines));
  EXPECT_EQ(lines.read.bytes, "") << "no copy unless asked for";
}

}  // namespace
