// torvanek end to end, on the console only (no configuration names a serial
// port that exists): one line of the table per case.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "testing/bbs.h"
#include "testing/caller_lines.h"
#include "testing/child.h"
#include "testing/texts.h"
#include "tests/e2e.h"

namespace {

using namespace std::string_literals;

// The usage, configuration and game number messages are expected alone, without this greeting. It
// begins the output of the cases whose configuration and game number were accepted.
const std::string kGreeting = texts::kTorvanekGreeting;
const std::string kUsage = "\r\n" + texts::kUsage + "\r\n";
const std::string kConfigError = texts::error_reading("TORVANEK.CFG");
const std::string kTwoGames = "\r\n" + texts::kTooFewGames + "\r\n";
const std::string kInvalid = "\r\n" + texts::kInvalidGameNumber + "\r\n";
const std::string kFallback = texts::kFallbackNotice;

using bbs::lines;

// The first line is the port and the second the notice's name without its extension; the game
// directories follow, so game n stands on line n + 2 and argument 2 means GAMES/TWO.
const std::string kConfig = lines({"0", "NOTICE", "GAMES/ONE", "GAMES/TWO", "GAMES/THREE"});

std::string door(const std::string& name, const std::string& graphics = "FALSE") {
  return bbs::door_file({{1, "COM0"}, {2, name}, {5, "38400"}, {7, "45"}, {10, graphics}}, 11);
}

// Player files padded with blanks.
std::string records(const std::vector<std::string>& names) { return bbs::records(names, ' '); }

// The three games, the caller Joe in game two.
std::vector<File> bbs(const std::vector<File>& more = {}, const std::string& config = kConfig,
                      const std::string& name = "Joe") {
  // The order matters: ColourNoticeNeedsGraphics replaces the bytes of files[1], so SFDOORS.DAT
  // must stay second. Game two stores the name as JOE while the caller is Joe, so each refusal
  // that rests on it also shows that case is ignored.
  std::vector<File> files = {{"TORVANEK.CFG", config},
                             {"SFDOORS.DAT", door(name)},
                             {"GAMES/ONE/USER.SR", records({"Ann", "Bob"})},
                             {"GAMES/TWO/USER.SR", records({"Cy", "JOE"})},
                             {"GAMES/THREE/USER.SR", records({"Dee"})}};
  // Extra files go to the end, which leaves the indexes of the standard five unchanged.
  files.insert(files.end(), more.begin(), more.end());
  return files;
}

// The first two lines are ordinary, so the refusal comes from the 13000 lines after them and not
// from a bad port or notice line.
std::string many_empty_lines() { return lines({"0", "NOTICE"}) + bbs::repeated_lines(13000); }

struct Case {
  std::string name;
  // Each element is a separate argument of the program, so "1 2" is one argument with a blank
  // inside.
  std::vector<std::string> args;
  // Put in place before the run and compared again after it.
  std::vector<File> files;
  std::string out;
  // 0 lets the caller into the game; 50 stands for a refusal as well as for usage, configuration
  // and number errors, so only the text tells those apart.
  int status;
};
// GoogleTest finds this overload by its name and shows the case's name in a failure instead of a
// dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// What the string space holds when the notice is loaded: the command line "1"
// (3), the configuration's array (22) and lines (46), and the caller's name
// "Joe" (5), of 49152. A notice loads while its size plus 1280 fits the rest.
constexpr size_t kNoticeRoom = 49152 - 3 - 22 - 46 - 5 - 1280;
// The room is 47796 bytes: 47794 letters and the CR LF fill it exactly. NoticeOneByteTooLarge puts
// one more letter in front, 47797 bytes, and gets the fallback text.
const std::string kLargestNotice = std::string(kNoticeRoom - 2, 'n') + "\r\n";

// The rows pin the order of the checks: usage comes before the configuration is read, and the
// configuration before the number, so "abc" gives a configuration error when there is no file.
// Numbers wrap at 65536, so 65538 is game 2; "2x" counts as 2. A missing player file is reported
// but refuses nobody. The caller's name matches as a prefix: "jo" finds JOE, "Joey" does not. The
// overlong path has 58 + 8 = 66 characters.
const Case kCases[] = {
    {"NoArguments", {}, bbs(), kUsage, 50},
    {"OnlyBlanks", {"  ", "\t"}, {}, kUsage, 50},
    {"LettersWithConfiguration", {"abc"}, bbs(), kInvalid, 50},
    {"LettersWithoutConfiguration", {"abc"}, {}, kConfigError, 50},
    {"Zero", {"0"}, bbs(), kInvalid, 50},
    {"MinusOne", {"-1"}, bbs(), kInvalid, 50},
    {"BeyondTheLastGame", {"4"}, bbs(), kInvalid, 50},
    {"BlanksBetweenDigits", {"1 2"}, bbs(), kInvalid, 50},
    {"CallerInNoOtherGame", {"2"}, bbs(), kGreeting, 0},
    {"DigitThenLetter", {"2x"}, bbs(), kGreeting, 0},
    {"NumberWraps", {"65538"}, bbs(), kGreeting, 0},
    {"RefusedInAnotherGame", {"+3"}, bbs(), kGreeting + kFallback, 50},
    {"RefusedFromGameOne", {"1"}, bbs(), kGreeting + kFallback, 50},
    {"ThreeLines", {"1"}, {{"TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE"})}}, kTwoGames, 50},
    {"FourLinesGameTwo", {"2"}, bbs({}, lines({"0", "NOTICE", "GAMES/ONE", "GAMES/TWO"})), kGreeting, 0},
    {"FourLinesGameThree", {"3"}, bbs({}, lines({"0", "NOTICE", "GAMES/ONE", "GAMES/TWO"})), kInvalid, 50},
    {"EmptyConfiguration", {"1"}, {{"TORVANEK.CFG", ""}}, kConfigError, 50},
    {"ReadOnlyConfiguration", {"1"}, {ro("TORVANEK.CFG", kConfig)}, kConfigError, 50},
    {"ConfigurationLinesDoNotFit", {"1"}, {{"TORVANEK.CFG", many_empty_lines()}}, kConfigError, 50},
    {"BlankGameLinesCount", {"2"}, bbs({}, lines({"0", "NOTICE", "", "   ", "GAMES/TWO"})), kGreeting + kFallback, 50},
    {"BlankCurrentGame", {"1"}, bbs({}, lines({"0", "NOTICE", " ", "GAMES/ONE"})), kGreeting, 0},
    {"MissingDoorFile", {"1"}, {{"TORVANEK.CFG", kConfig}}, kGreeting + texts::error_reading("SFDOORS.DAT"), 50},
    {"MissingPlayerFiles",
     {"2"},
     {{"TORVANEK.CFG", lines({"0", "NOTICE", "games/none", "x", "Games\\Gone\\"})}, {"SFDOORS.DAT", door("Joe")}},
     kGreeting + texts::error_reading("GAMES/NONE\\USER.SR") + texts::error_reading("GAMES\\GONE\\USER.SR"),
     0},
    {"NoPlayerFileOpenedAfterTheFind",
     {"1"},
     bbs({}, lines({"0", "NOTICE", "GAMES/ONE", "GAMES/TWO", "GAMES/MISSING"})),
     kGreeting + kFallback,
     50},
    {"ShorterNameIsAPrefix", {"1"}, bbs({}, kConfig, "jo"), kGreeting + kFallback, 50},
    {"LongerNameIsNotFound", {"1"}, bbs({}, kConfig, "Joey"), kGreeting, 0},
    {"PathOver64Characters",
     {"1"},
     bbs({}, lines({"0", "NOTICE", "GAMES/ONE", std::string(58, 'L')})),
     kGreeting + texts::error_reading(std::string(58, 'L') + "\\USER.SR"),
     0},
    {"PortFive", {"1"}, bbs({}, lines({"5", "NOTICE", "GAMES/ONE", "GAMES/TWO"})), kGreeting + kFallback, 50},
    {"PortMinusOne", {"1"}, bbs({}, lines({"-1", "NOTICE", "GAMES/ONE", "GAMES/TWO"})), kGreeting + kFallback, 50},
    {"PortText", {"2"}, bbs({}, lines({"COM", "NOTICE", "GAMES/ONE", "GAMES/TWO"})), kGreeting, 0},
    {"EmptyPortLine", {"2"}, bbs({}, lines({"", "NOTICE", "GAMES/ONE", "GAMES/TWO"})), kGreeting, 0},
    {"PlainNotice",
     {"1"},
     bbs({{"NOTICE.BBS", "You play in\r\nanother game.\r\n"}, {"NOTICE.CLR", "colour\r\n"}}),
     kGreeting + "\r\nYou play in\r\nanother game.\r\n\r\n",
     50},
    {"EmptyNoticeFile", {"1"}, bbs({{"NOTICE.BBS", ""}}), kGreeting + kFallback, 50},
    {"LargestNotice", {"1"}, bbs({{"NOTICE.BBS", kLargestNotice}}), kGreeting + "\r\n" + kLargestNotice + "\r\n", 50},
    {"NoticeOneByteTooLarge", {"1"}, bbs({{"NOTICE.BBS", "n" + kLargestNotice}}), kGreeting + kFallback, 50},
    {"NoticeInADirectory",
     {"1"},
     bbs({{"notices/busy.bbs", "\x1b[1mBusy\x1b[0m\r\n"}}, lines({"0", "NOTICES\\BUSY", "GAMES/ONE", "GAMES/TWO"})),
     kGreeting + "\r\n\x1b[1mBusy\x1b[0m\r\n\r\n",
     50},
};

