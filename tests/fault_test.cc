// Faults of the host around the programs: no free file handle, a player file
// that goes away or changes between its size and its open, a sparse player
// file beyond 4 GiB, a caller whose carrier drops while the limiter sends, and
// the promise that no run of either program changes one of its input files.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "converter/veskar.h"
#include "limiter/scan.h"
#include "limiter/torvanek.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/memory.h"
#include "platform/dos/process.h"
#include "platform/pc/ibm_pc.h"
#include "platform/pc/pc.h"
#include "shared/errors.h"
#include "shared/fastfile.h"
#include "shared/frame.h"
#include "testing/bbs.h"
#include "testing/case_name.h"
#include "testing/console_capture.h"
#include "testing/fake_wire.h"
#include "testing/file_seams.h"
#include "testing/texts.h"
#include "testing/tmpdir.h"
#include "tests/e2e.h"

namespace {

// A player file that changes at one moment of its open, staged through the
// file layer's seams: just before the host opens it (a game that saves its
// players by writing a new file and renaming it over the old one), or right
// after the open's look at it, between its size and its reads (a game that
// writes it in place). Only game one's USER.SR is changed.
enum class Moment : uint8_t { kBeforeOpen, kAfterLook };
struct Staged {
  Moment moment = Moment::kBeforeOpen;
  void (*change)() = nullptr;  // run once, then cleared
  int fd = -1;                 // game one's open player file, for kAfterLook
};
Staged staged;

void run_staged_change() {
  void (*change)() = staged.change;
  staged.change = nullptr;
  change();
}

int open_then_change(const char* path, int flags) {
  const bool game_one = std::string_view(path).ends_with("ONE/USER.SR");
  if (game_one && staged.change != nullptr && staged.moment == Moment::kBeforeOpen) run_staged_change();
  int fd = dos::kHostFileSeams.open_at(path, flags);
  if (game_one && staged.change != nullptr) staged.fd = fd;
  return fd;
}

int look_then_change(int fd, struct stat* st) {
  int r = dos::kHostFileSeams.stat_open(fd, st);
  if (fd == staged.fd && staged.change != nullptr) run_staged_change();
  return r;
}

// Puts the stand-ins in for as long as it lives, with the change to stage.
struct StagedChange {
  HostFileSeamsGuard seams;
  StagedChange(Moment moment, void (*change)()) {
    staged = Staged{moment, change};
    dos::file_seams.open_at = open_then_change;
    dos::file_seams.stat_open = look_then_change;
  }
  ~StagedChange() { staged = Staged{}; }
  bool ran() const { return staged.change == nullptr; }
};

}  // namespace

