// The door information file named by TORVANEK_DOOR_FILE, end to end. One table
// per format: each case is a file as a BBS writes it, run with CR LF and with
// LF line ends, and held to the six values it must give, through veskar's
// DOORFILE.SR (with and without /B) and through torvanek, which must find the
// caller's name in another game's player file (showing the notice that the
// graphics flag picks) and must not find a name that differs in its last byte.
// Then one table of the setting itself, every byte compared.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "testing/bbs.h"
#include "testing/texts.h"
#include "tests/e2e.h"

namespace {

using namespace std::string_literals;

// Base settings for every run here. The tests copy the vector and append to the copy, so a setting
// pushed for one case cannot reach the next.
const std::vector<std::string> kNoSerialPorts = {"TORVANEK_COM1=none", "TORVANEK_COM2=none", "TORVANEK_COM3=none",
                                                 "TORVANEK_COM4=none"};

// Namespace-scope strings in one source file are initialised from top to bottom. kCreated and the
// tables of expected output are built from this one, so it has to stay above them.
const std::string kVeskarBanner = texts::kVeskarBanner;
// The whole standard output of a veskar run that succeeds, compared byte for byte.
const std::string kCreated = kVeskarBanner + "\r\n" + texts::kCreated + "\r\n";
// Carries no line end of its own. A run that shows a notice adds CR LF after it, a read error
// follows it directly, and a run that finds no name prints nothing more.
const std::string kGreeting = texts::kTorvanekGreeting;

// The last line gets its end as well: {"a", "b"} with LF gives "a\nb\n", and an empty list gives
// an empty string. Cases that need a file without a final line end cut it off themselves.
std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

std::string crlf(const std::vector<std::string>& lines) { return bbs::lines(lines); }

using bbs::records;  // NUL after each name, so that a name with a blank more finds nothing

// What a door file must yield. The case tables fill this by position, so reordering the fields
// silently changes what they expect. Everything but the flag is a string because text such as
// TELNET must pass through unchanged, and a missing line must give an empty value and not a zero.
struct Values {
  std::string caller_name;
  bool graphics;
  std::string dce_rate, line6, time_limit, dte_rate;
};

std::string drop_file(const Values& v, const std::string& rate) {
  return crlf({v.caller_name, v.graphics ? "1" : "0", "1", "-1", rate, v.line6, v.time_limit});
}

// One row of a format table. The name becomes the first half of a test name, so it must be made of
// letters, digits or underscores and be unique within its table.
struct FormatCase {
  std::string name;
  std::vector<std::string> lines;  // the file, one line each; joined with CR LF or LF
  Values values;
};

// Pointers to literals, unlike the std::string members elsewhere, let the table below be
// constexpr. The name is the second half of a test name.
struct LineEnd {
  const char* name;
  const char* bytes;
};
constexpr LineEnd kLineEnds[] = {{"CrLf", "\r\n"}, {"Lf", "\n"}};

// What a failed case prints for its parameters: their names.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
// googletest finds these overloads by argument-dependent lookup, so they must stay in the same
// namespace as the types they print.
void PrintTo(const LineEnd& end, std::ostream* os) { *os << end.name; }

// Replaces line k, counted from 1 as in descriptions of the formats. The vector is taken by value,
// so the shared sample stays unchanged and calls can be nested to change several lines. k must be
// at least 1, since 0 would index far outside the vector.
std::vector<std::string> with(std::vector<std::string> lines, int k, const std::string& text) {
  // A file shorter than k lines is padded with empty ones, so the assignment below stays in range.
  if (static_cast<int>(lines.size()) < k) lines.resize(static_cast<size_t>(k));
  lines[static_cast<size_t>(k - 1)] = text;
  return lines;
}

// Keeps the first n lines, for a file that breaks off early. An n above the size would add empty
// lines instead of cutting.
std::vector<std::string> first(std::vector<std::string> lines, size_t n) {
  lines.resize(n);
  return lines;
}

// ---- DOOR32.SYS ---------------------------------------------------------------

// The file's lines as a BBS writes them, laid out by hand.
// clang-format off
const std::vector<std::string> kDoor32 = {"2",  "5",  "38400", "Example BBS 1.0", "12", "Rita Moss",
                                          "RITA", "100", "60", "1", "1"};
// clang-format on
const Values kDoor32Values = {"RITA", true, "38400", "1", "60", "38400"};

const FormatCase kDoor32Cases[] = {
    {"TelnetCaller", kDoor32, kDoor32Values},
    {"SerialCaller", with(with(kDoor32, 1, "1"), 2, "1"), kDoor32Values},
    {"LocalLogon", with(with(with(kDoor32, 1, "0"), 2, "0"), 3, "0"), {"RITA", true, "0", "0", "60", "0"}},
    {"NoAlias", with(kDoor32, 7, ""), {"Rita Moss", true, "38400", "1", "60", "38400"}},
    {"BlankAlias", with(kDoor32, 7, "   "), {"Rita Moss", true, "38400", "1", "60", "38400"}},
    {"AliasKeepsItsBlanks", with(kDoor32, 7, " RITA "), {" RITA ", true, "38400", "1", "60", "38400"}},
    {"EndsBeforeTheAlias", first(kDoor32, 6), {"Rita Moss", false, "38400", "1", "", "38400"}},
    {"OnlyTheConnection", first(kDoor32, 2), {"", false, "", "1", "", ""}},
    {"NonNumericRate", with(kDoor32, 3, "TELNET"), {"RITA", true, "TELNET", "1", "60", "TELNET"}},
    {"AsciiCaller", with(kDoor32, 10, "0"), {"RITA", false, "38400", "1", "60", "38400"}},
    {"RipCaller", with(kDoor32, 10, "3"), kDoor32Values},
    {"TimeLeftPassesThrough", with(kDoor32, 9, "3600"), {"RITA", true, "38400", "1", "3600", "38400"}},
    // A line ends at its first CR: the lines that a CR would forge for a DOS
    // game are dropped, and the name looked for is the one written.
    {"CrForgesNoLinesInTheAlias", with(kDoor32, 7, "RITA\r1\r1\r-1\r38400\r1\r9999"), kDoor32Values},
    {"AliasOfACrFirstFallsBackToTheRealName",
     with(kDoor32, 7, "\rRITA"),
     {"Rita Moss", true, "38400", "1", "60", "38400"}},
    {"CrInTheRate", with(kDoor32, 3, "38400\r9"), kDoor32Values},
    {"CrInTheTimeLeft", with(kDoor32, 9, "60\r\r9999"), kDoor32Values},
    {"CrInTheGraphicsLine", with(kDoor32, 10, "0\r1"), {"RITA", false, "38400", "1", "60", "38400"}},
};

// ---- DOOR.SYS -----------------------------------------------------------------

// The file's lines as a BBS writes them, laid out by hand.
// clang-format off
const std::vector<std::string> kDoorSys = {
    "COM2:", "38400", "8", "1", "115200", "Y", "Y", "Y", "Y", "Rita Moss", "Oslo, Norway", "555 0100", "555 0101",
    "x", "100", "42", "11/14/26", "3600", "60", "GR", "25", "N", "1", "1", "01/01/99", "12", "Z", "0", "0", "0",
    "9999", "01/02/90", "/bbs/main", "/bbs/gen", "The Sysop", "RITA", "none", "Y", "Y", "Y", "7", "0", "11/14/26",
    "12:00", "11:00", "9999", "0", "0", "0", "none", "0", "0"};
// clang-format on
const Values kDoorSysValues = {"Rita Moss", true, "38400", "2", "60", "115200"};

const FormatCase kDoorSysCases[] = {
    {"SerialCaller", kDoorSys, kDoorSysValues},
    {"LocalLogon", with(with(kDoorSys, 1, "COM0:"), 2, "0"), {"Rita Moss", true, "0", "0", "60", "115200"}},
    {"PortWithoutColon", with(kDoorSys, 1, "COM1"), {"Rita Moss", true, "38400", "1", "60", "115200"}},
    {"DteNotLocked", with(kDoorSys, 5, "N"), {"Rita Moss", true, "38400", "2", "60", "38400"}},
    {"NonNumericRate", with(with(kDoorSys, 2, "TELNET"), 5, "N"), {"Rita Moss", true, "TELNET", "2", "60", "TELNET"}},
    {"NoGraphics", with(kDoorSys, 20, "NG"), {"Rita Moss", false, "38400", "2", "60", "115200"}},
    {"SevenBit", with(kDoorSys, 20, "7E"), {"Rita Moss", false, "38400", "2", "60", "115200"}},
    {"Rip", with(kDoorSys, 20, "RIP"), kDoorSysValues},
    {"BlankName", with(kDoorSys, 10, ""), {"", true, "38400", "2", "60", "115200"}},
    {"EndsAfterTheName", first(kDoorSys, 10), {"Rita Moss", false, "38400", "2", "", "115200"}},
    {"EndsBeforeTheDteRate", first(kDoorSys, 4), {"", false, "38400", "2", "", "38400"}},
    {"CrInTheName", with(kDoorSys, 10, "Rita Moss\r1\r9999"), kDoorSysValues},
    {"CrInTheDteRate", with(kDoorSys, 5, "115200\r9"), kDoorSysValues},
};

// ---- DORINFOx.DEF -------------------------------------------------------------

const std::vector<std::string> kDorinfo = {
    "EXAMPLE BBS", "THE", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "RITA", "MOSS", "OSLO", "1", "100", "60", "-1"};
const Values kDorinfoValues = {"RITA MOSS", true, "38400", "1", "60", "38400"};

const FormatCase kDorinfoCases[] = {
    {"SerialCaller", kDorinfo, kDorinfoValues},
    {"LocalLogon", with(with(kDorinfo, 4, "COM0"), 5, "0 BAUD,N,8,1"), {"RITA MOSS", true, "0", "0", "60", "0"}},
    {"NoLastName", with(kDorinfo, 8, ""), {"RITA", true, "38400", "1", "60", "38400"}},
    {"BlankLastNameKept", with(kDorinfo, 8, " "), {"RITA  ", true, "38400", "1", "60", "38400"}},
    {"EndsAfterTheFirstName", first(kDorinfo, 7), {"RITA", false, "38400", "1", "", "38400"}},
    {"NonNumericRate", with(kDorinfo, 5, "LOCAL"), {"RITA MOSS", true, "", "1", "60", ""}},
    {"RateAlone", with(kDorinfo, 5, "2400"), {"RITA MOSS", true, "2400", "1", "60", "2400"}},
    {"AsciiCaller", with(kDorinfo, 10, "0"), {"RITA MOSS", false, "38400", "1", "60", "38400"}},
    {"AvatarCaller", with(kDorinfo, 10, "2"), kDorinfoValues},
    {"CrInTheLastName", with(kDorinfo, 8, "MOSS\r1\r9999"), kDorinfoValues},
    {"CrInTheFirstName", with(kDorinfo, 7, "RITA\rX"), kDorinfoValues},
};

// ---- CHAIN.TXT ----------------------------------------------------------------

// The file's lines as a BBS writes them, laid out by hand.
// clang-format off
const std::vector<std::string> kChain = {
    "12", "RITA", "Rita Moss", "", "34", "F", "0.0", "11/14/26", "80", "25", "100", "0", "0", "1", "1", "3600",
    "/bbs/gfiles/", "/bbs/data/", "/bbs/log.txt", "38400", "2", "EXAMPLE BBS", "The Sysop", "43200", "120", "0",
    "0", "0", "0", "8N1", "38400", "1"};
// clang-format on
const Values kChainValues = {"RITA", true, "38400", "2", "60", "38400"};

const FormatCase kChainCases[] = {
    {"SerialCaller", kChain, kChainValues},
    {"LocalLogon", with(with(with(kChain, 15, "0"), 20, "0"), 21, "0"), {"RITA", true, "0", "0", "60", "0"}},
    {"NoAlias", with(kChain, 2, ""), {"Rita Moss", true, "38400", "2", "60", "38400"}},
    {"BlankAlias", with(kChain, 2, " "), {"Rita Moss", true, "38400", "2", "60", "38400"}},
    {"SecondsRoundedDown", with(kChain, 16, "3659"), {"RITA", true, "38400", "2", "60", "38400"}},
    {"UnderAMinute", with(kChain, 16, "59"), {"RITA", true, "38400", "2", "0", "38400"}},
    {"NonNumericSeconds", with(kChain, 16, "1 hour"), {"RITA", true, "38400", "2", "", "38400"}},
    {"NonNumericRate", with(kChain, 20, "TCP"), {"RITA", true, "TCP", "2", "60", "TCP"}},
    {"NoAnsi", with(kChain, 14, "0"), {"RITA", false, "38400", "2", "60", "38400"}},
    {"EndsBeforeTheTimeLeft", first(kChain, 14), {"RITA", true, "", "", "", ""}},
    {"CrInTheAlias", with(kChain, 2, "RITA\r9999"), kChainValues},
    {"CrInTheSeconds", with(kChain, 16, "3600\r999999"), kChainValues},
};

// ---- The runs -----------------------------------------------------------------

using FormatParam = std::tuple<std::string, FormatCase, LineEnd>;

// The parameter is the file name, the case and the line end. The name matters as much as the
// content, because the programs tell the format from it.
class DoorFile : public ::testing::TestWithParam<FormatParam> {
 protected:
  // The path is relative to the directory the program runs in, and must match the one that bbs()
  // writes the file under.
  std::vector<std::string> settings() const {
    std::vector<std::string> all = kNoSerialPorts;
    all.push_back("TORVANEK_DOOR_FILE=node/" + std::get<0>(GetParam()));
    return all;
  }
  // Lays out a small BBS around the door file. The two notices hold different words, so the output
  // shows which graphics flag was read. The wanted player is the second record of the second game,
  // so a search that stops at the first record or the first game fails the test.
  std::vector<File> bbs(const std::string& door, const std::string& player) const {
    return {{"TORVANEK.CFG", crlf({"0", "NOTICE", "GAMES/ONE", "GAMES/TWO"})},
            {"NOTICE.BBS", "plain\r\n"},
            {"NOTICE.CLR", "colour\r\n"},
            {"node/" + std::get<0>(GetParam()), door},
            {"GAMES/ONE/USER.SR", records({"Somebody"})},
            {"GAMES/TWO/USER.SR", records({"Anybody", player})}};
  }
};

// The name with its last byte changed, whatever its case.
std::string decoy(std::string name) {
  // back() on an empty string is undefined, so the caller tests for an empty name first.
  char& last = name.back();
  // Q normally replaces the last byte, so RITA becomes RITQ. A name already ending in q or Q gets
  // Z, since another Q would still match if case were ignored. A trailing blank is replaced too,
  // which proves that it counts in the comparison.
  last = (last == 'Q' || last == 'q') ? 'Z' : 'Q';
  return name;
}

// Each case runs four times, or three when the name is empty: veskar without and with /B, then
// torvanek with the caller present and with the decoy. The drop file shows all the values; the
// torvanek runs show the name and the graphics flag.
TEST_P(DoorFile, GivesItsSixValuesToBothPrograms) {
  const auto& [file, c, end] = GetParam();
  const std::string door = joined(c.lines, end.bytes);
  const Values& v = c.values;

  for (const char* option : {"", "/B"}) {
    // A new directory for each option, so a DOORFILE.SR left by the first run cannot pass for the
    // output of the second.
    TempDir dir;
    put_files(dir, bbs(door, v.caller_name));
    std::vector<std::string> args;
    // The empty option stands for no argument at all; pushing it would hand the program an empty
    // argument instead.
    if (*option) args.push_back(option);
    Outcome outcome = run_with_settings(settings(), VESKAR_PATH, args, dir.path);
    EXPECT_EQ(visible(outcome.out), visible(kCreated)) << option;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
    // check_files gives an empty string when everything matches. The door file is in the list to
    // show that the run left its bytes alone.
    EXPECT_EQ(
        check_files(dir, {{"DOORFILE.SR", drop_file(v, *option ? v.dte_rate : v.dce_rate)}, {"node/" + file, door}}),
        "")
        << option;
  }

  {
    TempDir dir;
    put_files(dir, bbs(door, v.caller_name));
    Outcome outcome = run_with_settings(settings(), TORVANEK_PATH, {"1"}, dir.path);
    // The notice appears only when the name is found, so this one line checks both the name and
    // the graphics flag.
    EXPECT_EQ(visible(outcome.out), visible(kGreeting + "\r\n" + (v.graphics ? "colour" : "plain") + "\r\n\r\n"));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 50) << "the caller's name is found in game 2";
  }

