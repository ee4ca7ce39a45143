// Out of memory: once a program has started, a host allocation that fails ends
// the run as the program's own failure does (torvanek 50, the caller refused
// and the line given back; veskar 1 and "Unable to create DOORFILE.SR"; a
// --check 1 and a last fix: line), never by an exception that nothing
// catches, with text on standard error.
//
// Two ways in: runs in forked children where the n-th allocation fails, for
// every n that the run reaches (this binary's operator new stands in for the
// host's and behaves as one that found no memory); and the built programs
// under an address-space limit, swept upwards from the lowest limit at which
// a program starts at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "converter/veskar.h"
#include "limiter/serial.h"
#include "limiter/torvanek.h"
#include "platform/dos/console.h"
#include "platform/dos/memory.h"
#include "platform/dos/process.h"
#include "platform/pc/pc.h"
#include "testing/caller_lines.h"
#include "testing/case_name.h"
#include "testing/child.h"
#include "testing/fake_wire.h"
#include "testing/texts.h"
#include "tests/e2e.h"
#include "tests/failing_new.h"

namespace {

constexpr uint16_t kCom2 = 0x2F8;
constexpr uint8_t kPicMask = 0x21;
const std::string kNoMemoryReport = "\r\n" + texts::kUnableToCreate + "\r\n";

std::string lines(const std::vector<std::string>& all) {
  std::string text;
  for (const std::string& l : all) text += l + "\r\n";
  return text;
}

std::string records(const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& n : names) bytes += n + std::string(512 - n.size(), ' ');
  return bytes;
}

std::string door(const std::string& name) {
  return lines(
      {"COM2", name, "x", "x", "38400", "a line 6 of some length", "45", "x", "x", "FALSE", "x", "x", "x", "x", "x",
       "x",    "x",  "x", "x", "57600"});
}

std::string read_all(int fd) {
  std::string bytes;
  char chunk[4096];
  ssize_t n;
  for (off_t at = 0; (n = pread(fd, chunk, sizeof chunk, at)) > 0; at += n) bytes.append(chunk, static_cast<size_t>(n));
  return bytes;
}

