// Tests of the tty bridge on a pseudo-terminal left as a BBS leaves its line
// (cooked, 19200 bps, hardware handshake, HUPCL on): what attach shows as the
// UART's registers, the raw framing that reprogramming writes, bytes both ways
// unchanged, and a detach that gives the tty back as it was with HUPCL cleared.
// An inherited tty is given back untouched: open, flags and termios exact,
// HUPCL included. Also the host machine's COM table, which booting fills from
// the settings, looking at each target by stat alone.
#include "platform/host/tty_bridge.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/process.h"
#include "platform/host/com_setting.h"
#include "platform/host/hostpc.h"
#include "platform/pc/ibm_pc.h"
#include "platform/pc/pc.h"
#include "testing/caller_lines.h"
#include "testing/child.h"
#include "testing/emulator.h"
#include "testing/write_seams.h"

namespace {

constexpr tcflag_t kFraming = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    char name[128];
    ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
    path = name;
    termios t;
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    t.c_iflag |= ICRNL | IXON | IXOFF;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ISIG;
    t.c_cflag = (t.c_cflag & ~(kFraming | CLOCAL)) | CS8 | CREAD | CRTSCTS | HUPCL;
    cfsetspeed(&t, B19200);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
    ASSERT_EQ(tcgetattr(slave, &original), 0);
  }
  void TearDown() override {
    tty_seams = kHostTtySeams;
    close(master);
    close(slave);
  }

  termios now() const {
    termios t{};
    EXPECT_EQ(tcgetattr(slave, &t), 0);
    return t;
  }
  void set_speed_and_framing(speed_t speed, tcflag_t framing) {
    termios t = original;
    t.c_cflag = (t.c_cflag & ~kFraming) | framing;
    cfsetspeed(&t, speed);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
  }
  // What the master gets, up to `want` bytes; the poll bound only keeps a
  // missing byte from hanging the test.
  std::string read_master(size_t want) {
    std::string got;
    pollfd p = {master, POLLIN, 0};
    while (got.size() < want && poll(&p, 1, 2000) == 1) {
      char buf[64];
      ssize_t n = read(master, buf, std::min(sizeof buf, want - got.size()));
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

  // Attaches the bridge as the UART does, for a test that has no use for what
  // it shows, and keeps it as the test's line.
  bool attach(const TtyBridge& bridge) {
    line = bridge;
    WireSettings shown;
    return line.attach(&shown);
  }

  int master = -1, slave = -1;
  std::string path;
  termios original{};
  TtyBridge line;
};

termios without_hupcl(termios t) {
  t.c_cflag &= ~HUPCL;
  return t;
}

// The register values of a framing, checked both ways.
struct FramingCase {
  tcflag_t cflag;
  uint8_t lcr;
};
const FramingCase kFramings[] = {
    {CS8, 0x03},                             // 8N1
    {CS7 | PARENB, 0x1A},                    // 7E1
    {CS8 | CSTOPB, 0x07},                    // 8N2
    {CS8 | PARENB | PARODD, 0x0B},           // 8O1
    {CS5, 0x00},                             // 5N1
    {CS6 | PARENB | CSTOPB, 0x1D},           // 6E2
    {CS7 | PARENB | PARODD | CMSPAR, 0x2A},  // 7M1
    {CS7 | PARENB | CMSPAR, 0x3A},           // 7S1
};

TEST(TtyBridgeRegisters, FramingMapsToLineControlAndBack) {
  for (const FramingCase& c : kFramings) {
    SCOPED_TRACE(testing::Message() << "lcr " << int(c.lcr));
    EXPECT_EQ(TtyBridge::lcr_of(c.cflag), c.lcr);
    EXPECT_EQ(TtyBridge::cflag_of(c.lcr), c.cflag);
  }
  // Even and stick parity mean nothing without parity.
  EXPECT_EQ(TtyBridge::lcr_of(CS8 | PARODD | CMSPAR), 0x03);
  EXPECT_EQ(TtyBridge::cflag_of(0x33), tcflag_t(CS8));
}

struct SpeedCase {
  speed_t speed;
  uint16_t divisor;
};
const SpeedCase kSpeedCases[] = {
    {B50, 2304}, {B110, 1047}, {B134, 859}, {B2400, 48}, {B9600, 12}, {B19200, 6}, {B38400, 3}, {B115200, 1}, {B0, 0},
};
// Above 115200: divisor 1, and the tty's own rate when it has it already.
const speed_t kFastSpeeds[] = {B230400, B460800, B921600};

TEST(TtyBridgeRegisters, SpeedsMapToDivisorsAndBack) {
  for (const SpeedCase& c : kSpeedCases) {
    SCOPED_TRACE(testing::Message() << "speed code " << c.speed);
    EXPECT_EQ(TtyBridge::divisor_of(c.speed), c.divisor);
    if (c.divisor != 0) {
      EXPECT_EQ(TtyBridge::speed_of(c.divisor, B300), c.speed);
    }
  }
  // 23040 and 10472 bps are no standard speed; divisor 0 gives none at all.
  for (uint16_t divisor : {5, 11, 0}) EXPECT_EQ(TtyBridge::speed_of(divisor, B300), speed_t(B300));
  for (speed_t fast : kFastSpeeds) {
    SCOPED_TRACE(testing::Message() << "speed code " << fast);
    EXPECT_EQ(TtyBridge::divisor_of(fast), 1);
    EXPECT_EQ(TtyBridge::speed_of(1, fast), fast);
    EXPECT_EQ(TtyBridge::speed_of(12, fast), speed_t(B9600));
  }
  EXPECT_EQ(TtyBridge::speed_of(1, B9600), speed_t(B115200));
}

// The pty driver forces CS8 and clears PARENB whatever is set, so on a
// pseudo-terminal only the speed, the stop bits and these flags show.
constexpr tcflag_t kPtyKeeps = CSTOPB | PARODD | CMSPAR;

// The flags of kPtyKeeps by name.
struct FlagName {
  tcflag_t flag;
  const char* name;
};
const FlagName kPtyKeepsNames[] = {{CSTOPB, "CSTOPB"}, {PARODD, "PARODD"}, {CMSPAR, "CMSPAR"}};

// What the pty does not keep of a speed and framing set through a user-mode
// emulator, which translates each termios on its way to the host's kernel;
// empty on a native run, where the pty keeps both. Seen in the ioctls that
// qemu-user 7.2 makes for these tests: a TCSETS that asks for CMSPAR reaches
// the host without it, and one that asks for a speed past 460800 bps reaches
// it as B0, where natively the same TCSETS reaches the host as asked. The tty
// is given its original termios back.
std::string lost_under_emulation(int tty, const termios& original, speed_t speed, tcflag_t framing) {
  if (user_mode_emulator().empty()) return "";
  termios t = original;
  t.c_cflag = (t.c_cflag & ~kFraming) | framing;
  cfsetspeed(&t, speed);
  termios kept{};
  std::string lost;
  if (tcsetattr(tty, TCSANOW, &t) != 0 || tcgetattr(tty, &kept) != 0) lost = "the termios itself";
  for (const FlagName& f : kPtyKeepsNames) {
    if ((kept.c_cflag & f.flag) == (framing & f.flag)) continue;
    if (!lost.empty()) lost += ", ";
    lost += std::string(f.name) + " read back as " + (kept.c_cflag & f.flag ? "set" : "clear");
  }
  if (lost.empty() && cfgetospeed(&kept) != speed) {
    char text[64];
    snprintf(text, sizeof text, "speed code %#o read back as %#o", unsigned(speed), unsigned(cfgetospeed(&kept)));
    lost = text;
  }
  tcsetattr(tty, TCSANOW, &original);
  return lost;
}

// The skip of a test whose cases the emulator cannot carry, once its other
// cases have passed.
std::string emulator_skip(const std::string& lost) {
  return "under " + user_mode_emulator() + ", whose termios translation loses what these cases set (" + lost +
         "); the other cases passed, and all pass natively";
}

struct ShownCase {
  speed_t speed;
  tcflag_t framing;
  uint16_t divisor;
  uint8_t lcr;
};
const ShownCase kShown[] = {
    {B19200, CS8, 6, 0x03},  {B19200, CS8 | CSTOPB, 6, 0x07}, {B2400, CS8, 48, 0x03},
    {B115200, CS8, 1, 0x03}, {B230400, CS8, 1, 0x03},         {B0, CS8, 0, 0x03},
};

TEST_F(PtyTest, AttachShowsTheTtysSpeedFramingAndLinesAsRegisters) {
  for (const ShownCase& c : kShown) {
    SCOPED_TRACE(testing::Message() << "speed code " << c.speed << " cflag " << c.framing);
    set_speed_and_framing(c.speed, c.framing);
    line = TtyBridge(path);
    WireSettings shown;
    shown.divisor = 0xFFFF;
    shown.lcr = 0xFF;
    shown.mcr = 0;
    ASSERT_TRUE(line.attach(&shown));
    EXPECT_EQ(shown.divisor, c.divisor);
    EXPECT_EQ(shown.lcr, c.lcr);
    // A pseudo-terminal has no modem lines: DTR and RTS show on.
    EXPECT_EQ(shown.mcr, ibm_pc::kMcrDtr | ibm_pc::kMcrRts | ibm_pc::kMcrOut2);
    line.detach();
  }
}

// Why a line did not attach, in the words the sysop will read.
TEST(TtyBridge, ARefusedAttachSaysWhy) {
  char dir[] = "/tmp/tty_bridge_test.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {"/nonexistent/ttyUSB0", "No such file or directory"},
      {std::string(dir) + "/ttyS9", "No such file or directory"},
      {"/dev/null", "not a tty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TtyBridge line(c.path);
    WireSettings shown;
    EXPECT_FALSE(line.attach(&shown));
    EXPECT_EQ(line.refusal(), c.reason);
  }
  rmdir(dir);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  TtyBridge line = TtyBridge::inherited(p[1]);
  WireSettings shown;
  EXPECT_FALSE(line.attach(&shown));
  EXPECT_EQ(line.refusal(), "not a tty");
  EXPECT_EQ(write(p[1], "x", 1), 1) << "an inherited descriptor was closed";
  close(p[0]);
  close(p[1]);
}

TEST_F(PtyTest, AProbedTtyKeepsItsTermiosAndEndsWithOnlyHupclCleared) {
  ASSERT_TRUE(attach(TtyBridge(path)));
  EXPECT_EQ(line.modem_inputs(), ibm_pc::kMsrCts | ibm_pc::kMsrDsr | ibm_pc::kMsrDcd);
  EXPECT_EQ(termios_differences(now(), original), "");
  line.detach();
  EXPECT_EQ(termios_differences(now(), without_hupcl(original)), "");
}

struct FormatCase {
  uint16_t divisor;
  uint8_t lcr;
  speed_t speed;
  tcflag_t framing;
};
const FormatCase kFormats[] = {
    {6, 0x03, B19200, CS8},
    {12, 0x07, B9600, CS8 | CSTOPB},
    {48, 0x0B, B2400, CS8 | PARENB | PARODD},
    {1, 0x2B, B115200, CS8 | PARENB | PARODD | CMSPAR},
    {1047, 0x03, B110, CS8},
    {5, 0x07, B19200, CS8 | CSTOPB},  // 23040 bps: no such speed, it stays
    {0, 0x03, B19200, CS8},
};

TEST_F(PtyTest, SetFormatWritesRawFramingWithoutTheKernelsHandshake) {
  std::string left_out;
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(testing::Message() << "divisor " << c.divisor << " lcr " << int(c.lcr));
    const std::string lost = lost_under_emulation(slave, original, c.speed, c.framing);
    if (!lost.empty()) {
      left_out += (left_out.empty() ? "" : "; ") + lost;
      continue;
    }
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &original), 0);
    ASSERT_TRUE(attach(TtyBridge(path)));
    line.set_format(c.divisor, c.lcr);
    termios t = now();
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & kPtyKeeps, c.framing & kPtyKeeps);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD | CRTSCTS | HUPCL), tcflag_t(CLOCAL | CREAD));  // HUPCL off from here on
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    line.detach();
  }
  if (!left_out.empty()) GTEST_SKIP() << emulator_skip(left_out);
}

