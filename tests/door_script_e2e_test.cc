// The example BBS's door script, examples/door.sh, end to end with the built
// programs: its forms as a table (the game number alone, with a door file and
// a handle, the older form with the game's directory spelt in several ways or
// with another copy's directory, a script reached through a symbolic link, a
// BBS_DIR without TORVANEK.CFG, the default lock hold), each row with all it
// prints, its status and every change to the BBS's tree; a caller on a socket
// on standard output, veskar's lines kept where torvanek keeps its console;
// and callers on two nodes entering one copy at once, each game reading its
// own caller's name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "testing/bbs.h"
#include "testing/case_name.h"
#include "testing/snapshot.h"
#include "testing/texts.h"
#include "testing/tmpdir.h"
#include "tests/e2e.h"

namespace {

const std::string kScript = std::string(EXAMPLES_DIR) + "/door.sh";

// The game: it says where it runs and the name it reads on DOORFILE.SR line 1.
const std::string kGame = R"(IFS= read -r name <DOORFILE.SR; printf 'game in %s reads %s\n' "$PWD" "${name%$'\r'}")";

std::string sfdoors(const std::string& name) {
  return bbs::door_file({{2, name}, {5, "14400"}, {6, "1"}, {7, "45"}, {10, "FALSE"}, {20, "19200"}}, 22);
}
std::string drop_file(const std::string& name) { return bbs::lines({name, "0", "1", "-1", "14400", "1", "45"}); }

// A BBS in bbs/ (COM1 on line 1, which every run sets to none; three games),
// its door script beside TORVANEK.CFG, the
// callers' door files in callers/ and in node/ outside it, a link to game 2's
// directory, and an empty directory.
std::vector<File> board() {
  return {
      {"bbs/TORVANEK.CFG", bbs::lines({"1", "NOTICE", "games/one", "games/two", "games/three"})},
      {"bbs/NOTICE.BBS", "Enter your own copy.\r\n"},
      {"bbs/games/one/USER.SR", bbs::records({"CARL TANNER"})},
      {"bbs/games/two/USER.SR", bbs::records({"EMIL STROUD"})},
      {"bbs/games/Three/USER.SR", bbs::records({"RITA MOSS"})},
      {"bbs/SFDOORS.DAT", sfdoors("ADA NEWCOMB")},
      {"bbs/callers/SFDOORS.DAT", sfdoors("ADA NEWCOMB")},
      {"bbs/callers/regular/SFDOORS.DAT", sfdoors("RITA MOSS")},
      {"bbs/callers/DOOR32.SYS", "1\n0\n14400\nExample BBS\n1\nAda Newcomb\nADA NEWCOMB\n100\n45\n0\n1\n"},
      {"bbs/callers/locked/SFDOORS.DAT", sfdoors("ADA NEWCOMB"), 0444},
      {"node/SFDOORS.DAT", sfdoors("ADA NEWCOMB")},
      link_to("bbs/link-two", "games/two"),
      dir_named("elsewhere"),
      dir_named("tmp"),
  };
}

// How the script is run: as bbs/door.sh, through a link in another
// directory, with BBS_DIR set to a directory without TORVANEK.CFG, with a
// fourth game line whose directory is not there, with a REFUSAL_PAUSE that
// is no number of seconds, or with a game that runs on past the default
// DOOR_LOCK_HOLD and waits for the copy's lock to go first.
enum How { kInBbs, kThroughLink, kEmptyBbsDir, kFourthGameMissing, kBadPause, kOutlivesTheHold };

// The game of kOutlivesTheHold: it says whether the copy's lock was held as
// it started, waits, as long as 300 tries take, for door.sh to give it up,
// and says whether it did.
const std::string kWaitsForTheLock = R"(flock -n .door.lock true 2>/dev/null && echo "the copy's lock was not held"
n=0
until flock -n .door.lock true 2>/dev/null || [ $n -ge 300 ]; do sleep 0.1; n=$((n + 1)); done
flock -n .door.lock true 2>/dev/null && echo "the copy's lock went while the game ran"
)";

struct Case {
  const char* what;
  How how;
  std::vector<std::string> args;  // "@" stands for the test's directory
  std::string game_dir;           // where the game ran, below bbs/; empty: it did not
  int status;
  std::string err;      // standard error, "@" the test's directory
  std::string changed;  // what the run changed in the tree, beyond the game's directory
};