  if (!v.caller_name.empty()) {  // an empty name is found in every player file
    TempDir dir;
    put_files(dir, bbs(door, decoy(v.caller_name)));
    Outcome outcome = run_with_settings(settings(), TORVANEK_PATH, {"1"}, dir.path);
    // Only the greeting: with no match there is no notice, and the exit status is 0 instead of 50.
    EXPECT_EQ(visible(outcome.out), visible(kGreeting));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0) << "a name that differs in its last byte is not found";
  }
}

// Gives names such as TelnetCallerCrLf. googletest requires them to be unique within an
// instantiation, which holds as long as the case names in one table differ.
std::string format_case_name(const ::testing::TestParamInfo<FormatParam>& info) {
  return std::get<1>(info.param).name + std::get<2>(info.param).name;
}

// Crosses one file name with every case and both line ends, so the twelve DOOR32.SYS cases become
// 24 tests. The file name is turned into a std::string to match the first member of FormatParam.
auto format_cases(const char* file, const auto& cases) {
  std::vector<FormatCase> all(std::begin(cases), std::end(cases));
  return ::testing::Combine(::testing::Values(std::string(file)), ::testing::ValuesIn(all),
                            ::testing::ValuesIn(kLineEnds));
}

// The file name given here must belong to the format of the table beside it, or the lines are read
// by the wrong rules.
INSTANTIATE_TEST_SUITE_P(Door32Sys, DoorFile, format_cases("DOOR32.SYS", kDoor32Cases), format_case_name);
INSTANTIATE_TEST_SUITE_P(DoorSys, DoorFile, format_cases("DOOR.SYS", kDoorSysCases), format_case_name);
INSTANTIATE_TEST_SUITE_P(DorinfoDef, DoorFile, format_cases("DORINFO1.DEF", kDorinfoCases), format_case_name);
INSTANTIATE_TEST_SUITE_P(ChainTxt, DoorFile, format_cases("CHAIN.TXT", kChainCases), format_case_name);