// A tty faster than the 8250's fastest rate shows divisor 1, and the program
// setting divisor 1 again leaves its rate as it was; one at 115200 likewise.
TEST_F(PtyTest, AFastTtyShowsDivisorOneAndKeepsItsRate) {
  std::string left_out;
  for (speed_t speed : {speed_t(B230400), speed_t(B921600), speed_t(B115200)}) {
    SCOPED_TRACE(testing::Message() << "speed code " << speed);
    const std::string lost = lost_under_emulation(slave, original, speed, original.c_cflag & kFraming);
    if (!lost.empty()) {
      left_out += (left_out.empty() ? "" : "; ") + lost;
      continue;
    }
    termios fast = original;
    cfsetispeed(&fast, speed);
    cfsetospeed(&fast, speed);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &fast), 0);
    WireSettings shown;
    line = TtyBridge(path);
    ASSERT_TRUE(line.attach(&shown));
    EXPECT_EQ(shown.divisor, 1);
    line.set_format(1, 0x03);
    termios t = now();
    EXPECT_EQ(cfgetospeed(&t), speed);
    EXPECT_EQ(cfgetispeed(&t), speed);
    line.detach();
  }
  if (!left_out.empty()) GTEST_SKIP() << emulator_skip(left_out);
}

TEST_F(PtyTest, ADivisorOfNoStandardSpeedKeepsTheSpeedTheProgramSet) {
  ASSERT_TRUE(attach(TtyBridge(path)));
  line.set_format(12, 0x03);
  line.set_format(5, 0x07);
  termios t = now();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
  EXPECT_EQ(t.c_cflag & CSTOPB, tcflag_t(CSTOPB));
  line.detach();
}

