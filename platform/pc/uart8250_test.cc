// The 8250 model against a fake wire: attach, the registers the serial code
// uses, what reaches the line (bytes, DTR and RTS, speed and framing) and
// what stays inside the chip in loopback.
#include "platform/pc/uart8250.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

#include "platform/pc/ibm_pc.h"
#include "testing/case_name.h"
#include "testing/fake_wire.h"

using namespace ibm_pc;

namespace {

using Format = std::pair<uint16_t, uint8_t>;
using Writes = std::vector<std::pair<uint8_t, uint8_t>>;  // register, value

// Each test gets its own fake line and UART. Nothing attaches until the first register access, so
// a test can still change line.start, inputs or opens at its top and have attach see the change.
class Uart8250 : public ::testing::Test {
 protected:
  FakeWire line;
  Uart uart;

  void SetUp() override {
    // Divisor 12, LCR 0x03 and MCR 0x0B (DTR, RTS and OUT2 on, loopback off). The expected formats
    // and pin changes below are differences from these values.
    line.start = {12, 0x03, 0x0B};
    uart::init(&uart, &line);
  }
  uint8_t read_reg(uint8_t reg) { return uart::read(&uart, reg); }
  void write_reg(uint8_t reg, uint8_t value) { uart::write(&uart, reg, value); }
  void poll() { uart::poll(&uart); }
  void run(const Writes& writes) {
    for (const auto& [reg, value] : writes) write_reg(reg, value);
  }
  // Reads the divisor as a probing program would: DLAB on, both latch bytes read, LCR put back. No
  // divisor byte is written and the framing returns unchanged, so the wire hears nothing and a
  // test may call this before checking that formats is empty.
  uint16_t divisor() {
    uint8_t lcr = read_reg(kUartLcr);
    write_reg(kUartLcr, lcr | kLcrDlab);
    uint16_t d = static_cast<uint16_t>(read_reg(kUartDll) | read_reg(kUartDlm) << 8);
    write_reg(kUartLcr, lcr);
    return d;
  }
};

TEST_F(Uart8250, AttachesAtTheFirstAccessToAnyRegister) {
  for (uint8_t reg = 0; reg < 8; ++reg) {
    for (bool write : {false, true}) {
      // Attach is tried once in the life of a Uart, so every register and direction needs a fresh
      // pair.
      FakeWire fresh;
      Uart u;
      uart::init(&u, &fresh);
      uart::poll(&u);
      EXPECT_EQ(fresh.attaches, 0) << "polling is no access";
      if (write) {
        uart::write(&u, reg, 0);
      } else {
        uart::read(&u, reg);
      }
      // A second access, which must find touched set and not attach again.
      uart::read(&u, kUartLsr);
      EXPECT_EQ(fresh.attaches, 1) << int(reg) << (write ? " written" : " read");
    }
  }
}

// Attach, never reset: the registers show what the line runs with.
TEST_F(Uart8250, ShowsTheLinesSettingsAtAttach) {
  line.start = {48, 0x1A, 0x09};
  line.inputs = kMsrCts | kMsrDcd;
  line.typed = {'x'};
  EXPECT_EQ(read_reg(kUartLcr), 0x1A);
  EXPECT_EQ(read_reg(kUartMcr), 0x09);
  EXPECT_EQ(read_reg(kUartIer), 0x00);
  EXPECT_EQ(read_reg(kUartIir), 0x01);
  // THRE and TEMT only. Nothing has polled yet, so the typed byte is still on the line and data
  // ready is clear.
  EXPECT_EQ(read_reg(kUartLsr), 0x60);
  // CTS (0x10) and DCD (0x80) with no delta bits: attach masks them off, so inputs that were
  // already on do not count as changes.
  EXPECT_EQ(read_reg(kUartMsr), 0x90);
  EXPECT_EQ(read_reg(kUartScratch), 0x00);
  EXPECT_EQ(divisor(), 48);
  EXPECT_TRUE(line.formats.empty());
  EXPECT_TRUE(line.pins.empty());
  write_reg(kUartScratch, 0x5A);
  EXPECT_EQ(read_reg(kUartScratch), 0x5A);
  write_reg(kUartIer, 0xFF);
  // IER keeps its low four bits and MCR, below, its low five; the rest read back as zero.
  EXPECT_EQ(read_reg(kUartIer), 0x0F);
  write_reg(kUartMcr, 0xFF);
  EXPECT_EQ(read_reg(kUartMcr), 0x1F);
}

TEST_F(Uart8250, ALineThatDoesNotAttachNeverAnswers) {
  line.opens = false;
  for (uint8_t reg = 0; reg < 8; ++reg) {
    write_reg(reg, 0x80);
    EXPECT_EQ(read_reg(reg), 0xFF) << int(reg);
  }
  line.typed = {'x'};
  poll();
  // Sixteen accesses and a poll make one attempt, because touched stays set after a failed attach
  // as well.
  EXPECT_EQ(line.attaches, 1);
  EXPECT_EQ(line.typed.size(), 1u);
  EXPECT_FALSE(uart::interrupt_pending(&uart));
  EXPECT_TRUE(line.formats.empty());
  EXPECT_TRUE(line.pins.empty());
  EXPECT_EQ(line.sent, "");
}

// Writes are register and value pairs, applied in order to a port that starts at divisor 12, LCR
// 0x03. Formats lists each divisor and framing the line must hear, in order; empty means it hears
// nothing.
struct FormatCase {
  const char* what;
  Writes writes;
  std::vector<Format> formats;
};
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.what; }