// What a run that let the caller into the game changes: the game's directory
// gets its lock file and the drop file.
std::string entered(const std::string& dir) {
  return "bbs/" + dir + " was written (its modification time changed)\nbbs/" + dir + "/.door.lock appeared\nbbs/" +
         dir + "/DOORFILE.SR appeared\n";
}

const Case kCases[] = {
    {"the number alone, SFDOORS.DAT in BBS_DIR", kInBbs, {"2"}, "games/two", 0, "", ""},
    {"the number and a door file in BBS_DIR", kInBbs, {"2", "callers/SFDOORS.DAT"}, "games/two", 0, "", ""},
    {"the number and a door file by its absolute path", kInBbs, {"2", "@/node/SFDOORS.DAT"}, "games/two", 0, "", ""},
    {"the number and a DOOR32.SYS", kInBbs, {"3", "callers/DOOR32.SYS"}, "games/Three", 0, "", ""},
    {"the number, a door file and a handle",
     kInBbs,
     {"2", "callers/SFDOORS.DAT", "5"},
     "games/two",
     0,
     "torvanek: TORVANEK_COM1=telnet:5: Bad file descriptor (COM1 is absent)\n",
     ""},
    {"a door file its user may not write is read from a copy",
     kInBbs,
     {"2", "callers/locked/SFDOORS.DAT"},
     "games/two",
     0,
     "",
     "tmp was written (its modification time changed)\n"},
    {"the directory as on the game line", kInBbs, {"2", "games/two", "callers/SFDOORS.DAT"}, "games/two", 0, "", ""},
    {"the directory with a trailing slash", kInBbs, {"2", "games/two/", "callers/SFDOORS.DAT"}, "games/two", 0, "", ""},
    {"the directory by its absolute path",
     kInBbs,
     {"2", "@/bbs/games/two", "callers/SFDOORS.DAT"},
     "games/two",
     0,
     "",
     ""},
    {"the directory through a link", kInBbs, {"2", "link-two", "callers/SFDOORS.DAT"}, "games/two", 0, "", ""},
    {"the directory as on the disk, not as on the line",
     kInBbs,
     {"3", "games/Three", "callers/SFDOORS.DAT"},
     "games/Three",
     0,
     "",
     ""},
    {"another copy's directory is refused",
     kInBbs,
     {"1", "games/two", "callers/SFDOORS.DAT"},
     "",
     2,
     "door.sh: GAMEDIR games/two is not game 1's directory games/one: give the game number alone\n",
     ""},
    {"a directory of no copy is refused",
     kInBbs,
     {"2", "@/elsewhere", "callers/SFDOORS.DAT"},
     "",
     2,
     "door.sh: GAMEDIR @/elsewhere is not game 2's directory games/two: give the game number alone\n",
     ""},
    {"a refused caller starts no game", kInBbs, {"1", "callers/regular/SFDOORS.DAT"}, "", 50, "", ""},
    {"a REFUSAL_PAUSE of no seconds is refused before anything runs",
     kBadPause,
     {"1", "callers/regular/SFDOORS.DAT"},
     "",
     2,
     "door.sh: REFUSAL_PAUSE=soon: give seconds, or 0 for none\n",
     ""},
    {"a game number that is none of the games",
     kInBbs,
     {"9", "callers/SFDOORS.DAT"},
     "",
     2,
     "door.sh: BBS_DIR @/bbs, game 9: Invalid game number!\n",
     ""},
    {"a game whose directory is not there",
     kFourthGameMissing,
     {"4", "callers/SFDOORS.DAT"},
     "",
     2,
     "door.sh: BBS_DIR @/bbs, game 4: Game 4, line 6 \"games/four\", has no directory: no such directory "
     "(error number 76)\n",
     ""},
    {"a script reached through a link finds its own BBS_DIR",
     kThroughLink,
     {"2", "@/node/SFDOORS.DAT"},
     "games/two",
     0,
     "",
     ""},
    {"the default hold gives the lock up while the game runs on",
     kOutlivesTheHold,
     {"2", "callers/SFDOORS.DAT"},
     "games/two",
     0,
     "",
     ""},
    {"a BBS_DIR without TORVANEK.CFG is refused",
     kEmptyBbsDir,
     {"2", "@/node/SFDOORS.DAT"},
     "",
     2,
     "door.sh: BBS_DIR @/elsewhere, game 2: Error reading TORVANEK.CFG\n",
     ""},
};