TEST_F(PtyTest, BytesPassBothWaysUnchanged) {
  ASSERT_TRUE(attach(TtyBridge(path)));
  line.set_format(6, 0x03);

  const std::string out("AB\r\n\x1b[0m\0\xff\r\n", 12);
  for (char c : out) {
    ASSERT_TRUE(line.can_send());
    line.send(static_cast<uint8_t>(c));
  }
  EXPECT_EQ(read_master(out.size()), out);
  pollfd more = {master, POLLIN, 0};
  EXPECT_EQ(poll(&more, 1, 0), 0) << "the tty added bytes to what was sent";

  // CR, ^C and XOFF from the caller are bytes, not line editing or signals.
  const std::string typed("hi\r\x03\x13", 5);
  ASSERT_EQ(write(master, typed.data(), typed.size()), ssize_t(typed.size()));
  std::string got;
  pollfd p = {line.fd, POLLIN, 0};
  while (got.size() < typed.size() && poll(&p, 1, 2000) == 1) {
    uint8_t byte;
    if (!line.receive(&byte)) break;
    got.push_back(static_cast<char>(byte));
  }
  EXPECT_EQ(got, typed);
  uint8_t byte;
  EXPECT_FALSE(line.receive(&byte));
  pollfd echo = {master, POLLIN, 0};
  EXPECT_EQ(poll(&echo, 1, 0), 0) << "the tty echoed what the caller typed";
  line.detach();
}