// ---- The setting itself -------------------------------------------------------

const std::string kSfdoors = crlf({"0", "SF NAME", "x", "x", "2400", "SF6", "30", "x", "x", "TRUE",
                                   "x", "x",       "x", "x", "x",    "x",   "x",  "x", "x", "9600"});
const std::string kSfdoorsDrop = crlf({"SF NAME", "1", "1", "-1", "2400", "SF6", "30"});
// 55 bytes long, which the two size cases build on: 15050 more bytes make 15105 and are refused,
// while 15048 and a line end make 15104 and are accepted.
const std::string kDoor32Lf = joined(kDoor32, "\n");
const std::string kDoor32Drop = drop_file(kDoor32Values, "38400");
// Planted before runs that must fail, to show that a failed run leaves an earlier drop file as it
// was.
const std::string kOldDrop = "old\r\n";
// Follows the setting as it was given, hence the leading colon. It goes to standard error and ends
// in a bare LF, unlike the CR LF of the screen text.
const std::string kUnknownReason =
    ": unknown door file format; the file name must be SFDOORS.DAT, DOOR32.SYS, DOOR.SYS, DORINFOx.DEF or "
    "CHAIN.TXT (in any case)\n";

// The error line follows the banner with no CR LF between them. The name goes in raw, control
// bytes included; the message on standard error shows the same bytes as \x1B and \x0D.
std::string veskar_read_error(const std::string& name) {
  return kVeskarBanner + texts::error_reading(name) + "\r\n" + texts::kUnableToCreate + "\r\n";
}

