// The virtual PC's 8250 driven by fuzzed register accesses, 8259 writes,
// interrupt flag changes, ticks and line events on a fake wire. Each register
// read is held to what an 8250 can show and to what was written to it, the
// interrupt routine must never be entered again before its end of interrupt or
// when the IER, OUT2, the 8259 mask or the interrupt flag forbids it, and the
// line's DTR and RTS may move only by a write to the MCR outside loopback.
#include <cstdint>

#include "fuzz/scratch.h"
#include "platform/pc/ibm_pc.h"
#include "platform/pc/pc.h"
#include "testing/fake_wire.h"

using namespace ibm_pc;

namespace {

constexpr uint16_t kBase = kCom1Base;
constexpr int kIrq = kCom1Irq;
constexpr uint8_t kVector = kFirstIrqVector + kIrq;
// Where no UART is: the other COM ports' registers, and LPT1.
constexpr uint16_t kEmptyPorts[] = {kCom2Base,
                                    kCom2Base + kUartLsr,
                                    kCom2Base + kUartMsr,
                                    kCom3Base,
                                    kCom3Base + kUartLcr,
                                    kCom4Base,
                                    kCom4Base + kUartMcr,
                                    0x378};

FakeWire the_line;
FakeClock the_clock;
FakeWire* const line = &the_line;
FakeClock* const clock_ = &the_clock;

// What the program wrote, as the registers must show it back.
struct Shadow {
  bool answers;
  uint8_t ier = 0, lcr, mcr;
  uint16_t divisor;
  uint8_t mask = 0xB8;
  bool interrupts = true;
  bool in_service = false;  // the routine returned without its end of interrupt
  int depth = 0;
  bool routine_sends_eoi = true;
} shadow;

bool dlab() { return shadow.lcr & kLcrDlab; }
bool loopback() { return shadow.mcr & kMcrLoop; }

void check_read(int reg, uint8_t v) {
  if (!shadow.answers) {
    FUZZ_CHECK(v == 0xFF);
    return;
  }
  switch (reg) {
    case kUartDll:
      if (dlab()) FUZZ_CHECK(v == (shadow.divisor & 0xFF));
      break;
    case kUartIer:
      FUZZ_CHECK(v == (dlab() ? shadow.divisor >> 8 : shadow.ier));
      FUZZ_CHECK(dlab() || (v & 0xF0) == 0);
      break;
    case kUartIir:
      FUZZ_CHECK(v == 0x01 || v == 0x00 || v == 0x02 || v == 0x04 || v == 0x06);
      break;
    case kUartLcr:
      FUZZ_CHECK(v == shadow.lcr);
      break;
    case kUartMcr:
      FUZZ_CHECK((v & 0xE0) == 0);
      FUZZ_CHECK(v == shadow.mcr);
      break;
    case kUartLsr:
      FUZZ_CHECK((v & 0x80) == 0);
      break;
    case kUartMsr: {
      uint8_t m = shadow.mcr;
      uint8_t high = loopback()
                         ? static_cast<uint8_t>((m & 0x02) << 3 | (m & 0x01) << 5 | (m & 0x04) << 4 | (m & 0x08) << 4)
                         : static_cast<uint8_t>(line->inputs & 0xF0);
      FUZZ_CHECK((v & 0xF0) == high);
      break;
    }
  }
}

uint8_t read_reg(int reg) {
  uint8_t v = pc::in(static_cast<uint16_t>(kBase + reg));
  check_read(reg, v);
  return v;
}

// The receive interrupt routine: serves what the IIR names until nothing is
// pending, then (when the input says so) the end of interrupt.
void routine() {
  FUZZ_CHECK(shadow.depth == 0);
  FUZZ_CHECK(!shadow.in_service);
  FUZZ_CHECK(shadow.interrupts);
  FUZZ_CHECK((shadow.mask & (1 << kIrq)) == 0);
  FUZZ_CHECK((shadow.ier & 0x0F) != 0);
  FUZZ_CHECK((shadow.mcr & 0x08) != 0 && !loopback());  // OUT2 gates the line, and has no pin in loopback
  shadow.depth++;
  for (int served = 0; served < 8; served++) {
    uint8_t iir = read_reg(kUartIir);
    if (iir & 1) break;
    int reg = iir == 0x06 ? kUartLsr : iir == 0x04 ? (dlab() ? -1 : kUartDll) : iir == 0x00 ? kUartMsr : -1;
    if (reg >= 0) read_reg(reg);
  }
  shadow.depth--;
  if (shadow.routine_sends_eoi) {
    pc::out(kPicCommand, kPicEndOfInterrupt);
  } else {
    shadow.in_service = true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  the_line = FakeWire();
  the_clock = FakeClock();
  line->opens = data[0] & 1;
  line->start.divisor = static_cast<uint16_t>(data[0] >> 1);
  line->start.lcr = static_cast<uint8_t>(0x03 | (data[0] & 0x78) >> 1) & 0x7F;
  pc::reset(clock_);
  pc::attach_uart(kBase, kIrq, line);
  pc::set_com_word(1, kBase);
  pc::set_vector(kVector, routine);
  shadow = Shadow{};
  shadow.answers = line->opens;
  shadow.lcr = line->start.lcr;
  shadow.mcr = line->start.mcr;
  shadow.divisor = line->start.divisor;

  uint32_t last_ticks = 0;
  for (size_t at = 1; at + 1 < size; at += 2) {
    const uint8_t op = data[at] & 0x0F, reg = (data[at] >> 4) & 7, v = data[at + 1];
    const size_t pins_before = line->pins.size();
    const int attaches_before = line->attaches;
    bool may_drive_pins = false;
    switch (op) {
      case 0:
        read_reg(reg);
        break;
      case 1:
        // The shadow first: the write may interrupt before out() returns.
        if (shadow.answers) {
          if (reg == kUartDll && dlab()) shadow.divisor = static_cast<uint16_t>((shadow.divisor & 0xFF00) | v);
          if (reg == kUartIer && dlab()) shadow.divisor = static_cast<uint16_t>((shadow.divisor & 0x00FF) | v << 8);
          if (reg == kUartIer && !dlab()) shadow.ier = v & 0x0F;
          if (reg == kUartLcr) shadow.lcr = v;
          if (reg == kUartMcr) {
            shadow.mcr = v & 0x1F;
            may_drive_pins = !(v & 0x10);
          }
        }
        pc::out(static_cast<uint16_t>(kBase + reg), v);
        break;
      case 2:
        FUZZ_CHECK(pc::in(kPicMask) == shadow.mask);
        break;
      case 3:
        shadow.mask = v;
        pc::out(kPicMask, v);
        break;
      case 4:
        shadow.in_service = false;
        pc::out(kPicCommand, kPicEndOfInterrupt);
        break;
      case 5:
        line->inputs = v & 0xF0;
        break;
      case 6:
        line->stalled = v & 1;
        break;
      case 7:
        line->typed.push_back(v);
        break;
      case 8:
        clock_->now += v;
        break;
      case 9:
        shadow.interrupts = false;
        pc::disable_interrupts();
        break;
      case 10:
        shadow.interrupts = true;
        pc::enable_interrupts();
        break;
      case 11: {
        uint32_t t = pc::ticks();
        FUZZ_CHECK(t >= last_ticks);
        last_ticks = t;
        break;
      }
      case 12: {
        uint16_t port = kEmptyPorts[v % (sizeof kEmptyPorts / sizeof kEmptyPorts[0])];
        if (reg & 1)
          pc::out(port, v);
        else
          FUZZ_CHECK(pc::in(port) == 0xFF);
        break;
      }
      case 13:
        shadow.routine_sends_eoi = v & 1;
        break;
      case 14:
        FUZZ_CHECK(pc::bios_word(0) == kBase);
        FUZZ_CHECK(pc::bios_word(2) == 0);
        break;
      case 15:
        pc::set_vector(kVector, (v & 1) ? routine : nullptr);
        break;
    }
    if (line->pins.size() != pins_before && line->attaches == attaches_before) {
      FUZZ_CHECK(may_drive_pins);
      FUZZ_CHECK(line->pins.back().dtr == ((shadow.mcr & 1) != 0));
      FUZZ_CHECK(line->pins.back().rts == ((shadow.mcr & 2) != 0));
    }
    FUZZ_CHECK(line->attaches <= 1);
  }
  pc::shutdown();
  FUZZ_CHECK(line->detaches <= line->attaches);
  return 0;
}