namespace {

using namespace std::string_literals;

constexpr uint32_t kLimiterSpace = 49152;

using bbs::lines;
using bbs::records;

std::string door(const std::string& name, const std::string& graphics = "FALSE") {
  return bbs::door_file({{1, "COM1"}, {2, name}, {5, "38400"}, {6, "6"}, {7, "45"}, {10, graphics}, {20, "57600"}}, 20);
}

// The configuration's lines in a line array, as the driver holds them.
struct Config {
  LineArray array;
  explicit Config(const std::vector<std::string>& all) {
    const char* argv[] = {"torvanek", "1"};
    frame_start(2, argv, kLimiterSpace);
    array.create(static_cast<int>(all.size()));
    for (size_t i = 0; i < all.size(); i++) array.store(static_cast<int>(i + 1), all[i]);
  }
};

// ---- No free file handle ----------------------------------------------------

// Takes every descriptor that is left, under a lowered limit, and gives all
// back (and the limit) at the end.
struct NoFreeHandle {
  rlimit saved{};
  std::vector<int> taken;
  NoFreeHandle() {
    getrlimit(RLIMIT_NOFILE, &saved);
    int probe = dup(0);
    close(probe);
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(probe) + 16;
    setrlimit(RLIMIT_NOFILE, &lowered);
    int fd;
    while ((fd = open("/dev/null", O_RDONLY)) >= 0) taken.push_back(fd);
  }
  ~NoFreeHandle() {
    for (int fd : taken) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
  }
};

TEST(NoFreeHandle, LoadGivesTooManyOpenFiles) {
  TempDir dir;
  dir.put("TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "GAMES/TWO"}));
  const char* argv[] = {"torvanek", "1"};
  frame_start(2, argv, kLimiterSpace);
  dos::memory_init();
  {
    NoFreeHandle exhausted;
    ASSERT_FALSE(exhausted.taken.empty());
    Load("TORVANEK.CFG");
    EXPECT_EQ(error_number(), 78);
  }
  int16_t count = Load("TORVANEK.CFG");
  EXPECT_EQ(error_number(), 0) << "handles given back: the same file loads";
  EXPECT_EQ(count, 4);
}

TEST(NoFreeHandle, ScanPrintsItsReadErrorAndGoesOn) {
  TempDir dir;
  dir.put("GAMES/ONE/USER.SR", records({"Ann"}));
  dir.put("GAMES/TWO/USER.SR", records({"Joe"}));
  Config config({"0", "NOTICE", "GAMES/ONE", "GAMES/TWO"});
  ConsoleCapture console;
  bool found;
  {
    NoFreeHandle exhausted;
    const ScanRecord scan = scan_for_player(config.array, 0, "Joe");
    print_read_errors(scan);  // as the driver prints them
    found = scan.found;
  }
  EXPECT_FALSE(found);
  EXPECT_EQ(console.text(), texts::error_reading("GAMES/ONE\\USER.SR") + texts::error_reading("GAMES/TWO\\USER.SR"));
}

TEST(NoFreeHandle, ProgramsReportTheirInputUnreadable) {
  TempDir dir;
  dir.put("TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "GAMES/TWO"}));
  dir.put("SFDOORS.DAT", door("Joe"));
  dos::memory_init();
  ConsoleCapture console;
  int limiter, converter;
  {
    NoFreeHandle exhausted;
    const char* limiter_argv[] = {"torvanek", "1"};
    limiter = torvanek_run(2, limiter_argv);
    const char* converter_argv[] = {"veskar"};
    converter = veskar_run(1, converter_argv);
  }
  EXPECT_EQ(limiter, 50);
  EXPECT_EQ(converter, 1);
  std::string out = console.text();
  EXPECT_EQ(out.find(texts::error_reading("TORVANEK.CFG")), 0u) << visible(out);
  EXPECT_NE(out.find(texts::error_reading("SFDOORS.DAT") + "\r\n" + texts::kUnableToCreate + "\r\n"), std::string::npos)
      << visible(out);
  EXPECT_FALSE(dir.has("DOORFILE.SR"));
}

// ---- A file system that takes no locks -----------------------------------------

// Some network file systems refuse the drop file's lock as a kind of request
// they do not know: veskar then writes the file without one, as it always did.
TEST(NoLocks, DropFileIsWrittenWithoutOne) {
  struct {
    const char* what;
    int err;
  } cases[] = {{"ENOLCK", ENOLCK}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EINVAL", EINVAL}};
  static int refusal = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.put("SFDOORS.DAT", door("Joe"));
    dir.put("DOORFILE.SR", std::string(300, 'z'));
    refusal = c.err;
    int status;
    ConsoleCapture console;
    {
      HostFileSeamsGuard seams;
      dos::file_seams.lock = [](int, int, struct flock*) {
        errno = refusal;
        return -1;
      };
      dos::memory_init();
      const char* argv[] = {"veskar"};
      status = veskar_run(1, argv);
    }
    EXPECT_EQ(status, 0);
    EXPECT_NE(console.text().find("\r\n" + texts::kCreated + "\r\n"), std::string::npos) << visible(console.text());
    EXPECT_EQ(visible(dir.get("DOORFILE.SR")), visible("Joe\r\n0\r\n1\r\n-1\r\n38400\r\n6\r\n45\r\n"));
  }
}

// ---- A signal while the drop file is cut ----------------------------------------

// A caller who hangs up while veskar has just cut the drop file: the signal
// waits until the seven lines are in, so the game never finds the file empty.
// The signal is raised from the look at the locked file that comes right
// before the cut; the run goes on in a child, which the signal ends.
int locked_handle = -1;
TEST(SignalWhileCut, TheDropFileIsWrittenWholeFirst) {
  TempDir dir;
  dir.put("SFDOORS.DAT", door("Joe"));
  dir.put("DOORFILE.SR", std::string(300, 'z'));
  ConsoleCapture console;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dos::file_seams.lock = [](int fd, int command, struct flock* reach) {
      int r = dos::kHostFileSeams.lock(fd, command, reach);
      if (r == 0 && command == F_OFD_SETLK) locked_handle = fd;
      return r;
    };
    dos::file_seams.stat_open = [](int fd, struct stat* st) {
      if (fd == locked_handle) kill(getpid(), SIGTERM);
      return dos::kHostFileSeams.stat_open(fd, st);
    };
    process::init();
    dos::memory_init();
    const char* argv[] = {"veskar"};
    veskar_run(1, argv);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(visible(console.text()), visible(texts::kVeskarBanner));
  EXPECT_EQ(visible(dir.get("DOORFILE.SR")), visible("Joe\r\n0\r\n1\r\n-1\r\n38400\r\n6\r\n45\r\n"));
}

// ---- A player file that changes around its open ------------------------------

// Writes bytes to a file named from the current directory.
void write_file(const char* name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// Writes bytes as a new file and renames it over name, as a game saving its
// players does.
void rename_over(const char* name, const std::string& bytes) {
  const std::string fresh = std::string(name) + ".new";
  write_file(fresh.c_str(), bytes);
  std::filesystem::rename(fresh, name);
}

struct Change {
  const char* what;
  Moment moment;
  void (*change)();      // done to GAMES/ONE/USER.SR
  std::string name;      // the caller's
  const char* game_two;  // the one name in game two's player file
  bool found;            // the scan's answer
  std::string console;
};
void PrintTo(const Change& c, std::ostream* out) { *out << c.what; }

std::string old_file() { return records({"Ann", "Bob", "Cy", "Dee"}); }

const Change kChanges[] = {
    {"vanished before the open", Moment::kBeforeOpen, [] { std::filesystem::remove("GAMES/ONE/USER.SR"); }, "Joe",
     "Joe", true, texts::error_reading("GAMES/ONE\\USER.SR")},
    {"replaced by a directory before the open", Moment::kBeforeOpen,
     [] {
       std::filesystem::remove("GAMES/ONE/USER.SR");
       std::filesystem::create_directory("GAMES/ONE/USER.SR");
     },
     "Joe", "Joe", true, texts::error_reading("GAMES/ONE\\USER.SR")},
    // The file that opened is measured, not the one the name led to before:
    // the caller in the new version's fifth record is found.
    {"renamed over by a longer version holding the caller", Moment::kBeforeOpen,
     [] { rename_over("GAMES/ONE/USER.SR", old_file() + records({"Joe"})); }, "Joe", "Zed", true, ""},
    {"renamed over by a shorter version holding the caller", Moment::kBeforeOpen,
     [] { rename_over("GAMES/ONE/USER.SR", records({"JOE"})); }, "Joe", "Zed", true, ""},
    // A device holds no player: its NUL bytes are never compared, even with a
    // name of NULs, which they would match.
    {"a link to a device renamed over it", Moment::kBeforeOpen,
     [] {
       std::filesystem::create_symlink("/dev/zero", "GAMES/ONE/USER.SR.new");
       std::filesystem::rename("GAMES/ONE/USER.SR.new", "GAMES/ONE/USER.SR");
     },
     std::string(3, '\0'), "Zed", false, ""},
    // Written in place after the open's look: the records below the size it
    // saw are compared, those past the new end as blanks.
    {"cut to one record holding the caller after the look", Moment::kAfterLook,
     [] { write_file("GAMES/ONE/USER.SR", records({"JOE"})); }, "Joe", "Zed", true, ""},
    {"cut to one record after the look: a name of blanks past the end", Moment::kAfterLook,
     [] { write_file("GAMES/ONE/USER.SR", records({"JOE"})); }, "   ", "Zed", true, ""},
    {"grown after the look, the caller past the size it saw", Moment::kAfterLook,
     [] { write_file("GAMES/ONE/USER.SR", old_file() + records({"Joe"})); }, "Joe", "Zed", false, ""},
};

class ChangedPlayerFile : public ::testing::TestWithParam<Change> {};

TEST_P(ChangedPlayerFile, ScanReadsTheFileThatOpened) {
  const Change& c = GetParam();
  TempDir dir;
  dir.put("GAMES/ONE/USER.SR", old_file());
  dir.put("GAMES/TWO/USER.SR", records({c.game_two}));
  Config config({"0", "NOTICE", "GAMES/ONE", "GAMES/TWO"});
  ConsoleCapture console;
  bool found, ran;
  {
    StagedChange stage(c.moment, c.change);
    const ScanRecord scan = scan_for_player(config.array, 0, c.name);
    print_read_errors(scan);  // as the driver prints them
    found = scan.found;
    ran = stage.ran();
  }
  EXPECT_TRUE(ran) << "the change was staged";
  EXPECT_EQ(found, c.found);
  EXPECT_EQ(console.text(), c.console);
}

INSTANTIATE_TEST_SUITE_P(Fault, ChangedPlayerFile, ::testing::ValuesIn(kChanges), NameFromWhat());

// The rename race of a whole run: game one's USER.SR is a version without the
// caller when its name is looked up, and the version with the caller in its
// fifth record when it opens. The caller is refused, by torvanek and by the
// verdict of torvanek --players alike.
class RenameRace : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    dir.put("TORVANEK.CFG", lines({"0", "NOTICE", "GAMES/ONE", "GAMES/TWO"}));
    dir.put("SFDOORS.DAT", door("Joe"));
    dir.put("GAMES/ONE/USER.SR", old_file());
    dir.put("GAMES/TWO/USER.SR", records({"Joe"}));
    dos::memory_init();
  }
  static void renamed() { rename_over("GAMES/ONE/USER.SR", old_file() + records({"JOE"})); }
};

TEST_F(RenameRace, TheCallerIsRefused) {
  ConsoleCapture console;
  int status;
  bool ran;
  {
    StagedChange stage(Moment::kBeforeOpen, renamed);
    const char* argv[] = {"torvanek", "2"};
    status = torvanek_run(2, argv);
    ran = stage.ran();
  }
  EXPECT_TRUE(ran);
  EXPECT_EQ(status, 50);
  EXPECT_EQ(visible(console.text()), visible(texts::kTorvanekGreeting + texts::kFallbackNotice));
}

TEST_F(RenameRace, PlayersSaysTheCallerIsRefused) {
  ConsoleCapture console;
  int status;
  bool ran;
  {
    StagedChange stage(Moment::kBeforeOpen, renamed);
    const char* argv[] = {"torvanek", "--players", "2"};
    status = torvanek_run(3, argv);
    ran = stage.ran();
  }
  EXPECT_TRUE(ran);
  EXPECT_EQ(status, 1);
  const std::string out = console.text();
  EXPECT_NE(out.find("fix: \"Joe\" (3 bytes) plays in game 2, record 0, and would be refused there: found in game 1, "
                     "record 4 (\"JOE\")\r\n"),
            std::string::npos)
      << visible(out);
  EXPECT_NE(out.find("ok: 1 game, 1 record, 1 player, 1 refused\r\n"), std::string::npos) << visible(out);
}

// ---- Beyond 4 GiB -------------------------------------------------------------

constexpr uint64_t k4GiB = 1ull << 32;
constexpr uint64_t kSparseSize = k4GiB + (1ull << 30);

// A sparse USER.SR of about 5 GiB: one name at the start, one in a record past
// 4 GiB, and the name that a 32-bit offset would reach in its place. The scan
// passes over the hole before 4 GiB and the 1 GiB hole at the end.
class Sparse : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    std::filesystem::create_directories("GAMES/BIG");
    int fd = open("GAMES/BIG/USER.SR", O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kSparseSize)), 0);
    put_at(fd, 0, "Ann");
    put_at(fd, 1024, "Bob");
    put_at(fd, k4GiB + 1024, "Joe");
    close(fd);
  }
  static void put_at(int fd, uint64_t at, const std::string& name) {
    ASSERT_EQ(pwrite(fd, name.data(), name.size(), static_cast<off_t>(at)), static_cast<ssize_t>(name.size()));
  }
};