class Formats : public Uart8250, public ::testing::WithParamInterface<FormatCase> {};

// The line hears of speed and framing only when the program changed what the
// UART shows, and a new divisor only when DLAB is cleared again.
TEST_P(Formats, ReachTheLineOnlyWhenTheProgramChangesThem) {
  const FormatCase& c = GetParam();
  for (const auto& [reg, value] : c.writes) {
    // Reading the divisor latch is part of every probe and changes nothing.
    if (read_reg(kUartLcr) & kLcrDlab) read_reg(kUartDll), read_reg(kUartDlm);
    write_reg(reg, value);
  }
  EXPECT_EQ(line.formats, c.formats) << c.what;
  EXPECT_TRUE(line.pins.empty()) << c.what;
}

// With DLAB set, write_lcr returns before it compares framing, so 0x9A followed by 0x03 reports
// nothing while 0x9A followed by 0x1A reports once. A single divisor byte keeps the other half: 12
// is 0x00C, so a high byte of 1 gives 0x10C. Clearing DLAB also resets divisor_written, which is
// why two equal programmings are reported twice and a repeated LCR write is not.
INSTANTIATE_TEST_SUITE_P(
    Programs, Formats,
    ::testing::Values(
        FormatCase{"probed: DLAB set, divisor read, LCR written back", {{3, 0x83}, {3, 0x03}}, {}},
        FormatCase{"divisor 6, 8N1", {{3, 0x83}, {0, 6}, {1, 0}, {3, 0x03}}, {{6, 0x03}}},
        FormatCase{"divisor 6, 8N1, LCR written again", {{3, 0x83}, {0, 6}, {1, 0}, {3, 0x03}, {3, 0x03}}, {{6, 0x03}}},
        FormatCase{"the divisor it had, written again", {{3, 0x83}, {0, 12}, {1, 0}, {3, 0x03}}, {{12, 0x03}}},
        FormatCase{"low byte only", {{3, 0x83}, {0, 0x80}, {3, 0x03}}, {{0x80, 0x03}}},
        FormatCase{"high byte only", {{3, 0x83}, {1, 0x01}, {3, 0x03}}, {{0x10C, 0x03}}},
        FormatCase{"divisor written, DLAB left set", {{3, 0x83}, {0, 6}, {1, 0}}, {}},
        FormatCase{"divisor and framing, cleared once", {{3, 0x9A}, {0, 96}, {1, 0}, {3, 0x1A}}, {{96, 0x1A}}},
        FormatCase{"framing alone", {{3, 0x1A}, {3, 0x1A}}, {{12, 0x1A}}},
        FormatCase{"framing and back", {{3, 0x1A}, {3, 0x03}}, {{12, 0x1A}, {12, 0x03}}},
        FormatCase{"other framing while DLAB set, then the old", {{3, 0x9A}, {3, 0x03}}, {}},
        FormatCase{"other framing while DLAB set, kept", {{3, 0x9A}, {3, 0x1A}}, {{12, 0x1A}}},
        FormatCase{"break", {{3, 0x43}}, {{12, 0x43}}},
        FormatCase{
            "two programmings", {{3, 0x83}, {0, 6}, {3, 0x03}, {3, 0x83}, {0, 6}, {3, 0x03}}, {{6, 0x03}, {6, 0x03}}}),
    NameFromWhat());

