#include "limiter/scan.h"

#include <gtest/gtest.h>

#include "shared/frame.h"
#include "testing/bbs.h"
#include "testing/case_name.h"
#include "testing/console_capture.h"
#include "testing/tmpdir.h"

namespace {

using namespace std::string_literals;

using bbs::records;

struct Case {
  const char* what;
  std::vector<std::string> games;  // configuration lines 3 on
  int current;                     // the current game's line
  std::vector<std::pair<std::string, std::string>> files;
  std::string name;
  bool found;
  std::string console;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

const Case kCases[] = {
    {"case-insensitive prefix", {"A", "B"}, 3, {{"B/USER.SR", records({"Someone", "JOEY Smith"})}}, "joe", true, ""},
    {"high byte must be the same", {"A", "B"}, 3, {{"B/USER.SR", records({"J\xd6RG"})}}, "j\xf6rg", false, ""},
    {"high byte found", {"A", "B"}, 3, {{"B/USER.SR", records({"J\xf6RG"})}}, "j\xf6rg", true, ""},
    {"name off the record start", {"A", "B"}, 3, {{"B/USER.SR", std::string(100, ' ') + "Joe" + std::string(400, ' ')}},
     "Joe", false, ""},
    {"partial last record, missing bytes as blanks", {"A", "B"}, 3,
     {{"B/USER.SR", records({"x"}) + "Joe"}}, "Joe  ", true, ""},
    {"empty player file", {"A", "B"}, 3, {{"B/USER.SR", ""}}, "", false, ""},
    {"empty name found at the first record", {"A", "B"}, 3, {{"B/USER.SR", "x"}}, "", true, ""},
    {"current game never scanned", {"A", "B"}, 4, {{"B/USER.SR", records({"Joe"})}}, "Joe", false,
     "Error reading A\\USER.SR\r\n"},
    {"same directory on another line", {"B", "B"}, 3, {{"B/USER.SR", records({"Joe"})}}, "Joe", true, ""},
    {"blank lines skipped silently", {"", "   ", " \0 "s, "B"}, 99, {{"B/USER.SR", records({"Joe"})}}, "Joe", true, ""},
    {"missing files reported upper-cased", {"a/", "games\\b\\", "c"}, 99, {}, "Joe", false,
     "Error reading A/\\USER.SR\r\nError reading GAMES\\B\\USER.SR\r\nError reading C\\USER.SR\r\n"},
    {"lower-case directory on disk", {"x", "games/one"}, 3, {{"games/one/user.sr", records({"Joe"})}}, "Joe", true,
     ""},
    {"stops at the first find", {"A", "B", "MISSING"}, 99, {{"A/USER.SR", records({"Joe"})}}, "Joe", true, ""},
    {"path over 64 characters", {"A", std::string(60, 'D')}, 3,
     {{std::string(60, 'D') + "/USER.SR", records({"Joe"})}}, "Joe", false,
     "Error reading " + std::string(60, 'D') + "\\USER.SR\r\n"},
    {"a directory named USER.SR", {"A", "B"}, 3, {{"B/USER.SR/x", ""}}, "Joe", false, "Error reading B\\USER.SR\r\n"},
};

class Scan : public ::testing::TestWithParam<Case> {};

TEST_P(Scan, FindsAndReports) {
  const Case& c = GetParam();
  TempDir dir;
  for (const auto& [name, bytes] : c.files) dir.put(name, bytes);
  strspace_init(49152);
  LineArray config;
  ASSERT_TRUE(config.create(2 + static_cast<int>(c.games.size())));
  config.store(1, "0");
  config.store(2, "NOTICE");
  for (size_t i = 0; i < c.games.size(); i++) config.store(3 + static_cast<int>(i), c.games[i]);
  ConsoleCapture console;
  EXPECT_EQ(scan_for_player(config, c.current, c.name), c.found) << c.what;
  EXPECT_EQ(console.text(), c.console) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, Scan, ::testing::ValuesIn(kCases), NameFromWhat());

}  // namespace
