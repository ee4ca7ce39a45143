// TORVANEK_CALLER_NAME end to end, over the five formats and the drop files
// that ENiGMA½ and WWIV wrote for one caller: each row runs torvanek, which
// must find the caller in another game exactly when the name it takes is a
// player's there, and veskar, whose DOORFILE.SR line 1 must be that same name;
// unset, empty, alias, real and a value that cannot be used, which each
// program names on standard error before going on as unset.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/bbs.h"
#include "testing/texts.h"
#include "tests/e2e.h"

namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(FIXTURES_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The players of game two, the other game: ENiGMA½'s caller by the alias,
// WWIV's by the alias; neither by the real name.
const std::vector<std::string> kPlayers = {"BLUE HERON", "NIGHTOWL"};

struct NameCase {
  std::string what;
  std::string file;  // the door file's name
  std::string bytes;
  // The caller's name with the setting unset (and empty, and unusable), alias, real.
  std::string unset, alias, real;
  // A DOOR32.SYS that names the door's standard I/O: the console keeps off
  // standard output, onto standard error (every port is none here).
  bool standard_io = false;
};

std::vector<NameCase> cases() {
  const std::string crlf_alias = "2\r\n-1\r\n38400\r\nBBS\r\n5\r\nAda Newcomb\r\nBlue Heron\r\n30\r\n60\r\n1\r\n";
  return {
      {"SFDOORS.DAT", "SFDOORS.DAT", bbs::door_file({{2, "Blue Heron"}, {10, "TRUE"}}, 20), "Blue Heron", "Blue Heron",
       "Blue Heron"},
      {"DOOR32.SYS", "DOOR32.SYS", crlf_alias, "Blue Heron", "Blue Heron", "Ada Newcomb", true},
      {"DOOR32.SYS, local, without an alias", "DOOR32.SYS", "0\n0\n0\nBBS\n5\nNIGHTOWL\n\n30\n60\n1\n", "NIGHTOWL",
       "NIGHTOWL", "NIGHTOWL"},
      {"DOOR.SYS without line 36", "DOOR.SYS", bbs::door_file({{10, "Ada Newcomb"}, {20, "GR"}}, 30, "x", true),
       "Ada Newcomb", "Ada Newcomb", "Ada Newcomb"},
      {"DORINFO1.DEF", "DORINFO1.DEF", "B\nS\nS\nCOM1\n38400\n0\nBlue\nHeron\n\n1\n30\n60\n", "Blue Heron",
       "Blue Heron", "Blue Heron"},
      {"CHAIN.TXT", "CHAIN.TXT", "1\nNIGHTOWL\nHarriet Vane\n", "NIGHTOWL", "NIGHTOWL", "Harriet Vane"},
      {"ENiGMA's door32.sys", "door32.sys", fixture("enigma/door32.sys"), "Blue Heron", "Blue Heron", "Ada Newcomb",
       true},
      {"ENiGMA's DOOR.SYS", "DOOR.SYS", fixture("enigma/DOOR.SYS"), "Ada Newcomb", "Blue Heron", "Ada Newcomb"},
      // The alias's first word twice: one name, whatever the setting.
      {"ENiGMA's DORINFO1.DEF", "DORINFO1.DEF", fixture("enigma/DORINFO1.DEF"), "Blue Blue", "Blue Blue", "Blue Blue"},
      {"WWIV's chain.txt", "chain.txt", fixture("wwiv/chain.txt"), "NIGHTOWL", "NIGHTOWL", "Harriet Vane"},
      {"WWIV's door32.sys", "door32.sys", fixture("wwiv/door32.sys"), "NIGHTOWL", "NIGHTOWL", "Harriet Vane"},
      {"WWIV's door.sys", "door.sys", fixture("wwiv/door.sys"), "Harriet Vane", "NIGHTOWL", "Harriet Vane"},
      {"WWIV's dorinfo1.def", "dorinfo1.def", fixture("wwiv/dorinfo1.def"), "NIGHTOWL", "NIGHTOWL", "NIGHTOWL"},
  };
}

bool plays_in_game_two(const std::string& name) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const std::string& player : kPlayers)
    if (upper == player) return true;
  return false;
}

TEST(CallerName, OneNameForTorvanekAndDoorfileSrWhateverTheFormat) {
  struct Setting {
    const char* value;  // null: unset
    std::string NameCase::*name;
    bool usable;
  };
  const Setting settings[] = {
      {nullptr, &NameCase::unset, true}, {"", &NameCase::unset, true},       {"alias", &NameCase::alias, true},
      {"real", &NameCase::real, true},   {"Alias", &NameCase::unset, false}, {"name", &NameCase::unset, false},
  };
  ASSERT_FALSE(fixture("enigma/door32.sys").empty()) << "the fixtures are in " << FIXTURES_DIR;
  for (const NameCase& c : cases()) {
    for (const Setting& setting : settings) {
      SCOPED_TRACE(c.what + ", TORVANEK_CALLER_NAME " + (setting.value != nullptr ? setting.value : "unset"));
      TempDir dir;
      put_files(dir, {
                         {"TORVANEK.CFG", "0\r\nNOTICE\r\ngames/one\r\ngames/two\r\n"},
                         {"games/one/USER.SR", bbs::records({"ANN"})},
                         {"games/two/USER.SR", bbs::records(kPlayers)},
                         {"node/" + c.file, c.bytes},
                     });
      Start start;
      const std::string door = (dir.path / "node" / c.file).string();
      if (c.file != "SFDOORS.DAT") start.env.emplace_back("TORVANEK_DOOR_FILE", door);
      if (setting.value != nullptr) start.env.emplace_back("TORVANEK_CALLER_NAME", setting.value);
      if (c.file == "SFDOORS.DAT") {
        dir.put("SFDOORS.DAT", c.bytes);
        dir.put("games/one/SFDOORS.DAT", c.bytes);
      }
      const std::string& name = c.*setting.name;
      const bool found = plays_in_game_two(name);
      const std::string reason = setting.usable ? ""
                                                : std::string(": TORVANEK_CALLER_NAME=") + setting.value +
                                                      ": neither alias nor real, so taken as unset\n";

      const Outcome limiter = run_program(TORVANEK_PATH, {"1"}, dir.path.string(), start);
      EXPECT_EQ(limiter.status, found ? 50 : 0) << "looked for " << name;
      const std::string notice = found ? texts::kFallbackNotice : "";
      const std::string limiter_reason = reason.empty() ? "" : "torvanek" + reason;
      // The reason comes as the door file is read, after the greeting.
      EXPECT_EQ(visible(limiter.out), visible(c.standard_io ? "" : texts::kTorvanekGreeting + notice));
      EXPECT_EQ(visible(limiter.err),
                visible(c.standard_io ? texts::kTorvanekGreeting + limiter_reason + notice : limiter_reason));

      const Outcome converter = run_program(VESKAR_PATH, {}, (dir.path / "games/one").string(), start);
      EXPECT_EQ(converter.status, 0);
      EXPECT_EQ(converter.err, reason.empty() ? "" : "veskar" + reason);
      const std::string drop = dir.get("games/one/DOORFILE.SR");
      EXPECT_EQ(visible(drop.substr(0, drop.find("\r\n"))), visible(name)) << "DOORFILE.SR line 1";
    }
  }
}

}  // namespace