// DTR and RTS reach the line when they change on its pins; in loopback they
// stay inside, and leaving it brings the pins to MCR.
TEST_F(Uart8250, ModemControlReachesThePinsExceptInLoopback) {
  using Pins = std::vector<std::pair<bool, bool>>;
  // The pins start with both on. 0x09 drops RTS and 0x0B restores it; the repeat and 0x03 change
  // neither. 0x18 is loopback, so the pins stay on and the next 0x03 finds nothing to change. 0x1A
  // is loopback again, and 0x0A leaves it with DTR off, which is reported then. 0x00 drops RTS as
  // well. Nine writes make four reports.
  run({{4, 0x09}, {4, 0x0B}, {4, 0x0B}, {4, 0x03}, {4, 0x18}, {4, 0x03}, {4, 0x1A}, {4, 0x0A}, {4, 0x00}});
  Pins pins;
  for (const FakeWire::Pins& p : line.pins) pins.emplace_back(p.dtr, p.rts);
  EXPECT_EQ(pins, Pins({{true, false}, {true, true}, {false, true}, {false, false}}));
}

// The outputs set in MCR next to the loopback bit, and the upper four MSR bits they must produce.
struct WireCase {
  const char* what;
  uint8_t mcr, msr;
};
void PrintTo(const WireCase& c, std::ostream* out) { *out << c.what; }

class LoopWires : public Uart8250, public ::testing::WithParamInterface<WireCase> {};

TEST_P(LoopWires, LoopbackFeedsEachOutputToItsInput) {
  // All the line's real inputs are on, so the case with no outputs expects 0 only because loopback
  // cuts them off.
  line.inputs = kMsrCts | kMsrDsr | kMsrRi | kMsrDcd;
  write_reg(kUartMcr, kMcrLoop | GetParam().mcr);
  poll();
  // The mask drops the delta bits, which entering loopback sets for each input that goes off.
  EXPECT_EQ(read_reg(kUartMsr) & 0xF0, GetParam().msr);
}

INSTANTIATE_TEST_SUITE_P(Wires, LoopWires,
                         ::testing::Values(WireCase{"none", 0, 0}, WireCase{"RTS to CTS", kMcrRts, kMsrCts},
                                           WireCase{"DTR to DSR", kMcrDtr, kMsrDsr},
                                           WireCase{"OUT1 to RI", kMcrOut1, kMsrRi},
                                           WireCase{"OUT2 to DCD", kMcrOut2, kMsrDcd},
                                           WireCase{"all four", 0x0F, 0xF0}),
                         NameFromWhat());

TEST_F(Uart8250, LoopbackSendsToItselfAndNothingToTheLine) {
  line.stalled = true;
  line.typed = {'t'};
  write_reg(kUartMcr, kMcrLoop | kMcrDtr);
  poll();
  EXPECT_EQ(read_reg(kUartLsr), 0x60) << "the line's stall does not matter";
  write_reg(kUartThr, 'a');
  // The write itself passes the byte to the receiver, so data ready joins THRE and TEMT without a
  // poll.
  EXPECT_EQ(read_reg(kUartLsr), 0x61);
  EXPECT_EQ(read_reg(kUartRbr), 'a');
  // The LSR and RBR reads above set program_polls, so loopback alone keeps this poll from taking
  // the typed byte.
  poll();
  EXPECT_EQ(read_reg(kUartLsr) & 0x01, 0) << "the line's receiver is cut off";
  EXPECT_EQ(line.sent, "");
  EXPECT_TRUE(line.pins.empty());

  line.stalled = false;
  write_reg(kUartMcr, kMcrDtr);
  // Still polling as far as the UART knows, since IER was not written, so the waiting byte is now
  // taken.
  poll();
  EXPECT_EQ(read_reg(kUartRbr), 't');
}

TEST_F(Uart8250, TheTransmitterFollowsTheLinesStall) {
  EXPECT_EQ(read_reg(kUartLsr) & 0x60, 0x60);
  line.stalled = true;
  // LSR shows the stall only after a poll; reading the register does not ask the wire.
  poll();
  EXPECT_EQ(read_reg(kUartLsr) & 0x60, 0);
  line.stalled = false;
  poll();
  EXPECT_EQ(read_reg(kUartLsr) & 0x60, 0x60);
  write_reg(kUartThr, 'a');
  EXPECT_EQ(line.sent, "a") << "a free line takes the byte at once";
  EXPECT_EQ(read_reg(kUartLsr) & 0x60, 0x60);
}

