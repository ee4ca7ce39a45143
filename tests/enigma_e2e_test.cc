// The README's ENiGMA½ recipe, run as written against a harness that runs the
// door as ENiGMA½ does with io: stdio: a new session whose controlling tty is
// a pseudo-terminal, its slave the door's standard input, output and error,
// the environment only what the door entry's env: map names, the drop file
// ENiGMA½ wrote (the fixture door32.sys, lower case) in the node's directory,
// and the caller's bytes read from the master. On it: a caller let in, a
// caller refused (each text once, nothing on standard error, the console
// nowhere, since standard error is the caller's tty too), and REFUSAL_PAUSE:
// the pause, none, and a hang-up or a signal during it. In a private mount
// namespace, where /usr/local/bin (on the entry's PATH) holds the built
// programs; the test skips itself where the namespace cannot be made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "testing/caller_lines.h"
#include "testing/child.h"
#include "testing/private_dev.h"
#include "testing/texts.h"
#include "testing/tmpdir.h"
#include "tests/e2e.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The README's door entry for ENiGMA½, between the lines that open and close
// its block; the test finds it there, so that what runs is what the README says.
std::string readme_entry() {
  const std::string readme = file_bytes(std::filesystem::path(SOURCE_DIR) / "README.md");
  const size_t start = readme.find("    doorTorvanekTwo: {\n");
  if (start == std::string::npos) return "";
  const size_t end = readme.find("\n    }\n", start);
  return end == std::string::npos ? "" : readme.substr(start, end + 7 - start);
}

// What the entry says: its command, arguments and environment.
struct Entry {
  std::string cmd;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
};

std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The double-quoted strings of an array, with their \" and \\ escapes.
std::vector<std::string> strings_of(std::string_view text) {
  std::vector<std::string> strings;
  bool in = false;
  std::string s;
  for (size_t i = 0; i < text.size(); i++) {
    if (!in && text[i] == '"') {
      in = true;
      s.clear();
    } else if (in && text[i] == '\\' && i + 1 < text.size()) {
      s += text[++i];
    } else if (in && text[i] == '"') {
      in = false;
      strings.push_back(s);
    } else if (in) {
      s += text[i];
    }
  }
  return strings;
}

// The entry's keys as its recipe writes them: "cmd: PATH", "args: [ "a", "b" ]"
// and the lines "NAME: value" of its env: block.
Entry parse(const std::string& block) {
  Entry entry;
  std::istringstream lines(block);
  bool in_env = false;
  for (std::string line; std::getline(lines, line);) {
    const std::string text = trimmed(line);
    if (in_env && text == "}") {
      in_env = false;
    } else if (in_env) {
      const size_t colon = text.find(':');
      entry.env[text.substr(0, colon)] = trimmed(text.substr(colon + 1));
    } else if (text == "env: {") {
      in_env = true;
    } else if (text.rfind("cmd:", 0) == 0) {
      entry.cmd = trimmed(text.substr(4));
    } else if (text.rfind("args:", 0) == 0) {
      entry.args = strings_of(text);
    }
  }
  return entry;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// How a run of the door goes on the harness.
enum class During : uint8_t { kNothing, kTyping, kHangUp, kSignal };

struct DoorRun {
  std::string caller;  // every byte the master read
  int status = -1;
  bool alive_in_pause = false;     // still running a second after the notice, the caller typing or not
  long long after_notice_ms = -1;  // from the notice's last byte to the door's end
};

void put_string(int fd, const std::string& s) {
  const uint32_t n = static_cast<uint32_t>(s.size());
  put_report(fd, std::string_view(reinterpret_cast<const char*>(&n), sizeof n));
  put_report(fd, s);
}

std::string take_string(std::string_view* report) {
  uint32_t n = 0;
  if (report->size() < sizeof n) return "";
  memcpy(&n, report->data(), sizeof n);
  report->remove_prefix(sizeof n);
  std::string s(report->substr(0, n));
  report->remove_prefix(s.size());
  return s;
}

// The door's end, waited for up to limit; -1 if it has not ended.
int wait_for(pid_t pid, std::chrono::milliseconds limit) {
  const Clock::time_point until = Clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > until) return -1;
    usleep(10000);
  }
  return exit_status(status);
}