// Sends as the UART does: each byte once the tty can take it.
void send_all(TtyBridge& line, const std::string& bytes) {
  for (char c : bytes) {
    ASSERT_TRUE(line.can_send());
    line.send(static_cast<uint8_t>(c));
  }
}

// The ttys a bridge writes to: one it opens by its path, and the BBS's own
// descriptor, blocking or not (where it blocks, the bridge writes through an
// open of its own, and the BBS's flags stay as they were).
struct TtyKind {
  const char* what;
  bool inherited;
  int nonblocking;
};
const TtyKind kTtyKinds[] = {
    {"opened by path", false, 0}, {"inherited, blocking", true, 0}, {"inherited, non-blocking", true, O_NONBLOCK}};

// Nothing waits at the master now, or arrives within a short while.
bool master_is_empty(int master) {
  pollfd p = {master, POLLIN, 0};
  return poll(&p, 1, 100) == 0;
}

// A text leaves in one write at its CR LF; what follows the last CR LF goes
// when the tty is given back.
TEST_F(PtyTest, ATextLeavesInOneWriteAtItsCrLf) {
  const int flags = fcntl(slave, F_GETFL);
  for (const TtyKind& k : kTtyKinds) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(fcntl(slave, F_SETFL, flags | k.nonblocking), 0);
    WriteCount count;
    ASSERT_TRUE(attach(k.inherited ? TtyBridge::inherited(slave) : TtyBridge(path)));
    line.set_format(6, 0x03);
    send_all(line, "the first text\r\n");
    EXPECT_EQ(count.writes_but_on(-1), 1);
    EXPECT_EQ(read_master(16), "the first text\r\n");
    send_all(line, "\r\r\n\n");  // CR LF ends a text once; a lone CR or LF does not
    EXPECT_EQ(count.writes_but_on(-1), 2);
    send_all(line, "unended");
    EXPECT_EQ(count.writes_but_on(-1), 2);
    line.detach();
    EXPECT_EQ(count.writes_but_on(-1), 3);
    EXPECT_EQ(read_master(11), "\r\r\n\nunended");
    EXPECT_EQ(fcntl(slave, F_GETFL), flags | k.nonblocking) << "the descriptor's flags changed";
    ASSERT_EQ(fcntl(slave, F_SETFL, flags), 0);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &original), 0);
  }
}

