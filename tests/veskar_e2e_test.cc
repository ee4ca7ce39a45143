// veskar end to end: one line of the table per case: the arguments, the files
// before, every byte printed, the exit status and the files after.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "testing/bbs.h"
#include "testing/caller_lines.h"
#include "testing/child.h"
#include "testing/private_dev.h"
#include "testing/texts.h"
#include "tests/e2e.h"

namespace {

using namespace std::string_literals;

const std::string kBanner = texts::kVeskarBanner;
const std::string kHelp =
    "\r\nUsage: VESKAR [options]\r\n\r\nCommand line options:\r\n\r\n"
    "   /?   Display this help\r\n"
    "   /I   Do not force IBM character set\r\n"
    "   /B   Use DTE baud rate instead of DCE rate\r\n"
    "   /T   Ignore time limit\r\n";
const std::string kCreated = kBanner + "\r\n" + texts::kCreated + "\r\n";
const std::string kUnable = kBanner + "\r\n" + texts::kUnableToCreate + "\r\n";
const std::string kReadError = kBanner + texts::error_reading("SFDOORS.DAT") + "\r\n" + texts::kUnableToCreate + "\r\n";

// A door information file of n lines, "L<k>" in each but those given.
std::string door(const std::map<int, std::string>& lines = {}, int n = 22) {
  std::map<int, std::string> base = {{2, "Joe Caller"}, {5, "38400"}, {6, "L6"},
                                     {7, "45"},         {10, "TRUE"}, {20, "115200"}};
  for (const auto& [k, v] : lines) base[k] = v;
  return bbs::door_file(base, n, "L", true);
}

std::string drop(const std::string& name, const std::string& graphics, const std::string& charset,
                 const std::string& rate, const std::string& line6, const std::string& time) {
  return name + "\r\n" + graphics + "\r\n" + charset + "\r\n-1\r\n" + rate + "\r\n" + line6 + "\r\n" + time + "\r\n";
}

const std::string kPlain = drop("Joe Caller", "1", "1", "38400", "L6", "45");

struct Case {
  std::string name;
  std::vector<std::string> args;
  std::vector<File> before;
  std::string out;
  int status;
  std::vector<File> after;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string many_empty_lines() { return bbs::repeated_lines(5000); }

// The array of 3000 lines fits the string space, their texts do not.
std::string many_short_lines() { return bbs::repeated_lines(3000, "x"); }

const Case kCases[] = {
    {"NoSwitches", {}, {{"SFDOORS.DAT", door()}}, kCreated, 0, {{"DOORFILE.SR", kPlain}}},
    {"Help", {"/?"}, {{"SFDOORS.DAT", door()}}, kBanner + kHelp, 0, {absent("DOORFILE.SR")}},
    {"HelpAfterBlanksAndTabs", {" \t /?"}, {}, kBanner + kHelp, 0, {absent("DOORFILE.SR")}},
    {"HelpWithTrailingBlankConverts", {"/? "}, {{"SFDOORS.DAT", door()}}, kCreated, 0, {{"DOORFILE.SR", kPlain}}},
    {"HelpWithASwitchConverts",
     {"/?", "/t"},
     {{"SFDOORS.DAT", door()}},
     kCreated,
     0,
     {{"DOORFILE.SR", drop("Joe Caller", "1", "1", "38400", "L6", "-1")}}},
    {"JoinedLowerCaseSwitches",
     {"/i/b/T"},
     {{"SFDOORS.DAT", door()}},
     kCreated,
     0,
     {{"DOORFILE.SR", drop("Joe Caller", "1", "-1", "115200", "L6", "-1")}}},
    {"RepeatedSwitchesAndOtherText",
     {"x/B", "junk", "/b"},
     {{"SFDOORS.DAT", door()}},
     kCreated,
     0,
     {{"DOORFILE.SR", drop("Joe Caller", "1", "1", "115200", "L6", "45")}}},
    {"WordContainingASwitch",
     {"/Time"},
     {{"SFDOORS.DAT", door()}},
     kCreated,
     0,
     {{"DOORFILE.SR", drop("Joe Caller", "1", "1", "38400", "L6", "-1")}}},
    {"GraphicsInLowerCase",
     {},
     {{"SFDOORS.DAT", door({{10, "true"}})}},
     kCreated,
     0,
     {{"DOORFILE.SR", drop("Joe Caller", "0", "1", "38400", "L6", "45")}}},
    {"ShortDoorFileWithDteRate",
     {"/B"},
     {{"SFDOORS.DAT", door({}, 8)}},
     kCreated,
     0,
     {{"DOORFILE.SR", drop("Joe Caller", "0", "1", "", "L6", "45")}}},
    {"EndOfFileMark", {}, {{"SFDOORS.DAT", door() + "\x1a"}}, kCreated, 0, {{"DOORFILE.SR", kPlain}}},
    // No CR at all: the LF rule of a Linux BBS's drop files.
    {"LineFeedOnlyReadByTheLfRule",
     {},
     {{"SFDOORS.DAT", "1\nJoe\n3\n"}},
     kCreated,
     0,
     {{"DOORFILE.SR", drop("Joe", "0", "1", "", "", "")}}},
    // Any CR keeps the CR rule: the LF alone is a byte of its line.
    {"LineFeedWithACrIsOneLine",
     {},
     {{"SFDOORS.DAT", "1\nJoe\n3\r\n"}},
     kCreated,
     0,
     {{"DOORFILE.SR", drop("", "0", "1", "", "", "")}}},
    {"NameWithHighBytesAndEscapes",
     {},
     {{"SFDOORS.DAT", door({{2, " \x1b[1;31mJ\xf6rg\x1b[0m\t"}})}},
     kCreated,
     0,
     {{"DOORFILE.SR", drop(" \x1b[1;31mJ\xf6rg\x1b[0m\t", "1", "1", "38400", "L6", "45")}}},
    {"LongerOldDropFile",
     {},
     {{"SFDOORS.DAT", door()}, {"DOORFILE.SR", std::string(500, 'z')}},
     kCreated,
     0,
     {{"DOORFILE.SR", kPlain}}},
    {"LowerCaseDoorFileOnDisk", {}, {{"sfdoors.dat", door()}}, kCreated, 0, {{"DOORFILE.SR", kPlain}}},
    {"LowerCaseDropFileOnDisk",
     {},
     {{"SFDOORS.DAT", door()}, {"doorfile.sr", "old"}},
     kCreated,
     0,
     {{"doorfile.sr", kPlain}, absent("DOORFILE.SR")}},
    {"MissingDoorFile", {}, {{"DOORFILE.SR", "old\r\n"}}, kReadError, 1, {{"DOORFILE.SR", "old\r\n"}}},
    {"EmptyDoorFile",
     {},
     {{"SFDOORS.DAT", ""}, {"DOORFILE.SR", "old\r\n"}},
     kReadError,
     1,
     {{"DOORFILE.SR", "old\r\n"}}},
    {"ReadOnlyDoorFile", {}, {ro("SFDOORS.DAT", door())}, kReadError, 1, {absent("DOORFILE.SR")}},
    {"DoorFileTooLargeForTheStringSpace",
     {},
     {{"SFDOORS.DAT", door() + std::string(15105 - door().size(), 'x')}},
     kReadError,
     1,
     {absent("DOORFILE.SR")}},
    {"DoorFileJustFitsTheStringSpace",
     {},
     {{"SFDOORS.DAT", door() + std::string(15104 - door().size() - 2, 'x') + "\r\n"}},
     kCreated,
     0,
     {{"DOORFILE.SR", kPlain}}},
    {"DoorFileLinesDoNotFit", {}, {{"SFDOORS.DAT", many_empty_lines()}}, kReadError, 1, {absent("DOORFILE.SR")}},
    {"DoorFileLineTextsDoNotFit", {}, {{"SFDOORS.DAT", many_short_lines()}}, kReadError, 1, {absent("DOORFILE.SR")}},
    {"ReadOnlyDropFile",
     {},
     {{"SFDOORS.DAT", door()}, ro("DOORFILE.SR", "old\r\n")},
     kUnable,
     1,
     {{"DOORFILE.SR", "old\r\n"}}},
    {"DropFileIsADirectory",
     {},
     {{"SFDOORS.DAT", door()}, dir_named("DOORFILE.SR")},
     kUnable,
     1,
     {dir_named("DOORFILE.SR")}},
    {"FullDisk", {}, {{"SFDOORS.DAT", door()}, link_to("DOORFILE.SR", "/dev/full")}, kUnable, 1, {}},
    // A drop file that is a link to a node's own file stays one: the file it
    // leads to is written, cut to the new lines.
    {"DropFileIsALinkToANodesFile",
     {},
     {{"SFDOORS.DAT", door()}, {"node7.sr", std::string(500, 'z')}, link_to("DOORFILE.SR", "node7.sr")},
     kCreated,
     0,
     {{"node7.sr", kPlain}}},
    {"DropFileIsALinkToDevNull", {}, {{"SFDOORS.DAT", door()}, link_to("DOORFILE.SR", "/dev/null")}, kCreated, 0, {}},
    // A link that leads to no file, or loops, is never created through: a
    // node's file must exist before its link is used.
    {"DropFileIsALinkToNoFile",
     {},
     {{"SFDOORS.DAT", door()}, dir_named("outside"), link_to("DOORFILE.SR", "outside/notyet")},
     kUnable,
     1,
     {absent("outside/notyet"), link_to("DOORFILE.SR", "outside/notyet")}},
    {"DropFileIsALinkIntoNoDirectory",
     {},
     {{"SFDOORS.DAT", door()}, link_to("DOORFILE.SR", "outside/notyet")},
     kUnable,
     1,
     {absent("outside"), link_to("DOORFILE.SR", "outside/notyet")}},
    {"DropFileIsALoopingLink",
     {},
     {{"SFDOORS.DAT", door()}, link_to("DOORFILE.SR", "LOOP.SR"), link_to("LOOP.SR", "DOORFILE.SR")},
     kUnable,
     1,
     {link_to("DOORFILE.SR", "LOOP.SR"), link_to("LOOP.SR", "DOORFILE.SR")}},
};

class Veskar : public ::testing::TestWithParam<Case> {};

TEST_P(Veskar, PrintsWritesAndEnds) {
  const Case& c = GetParam();
  TempDir dir;
  put_files(dir, c.before);
  Outcome outcome = run_program(VESKAR_PATH, c.args, dir.path);
  EXPECT_EQ(visible(outcome.out), visible(c.out));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(check_files(dir, c.after), "");
  // The door information file is only ever read.
  for (const File& f : c.before) {
    if (f.name == "SFDOORS.DAT" || f.name == "sfdoors.dat") {
      EXPECT_EQ(dir.get(f.name), f.bytes);
    }
  }
}

// A door script that closed standard output: the console lines must not land
// in the drop file that takes the free descriptor.
TEST(VeskarClosedOutput, DropFileHoldsOnlyItsLines) {
  TempDir dir;
  put_files(dir, {{"SFDOORS.DAT", door()}});
  Outcome outcome = run_program(VESKAR_PATH, {}, dir.path, true);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(check_files(dir, {{"DOORFILE.SR", kPlain}}), "");
}

// The same where /dev is bare (a chroot or a container), so that there is no
// /dev/null to put on standard output: run in a mount namespace of its own
// whose /dev is an empty tmpfs, in a child that reports the outcome or why it
// could not be made.
TEST(VeskarClosedOutput, DropFileHoldsOnlyItsLinesWithoutDevNull) {
  TempDir dir;
  put_files(dir, {{"SFDOORS.DAT", door()}});
  ChildEnd child = run_in_child([&](int report) {
    std::string why = enter_private_dev();
    if (!why.empty()) return put_report(report, "skip " + why);
    set_com_ports_none();
    Outcome outcome = run_program(VESKAR_PATH, {}, dir.path, true);
    put_report(report, std::to_string(outcome.status) + " " + outcome.out + outcome.err);
  });
  if (!child.skipped.empty()) GTEST_SKIP() << child.skipped;
  EXPECT_EQ(child.report, "0 ") << "exit status, then what came on standard output and error";
  EXPECT_EQ(check_files(dir, {{"DOORFILE.SR", kPlain}}), "");
}

// What a drop file is stays as it was: a link stays a link to the same file,
// a file with several links keeps them and its inode, its mode and owner stay,
// and a device is written to, never cut.
TEST(VeskarDropFile, KeepsItsShape) {
  TempDir dir;
  put_files(dir, {{"SFDOORS.DAT", door()}, {"node7.sr", std::string(500, 'z'), 0640}});
  ASSERT_EQ(symlink("node7.sr", (dir.path / "DOORFILE.SR").c_str()), 0);
  ASSERT_EQ(link((dir.path / "node7.sr").c_str(), (dir.path / "ALSO.SR").c_str()), 0);
  if (geteuid() == 0) {  // only root can give it to another owner, whom the run must keep
    ASSERT_EQ(chown((dir.path / "node7.sr").c_str(), 12345, 12345), 0);
  }
  struct stat before;
  ASSERT_EQ(stat((dir.path / "node7.sr").c_str(), &before), 0);
  Outcome outcome = run_program(VESKAR_PATH, {}, dir.path);
  EXPECT_EQ(visible(outcome.out), visible(kCreated));
  EXPECT_EQ(outcome.status, 0);
  struct stat after, link_st;
  ASSERT_EQ(stat((dir.path / "node7.sr").c_str(), &after), 0);
  ASSERT_EQ(lstat((dir.path / "DOORFILE.SR").c_str(), &link_st), 0);
  EXPECT_TRUE(S_ISLNK(link_st.st_mode));
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(dir.get("ALSO.SR"), kPlain);

  struct stat null_st;
  ASSERT_EQ(stat("/dev/null", &null_st), 0);
  EXPECT_TRUE(S_ISCHR(null_st.st_mode)) << "/dev/null is still the device";
}

// Puts a door file and an old drop file in place, and takes the whole drop
// file's lock through an open file description of the test's own (*holder).
void hold_locked_drop_file(const TempDir& dir, int* holder) {
  put_files(dir, {{"SFDOORS.DAT", door()}, {"DOORFILE.SR", "old\r\n"}});
  *holder = open((dir.path / "DOORFILE.SR").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(*holder, 0);
  struct flock reach {};
  reach.l_type = F_WRLCK;
  reach.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(*holder, F_OFD_SETLK, &reach), 0);
}

// Another run that holds the drop file's lock past the wait (here the test,
// through an open file description of its own): the run gives up after a few
// seconds, says so, and leaves the old file as it was.
TEST(VeskarDropFile, ALockHeldPastTheWaitLeavesTheOldFile) {
  TempDir dir;
  int holder = -1;
  ASSERT_NO_FATAL_FAILURE(hold_locked_drop_file(dir, &holder));
  Outcome outcome = run_program(VESKAR_PATH, {}, dir.path);
  close(holder);
  EXPECT_EQ(visible(outcome.out), visible(kUnable));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(check_files(dir, {{"DOORFILE.SR", "old\r\n"}}), "");
}

// Whether process pid has path open.
bool holds_open(pid_t pid, const std::filesystem::path& path) {
  std::error_code ignored;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(fd.path(), unreadable) == path) return true;
  }
  return false;
}