bool starts_with(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// What the limiter may change on its port, and must give back.
struct Machine {
  uint8_t ier, lcr, mcr, dll, dlm, pic_mask;
  pc::Isr irq3_vector;
  bool operator==(const Machine&) const = default;
};

Machine machine() {
  uint8_t lcr = pc::in(kCom2 + 3);
  pc::out(kCom2 + 3, lcr | 0x80);
  uint8_t dll = pc::in(kCom2), dlm = pc::in(kCom2 + 1);
  pc::out(kCom2 + 3, lcr);
  return {pc::in(kCom2 + 1), lcr, pc::in(kCom2 + 4), dll, dlm, pc::in(kPicMask), pc::vector(0x0B)};
}

// One in-process run: the program, its arguments and files, and what its own
// failure looks like.
struct SeamCase {
  const char* what;
  bool limiter;  // torvanek on a caller's line on COM2, else veskar
  std::vector<std::string> args;
  std::vector<File> files;
  int failure_status;
  std::string last_words;  // what the run prints when memory runs out, after what it printed before
};

void PrintTo(const SeamCase& c, std::ostream* out) { *out << c.what; }

// The limiter's games, named on the disk in another case than the scan writes
// them, so that every lookup reads a directory; the caller, Joe, plays in the
// third.
std::vector<File> limiter_files() {
  return {
      {"TORVANEK.CFG", lines({"2", "NOTICE", "games/one", "games/two", "games/three"})},
      {"SFDOORS.DAT", door("Joe")},
      {"NOTICE.BBS", lines({"You play in another game already.", "", "Bye!"})},
      {"games/one/user.sr", records({"Ann", "Bob"})},
      {"games/two/user.sr", records({"Cy"})},
      {"games/three/user.sr", records({"Dee", "JOE"})},
  };
}

std::vector<File> converter_files() {
  return {{"SFDOORS.DAT", door("Josephine Caller of the Long Name")}, {"DOORFILE.SR", "an old drop file\r\n"}};
}

const SeamCase kSeamCases[] = {
    {"limiter refusing the caller", true, {"2"}, limiter_files(), 50, ""},
    {"limiter letting the caller in", true, {"3"}, limiter_files(), 50, ""},
    {"converter", false, {"/B", "/T"}, converter_files(), 1, kNoMemoryReport},
    {"limiter checking", true, {"--check", "2"}, limiter_files(), 1, texts::kNoMemoryInCheck},
    {"converter checking", false, {"--check", "/B"}, converter_files(), 1, texts::kNoMemoryInCheck},
    {"limiter judging the players", true, {"--players"}, limiter_files(), 1, texts::kNoMemoryInPlayers},
};

// What a child reports at its end, whichever way it ended.
struct SeamRun {
  int status = -1;
  std::string out, err;
  long allocations = 0;  // those the run made (a whole run: all it needs)
  bool failed = false;   // the n-th was one of them, and failed
  std::string line;      // the limiter's: "given back" when the port is as before
};

int report_fd = -1;
bool on_the_line = false;
Machine machine_before{};

// The host's end in the child: runs at the end of the process, after the
// program's own clean-up, by either way.
void report_end() {
  long allocations = failing_new::disarm();
  std::string text = std::to_string(allocations) + (failing_new::failed() ? " failed " : " whole ");
  if (on_the_line) text += !serial_is_open() && machine() == machine_before ? "given back" : "kept";
  (void)!write(report_fd, text.data(), text.size());
}

// Runs the case in a child whose n-th allocation fails (none for n = 0).
SeamRun run_with_failing(const SeamCase& c, long n, const TempDir& dir) {
  put_files(dir, c.files);
  int out = memfd_create("out", 0), err = memfd_create("err", 0);
  ChildEnd child = run_in_child([&](int report) {
    dup2(err, 2);
    console::set_fd(out);
    report_fd = report;
    set_com_ports_none();
    process::init();
    dos::memory_init();
    static FakeClock clock;
    static FakeWire line;
    reset_pc(&clock);
    if (c.limiter) {
      wire_com(2, &line);
      machine_before = machine();
      on_the_line = true;
    }
    process::set_host_release(report_end);
    std::vector<const char*> argv = {c.limiter ? "torvanek" : "veskar"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    // What escapes the run would end a program by std::terminate, with text
    // on standard error; here it must not reach the test's own frames.
    try {
      failing_new::arm(n);
      int status = c.limiter ? torvanek_run(static_cast<int>(argv.size()), argv.data())
                             : veskar_run(static_cast<int>(argv.size()), argv.data());
      process::exit(status);
    } catch (...) {
      failing_new::disarm();
      const char text[] = "terminate called after an uncaught exception\n";
      (void)!write(2, text, sizeof text - 1);
      _exit(128 + SIGABRT);
    }
  });
  SeamRun run;
  run.status = exit_status(child.status);
  run.out = read_all(out);
  run.err = read_all(err);
  run.allocations = std::atol(child.report.c_str());
  run.failed = child.report.find(" failed ") != std::string::npos;
  size_t line_at = child.report.find(' ', child.report.find(' ') + 1);
  run.line = line_at == std::string::npos ? "" : child.report.substr(line_at + 1);
  close(out);
  close(err);
  return run;
}

class FailingAllocation : public ::testing::TestWithParam<SeamCase> {};

// For every allocation of the run in turn: the run ends with the program's
// failure status, nothing on standard error, what it printed before is the
// start of a whole run's output, the limiter's line is given back, and the
// converter's drop file is the old one or the start of the new one.
TEST_P(FailingAllocation, EndsTheRunAsTheProgramsOwnFailure) {
  const SeamCase& c = GetParam();
  TempDir dir;
  const SeamRun whole = run_with_failing(c, 0, dir);
  ASSERT_EQ(whole.err, "");
  ASSERT_GT(whole.allocations, 0);
  ASSERT_FALSE(whole.failed);
  const std::string drop_file = c.limiter ? "" : dir.get("DOORFILE.SR");
  const std::string given_back = c.limiter ? "given back" : "";
  EXPECT_EQ(whole.line, given_back);
  std::cout << "  " << whole.allocations << " allocations, each failed in turn\n";

  for (long n = 1; n <= whole.allocations; n++) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(whole.allocations));
    SeamRun run = run_with_failing(c, n, dir);
    EXPECT_EQ(run.status, c.failure_status);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.line, given_back);
    std::string printed = run.out;
    ASSERT_GE(printed.size(), c.last_words.size()) << visible(printed);
    EXPECT_EQ(printed.substr(printed.size() - c.last_words.size()), c.last_words) << visible(printed);
    printed.resize(printed.size() - c.last_words.size());
    if (!c.limiter) {
      std::string left = dir.get("DOORFILE.SR");
      EXPECT_TRUE(left == "an old drop file\r\n" || starts_with(drop_file, left)) << visible(left);
    }
    EXPECT_TRUE(starts_with(whole.out, printed)) << visible(printed);
    for (const File& f : c.files) {
      if (f.name != "DOORFILE.SR") {
        EXPECT_EQ(dir.get(f.name), f.bytes) << f.name;
      }
    }
    if (::testing::Test::HasFailure()) break;  // one allocation's story is enough
  }
}