// A tty that takes nothing (its output stopped, as by a modem that stopped
// taking data): the bridge gathers until its buffer is full, then shows a busy
// transmitter; once the tty moves again, the transmitter is free and every
// byte gathered goes out.
TEST_F(PtyTest, AStalledTtyHoldsTheTransmitterAndOneThatMovesAgainFreesIt) {
  for (const TtyKind& k : kTtyKinds) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(tcflow(slave, TCOOFF), 0);
    ASSERT_TRUE(attach(k.inherited ? TtyBridge::inherited(slave) : TtyBridge(path)));
    line.set_format(6, 0x03);
    size_t held = 0;
    while (held < 2 * TtyBridge::kGatherSize && line.can_send()) {
      line.send('x');
      held++;
    }
    EXPECT_EQ(held, size_t{TtyBridge::kGatherSize});
    EXPECT_EQ(line.wait(0), WaitLook::kFull);
    EXPECT_TRUE(master_is_empty(master));
    ASSERT_EQ(tcflow(slave, TCOON), 0);
    EXPECT_EQ(line.wait(0), WaitLook::kTakes);
    EXPECT_TRUE(line.can_send());
    line.detach();
    EXPECT_EQ(read_master(held), std::string(held, 'x'));
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &original), 0);
  }
}

// A UART at 2400 bit/s whose output queue holds the most that may be on its
// way (staged: a pseudo-terminal has no queue it tells of): a wait for the
// transmitter sleeps while a byte goes out, no busy loop, and finds the
// transmitter still busy while the queue does not move.
TEST_F(PtyTest, AWaitOnAFullQueueSleepsWhileAByteGoesOut) {
  set_speed_and_framing(B2400, CS8);
  tty_seams.modem_lines = [](int, int* lines) {
    *lines = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;
    return 0;
  };
  tty_seams.output_queue = [](int, int* bytes) {
    *bytes = TtyBridge::kLeastInFlight;
    return 0;
  };
  ASSERT_TRUE(attach(TtyBridge(path)));
  send_all(line, std::string(TtyBridge::kLeastInFlight, 'q'));
  EXPECT_FALSE(line.can_send());
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  EXPECT_EQ(line.wait(50), WaitLook::kFull);
  EXPECT_GE(seconds_since(start), 0.004) << "the wait came back before a byte could go out";
  tty_seams = kHostTtySeams;
  line.detach();
  EXPECT_EQ(read_master(TtyBridge::kLeastInFlight), std::string(TtyBridge::kLeastInFlight, 'q'));
}

// The line that the end of a child's run gives back.
TtyBridge* given_back = nullptr;
void give_back() { given_back->detach(); }

