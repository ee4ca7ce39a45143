// The caller's serial line on the virtual PC: fake UARTs whose lines record
// what was sent and how DTR and RTS moved, and a tick clock that moves one
// tick at every read. Last, the line on a real byte line (a socket of the
// test's), where the clock also plays the peer.
#include "limiter/serial.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "limiter/torvanek.h"
#include "platform/dos/memory.h"
#include "platform/dos/process.h"
#include "platform/host/byte_wire.h"
#include "platform/host/tty_bridge.h"
#include "platform/pc/ibm_pc.h"
#include "platform/pc/pc.h"
#include "shared/errors.h"
#include "shared/frame.h"
#include "testing/caller_lines.h"
#include "testing/child.h"
#include "testing/console_capture.h"
#include "testing/fake_wire.h"
#include "testing/texts.h"
#include "testing/tmpdir.h"
#include "testing/write_seams.h"

using namespace ibm_pc;

namespace {

constexpr uint8_t kIrq3Vector = kFirstIrqVector + 3, kIrq4Vector = kFirstIrqVector + 4;

void other_isr() {}

int probe_calls = 0;
void probe_isr() {
  probe_calls++;
  pc::in(kCom2Base + kUartRbr);
  pc::out(kPicCommand, kPicEndOfInterrupt);
}

// Whether the interrupt flag is on: a byte typed on a port of the test's own
// (COM2's address, IRQ3) reaches its interrupt routine only then.
bool interrupts_enabled(FakeWire& probe) {
  pc::attach_uart(kCom2Base, kCom2Irq, &probe);
  pc::set_vector(kFirstIrqVector + kCom2Irq, probe_isr);
  pc::out(kPicMask, pc::in(kPicMask) & ~(1 << kCom2Irq));
  pc::out(kCom2Base + kUartMcr, kMcrDtr | kMcrRts | kMcrOut2);
  pc::out(kCom2Base + kUartIer, kIerReceived);
  probe.typed.push_back('x');
  probe_calls = 0;
  for (int i = 0; i < 4; i++) pc::ticks();
  return probe_calls > 0;
}

// What the serial code may change on a port, and must give back.
struct Machine {
  uint8_t ier, lcr, mcr;
  uint16_t divisor;
  uint8_t pic_mask;
  pc::Isr irq3_vector, irq4_vector;
  bool operator==(const Machine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Machine& m) {
  char text[96];
  std::snprintf(text, sizeof text, "IER %02X LCR %02X MCR %02X divisor %u mask %02X vectors %s %s", m.ier, m.lcr, m.mcr,
                m.divisor, m.pic_mask, m.irq3_vector ? "set" : "null", m.irq4_vector ? "set" : "null");
  return out << text;
}

Machine machine(uint16_t base) {
  uint8_t lcr = pc::in(base + kUartLcr);
  pc::out(base + kUartLcr, lcr | kLcrDlab);
  uint16_t divisor = pc::in(base + kUartDll) | pc::in(base + kUartDlm) << 8;
  pc::out(base + kUartLcr, lcr);
  return {pc::in(base + kUartIer), lcr, pc::in(base + kUartMcr), divisor, pc::in(kPicMask), pc::vector(kIrq3Vector),
          pc::vector(kIrq4Vector)};
}

// RTS as the UART drives it now.
bool rts_on(const FakeWire& line) { return line.pins.empty() ? (line.start.mcr & kMcrRts) != 0 : line.pins.back().rts; }

bool dtr_never_fell(const FakeWire& line) {
  for (const FakeWire::Pins& pins : line.pins)
    if (!pins.dtr) return false;
  return true;
}

// A line that takes only so many bytes, then stalls until told otherwise.
struct StallingLine : FakeWire {
  size_t takes = 0;
  bool can_send() override { return sent.size() < takes && FakeWire::can_send(); }
};

// A line that frees up after some ticks: a wait under the limit still sends.
struct SlowLine : FakeWire {
  const FakeClock* clock = nullptr;
  uint32_t ready_at = 0;
  bool can_send() override { return clock->now >= ready_at && FakeWire::can_send(); }
};

class SerialLine : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeWire lines[kComCount];
  StallingLine stalling;
  SlowLine slow;
  ConsoleCapture console;

  void SetUp() override {
    frame_start(0, nullptr, 49152);
    dos::memory_init();
    reset_pc(&clock);
  }
  void TearDown() override {
    serial_close();
    dos::memory_init();
  }

