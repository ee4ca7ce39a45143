// The 8250 UART of the virtual PC. Register state is sampled from the wire at
// each poll (the bus polls at every port access and tick read), so a read
// shows the wire as it was at the program's last step, as the real chip shows
// its pins.
#include "platform/pc/uart8250.h"

using namespace ibm_pc;

namespace {

// In loopback each modem output feeds one input inside the chip.
struct LoopWire {
  uint8_t output, input;
};
constexpr LoopWire kLoopWires[] = {{kMcrRts, kMsrCts}, {kMcrDtr, kMsrDsr}, {kMcrOut1, kMsrRi}, {kMcrOut2, kMsrDcd}};

// The inputs whose every change sets a delta bit; RI sets TERI only when it
// goes off.
struct Delta {
  uint8_t input, delta;
};
constexpr Delta kDeltas[] = {{kMsrCts, kMsrDcts}, {kMsrDsr, kMsrDdsr}, {kMsrDcd, kMsrDdcd}};

bool loopback(const Uart* u) { return u->mcr & kMcrLoop; }

void sample_inputs(Uart* u) {
  uint8_t now = 0;
  if (loopback(u)) {
    for (const LoopWire& w : kLoopWires)
      if (u->mcr & w.output) now |= w.input;
  } else {
    now = u->wire->modem_inputs() & kMsrInputs;
  }
  uint8_t was = u->msr & kMsrInputs;
  uint8_t deltas = u->msr & kMsrDeltas;
  for (const Delta& d : kDeltas)
    if ((now ^ was) & d.input) deltas |= d.delta;
  if ((was & kMsrRi) && !(now & kMsrRi)) deltas |= kMsrTeri;
  u->msr = now | deltas;
}

// A byte reaches the receiver; one not yet read is lost to it.
void receive(Uart* u, uint8_t byte) {
  if (u->lsr & kLsrDataReady) u->lsr |= kLsrOverrun;
  u->rbr = byte;
  u->lsr |= kLsrDataReady;
}

// The byte in THR goes out once the wire takes it (in loopback, to the
// receiver at once).
void shift_out(Uart* u) {
  if (!u->thr_held) return;
  if (loopback(u)) {
    receive(u, u->thr);
  } else {
    if (!u->wire->can_send()) return;
    u->wire->send(u->thr);
  }
  u->thr_held = false;
}

// THRE and TEMT: nothing waits in THR and the wire can take a byte (as
// takes says, or the wire when it is not given). THR becoming empty is what
// raises the THRE interrupt.
void show_transmitter(Uart* u, WaitLook takes = WaitLook::kNotLooked) {
  const bool can_send = takes == WaitLook::kNotLooked ? u->wire->can_send() : takes == WaitLook::kTakes;
  bool empty = !u->thr_held && (loopback(u) || can_send);
  if (empty && !(u->lsr & kLsrThre)) u->thre_interrupt = true;
  if (empty) {
    u->lsr |= kLsrThre | kLsrTemt;
  } else {
    u->lsr &= ~(kLsrThre | kLsrTemt);
  }
}

uint8_t interrupt_id(const Uart* u) {
  // Highest priority first.
  const struct {
    uint8_t enable;
    bool pending;
    uint8_t id;
  } sources[] = {
      {kIerLineStatus, (u->lsr & kLsrErrors) != 0, kIirLineStatus},
      {kIerReceived, (u->lsr & kLsrDataReady) != 0, kIirReceived},
      {kIerThre, u->thre_interrupt, kIirThre},
      {kIerModemStatus, (u->msr & kMsrDeltas) != 0, kIirModemStatus},
  };
  for (const auto& s : sources)
    if ((u->ier & s.enable) && s.pending) return s.id;
  return kIirNone;
}

// The UART shows the settings the wire already runs with: attach, never reset.
bool attached(Uart* u) {
  if (u->touched) return u->present;
  u->touched = true;
  WireSettings shown;
  u->present = u->wire->attach(&shown);
  if (!u->present) return false;
  u->divisor = shown.divisor;
  u->lcr = shown.lcr;
  u->mcr = shown.mcr & kMcrBits;
  u->ier = 0;
  u->lsr = kLsrThre | kLsrTemt;
  u->msr = 0;
  sample_inputs(u);
  u->msr &= kMsrInputs;
  u->scratch = 0;
  u->rbr = 0;
  u->thr_held = false;
  u->thre_interrupt = false;
  u->divisor_written = false;
  u->wire_lcr = shown.lcr & ~kLcrDlab;
  u->pin_dtr = u->mcr & kMcrDtr;
  u->pin_rts = u->mcr & kMcrRts;
  return true;
}

void write_thr(Uart* u, uint8_t byte) {
  u->thre_interrupt = false;
  u->lsr &= ~(kLsrThre | kLsrTemt);
  u->thr = byte;
  u->thr_held = true;
  shift_out(u);
  show_transmitter(u);
}

void write_ier(Uart* u, uint8_t value) {
  bool had_thre = u->ier & kIerThre;
  u->ier = value & kIerBits;
  // Enabling the THRE interrupt with THR already empty raises it at once.
  if (!had_thre && (u->ier & kIerThre) && (u->lsr & kLsrThre)) u->thre_interrupt = true;
}

// A new divisor takes effect when DLAB is cleared again. The wire hears of it
// then, or of a framing that differs from what it runs with; a written divisor
// counts even if it equals the old one, since the program has now programmed
// the port. Probing (DLAB set, divisor read, LCR written back) tells it nothing.
void write_lcr(Uart* u, uint8_t value) {
  u->lcr = value;
  if (value & kLcrDlab) return;
  uint8_t format = value & ~kLcrDlab;
  if (u->divisor_written || format != u->wire_lcr) {
    u->wire->set_format(u->divisor, format);
    u->wire_lcr = format;
  }
  u->divisor_written = false;
}

// The wire hears of DTR and RTS when one of them changes on its pins. In
// loopback the outputs stay inside the chip and the pins keep what they had;
// the write that leaves loopback brings them to MCR.
void write_mcr(Uart* u, uint8_t value) {
  u->mcr = value & kMcrBits;
  bool dtr = u->mcr & kMcrDtr, rts = u->mcr & kMcrRts;
  if (!loopback(u) && (dtr != u->pin_dtr || rts != u->pin_rts)) {
    u->pin_dtr = dtr;
    u->pin_rts = rts;
    u->wire->set_modem_control(dtr, rts);
  }
  sample_inputs(u);
  show_transmitter(u);
}

}  // namespace