std::string at(std::string text, const std::string& dir) {
  for (size_t i = text.find('@'); i != std::string::npos; i = text.find('@', i + dir.size())) text.replace(i, 1, dir);
  return text;
}

class DoorScript : public ::testing::TestWithParam<Case> {};

TEST_P(DoorScript, RunsTheCopyOfItsGameLine) {
  const Case& c = GetParam();
  TempDir dir;
  const std::string root = dir.path.string();
  put_files(dir, board());
  std::filesystem::copy_file(kScript, dir.path / "bbs/door.sh");
  chmod((dir.path / "bbs/door.sh").c_str(), 0755);
  const std::string script = c.how == kThroughLink ? "elsewhere/game2.sh" : "bbs/door.sh";
  if (c.how == kThroughLink) std::filesystem::create_symlink(dir.path / "bbs/door.sh", dir.path / script);
  if (c.how == kFourthGameMissing) dir.put("bbs/TORVANEK.CFG", dir.get("bbs/TORVANEK.CFG") + "games/four\r\n");
  age_tree(dir.path, 1000000000);
  const Snapshot before = snapshot(dir.path);

  Start start;
  start.env = {{"TORVANEK", TORVANEK_PATH},
               {"VESKAR", VESKAR_PATH},
               {"GAME_COMMAND", kGame},
               {"TMPDIR", root + "/tmp"},
               {"REFUSAL_PAUSE", "0"}};
  if (c.how == kEmptyBbsDir) start.env.emplace_back("BBS_DIR", root + "/elsewhere");
  if (c.how == kBadPause) start.env.emplace_back("REFUSAL_PAUSE", "soon");
  if (c.how == kOutlivesTheHold) start.env.emplace_back("GAME_COMMAND", kWaitsForTheLock + kGame);
  start.unset = {"DOOR_LOCK_HOLD"};
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(at(a, root));
  Outcome o = run_program(root + "/" + script, args, root, start);

  std::string out;
  if (c.status == 0 || c.status == 50) out = texts::kTorvanekGreeting;
  if (c.status == 50) out += "\r\nEnter your own copy.\r\n\r\n";
  if (c.status == 0) out += texts::kVeskarBanner + "\r\n" + texts::kCreated + "\r\n";
  if (c.how == kOutlivesTheHold) out += "the copy's lock went while the game ran\n";
  if (c.status == 0) out += "game in " + root + "/bbs/" + c.game_dir + " reads ADA NEWCOMB\n";
  EXPECT_EQ(visible(o.out), visible(out));
  EXPECT_EQ(o.err, at(c.err, root));
  EXPECT_EQ(o.status, c.status);
  std::string changed = c.changed;
  if (!c.game_dir.empty()) {
    EXPECT_EQ(visible(dir.get("bbs/" + c.game_dir + "/DOORFILE.SR")), visible(drop_file("ADA NEWCOMB")));
    changed = entered(c.game_dir) + changed;
  }
  // Nothing else: no door file copied anywhere, and the run's own copy gone.
  EXPECT_EQ(changes(before, snapshot(dir.path)), changed);
}

INSTANTIATE_TEST_SUITE_P(Forms, DoorScript, ::testing::ValuesIn(kCases), NameFromWhat());

// A caller on a connected socket that is the script's standard input and
// output, as inetd and tcpserver run a door. Where veskar's lines go is where
// torvanek sends its own console lines: off the socket when torvanek counts
// it as the caller's line (a port left unset on it, or the handle naming it),
// on it when every port is none (torvanek's console reaches the caller raw,
// and so do veskar's lines). The game's own line always reaches the caller.
struct OnASocket {
  const char* what;
  std::vector<std::string> args;
  bool port_unset;            // COM1, which TORVANEK.CFG line 1 names, left unset
  bool console_off_the_line;  // torvanek's console, and veskar's lines, stay off the socket
};