// A run that waits for the lock ends at once by a signal that comes meanwhile,
// as at any other file operation, and leaves the old file as it was.
TEST(VeskarDropFile, ASignalEndsTheWaitForTheLock) {
  TempDir dir;
  int holder = -1;
  ASSERT_NO_FATAL_FAILURE(hold_locked_drop_file(dir, &holder));
  Running running = start_program(VESKAR_PATH, {}, dir.path, Start{});
  // The banner says the program runs (the test's own descriptors are gone with
  // the exec); it has the drop file open once it waits for its lock.
  std::string console;
  char chunk[256];
  while (console.size() < kBanner.size()) {
    ssize_t n = read(running.out, chunk, sizeof chunk);
    if (n <= 0) break;
    console.append(chunk, static_cast<size_t>(n));
  }
  for (int tries = 0; tries < 2000 && !holds_open(running.pid, dir.path / "DOORFILE.SR"); tries++) usleep(1000);
  kill(running.pid, SIGTERM);
  Outcome outcome = finish_program(running);
  close(holder);
  EXPECT_EQ(outcome.status, 128 + SIGTERM);
  EXPECT_EQ(visible(console + outcome.out), visible(kBanner));
  EXPECT_EQ(check_files(dir, {{"DOORFILE.SR", "old\r\n"}}), "");
}

