// The dry run's report: its line prefixes and status, how texts are shown,
// the line-end shapes by both rules, why a file did not load, and the door
// information file as both checks report it.
#include "shared/dryrun.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/dos/memory.h"
#include "shared/doorinfo.h"
#include "shared/errors.h"
#include "shared/fastfile.h"
#include "shared/files.h"
#include "testing/bbs.h"
#include "testing/case_name.h"
#include "testing/console_capture.h"
#include "testing/tmpdir.h"

namespace {

using namespace std::string_literals;

// The status goes from 0 to 1 at a fix: line, while ok: and note: lines leave it alone. It
// outlasts the line that set it, so the second report_start is what brings it back to 0; the tests
// below that check the status in a loop start a new report on each round for that reason.
TEST(Report, OneLineAFindingAndAFixSetsTheStatus) {
  ConsoleCapture console;
  report_start();
  report(kOk, "fine");
  report(kNote, "look");
  EXPECT_EQ(report_status(), 0);
  report(kFix, "mend it");
  EXPECT_EQ(report_status(), 1);
  EXPECT_EQ(console.text(), "ok: fine\r\nnote: look\r\nfix: mend it\r\n");
  report_start();
  EXPECT_EQ(report_status(), 0);
}

// A backslash is printed as it stands, not doubled, so a DOS path stays readable. The price is
// that a shown text cannot always be turned back into its bytes: a real backslash followed by x1A
// looks the same as the escape for byte 1Ah.
TEST(Report, TextsShowWhatWouldNotShow) {
  EXPECT_EQ(quoted("GAMES/ONE\\"), "\"GAMES/ONE\\\"");
  EXPECT_EQ(quoted("a\tb\x1b[0m\xe4\x7f"), "\"a\\x09b\\x1B[0m\\xE4\\x7F\"");
  struct {
    std::string text, described;
  } cases[] = {
      {"RITA MOSS", "\"RITA MOSS\" (9 bytes)"},
      {"", "\"\" (empty)"},
      {"   ", "\"   \" (3 blanks only)"},
      {" ANN ", "\" ANN \" (5 bytes, 1 leading blank, 1 trailing blank)"},
      {"ANN  ", "\"ANN  \" (5 bytes, 2 trailing blanks)"},
      {"A\tN\x1b", "\"A\\x09N\\x1B\" (4 bytes, 2 control bytes)"},
      {"J\xd6RG", "\"J\\xD6RG\" (4 bytes)"},
      {"X", "\"X\" (1 byte)"},
  };
  // The expected answer of has_hidden_bytes is derived from the expected description: a comma and
  // blank after the byte count mean that something hidden was listed. Three blanks read "(3 blanks
  // only)", with no comma, so a leading blank in the text counts as well. The byte D6h in
  // "J\xD6RG" is escaped when shown but is no control byte, so that row expects false.
  for (const auto& c : cases) {
    EXPECT_EQ(described(c.text), c.described) << c.text;
    EXPECT_EQ(has_hidden_bytes(c.text), c.described.find(", ") != std::string::npos || c.text.find(' ') == 0) << c.text;
  }
  EXPECT_EQ(shown("GAMES\\ONE\x1a"), "GAMES\\ONE\\x1A");
}

// An error number is said in words, the number beside them; one with no
// words of its own keeps the number alone.
TEST(Report, ErrorsInWords) {
  // A number without words must still come out, so that a finding never loses the cause: 200 gives
  // "error number 200", with no brackets since there is nothing to stand beside.
  EXPECT_EQ(error_words(errors::kAccessDenied), "permission denied (error number 75)");
  EXPECT_EQ(error_words(errors::kFileNotFound), "no such file (error number 53)");
  EXPECT_EQ(error_words(errors::kPathNotFound), "no such directory (error number 76)");
  EXPECT_EQ(error_words(errors::kSharingViolation), "file busy (error number 86)");
  EXPECT_EQ(error_words(200), "error number 200");
}

// Gathered findings come out whole and in order, in blocks, and a fix: among
// them sets the status as one printed at once does.
TEST(Report, GatheredFindingsComeOutWhole) {
  // The loop makes 175889 bytes: 3000 lines of 55 fixed bytes, 10890 digits, less one because
  // "fix: " is a byte shorter than "note: ". That is more than two blocks of 64 KiB, so the
  // comparison covers lines that meet at a block's edge as well as a last block that is not full.
  ConsoleCapture console;
  report_start();
  // This finding is printed before the gathering starts and must stay ahead of the gathered ones.
  report(kOk, "first");
  report_gather();
  std::string expected = "ok: first\r\n";
  for (int i = 0; i < 3000; i++) {
    const std::string text = "player " + std::to_string(i) + std::string(40, '.');
    // The one fix: is the last line gathered, so it waits in the final block that
    // report_end_gathering prints, and must still set the status.
    report(i == 2999 ? kFix : kNote, text);
    expected += (i == 2999 ? "fix: " : "note: ") + text + "\r\n";
  }
  report_end_gathering();
  // Once the gathering has ended a finding is printed at once again; it has to follow the gathered
  // lines, which shows that none was left waiting.
  report(kOk, "last");
  expected += "ok: last\r\n";
  EXPECT_EQ(console.text(), expected);
  EXPECT_EQ(report_status(), 1);
}

// Held findings print nothing until they are put where they belong, whole,
// and a held fix: still counts.
TEST(Report, HeldFindingsWaitUntilTheyArePut) {
  ConsoleCapture console;
  report_start();
  report(kOk, "first");
  // From here to report_held nothing may reach the console. The text handed back is then the sole
  // holder of these lines: they appear only if it is passed to report_put_held.
  report_hold();
  report(kFix, "held");
  report(kNote, "held too");
  const Text held = report_held();
  EXPECT_EQ(console.text(), "ok: first\r\n");
  // Made after the held findings but printed before them, because the hold has ended and they have
  // not yet been put. This is the reordering that the three calls exist for.
  report(kOk, "made later, shown before");
  report_put_held(held);
  report(kOk, "last");
  EXPECT_EQ(console.text(), "ok: first\r\nok: made later, shown before\r\nfix: held\r\nnote: held too\r\nok: last\r\n");
  // The fix: was made while findings were held, and putting the held text later must not lose its
  // effect on the status.
  EXPECT_EQ(report_status(), 1);
}

// The entry is filled in by hand, so no file, link or device is needed. With link set, kind tells
// what the link leads to, not the link itself, and kMissing then means a link whose target is not
// there. Link and target stay set from the second step to the third; only the kind changes.
TEST(Report, WhatAnEntryIs) {
  dos::Entry entry;
  entry.kind = dos::Kind::kDirectory;
  EXPECT_EQ(what_it_is(entry), "a directory");
  entry.kind = dos::Kind::kCharacterDevice;
  entry.link = true;
  entry.target = "/dev/tty1";
  EXPECT_EQ(what_it_is(entry), "a symbolic link to /dev/tty1, a character device");
  entry.kind = dos::Kind::kMissing;
  EXPECT_EQ(what_it_is(entry), "a symbolic link to /dev/tty1, which leads nowhere");
}

// Each shape of line ends, and whether each rule reads it as meant.
struct ShapeCase {
  // Names the case in the failure trace of the conversion test.
  const char* what;
  std::string bytes;
  std::string words;
  // What report_line_ends must return by kCrLines and by kLfLines. Where it is false, a fix: line
  // and status 1 are expected too.
  bool fits_cr_rule, fits_lf_rule;
};

// The rows reach all eight combinations of the three kinds of line end, none included. The CR rule
// takes a file with CR LF ends or no end at all; the LF rule also takes LF alone, mixed with CR LF
// or not; a CR alone fits neither. In "A\r\r\nB\r\n" the first CR has no LF right after it and
// counts as alone, while the second pairs with its LF, giving kinds 4 + 1 = 5. An end-of-file mark
// adds no kind.
const ShapeCase kShapeCases[] = {
    {"CR LF", "0\r\nNOTICE\r\nA\r\nB\r\n", "CR LF line ends", true, true},
    {"CR LF, no end after the last line", "0\r\nNOTICE\r\nA\r\nB", "CR LF line ends", true, true},
    {"one line without an end", "0", "no line end", true, true},
    {"LF", "0\nNOTICE\nA\nB\n", "LF line ends", false, true},
    {"CR", "0\rNOTICE\rA\rB\r", "CR line ends", false, false},
    {"CR LF and LF", "0\r\nNOTICE\nA\r\nB\r\n", "CR LF and LF line ends mixed", false, true},
    {"CR LF and CR", "0\r\nNOTICE\rA\r\n", "CR LF and CR line ends mixed", false, false},
    {"LF and CR", "0\nNOTICE\rA\n", "LF and CR line ends mixed", false, false},
    {"all three", "0\r\nNOTICE\rA\nB", "CR LF, LF and CR line ends mixed", false, false},
    {"CR CR LF is a CR alone and a CR LF", "A\r\r\nB\r\n", "CR LF and CR line ends mixed", false, false},
    {"end-of-file mark after CR LF", "A\r\nB\r\n\x1a", "CR LF line ends", true, true},
};

class Shape : public ::testing::TestWithParam<ShapeCase> {};

// One shape is judged by both rules, since the bytes alone do not decide whether a file reads as
// meant: "0\nNOTICE\nA\nB\n" is a fix: by the CR rule and passes by the LF rule.
TEST_P(Shape, ReadsAsMeantByEachRuleOrSaysHowToConvert) {
  const ShapeCase& c = GetParam();
  const LineEndShape& shape = line_end_shape(c.bytes);
  EXPECT_EQ(shape.words, c.words);
  for (LineEnds rule : {kCrLines, kLfLines}) {
    // A new capture and a new report for each rule: the LF shape fails by the first rule and
    // passes by the second, which expects an empty console and status 0, so nothing may carry
    // over.
    ConsoleCapture console;
    report_start();
    bool fits = report_line_ends("TORVANEK.CFG", shape, rule);
    EXPECT_EQ(fits, rule == kCrLines ? c.fits_cr_rule : c.fits_lf_rule);
    EXPECT_EQ(report_status(), fits ? 0 : 1);
    // A shape that fits prints nothing, not even an ok: line. Otherwise only the start of the line
    // is compared here; the rest differs by shape and rule, and a later test compares it in full
    // for one shape.
    if (fits)
      EXPECT_EQ(console.text(), "");
    else
      EXPECT_EQ(console.text().rfind("fix: TORVANEK.CFG has " + c.words + ": ", 0), 0u) << console.text();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Shape, ::testing::ValuesIn(kShapeCases), NameFromWhat());

// The command is meant to be pasted into a shell, so the name and every backslash of the pattern
// must come out exactly. The doubled backslashes here are C++ escapes; the user sees single ones.
TEST(Report, TheConversionIsNamedWhole) {
  ConsoleCapture console;
  report_line_ends("TORVANEK.CFG", line_end_shape("0\nA\n"), kCrLines);
  EXPECT_EQ(console.text(),
            "fix: TORVANEK.CFG has LF line ends: an LF alone ends no line, so the whole file reads as one line; "
            "convert them to CR LF: perl -pi -e 's/\\r\\n?|\\n/\\r\\n/g' TORVANEK.CFG\r\n");
}

// The conversion that the fix names mends every shape, by either rule.
TEST(Report, TheConversionMendsEveryShape) {
  // The test runs the real command, so it is skipped, not failed, on a host without perl.
  if (system("command -v perl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no perl";
  TempDir dir;
  for (const ShapeCase& c : kShapeCases) {
    SCOPED_TRACE(c.what);
    dir.put("FILE.TXT", c.bytes);
    // The pattern takes a CR together with the LF after it, if there is one, before it tries an LF
    // alone, so an existing CR LF is replaced by itself and not doubled. "A\r\r\nB\r\n" becomes
    // "A\r\n\r\nB\r\n": the lone CR turns into a line end of its own. The command here must stay
    // the same as the one report_line_ends prints, or the test proves nothing about it.
    ASSERT_EQ(system("perl -pi -e 's/\\r\\n?|\\n/\\r\\n/g' FILE.TXT"), 0);
    // The shape is a row of a table and does not refer to the bytes, so it can be used after the
    // text read here is gone.
    const LineEndShape& shape = line_end_shape(dir.get("FILE.TXT"));
    // Both effects null means that each rule reads the file as meant. A text without any line end,
    // such as "0", is left unchanged and passes as well.
    EXPECT_TRUE(shape.cr_effect == nullptr && shape.lf_effect == nullptr) << shape.words;
  }
}

// Common ground for the tests that load files: a string space of known size, no door file setting,
// a report with status 0 and an empty directory of their own. Loading works on state shared by the
// whole process, so it is set up before each test and let go after it.
class ReportLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // The size matters to the expected texts: with 4096 bytes a file loads up to 2816, the limit
    // that the message for BIG.CFG names. Changing one means changing the other.
    strspace_init(4096);
    dos::memory_init();
    // A setting inherited from the shell that runs the tests would otherwise choose the door file
    // in place of SFDOORS.DAT.
    unsetenv(kDoorFileSetting);
    report_start();
  }
  // Runs even when an ASSERT ends the test early, so neither the setting nor a loaded buffer
  // reaches the next test. The environment belongs to the process and would outlast the fixture.
  void TearDown() override {
    unsetenv(kDoorFileSetting);
    LineArray drain;  // leave no buffer held
    Fill(drain);
  }
  // Loads name as the checks do, and reports why it failed.
  std::string failure_of(const std::string& name) {
    ConsoleCapture console;
    dos::Entry entry;
    // The look-up comes first because the report needs the entry as well as the error number:
    // RO.CFG is found when asked for as ro.cfg, and the message uses both spellings.
    EXPECT_TRUE(file_look_up(name, &entry));
    Load(name);
    // Each file given here must fail to load, an empty one included; without an error number there
    // would be nothing to explain.
    EXPECT_NE(error_number(), 0);
    report_load_failure(name, entry, error_number());
    return console.text();
  }
  TempDir dir;
};

TEST_F(ReportLoad, WhyAFileDidNotLoadAndHowToMendIt) {
  dir.put("RO.CFG", "x\r\n", 0444);
  dir.put("EMPTY.CFG", "");
  // One byte over the limit: 4096 - 1280 = 2816 still loads, 2817 does not, and the message must
  // give both numbers.
  dir.put("BIG.CFG", std::string(4096 - 1280 + 1, 'x'));
  EXPECT_EQ(failure_of("ro.cfg"),
            "fix: ro.cfg is read-only, and the programs open it for reading and writing (they write nothing to it): "
            "make it writable: chmod u+w RO.CFG\r\n");
  EXPECT_EQ(failure_of("EMPTY.CFG"), "fix: EMPTY.CFG is empty: write its lines into it\r\n");
  EXPECT_EQ(failure_of("BIG.CFG"),
            "fix: BIG.CFG is too large for the string space (2817 bytes; a file loads here only up to 2816): make it "
            "smaller\r\n");
}

// A door information file in place: its name, bytes and mode, or a link.
struct DoorFile {
  std::string name, bytes;
  // 0444 makes the read-only case. It has no effect for a link, which is made without it.
  mode_t mode;
  std::string link_to;  // a symbolic link to this instead, when not empty
};

struct DoorCase {
  const char* what;
  std::string setting;  // TORVANEK_DOOR_FILE; unset when empty
  std::vector<DoorFile> files;
  // The entire console output, in order. The expected status is taken from it: 1 if it holds a
  // fix: line, else 0.
  std::string report;
  // Independent of the status: a missing file gives false with a mere note, and mixed line ends
  // give true with a fix:.
  bool loaded;
};
// GoogleTest finds this by its name and parameter when it prints a parameter; otherwise it would
// print the bytes of the struct.
void PrintTo(const DoorCase& c, std::ostream* out) { *out << c.what; }

const std::string kTwelve = bbs::door_file({{2, "ANN"}}, 12);  // CR LF, with lines up to 12

const DoorCase kDoorCases[] = {
    {"SFDOORS.DAT",
     "",
     {{"SFDOORS.DAT", kTwelve, 0644, ""}},
     "ok: SFDOORS.DAT: the door information file, format SFDOORS.DAT, 12 lines, CR LF line ends\r\n",
     true},
    {"found by another spelling",
     "",
     {{"sfdoors.dat", kTwelve, 0644, ""}},
     "ok: SFDOORS.DAT (sfdoors.dat): the door information file, format SFDOORS.DAT, 12 lines, CR LF line ends\r\n",
     true},
    {"not here",
     "",
     {},
     "note: SFDOORS.DAT: not here; the BBS writes it for each caller: to check a caller's, put one here, or name "
     "one in TORVANEK_DOOR_FILE\r\n",
     false},
    {"named and not there",
     "node/DOOR32.SYS",
     {{"node/x", "", 0644, ""}},
     "note: TORVANEK_DOOR_FILE=node/DOOR32.SYS: not here; the BBS writes it for each caller: to check a caller's, "
     "put one here\r\n",
     false},
    {"named in a directory that is not there",
     "node/DOOR32.SYS",
     {},
     "fix: TORVANEK_DOOR_FILE=node/DOOR32.SYS: its directory is not there: create it, or correct the name\r\n",
     false},
    {"a name of no format",
     "DOOR.TXT",
     {{"DOOR.TXT", kTwelve, 0644, ""}},
     "fix: TORVANEK_DOOR_FILE=DOOR.TXT: no door file format has that name, so each run reads nothing and fails with "
     "\"Error reading DOOR.TXT\": name a file called SFDOORS.DAT, DOOR32.SYS, DOOR.SYS, DORINFOx.DEF or CHAIN.TXT "
     "(in any case)\r\n",
     false},
    {"LF line ends",
     "",
     {{"SFDOORS.DAT", "0\nANN\n", 0644, ""}},
     "ok: SFDOORS.DAT: the door information file, format SFDOORS.DAT, 2 lines, LF line ends\r\n"
     "note: SFDOORS.DAT has LF line ends and no CR, as a Linux BBS writes it for a native door: read by the LF rule "
     "of the Linux door files (a file with any CR in it keeps the CR LF rule)\r\n"
     "note: SFDOORS.DAT has 2 lines, but its values come from lines up to 10: those it does not have read as "
     "empty\r\n",
     true},
    {"mixed line ends",
     "",
     {{"SFDOORS.DAT", "0\r\nANN\n", 0644, ""}},
     "ok: SFDOORS.DAT: the door information file, format SFDOORS.DAT, 2 lines, CR LF and LF line ends mixed\r\n"
     "fix: SFDOORS.DAT has CR LF and LF line ends mixed: a file with any CR in it is read by the CR LF rule of DOS "
     "files, where an LF alone ends no line, so each line it ends runs on into the next; convert them to CR LF in the "
     "door script before the programs run, since the BBS writes the file anew for each caller (or have the BBS "
     "write CR LF): perl -pi -e 's/\\r\\n?|\\n/\\r\\n/g' SFDOORS.DAT\r\n"
     "note: SFDOORS.DAT has 2 lines, but its values come from lines up to 10: those it does not have read as "
     "empty\r\n",
     true},
    {"LF line ends of a Linux format",
     "DOOR32.SYS",
     {{"DOOR32.SYS", "2\n5\n38400\n4\n5\nAnn\nAnn\n8\n60\n1\n", 0644, ""}},
     "ok: TORVANEK_DOOR_FILE=DOOR32.SYS: the door information file, format DOOR32.SYS, 10 lines, LF line ends\r\n"
     "ok: the caller's name comes from DOOR32.SYS line 7, the alias; line 6, the real name, is the same\r\n",
     true},
    {"CR line ends of a Linux format",
     "DOOR32.SYS",
     {{"DOOR32.SYS", "2\r5\r38400\r", 0644, ""}},
     "ok: TORVANEK_DOOR_FILE=DOOR32.SYS: the door information file, format DOOR32.SYS, 1 line, CR line ends\r\n"
     "fix: DOOR32.SYS has CR line ends: a line ends at its first CR and what follows up to an LF is dropped, so the "
     "whole file reads as its first line; convert them to CR LF in the door script before the programs run, since "
     "the BBS writes the file anew for each caller (or have the BBS write CR LF): perl -pi -e "
     "'s/\\r\\n?|\\n/\\r\\n/g' DOOR32.SYS\r\n"
     "note: TORVANEK_DOOR_FILE=DOOR32.SYS line 1 holds a CR: the line ends there, and the 8 bytes after it, "
     "\"5\\x0D38400\\x0D\", are dropped, so that no line of a drop file can hold a line end; it reads \"2\"\r\n"
     "note: TORVANEK_DOOR_FILE=DOOR32.SYS has 1 line, but its values come from lines up to 10: those it does not "
     "have read as empty\r\n",
     true},
    {"a CR inside a line of a Linux format",
     "DOOR32.SYS",
     {{"DOOR32.SYS", "2\n5\n38400\n4\n5\nAnn\nBOB\r1\r1\r-1\r38400\r1\r9999\r\n8\n60\n1\n", 0644, ""}},
     "ok: TORVANEK_DOOR_FILE=DOOR32.SYS: the door information file, format DOOR32.SYS, 10 lines, CR LF, LF and CR "
     "line ends mixed\r\n"
     "fix: DOOR32.SYS has CR LF, LF and CR line ends mixed: a line ends at its first CR and what follows up to the "
     "next LF is dropped, so the lines after a CR alone are lost up to that LF; convert them to CR LF in the door "
     "script before the programs run, since the BBS writes the file anew for each caller (or have the BBS write CR "
     "LF): perl -pi -e 's/\\r\\n?|\\n/\\r\\n/g' DOOR32.SYS\r\n"
     "note: TORVANEK_DOOR_FILE=DOOR32.SYS line 7 holds a CR: the line ends there, and the 19 bytes after it, "
     "\"1\\x0D1\\x0D-1\\x0D38400\\x0D1\\x0D9999\", are dropped, so that no line of a drop file can hold a "
     "line end; it reads \"BOB\"\r\n"
     "note: the caller's name comes from DOOR32.SYS line 7, the alias; line 6, the real name, is \"Ann\" (3 bytes), "
     "which differs: with TORVANEK_CALLER_NAME unset each drop-file type gives its own name (DOOR32.SYS and CHAIN.TXT "
     "the alias, DOOR.SYS the real name), so a board that changes its drop-file type makes its players new players; "
     "TORVANEK_CALLER_NAME=alias or real makes every drop-file type give one name\r\n",
     true},
    {"read-only",
     "",
     {{"SFDOORS.DAT", kTwelve, 0444, ""}},
     "fix: SFDOORS.DAT is read-only, and the programs open it for reading and writing (they write nothing to it): "
     "make it writable: chmod u+w SFDOORS.DAT\r\n",
     false},
    {"empty", "", {{"SFDOORS.DAT", "", 0644, ""}}, "fix: SFDOORS.DAT is empty: write its lines into it\r\n", false},
    {"a link to a device",
     "",
     {{"SFDOORS.DAT", "", 0644, "/dev/null"}},
     "fix: SFDOORS.DAT is a symbolic link to /dev/null, a character device, not a plain file: not opened here; have "
     "the BBS write a plain file there\r\n",
     false},
    {"a directory",
     "",
     {{"SFDOORS.DAT/x", "", 0644, ""}},
     "fix: SFDOORS.DAT is a directory, not a plain file: not opened here; have the BBS write a plain file there\r\n",
     false},
};

// Takes the parameter through WithParamInterface because ReportLoad is already a Test;
// TestWithParam would bring in a second Test base.
class DoorReport : public ReportLoad, public ::testing::WithParamInterface<DoorCase> {};

TEST_P(DoorReport, SaysWhichFileAndHowItReads) {
  const DoorCase& c = GetParam();
  // The files are made before the setting and the report, since the report looks at the directory
  // as it is when called. An empty list leaves nothing there to find.
  for (const DoorFile& f : c.files) {
    if (f.link_to.empty())
      dir.put(f.name, f.bytes, f.mode);
    else
      ASSERT_EQ(symlink(f.link_to.c_str(), f.name.c_str()), 0);
  }
  if (!c.setting.empty()) setenv(kDoorFileSetting, c.setting.c_str(), 1);
  ConsoleCapture console;
  DoorLines lines;
  EXPECT_EQ(report_door_file(lines, false), c.loaded);
  EXPECT_EQ(console.text(), c.report);
  // The status must agree with the printed lines, whichever finding came first or last.
  EXPECT_EQ(report_status(), c.report.find("fix: ") != std::string::npos ? 1 : 0);
  EXPECT_EQ(lines.lines.count() > 0, c.loaded) << "the lines are there exactly when it loaded";
}

INSTANTIATE_TEST_SUITE_P(Cases, DoorReport, ::testing::ValuesIn(kDoorCases), NameFromWhat());

// The caller's name and the other name the file carries, by the choice of
// TORVANEK_CALLER_NAME: a note where they differ and the setting is unset,
// ok: otherwise; a setting that cannot be used is a fix: before the file.
TEST_F(ReportLoad, TheNameUsedAndTheOtherName) {
  const std::string unset_note =
      ", which differs: with TORVANEK_CALLER_NAME unset each drop-file type gives its own name (DOOR32.SYS and "
      "CHAIN.TXT the alias, DOOR.SYS the real name), so a board that changes its drop-file type makes its players new "
      "players; TORVANEK_CALLER_NAME=alias or real makes every drop-file type give one name\r\n";
  const std::string door32 = "2\n-1\n38400\nBBS\n5\nAda Newcomb\nBlue Heron\n30\n60\n1\n";
  struct {
    const char* what;
    const char* name;
    std::string bytes;
    const char* setting;   // null: unset
    std::string findings;  // after the line that names the file
  } cases[] = {
      {"DOOR32.SYS unset", "DOOR32.SYS", door32, nullptr,
       "note: the caller's name comes from DOOR32.SYS line 7, the alias; line 6, the real name, is \"Ada Newcomb\" "
       "(11 bytes)" +
           unset_note},
      {"DOOR32.SYS real", "DOOR32.SYS", door32, "real",
       "ok: the caller's name comes from DOOR32.SYS line 6, the real name (TORVANEK_CALLER_NAME=real); line 7, the "
       "alias, is \"Blue Heron\" (10 bytes), which differs\r\n"},
      {"DOOR32.SYS, the same name twice", "DOOR32.SYS", "2\n-1\n3\n4\n5\nAnn\nAnn\n8\n60\n1\n", "alias",
       "ok: the caller's name comes from DOOR32.SYS line 7, the alias (TORVANEK_CALLER_NAME=alias); line 6, the real "
       "name, is the same\r\n"},
      {"DOOR32.SYS, no real name", "DOOR32.SYS", "2\n-1\n3\n4\n5\n\nAnn\n8\n60\n1\n", nullptr,
       "ok: the caller's name comes from DOOR32.SYS line 7, the alias; line 6, the real name, is empty\r\n"},
      {"DOOR32.SYS, the alias blank", "DOOR32.SYS", "2\n-1\n3\n4\n5\nAnn\n \n8\n60\n1\n", "alias",
       "ok: the caller's name comes from DOOR32.SYS line 6, the real name (TORVANEK_CALLER_NAME=alias); line 7, the "
       "alias, is blank\r\n"},
      {"DOOR32.SYS, an unusable setting", "DOOR32.SYS", door32, "Alias",
       "note: the caller's name comes from DOOR32.SYS line 7, the alias; line 6, the real name, is \"Ada Newcomb\" "
       "(11 bytes)" +
           unset_note},
      {"SFDOORS.DAT alias", "SFDOORS.DAT", kTwelve, "alias",
       "ok: SFDOORS.DAT carries one name, so TORVANEK_CALLER_NAME=alias changes nothing here\r\n"},
      {"SFDOORS.DAT unset", "SFDOORS.DAT", kTwelve, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.put(c.name, c.bytes);
    // SFDOORS.DAT is the name looked for without a setting, so those rows also cover the default.
    if (std::string(c.name) != "SFDOORS.DAT") setenv(kDoorFileSetting, c.name, 1);
    if (c.setting != nullptr) setenv(kCallerNameSetting, c.setting, 1);
    ConsoleCapture console;
    DoorLines lines;
    // The row with the unusable setting leaves status 1, and the row after it expects 0.
    report_start();
    EXPECT_TRUE(report_door_file(lines, false));
    std::string text = console.text();
    // The value is compared with its case: "Alias" is not alias. The run goes on as if unset, so
    // after the fix: this row expects the same note as the unset one.
    const bool unusable = c.setting != nullptr && std::string(c.setting) == "Alias";
    const std::string fix =
        "fix: TORVANEK_CALLER_NAME=\"Alias\" is neither alias nor real, so each run says so on standard error and "
        "takes the name as unset: write alias or real, or unset it\r\n";
    // The fix: on the setting is printed before the line that names the file, so it is checked and
    // cut off first; what remains has the same form as in the other rows.
    if (unusable) {
      EXPECT_EQ(text.substr(0, fix.size()), fix);
      text = text.substr(fix.size());
    }
    // Skips the first line, which names the file and is compared in the cases above, and keeps all
    // that follows it.
    EXPECT_EQ(text.substr(text.find("\r\n") + 2), c.findings);
    EXPECT_EQ(report_status(), unusable ? 1 : 0);
    // Both settings and the file are removed, so that a row with a null setting really runs unset
    // and the next row finds only its own file.
    unsetenv(kDoorFileSetting);
    unsetenv(kCallerNameSetting);
    std::filesystem::remove(dir.path / c.name);
  }
}

// The DTE rate of SFDOORS.DAT is line 20: a file of 12 lines lacks it.
TEST_F(ReportLoad, TheDteRateCountsOnlyWhenAskedFor) {
  dir.put("SFDOORS.DAT", kTwelve);
  ConsoleCapture console;
  DoorLines lines;
  // Asking for the DTE rate raises the last line needed from 10 to 20, which turns a file without
  // remarks into one with a note. The call still returns true: lines that are missing read as
  // empty and do not stop the load.
  EXPECT_TRUE(report_door_file(lines, true));
  EXPECT_EQ(console.text(),
            "ok: SFDOORS.DAT: the door information file, format SFDOORS.DAT, 12 lines, CR LF line ends\r\n"
            "note: SFDOORS.DAT has 12 lines, but its values come from lines up to 20: those it does not have read as "
            "empty\r\n");
  EXPECT_EQ(door_caller_name(lines), "ANN");
}

}  // namespace
