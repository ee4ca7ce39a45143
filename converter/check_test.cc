// veskar --check on broken set-ups, run in-process through veskar_run as the
// program runs it: each case must give its one finding and the exit status
// that follows from it, and change no file.
#include "converter/check.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "converter/veskar.h"
#include "platform/dos/memory.h"
#include "shared/doorinfo.h"
#include "testing/bbs.h"
#include "testing/case_name.h"
#include "testing/console_capture.h"
#include "testing/file_seams.h"
#include "testing/snapshot.h"
#include "testing/tmpdir.h"

namespace {

// Runs the converter's dry run in temporary directories and checks what it prints. The rows of
// kCases feed one parameterised test, which builds the set-up, takes a snapshot, calls veskar_run
// and goes through the report line by line. The later tests compare a whole report, or stage what
// a row cannot: a file system without locks, and permissions that do not bind root. All of them
// clear kDoorFileSetting before a run, because the environment belongs to the process. kDoor must
// stay above kCases, whose rows copy it, since globals of one file are initialised in order of
// definition.
const std::string kDoor =
    bbs::door_file({{2, "ANN"}, {5, "38400"}, {6, "2"}, {7, "45"}, {10, "TRUE"}, {20, "57600"}}, 22);

// One set-up and what the run must say of it. The last three fields default to empty, so a row
// gives them only when it needs them, but by position: a row with only a link writes two empty
// strings before it.
struct Case {
  const char* what;
  std::map<std::string, std::string> files;  // in place of the clean SFDOORS.DAT
  // Passed as one word of argv, so "/t/I" arrives unsplit; when empty, no word is passed at all.
  std::string switches;                      // what follows --check
  // One whole line of the report without its CR LF; other lines may stand around it.
  std::string finding;
  int status;
  std::string setting = "";    // TORVANEK_DOOR_FILE
  std::string read_only = "";  // the file given read-only
  // A relative target is resolved from the link's own directory, here the temporary one.
  std::string link = "";       // DOORFILE.SR a symbolic link to this
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Case; without
// it a failure would show the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

// Rows with the same files and switches look for different lines of the same report. In "mixed
// line ends" only CR LF ends a line, so "0\r\nANN\n3\r\n" is two lines, the second being "ANN\n3".
// A key with a slash puts a file below a directory: "DOORFILE.SR/x" makes DOORFILE.SR itself a
// directory, and "nodes/x" provides the directory of a link's target while the target stays
// missing.
const Case kCases[] = {
    {"clean", {{"SFDOORS.DAT", kDoor}}, "", "ok: DOORFILE.SR line 1 \"ANN\": the caller's name", 0},
    {"the seven lines", {{"SFDOORS.DAT", kDoor}}, "", "ok: DOORFILE.SR line 5 \"38400\": the DCE rate", 0},
    {"the DTE rate", {{"SFDOORS.DAT", kDoor}}, "/b", "ok: DOORFILE.SR line 5 \"57600\": the DTE rate (/B)", 0},
    {"no time limit", {{"SFDOORS.DAT", kDoor}}, "/T", "ok: DOORFILE.SR line 7 \"-1\": no time limit (/T)", 0},
    {"the IBM character set left alone",
     {{"SFDOORS.DAT", kDoor}},
     "/I",
     "ok: DOORFILE.SR line 3 \"-1\": do not force the IBM character set (/I)",
     0},
    {"switches", {{"SFDOORS.DAT", kDoor}}, "/t/I", "ok: switches \"/t/I\": /I /T", 0},
    {"no switch in them",
     {{"SFDOORS.DAT", kDoor}},
     "-T",
     "note: switches \"-T\": none of /I, /B and /T is in them, so they change nothing",
     0},
    {"the help",
     {{"SFDOORS.DAT", kDoor}},
     "/?",
     "note: with \"/?\" veskar prints its help and writes nothing; give switches to see the lines it would write",
     0},
    {"the version",
     {{"SFDOORS.DAT", kDoor}},
     "--version",
     "note: with \"--version\" veskar prints its version and writes nothing; give switches to see the lines it would "
     "write",
     0},
    {"no door information file",
     {},
     "",
     "note: SFDOORS.DAT: not here; the BBS writes it for each caller: to check a caller's, put one here, or name one "
     "in TORVANEK_DOOR_FILE",
     0},
    {"read-only door information file",
     {{"SFDOORS.DAT", kDoor}},
     "",
     "fix: SFDOORS.DAT is read-only, and the programs open it for reading and writing (they write nothing to it): "
     "make it writable: chmod u+w SFDOORS.DAT",
     1,
     "",
     "SFDOORS.DAT"},
    {"door file of no format",
     {{"DOOR.TXT", kDoor}},
     "",
     "fix: TORVANEK_DOOR_FILE=DOOR.TXT: no door file format has that name, so each run reads nothing and fails with "
     "\"Error reading DOOR.TXT\": name a file called SFDOORS.DAT, DOOR32.SYS, DOOR.SYS, DORINFOx.DEF or CHAIN.TXT "
     "(in any case)",
     1,
     "DOOR.TXT"},
    {"LF line ends",
     {{"SFDOORS.DAT", "0\nANN\n3\n4\n38400\n6\n45\n8\n9\nTRUE\n"}},
     "",
     "note: SFDOORS.DAT has LF line ends and no CR, as a Linux BBS writes it for a native door: read by the LF rule "
     "of the Linux door files (a file with any CR in it keeps the CR LF rule)",
     0},
    {"mixed line ends",
     {{"SFDOORS.DAT", "0\r\nANN\n3\r\n"}},
     "",
     "fix: SFDOORS.DAT has CR LF and LF line ends mixed: a file with any CR in it is read by the CR LF rule of DOS "
     "files, where an LF alone ends no line, so each line it ends runs on into the next; convert them to CR LF in "
     "the door script before the programs run, since the BBS writes the file anew for each caller (or have the BBS "
     "write CR LF): perl -pi -e 's/\\r\\n?|\\n/\\r\\n/g' SFDOORS.DAT",
     1},
    {"LF line ends of a Linux format",
     {{"DOOR32.SYS", "2\n5\n38400\n4\n5\nAnn\nAnn\n8\n60\n1\n"}},
     "",
     "ok: TORVANEK_DOOR_FILE=DOOR32.SYS: the door information file, format DOOR32.SYS, 10 lines, LF line ends",
     0,
     "DOOR32.SYS"},
    {"missing lines",
     {{"SFDOORS.DAT", bbs::door_file({{2, "ANN"}, {5, "2400"}, {7, "45"}}, 12)}},
     "/B",
     "note: SFDOORS.DAT has 12 lines, but its values come from lines up to 20: those it does not have read as empty",
     1},
    {"missing DTE rate",
     {{"SFDOORS.DAT", bbs::door_file({{2, "ANN"}, {5, "2400"}, {7, "45"}}, 12)}},
     "/B",
     "fix: DOORFILE.SR line 5 \"\": the DTE rate (/B), but not a number: have the BBS write the rate as digits",
     1},
    {"empty name",
     {{"SFDOORS.DAT", bbs::door_file({{2, ""}, {5, "2400"}, {7, "45"}}, 22)}},
     "",
     "fix: DOORFILE.SR line 1, the caller's name, would be empty: have the BBS write the caller's name in the door "
     "information file",
     1},
    {"name with blanks around it",
     {{"SFDOORS.DAT", bbs::door_file({{2, " ANN "}, {5, "2400"}, {7, "45"}}, 22)}},
     "",
     "note: DOORFILE.SR line 1 \" ANN \" (5 bytes, 1 leading blank, 1 trailing blank): the caller's name, every byte "
     "of it",
     0},
    {"a rate that is no number",
     {{"SFDOORS.DAT", bbs::door_file({{2, "ANN"}, {5, "38400 BAUD"}, {7, "45"}}, 22)}},
     "",
     "fix: DOORFILE.SR line 5 \"38400 BAUD\": the DCE rate, but not a number: have the BBS write the rate as digits",
     1},
    {"a time limit that is no number",
     {{"SFDOORS.DAT", bbs::door_file({{2, "ANN"}, {5, "2400"}, {7, "45m"}}, 22)}},
     "",
     "fix: DOORFILE.SR line 7 \"45m\": the time limit, but not a number: have the BBS write the time limit as "
     "digits, or give /T to ignore it",
     1},
    {"a time limit that is no number, ignored",
     {{"SFDOORS.DAT", bbs::door_file({{2, "A"}, {5, "1"}, {7, "x"}}, 22)}},
     "/T",
     "ok: DOORFILE.SR line 7 \"-1\": no time limit (/T)",
     0},
    {"no DOORFILE.SR yet", {{"SFDOORS.DAT", kDoor}}, "", "ok: DOORFILE.SR: not here yet; veskar creates it", 0},
    {"an old DOORFILE.SR",
     {{"SFDOORS.DAT", kDoor}, {"DOORFILE.SR", "old\r\n"}},
     "",
     "ok: DOORFILE.SR: here (5 bytes); veskar writes it anew",
     0},
    {"a read-only DOORFILE.SR",
     {{"SFDOORS.DAT", kDoor}, {"DOORFILE.SR", "old\r\n"}},
     "",
     "fix: DOORFILE.SR is read-only, so each run ends with \"Unable to create DOORFILE.SR\": make it writable: chmod "
     "u+w DOORFILE.SR, or remove it",
     1,
     "",
     "DOORFILE.SR"},
    {"DOORFILE.SR a directory",
     {{"SFDOORS.DAT", kDoor}, {"DOORFILE.SR/x", ""}},
     "",
     "fix: DOORFILE.SR is a directory, not a plain file: veskar would write the drop file into it or fail: remove "
     "it, and veskar creates a plain one",
     1},
    {"DOORFILE.SR a link to a device",
     {{"SFDOORS.DAT", kDoor}},
     "",
     "fix: DOORFILE.SR is a symbolic link to /dev/null, a character device, not a plain file: veskar would write the "
     "drop file into it or fail: remove it, and veskar creates a plain one",
     1,
     "",
     "",
     "/dev/null"},
    {"DOORFILE.SR a link to no file",
     {{"SFDOORS.DAT", kDoor}, {"nodes/x", ""}},
     "",
     "fix: DOORFILE.SR is a symbolic link to nodes/node7.sr, which leads nowhere (or loops): veskar creates no file "
     "through a link, so each run ends with \"Unable to create DOORFILE.SR\": create the node's file that it leads "
     "to (a node's file must exist before its link is used), or remove the link",
     1,
     "",
     "",
     "nodes/node7.sr"},
    {"DOORFILE.SR a link that loops",
     {{"SFDOORS.DAT", kDoor}},
     "",
     "fix: DOORFILE.SR is a symbolic link to DOORFILE.SR, which leads nowhere (or loops): veskar creates no file "
     "through a link, so each run ends with \"Unable to create DOORFILE.SR\": create the node's file that it leads "
     "to (a node's file must exist before its link is used), or remove the link",
     1,
     "",
     "",
     "DOORFILE.SR"},
    {"DOORFILE.SR a link to a node's file",
     {{"SFDOORS.DAT", kDoor}, {"nodes/node7.sr", "old\r\n"}},
     "",
     "ok: DOORFILE.SR: here (5 bytes); veskar writes it anew",
     0,
     "",
     "",
     "nodes/node7.sr"},
};

class Check : public ::testing::TestWithParam<Case> {};

// Searches the report for the expected line and derives the exit status a second time from the
// fix: lines, so a wrong table row and a wrong status both show.
TEST_P(Check, GivesItsFindingAndChangesNothing) {
  const Case& c = GetParam();
  TempDir dir;
  // An empty read_only equals no file name, so then every file gets 0644.
  for (const auto& [name, bytes] : c.files) dir.put(name, bytes, name == c.read_only ? 0444 : 0644);
  if (!c.link.empty()) {
    // symlink does not look at its target, which is how a row can make a link that leads nowhere
    // or to itself.
    ASSERT_EQ(symlink(c.link.c_str(), "DOORFILE.SR"), 0);
  }
  // Done once the files and the link exist and before the snapshot, so that the snapshot holds
  // exactly the state the run meets.
  age_tree(dir.path, 1000000000);
  const Snapshot before = snapshot(dir.path);
  // A value inherited from the shell would send the run to another door file, and rows without a
  // setting count on SFDOORS.DAT.
  unsetenv(kDoorFileSetting);
  if (!c.setting.empty()) setenv(kDoorFileSetting, c.setting.c_str(), 1);

  // The pointers borrow from the row, which outlives the run. No null pointer closes the list, so
  // argc alone tells its length.
  std::vector<const char*> argv = {"veskar", "--check"};
  if (!c.switches.empty()) argv.push_back(c.switches.c_str());
  dos::memory_init();
  ConsoleCapture console;
  int status = veskar_run(static_cast<int>(argv.size()), argv.data());
  const std::string report = console.text();
  // Cleared before the checks, because the ASSERT_NE below leaves the test at once and would pass
  // the setting on to the next one.
  unsetenv(kDoorFileSetting);

  bool found = false, fix = false;
  for (size_t at = 0; at < report.size();) {
    size_t end = report.find("\r\n", at);
    // Must stop the test: with end at npos, end + 2 wraps round to 1 and the loop would start
    // again near the beginning, without end.
    ASSERT_NE(end, std::string::npos) << report;
    std::string line = report.substr(at, end - at);
    // rfind from position 0 can match only at the start, so this tests the prefix. It also shows
    // that the banner of a normal run stays out of the dry run.
    EXPECT_TRUE(line.rfind("ok: ", 0) == 0 || line.rfind("note: ", 0) == 0 || line.rfind("fix: ", 0) == 0) << line;
    found = found || line == c.finding;
    fix = fix || line.rfind("fix: ", 0) == 0;
    at = end + 2;
  }
  EXPECT_TRUE(found) << "expected\n  " << c.finding << "\nin\n" << report;
  EXPECT_EQ(status, c.status) << report;
  // Holds the status to the report itself: 1 exactly when some line begins with fix:.
  EXPECT_EQ(status, fix ? 1 : 0);
  // Also catches a DOORFILE.SR created where there was none.
  EXPECT_EQ(changes(before, snapshot(dir.path)), "");
}

// gtest stops the program when two parameters get the same name, so the names made for the rows
// must differ.
INSTANTIATE_TEST_SUITE_P(SetUps, Check, ::testing::ValuesIn(kCases), NameFromWhat());

// The report of a clean set-up, whole: the seven lines as the writer would
// write them, and nothing to mend.
TEST(CheckReport, TheSevenLinesOfACleanSetUp) {
  TempDir dir;
  dir.put("SFDOORS.DAT", kDoor);
  unsetenv(kDoorFileSetting);
  const char* argv[] = {"veskar", "--check"};
  dos::memory_init();
  ConsoleCapture console;
  EXPECT_EQ(veskar_run(2, argv), 0);
  std::string report = console.text();
  // Drops whatever is printed before the finding on the switches. If that line is missing, find
  // gives npos and substr throws, which fails the test.
  report = report.substr(report.find("ok: no switches"));
  EXPECT_EQ(report,
            "ok: no switches\r\n"
            "ok: SFDOORS.DAT: the door information file, format SFDOORS.DAT, 22 lines, CR LF line ends\r\n"
            "ok: DOORFILE.SR line 1 \"ANN\": the caller's name\r\n"
            "ok: DOORFILE.SR line 2 \"1\": the graphics flag (1 yes, 0 no)\r\n"
            "ok: DOORFILE.SR line 3 \"1\": force the IBM character set\r\n"
            "ok: DOORFILE.SR line 4 \"-1\": always -1\r\n"
            "ok: DOORFILE.SR line 5 \"38400\": the DCE rate\r\n"
            "ok: DOORFILE.SR line 6 \"2\": passed on as it stands\r\n"
            "ok: DOORFILE.SR line 7 \"45\": the time limit\r\n"
            "ok: DOORFILE.SR: not here yet; veskar creates it\r\n");
}

// Where the file system takes no locks (staged through the file layer's
// seams), the check says that two runs at once may mix their files.
TEST(CheckReport, AFileSystemWithoutLocksIsNamed) {
  // The closing CR LF is part of the text, so a longer last sentence would not match.
  const char* kNote =
      "note: DOORFILE.SR: this file system takes no locks, so veskar writes it without one, and two runs at the same "
      "moment may leave a mixture of both files: let one door run at a time write it (flock(1), as examples/door.sh "
      "shows)\r\n";
  // The note is due whether or not there is a drop file to try a lock on.
  for (bool there : {false, true}) {
    SCOPED_TRACE(there ? "DOORFILE.SR there" : "DOORFILE.SR not there yet");
    TempDir dir;
    dir.put("SFDOORS.DAT", kDoor);
    if (there) dir.put("DOORFILE.SR", "old\r\n");
    unsetenv(kDoorFileSetting);
    const char* argv[] = {"veskar", "--check"};
    dos::memory_init();
    // The pass with locks comes as a control: the note must be absent there. Both passes can use
    // one directory because the dry run changes nothing in it.
    for (bool locks : {true, false}) {
      // Lives for one pass, so the lock replaced below does not reach the next pass or another
      // test.
      HostFileSeamsGuard seams;
      if (!locks) {
        // Answers as fcntl does where no locks are to be had: -1, with ENOLCK in errno.
        dos::file_seams.lock = [](int, int, struct flock*) {
          errno = ENOLCK;
          return -1;
        };
      }
      ConsoleCapture console;
      // A note: alone leaves the status at 0, with or without locks.
      EXPECT_EQ(veskar_run(2, argv), 0);
      const std::string report = console.text();
      EXPECT_EQ(report.find(kNote) != std::string::npos, !locks) << report;
    }
  }
}

// Permissions that root passes: only another user sees these.
TEST(CheckReport, ADropFileThatThisUserMayNotWrite) {
  // Permission bits do not stop root, so neither finding would appear.
  if (geteuid() == 0) GTEST_SKIP() << "root writes every file";
  struct {
    const char* what;
    // A file mode of 0 means that no drop file is made. 0200 lets the owner write but not read, so
    // opening for both fails although the file is not read-only; 0555 lets the directory be
    // searched but takes no new file.
    mode_t file, directory;
    std::string finding;
  } cases[] = {
      {"the drop file", 0200, 0755,
       "fix: DOORFILE.SR may not be opened for reading and writing by this user, so each run ends with \"Unable to "
       "create DOORFILE.SR\": let the door's user read and write it, or remove it\r\n"},
      {"the directory", 0, 0555,
       "fix: DOORFILE.SR: not here, and this user may not create files in this directory, so each run ends with "
       "\"Unable to create DOORFILE.SR\": let the door's user write the directory\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.put("SFDOORS.DAT", kDoor);
    // Made before the directory's mode changes, since nothing can be created under 0555.
    if (c.file != 0) dir.put("DOORFILE.SR", "old\r\n", c.file);
    chmod(dir.path.c_str(), c.directory);
    unsetenv(kDoorFileSetting);
    const char* argv[] = {"veskar", "--check"};
    dos::memory_init();
    ConsoleCapture console;
    EXPECT_EQ(veskar_run(2, argv), 1);
    // Only looks for the finding somewhere in the report; the lines around it are left open.
    EXPECT_NE(console.text().find(c.finding), std::string::npos) << console.text();
    // Gives the write permission back, without which the files in the directory could not be
    // removed. The checks above are EXPECT, not ASSERT, so a failure still gets here.
    chmod(dir.path.c_str(), 0755);
  }
}

}  // namespace
