// torvanek --game-dir's look-up, run in process on the real file layer: the
// directory of a game's line as the scan's look-up of its player file leads
// to it, however the line spells it, and why there is none.
#include "limiter/gamedir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "limiter/steps.h"
#include "shared/strspace.h"
#include "testing/bbs.h"
#include "testing/case_name.h"
#include "testing/tmpdir.h"

namespace {

struct Case {
  const char* what;
  std::string line;                  // game 1's line of TORVANEK.CFG
  std::vector<std::string> on_disk;  // directories made (and a file "games/file")
  bool found;
  std::string said;  // the path, or the line that says why there is none ("@": the test's directory)
};

const Case kCases[] = {
    {"as the line spells it", "games/one", {"games/one"}, true, "games/one"},
    {"with a trailing backslash", "games/one\\", {"games/one"}, true, "games/one"},
    {"in DOS style", "GAMES\\ONE", {"games/one"}, true, "games/one"},
    {"in another case than on the disk", "games/three", {"games/Three"}, true, "games/Three"},
    {"where two directories differ in case only, as spelt", "games/Two", {"games/TWO", "games/Two"}, true, "games/Two"},
    {"absolute", "@/games/one", {"games/one"}, true, "@/games/one"},
    {"the root", "/", {}, true, "/"},
    {"the directory itself", ".", {}, true, "."},
    {"a directory without its USER.SR yet", "games/new", {"games/new"}, true, "games/new"},
    {"a blank line", "  ", {}, false, "Game 1, line 3 \"  \", has no directory: the line is blank"},
    {"a directory that is not there",
     "games/tow",
     {"games/two"},
     false,
     "Game 1, line 3 \"games/tow\", has no directory: no such directory (error number 76)"},
    {"a file where the directory should be",
     "games/file",
     {"games"},
     false,
     "Game 1, line 3 \"games/file\", has no directory: no such directory (error number 76)"},
    {"a drive letter",
     "C:\\BBS\\GAMES\\ONE",
     {"games/one"},
     false,
     "Game 1, line 3 \"C:\\BBS\\GAMES\\ONE\", has no directory: no such drive (error number 77)"},
};

std::string at(std::string text, const std::string& dir) {
  for (size_t i = text.find('@'); i != std::string::npos; i = text.find('@', i + dir.size())) text.replace(i, 1, dir);
  return text;
}

class GameDirectory : public ::testing::TestWithParam<Case> {};

TEST_P(GameDirectory, IsWhereTheScansLookUpLeads) {
  const Case& c = GetParam();
  TempDir dir;
  for (const std::string& d : c.on_disk) std::filesystem::create_directories(dir.path / d);
  dir.put("games/file", "not a directory");
  LimiterRun run;
  strspace_init(49152);
  ASSERT_TRUE(run.config.create(4));
  run.config.store(1, "0");
  run.config.store(2, "NOTICE");
  run.config.store(3, at(c.line, dir.path.string()));
  run.config.store(4, "games/other");
  run.game = {1, 2, true};
  const GameDir found = game_dir(run);
  EXPECT_EQ(found.found, c.found);
  EXPECT_EQ(found.found ? found.path : found.why, at(c.said, dir.path.string()));
}

INSTANTIATE_TEST_SUITE_P(Lines, GameDirectory, ::testing::ValuesIn(kCases), NameFromWhat());

}  // namespace
