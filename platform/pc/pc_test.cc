// The virtual PC: the empty bus, the BIOS data area, the 8259, delivery of UART
// interrupts at the program's port accesses and tick reads, the tick counter,
// the end of the machine, and what it says of a COM port the host could not set up.
#include "platform/pc/pc.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/dos/process.h"
#include "platform/pc/ibm_pc.h"
#include "testing/case_name.h"
#include "testing/fake_wire.h"

using namespace ibm_pc;

namespace {

constexpr uint16_t kCom1 = kCom1Base, kCom2 = kCom2Base;
constexpr uint16_t kNothing = 0x80;  // an address with no device behind it
constexpr uint8_t kVectorIrq3 = kFirstIrqVector + 3, kVectorIrq4 = kFirstIrqVector + 4;

// What the interrupt routines saw; routines are plain functions, as on DOS.
std::vector<int> calls;
std::string received;
uint16_t isr_base = kCom1;
FakeWire* other_line = nullptr;  // typed on from inside a routine
bool sti_inside = false;

// Takes one byte and leaves the interrupt in service.
void take_one_3() {
  calls.push_back(3);
  pc::in(kCom2 + kUartRbr);
}
void take_one_4() {
  calls.push_back(4);
  pc::in(kCom1 + kUartRbr);
}
// Leaves its cause pending and its interrupt in service.
void leave_pending_4() { calls.push_back(4); }
// The serial code's receive routine: all waiting bytes, then the end of interrupt.
void drain_4() {
  calls.push_back(4);
  pc::in(isr_base + kUartIir);
  while (pc::in(isr_base + kUartLsr) & kLsrDataReady)
    received.push_back(static_cast<char>(pc::in(isr_base + kUartRbr)));
  pc::out(kPicCommand, kPicEndOfInterrupt);
}
// Makes IRQ3 pending from inside IRQ4's routine and touches a port.
void raise_3_inside_4() {
  calls.push_back(4);
  pc::in(kCom1 + kUartRbr);
  other_line->typed.push_back('z');
  if (sti_inside) pc::enable_interrupts();
  pc::in(kNothing);
  calls.push_back(-4);  // the end of the routine
}

class Pc : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeWire line1, line2;

  void SetUp() override {
    calls.clear();
    received.clear();
    isr_base = kCom1;
    other_line = nullptr;
    sti_inside = false;
    pc::reset(&clock);
  }

  // A UART programmed for the received-data interrupt, with OUT2 on.
  void receive_interrupt(uint16_t base, int irq, FakeWire& line) {
    pc::attach_uart(base, irq, &line);
    pc::out(base + kUartMcr, kMcrDtr | kMcrRts | kMcrOut2);
    pc::out(base + kUartIer, kIerReceived);
  }
  void unmask(int irq) { pc::out(kPicMask, pc::in(kPicMask) & ~(1 << irq)); }
};

TEST_F(Pc, AnEmptyBusReadsFFAndIgnoresWrites) {
  for (uint16_t port : {kCom1, uint16_t(kCom1 + 3), uint16_t(kCom1 + 7), kNothing, uint16_t(0xFFFF)}) {
    pc::out(port, 0x12);
    EXPECT_EQ(pc::in(port), 0xFF) << port;
  }
  pc::attach_uart(kCom1, 4, &line1);
  EXPECT_EQ(pc::in(kCom1 + 8), 0xFF) << "the UART has eight registers";
  EXPECT_EQ(pc::in(kCom1 - 1), 0xFF);
  EXPECT_EQ(line1.attaches, 0);
  EXPECT_NE(pc::in(kCom1 + kUartLcr), 0xFF);
  EXPECT_EQ(line1.attaches, 1);
}

TEST_F(Pc, AUartWhoseLineDoesNotAttachReadsAsAnEmptyBus) {
  line1.opens = false;
  pc::attach_uart(kCom1, 4, &line1);
  for (uint16_t reg = 0; reg < 8; ++reg) {
    pc::out(kCom1 + reg, 0x80);
    EXPECT_EQ(pc::in(kCom1 + reg), 0xFF) << reg;
  }
  EXPECT_EQ(line1.attaches, 1) << "the line is asked once";
  EXPECT_TRUE(line1.formats.empty());
  EXPECT_TRUE(line1.pins.empty());
  EXPECT_EQ(line1.sent, "");
}

TEST_F(Pc, TheComTableHoldsTheWordsSet) {
  const uint16_t bases[] = {kCom1Base, kCom2Base, 0, kCom4Base};
  for (int com = kFirstCom; com <= kLastCom; ++com) pc::set_com_word(com, bases[com - 1]);
  for (int com = kFirstCom; com <= kLastCom; ++com) EXPECT_EQ(pc::bios_word(2 * (com - 1)), bases[com - 1]) << com;
  EXPECT_EQ(pc::bios_word(8), 0);
  EXPECT_EQ(pc::bios_word(kBiosTicks), 0);
  pc::reset(&clock);
  EXPECT_EQ(pc::bios_word(0), 0);
}