  // COMn in the BIOS table with a UART at its usual address.
  FakeWire& com(int n, uint16_t divisor = 12) {
    FakeWire& line = lines[n - kFirstCom];
    line.start.divisor = divisor;
    wire_com(n, &line);
    return line;
  }
  // Bytes the caller typed reach the port at the program's tick reads.
  void type(FakeWire& line, int n) {
    for (int i = 0; i < n; i++) line.typed.push_back(static_cast<uint8_t>('a' + i % 26));
    for (int i = 0; i < 4 * n + 16; i++) pc::ticks();
  }
  // COM1 open on a line that takes two bytes and then stalls.
  void open_stalled_line() {
    stalling.takes = 2;
    pc::set_com_word(1, kCom1Base);
    pc::attach_uart(kCom1Base, kCom1Irq, &stalling);
    serial_open(1);
    ASSERT_TRUE(serial_is_open());
  }
};

struct RateCase {
  uint16_t divisor;
  bool handshake;
};
void PrintTo(const RateCase& c, std::ostream* out) { *out << "divisor " << c.divisor; }

class Rate : public SerialLine, public ::testing::WithParamInterface<RateCase> {};

// Above 2400 the line is opened with the RTS/CTS handshake: CTS off holds
// the text back; without the handshake CTS does not matter.
TEST_P(Rate, OpensAtTheRateFoundWithItsHandshake) {
  const RateCase& c = GetParam();
  FakeWire& line = com(2, c.divisor);
  serial_open(2);
  ASSERT_TRUE(serial_is_open());
  Machine open = machine(kCom2Base);
  EXPECT_EQ(open.divisor, c.divisor);
  EXPECT_EQ(open.lcr, 0x03);
  EXPECT_EQ(open.mcr & 0x0B, 0x0B);
  EXPECT_EQ(open.ier, 0x01);

  line.inputs = kMsrDcd | kMsrDsr;
  caller_output("AB");
  EXPECT_EQ(line.sent, c.handshake ? "" : "AB\r\n");
  line.inputs |= kMsrCts;
  caller_output("CD");
  EXPECT_EQ(line.sent, c.handshake ? "CD\r\n" : "AB\r\nCD\r\n");
  EXPECT_EQ(console.text(), "AB\r\nCD\r\n");
}

INSTANTIATE_TEST_SUITE_P(Divisors, Rate,
                         ::testing::Values(RateCase{6, true}, RateCase{48, false}, RateCase{49, false},
                                           RateCase{1, true}, RateCase{384, false}));

// Port numbers that name no COM port: not one UART is touched.
class NoPort : public SerialLine, public ::testing::WithParamInterface<int16_t> {};

TEST_P(NoPort, TouchesNoPortAndPrintsOnTheConsoleOnly) {
  for (int n = kFirstCom; n <= kLastCom; n++) com(n);
  serial_open(GetParam());
  EXPECT_FALSE(serial_is_open());
  caller_output("Hello");
  serial_close();
  for (const FakeWire& line : lines) EXPECT_EQ(line.attaches, 0);
  EXPECT_EQ(pc::in(kPicMask), 0xB8);
  EXPECT_EQ(console.text(), "Hello\r\n");
}

INSTANTIATE_TEST_SUITE_P(Numbers, NoPort, ::testing::Values(0, 5, -1, 32767, -32768));

// COM1 and COM2 have no address of their own when the BIOS table holds 0.
class NoBase : public SerialLine, public ::testing::WithParamInterface<int> {};

TEST_P(NoBase, TouchesNoOtherAddress) {
  for (int n = kFirstCom; n <= kLastCom; n++) com(n);
  FakeWire at_zero;  // the word itself taken as an address
  pc::attach_uart(0, 4, &at_zero);
  pc::set_com_word(GetParam(), 0);
  serial_open(static_cast<int16_t>(GetParam()));
  EXPECT_FALSE(serial_is_open());
  for (const FakeWire& line : lines) EXPECT_EQ(line.attaches, 0);
  EXPECT_EQ(at_zero.attaches, 0);
  pc::reset(&clock);
}

INSTANTIATE_TEST_SUITE_P(Ports, NoBase, ::testing::Values(1, 2));

struct WiringCase {
  int com;
  uint16_t word;  // in the BIOS table
  uint16_t base;  // where the UART is
  int irq;
};
void PrintTo(const WiringCase& c, std::ostream* out) { *out << "COM" << c.com << " at " << std::hex << c.base; }

class Wiring : public SerialLine, public ::testing::WithParamInterface<WiringCase> {};

// The port is found where the BIOS table (or the COM3/COM4 default) says, its
// interrupt is hooked and unmasked while open, and all goes back at the close.
TEST_P(Wiring, HooksThePortsInterruptAndGivesItBack) {
  const WiringCase& c = GetParam();
  FakeWire& line = lines[0];
  pc::set_com_word(c.com, c.word);
  pc::attach_uart(c.base, c.irq, &line);
  Machine before = machine(c.base);
  serial_open(static_cast<int16_t>(c.com));
  ASSERT_TRUE(serial_is_open());

  Machine open = machine(c.base);
  EXPECT_EQ(open.pic_mask, 0xB8 & ~(1 << c.irq));
  EXPECT_NE(c.irq == 3 ? open.irq3_vector : open.irq4_vector, nullptr);
  EXPECT_EQ(c.irq == 3 ? open.irq4_vector : open.irq3_vector, nullptr);
  caller_output("X");
  EXPECT_EQ(line.sent, "X\r\n");
  type(line, 70);
  EXPECT_FALSE(rts_on(line)) << "typed bytes reach the interrupt routine";

  serial_close();
  EXPECT_FALSE(serial_is_open());
  EXPECT_EQ(machine(c.base), before);
  EXPECT_TRUE(dtr_never_fell(line));
}

INSTANTIATE_TEST_SUITE_P(Ports, Wiring,
                         ::testing::Values(WiringCase{1, kCom1Base, kCom1Base, 4},
                                           WiringCase{2, kCom2Base, kCom2Base, 3}, WiringCase{3, 0, kCom3Base, 4},
                                           WiringCase{4, 0, kCom4Base, 3}, WiringCase{3, kCom3Base, kCom3Base, 4},
                                           WiringCase{1, kCom2Base, kCom2Base, 3}));

struct BeforeCase {
  const char* what;
  WireSettings start;
  bool unmasked;  // IRQ4 already unmasked, with a routine of its own
};
void PrintTo(const BeforeCase& c, std::ostream* out) { *out << c.what; }

class GivenBack : public SerialLine, public ::testing::WithParamInterface<BeforeCase> {};

// Whatever the BBS left (framing, RTS off, a divisor that 115200 / rate does
// not give back, an interrupt line in use), the close restores it, and a
// second close changes nothing.
TEST_P(GivenBack, RestoresEveryRegisterTheMaskAndTheVector) {
  const BeforeCase& c = GetParam();
  FakeWire& line = com(1);
  line.start = c.start;
  if (c.unmasked) {
    pc::set_vector(kIrq4Vector, other_isr);
    pc::out(kPicMask, 0xB8 & ~0x10);
  }
  Machine before = machine(kCom1Base);
  serial_open(1);
  ASSERT_TRUE(serial_is_open()) << c.what;
  Machine open = machine(kCom1Base);
  EXPECT_EQ(open.mcr & 0x0B, 0x0B) << c.what;
  EXPECT_EQ(open.lcr, 0x03) << c.what;
  EXPECT_EQ(open.pic_mask & 0x10, 0) << c.what;

  serial_close();
  EXPECT_EQ(machine(kCom1Base), before) << c.what;
  size_t moves = line.pins.size();
  serial_close();
  EXPECT_EQ(machine(kCom1Base), before) << c.what;
  EXPECT_EQ(line.pins.size(), moves) << c.what;
  EXPECT_TRUE(dtr_never_fell(line)) << c.what;
  EXPECT_EQ(rts_on(line), (c.start.mcr & kMcrRts) != 0) << c.what;
  EXPECT_TRUE(interrupts_enabled(lines[1])) << c.what;
}

INSTANTIATE_TEST_SUITE_P(States, GivenBack,
                         ::testing::Values(BeforeCase{"7E1, RTS off", {12, 0x1A, 0x09}, false},
                                           BeforeCase{"RTS on, IRQ in use", {12, 0x03, 0x0B}, true},
                                           BeforeCase{"divisor 1000, 2 stop bits", {1000, 0x07, 0x0B}, false}));

TEST_F(SerialLine, TheEndOfTheRunClosesALineLeftOpen) {
  FakeWire& line = com(1);
  Machine before = machine(kCom1Base);
  serial_open(1);
  ASSERT_TRUE(serial_is_open());
  EXPECT_EQ(frame_end(0), 0);
  EXPECT_FALSE(serial_is_open());
  EXPECT_EQ(machine(kCom1Base), before);
  EXPECT_TRUE(dtr_never_fell(line));
}

TEST_F(SerialLine, CarrierOffClosesAtOnceAndSendsNothing) {
  FakeWire& line = com(1);
  line.start = {12, 0x1A, 0x09};
  line.inputs = kMsrCts | kMsrDsr;
  Machine before = machine(kCom1Base);
  serial_open(1);
  EXPECT_FALSE(serial_is_open());
  caller_output("Hello");
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(console.text(), "Hello\r\n");
  EXPECT_EQ(machine(kCom1Base), before);
  bool raised_rts = false;
  for (const FakeWire::Pins& pins : line.pins) raised_rts |= pins.rts;
  EXPECT_TRUE(raised_rts) << "the port was opened before the carrier test";
  EXPECT_TRUE(dtr_never_fell(line));
}

struct RefusedCase {
  const char* what;
  void (*arrange)(FakeWire& line, uint16_t base);
  bool uart = true;  // false: the BIOS table names an address where no UART is
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.what; }

class Refused : public SerialLine, public ::testing::WithParamInterface<RefusedCase> {};

// A port that does not answer, or may not be used, is left as it was and all
// output goes to the console only.
TEST_P(Refused, LeavesThePortAsItWasAndUsesTheConsoleOnly) {
  const RefusedCase& c = GetParam();
  FakeWire& line = lines[0];
  if (c.uart)
    com(1);
  else
    pc::set_com_word(1, kCom1Base);
  c.arrange(line, kCom1Base);
  Machine before = line.opens ? machine(kCom1Base) : Machine{};
  size_t moves = line.pins.size(), formats = line.formats.size();
  serial_open(1);
  EXPECT_FALSE(serial_is_open()) << c.what;
  caller_output("Hello");
  serial_close();
  EXPECT_EQ(line.sent, "") << c.what;
  EXPECT_EQ(console.text(), "Hello\r\n") << c.what;
  EXPECT_EQ(line.pins.size(), moves) << c.what;
  EXPECT_EQ(line.formats.size(), formats) << c.what;
  if (line.opens) {
    EXPECT_EQ(machine(kCom1Base), before) << c.what;
  }
  EXPECT_EQ(pc::in(kPicMask), 0xB8) << c.what;
  EXPECT_EQ(pc::vector(kIrq4Vector), nullptr) << c.what;
  EXPECT_TRUE(interrupts_enabled(lines[1])) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Ports, Refused,
    ::testing::Values(RefusedCase{"DLAB already set", [](FakeWire&, uint16_t base) { pc::out(base + kUartLcr, 0x83); }},
                      RefusedCase{"the line cannot be had", [](FakeWire& line, uint16_t) { line.opens = false; }},
                      RefusedCase{"divisor 0", [](FakeWire& line, uint16_t) { line.start.divisor = 0; }},
                      RefusedCase{"no memory for the receive buffer", [](FakeWire&, uint16_t) { dos::memory_init(0); }},
                      RefusedCase{"no UART at the address", [](FakeWire&, uint16_t) {}, false}));

TEST_F(SerialLine, LeavesTheErrorNumberAlone) {
  com(1);
  set_error_number(53);
  serial_open(1);
  ASSERT_TRUE(serial_is_open());
  caller_output("Hello");
  serial_close();
  dos::memory_init(0);
  serial_open(1);
  EXPECT_EQ(error_number(), 53);
}

TEST_F(SerialLine, AStalledLineDropsTheRestOfTheTextAfter90Ticks) {
  StallingLine& line = stalling;
  ASSERT_NO_FATAL_FAILURE(open_stalled_line());
  uint32_t start = clock.now;
  caller_output("HELLO");
  uint32_t waited = clock.now - start;
  EXPECT_EQ(line.sent, "HE");
  EXPECT_GE(waited, 90u);
  EXPECT_LT(waited, 2 * 90u) << "only one byte waits; the rest is dropped";

  line.takes = 100;
  caller_output("NEXT");
  EXPECT_EQ(line.sent, "HENEXT\r\n");
  EXPECT_EQ(console.text(), "HELLO\r\nNEXT\r\n");
}

// After a text met its limit, the texts after it are dropped at once while
// the line stays stalled; a line that takes a byte again gets its limits back.
TEST_F(SerialLine, AStalledLineHoldsTheRunOnceAndOneThatMovesGetsItsLimitsBack) {
  StallingLine& line = stalling;
  ASSERT_NO_FATAL_FAILURE(open_stalled_line());
  uint32_t start = clock.now;
  for (int i = 0; i < 480; ++i) caller_output("a line of the notice");
  uint32_t waited = clock.now - start;
  EXPECT_GE(waited, 90u);
  EXPECT_LT(waited, 2 * 90u) << "one limit for the whole notice";
  EXPECT_EQ(line.sent, "a ");

  line.takes = 8;  // the line moves again, and stalls again
  start = clock.now;
  caller_output("NEXT");
  EXPECT_EQ(line.sent, "a NEXT\r\n");
  caller_output("LAST");
  waited = clock.now - start;
  EXPECT_GE(waited, 90u) << "the normal limit, waited out";
  EXPECT_LT(waited, 2 * 90u);
  EXPECT_EQ(line.sent, "a NEXT\r\n");
}

// The limit is 90 ticks to the tick: a line free again by the 90th tick of the
// wait takes the byte and the rest of the text after it, one that stays busy
// longer loses the whole rest of the text.
TEST_F(SerialLine, TheLimitIsNinetyTicks) {
  SlowLine& line = slow;
  line.clock = &clock;
  pc::set_com_word(1, kCom1Base);
  pc::attach_uart(kCom1Base, kCom1Irq, &line);
  serial_open(1);
  ASSERT_TRUE(serial_is_open());
  struct {
    uint32_t busy_for;
    const char* text;
    const char* sent;
  } cases[] = {{80, "Slow\r\n", "Slow\r\n"}, {89, "A", "A"}, {90, "AB", "AB"}, {91, "AB", ""}, {120, "A", ""}};
  for (const auto& c : cases) {
    line.sent.clear();
    clock.step = 0;
    uint32_t start = clock.now;  // the tick of the first byte's first wait
    line.ready_at = start + c.busy_for;
    clock.step = 1;
    serial_send(c.text);
    EXPECT_EQ(line.sent, c.sent) << c.busy_for;
  }
}

// A wire that raises SIGHUP, the BBS hanging up, at its n-th look at the
// modem's inputs. The UART looks at them at every port access, so the signal
// arrives in the middle of whatever the serial code is doing there.
struct HangingUpWire : FakeWire {
  int looks = 0;
  int hang_up_at = 0;  // 0: never
  uint8_t modem_inputs() override {
    if (++looks == hang_up_at) kill(getpid(), SIGHUP);
    return FakeWire::modem_inputs();
  }
};

HangingUpWire hanging_up;
FakeClock open_clock;
int report_fd = -1;

// What the end of a run must give back: the port's registers, the 8259 mask,
// the vectors, and DTR and RTS on the wire.
std::string port_state() {
  std::ostringstream out;
  out << machine(kCom1Base) << ", RTS " << (rts_on(hanging_up) ? "on" : "off")
      << (dtr_never_fell(hanging_up) ? "" : ", DTR fell");
  return out.str();
}

// COM1 as a BBS may leave it: 7E1 at a divisor that 115200 / rate does not
// give back, RTS off, IRQ4 masked with no vector. Returns its state; the
// looks start counting after it.
std::string set_up_com1(int hang_up_at) {
  frame_start(0, nullptr, 49152);
  dos::memory_init();
  pc::reset(&open_clock);
  hanging_up = HangingUpWire{};
  hanging_up.start = {1000, 0x1A, 0x09};
  pc::set_com_word(1, kCom1Base);
  pc::attach_uart(kCom1Base, kCom1Irq, &hanging_up);
  std::string before = port_state();
  hanging_up.looks = 0;
  hanging_up.hang_up_at = hang_up_at;
  return before;
}

// What the wire itself was told: a speed or framing, DTR or RTS.
std::string wire_heard() {
  return std::to_string(hanging_up.formats.size()) + " formats, " + std::to_string(hanging_up.pins.size()) + " pins";
}

// The host's end in the child, after the clean-up handlers: what they left.
void report_after_clean_up() { put_report(report_fd, port_state() + "\n" + wire_heard()); }

struct SignalledRun {
  int status = 0;
  std::string before, after, heard;
};

// serial_open(1) in a child that the signal strikes at look n of the open.
SignalledRun open_hung_up_at(int n) {
  ChildEnd child = run_in_child([n](int report) {
    report_fd = report;
    signal(SIGHUP, SIG_DFL);
    process::init();
    put_report(report_fd, set_up_com1(n) + "\n");
    process::set_host_release(report_after_clean_up);
    serial_open(1);
    process::safe_point();  // a signal at the open's last look is acted on here
    _exit(3);
  });
  SignalledRun run;
  run.status = child.status;
  std::istringstream lines(child.report);
  std::getline(lines, run.before);
  std::getline(lines, run.after);
  std::getline(lines, run.heard);
  return run;
}

// The BBS hangs up while the port is being opened: the run ends by the signal
// wherever it strikes, and the port is as it was: while the rate is read the
// signal waits until the probe has put DLAB back (the wire hears nothing of
// it), and from then on the clean-up gives back what the open changed.
TEST_F(SerialLine, ASignalDuringTheOpenStillGivesThePortBack) {
  // The looks of reading the rate alone (no receive buffer: the open stops
  // there), and of the whole open.
  set_up_com1(0);
  dos::memory_init(0);
  serial_open(1);
  ASSERT_FALSE(serial_is_open());
  const int rate_read = hanging_up.looks;
  std::string before = set_up_com1(0);
  serial_open(1);
  ASSERT_TRUE(serial_is_open());
  const int opened = hanging_up.looks;
  ASSERT_NE(port_state(), before) << "the open changes what the close must give back";
  serial_close();
  ASSERT_LT(rate_read, opened);

  for (int n = 1; n <= opened; n++) {
    SCOPED_TRACE("SIGHUP at look " + std::to_string(n) + " of " + std::to_string(opened) + ", the rate read by " +
                 std::to_string(rate_read));
    SignalledRun run = open_hung_up_at(n);
    ASSERT_TRUE(WIFSIGNALED(run.status)) << "exit status " << WEXITSTATUS(run.status);
    EXPECT_EQ(WTERMSIG(run.status), SIGHUP);
    EXPECT_EQ(run.before, before);
    EXPECT_EQ(run.after, before);
    if (n <= rate_read) {
      EXPECT_EQ(run.heard, "0 formats, 0 pins");
    }
  }
}

struct TypedCase {
  uint16_t divisor;
  int first, second;  // bytes typed in two bursts
  bool rts;           // RTS at the end
};
void PrintTo(const TypedCase& c, std::ostream* out) {
  *out << "divisor " << c.divisor << ", " << c.first << " + " << c.second << " bytes";
}

class Typed : public SerialLine, public ::testing::WithParamInterface<TypedCase> {};

// Under the handshake, more than 64 bytes held turn RTS off; DTR stays on.
TEST_P(Typed, TurnsRtsOffWhenTheBufferFillsUnderTheHandshake) {
  const TypedCase& c = GetParam();
  FakeWire& line = com(1, c.divisor);
  serial_open(1);
  ASSERT_TRUE(serial_is_open());
  type(line, c.first);
  type(line, c.second);
  EXPECT_TRUE(line.typed.empty());
  EXPECT_EQ(rts_on(line), c.rts);
  EXPECT_TRUE(dtr_never_fell(line));
  caller_output("still sending");
  EXPECT_EQ(line.sent, "still sending\r\n");
}

INSTANTIATE_TEST_SUITE_P(Bursts, Typed,
                         ::testing::Values(TypedCase{6, 40, 24, true}, TypedCase{6, 40, 25, false},
                                           TypedCase{6, 100, 200, false}, TypedCase{48, 100, 100, true}));

// A tick clock that moves one tick at every read and, at given ticks, acts as
// the caller at the far end of a socket: stops reading, reads again, or hangs up.
struct PeerClock : pc::Clock {
  uint32_t now = 0;
  int line_fd = -1, peer_fd = -1;
  std::string got;  // what the peer read, filler left out
  uint32_t hang_up_at = UINT32_MAX;
  // When set: the caller stops reading as soon as this line holds a CR, and
  // reads again 100 ticks later.
  const ByteWire* stop_after_cr = nullptr;
  int phase = 0;
  uint32_t stopped_at = 0;