// Starts the door as ENiGMA½ does and reads the caller's side until the door
// ends; ends_with is the notice's last bytes, after which `during` happens.
DoorRun run_door(const Entry& entry, const std::string& ends_with, During during) {
  DoorRun run;
  termios node = bbs_termios();
  cfsetspeed(&node, B38400);
  winsize size = {24, 80, 0, 0};
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, &node, &size) != 0) return run;
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : entry.env) env_strings.push_back(name + "=" + value);
  std::vector<char*> argv = {const_cast<char*>(entry.cmd.c_str())}, envp;
  for (const std::string& a : entry.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t door = fork();
  if (door == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; fd++) dup2(slave, fd);
    close_range(3, ~0U, 0);
    signal(SIGPIPE, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(slave);
  Clock::time_point notice_at{};
  for (;;) {
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    char chunk[4096];
    const ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;  // EIO: every slave descriptor is closed
    run.caller.append(chunk, static_cast<size_t>(n));
    if (ends_with.empty() || notice_at != Clock::time_point{} || !run.caller.ends_with(ends_with)) continue;
    notice_at = Clock::now();
    if (during == During::kNothing) continue;
    if (during == During::kTyping) (void)!write(master, "q\r", 2);
    run.alive_in_pause = wait_for(door, std::chrono::milliseconds(1000)) < 0;
    if (during == During::kTyping) continue;
    if (during == During::kHangUp) {
      close(master);
      master = -1;
    }
    if (during == During::kSignal) kill(door, SIGTERM);
    break;
  }
  // The caller's side stays open for a door that a signal ends, until it has
  // ended: a hang-up as well would race the signal, and door.sh's traps take
  // a pending SIGHUP first.
  if (master >= 0 && during != During::kSignal) {
    close(master);
    master = -1;
  }
  run.status = wait_for(door, std::chrono::milliseconds(60000));
  if (master >= 0) close(master);
  if (notice_at != Clock::time_point{})
    run.after_notice_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - notice_at).count();
  if (run.status < 0) kill(door, SIGKILL);
  return run;
}

// The example BBS as the recipe sets it up: TORVANEK.CFG line 1 naming COM1,
// door.sh beside it, and the drop file ENiGMA½ writes in the node's
// directory; the caller planted in game 1 when refused.
struct Harness {
  TempDir dir;
  std::filesystem::path bbs = dir.path / "bbs", node = dir.path / "node1", bin = dir.path / "bin";
  Entry entry;