TEST_F(Uart8250, AHeldByteGoesOutWhenTheLineFreesUp) {
  line.stalled = true;
  poll();
  write_reg(kUartThr, 'a');
  poll();
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(read_reg(kUartLsr) & 0x60, 0);
  line.stalled = false;
  EXPECT_EQ(read_reg(kUartLsr) & 0x60, 0) << "until the UART sees the line again";
  // The poll sends the held byte before it updates THRE and TEMT, so one poll does both.
  poll();
  EXPECT_EQ(line.sent, "a");
  EXPECT_EQ(read_reg(kUartLsr) & 0x60, 0x60);
}

TEST_F(Uart8250, TypedBytesWaitUntilRbrIsRead) {
  line.typed = {'x', 'y'};
  // Marks the program as polling. With the receive interrupt off, the polls below would otherwise
  // leave both bytes on the line.
  read_reg(kUartLsr);
  poll();
  // Finds data ready still set and takes nothing, so the second byte waits on the line instead of
  // causing an overrun.
  poll();
  EXPECT_EQ(read_reg(kUartLsr), 0x61);
  EXPECT_EQ(line.typed.size(), 1u) << "RBR holds one byte";
  EXPECT_EQ(read_reg(kUartRbr), 'x');
  EXPECT_EQ(read_reg(kUartLsr), 0x60);
  poll();
  EXPECT_EQ(read_reg(kUartRbr), 'y');
  poll();
  EXPECT_EQ(read_reg(kUartLsr), 0x60);
}

// A port that was only probed takes nothing the caller types off the line.
TEST_F(Uart8250, AProbedPortLeavesTypedBytesOnTheLine) {
  line.typed = {'x', 'y'};
  uint8_t lcr = read_reg(kUartLcr);
  write_reg(kUartLcr, lcr | 0x80);
  read_reg(kUartLcr);
  // With DLAB set this read returns before program_polls is set, so it does not count as taking
  // bytes.
  read_reg(kUartRbr);  // the divisor latch, with DLAB set
  read_reg(kUartIer);
  write_reg(kUartLcr, lcr);
  poll();
  EXPECT_EQ(line.typed.size(), 2u);
}

TEST_F(Uart8250, ErrorBitsClearWhenLsrIsRead) {
  write_reg(kUartMcr, kMcrLoop);
  write_reg(kUartThr, 'a');
  // The first byte is still unread, so this one overwrites it and sets overrun: 0x60 with data
  // ready 0x01 and overrun 0x02 makes 0x63. Reading LSR clears the error bit but leaves data ready
  // to the RBR read.
  write_reg(kUartThr, 'b');
  EXPECT_EQ(read_reg(kUartLsr), 0x63) << "overrun";
  EXPECT_EQ(read_reg(kUartLsr), 0x61);
  EXPECT_EQ(read_reg(kUartRbr), 'b');
}

// Every source pending at once, then each cleared in turn.
TEST_F(Uart8250, IirNamesTheHighestPrioritySource) {
  // Loopback lets the test raise every source by register writes alone, with no help from the
  // line.
  write_reg(kUartMcr, kMcrLoop);
  write_reg(kUartThr, 'a');
  write_reg(kUartThr, 'b');                 // overrun, data ready, THR empty again
  write_reg(kUartMcr, kMcrLoop | kMcrRts);  // CTS changes
  EXPECT_EQ(read_reg(kUartIir), 0x01) << "nothing enabled";
  // Pending conditions are recorded whether or not they are enabled, so all four show up as soon
  // as IER allows them.
  write_reg(kUartIer, 0x0F);
  EXPECT_EQ(read_reg(kUartIir), 0x06);
  read_reg(kUartLsr);
  EXPECT_EQ(read_reg(kUartIir), 0x04);
  read_reg(kUartRbr);
  EXPECT_EQ(read_reg(kUartIir), 0x02);
  // 0x00 is the modem status source, not an idle chip; with nothing pending IIR reads 0x01.
  EXPECT_EQ(read_reg(kUartIir), 0x00) << "reading IIR cleared the THRE interrupt";
  read_reg(kUartMsr);
  EXPECT_EQ(read_reg(kUartIir), 0x01);
}