  uint32_t ticks() override {
    if (now == hang_up_at && peer_fd >= 0) {
      close(peer_fd);
      peer_fd = -1;
    }
    if (stop_after_cr != nullptr && phase == 0 && stop_after_cr->held_cr) {
      stop_reading();
      phase = 1;
      stopped_at = now;
    } else if (phase == 1 && now > stopped_at + 100) {
      read_all();
      phase = 2;
    }
    return now++;
  }
  // The line's side takes nothing more: what the test puts there is filler.
  void stop_reading() {
    char filler[4096];
    std::fill(std::begin(filler), std::end(filler), '#');
    for (;;) {
      pollfd p = {line_fd, POLLOUT, 0};
      if (poll(&p, 1, 0) != 1) break;
      if (send(line_fd, filler, sizeof filler, MSG_DONTWAIT) <= 0) break;
    }
  }
  void read_all() {
    char chunk[65536];
    pollfd p = {peer_fd, POLLIN, 0};
    while (peer_fd >= 0 && poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
      ssize_t n = read(peer_fd, chunk, sizeof chunk);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i)
        if (chunk[i] != '#') got.push_back(chunk[i]);
    }
  }
};

// 480 texts of a long ANSI notice through caller output on a line that has
// stopped taking bytes: one text waits out the limit, and nearly every text
// after it is dropped at once. now: the test clock's tick. What the console
// was shown.
std::string expect_one_limit_for_a_long_notice(const uint32_t& now) {
  int waited_out = 0, dropped_at_once = 0;
  std::string shown;
  for (int i = 0; i < 480; ++i) {
    std::string text = "line " + std::to_string(i) + " of a long ANSI notice, \x1b[1;33mcoloured\x1b[0m";
    shown += text + "\r\n";
    uint32_t start = now;
    caller_output(text);
    uint32_t spent = now - start;
    if (spent >= 90u) waited_out++;
    if (waited_out > 0 && spent == 0) dropped_at_once++;
    EXPECT_LT(spent, 2 * 90u);
  }
  EXPECT_EQ(waited_out, 1);
  EXPECT_GT(dropped_at_once, 400);
  return shown;
}

