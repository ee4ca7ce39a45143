// Tests of the byte line on the test's own sockets and pipes: what it shows the
// UART, the bytes as they go out (telnet escaping included), a peer that stops
// reading or goes away, and a descriptor left exactly as it was handed over.
// Last, the line seen through the virtual 8250's registers.
#include "platform/host/byte_wire.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/pc/ibm_pc.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart8250.h"

using namespace ibm_pc;

namespace {

constexpr uint8_t kConnected = kMsrCts | kMsrDsr | kMsrDcd;
constexpr uint8_t kPeerGone = kMsrCts | kMsrDsr;

// One end for the line (the BBS's descriptor), the other for the test (the caller).
struct Ends {
  int line = -1, peer = -1;
  bool socket = false;
};

Ends socket_ends() {
  int pair[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  return {pair[0], pair[1], true};
}

Ends pipe_ends() {
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  return {p[1], p[0], false};
}

void close_ends(Ends& e) {
  if (e.line >= 0) close(e.line);
  if (e.peer >= 0) close(e.peer);
  e = {};
}

// What has reached the peer so far.
std::string read_peer(int peer) {
  std::string got;
  pollfd p = {peer, POLLIN, 0};
  char chunk[4096];
  while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
    ssize_t n = read(peer, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  return got;
}

// Sends as the UART does: each byte once the line can take it.
void send_all(ByteWire& line, const std::string& bytes) {
  for (char c : bytes) {
    ASSERT_TRUE(line.can_send());
    line.send(static_cast<uint8_t>(c));
  }
}

// Hands the line bytes until it shows a busy transmitter: its buffer full and
// the peer taking nothing. The number handed over.
size_t stall(ByteWire& line) {
  size_t sent = 0;
  while (sent < 2 * ByteWire::kGatherSize && line.can_send()) {
    line.send('x');
    sent++;
  }
  return sent;
}

// Fills the line's side until it takes nothing more, as a peer that stopped
// reading leaves it. The test's own writes may use MSG_DONTWAIT; the line's
// O_NONBLOCK is not touched.
size_t fill(const Ends& e) {
  char chunk[4096] = {};
  size_t put = 0;
  for (;;) {
    pollfd p = {e.line, POLLOUT, 0};
    if (poll(&p, 1, 0) != 1) break;
    ssize_t n = e.socket ? send(e.line, chunk, sizeof chunk, MSG_DONTWAIT) : write(e.line, chunk, 1);
    if (n <= 0) break;
    put += static_cast<size_t>(n);
  }
  return put;
}

// The test's line on its ends; whatever a test leaves open is closed after it.
class ByteWireTest : public ::testing::Test {
 protected:
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { close_ends(e); }
  // Attaches a line on e as the UART does, for a test that has no use for
  // what attach shows.
  bool attach(bool telnet) {
    line = ByteWire(e.line, e.socket, telnet);
    WireSettings shown;
    return line.attach(&shown);
  }
  Ends e;
  ByteWire line;
};

struct Kind {
  const char* name;
  Ends (*make)();
};
const Kind kKinds[] = {{"socket", socket_ends}, {"pipe", pipe_ends}};

TEST_F(ByteWireTest, AttachShows115200EightNoneOneAndACarrier) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    e = k.make();
    line = ByteWire(e.line, e.socket, false);
    WireSettings shown;
    shown.divisor = 0;
    shown.lcr = 0xFF;
    shown.mcr = 0;
    ASSERT_TRUE(line.attach(&shown));
    EXPECT_EQ(shown.divisor, 1);
    EXPECT_EQ(shown.lcr, 0x03);
    EXPECT_EQ(shown.mcr, kMcrDtr | kMcrRts | kMcrOut2);
    EXPECT_EQ(line.modem_inputs(), kConnected);
    line.detach();
    close_ends(e);
  }
  ByteWire nowhere;
  WireSettings shown;
  EXPECT_FALSE(nowhere.attach(&shown));
}

TEST_F(ByteWireTest, BytesGoOutAsTheyAre) {
  const std::string bytes("AB\r\n\r\0\xff\x1b[0m\r", 13);
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    e = k.make();
    ASSERT_TRUE(attach(false));
    line.set_format(12, 0x1A);  // stays in the UART
    line.set_modem_control(false, false);
    send_all(line, bytes);
    line.detach();
    EXPECT_EQ(read_peer(e.peer), bytes);
    close_ends(e);
  }
}

