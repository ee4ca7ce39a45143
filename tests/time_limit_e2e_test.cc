// The caller's time limit, end to end through veskar: CHAIN.TXT's seconds as
// WWIV writes them (blank-padded, with a fraction) to DOORFILE.SR line 7, and
// veskar --check's note for a time limit in minutes that is plainly seconds
// (more than a day), as WWIV writes DOOR32.SYS line 9, and the README's mend
// of that line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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

// A door file whose line k is text, every other line "1" (name, rates), LF.
std::string with_line(int count, int k, const std::string& text) {
  std::string file;
  for (int n = 1; n <= count; n++) file += (n == k ? text : "1") + "\n";
  return file;
}

// veskar run on the named door file in dir: DOORFILE.SR's line 7, or what
// the run printed when it wrote none.
std::string line7(const TempDir& dir, const std::string& name, const std::string& bytes) {
  dir.put("node/" + name, bytes);
  Start start;
  start.env = {{"TORVANEK_DOOR_FILE", (dir.path / "node" / name).string()}};
  const Outcome o = run_program(VESKAR_PATH, {}, dir.path.string(), start);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(visible(o.out), visible(texts::kVeskarBanner + "\r\n" + texts::kCreated + "\r\n"));
  std::istringstream drop(dir.get("DOORFILE.SR"));
  std::string line;
  for (int n = 0; n < 7; n++) std::getline(drop, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Line 16 of CHAIN.TXT: blanks, digits, and a fraction after a "." that is
// dropped, are seconds; any other text gives the empty time limit.
TEST(TimeLimit, ChainTxtSecondsAsWwivWritesThem) {
  struct {
    std::string seconds;
    std::string minutes;
  } cases[] = {
      {"15278", "254"}, {"   15278.00", "254"}, {"15278.5", "254"}, {"59", "0"}, {".00", ""},
      {"15278.", ""},   {"15278 ", ""},         {"", ""},           {"   ", ""}, {"abc", ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.seconds + "\"");
    EXPECT_EQ(line7(dir, "CHAIN.TXT", with_line(21, 16, c.seconds)), c.minutes);
  }
  SCOPED_TRACE("WWIV's chain.txt");
  const std::string wwiv = fixture("wwiv/chain.txt");
  ASSERT_NE(wwiv.find("\n   15278.00\n"), std::string::npos) << "the fixture's line 16";
  EXPECT_EQ(line7(dir, "chain.txt", wwiv), "254");
}

// veskar --check: a time limit given in minutes (DOOR32.SYS line 9, DOOR.SYS
// line 19, DORINFOx.DEF line 12) above a day gets a note: that names the
// writer and the mend; a day, /T, and SFDOORS.DAT's line 7 get none, and the
// exit status is what it is without the note.
TEST(TimeLimit, ADayLongTimeLimitIsPlainlySeconds) {
  const std::string note_tail =
      " minutes), so it is plainly seconds, as WWIV writes DOOR32.SYS line 9: give /T to ignore it, or have the door "
      "script turn the line into minutes before veskar runs (the README shows how)";
  struct {
    std::string what;
    std::string name;
    std::string bytes;
    std::vector<std::string> switches;
    std::string finding;  // the line 7 finding
  } cases[] = {
      {"DOOR32.SYS 1440",
       "DOOR32.SYS",
       with_line(11, 9, "1440"),
       {},
       "ok: DOORFILE.SR line 7 \"1440\": the time limit"},
      {"DOOR32.SYS 1441",
       "DOOR32.SYS",
       with_line(11, 9, "1441"),
       {},
       "note: DOORFILE.SR line 7 \"1441\": the time limit, DOOR32.SYS line 9, is more than a day (1440" + note_tail},
      {"DOOR32.SYS 01441",
       "DOOR32.SYS",
       with_line(11, 9, "01441"),
       {},
       "note: DOORFILE.SR line 7 \"01441\": the time limit, DOOR32.SYS line 9, is more than a day (1440" + note_tail},
      {"DOOR32.SYS 1441 /T",
       "DOOR32.SYS",
       with_line(11, 9, "1441"),
       {"/T"},
       "ok: DOORFILE.SR line 7 \"-1\": no time limit (/T)"},
      {"DOOR.SYS 1440", "DOOR.SYS", with_line(52, 19, "1440"), {}, "ok: DOORFILE.SR line 7 \"1440\": the time limit"},
      {"DOOR.SYS 1441",
       "DOOR.SYS",
       with_line(52, 19, "1441"),
       {},
       "note: DOORFILE.SR line 7 \"1441\": the time limit, DOOR.SYS line 19, is more than a day (1440" + note_tail},
      {"DOOR.SYS 1441 /T",
       "DOOR.SYS",
       with_line(52, 19, "1441"),
       {"/T"},
       "ok: DOORFILE.SR line 7 \"-1\": no time limit (/T)"},
      {"DORINFO1.DEF 1440",
       "DORINFO1.DEF",
       with_line(13, 12, "1440"),
       {},
       "ok: DOORFILE.SR line 7 \"1440\": the time limit"},
      {"DORINFO1.DEF 1441",
       "DORINFO1.DEF",
       with_line(13, 12, "1441"),
       {},
       "note: DOORFILE.SR line 7 \"1441\": the time limit, DORINFOx.DEF line 12, is more than a day (1440" + note_tail},
      {"DORINFO1.DEF 1441 /T",
       "DORINFO1.DEF",
       with_line(13, 12, "1441"),
       {"/T"},
       "ok: DOORFILE.SR line 7 \"-1\": no time limit (/T)"},
      {"SFDOORS.DAT 1441",
       "SFDOORS.DAT",
       bbs::door_file({{2, "Ann"}, {5, "2400"}, {7, "1441"}}, 20),
       {},
       "ok: DOORFILE.SR line 7 \"1441\": the time limit"},
      {"WWIV's door32.sys",
       "door32.sys",
       fixture("wwiv/door32.sys"),
       {},
       "note: DOORFILE.SR line 7 \"15180\": the time limit, DOOR32.SYS line 9, is more than a day (1440" + note_tail},
      {"WWIV's door32.sys /T",
       "door32.sys",
       fixture("wwiv/door32.sys"),
       {"/T"},
       "ok: DOORFILE.SR line 7 \"-1\": no time limit (/T)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Start start;
    if (c.name == "SFDOORS.DAT") {
      dir.put(c.name, c.bytes);
    } else {
      dir.put("node/" + c.name, c.bytes);
      start.env = {{"TORVANEK_DOOR_FILE", (dir.path / "node" / c.name).string()}};
    }
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    const Outcome o = run_program(VESKAR_PATH, args, dir.path.string(), start);
    std::string finding;
    std::istringstream lines(o.out);
    for (std::string line; std::getline(lines, line);)
      if (line.find("DOORFILE.SR line 7 ") != std::string::npos) finding = line.substr(0, line.size() - 1);
    EXPECT_EQ(finding, c.finding);
    EXPECT_EQ(o.out.find("fix: "), std::string::npos) << o.out;
    EXPECT_EQ(o.status, 0);
  }
}

// The README's mend for WWIV's DOOR32.SYS line 9, run as it is written on
// the fixture where WWIV leaves it (door32.sys, lower case, in the node's
// directory): line 9 becomes minutes, every other line stays, and the file is
// the same file (inode and mode), as a BBS that holds it open or set its
// mode needs; veskar then gives the minutes, and its check no note.
TEST(TimeLimit, TheReadmesLineNineMendTurnsSecondsIntoMinutesInPlace) {
  std::ifstream readme(std::string(SOURCE_DIR) + "/README.md");
  std::ostringstream text;
  text << readme.rdbuf();
  const std::string all = text.str();
  const size_t at = all.find("`f=$NODE/door32.sys; awk");
  ASSERT_NE(at, std::string::npos) << "README.md has no line-9 mend";
  const std::string mend = all.substr(at + 1, all.find('`', at + 1) - at - 1);
  TempDir dir;
  const std::string wwiv = fixture("wwiv/door32.sys");
  dir.put("node/door32.sys", wwiv, 0640);
  struct stat before {
  }, after{};
  ASSERT_EQ(stat((dir.path / "node/door32.sys").c_str(), &before), 0);
  Start in_node;
  in_node.env = {{"NODE", (dir.path / "node").string()}};
  const Outcome o = run_program("/bin/sh", {"-c", mend}, dir.path.string(), in_node);
  EXPECT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(stat((dir.path / "node/door32.sys").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  EXPECT_EQ(after.st_mode & 07777, 0640U);
  std::vector<std::string> lines;
  std::istringstream file(wwiv);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 9U);
  ASSERT_EQ(lines[8], "15180");
  lines[8] = "253";
  std::string mended;
  for (const std::string& line : lines) mended += line + "\n";
  EXPECT_EQ(visible(dir.get("node/door32.sys")), visible(mended));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "node/door32.sys.tmp"));
  EXPECT_EQ(line7(dir, "door32.sys", dir.get("node/door32.sys")), "253");
  Start check;
  check.env = {{"TORVANEK_DOOR_FILE", (dir.path / "node/door32.sys").string()}};
  const Outcome checked = run_program(VESKAR_PATH, {"--check"}, dir.path.string(), check);
  EXPECT_EQ(checked.out.find("more than a day"), std::string::npos) << checked.out;
}

}  // namespace