const OnASocket kOnASocket[] = {
    {"a port left unset", {"2", "callers/SFDOORS.DAT"}, true, true},
    {"the handle naming the socket", {"2", "callers/SFDOORS.DAT", "5"}, false, true},
    {"every port none", {"2", "callers/SFDOORS.DAT"}, false, false},
};

class DoorScriptOnASocket : public ::testing::TestWithParam<OnASocket> {};

TEST_P(DoorScriptOnASocket, SendsVeskarsLinesWhereTorvanekSendsItsConsole) {
  const OnASocket& c = GetParam();
  TempDir dir;
  const std::string root = dir.path.string();
  put_files(dir, board());
  std::filesystem::copy_file(kScript, dir.path / "bbs/door.sh");
  chmod((dir.path / "bbs/door.sh").c_str(), 0755);
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  Start start;
  start.env = {{"TORVANEK", TORVANEK_PATH},
               {"VESKAR", VESKAR_PATH},
               {"GAME_COMMAND", kGame},
               {"TMPDIR", root + "/tmp"},
               {"REFUSAL_PAUSE", "0"}};
  start.fds = {{ends[0], 0}, {ends[0], 1}};
  if (c.args.size() == 3) start.fds.emplace_back(ends[0], 5);
  if (c.port_unset) start.unset = {"TORVANEK_COM1"};
  const Outcome o = run_program(root + "/bbs/door.sh", c.args, root, start);
  close(ends[0]);
  const std::string caller = read_available(ends[1]);
  close(ends[1]);
  if (!o.skipped.empty()) GTEST_SKIP() << o.skipped;

  const std::string greeting = texts::kTorvanekGreeting;
  const std::string veskar = texts::kVeskarBanner + "\r\n" + texts::kCreated + "\r\n";
  const std::string game = "game in " + root + "/bbs/games/two reads ADA NEWCOMB\n";
  EXPECT_EQ(visible(caller), visible(c.console_off_the_line ? greeting + game : greeting + veskar + game));
  EXPECT_EQ(visible(o.err), visible(c.console_off_the_line ? greeting : ""));
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(visible(dir.get("bbs/games/two/DOORFILE.SR")), visible(drop_file("ADA NEWCOMB")));
}

INSTANTIATE_TEST_SUITE_P(Callers, DoorScriptOnASocket, ::testing::ValuesIn(kOnASocket), NameFromWhat());

// door.sh tells a door file from the older form's GAMEDIR by its name, by a
// list of the names that the programs read by their own table: each name
// that door.sh takes for a door file is one whose format torvanek knows (it
// reads it; no line on standard error), and each other one is one it does
// not (one line on standard error says so), in any case of its letters.
TEST(DoorScriptNames, TakesForADoorFileTheNamesTheProgramsRead) {
  const std::string names[] = {"SFDOORS.DAT",  "sfdoors.dat",   "DOOR32.SYS",     "door32.sys", "Door.Sys",
                               "DORINFO1.DEF", "dorinfoz.def",  "CHAIN.TXT",      "chain.txt",  "DOOR.TXT",
                               "DORINFO.DEF",  "DORINFO12.DEF", "DOOR32.SYS.bak", "SFDOORS",    "CHAIN.TX"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string root = dir.path.string();
    put_files(dir, board());
    std::filesystem::copy_file(kScript, dir.path / "bbs/door.sh");
    chmod((dir.path / "bbs/door.sh").c_str(), 0755);
    dir.put("bbs/callers/" + name, sfdoors("ADA NEWCOMB"));
    Start start;
    start.env = {{"TORVANEK", TORVANEK_PATH},
                 {"VESKAR", VESKAR_PATH},
                 {"GAME_COMMAND", kGame},
                 {"TMPDIR", root + "/tmp"},
                 {"REFUSAL_PAUSE", "0"}};
    const Outcome script = run_program(root + "/bbs/door.sh", {"2", "callers/" + name}, root, start);
    const bool door_file = script.status != 2;
    EXPECT_EQ(script.err.find("is not game 2's directory") == std::string::npos, door_file) << script.err;
    Start named;
    named.env = {{"TORVANEK_DOOR_FILE", "callers/" + name}};
    const Outcome limiter = run_program(TORVANEK_PATH, {"2"}, root + "/bbs", named);
    EXPECT_EQ(limiter.err.empty(), door_file) << "door.sh takes it for a door file, torvanek says: " << limiter.err;
  }
}