// One run of veskar with its complete expected result. In the failing rows, err is filled only
// when the file name fits no known format; a missing, empty, read-only or oversized file gives the
// same screen text and status 1 but nothing on standard error. The long-name row has 56 + 9 = 65
// characters, one over the limit in its name.
struct SettingCase {
  std::string name;
  std::vector<std::string> setting;  // none: TORVANEK_DOOR_FILE unset
  std::vector<std::string> args;
  std::vector<File> before;
  std::string out;
  std::string err;
  int status;
  // Only the files to compare. A run that must not create a drop file lists it through absent(),
  // since a file left out of this list is not checked.
  std::vector<File> after;
};

// One case a row or two, laid out by hand.
// clang-format off
const SettingCase kSettingCases[] = {
    {"EmptyIsSfdoorsDat", {"TORVANEK_DOOR_FILE="}, {}, {{"SFDOORS.DAT", kSfdoors}, {"DOOR32.SYS", kDoor32Lf}},
     kCreated, "", 0, {{"DOORFILE.SR", kSfdoorsDrop}}},
    {"UnsetIsSfdoorsDat", {}, {}, {{"SFDOORS.DAT", kSfdoors}, {"DOOR32.SYS", kDoor32Lf}}, kCreated, "", 0,
     {{"DOORFILE.SR", kSfdoorsDrop}}},
    {"SfdoorsDatElsewhereKeepsItsCrRule", {"TORVANEK_DOOR_FILE=node/sfdoors.dat"}, {},
     {{"node/sfdoors.dat", kSfdoors}, {"SFDOORS.DAT", "other"}}, kCreated, "", 0, {{"DOORFILE.SR", kSfdoorsDrop}}},
    {"SfdoorsDatWithLfReadByTheLfRule", {"TORVANEK_DOOR_FILE=node/SFDOORS.DAT"}, {}, {{"node/SFDOORS.DAT", "1\nJoe\n"}},
     kCreated, "", 0, {{"DOORFILE.SR", crlf({"Joe", "0", "1", "-1", "", "", ""})}}},
    {"SfdoorsDatWithLfAndACrIsOneLine", {"TORVANEK_DOOR_FILE=node/SFDOORS.DAT"}, {},
     {{"node/SFDOORS.DAT", "1\nJoe\r"}}, kCreated, "", 0, {{"DOORFILE.SR", crlf({"", "0", "1", "-1", "", "", ""})}}},
    {"NamedInOtherCaseOnDisk", {"TORVANEK_DOOR_FILE=NODE\\DOOR32.SYS"}, {"/i/t"}, {{"node/door32.sys", kDoor32Lf}},
     kCreated, "", 0, {{"DOORFILE.SR", crlf({"RITA", "1", "-1", "-1", "38400", "1", "-1"})}}},
    {"DorinfoOfAnyLetter", {"TORVANEK_DOOR_FILE=dorinfoa.def"}, {}, {{"dorinfoa.def", joined(kDorinfo, "\n")}},
     kCreated, "", 0, {{"DOORFILE.SR", drop_file(kDorinfoValues, "38400")}}},
    {"UnknownName", {"TORVANEK_DOOR_FILE=node/DOOR.TXT"}, {}, {{"node/DOOR.TXT", kDoor32Lf}, {"DOORFILE.SR", kOldDrop}},
     veskar_read_error("node/DOOR.TXT"), "veskar: TORVANEK_DOOR_FILE=node/DOOR.TXT" + kUnknownReason, 1,
     {{"DOORFILE.SR", kOldDrop}}},
    {"UnknownNameWithControlBytes", {"TORVANEK_DOOR_FILE=DOOR\x1b\r.SYS"}, {}, {}, veskar_read_error("DOOR\x1b\r.SYS"),
     "veskar: TORVANEK_DOOR_FILE=DOOR\\x1B\\x0D.SYS" + kUnknownReason, 1, {absent("DOORFILE.SR")}},
    // 80h to 9Fh (9Bh is CSI to a terminal that takes 8-bit controls) and A0h
    // to FFh, a UTF-8 letter among them, escaped alike.
    {"UnknownNameWithHighBytes", {"TORVANEK_DOOR_FILE=D\x9b" "2J\xc3\xa9\xff.SYS"}, {}, {},
     veskar_read_error("D\x9b" "2J\xc3\xa9\xff.SYS"), "veskar: TORVANEK_DOOR_FILE=D\\x9B2J\\xC3\\xA9\\xFF.SYS" + kUnknownReason, 1,
     {absent("DOORFILE.SR")}},
    {"NameEndingInASeparator", {"TORVANEK_DOOR_FILE=DOOR32.SYS/"}, {}, {{"DOOR32.SYS", kDoor32Lf}},
     veskar_read_error("DOOR32.SYS/"), "veskar: TORVANEK_DOOR_FILE=DOOR32.SYS/" + kUnknownReason, 1,
     {absent("DOORFILE.SR")}},
    {"MissingFile", {"TORVANEK_DOOR_FILE=node/DOOR32.SYS"}, {}, {{"SFDOORS.DAT", kSfdoors}, {"DOORFILE.SR", kOldDrop}},
     veskar_read_error("node/DOOR32.SYS"), "", 1, {{"DOORFILE.SR", kOldDrop}}},
    {"EmptyFile", {"TORVANEK_DOOR_FILE=DOOR.SYS"}, {}, {{"DOOR.SYS", ""}}, veskar_read_error("DOOR.SYS"), "", 1,
     {absent("DOORFILE.SR")}},
    {"ReadOnlyFile", {"TORVANEK_DOOR_FILE=CHAIN.TXT"}, {}, {ro("CHAIN.TXT", joined(kChain, "\n"))},
     veskar_read_error("CHAIN.TXT"), "", 1, {absent("DOORFILE.SR")}},
    {"DriveLetter", {"TORVANEK_DOOR_FILE=C:\\BBS\\DOOR32.SYS"}, {}, {}, veskar_read_error("C:\\BBS\\DOOR32.SYS"), "",
     1, {absent("DOORFILE.SR")}},
    {"NameOver64Characters", {"TORVANEK_DOOR_FILE=" + std::string(56, 'n') + "/DOOR.SYS"}, {},
     {{std::string(56, 'n') + "/DOOR.SYS", joined(kDoorSys, "\n")}},
     veskar_read_error(std::string(56, 'n') + "/DOOR.SYS"), "", 1, {absent("DOORFILE.SR")}},
    {"TooLargeForTheStringSpace", {"TORVANEK_DOOR_FILE=DOOR32.SYS"}, {},
     {{"DOOR32.SYS", kDoor32Lf + std::string(15105 - kDoor32Lf.size(), 'x')}}, veskar_read_error("DOOR32.SYS"), "",
     1, {absent("DOORFILE.SR")}},
    {"JustFitsTheStringSpace", {"TORVANEK_DOOR_FILE=DOOR32.SYS"}, {},
     {{"DOOR32.SYS", kDoor32Lf + std::string(15104 - kDoor32Lf.size() - 1, 'x') + "\n"}}, kCreated, "", 0,
     {{"DOORFILE.SR", kDoor32Drop}}},
    {"NoLastLineEnd", {"TORVANEK_DOOR_FILE=DOOR32.SYS"}, {}, {{"DOOR32.SYS", kDoor32Lf.substr(0, kDoor32Lf.size() - 1)}},
     kCreated, "", 0, {{"DOORFILE.SR", kDoor32Drop}}},
    {"MixedLineEndsAndAnEndOfFileMark", {"TORVANEK_DOOR_FILE=DOOR32.SYS"}, {},
     {{"DOOR32.SYS", "2\n5\r\n38400\nBBS\r\n12\nRita Moss\r\nRITA\n100\r\n60\n1\r\n1\r\n\x1a"}}, kCreated, "", 0,
     {{"DOORFILE.SR", kDoor32Drop}}},
    {"LinesDoNotFit", {"TORVANEK_DOOR_FILE=DOOR.SYS"}, {}, {{"DOOR.SYS", std::string(5000, '\n')}},
     veskar_read_error("DOOR.SYS"), "", 1, {absent("DOORFILE.SR")}},
};
// clang-format on

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