TEST_F(Sparse, NameInARecordPast4GiBIsFound) {
  Config config({"0", "NOTICE", "GAMES/ONE", "GAMES/BIG"});
  EXPECT_TRUE(scan_for_player(config.array, 3, "JOE").found);
}

TEST_F(Sparse, CallerInNoRecordIsNotFound) {
  Config config({"0", "NOTICE", "GAMES/ONE", "GAMES/BIG"});
  ConsoleCapture console;
  EXPECT_FALSE(scan_for_player(config.array, 3, "Zed").found);
  EXPECT_EQ(console.text(), "");
}

TEST_F(Sparse, TooLargeToLoad) {
  std::filesystem::rename("GAMES/BIG/USER.SR", "TORVANEK.CFG");
  const char* argv[] = {"torvanek", "1"};
  frame_start(2, argv, kLimiterSpace);
  dos::memory_init();
  Load("TORVANEK.CFG");
  EXPECT_EQ(error_number(), 14);
  EXPECT_EQ(dos::largest_free_block(), kConventionalFree);
}

// ---- The carrier drops while the limiter sends --------------------------------

constexpr uint32_t kSendLimit = 90;  // ticks a byte may wait

// A modem that hangs up once it has taken so many bytes: its carrier goes, and
// with it, as the case says, CTS or the line itself; the caller may also type.
struct HangingUpLine : FakeWire {
  size_t hang_up_after = 0;
  uint8_t inputs_after = 0;
  bool stalls_after = false;
  size_t typed_after = 0;
  bool hung_up = false;
  void send(uint8_t byte) override {
    FakeWire::send(byte);
    if (hung_up || sent.size() < hang_up_after) return;
    hung_up = true;
    inputs = inputs_after;
    stalled = stalls_after;
    for (size_t i = 0; i < typed_after; i++) typed.push_back(static_cast<uint8_t>('a' + i % 26));
  }
};