INSTANTIATE_TEST_SUITE_P(Seam, FailingAllocation, ::testing::ValuesIn(kSeamCases), NameFromWhat());

// ---- The built programs under an address-space limit -------------------------

constexpr rlim_t kKiB = 1024;
constexpr rlim_t kStep = 4 * kKiB;  // a page

// One run of a built program under an address-space limit (0 for none), with
// all four COM port settings none.
Outcome run_limited(const std::string& program, const std::vector<std::string>& args, const TempDir& dir,
                    rlim_t limit) {
  int out = memfd_create("out", 0), err = memfd_create("err", 0);
  ChildEnd child = run_in_child([&](int) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(dir.path.c_str()) != 0) _exit(127);
    set_com_ports_none();
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    rlimit address_space = {limit, limit};
    if (limit != 0) setrlimit(RLIMIT_AS, &address_space);
    execv(program.c_str(), argv.data());
    _exit(127);
  });
  Outcome outcome;
  outcome.status = exit_status(child.status);
  outcome.out = read_all(out);
  outcome.err = read_all(err);
  close(out);
  close(err);
  return outcome;
}

// The lowest limit, to a page, at which the program starts at all: its
// --version runs whole. Below it the C library's own start fails (its TLS
// block, its first allocation) or the stack cannot grow, which no program can
// avoid. 0 when it does not start even under 256 MiB.
rlim_t lowest_start(const std::string& program, const std::string& version, const TempDir& dir) {
  auto starts = [&](rlim_t limit) {
    Outcome o = run_limited(program, {"--version"}, dir, limit);
    return o.status == 0 && o.out == version + "\r\n" && o.err.empty();
  };
  rlim_t low = 64 * kKiB, high = 256 * 1024 * kKiB;
  if (!starts(high)) return 0;
  while (high - low > kStep) {
    rlim_t middle = (low + high) / 2 / kStep * kStep;
    (starts(middle) ? high : low) = middle;
  }
  return high;
}

struct LimitCase {
  const char* what;
  bool limiter;
  std::vector<std::string> args;
  std::vector<File> files;
  std::vector<int> statuses;  // what a run may end with under any limit
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.what; }