class SerialByteLine : public ::testing::Test {
 protected:
  static constexpr uint16_t kCom2 = 0x2F8;
  PeerClock clock;
  ByteWire line;
  ConsoleCapture console;

  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    clock.line_fd = pair[0];
    clock.peer_fd = pair[1];
    frame_start(0, nullptr, 49152);
    dos::memory_init();
    pc::reset(&clock);
  }
  void TearDown() override {
    serial_close();
    pc::shutdown();
    dos::memory_init();
    close(clock.line_fd);
    if (clock.peer_fd >= 0) close(clock.peer_fd);
  }
  void open_on(bool telnet) {
    line = ByteWire(clock.line_fd, true, telnet);
    pc::set_com_word(2, kCom2);
    pc::attach_uart(kCom2, 3, &line);
    serial_open(2);
  }
};

TEST_F(SerialByteLine, OpensAt115200AndSendsTheBytesAsTheyAre) {
  open_on(false);
  ASSERT_TRUE(serial_is_open());
  caller_output("Hello \xff");
  serial_close();
  clock.read_all();
  EXPECT_EQ(clock.got, "Hello \xff\r\n");
}

// A peer that stops reading during a long notice: the line gathers until its
// buffer is full, then one text meets the limit, and every text after it is
// dropped at once. The peer reads again: the next text goes out whole.
TEST_F(SerialByteLine, APeerThatStopsReadingHoldsTheRunForOneLimit) {
  open_on(false);
  ASSERT_TRUE(serial_is_open());
  clock.stop_reading();
  const std::string shown = expect_one_limit_for_a_long_notice(clock.now);
  clock.read_all();  // the peer takes the filler: the line can move again
  caller_output("again");
  serial_close();
  clock.read_all();
  // What the buffer held when the line stalled, then the text that found it moving.
  const std::string again = "again\r\n";
  ASSERT_GE(clock.got.size(), ByteWire::kGatherSize - 4 + again.size());
  size_t held = clock.got.size() - again.size();
  EXPECT_EQ(clock.got, shown.substr(0, held) + again);
  EXPECT_EQ(console.text(), shown + "again\r\n");
}