// A BBS that ends the door with a signal while its tty drains at the end (the
// tty stalled): the drain ends at once, the run ends by that signal, what was
// gathered is dropped, and the tty's termios is given back as always.
TEST_F(PtyTest, AnEndingSignalEndsTheDrainAtOnceAndGivesTheTtyBack) {
  for (const TtyKind& k : kTtyKinds) {
    for (bool pending : {false, true}) {
      SCOPED_TRACE(std::string(k.what) + (pending ? ", signal pending" : ""));
      ASSERT_EQ(tcflow(slave, TCOOFF), 0);
      timespec started;
      clock_gettime(CLOCK_MONOTONIC, &started);
      SignalledEnd end = signal_during_wait(SIGHUP, 100, [&](int ready) {
        process::init();
        TtyBridge tty = k.inherited ? TtyBridge::inherited(slave) : TtyBridge(path);
        WireSettings shown;
        tty.attach(&shown);
        tty.set_format(6, 0x03);
        send_all(tty, "dropped at the end\r\n");
        given_back = &tty;
        process::set_host_release(give_back);
        if (pending) raise(SIGHUP);
        put_report(ready, "r");
        process::exit(0);
      });
      EXPECT_EQ(exit_status(end.status), 128 + SIGHUP);
      EXPECT_LT(end.seconds_after, 0.5);
      if (pending) {
        EXPECT_LT(seconds_since(started), 0.5) << "a pending signal waited for the drain";
      }
      ASSERT_EQ(tcflow(slave, TCOON), 0);
      EXPECT_TRUE(master_is_empty(master)) << "the gathered text went out";
      EXPECT_EQ(termios_differences(now(), k.inherited ? original : without_hupcl(original)), "");
      ASSERT_EQ(tcsetattr(slave, TCSANOW, &original), 0);
    }
  }
}

TEST_F(PtyTest, DetachPutsEveryFieldBackExceptHupclAfterReprogramming) {
  ASSERT_TRUE(attach(TtyBridge(path)));
  line.set_format(12, 0x1A);
  line.set_modem_control(true, false);
  line.set_modem_control(true, true);
  line.send('x');
  line.detach();
  EXPECT_EQ(termios_differences(now(), without_hupcl(original)), "");
}

// Bytes sent but not yet read at the other side are the caller's: the end of
// the run gives the tty back without throwing them away.
TEST_F(PtyTest, BytesNotYetReadSurviveTheEnd) {
  ASSERT_TRUE(attach(TtyBridge(path)));
  line.set_format(6, 0x03);
  for (char c : std::string("last words\r\n")) line.send(static_cast<uint8_t>(c));
  line.detach();
  EXPECT_EQ(read_master(12), "last words\r\n");
  EXPECT_EQ(termios_differences(now(), without_hupcl(original)), "");
}