// Two runs that write the same drop file at the same moment, with different
// switches and so different lines: each time, one run's whole file stays,
// never a mixture, and both runs say they wrote it. The children are
// released together by the close of a pipe they both wait on.
TEST(VeskarDropFile, TwoRunsAtOnceLeaveOneWholeFile) {
  TempDir dir;
  put_files(dir, {{"SFDOORS.DAT", door()}});
  const std::string plain = kPlain;
  const std::string switched = drop("Joe Caller", "1", "-1", "115200", "L6", "-1");
  const char* const kSwitched[] = {VESKAR_PATH, "/I", "/B", "/T", nullptr};
  const char* const kNone[] = {VESKAR_PATH, nullptr};
  constexpr int kRounds = 300;
  int torn = 0, failed = 0;
  for (int round = 0; round < kRounds; round++) {
    int gate[2];
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    pid_t children[2];
    for (int k = 0; k < 2; k++) {
      children[k] = fork();
      ASSERT_GE(children[k], 0);
      if (children[k] == 0) {
        close(gate[1]);
        char byte;
        while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
        }
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        set_com_ports_none();
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        execv(VESKAR_PATH, const_cast<char* const*>(k == 0 ? kNone : kSwitched));
        _exit(127);
      }
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      if (exit_status(status) != 0) failed++;
    }
    const std::string left = dir.get("DOORFILE.SR");
    if (left != plain && left != switched) torn++;
  }
  EXPECT_EQ(torn, 0) << "of " << kRounds << " rounds";
  EXPECT_EQ(failed, 0) << "runs that did not write their file";
}

INSTANTIATE_TEST_SUITE_P(Cases, Veskar, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