TEST_F(Uart8250, TheThreInterruptClearsOnAWriteAndReturnsWhenThrEmpties) {
  write_reg(kUartIer, kIerThre);
  EXPECT_EQ(read_reg(kUartIir), 0x02) << "enabled with THR empty";
  EXPECT_EQ(read_reg(kUartIir), 0x01);
  line.stalled = true;
  poll();
  write_reg(kUartIer, 0);
  // Only a change of the enable bit from off to on can raise the interrupt, hence the write of 0
  // before it, and then only if THRE is set.
  write_reg(kUartIer, kIerThre);
  EXPECT_EQ(read_reg(kUartIir), 0x01) << "THR is not empty while the line stalls";
  line.stalled = false;
  // THRE goes from clear to set here, which raises the interrupt without a byte having been sent.
  poll();
  EXPECT_EQ(read_reg(kUartIir), 0x02);
  line.stalled = true;
  write_reg(kUartThr, 'a');
  poll();
  EXPECT_EQ(read_reg(kUartIir), 0x01) << "the write cleared it, the byte is held";
  line.stalled = false;
  poll();
  EXPECT_EQ(line.sent, "a");
  EXPECT_EQ(read_reg(kUartIir), 0x02);
}

TEST_F(Uart8250, ModemStatusDeltasBuildUpUntilRead) {
  line.inputs = kMsrCts | kMsrDsr | kMsrDcd;
  // The first access attaches with these inputs as the baseline: CTS, DSR and DCD, no deltas.
  EXPECT_EQ(read_reg(kUartMsr), 0xB0);
  line.inputs = kMsrDsr | kMsrDcd | kMsrRi;
  // Each step needs its own poll, since an input is compared only when sampled. CTS goes off and
  // RI comes on here, then RI goes off, then DCD, and their deltas add up until MSR is read.
  poll();
  line.inputs = kMsrDsr | kMsrDcd;
  poll();
  line.inputs = kMsrDsr;
  poll();
  EXPECT_EQ(read_reg(kUartMsr), 0x20 | kMsrDcts | kMsrTeri | kMsrDdcd);
  EXPECT_EQ(read_reg(kUartMsr), 0x20);
  line.inputs = kMsrDsr | kMsrRi;
  poll();
  EXPECT_EQ(read_reg(kUartMsr), 0x60) << "RI coming on is no trailing edge";
  line.inputs = 0;
  poll();
  EXPECT_EQ(read_reg(kUartMsr), kMsrDdsr | kMsrTeri);
}

struct OutputCase {
  const char* what;
  uint8_t ier, mcr;
  bool pending;
};
void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.what; }

class InterruptOutput : public Uart8250, public ::testing::WithParamInterface<OutputCase> {};

// The output towards the 8259: a source enabled in IER, gated by OUT2, which
// does not reach its pin in loopback.
TEST_P(InterruptOutput, NeedsAnEnabledSourceAndOut2) {
  const OutputCase& c = GetParam();
  line.typed = {'x'};
  write_reg(kUartMcr, c.mcr);
  // IER must be written before LSR is read: the write clears program_polls and the read sets it
  // again.
  write_reg(kUartIer, c.ier);
  read_reg(kUartLsr);        // a program that polls takes the bytes without the interrupt
  write_reg(kUartThr, 'y');  // received at once in loopback
  poll();
  EXPECT_EQ(uart::interrupt_pending(&uart), c.pending) << c.what;
  // A byte has arrived in every case, so a missing interrupt is due to the gate and not to an
  // empty receiver.
  EXPECT_EQ(read_reg(kUartLsr) & 0x01, 0x01) << c.what;
}

// Each later case differs from the first in one setting: the enable bit, OUT2, or loopback with
// OUT2 still set in MCR.
INSTANTIATE_TEST_SUITE_P(Gates, InterruptOutput,
                         ::testing::Values(OutputCase{"received data, OUT2", 0x01, 0x0B, true},
                                           OutputCase{"not enabled", 0x00, 0x0B, false},
                                           OutputCase{"OUT2 off", 0x01, 0x03, false},
                                           OutputCase{"loopback", 0x01, 0x1B, false}),
                         NameFromWhat());

}  // namespace