class DoorFileSetting : public ::testing::TestWithParam<SettingCase> {};

// Each row runs once. A row with an empty setting list adds nothing to the base settings, which is
// how the unset variable is tested apart from the empty one.
TEST_P(DoorFileSetting, Veskar) {
  const SettingCase& c = GetParam();
  TempDir dir;
  put_files(dir, c.before);
  std::vector<std::string> settings = kNoSerialPorts;
  settings.insert(settings.end(), c.setting.begin(), c.setting.end());
  Outcome outcome = run_with_settings(settings, VESKAR_PATH, c.args, dir.path);
  EXPECT_EQ(visible(outcome.out), visible(c.out));
  // Passed through visible() like the output, so that an escape or CR that got through unescaped
  // shows up in the failure text.
  EXPECT_EQ(visible(outcome.err), visible(c.err));
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(check_files(dir, c.after), "");
  // DOORFILE.SR is left out because a successful run may replace it; its final state is checked
  // through c.after.
  std::vector<File> inputs;
  for (const File& f : c.before)
    if (f.name != "DOORFILE.SR") inputs.push_back(f);
  EXPECT_EQ(check_files(dir, inputs), "") << "the door information file is only ever read";
}

INSTANTIATE_TEST_SUITE_P(Cases, DoorFileSetting, ::testing::ValuesIn(kSettingCases),
                         [](const ::testing::TestParamInfo<SettingCase>& info) { return info.param.name; });