// Many game lines, each a directory named in another case than the scan
// writes it; the caller, when there is one, plays in the last.
std::vector<File> many_games(const std::string& caller) {
  std::vector<std::string> config = {"0", "NOTICE"};
  for (int i = 0; i < 1500; i++) config.push_back(i % 2 ? "games/one" : "Games/Two");
  config.push_back("games/three");
  return {
      {"TORVANEK.CFG", lines(config)},
      {"SFDOORS.DAT", door(caller)},
      {"NOTICE.BBS", lines({"You play in another game already.", "", "Bye!"})},
      {"games/one/user.sr", records({"Ann", "Bob"})},
      {"games/two/user.sr", records({"Cy"})},
      {"games/three/user.sr", records({"Dee", "JOE"})},
  };
}

// A door information file near the converter's string space.
std::vector<File> large_door_file() {
  std::string text = door("Josephine Caller of the Long Name");
  for (int i = 0; text.size() < 12000; i++)
    text += "a longer line of the door information file, number " + std::to_string(i) + "\r\n";
  return {{"SFDOORS.DAT", text}, {"DOORFILE.SR", "an old drop file\r\n"}};
}

const LimitCase kLimitCases[] = {
    {"limiter refusing the caller", true, {"1"}, many_games("Joe"), {50}},
    {"limiter letting the caller in", true, {"1"}, many_games("Zed"), {0, 50}},
    {"converter", false, {"/B"}, large_door_file(), {0, 1}},
    {"limiter judging the players", true, {"--players"}, many_games("Zed"), {1}},
};

class AddressSpaceLimit : public ::testing::TestWithParam<LimitCase> {};

// From the lowest limit at which the program starts, a page at a time, up to
// where its runs are whole again: every run ends with one of its statuses and
// nothing on standard error; a converter that says it has made the drop file
// has made all of it.
TEST_P(AddressSpaceLimit, EveryRunEndsWithOneOfTheProgramsStatuses) {
  if (SANITIZED_BUILD)
    GTEST_SKIP() << "the sanitizer build reserves terabytes of address space: no limit would let it start";
  const LimitCase& c = GetParam();
  const std::string program = c.limiter ? TORVANEK_PATH : VESKAR_PATH;
  TempDir dir;
  put_files(dir, c.files);
  const Outcome whole = run_limited(program, c.args, dir, 0);
  ASSERT_EQ(whole.err, "");
  ASSERT_EQ(whole.status, c.statuses.front());
  const std::string drop_file = dir.get("DOORFILE.SR");
  const rlim_t start = lowest_start(program, c.limiter ? texts::kTorvanekVersion : texts::kVeskarVersion, dir);
  ASSERT_NE(start, 0u) << "the program does not start under 256 MiB";

  int whole_in_a_row = 0, limited = 0;
  for (rlim_t limit = start; whole_in_a_row < 16; limit += kStep) {
    ASSERT_LT(limit, start + 64 * 1024 * kKiB) << "runs are not whole 64 MiB above the lowest start";
    SCOPED_TRACE(std::to_string(limit / kKiB) + " KiB");
    put_files(dir, c.files);
    Outcome run = run_limited(program, c.args, dir, limit);
    EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), run.status), c.statuses.end()) << run.status;
    EXPECT_EQ(run.err, "");
    if (!c.limiter && run.status == 0) {
      EXPECT_EQ(dir.get("DOORFILE.SR"), drop_file);
    }
    if (!c.limiter && run.status == 1) {
      std::string left = dir.get("DOORFILE.SR");
      EXPECT_TRUE(left == "an old drop file\r\n" || starts_with(drop_file, left)) << visible(left);
    }
    bool is_whole = run.status == whole.status && run.out == whole.out;
    whole_in_a_row = is_whole ? whole_in_a_row + 1 : 0;
    limited += is_whole ? 0 : 1;
    if (::testing::Test::HasFailure()) break;  // one limit's story is enough
  }
  std::cout << "  lowest start " << start / kKiB << " KiB, " << limited << " runs cut short by the limit\n";
}

INSTANTIATE_TEST_SUITE_P(Limits, AddressSpaceLimit, ::testing::ValuesIn(kLimitCases), NameFromWhat());

}  // namespace