// Every recipe of the README that sets a COM port sets all four, none of them
// empty or unset, so that none relies on what a port left to its default
// does: in each block of indented lines (a command, a script, a door entry),
// TORVANEK_COM1 to TORVANEK_COM4 as "NAME=value" or "NAME: value". Lines of
// what the programs print ("torvanek: ...") are no recipe.
TEST(Readme, EveryRecipeSetsEveryPort) {
  std::ifstream in(std::string(SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(in) << "README.md";
  const std::regex setting("(^|[ \t])TORVANEK_COM([1-4])(=|: )([^ \t]*)");
  const std::regex unsetting("(env -u|unset) +TORVANEK_COM[1-4]");
  std::map<int, std::string> block;  // each port the block sets: its value
  int block_line = 0, number = 0;
  std::string wrong;
  auto block_ends = [&] {
    for (int n = 1; n <= 4 && !block.empty(); ++n) {
      if (block.count(n) == 0)
        wrong += "line " + std::to_string(block_line) + ": TORVANEK_COM" + std::to_string(n) + " not set\n";
      else if (block[n].empty())
        wrong += "line " + std::to_string(block_line) + ": TORVANEK_COM" + std::to_string(n) + " empty\n";
    }
    block.clear();
  };
  for (std::string line; std::getline(in, line);) {
    ++number;
    const bool code = line.rfind("    ", 0) == 0;
    if (!code) {
      block_ends();
      continue;
    }
    const std::string text = line.substr(line.find_first_not_of(' '));
    if (text.rfind("torvanek: ", 0) == 0) continue;
    if (std::regex_search(text, unsetting)) wrong += "line " + std::to_string(number) + ": a port unset\n";
    for (std::sregex_iterator m(text.begin(), text.end(), setting), end; m != end; ++m) {
      if (block.empty()) block_line = number;
      block[std::stoi((*m)[2])] = (*m)[4];
    }
  }
  block_ends();
  EXPECT_EQ(wrong, "");
}

// Two nodes, each its own BBS_DIR with a TORVANEK.CFG naming the one game
// copy by its absolute path, and its own caller's SFDOORS.DAT (node 2's one
// its user may not write, read from a copy of the run's own). Each round both
// door runs wait on one pipe and start when a line each is written to it.
struct Nodes {
  TempDir dir;
  std::string root = dir.path.string();

  Nodes() {
    const std::string games = root + "/games";
    dir.put("games/one/USER.SR", bbs::records({"CARL TANNER"}));
    dir.put("games/two/USER.SR", bbs::records({"EMIL STROUD"}));
    for (const char* node : {"node1", "node2"}) {
      const std::string n = node;
      dir.put(n + "/TORVANEK.CFG", bbs::lines({"0", "NOTICE", games + "/one", games + "/two"}));
      std::filesystem::copy_file(kScript, dir.path / n / "door.sh");
      chmod((dir.path / n / "door.sh").c_str(), 0755);
    }
  }

  static std::string caller(int node, int round) {
    return "CALLER " + std::to_string(node) + " OF ROUND " + std::to_string(round);
  }

  // The round's door files: node 2's without a write permission bit.
  void callers(int round) {
    dir.put("node1/SFDOORS.DAT", sfdoors(caller(1, round)));
    chmod((dir.path / "node2/SFDOORS.DAT").c_str(), 0644);
    dir.put("node2/SFDOORS.DAT", sfdoors(caller(2, round)), 0444);
  }

  // Both nodes' door runs into game 1, released together; their outcomes.
  std::vector<Outcome> enter(const std::vector<std::pair<std::string, std::string>>& env) {
    int go[2];
    if (pipe(go) != 0) return {};
    std::vector<Running> runs;
    for (int node = 1; node <= 2; ++node) {
      const std::string n = root + "/node" + std::to_string(node);
      Start start;
      start.env = env;
      start.env.insert(
          start.env.end(),
          {{"TORVANEK", TORVANEK_PATH}, {"VESKAR", VESKAR_PATH}, {"TMPDIR", root}, {"REFUSAL_PAUSE", "0"}});
      start.fds = {{go[0], 3}};
      runs.push_back(start_program(
          "/bin/bash", {"-c", "read -r _ <&3; exec 3<&-; exec \"$0\" \"$@\"", n + "/door.sh", "1", n + "/SFDOORS.DAT"},
          root, start));
    }
    close(go[0]);
    EXPECT_EQ(write(go[1], "go\ngo\n", 6), 6);
    close(go[1]);
    std::vector<Outcome> outcomes;
    for (Running& run : runs) outcomes.push_back(finish_program(run));
    return outcomes;
  }
};

// The last line a node's game printed: the name it read.
std::string game_line(const std::string& out) {
  size_t end = out.rfind('\n');
  if (end == std::string::npos) return "";
  size_t start = out.rfind('\n', end - 1);
  return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// Callers entering one copy at once never get each other's drop file and
// never fail for each other: the door files are read where each node has
// them, and the drop file is written and the game started under the copy's
// lock, which the game here keeps until it ends (it ends at once), within a
// hold shortened from 5 seconds to what this game needs. Without the lock, or
// with a door file copied into the shared directory, names cross within a few
// rounds.
TEST(DoorScriptNodes, EachGameReadsItsOwnCallersName) {
  Nodes nodes;
  const std::string game = R"(IFS= read -r name <DOORFILE.SR; printf '%s\n' "${name%$'\r'}")";
  constexpr int kRounds = 200;
  int wrong = 0;
  for (int round = 1; round <= kRounds && wrong < 5; ++round) {
    nodes.callers(round);
    std::vector<Outcome> outcomes = nodes.enter({{"GAME_COMMAND", game}, {"DOOR_LOCK_HOLD", "2"}});
    ASSERT_EQ(outcomes.size(), 2U);
    for (int node = 1; node <= 2; ++node) {
      const Outcome& o = outcomes[static_cast<size_t>(node - 1)];
      EXPECT_EQ(o.status, 0) << "round " << round << ", node " << node << ": " << visible(o.out) << o.err;
      EXPECT_EQ(game_line(o.out), Nodes::caller(node, round)) << "round " << round << ", node " << node;
      if (o.status != 0 || game_line(o.out) != Nodes::caller(node, round)) ++wrong;
    }
  }
  // The copies of node 2's door file went with their runs.
  for (const auto& entry : std::filesystem::directory_iterator(nodes.dir.path))
    EXPECT_TRUE(entry.path().filename() == "games" || entry.path().filename().string().rfind("node", 0) == 0)
        << entry.path() << " was left behind";
}

// A game that runs on after reading its drop file holds the copy's lock only
// for DOOR_LOCK_HOLD seconds: the second node's game starts while the first
// one still runs, and each read its own caller's name.
TEST(DoorScriptNodes, TheHoldEndsWhileTheGameRunsOn) {
  Nodes nodes;
  nodes.callers(1);
  const std::string marks = nodes.root + "/marks";
  std::filesystem::create_directory(marks);
  // The first game to start waits (10 seconds at most) for the second one.
  const std::string game = R"(IFS= read -r name <DOORFILE.SR
if mkdir "$MARKS/first" 2>/dev/null; then
  n=0; until [ -e "$MARKS/second" ] || [ $n -ge 200 ]; do sleep 0.05; n=$((n + 1)); done
  [ -e "$MARKS/second" ] && echo "the other game started meanwhile"
else
  touch "$MARKS/second"
fi
printf '%s\n' "${name%$'\r'}")";
  std::vector<Outcome> outcomes = nodes.enter({{"GAME_COMMAND", game}, {"DOOR_LOCK_HOLD", "0.5"}, {"MARKS", marks}});
  ASSERT_EQ(outcomes.size(), 2U);
  int waited = 0;
  for (int node = 1; node <= 2; ++node) {
    const Outcome& o = outcomes[static_cast<size_t>(node - 1)];
    EXPECT_EQ(o.status, 0) << visible(o.out) << o.err;
    EXPECT_EQ(game_line(o.out), Nodes::caller(node, 1));
    if (o.out.find("the other game started meanwhile\n") != std::string::npos) ++waited;
  }
  EXPECT_EQ(waited, 1) << "the first game's lock was not given up while it ran";
}

}  // namespace