// The limiter: the read-error line after the greeting, the reason on standard
// error, and exit 50, whatever made the door information unreadable.
TEST(DoorFileSettingTorvanek, ReadErrorsEndTheRunWith50) {
  // The setting holds only the path; the loop adds the variable name, and the same path is
  // expected in the error line.
  struct {
    std::string setting;
    std::vector<File> files;
    std::string err;
  } cases[] = {
      {"node/DOOR.TXT", {{"node/DOOR.TXT", kDoor32Lf}}, "torvanek: TORVANEK_DOOR_FILE=node/DOOR.TXT" + kUnknownReason},
      {"node/DOOR32.SYS", {{"SFDOORS.DAT", kSfdoors}}, ""},
      {"DOOR.SYS", {{"DOOR.SYS", ""}}, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // RITA is in game 2 on purpose. If the first case's file were read after all, she would be
    // found and the status would also be 50, so the output comparison is what tells a read error
    // from a match.
    std::vector<File> files = {{"TORVANEK.CFG", crlf({"0", "NOTICE", "GAMES/ONE", "GAMES/TWO"})},
                               {"GAMES/TWO/USER.SR", records({"RITA"})}};
    files.insert(files.end(), c.files.begin(), c.files.end());
    put_files(dir, files);
    std::vector<std::string> settings = kNoSerialPorts;
    settings.push_back("TORVANEK_DOOR_FILE=" + c.setting);
    Outcome outcome = run_with_settings(settings, TORVANEK_PATH, {"1"}, dir.path);
    EXPECT_EQ(visible(outcome.out), visible(kGreeting + texts::error_reading(c.setting))) << c.setting;
    EXPECT_EQ(visible(outcome.err), visible(c.err)) << c.setting;
    EXPECT_EQ(outcome.status, 50) << c.setting;
    // Covers the configuration and the player file as well as the door file: a run that ends in a
    // read error changes none of its inputs.
    EXPECT_EQ(check_files(dir, files), "") << c.setting;
  }
}

// An empty setting is SFDOORS.DAT for the limiter too: the DOOR32.SYS beside it is not read.
TEST(DoorFileSettingTorvanek, EmptySettingReadsSfdoorsDat) {
  TempDir dir;
  // Only SF NAME is a player, while DOOR32.SYS names RITA. Reading the wrong file would find
  // nobody and end with status 0. No NOTICE files are written, so the match shows the built-in
  // fallback text.
  std::vector<File> files = {{"TORVANEK.CFG", crlf({"0", "NOTICE", "GAMES/ONE", "GAMES/TWO"})},
                             {"SFDOORS.DAT", kSfdoors},
                             {"DOOR32.SYS", kDoor32Lf},
                             {"GAMES/TWO/USER.SR", records({"SF NAME"})}};
  put_files(dir, files);
  std::vector<std::string> settings = kNoSerialPorts;
  settings.push_back("TORVANEK_DOOR_FILE=");
  Outcome outcome = run_with_settings(settings, TORVANEK_PATH, {"1"}, dir.path);
  EXPECT_EQ(visible(outcome.out), visible(kGreeting + texts::kFallbackNotice));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 50);
}