// The BBS's own descriptor of its tty: the bridge shows it as it shows a tty it
// opens, but never closes it, never flushes it, keeps its HUPCL while it runs,
// and gives it back with every termios field exact.
TEST_F(PtyTest, AnInheritedTtyIsGivenBackExactlyHupclIncluded) {
  int flags = fcntl(slave, F_GETFL);
  line = TtyBridge::inherited(slave);
  WireSettings shown;
  ASSERT_TRUE(line.attach(&shown));
  EXPECT_EQ(shown.divisor, 6);
  EXPECT_EQ(shown.lcr, 0x03);
  EXPECT_EQ(line.fd, slave);
  line.set_format(12, 0x03);
  termios running = now();
  EXPECT_EQ(cfgetospeed(&running), speed_t(B9600));
  EXPECT_EQ(running.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(running.c_cflag & HUPCL, tcflag_t(HUPCL)) << "the BBS's HUPCL is not ours to clear";
  line.set_modem_control(true, false);
  line.set_modem_control(true, true);
  for (char c : std::string("last words\r\n")) {
    ASSERT_TRUE(line.can_send());
    line.send(static_cast<uint8_t>(c));
  }
  line.detach();
  EXPECT_EQ(termios_differences(now(), original), "");
  EXPECT_EQ(fcntl(slave, F_GETFL), flags);
  EXPECT_EQ(read_master(12), "last words\r\n");
  EXPECT_EQ(write(slave, "x", 1), 1) << "the inherited tty was closed";
}

TEST_F(PtyTest, AnInheritedTtyThatWasOnlyProbedIsNotWritten) {
  ASSERT_TRUE(attach(TtyBridge::inherited(slave)));
  line.detach();
  EXPECT_EQ(termios_differences(now(), original), "");
}

// Whether an inherited tty blocks is the BBS's choice: the bridge reads only
// what poll says is there, also while the tty is still in canonical mode.
TEST_F(PtyTest, ABlockingInheritedTtyIsReadWithoutWaiting) {
  ASSERT_EQ(fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
  ASSERT_TRUE(attach(TtyBridge::inherited(slave)));
  uint8_t byte = 0;
  EXPECT_FALSE(line.receive(&byte));
  ASSERT_EQ(write(master, "ab", 2), 2);  // no line end yet: nothing to read in canonical mode
  EXPECT_FALSE(line.receive(&byte));
  line.set_format(6, 0x03);
  pollfd p = {slave, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  EXPECT_TRUE(line.receive(&byte));
  EXPECT_EQ(byte, 'a');
  line.detach();
}

// Booting only looks at the device nodes: whatever the host has, a COM word is
// its standard base exactly when /dev/ttyS(n-1) is a character device. An
// address left without a UART reads as an empty bus (no tty is opened for it).
TEST(HostPc, ComTableHoldsTheStandardBaseExactlyWhereATtyDeviceExists) {
  const host::Lines lines = host::boot();
  for (int n = 0; n < 4; ++n) {
    std::string path = std::string("/dev/ttyS").append(std::to_string(n));  // for -Wrestrict, as in com::variable
    SCOPED_TRACE(path);
    struct stat st;
    bool device = stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    EXPECT_EQ(pc::bios_word(2 * n), device ? ibm_pc::kComPorts[n].base : 0);
    EXPECT_EQ(host::why_absent(lines.own[n]), "") << "the default port is never told about";
    if (!device) {
      // Never asked where a device is: that would open it.
      EXPECT_EQ(pc::in(ibm_pc::kComPorts[n].base + ibm_pc::kUartLcr), 0xFF);
    }
  }
  pc::shutdown();
}

// Boots the host with COMn set to value and every other port set to none.
class HostSettings : public PtyTest {
 protected:
  void SetUp() override {
    PtyTest::SetUp();
    // The only port a setting test may use, so that a setting judged wrongly
    // as the default could never reach a real serial device.
    std::vector<int> ports = free_com_ports();
    if (ports.empty()) GTEST_SKIP() << "every COM port's device exists on this host";
    port = ports[0];
    base = kBases[port - 1];
  }
  void TearDown() override {
    pc::shutdown();
    for (int n = ibm_pc::kFirstCom; n <= ibm_pc::kLastCom; ++n) unsetenv(com::variable(n).c_str());
    PtyTest::TearDown();
  }
  void boot(const std::string& value) {
    for (int n = ibm_pc::kFirstCom; n <= ibm_pc::kLastCom; ++n)
      setenv(com::variable(n).c_str(), n == port ? value.c_str() : "none", 1);
    lines = host::boot();
  }
  static constexpr uint16_t kBases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  int port = 0;
  uint16_t base = 0;
  host::Lines lines;
};

struct SettingCase {
  const char* what;
  std::string value;
  bool in_table;        // the COM table holds the standard base
  bool answers;         // the UART answers at the first access
  std::string problem;  // after the first access, less "TORVANEK_COMn=value: "
};

TEST_F(HostSettings, EachPortIsWhereItsSettingPutsIt) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const SettingCase cases[] = {
      {"none", "none", false, false, ""},
      {"a pty by path", path, true, true, ""},
      {"an inherited pty", "fd:" + std::to_string(slave), true, true, ""},
      {"an inherited pipe", "fd:" + std::to_string(p[1]), true, true, ""},
      {"a missing path", "/nonexistent/ttyUSB0", false, false, "No such file or directory"},
      {"a device that is no tty", "/dev/null", true, false, "not a tty"},
      {"telnet on a pipe", "telnet:" + std::to_string(p[1]), false, false, "not a socket"},
      {"a standard descriptor", "fd:1", false, false, "a standard descriptor: use stdio"},
  };
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(c.what);
    boot(c.value);
    for (int n = ibm_pc::kFirstCom; n <= ibm_pc::kLastCom; ++n) {
      EXPECT_EQ(pc::bios_word(2 * (n - 1)), n == port && c.in_table ? base : 0) << "COM" << n;
    }
    std::string setting = com::variable(port) + "=" + c.value;
    // Known at boot when the setting cannot be used; a path that looked like a
    // tty tells only once it was tried.
    EXPECT_EQ(host::why_absent(host::settle(lines, port)),
              c.in_table || c.problem.empty() ? "" : setting + ": " + c.problem);
    EXPECT_EQ(pc::in(base + 3) != 0xFF, c.answers);
    EXPECT_EQ(host::why_absent(host::settle(lines, port)), c.problem.empty() ? "" : setting + ": " + c.problem);
    for (int n = ibm_pc::kFirstCom; n <= ibm_pc::kLastCom; ++n) {
      if (n != port) {
        EXPECT_EQ(host::why_absent(host::settle(lines, n)), "") << "COM" << n;
      }
    }
    pc::shutdown();
  }
  EXPECT_EQ(write(p[1], "x", 1), 1) << "the inherited pipe was closed";
  close(p[0]);
  close(p[1]);
}

// A boot starts clean: a port whose line refused at its first access under
// the last boot answers once a new boot puts it on a line that works, and
// says nothing of the old setting.
TEST_F(HostSettings, ANewBootKeepsNothingOfTheLastOne) {
  boot("/dev/null");
  EXPECT_EQ(pc::in(base + 3), 0xFF);
  const std::string old = "TORVANEK_COM" + std::to_string(port) + "=/dev/null: not a tty";
  ASSERT_EQ(host::why_absent(host::settle(lines, port)), old);
  pc::shutdown();
  boot(path);
  EXPECT_NE(pc::in(base + 3), 0xFF);
  EXPECT_EQ(host::why_absent(host::settle(lines, port)), "");
}

// A setting offered at boot (the door file's telnet handle) is judged then,
// offered only where the port's own setting is unset or empty, and placed
// when the program names the port: a socket answers with its carrier on, a
// handle that cannot be used leaves the port absent and says why.
TEST_F(HostSettings, AnOfferedSettingGoesOnlyWhereThePortHasNoSettingOfItsOwn) {
  int ends[2], p[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  ASSERT_EQ(pipe(p), 0);
  const std::string socket = "telnet:" + std::to_string(ends[0]), on_a_pipe = "telnet:" + std::to_string(p[1]);
  const std::string shown = "TORVANEK_DOOR_FILE=DOOR32.SYS line 2 \"x\"";
  struct {
    const char* what;
    const char* own;  // the port's TORVANEK_COMn, or unset when null
    std::string offered;
    bool takes;                // the port is the offered line
    std::string problem;       // less shown and ": "
    bool socket_only = false;  // a DOOR32.SYS that calls its socket local: no socket, no offer
  } cases[] = {
      {"unset takes a socket", nullptr, socket, true, ""},
      {"empty takes a socket", "", socket, true, ""},
      {"none keeps no port", "none", socket, false, ""},
      {"a path of its own keeps its tty", path.c_str(), socket, false, ""},
      {"unset, telnet on a pipe", nullptr, on_a_pipe, false, "not a socket"},
      {"unset, no number", nullptr, "telnet:x", false, "not a descriptor number"},
      {"unset takes a local socket", nullptr, socket, true, "", true},
      {"a path of its own keeps its tty from a local socket", path.c_str(), socket, false, "", true},
      {"unset, a local pipe is no offer", nullptr, on_a_pipe, false, "", true},
      {"unset, a local 2 is no offer", nullptr, "telnet:2", false, "", true},
      {"unset, a local -1 is no offer", nullptr, "telnet:-1", false, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int n = ibm_pc::kFirstCom; n <= ibm_pc::kLastCom; ++n) {
      std::string variable = com::variable(n);
      if (n != port)
        setenv(variable.c_str(), "none", 1);
      else if (c.own != nullptr)
        setenv(variable.c_str(), c.own, 1);
      else
        unsetenv(variable.c_str());
    }
    lines = host::boot({c.offered, shown, c.socket_only});
    bool own_tty = c.own != nullptr && c.own == path;
    EXPECT_EQ(pc::bios_word(2 * (port - 1)), own_tty ? base : 0) << "nothing placed at boot";
    const host::ComLine& line = host::settle(lines, port);
    EXPECT_EQ(pc::bios_word(2 * (port - 1)), c.takes || own_tty ? base : 0);
    EXPECT_EQ(host::why_absent(line), c.problem.empty() ? "" : shown + ": " + c.problem);
    if (c.takes) {
      EXPECT_EQ(pc::in(base + ibm_pc::kUartMsr) & ibm_pc::kMsrDcd, ibm_pc::kMsrDcd);
    }
    pc::shutdown();
  }
  EXPECT_EQ(write(ends[0], "x", 1), 1) << "the socket was closed";
  for (int fd : {ends[0], ends[1], p[0], p[1]}) close(fd);
}

}  // namespace