// A peer that hangs up while the line stalls: the text being sent, and all
// the texts after it, go at once into nothing.
TEST_F(SerialByteLine, APeerThatHangsUpWhileTheLineStallsEndsAllWaiting) {
  open_on(false);
  ASSERT_TRUE(serial_is_open());
  clock.stop_reading();
  clock.hang_up_at = clock.now + 20;
  // Every byte costs one tick read; a text that waited out the limit would cost 90 more.
  const std::string outputs[] = {
      "the first text waits until the hang-up", "", texts::kFallbackLine, "", "more lines", "and more"};
  for (const std::string& text : outputs) {
    SCOPED_TRACE(text);
    uint32_t start = clock.now;
    caller_output(text);
    EXPECT_LT(clock.now - start, 90u) << "the text waited for a peer that had gone";
  }
  EXPECT_TRUE(serial_is_open()) << "the carrier is tested only at the open";
}

// A peer gone before the open shows no carrier: the port is closed again at once.
TEST_F(SerialByteLine, APeerGoneBeforeTheOpenLeavesTheConsoleOnly) {
  close(clock.peer_fd);
  clock.peer_fd = -1;
  open_on(false);
  EXPECT_FALSE(serial_is_open());
  caller_output("Hello");
  EXPECT_EQ(console.text(), "Hello\r\n");
}