// ---- SFDOORS.DAT's line ends ----------------------------------------------------
//
// A Linux BBS writes SFDOORS.DAT for a native door with LF line ends alone
// (Synchronet's, the first row, as its writer lays it out): a file with no CR
// in it is read by the LF rule; one with any CR keeps the CR LF rule byte for
// byte. Each row runs both programs and both checks, with the file in the
// current directory and named by TORVANEK_DOOR_FILE, the caller in no other
// game.

const std::vector<std::string> kSynchronet = {
    "1", "Zed Tester", "SECRET", "Zed",   "38400",     "0",     "59",    "49500", "/sbbs/node1/", "TRUE",         "50",
    "0", "0",          "60",     "49440", "0",         "FALSE", "FALSE", "FALSE", "38400",        "FALSE",        "0",
    "0", "1",          "10",     "0",     "104857600", "0",     "0",     "0",     "555-1212",     "Testville, TS"};

// The fixture with every line end but the first made CR LF, and the same with
// CR alone: what the CR rule then makes of each.
std::string first_crlf_then_lf() { return "1\r\n" + joined(kSynchronet, "\n").substr(2); }

struct LineEndRow {
  std::string name;
  std::string bytes;
  std::string caller_name;  // DOORFILE.SR line 1, the name torvanek looks for
  std::string graphics;     // DOORFILE.SR line 2
  std::string time_limit;   // DOORFILE.SR line 7
  // The line-end finding of both checks; {label} stands for how the check
  // names the file, {file} for its name. Empty: none but the ok: line.
  std::string finding;
  int check_status;  // torvanek --check's
};
void PrintTo(const LineEndRow& r, std::ostream* os) { *os << r.name; }

const std::string kLfNote =
    "note: {label} has LF line ends and no CR, as a Linux BBS writes it for a native door: read by the LF rule of the "
    "Linux door files (a file with any CR in it keeps the CR LF rule)";
std::string convert(const std::string& why) {
  return "fix: {file} has " + why +
         "; convert them to CR LF in the door script before the programs run, since the BBS writes the file anew for "
         "each caller (or have the BBS write CR LF): perl -pi -e 's/\\r\\n?|\\n/\\r\\n/g' {file}";
}

const LineEndRow kLineEndRows[] = {
    {"SynchronetsOwn", joined(kSynchronet, "\n"), "Zed Tester", "1", "59", kLfNote, 0},
    {"CrLf", joined(kSynchronet, "\r\n"), "Zed Tester", "1", "59", "", 0},
    {"LfLastLineWithoutLf", joined(kSynchronet, "\n").substr(0, joined(kSynchronet, "\n").size() - 1), "Zed Tester",
     "1", "59", kLfNote, 0},
    {"LfOnlyTheFirstTenLines", joined({kSynchronet.begin(), kSynchronet.begin() + 10}, "\n"), "Zed Tester", "1", "59",
     kLfNote, 0},
    // Any CR: the CR rule. The one CR LF ends line 1; the rest is line 2.
    {"MixedCrLfAndLf", first_crlf_then_lf(), first_crlf_then_lf().substr(3), "0", "",
     convert("CR LF and LF line ends mixed: a file with any CR in it is read by the CR LF rule of DOS files, where an "
             "LF alone ends no line, so each line it ends runs on into the next"),
     1},
    // Each CR skips the byte after it, the first of the next line.
    {"CrAlone", joined(kSynchronet, "\r"), "ed Tester", "0", "9",
     convert("CR line ends: a file with any CR in it is read by the CR LF rule of DOS files, where the byte after each "
             "CR is dropped as if it were the LF, so every line after the first loses its first byte"),
     1},
};