struct TelnetCase {
  const char* what;
  std::string sent, out;
};
const TelnetCase kTelnet[] = {
    {"0FFh doubled",
     std::string("a\xff"
                 "b",
                 3),
     std::string("a\xff\xff"
                 "b",
                 4)},
    {"two 0FFh", "\xff\xff", "\xff\xff\xff\xff"},
    {"CR LF kept", "line\r\n", "line\r\n"},
    {"lone CR", "a\rb", std::string("a\r\0b", 4)},
    {"CR CR LF", "\r\r\n", std::string("\r\0\r\n", 4)},
    {"CR before 0FFh", "\r\xff", std::string("\r\0\xff\xff", 4)},
    {"CR before NUL", std::string("\r\0", 2), std::string("\r\0\0", 3)},
    {"CR last of the run", "end\r", std::string("end\r\0", 5)},
    {"LF alone", "\n", "\n"},
    {"NUL alone", std::string("\0", 1), std::string("\0", 1)},
};

TEST_F(ByteWireTest, TelnetDoublesIacAndFollowsALoneCrWithNul) {
  for (const TelnetCase& c : kTelnet) {
    SCOPED_TRACE(c.what);
    e = socket_ends();
    ASSERT_TRUE(attach(true));
    send_all(line, c.sent);
    line.detach();
    EXPECT_EQ(read_peer(e.peer), c.out);
    close_ends(e);
  }
}

// A text leaves in one write at its CR LF; a CR waits only for the byte after
// it, and nothing goes before the text ends or the line is given back.
TEST_F(ByteWireTest, TelnetHoldsOnlyACrAndATextLeavesAtItsCrLf) {
  e = socket_ends();
  ASSERT_TRUE(attach(true));
  send_all(line, "ab\xff\r");
  EXPECT_EQ(read_peer(e.peer), "");
  send_all(line, "\n");
  EXPECT_EQ(read_peer(e.peer), "ab\xff\xff\r\n");
  EXPECT_EQ(line.writes, 1);
  send_all(line, "c\r");
  line.detach();
  EXPECT_EQ(read_peer(e.peer), std::string("c\r\0", 3));
  EXPECT_EQ(line.writes, 2);
}

// One write per text, however many texts, on either kind of line; the last
// text without its CR LF goes out when the line is given back.
TEST_F(ByteWireTest, EachTextIsOneWrite) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    e = k.make();
    ASSERT_TRUE(attach(false));
    std::string texts;
    for (int i = 0; i < 20; ++i) texts += "a text of the notice\r\n";
    send_all(line, texts);
    EXPECT_EQ(read_peer(e.peer), texts);
    EXPECT_EQ(line.writes, 20);
    send_all(line, "\r\r\n\n");  // CR LF ends a text once; a lone CR or LF does not
    EXPECT_EQ(line.writes, 21);
    send_all(line, "unended");
    line.detach();
    EXPECT_EQ(read_peer(e.peer), "\r\r\n\nunended");
    EXPECT_EQ(line.writes, 22);
    close_ends(e);
  }
}

// A text longer than the buffer goes out as the buffer fills, and telnet's
// pairs come out whole wherever a write ends: an escape or a held CR that
// meets the end of the buffer.
struct LongCase {
  const char* what;
  int before;  // plain bytes before the tail
  std::string tail, tail_out;
};
const LongCase kLong[] = {
    {"0FFh at the buffer's end", ByteWire::kGatherSize - 5, "\xff\xff\xff", "\xff\xff\xff\xff\xff\xff"},
    {"0FFh past the buffer's end", ByteWire::kGatherSize - 3, "\xff\xff", "\xff\xff\xff\xff"},
    {"CR at the buffer's end, LF after", ByteWire::kGatherSize - 3, "\r\n", "\r\n"},
    {"CR at the buffer's end, a byte after", ByteWire::kGatherSize - 3, "\rz", std::string("\r\0z", 3)},
    {"CR LF across two buffers", 2 * ByteWire::kGatherSize - 9, "\xff\r\n", "\xff\xff\r\n"},
};

TEST_F(ByteWireTest, TelnetEscapingIsExactAcrossWrites) {
  for (const LongCase& c : kLong) {
    SCOPED_TRACE(c.what);
    e = socket_ends();
    ASSERT_TRUE(attach(true));
    send_all(line, std::string(static_cast<size_t>(c.before), 'a') + c.tail);
    line.detach();
    EXPECT_EQ(read_peer(e.peer), std::string(static_cast<size_t>(c.before), 'a') + c.tail_out);
    EXPECT_GE(line.writes, 2);
    close_ends(e);
  }
}

// What the caller types stays on the line for the game.
TEST_F(ByteWireTest, TypedBytesAreLeftUnread) {
  e = socket_ends();
  ASSERT_TRUE(attach(false));
  ASSERT_EQ(write(e.peer, "typed", 5), 5);
  uint8_t byte;
  EXPECT_FALSE(line.receive(&byte));
  line.detach();
  char got[8] = {};
  EXPECT_EQ(read(e.line, got, sizeof got), 5);
  EXPECT_STREQ(got, "typed");
}