struct Drop {
  const char* what;
  uint16_t divisor;  // the rate the BBS left: 6 is 19200 (handshake), 48 is 2400 (none)
  uint8_t inputs_after;
  bool stalls_after;
  size_t typed_after;
  bool all_sent;   // whether every byte still reaches the line
  bool rts_falls;  // the receive buffer fills: RTS asks the modem to stop
};
void PrintTo(const Drop& d, std::ostream* out) { *out << d.what; }

const Drop kDrops[] = {
    {"carrier gone, the modem still takes bytes", 6, ibm_pc::kMsrCts | ibm_pc::kMsrDsr, false, 0, true, false},
    {"carrier gone, the caller types on", 6, ibm_pc::kMsrCts | ibm_pc::kMsrDsr, false, 200, true, true},
    {"carrier and CTS gone with the handshake", 6, 0, false, 0, false, false},
    {"carrier gone and the line stalls without handshake", 48, 0, true, 0, false, false},
};

class CarrierDrop : public ::testing::TestWithParam<Drop> {};

TEST_P(CarrierDrop, SendingGoesOnAndEndsWithinItsLimits) {
  const Drop& d = GetParam();
  TempDir dir;
  dir.put("TORVANEK.CFG", lines({"2", "NOTICE", "GAMES/ONE", "GAMES/TWO"}));
  dir.put("NOTICE.BBS", lines({"You play in game one already.", "", "Bye!"}));
  dir.put("SFDOORS.DAT", door("Joe"));
  dir.put("GAMES/ONE/USER.SR", records({"JOE"}));
  dir.put("GAMES/TWO/USER.SR", records({"Ann"}));

  FakeClock clock;
  HangingUpLine line;
  line.start.divisor = d.divisor;
  line.hang_up_after = 20;
  line.inputs_after = d.inputs_after;
  line.stalls_after = d.stalls_after;
  line.typed_after = d.typed_after;
  reset_pc(&clock);
  wire_com(2, &line);
  dos::memory_init();

  ConsoleCapture console;
  const char* argv[] = {"torvanek", "2"};
  int status = torvanek_run(2, argv);
  pc::shutdown();
  pc::reset();

  const std::string shown = console.text();
  EXPECT_EQ(status, 50);
  EXPECT_NE(shown.find("You play in game one already.\r\n\r\nBye!\r\n\r\n"), std::string::npos) << visible(shown);
  ASSERT_TRUE(line.hung_up);
  if (d.all_sent) {
    EXPECT_EQ(line.sent, shown) << "the carrier is tested once, at the open";
  } else {
    EXPECT_EQ(line.sent, shown.substr(0, line.hang_up_after));
    // Each text after the hang-up waits one byte's limit and is dropped.
    size_t texts = 0;
    for (size_t at = 0; (at = shown.find("\r\n", at)) != std::string::npos; at += 2) texts++;
    EXPECT_LE(clock.now, line.hang_up_after + texts * (kSendLimit + 2)) << "ticks read: the wait is bounded";
  }
  bool rts_fell = false;
  for (const FakeWire::Pins& pins : line.pins) {
    EXPECT_TRUE(pins.dtr) << "DTR never falls";
    rts_fell = rts_fell || !pins.rts;
  }
  EXPECT_EQ(rts_fell, d.rts_falls);
  FakeWire::Pins last = line.pins.empty() ? FakeWire::Pins{true, true} : line.pins.back();
  EXPECT_TRUE(last.dtr && last.rts) << "DTR and RTS as the BBS left them";
}