// The part of DOORFILE.SR's CR LF lines that a row compares: lines 1, 2 and 7.
std::vector<std::string> drop_lines_1_2_7(const std::string& drop) {
  std::vector<std::string> all;
  for (size_t at = 0; at < drop.size();) {
    size_t end = drop.find("\r\n", at);
    if (end == std::string::npos) end = drop.size();
    all.push_back(drop.substr(at, end - at));
    at = end + 2;
  }
  all.resize(7);
  return {all[0], all[1], all[6]};
}

// A text as the checks show it: every byte below 20h and above 7Eh as \xNN.
std::string shown(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string filled(std::string text, const std::string& label, const std::string& file) {
  for (size_t at; (at = text.find("{label}")) != std::string::npos;) text.replace(at, 7, label);
  for (size_t at; (at = text.find("{file}")) != std::string::npos;) text.replace(at, 6, file);
  return text;
}

// Both places: the current directory with the setting unset, and named.
using LineEndParam = std::tuple<LineEndRow, bool>;

class SfdoorsLineEnds : public ::testing::TestWithParam<LineEndParam> {};

TEST_P(SfdoorsLineEnds, BothProgramsAndBothChecks) {
  const auto& [row, named] = GetParam();
  const std::string file = named ? "node/SFDOORS.DAT" : "SFDOORS.DAT";
  const std::string label = named ? "TORVANEK_DOOR_FILE=" + file : file;
  std::vector<std::string> settings = kNoSerialPorts;
  if (named) settings.push_back("TORVANEK_DOOR_FILE=" + file);
  const std::vector<File> bbs = {{"TORVANEK.CFG", crlf({"0", "NOTICE", "GAMES/ONE", "GAMES/TWO"})},
                                 {"NOTICE.BBS", "plain\r\n"},
                                 {"NOTICE.CLR", "colour\r\n"},
                                 {file, row.bytes},
                                 {"GAMES/ONE/USER.SR", records({"Somebody"})},
                                 {"GAMES/TWO/USER.SR", records({"Ann"})}};
  TempDir dir;
  put_files(dir, bbs);

  Outcome veskar = run_with_settings(settings, VESKAR_PATH, {}, dir.path);
  EXPECT_EQ(visible(veskar.out), visible(kCreated));
  EXPECT_EQ(veskar.status, 0);
  EXPECT_EQ(drop_lines_1_2_7(dir.get("DOORFILE.SR")),
            (std::vector<std::string>{row.caller_name, row.graphics, row.time_limit}));

  Outcome torvanek = run_with_settings(settings, TORVANEK_PATH, {"1"}, dir.path);
  EXPECT_EQ(visible(torvanek.out), visible(kGreeting)) << "the caller plays in no other game";
  EXPECT_EQ(torvanek.status, 0);

  const std::string finding = filled(row.finding, label, file);
  const std::string ok = "ok: " + label + ": the door information file, format SFDOORS.DAT, ";
  for (const char* program : {TORVANEK_PATH, VESKAR_PATH}) {
    std::vector<std::string> args = {"--check"};
    if (program == std::string(TORVANEK_PATH)) args.push_back("1");
    Outcome check = run_with_settings(settings, program, args, dir.path);
    SCOPED_TRACE(program);
    EXPECT_NE(check.out.find(ok), std::string::npos) << visible(check.out);
    if (!finding.empty()) {
      EXPECT_NE(check.out.find(finding + "\r\n"), std::string::npos) << visible(check.out);
    }
    EXPECT_EQ(check.out.find("fix: " + file + " has"),
              row.finding.rfind("fix: ", 0) == 0 ? check.out.find(finding) : std::string::npos)
        << "no other line-end fix: " << visible(check.out);
    EXPECT_EQ(check.out.find("note: " + label + " has LF"),
              row.finding == kLfNote ? check.out.find(finding) : std::string::npos)
        << visible(check.out);
    if (program == std::string(TORVANEK_PATH)) {
      const std::string name =
          row.caller_name.size() > 64 ? "" : "the caller's name \"" + shown(row.caller_name) + "\"";
      EXPECT_NE(check.out.find(name), std::string::npos) << visible(check.out);
      EXPECT_NE(check.out.find("ok: verdict for game 1: would be let in"), std::string::npos) << visible(check.out);
      EXPECT_EQ(check.status, row.check_status);
    }
  }
  EXPECT_EQ(check_files(dir, {{file, row.bytes}}), "") << "the door information file is only ever read";
}

INSTANTIATE_TEST_SUITE_P(Rows, SfdoorsLineEnds,
                         ::testing::Combine(::testing::ValuesIn(kLineEndRows), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<LineEndParam>& info) {
                           return std::get<0>(info.param).name + (std::get<1>(info.param) ? "Named" : "Here");
                         });

// An SFDOORS.DAT with any CR in it keeps the CR rule byte for byte: an LF
// alone inside its line 2 goes into DOORFILE.SR line 1 as it stands, as
// every DOS writer's file always has.
TEST(SfdoorsByteForByte, AnLfInsideALineOfACrLfFileStays) {
  TempDir dir;
  put_files(dir, {{"SFDOORS.DAT", crlf({"0", "ANN\nX", "x", "x", "2400", "SF6", "30", "x", "x", "TRUE"})}});
  Outcome outcome = run_with_settings(kNoSerialPorts, VESKAR_PATH, {}, dir.path);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(check_files(dir, {{"DOORFILE.SR", crlf({"ANN\nX", "1", "1", "-1", "2400", "SF6", "30"})}}), "");
}

}  // namespace