// A peer that stops reading holds the line (the UART's transmitter stays
// busy), even on a blocking descriptor, and nothing blocks.
TEST_F(ByteWireTest, APeerThatStopsReadingHoldsTheLineWithoutBlocking) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    e = k.make();
    ASSERT_EQ(fcntl(e.line, F_GETFL) & O_NONBLOCK, 0);
    ASSERT_TRUE(attach(false));
    size_t filled = fill(e);
    ASSERT_GT(filled, 0u);
    size_t held = stall(line);
    EXPECT_GE(held, static_cast<size_t>(ByteWire::kGatherSize) - 4);
    EXPECT_LE(held, static_cast<size_t>(ByteWire::kGatherSize));
    EXPECT_FALSE(line.can_send());
    EXPECT_EQ(line.modem_inputs(), kConnected);
    // The peer reads again: the line takes bytes.
    size_t drained = 0;
    char chunk[65536];
    while (drained < filled) {
      ssize_t n = read(e.peer, chunk, sizeof chunk);
      if (n <= 0) break;
      drained += static_cast<size_t>(n);
    }
    EXPECT_TRUE(line.can_send());
    send_all(line, "y");
    line.detach();
    EXPECT_EQ(read_peer(e.peer), std::string(held, 'x') + "y");
    close_ends(e);
  }
}

// Whether process pid sleeps in the kernel: state S in /proc/pid/stat.
bool sleeps(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t name_end = text.rfind(')');
  return name_end != std::string::npos && text.compare(name_end, 4, ") S ") == 0;
}

// A wait on a stalled line sleeps until the peer reads: no busy loop. A child
// reads the peer only once this process sleeps, so a wait that only looked
// and returned would find the line still full.
TEST_F(ByteWireTest, AWaitSleepsUntilThePeerMakesRoom) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    e = k.make();
    ASSERT_TRUE(attach(false));
    size_t filled = fill(e);
    ASSERT_GT(filled, 0u);
    stall(line);
    ASSERT_FALSE(line.can_send());
    pid_t waiter = getpid();
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
      while (!sleeps(waiter)) {
      }
      char chunk[65536];
      for (size_t drained = 0; drained < filled;) {
        ssize_t n = read(e.peer, chunk, sizeof chunk);
        if (n <= 0) _exit(1);
        drained += static_cast<size_t>(n);
      }
      _exit(0);
    }
    EXPECT_EQ(line.wait(60 * 1000), WaitLook::kTakes);
    EXPECT_TRUE(line.can_send()) << "the wait returned before the peer made room";
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    EXPECT_EQ(status, 0);
    close_ends(e);
  }
}

// A peer that goes, before or during the run: no carrier, and from then on
// every byte is taken at once into nothing.
TEST_F(ByteWireTest, APeerThatGoesDropsTheCarrierAndTheLineTakesEverything) {
  for (const Kind& k : kKinds) {
    for (bool before : {true, false}) {
      SCOPED_TRACE(std::string(k.name) + (before ? ", gone before the attach" : ", gone while stalled"));
      e = k.make();
      if (before) {
        close(e.peer);
        e.peer = -1;
      }
      ASSERT_TRUE(attach(e.socket));
      if (!before) {
        fill(e);
        stall(line);
        EXPECT_FALSE(line.can_send());
        close(e.peer);
        e.peer = -1;
        // A full line learns it at its next try to write.
        EXPECT_TRUE(line.can_send());
      }
      EXPECT_EQ(line.modem_inputs(), kPeerGone);
      for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(line.can_send());
        line.send('x');
      }
      EXPECT_EQ(line.modem_inputs(), kPeerGone);
      line.detach();
      close_ends(e);
    }
  }
}

// A socket that no longer takes data (the peer shut its reading side) says
// so only when written: EPIPE, then the peer counts as gone.
TEST_F(ByteWireTest, ASendRefusedWithEpipeMeansThePeerHasGone) {
  e = socket_ends();
  ASSERT_TRUE(attach(false));
  ASSERT_EQ(shutdown(e.peer, SHUT_RD), 0);
  EXPECT_EQ(line.modem_inputs(), kConnected);
  send_all(line, "ab\r\n");
  EXPECT_TRUE(line.gone);
  EXPECT_EQ(line.modem_inputs(), kPeerGone);
  line.detach();
}

