// --help and --version end to end. Each is a request only as the whole
// command-line string (arguments joined, cut at CR, leading blanks dropped):
// answered, it prints, ends with 0 and touches no file, not even the drop
// file of an earlier run. Anything else is an ordinary run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "testing/caller_lines.h"
#include "testing/snapshot.h"
#include "testing/texts.h"
#include "tests/e2e.h"

namespace {

// Each help whole, line by line as the sysop reads it. veskar's begins with
// its banner and what /? prints, byte for byte.
const std::string kVeskarHelp = texts::kVeskarBanner +
                                "\r\n"
                                "Usage: VESKAR [options]\r\n"
                                "\r\n"
                                "Command line options:\r\n"
                                "\r\n"
                                "   /?   Display this help\r\n"
                                "   /I   Do not force IBM character set\r\n"
                                "   /B   Use DTE baud rate instead of DCE rate\r\n"
                                "   /T   Ignore time limit\r\n"
                                "   --help      Display this help\r\n"
                                "   --version   Display the version\r\n"
                                "   --check     Check the set-up here; change nothing\r\n"
                                "\r\n"
                                "Writes a door game's drop file DOORFILE.SR, seven lines, from the BBS's door\r\n"
                                "information file; /I, /B and /T change three of the lines.\r\n"
                                "\r\n"
                                "Reads SFDOORS.DAT and writes DOORFILE.SR, both in the current directory.\r\n"
                                "\r\n"
                                "Exit status: 0 DOORFILE.SR written; 1 \"Unable to create DOORFILE.SR\": the game\r\n"
                                "must not start. --check: 1 when it shows a fix:, else 0.\r\n"
                                "\r\n"
                                "Settings read from the environment:\r\n"
                                "   TORVANEK_DOOR_FILE     the door information file, when it is not SFDOORS.DAT\r\n"
                                "   TORVANEK_CALLER_NAME   alias or real: which of a door file's two names is the "
                                "caller's\r\n"
                                "\r\n"
                                "See veskar(1).\r\n";
// Unlike veskar's help, this one opens with a blank line and no banner. The test compares the
// whole output, so a changed word or line end in the program has to be changed here too.
const std::string kTorvanekHelp =
    "\r\n"
    "Usage: TORVANEK gamenumber\r\n"
    "   --help      Display this help\r\n"
    "   --version   Display the version\r\n"
    "   --check     Check the set-up here; change nothing\r\n"
    "   --players   Tell which players their own game would refuse; change nothing\r\n"
    "   --game-dir  Print the directory of game gamenumber; change nothing\r\n"
    "   --console   End with 0 if console lines go to standard output, else 1\r\n"
    "\r\n"
    "Keeps a BBS caller to one copy of a door game: run before game gamenumber\r\n"
    "starts, it refuses a caller whose name is in another game's USER.SR.\r\n"
    "\r\n"
    "Reads TORVANEK.CFG and SFDOORS.DAT in the current directory (the caller's\r\n"
    "COM port, the notice files and the games' directories; the caller's name\r\n"
    "and graphics flag), each other game's USER.SR, and for a refused caller the\r\n"
    "notice file. Writes no file.\r\n"
    "\r\n"
    "Exit status: 0 the caller may enter the game; 50 the caller plays in another\r\n"
    "game and was refused, or torvanek failed (its message says which).\r\n"
    "--check and --players: 1 when they show a fix:, else 0; --game-dir: 1 when\r\n"
    "the game has no directory, else 0; --console: 1 when console lines would\r\n"
    "not go to standard output (it is the caller's line), else 0.\r\n"
    "\r\n"
    "Settings read from the environment:\r\n"
    "   TORVANEK_COM1 to TORVANEK_COM4   where each COM port is: a tty, fd:N, telnet:N, stdio or none\r\n"
    "   TORVANEK_DOOR_FILE               the door information file, when it is not SFDOORS.DAT\r\n"
    "   TORVANEK_CALLER_NAME             alias or real: which of a door file's two names is the caller's\r\n"
    "\r\n"
    "See torvanek(1) and torvanek.cfg(5).\r\n";
const std::string kVeskarVersion = texts::kVeskarVersion + "\r\n";
const std::string kTorvanekVersion = texts::kTorvanekVersion + "\r\n";
// What an ordinary veskar run prints. A row that expects it shows that the arguments were not
// taken as a request, since an answer would print the help or the version instead.
const std::string kVeskarCreated = texts::kVeskarBanner + "\r\n" + texts::kCreated + "\r\n";
// Torvanek's sign of an ordinary run: a string that is not exactly a request is taken as the game
// number, and "--help " or "--version 1" is none, so the run ends with this message and status 50.
const std::string kInvalidGame = "\r\n" + texts::kInvalidGameNumber + "\r\n";

// Text that no conversion here produces, so finding it after a run shows that veskar did not write
// the drop file.
const std::string kOldDropFile = "an old drop file\r\n";
const std::string kNewDropFile = "Joe\r\n0\r\n1\r\n-1\r\n38400\r\n6\r\n45\r\n";
// The same with /T: the last line is -1 in place of the 45 minutes. It proves that "--version /T"
// not only converts but still obeys the switch.
const std::string kNewDropFileNoTime = "Joe\r\n0\r\n1\r\n-1\r\n38400\r\n6\r\n-1\r\n";

// A game directory as a sysop has it: the limiter's files and the drop file
// that the last caller's run left.
std::vector<File> game_files() {
  // DOORFILE.SR must stay the last entry, because the test sets its expected bytes through
  // files.back(). Each USER.SR is one record of 512 bytes, a name of 3 and 509 blanks, and neither
  // name is the caller's.
  return {
      {"TORVANEK.CFG", "0\r\nNOTICE\r\nGAMES/ONE\r\nGAMES/TWO\r\n"},
      {"SFDOORS.DAT", "1\r\nJoe\r\n3\r\n4\r\n38400\r\n6\r\n45\r\n8\r\n9\r\nFALSE\r\n"},
      {"GAMES/ONE/USER.SR", "Ann" + std::string(509, ' ')},
      {"GAMES/TWO/USER.SR", "Bob" + std::string(509, ' ')},
      {"DOORFILE.SR", kOldDropFile},
  };
}

// One run and what it must leave behind. The rows of kCases fill the fields by position, so a new
// or moved field means changing every row.
struct Case {
  // Becomes part of the test's name, so it must be unique among the rows and hold only letters,
  // digits and underscores.
  std::string name;
  std::string program;
  // Kept as separate arguments, since how the program joins them is part of what is tested.
  std::vector<std::string> args;
  std::string out;
  int status;
  std::string drop_file;  // DOORFILE.SR afterwards
  // False does not promise a change: torvanek's ordinary runs leave the old drop file too. It only
  // leaves out the comparison of snapshots.
  bool answered;          // a request: no file is touched, the directory neither
};

// The strings at the edge of the rule: "--help\r" and "/T" are cut at the CR to "--help", a
// request; "--help" and an empty argument join to "--help " with a trailing blank, which is none.
// The rows copy the strings above, so the table must stay below them: objects in one source file
// are initialized in the order of their definitions.
const Case kCases[] = {
    {"VeskarHelp", VESKAR_PATH, {"--help"}, kVeskarHelp, 0, kOldDropFile, true},
    {"VeskarVersion", VESKAR_PATH, {"--version"}, kVeskarVersion, 0, kOldDropFile, true},
    {"VeskarHelpAfterBlanksAndATab", VESKAR_PATH, {" \t --help"}, kVeskarHelp, 0, kOldDropFile, true},
    {"VeskarHelpEndedByCR", VESKAR_PATH, {"--help\r", "/T"}, kVeskarHelp, 0, kOldDropFile, true},
    {"VeskarHelpWithATrailingBlankConverts", VESKAR_PATH, {"--help "}, kVeskarCreated, 0, kNewDropFile, false},
    {"VeskarHelpAndAnEmptyArgumentConverts", VESKAR_PATH, {"--help", ""}, kVeskarCreated, 0, kNewDropFile, false},
    {"VeskarHelpInUpperCaseConverts", VESKAR_PATH, {"--HELP"}, kVeskarCreated, 0, kNewDropFile, false},
    {"VeskarVersionWithASwitchConverts",
     VESKAR_PATH,
     {"--version", "/T"},
     kVeskarCreated,
     0,
     kNewDropFileNoTime,
     false},
    {"VeskarAbbreviatedConverts", VESKAR_PATH, {"--vers"}, kVeskarCreated, 0, kNewDropFile, false},
    {"TorvanekHelp", TORVANEK_PATH, {"--help"}, kTorvanekHelp, 0, kOldDropFile, true},
    {"TorvanekVersion", TORVANEK_PATH, {"--version"}, kTorvanekVersion, 0, kOldDropFile, true},
    {"TorvanekVersionAfterABlank", TORVANEK_PATH, {" ", "--version"}, kTorvanekVersion, 0, kOldDropFile, true},
    {"TorvanekHelpWithATrailingBlankRuns", TORVANEK_PATH, {"--help "}, kInvalidGame, 50, kOldDropFile, false},
    {"TorvanekVersionWithAGameRuns", TORVANEK_PATH, {"--version", "1"}, kInvalidGame, 50, kOldDropFile, false},
};

// In seconds since 1970. A file written during the run gets a current time instead, even if its
// bytes come out the same.
constexpr time_t kPast = 1000000000;  // long before any run

// Sets all four COM port settings to none while it lives, for the programs it runs.
struct NoComPorts {
  NoComPorts() { set_com_ports_none(); }
  // Runs when the test's scope ends, also by an early return, so that the settings do not carry
  // over into later tests of this process.
  ~NoComPorts() { unset_com_ports(); }
};

class LongOption : public ::testing::TestWithParam<Case> {};

// Runs one row in a fresh directory, then checks output, status and files; for an answered request
// it also compares the tree before and after.
TEST_P(LongOption, AnsweredOnlyAsTheWholeCommandLine) {
  const Case& c = GetParam();
  TempDir dir;
  std::vector<File> files = game_files();
  put_files(dir, files);
  // After put_files, whose writes would set current times again, and before the snapshot, which
  // must show the tree as the program finds it.
  age_tree(dir.path, kPast);
  const Snapshot before = snapshot(dir.path);

  // Needs its name: an unnamed temporary would be destroyed at the end of this statement, before
  // the program starts.
  NoComPorts no_com_ports;
  Outcome outcome = run_program(c.program, c.args, dir.path);
  EXPECT_EQ(visible(outcome.out), visible(c.out));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, c.status);
  // Only the drop file's expected bytes differ from what was put there; every other file must come
  // back as it was, in ordinary runs too.
  files.back().bytes = c.drop_file;
  EXPECT_EQ(check_files(dir, files), "");
  // Stricter than the check of contents, and only for requests: a conversion rewrites DOORFILE.SR,
  // so its tree cannot stay the same.
  if (c.answered) {
    EXPECT_EQ(changes(before, snapshot(dir.path)), "");
  }
}

// Names each test after its row instead of its index, so a failure tells which command line broke.
INSTANTIATE_TEST_SUITE_P(Cases, LongOption, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