void uart::init(Uart* uart, Wire* wire) {
  *uart = Uart{};
  uart->wire = wire;
}

uint8_t uart::read(Uart* u, uint8_t reg) {
  if (!attached(u)) return kEmptyBus;
  bool dlab = u->lcr & kLcrDlab;
  uint8_t value = 0;
  switch (reg & 7) {
    case kUartRbr:
      if (dlab) return u->divisor & 0xFF;
      u->lsr &= ~kLsrDataReady;
      u->program_polls = true;
      return u->rbr;
    case kUartIer:
      return dlab ? u->divisor >> 8 : u->ier;
    case kUartIir:
      value = interrupt_id(u);
      if (value == kIirThre) u->thre_interrupt = false;
      return value;
    case kUartLcr:
      return u->lcr;
    case kUartMcr:
      return u->mcr;
    case kUartLsr:
      value = u->lsr;
      u->lsr &= ~kLsrErrors;
      u->program_polls = true;
      return value;
    case kUartMsr:
      value = u->msr;
      u->msr &= kMsrInputs;
      return value;
    default:
      return u->scratch;
  }
}

void uart::write(Uart* u, uint8_t reg, uint8_t value) {
  if (!attached(u)) return;
  bool dlab = u->lcr & kLcrDlab;
  switch (reg & 7) {
    case kUartThr:
      if (dlab) {
        u->divisor = (u->divisor & 0xFF00) | value;
        u->divisor_written = true;
      } else {
        write_thr(u, value);
      }
      return;
    case kUartIer:
      if (dlab) {
        u->divisor = static_cast<uint16_t>((u->divisor & 0x00FF) | value << 8);
        u->divisor_written = true;
      } else {
        write_ier(u, value);
        u->program_polls = false;  // from now on the interrupt enable says who takes the bytes
      }
      return;
    case kUartLcr:
      write_lcr(u, value);
      return;
    case kUartMcr:
      write_mcr(u, value);
      return;
    case kUartScratch:
      u->scratch = value;
      return;
    default:
      // IIR, LSR and MSR take no writes on an 8250.
      return;
  }
}

void uart::poll(Uart* u) {
  if (!u->present) return;
  sample_inputs(u);
  shift_out(u);
  show_transmitter(u);
  // Bytes come off the wire only for a program that takes them (its receive
  // interrupt on, or LSR or RBR read since IER was written): a port that was
  // only probed, or is being given back, leaves what the caller types on the
  // line for the next program.
  bool taking = (u->ier & kIerReceived) || u->program_polls;
  uint8_t byte;
  if (taking && !loopback(u) && !(u->lsr & kLsrDataReady) && u->wire->receive(&byte)) receive(u, byte);
}

bool uart::wait(Uart* u, int ms) {
  if (!u->present || loopback(u) || (u->lsr & kLsrThre)) return false;
  const WaitLook look = u->wire->wait(ms);
  if (look == WaitLook::kNotLooked) return false;
  sample_inputs(u);
  show_transmitter(u, look);
  return true;
}

// On the PC, OUT2 enables the buffer between the chip's interrupt output and
// the bus. In loopback OUT2 does not reach its pin, so nothing reaches the 8259.
bool uart::interrupt_pending(const Uart* u) {
  if (!u->present || loopback(u) || !(u->mcr & kMcrOut2)) return false;
  return interrupt_id(u) != kIirNone;
}