class Torvanek : public ::testing::TestWithParam<Case> {};

TEST_P(Torvanek, PrintsAndEnds) {
  const Case& c = GetParam();
  // A new directory for each case, so no case sees the files of another.
  TempDir dir;
  put_files(dir, c.files);
  Outcome outcome = run_program(TORVANEK_PATH, c.args, dir.path);
  EXPECT_EQ(visible(outcome.out), visible(c.out));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(check_files(dir, c.files), "");  // every input file as it was
}

// The case name becomes part of the test's name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, Torvanek, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The ".CLR" notice is shown exactly when it exists and the caller has graphics.
TEST(TorvanekNotice, ColourNoticeNeedsGraphics) {
  // The fourth combination, no graphics and no colour file, is left out here.
  struct {
    std::string graphics;
    bool colour_file;
    std::string shown;
  } cases[] = {{"TRUE", true, "colour"}, {"TRUE", false, "plain"}, {"FALSE", true, "plain"}};
  for (const auto& c : cases) {
    TempDir dir;
    std::vector<File> files = bbs({{"NOTICE.BBS", "plain\r\n"}});
    // Only the graphics line differs from the door file that bbs() made; the caller stays Joe, so
    // the run from game one is refused and shows a notice each time.
    files[1].bytes = door("Joe", c.graphics);
    if (c.colour_file) files.push_back({"NOTICE.CLR", "colour\r\n"});
    put_files(dir, files);
    Outcome outcome = run_program(TORVANEK_PATH, {"1"}, dir.path);
    // The first CR LF after the text is the notice file's own, the second is what the program
    // prints after it.
    EXPECT_EQ(outcome.out, kGreeting + "\r\n" + c.shown + "\r\n\r\n") << c.graphics << c.colour_file;
    EXPECT_EQ(outcome.status, 50);
  }
}