INSTANTIATE_TEST_SUITE_P(Fault, CarrierDrop, ::testing::ValuesIn(kDrops), NameFromWhat());

// ---- No run changes an input file ---------------------------------------------

constexpr time_t kPast = 1000000000;  // 2001-09-09, long before any run

struct Stamp {
  std::string bytes;
  ino_t inode;
  timespec mtime;
};

Stamp stamp(const std::filesystem::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return {bytes.str(), st.st_ino, st.st_mtim};
}

struct ProgramRun {
  const char* what;
  std::string program;
  std::vector<std::string> args;
  const char* caller;
  const char* graphics;
  int status;  // the run's exit status, so each run is the one it says
};
void PrintTo(const ProgramRun& r, std::ostream* out) { *out << r.what; }

const ProgramRun kRuns[] = {
    {"limiter refuses with the .BBS notice", TORVANEK_PATH, {"2"}, "Joe Caller", "FALSE", 50},
    {"limiter refuses with the .CLR notice", TORVANEK_PATH, {"3"}, "Joe Caller", "TRUE", 50},
    {"limiter lets the caller in", TORVANEK_PATH, {"1"}, "Newcomer", "TRUE", 0},
    {"limiter given an invalid game", TORVANEK_PATH, {"9"}, "Joe Caller", "FALSE", 50},
    {"limiter without a game number", TORVANEK_PATH, {}, "Joe Caller", "FALSE", 50},
    {"converter", VESKAR_PATH, {}, "Joe Caller", "TRUE", 0},
    {"converter with switches", VESKAR_PATH, {"/b/t/i"}, "Joe Caller", "FALSE", 0},
    {"converter's help", VESKAR_PATH, {"/?"}, "Joe Caller", "FALSE", 0},
};