  explicit Harness(bool planted) {
    std::filesystem::copy(EXAMPLES_DIR, bbs, std::filesystem::copy_options::recursive);
    std::ofstream(bbs / "TORVANEK.CFG", std::ios::binary | std::ios::trunc)
        << "1\r\nNOTICE\r\ngames/one\r\ngames/two\r\ngames/three\r\n";
    if (planted) {
      std::string record = "BLUE HERON";
      record.resize(512, '\0');
      std::ofstream(bbs / "games/one/USER.SR", std::ios::binary | std::ios::app) << record;
    }
    std::filesystem::create_directories(node);
    std::filesystem::copy_file(std::filesystem::path(FIXTURES_DIR) / "enigma/door32.sys", node / "door32.sys");
    std::filesystem::permissions(node / "door32.sys", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink(TORVANEK_PATH, bin / "torvanek");
    std::filesystem::create_symlink(VESKAR_PATH, bin / "veskar");
    entry = parse(readme_entry());
    entry.cmd = replaced(entry.cmd, "/bbs/torvanek", bbs.string());
    for (std::string& a : entry.args) {
      a = replaced(a, "{dropFilePath}", (node / "door32.sys").string());
      a = replaced(a, "/bbs/torvanek", bbs.string());
    }
  }
};

// Runs the door in a child in its own mount namespace, with the built
// programs in /usr/local/bin; the run's record comes back on the report.
DoorRun run_in_harness(const Harness& h, const std::map<std::string, std::string>& more_env, During during,
                       const std::string& ends_with, std::string* skipped,
                       const std::vector<std::string>& left_out = {}) {
  ChildEnd child = run_in_child([&](int report) {
    std::string why = enter_private_dev_with_ptys();
    if (!why.empty()) return put_report(report, "skip " + why);
    if (mount(h.bin.c_str(), "/usr/local/bin", nullptr, MS_BIND, nullptr) != 0)
      return put_report(report, std::string("skip bind mount on /usr/local/bin: ") + strerror(errno));
    Entry entry = h.entry;
    for (const auto& [name, value] : more_env) entry.env[name] = value;
    for (const std::string& name : left_out) entry.env.erase(name);
    const DoorRun run = run_door(entry, ends_with, during);
    put_report(report, "ran ");
    put_string(report, run.caller);
    put_string(report, std::to_string(run.status));
    put_string(report, run.alive_in_pause ? "1" : "0");
    put_string(report, std::to_string(run.after_notice_ms));
  });
  *skipped = child.skipped;
  DoorRun run;
  std::string_view report = child.report;
  if (!skipped->empty() || report.substr(0, 4) != "ran ") return run;
  report.remove_prefix(4);
  run.caller = take_string(&report);
  run.status = std::stoi(take_string(&report));
  run.alive_in_pause = take_string(&report) == "1";
  run.after_notice_ms = std::stoll(take_string(&report));
  return run;
}

// The colour notice as the caller gets it, between its two empty lines.
std::string colour_notice() {
  std::string notice = "\r\n" + file_bytes(std::filesystem::path(EXAMPLES_DIR) / "NOTICE.CLR");
  return notice + "\r\n";
}

class Enigma : public ::testing::Test {
 protected:
  void SetUp() override {
    if (readme_entry().empty()) FAIL() << "README.md has no ENiGMA½ door entry (doorTorvanekTwo)";
    signal(SIGPIPE, SIG_IGN);
  }
};

// The README's entry names all four ports and the caller's name; the door
// runs on standard I/O, so it needs no other setting.
TEST_F(Enigma, TheEntryNamesItsWholeEnvironment) {
  const Entry entry = parse(readme_entry());
  EXPECT_EQ(entry.env.at("TORVANEK_COM1"), "stdio");
  for (const char* n : {"TORVANEK_COM2", "TORVANEK_COM3", "TORVANEK_COM4"}) EXPECT_EQ(entry.env.at(n), "none");
  EXPECT_EQ(entry.env.at("TORVANEK_CALLER_NAME"), "alias");
  EXPECT_NE(entry.env.at("PATH").find("/usr/local/bin"), std::string::npos);
  EXPECT_EQ(entry.cmd, "/bin/sh");
  ASSERT_EQ(entry.args.size(), 4u);
  EXPECT_EQ(entry.args[0], "-c");
  EXPECT_EQ(entry.args[1], "exec /bbs/torvanek/door.sh 2 \"$1\" 2>>/bbs/torvanek/door.log");
  EXPECT_EQ(entry.args[3], "{dropFilePath}");
}

// A caller in no other copy: the greeting once, then the game; nothing of the
// console and no line on standard error reach the caller's screen.
TEST_F(Enigma, ACallerInNoOtherCopyIsLetIn) {
  Harness h(false);
  std::string skipped;
  const DoorRun run = run_in_harness(h, {}, During::kNothing, "", &skipped);
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  EXPECT_EQ(run.status, 0) << run.caller;
  const std::string greeting = texts::kTorvanekGreeting;
  ASSERT_EQ(visible(run.caller.substr(0, greeting.size())), visible(greeting));
  const std::string rest = run.caller.substr(greeting.size());
  EXPECT_EQ(rest.find("TORVANEK"), std::string::npos) << visible(rest);
  EXPECT_EQ(rest.find("VESKAR"), std::string::npos) << "veskar's lines reach the caller: " << visible(rest);
  EXPECT_EQ(rest.find("torvanek:"), std::string::npos) << visible(rest);
  EXPECT_NE(rest.find("the game would start now"), std::string::npos) << visible(rest);
  EXPECT_NE(file_bytes(h.bbs / "games/two/DOORFILE.SR").find("Blue Heron\r\n"), std::string::npos);
  EXPECT_EQ(visible(file_bytes(h.bbs / "door.log")), visible(greeting)) << "the console, in the entry's log";
}

// A caller who plays in another copy: the greeting and the colour notice,
// each once and nothing else; the script then waits REFUSAL_PAUSE (5 seconds
// unset) before it ends with 50, so that the notice stays up when ENiGMA½
// redraws its menu, and what the caller types meanwhile does not end it.
TEST_F(Enigma, ARefusedCallerSeesTheNoticeThroughThePause) {
  Harness h(true);
  const std::string shown = texts::kTorvanekGreeting + colour_notice();
  std::string skipped;
  const DoorRun run = run_in_harness(h, {}, During::kTyping, colour_notice(), &skipped);
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  // The tty echoes the key once torvanek has given its settings back; while
  // torvanek still holds it raw, nothing does. Either way no one reads it.
  ASSERT_EQ(visible(run.caller.substr(0, shown.size())), visible(shown));
  const std::string after = run.caller.substr(shown.size());
  EXPECT_TRUE(after.empty() || after == "q\r\n") << visible(after);
  EXPECT_EQ(run.status, 50);
  EXPECT_TRUE(run.alive_in_pause) << "the script ended within a second of the notice";
  EXPECT_FALSE(std::filesystem::exists(h.bbs / "games/two/DOORFILE.SR"));
  EXPECT_EQ(visible(file_bytes(h.bbs / "door.log")), visible(shown)) << "the console, in the entry's log";
}

// REFUSAL_PAUSE=0: no pause; a hang-up or an ending signal during a long one
// ends the script at once, the pause left unfinished.
TEST_F(Enigma, ThePauseIsNoneOrEndsWithTheCaller) {
  const std::string shown = texts::kTorvanekGreeting + colour_notice();
  struct {
    const char* what;
    std::string pause;
    During during;
    int status;
  } cases[] = {
      {"no pause", "0", During::kNothing, 50},
      {"a hang-up in the pause", "30", During::kHangUp, 128 + SIGHUP},
      {"SIGTERM in the pause", "30", During::kSignal, 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h(true);
    std::string skipped;
    const DoorRun run = run_in_harness(h, {{"REFUSAL_PAUSE", c.pause}}, c.during, colour_notice(), &skipped);
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    EXPECT_EQ(visible(run.caller), visible(shown));
    EXPECT_EQ(run.status, c.status);
    if (c.during != During::kNothing) {
      EXPECT_TRUE(run.alive_in_pause) << "no pause before the hang-up";
    }
    // Ended at once, long before the 30-second pause.
    EXPECT_LT(run.after_notice_ms, c.during == During::kNothing ? 5000 : 10000);
  }
}

// The entry without its four ports: the door32.sys's line 1 2 and line 2 -1
// alone put COM1 on the door's standard I/O, as stdio would, and the refused
// caller still gets each text once, with no line about the handle.
TEST_F(Enigma, TheDropFilesStandardIoAloneReachesTheCaller) {
  Harness h(true);
  const std::string shown = texts::kTorvanekGreeting + colour_notice();
  std::string skipped;
  const DoorRun run = run_in_harness(h, {{"REFUSAL_PAUSE", "0"}}, During::kNothing, colour_notice(), &skipped,
                                     {"TORVANEK_COM1", "TORVANEK_COM2", "TORVANEK_COM3", "TORVANEK_COM4"});
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  EXPECT_EQ(visible(run.caller), visible(shown));
  EXPECT_EQ(run.status, 50);
  EXPECT_EQ(visible(file_bytes(h.bbs / "door.log")), visible(shown)) << "the console, and no line about the handle";
}

}  // namespace