// The descriptor is the BBS's: after the run it is still open, with the same
// status flags, and works both ways.
TEST_F(ByteWireTest, TheDescriptorIsLeftAsItWasHandedOver) {
  for (const Kind& k : kKinds) {
    for (int nonblocking : {0, O_NONBLOCK}) {
      SCOPED_TRACE(std::string(k.name) + (nonblocking ? ", non-blocking" : ", blocking"));
      e = k.make();
      ASSERT_EQ(fcntl(e.line, F_SETFL, fcntl(e.line, F_GETFL) | nonblocking), 0);
      int flags = fcntl(e.line, F_GETFL);
      int fd_flags = fcntl(e.line, F_GETFD);
      ASSERT_TRUE(attach(e.socket));
      send_all(line, "hi\r");
      line.detach();
      EXPECT_EQ(fcntl(e.line, F_GETFL), flags);
      EXPECT_EQ(fcntl(e.line, F_GETFD), fd_flags);
      EXPECT_EQ(write(e.line, "!", 1), 1) << "the line's side was closed or shut down";
      EXPECT_EQ(read_peer(e.peer), e.socket ? std::string("hi\r\0!", 5) : "hi\r!");
      if (e.socket) {
        EXPECT_EQ(write(e.peer, "?", 1), 1);
        char c = 0;
        EXPECT_EQ(read(e.line, &c, 1), 1) << "the line's reading side was shut down";
      }
      close_ends(e);
    }
  }
}

// The byte line through the virtual 8250, as the program sees it.
class ByteLineUart : public ByteWireTest {
 protected:
  static constexpr uint16_t kBase = 0x2F8;
  void SetUp() override {
    ByteWireTest::SetUp();
    e = socket_ends();
    line = ByteWire(e.line, true, false);
    pc::reset(nullptr);
    pc::attach_uart(kBase, 3, &line);
  }
  void TearDown() override {
    pc::shutdown();
    ByteWireTest::TearDown();
  }
  uint16_t divisor() {
    uint8_t lcr = pc::in(kBase + kUartLcr);
    pc::out(kBase + kUartLcr, lcr | kLcrDlab);
    uint16_t d = pc::in(kBase + kUartDll) | pc::in(kBase + kUartDlm) << 8;
    pc::out(kBase + kUartLcr, lcr);
    return d;
  }
};

TEST_F(ByteLineUart, RegistersShowTheLineAndKeepWhatTheProgramWrites) {
  EXPECT_EQ(pc::in(kBase + kUartLcr), 0x03);
  EXPECT_EQ(divisor(), 1);
  EXPECT_EQ(pc::in(kBase + kUartMsr), kConnected);
  EXPECT_EQ(pc::in(kBase + kUartLsr), kLsrThre | kLsrTemt);

  // A divisor and framing of the program's own stay in the model.
  pc::out(kBase + kUartLcr, 0x83);
  pc::out(kBase + kUartDll, 12);
  pc::out(kBase + kUartDlm, 0);
  pc::out(kBase + kUartLcr, 0x1A);
  EXPECT_EQ(pc::in(kBase + kUartLcr), 0x1A);
  EXPECT_EQ(divisor(), 12);

  pc::out(kBase + kUartThr, 'A');
  pc::out(kBase + kUartThr, '\r');
  pc::out(kBase + kUartThr, '\n');
  EXPECT_EQ(read_peer(e.peer), "A\r\n");
  uint8_t typed = 'x';
  ASSERT_EQ(write(e.peer, &typed, 1), 1);
  pc::out(kBase + kUartIer, kIerReceived);
  EXPECT_EQ(pc::in(kBase + kUartLsr) & kLsrDataReady, 0) << "data ready never shows";
}

TEST_F(ByteLineUart, AStalledPeerHoldsTheTransmitterAndOneThatGoesFreesIt) {
  fill(e);
  // The buffer takes bytes while it has room; then the transmitter is busy.
  int taken = 0;
  while (taken < 2 * ByteWire::kGatherSize && (pc::in(kBase + kUartLsr) & kLsrThre)) {
    pc::out(kBase + kUartThr, 'A');
    taken++;
  }
  EXPECT_GE(taken, ByteWire::kGatherSize - 4);
  EXPECT_EQ(pc::in(kBase + kUartLsr) & (kLsrThre | kLsrTemt), 0);
  EXPECT_EQ(pc::in(kBase + kUartMsr), kConnected);
  close(e.peer);
  e.peer = -1;
  EXPECT_EQ(pc::in(kBase + kUartLsr), kLsrThre | kLsrTemt);
  EXPECT_EQ(pc::in(kBase + kUartMsr), kPeerGone | kMsrDdcd);
  EXPECT_EQ(pc::in(kBase + kUartMsr), kPeerGone);
}

}  // namespace
