// veskar end to end: one line of the table per case: the arguments, the files
// before, every byte printed, the exit status and the files after.
#include <gtest/gtest.h>

#include <map>

#include "testing/bbs.h"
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
    {"LineFeedOnlyIsOneLine",
     {},
     {{"SFDOORS.DAT", "1\nJoe\n3\n"}},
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
    for (const char* com : {"TORVANEK_COM1", "TORVANEK_COM2", "TORVANEK_COM3", "TORVANEK_COM4"}) setenv(com, "none", 1);
    Outcome outcome = run_program(VESKAR_PATH, {}, dir.path, true);
    put_report(report, std::to_string(outcome.status) + " " + outcome.out + outcome.err);
  });
  if (!child.skipped.empty()) GTEST_SKIP() << child.skipped;
  EXPECT_EQ(child.report, "0 ") << "exit status, then what came on standard output and error";
  EXPECT_EQ(check_files(dir, {{"DOORFILE.SR", kPlain}}), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Veskar, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