// A game that saves its players by writing a new USER.SR and renaming it over
// the old one, again and again, while callers come in: game two flips between
// a version of one record and one of 201, the caller in both (record 0 of the
// first, record 200 of the second). Every run refuses the caller, whichever
// version its name led to and whichever one opened.
TEST(TorvanekRenameRace, EveryRunRefusesTheCaller) {
  TempDir dir;
  std::vector<std::string> many;
  for (int r = 0; r < 200; r++) many.push_back("Player " + std::to_string(r));
  many.push_back("JOE");
  // Both versions lie in the directory of USER.SR, because link and rename work only within one
  // file system. bbs() also supplies a first USER.SR with JOE in it, for runs that start before
  // the writer's first rename.
  put_files(dir, bbs({{"GAMES/TWO/ONE.SR", records({"Joe"})}, {"GAMES/TWO/MANY.SR", records(many)}}));
  const std::filesystem::path games = dir.path / "GAMES/TWO";
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const std::string versions[] = {games / "ONE.SR", games / "MANY.SR"};
    const std::string fresh = games / "USER.SR.new", player_file = games / "USER.SR";
    for (unsigned k = 0;; k++) {  // until the test ends it
      // link fails when its target exists, so a leftover name must go first. Normally there is
      // none, and the failure is ignored.
      unlink(fresh.c_str());
      // rename replaces USER.SR in one step, so a run always finds a file by that name. The
      // versions must alternate: renaming one link over another link to the same file does
      // nothing. The child leaves by _exit, so it never runs the rest of the test.
      if (link(versions[k % 2].c_str(), fresh.c_str()) != 0 || rename(fresh.c_str(), player_file.c_str()) != 0)
        _exit(1);
    }
  }
  constexpr int kRuns = 300;
  int let_in = 0, other = 0;
  // Run from game one, so that game two's changing file is among those searched.
  const char* const argv[] = {TORVANEK_PATH, "1", nullptr};
  for (int run = 0; run < kRuns; run++) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int null = open("/dev/null", O_RDWR);
      // Only the exit status counts here, so the output is thrown away.
      dup2(null, 1);
      dup2(null, 2);
      set_com_ports_none();
      // 126 here and 127 after a failed execv are neither 0 nor 50, so a run that never started is
      // counted in other and fails the test.
      if (chdir(dir.path.c_str()) != 0) _exit(126);
      execv(TORVANEK_PATH, const_cast<char* const*>(argv));
      _exit(127);
    }
    int status = 0;
    // Each run ends before the next starts, so the writer is the only process working against it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (exit_status(status) == 0) let_in++;
    if (exit_status(status) != 0 && exit_status(status) != 50) other++;
  }
  kill(writer, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  // A writer that failed would have ended by _exit(1), not by the signal, and the runs after that
  // would have met no renames and proved nothing.
  EXPECT_TRUE(WIFSIGNALED(status)) << "the writer kept renaming until the end";
  EXPECT_EQ(let_in, 0) << "of " << kRuns << " runs";
  EXPECT_EQ(other, 0) << "runs that ended otherwise";
}

}  // namespace