// Each text leaves in one write, telnet pairs and all.
TEST_F(SerialByteLine, EachTextIsOneWrite) {
  WriteCount count;
  open_on(true);
  ASSERT_TRUE(serial_is_open());
  caller_output(
      "\xff"
      "A");
  caller_output("");
  caller_output("B");
  EXPECT_EQ(count.writes_on(clock.line_fd), 3);
  serial_close();
  clock.read_all();
  EXPECT_EQ(clock.got,
            "\xff\xff"
            "A\r\n\r\nB\r\n");
}

// The example refusal over TCP, the whole run in this process on the host's
// clock: the caller gets every byte of it, and each text costs one write of
// the line, counted beneath the line's calls.
TEST(SerialTcpLine, TheExampleRefusalIsOneWriteAText) {
  signal(SIGPIPE, SIG_IGN);
  TempDir dir;
  std::filesystem::copy(EXAMPLES_DIR, dir.path, std::filesystem::copy_options::recursive);
  {
    std::ofstream config(dir.path / "TORVANEK.CFG", std::ios::binary | std::ios::trunc);
    config << "2\r\nNOTICE\r\ngames/one\r\ngames/two\r\ngames/three\r\n";
  }
  std::filesystem::copy_file(dir.path / "callers/regular/SFDOORS.DAT", dir.path / "SFDOORS.DAT");
  int door = -1, caller = -1;
  ASSERT_TRUE(tcp_pair(&door, &caller));

  ByteWire line(door, true, false);
  pc::reset(nullptr);
  pc::set_com_word(2, kCom2Base);
  pc::attach_uart(kCom2Base, kCom2Irq, &line);
  dos::memory_init();
  ConsoleCapture console;
  WriteCount count;
  const char* argv[] = {"torvanek", "1"};
  int status = torvanek_run(2, argv);
  const int writes = count.writes_on(door);
  pc::shutdown();
  pc::reset(nullptr);
  close(door);

  std::string got;
  char chunk[4096];
  for (ssize_t n; (n = read(caller, chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<size_t>(n));
  close(caller);
  const std::string shown = console.text();
  EXPECT_EQ(status, 50);
  EXPECT_EQ(got, shown);
  int texts = 0;
  for (size_t at = 0; (at = shown.find("\r\n", at)) != std::string::npos; at += 2) texts++;
  EXPECT_GT(texts, 5);
  EXPECT_EQ(writes, texts) << "one write a text, where a send per byte made " << shown.size();
}

// The caller's line on a pseudo-terminal through the tty bridge, on the fake
// clock. Where a test needs what a pseudo-terminal has not, modem lines (CTS
// off) and an output queue that moves at the line's speed or stops, it stands
// in for the tty's requests: the queue grows by what is written to the tty
// and loses a byte every drain_every ticks (0: never).
// What waits at the master side of a pseudo-terminal now.
std::string read_available(int master) {
  std::string got;
  char chunk[4096];
  pollfd p = {master, POLLIN, 0};
  while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
    ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  return got;
}

struct TtyStandIn {
  int lines = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;
  int queue = 0;
  int most_queued = 0;
  uint32_t drain_every = 0;
  int tty_fd = -1;  // where the tty's writes go: the others are the console's
};
TtyStandIn stand_in;

struct DrainingClock : FakeClock {
  uint32_t ticks() override {
    if (stand_in.drain_every != 0 && now % stand_in.drain_every == 0 && stand_in.queue > 0) stand_in.queue--;
    return FakeClock::ticks();
  }
};

class SerialTtyLine : public ::testing::Test {
 protected:
  DrainingClock clock;
  TtyBridge tty;
  ConsoleCapture console;
  int master = -1, slave = -1;
  std::string path;

  void SetUp() override {
    termios bbs = bbs_termios();
    ASSERT_EQ(openpty(&master, &slave, nullptr, &bbs, nullptr), 0);
    char name[128];
    ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
    path = name;
    frame_start(0, nullptr, 49152);
    dos::memory_init();
    reset_pc(&clock);
    stand_in = TtyStandIn{};
  }
  void TearDown() override {
    // The pseudo-terminal's own queue, which is empty, for the drain at the end.
    tty_seams = kHostTtySeams;
    process::write_seams = process::kHostWriteSeams;
    serial_close();
    pc::shutdown();
    dos::memory_init();
    close(master);
    close(slave);
  }
  void set_speed(speed_t speed) {
    termios t{};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    cfsetspeed(&t, speed);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
  }
  // A UART's modem lines and output queue, in place of the pseudo-terminal's.
  void stand_in_for_a_uart() {
    tty_seams.modem_lines = [](int, int* lines) {
      *lines = stand_in.lines;
      return 0;
    };
    tty_seams.output_queue = [](int, int* bytes) {
      *bytes = stand_in.queue;
      return 0;
    };
    process::write_seams.write = [](int fd, const void* bytes, unsigned long n) {
      long put = process::kHostWriteSeams.write(fd, bytes, n);
      if (fd != console_fd && put > 0) {
        stand_in.queue += static_cast<int>(put);
        stand_in.most_queued = std::max(stand_in.most_queued, stand_in.queue);
      }
      return put;
    };
    console_fd = console.fd;
  }
  void open_on_com1() {
    tty = TtyBridge(path);
    wire_com(1, &tty);
    serial_open(1);
    ASSERT_TRUE(serial_is_open());
  }
  // What the caller has received so far.
  std::string at_caller() { return read_available(master); }
  static inline int console_fd = -1;
};

// A UART at 2400 bit/s whose output queue moves, slowly: a long text goes out
// whole, however long it takes, paced by the line, which holds no more than
// about a second of it at a time.
TEST_F(SerialTtyLine, ASlowUartWhoseQueueMovesTakesALongTextWhole) {
  set_speed(B2400);
  stand_in_for_a_uart();
  stand_in.drain_every = 2;
  ASSERT_NO_FATAL_FAILURE(open_on_com1());
  const std::string text(1000, 'm');
  uint32_t start = clock.now;
  caller_output(text);
  caller_output("NEXT");
  EXPECT_GE(clock.now - start, 2 * (1000u - TtyBridge::kLeastInFlight)) << "the line did not pace the text";
  EXPECT_LE(stand_in.most_queued, TtyBridge::kLeastInFlight);
  EXPECT_EQ(at_caller(), text + "\r\nNEXT\r\n");
}

// A UART whose queue stops: the first byte the tty does not take waits its 90
// ticks and the rest of the text is dropped; while the queue stays, the next
// text is dropped at once; once it moves again, a text goes out whole.
TEST_F(SerialTtyLine, AUartWhoseQueueStopsMeetsTheLimitAtTheByteItDidNotTake) {
  set_speed(B2400);
  stand_in_for_a_uart();
  ASSERT_NO_FATAL_FAILURE(open_on_com1());
  uint32_t start = clock.now;
  caller_output(std::string(600, 'm'));
  uint32_t waited = clock.now - start;
  EXPECT_GE(waited, 90u);
  EXPECT_LT(waited, 90u + 600u);
  EXPECT_EQ(at_caller(), std::string(TtyBridge::kLeastInFlight, 'm'));
  start = clock.now;
  caller_output("DROPPED");
  EXPECT_LT(clock.now - start, 90u) << "a stalled line held the run a second time";
  stand_in.drain_every = 1;
  stand_in.queue = 0;
  caller_output("NEXT");
  EXPECT_EQ(at_caller(), "NEXT\r\n");
}

// Above 2400 bit/s the handshake holds each byte until CTS is on: with CTS
// off, nothing is gathered, let alone written, and the text meets its limit;
// with CTS on again, a text goes out.
TEST_F(SerialTtyLine, CtsOffHoldsEachByteBeforeItIsGathered) {
  set_speed(B19200);
  stand_in_for_a_uart();
  stand_in.lines &= ~TIOCM_CTS;
  ASSERT_NO_FATAL_FAILURE(open_on_com1());
  WriteCount count;
  uint32_t start = clock.now;
  caller_output("HELLO");
  EXPECT_GE(clock.now - start, 90u);
  serial_close();
  EXPECT_EQ(count.writes_but_on(console.fd), 0);
  EXPECT_EQ(at_caller(), "");
  stand_in.lines |= TIOCM_CTS;
  ASSERT_NO_FATAL_FAILURE(open_on_com1());
  caller_output("AGAIN");
  EXPECT_EQ(at_caller(), "AGAIN\r\n");
}

// A pseudo-terminal whose output stopped during a long notice: the bridge
// gathers until its buffer is full, then one text meets the limit and every
// text after it is dropped at once. Output resumes: the next text goes out.
TEST_F(SerialTtyLine, AStalledPseudoTerminalHoldsTheRunForOneLimit) {
  ASSERT_NO_FATAL_FAILURE(open_on_com1());
  ASSERT_EQ(tcflow(slave, TCOOFF), 0);
  const std::string shown = expect_one_limit_for_a_long_notice(clock.now);
  ASSERT_EQ(tcflow(slave, TCOON), 0);
  caller_output("again");
  serial_close();
  pc::shutdown();
  EXPECT_EQ(at_caller(), shown.substr(0, TtyBridge::kGatherSize) + "again\r\n");
}

// The example refusal on a pseudo-terminal, the whole run in this process on
// the host's clock, on a tty the bridge opens and on one the BBS hands over
// (blocking, as a door's standard descriptors are): the caller gets every
// byte, and each text costs at most one write, counted beneath the bridge's
// calls, where a write per byte made 279.
TEST(SerialPtyLine, TheExampleRefusalIsOneWriteAText) {
  for (bool inherited : {false, true}) {
    SCOPED_TRACE(inherited ? "inherited" : "opened by path");
    TempDir dir;
    std::filesystem::copy(EXAMPLES_DIR, dir.path, std::filesystem::copy_options::recursive);
    {
      std::ofstream config(dir.path / "TORVANEK.CFG", std::ios::binary | std::ios::trunc);
      config << "2\r\nNOTICE\r\ngames/one\r\ngames/two\r\ngames/three\r\n";
    }
    std::filesystem::copy_file(dir.path / "callers/regular/SFDOORS.DAT", dir.path / "SFDOORS.DAT");
    int master = -1, slave = -1;
    termios bbs = bbs_termios();
    ASSERT_EQ(openpty(&master, &slave, nullptr, &bbs, nullptr), 0);
    char name[128];
    ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);

    TtyBridge line = inherited ? TtyBridge::inherited(slave) : TtyBridge(name);
    pc::reset(nullptr);
    pc::set_com_word(2, kCom2Base);
    pc::attach_uart(kCom2Base, kCom2Irq, &line);
    dos::memory_init();
    ConsoleCapture console;
    int status = 0, writes = 0;
    {
      WriteCount count;
      const char* argv[] = {"torvanek", "1"};
      status = torvanek_run(2, argv);
      pc::shutdown();
      writes = count.writes_but_on(console.fd);
    }
    pc::reset(nullptr);
    const std::string got = read_available(master);
    close(master);
    close(slave);
    const std::string shown = console.text();
    EXPECT_EQ(status, 50);
    EXPECT_EQ(got, shown);
    int texts = 0;
    for (size_t at = 0; (at = shown.find("\r\n", at)) != std::string::npos; at += 2) texts++;
    EXPECT_GT(texts, 5);
    EXPECT_LE(writes, texts);
  }
}

}  // namespace