TEST_F(Pc, ThePicMaskStartsWithIrq3AndIrq4MaskedAndReadsBack) {
  EXPECT_EQ(pc::in(kPicMask), 0xB8);
  EXPECT_EQ(pc::in(kPicCommand), 0);
  pc::out(kPicMask, 0x5A);
  EXPECT_EQ(pc::in(kPicMask), 0x5A);
  pc::reset(&clock);
  EXPECT_EQ(pc::in(kPicMask), 0xB8);
}

TEST_F(Pc, VectorsStartNullAndHoldWhatIsSet) {
  EXPECT_EQ(pc::vector(kVectorIrq4), nullptr);
  pc::set_vector(kVectorIrq4, drain_4);
  EXPECT_EQ(pc::vector(kVectorIrq4), drain_4);
  EXPECT_EQ(pc::vector(kVectorIrq3), nullptr);
  pc::reset(&clock);
  EXPECT_EQ(pc::vector(kVectorIrq4), nullptr);
}

struct GateCase {
  const char* what;
  uint8_t ier, mcr;
  bool unmasked, interrupts_on;
  int calls;
};
void PrintTo(const GateCase& c, std::ostream* out) { *out << c.what; }

class Gate : public Pc, public ::testing::WithParamInterface<GateCase> {};

// IER, OUT2, the 8259 mask and the interrupt flag must all allow it.
TEST_P(Gate, AnInterruptNeedsEveryGateOpen) {
  const GateCase& c = GetParam();
  pc::attach_uart(kCom1, 4, &line1);
  pc::set_vector(kVectorIrq4, leave_pending_4);
  pc::out(kCom1 + kUartMcr, c.mcr);
  pc::out(kCom1 + kUartIer, c.ier);
  if (c.unmasked) unmask(4);
  if (!c.interrupts_on) pc::disable_interrupts();
  line1.typed.push_back('a');
  EXPECT_TRUE(calls.empty()) << c.what;
  pc::in(kNothing);
  EXPECT_EQ(calls.size(), size_t(c.calls)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Gates, Gate,
                         ::testing::Values(GateCase{"all open", 0x01, 0x0B, true, true, 1},
                                           GateCase{"IER off", 0x00, 0x0B, true, true, 0},
                                           GateCase{"IER for another source", 0x08, 0x0B, true, true, 0},
                                           GateCase{"OUT2 off", 0x01, 0x03, true, true, 0},
                                           GateCase{"masked", 0x01, 0x0B, false, true, 0},
                                           GateCase{"interrupts disabled", 0x01, 0x0B, true, false, 0}),
                         NameFromWhat());

TEST_F(Pc, ADisabledInterruptStrikesAtTheFirstAccessAfterEnabling) {
  receive_interrupt(kCom1, 4, line1);
  pc::set_vector(kVectorIrq4, leave_pending_4);
  unmask(4);
  pc::disable_interrupts();
  line1.typed.push_back('a');
  pc::in(kNothing);
  pc::ticks();
  pc::enable_interrupts();
  EXPECT_TRUE(calls.empty());
  pc::ticks();
  EXPECT_EQ(calls, std::vector<int>{4});
}

// A cause left pending is delivered once; after the end of interrupt, again.
TEST_F(Pc, OnceUntilTheEndOfInterrupt) {
  receive_interrupt(kCom1, 4, line1);
  pc::set_vector(kVectorIrq4, leave_pending_4);
  unmask(4);
  line1.typed.push_back('a');
  for (int i = 0; i < 5; ++i) pc::in(kNothing);
  pc::ticks();
  EXPECT_EQ(calls.size(), 1u);
  pc::out(kPicCommand, 0x0B);  // not an end of interrupt
  EXPECT_EQ(calls.size(), 1u);
  pc::out(kPicCommand, kPicEndOfInterrupt);
  EXPECT_EQ(calls.size(), 2u) << "delivered at the access that ended the interrupt";
}

// Inside a routine the interrupt flag is clear: a higher-priority line that
// becomes pending there waits until the routine returns, unless the routine
// enables interrupts itself.
TEST_F(Pc, TheRoutineRunsWithInterruptsDisabled) {
  for (bool sti : {false, true}) {
    SCOPED_TRACE(sti ? "routine enables interrupts" : "routine leaves them disabled");
    SetUp();
    sti_inside = sti;
    other_line = &line2;
    receive_interrupt(kCom1, 4, line1);
    receive_interrupt(kCom2, 3, line2);
    pc::set_vector(kVectorIrq4, raise_3_inside_4);
    pc::set_vector(kVectorIrq3, take_one_3);
    unmask(3);
    unmask(4);
    line1.typed.push_back('a');
    pc::in(kNothing);
    pc::in(kNothing);
    EXPECT_EQ(calls, sti ? std::vector<int>({4, 3, -4}) : std::vector<int>({4, -4, 3}));
  }
}

// The 8259 nests by priority: IRQ4 waits for IRQ3's end of interrupt, IRQ3
// may interrupt IRQ4's service, and an end of interrupt ends the
// highest-priority line in service.
TEST_F(Pc, TheEndOfInterruptEndsTheHighestPriorityInService) {
  receive_interrupt(kCom1, 4, line1);
  receive_interrupt(kCom2, 3, line2);
  pc::set_vector(kVectorIrq4, take_one_4);
  pc::set_vector(kVectorIrq3, take_one_3);
  unmask(3);
  unmask(4);
  line2.typed.push_back('a');
  pc::in(kNothing);
  line1.typed.push_back('b');
  pc::in(kNothing);
  EXPECT_EQ(calls, std::vector<int>({3})) << "IRQ4 waits behind IRQ3";
  pc::out(kPicCommand, kPicEndOfInterrupt);
  EXPECT_EQ(calls, std::vector<int>({3, 4}));
  line2.typed.push_back('c');
  pc::in(kNothing);
  EXPECT_EQ(calls, std::vector<int>({3, 4, 3})) << "IRQ3 goes before IRQ4 in service";

  line1.typed.push_back('d');
  line2.typed.push_back('e');
  pc::in(kNothing);
  EXPECT_EQ(calls, std::vector<int>({3, 4, 3})) << "both in service";
  pc::out(kPicCommand, kPicEndOfInterrupt);
  EXPECT_EQ(calls, std::vector<int>({3, 4, 3, 3})) << "IRQ3 ended; IRQ4 still in service";
  pc::out(kPicCommand, kPicEndOfInterrupt);
  EXPECT_EQ(calls, std::vector<int>({3, 4, 3, 3})) << "IRQ3 ended again, nothing pending there";
  pc::out(kPicCommand, kPicEndOfInterrupt);
  EXPECT_EQ(calls, std::vector<int>({3, 4, 3, 3, 4}));
}

TEST_F(Pc, TypedBytesArriveOneAtATime) {
  pc::attach_uart(kCom1, 4, &line1);
  EXPECT_EQ(pc::in(kCom1 + kUartLsr) & kLsrDataReady, 0);
  line1.typed = {'a', 'b'};
  EXPECT_EQ(pc::in(kCom1 + kUartLsr) & kLsrDataReady, 0x01);
  EXPECT_EQ(line1.typed.size(), 1u);
  EXPECT_EQ(pc::in(kCom1 + kUartRbr), 'a');
  EXPECT_EQ(pc::in(kCom1 + kUartLsr) & kLsrDataReady, 0x01);
  EXPECT_EQ(pc::in(kCom1 + kUartRbr), 'b');
  EXPECT_EQ(pc::in(kCom1 + kUartLsr) & kLsrDataReady, 0);
}

// The receive routine gets every byte typed, at tick reads alone.
TEST_F(Pc, TheReceiveRoutineGetsEveryTypedByte) {
  const std::string text = "Hello, world!\r\n";
  receive_interrupt(kCom1, 4, line1);
  pc::set_vector(kVectorIrq4, drain_4);
  unmask(4);
  for (char byte : text) line1.typed.push_back(static_cast<uint8_t>(byte));
  for (size_t i = 0; i < 2 * text.size() && !line1.typed.empty(); ++i) pc::ticks();
  pc::ticks();
  EXPECT_EQ(received, text);
  EXPECT_FALSE(calls.empty());
  line1.typed.push_back('!');
  pc::ticks();
  EXPECT_EQ(received, text + "!") << "the routine ended its interrupt";
}

TEST_F(Pc, TicksComeFromTheClockGiven) {
  clock.now = 1000;
  clock.step = 7;
  EXPECT_EQ(pc::ticks(), 1000u);
  EXPECT_EQ(pc::ticks(), 1007u);
  EXPECT_EQ(clock.now, 1014u);
}

// The host's clock: counted from the reset, never going back. (Its rate is
// not measured here.)
TEST_F(Pc, HostTicksStartAtTheResetAndNeverGoBack) {
  pc::reset(nullptr);
  uint32_t last = pc::ticks();
  EXPECT_LT(last, 65536u) << "counted from the reset, not from the host's boot";
  for (int i = 0; i < 1000; ++i) {
    uint32_t now = pc::ticks();
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST_F(Pc, ShutdownGivesBackTheLinesThatAttachedAndForgetsTheUarts) {
  FakeWire untouched, refused;
  refused.opens = false;
  pc::attach_uart(kCom1, 4, &line1);
  pc::attach_uart(kCom2, 3, &untouched);
  pc::attach_uart(kCom3Base, 4, &refused);
  pc::in(kCom1 + kUartLcr);
  pc::in(kCom3Base + kUartLcr);
  pc::shutdown();
  EXPECT_EQ(line1.detaches, 1);
  EXPECT_EQ(untouched.detaches, 0);
  EXPECT_EQ(refused.detaches, 0);
  EXPECT_EQ(pc::in(kCom1 + kUartLcr), 0xFF);
  EXPECT_EQ(line1.attaches, 1);
  pc::shutdown();
  EXPECT_EQ(line1.detaches, 1);
}

// A recorded signal is acted on at every port access and tick read.
void ending_action() { _exit(3); }

struct AccessCase {
  const char* what;
  void (*access)();
};
void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.what; }

class SafePointDeathTest : public ::testing::TestWithParam<AccessCase> {};

TEST_P(SafePointDeathTest, ARecordedSignalEndsTheRunAtTheAccess) {
  EXPECT_EXIT(
      {
        pc::reset(nullptr);
        process::init();
        process::set_clean_up_on_signal(ending_action);
        raise(SIGTERM);
        GetParam().access();
        _exit(0);
      },
      ::testing::ExitedWithCode(3), "")
      << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Accesses, SafePointDeathTest,
                         ::testing::Values(AccessCase{"in", [] { pc::in(kNothing); }},
                                           AccessCase{"out", [] { pc::out(kNothing, 0); }},
                                           AccessCase{"ticks", [] { pc::ticks(); }}),
                         NameFromWhat());

// A stalled line that records how long each wait was given.
struct WaitedLine : FakeWire {
  WaitedLine() { stalled = true; }
  std::vector<int> waits;
  WaitLook wait(int ms) override {
    waits.push_back(ms);
    return WaitLook::kNotLooked;
  }
};

// A program that reads the counter while its transmitter waits gives the line
// the rest of the tick to move: one look a tick, no busy loop. A test's clock
// gives none, so that the serial tests never wait.
TEST_F(Pc, ATickReadWhileTheTransmitterWaitsGivesTheLineTheRestOfTheTick) {
  for (bool host_clock : {false, true}) {
    SCOPED_TRACE(host_clock ? "the host's clock" : "a test's clock");
    pc::reset(host_clock ? nullptr : &clock);
    WaitedLine line;
    pc::attach_uart(kCom1, 4, &line);
    pc::ticks();
    EXPECT_TRUE(line.waits.empty()) << "nothing waits to be sent yet";
    pc::out(kCom1 + kUartThr, 'x');
    ASSERT_FALSE(pc::in(kCom1 + kUartLsr) & kLsrThre);
    pc::ticks();
    ASSERT_EQ(line.waits.size(), 1u);
    if (host_clock) {
      EXPECT_GE(line.waits[0], 1);
      EXPECT_LE(line.waits[0], 55) << "a tick is 54.9 ms";
    } else {
      EXPECT_EQ(line.waits[0], 0);
    }
    pc::shutdown();
  }
}

// A stalled line that counts the looks at it; its wait looks too, and finds
// the line full.
struct CountedLine : FakeWire {
  CountedLine() { stalled = true; }
  int looks = 0;
  bool can_send() override {
    ++looks;
    return FakeWire::can_send();
  }
  WaitLook wait(int /*ms*/) override {
    ++looks;
    return WaitLook::kFull;
  }
};

// A tick read that waited on a line is the look for the program's access
// after it, also when an interrupt is delivered at that tick read: the
// routine's accesses look for themselves, and the program's access reads what
// the wait found.
TEST_F(Pc, AnInterruptAtATickReadThatWaitedLeavesTheWaitsLookToTheProgram) {
  CountedLine stalled_line;
  pc::attach_uart(kCom1, 4, &stalled_line);
  receive_interrupt(kCom2, 3, line2);
  pc::set_vector(kVectorIrq3, take_one_3);
  unmask(3);
  pc::out(kCom1 + kUartThr, 'x');
  pc::disable_interrupts();
  line2.typed.push_back('a');
  pc::in(kNothing);  // COM2's byte arrives; its interrupt waits for the flag
  pc::enable_interrupts();
  const int before = stalled_line.looks;
  pc::ticks();
  EXPECT_EQ(calls, std::vector<int>({3}));
  EXPECT_GT(stalled_line.looks, before + 1) << "the routine's access looks at the line itself";
  const int after_routine = stalled_line.looks;
  EXPECT_FALSE(pc::in(kCom1 + kUartLsr) & kLsrThre) << "the wait found the line full";
  EXPECT_EQ(stalled_line.looks, after_routine) << "the program's access after the tick read looks again";
  EXPECT_EQ(stalled_line.sent, "");
}

}  // namespace