class InputsUntouched : public ::testing::TestWithParam<ProgramRun> {};

TEST_P(InputsUntouched, EveryByteAndModificationTimeStays) {
  const ProgramRun& r = GetParam();
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"TORVANEK.CFG", lines({"0", "NOTICE", "one", "TWO\\", "Three"})},
      {"SFDOORS.DAT", door(r.caller, r.graphics)},
      {"NOTICE.BBS", lines({"Already playing elsewhere."})},
      {"NOTICE.CLR", lines({"\x1b[1mAlready playing elsewhere.\x1b[0m"})},
      {"one/USER.SR", records({"Ann"})},
      {"Two/USER.SR", records({"Bob", "JOE CALLER"})},
      {"three/user.sr", records({"joe caller"})},
  };
  for (const auto& [name, bytes] : inputs) dir.put(name, bytes);
  // Directories too: a file made and removed again would show in their times.
  std::vector<std::filesystem::path> paths = {dir.path / "one", dir.path / "Two", dir.path / "three"};
  for (const auto& input : inputs) paths.push_back(dir.path / input.first);
  const timespec past[2] = {{kPast, 0}, {kPast, 0}};
  for (const auto& p : paths) ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), past, 0), 0) << p;
  std::vector<Stamp> before;
  before.reserve(paths.size());
  for (const auto& p : paths) before.push_back(stamp(p));

  Outcome outcome = run_program(r.program, r.args, dir.path);
  EXPECT_EQ(outcome.status, r.status) << visible(outcome.out);
  EXPECT_EQ(outcome.err, "");

  for (size_t i = 0; i < paths.size(); i++) {
    Stamp after = stamp(paths[i]);
    EXPECT_EQ(after.bytes, before[i].bytes) << paths[i];
    EXPECT_EQ(after.inode, before[i].inode) << paths[i];
    EXPECT_EQ(after.mtime.tv_sec, kPast) << paths[i];
    EXPECT_EQ(after.mtime.tv_nsec, 0) << paths[i];
  }
  // Nothing else appears beside the inputs but the converter's drop file.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path)) {
    std::string name = std::filesystem::relative(entry.path(), dir.path).string();
    bool known = name == "DOORFILE.SR" && r.program == VESKAR_PATH && r.args != std::vector<std::string>{"/?"};
    for (const auto& p : paths) known = known || entry.path() == p;
    EXPECT_TRUE(known) << "a file the run left: " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Fault, InputsUntouched, ::testing::ValuesIn(kRuns), NameFromWhat());

}  // namespace
