// The caller's serial line, driven at the register level: the rate is read
// from the UART as the BBS left it, the port is reprogrammed to 8N1 at that
// rate with its receive interrupt hooked, and at the close every register, the
// interrupt vector and the 8259 mask go back as they were. DTR is on in every
// value written to the modem control register while the line is ours, so the
// modem never sees it fall.
#include "limiter/serial.h"

#include <string>

#include "platform/dos/memory.h"
#include "platform/dos/process.h"
#include "platform/pc/ibm_pc.h"
#include "platform/pc/pc.h"
#include "shared/frame.h"
#include "shared/print.h"

using namespace ibm_pc;

namespace {

constexpr uint8_t kEightNoneOne = kLcrEightBits;  // parity and stop bits clear: none, and one
constexpr int32_t kHandshakeAbove = 2400;
constexpr uint32_t kSendLimit = 90;  // clock ticks per byte, about 4.9 seconds
constexpr int kReceiveSize = 128;
constexpr int kRtsOffAbove = 64;

// COM1 to COM4: the base to use when the BIOS table holds 0 (none for COM1 and
// COM2, whose addresses the BIOS would have found).
constexpr uint16_t kBaseWhenBiosHasNone[kComCount] = {0, 0, kCom3Base, kCom4Base};

// The caller's port while the line is ours. serial_open sets base, then
// saved_divisor from the probe; open_port sets the rest, and taken from the
// moment the registers are saved; serial_close gives everything back and
// clears taken. Valid only while taken is set: the receive interrupt, the
// sends and the close read it then.
struct Line {
  bool taken = false;  // the close has registers to give back
  bool handshake = false;
  uint16_t base = 0;
  uint8_t vector_number = 0;
  uint8_t irq_bit = 0;

  uint8_t saved_ier = 0, saved_lcr = 0, saved_mcr = 0;
  uint16_t saved_divisor = 0;
  pc::Isr saved_vector = nullptr;
  bool irq_was_masked = false;
  bool vector_hooked = false;

  uint8_t* receive_buffer = nullptr;  // from conventional memory; nothing reads it
  int received = 0;
  bool rts_dropped = false;
  // A text met its limit and the line has taken no byte since: later texts
  // do not wait for it, so a caller who stopped reading holds the run once.
  bool stalled = false;
};
Line line;

void write_divisor(uint16_t divisor, uint8_t lcr) {
  pc::out(line.base + kUartLcr, lcr | kLcrDlab);
  pc::out(line.base + kUartDll, divisor & 0xFF);
  pc::out(line.base + kUartDlm, divisor >> 8);
  pc::out(line.base + kUartLcr, lcr);
}

// Bytes the caller types: kept until the buffer is full, then dropped. With the
// handshake the modem is asked to stop once more than half the buffer is held.
void receive_interrupt() {
  pc::in(line.base + kUartIir);
  while (pc::in(line.base + kUartLsr) & kLsrDataReady) {
    uint8_t byte = pc::in(line.base + kUartRbr);
    if (line.received < kReceiveSize) line.receive_buffer[line.received++] = byte;
    if (line.handshake && line.received > kRtsOffAbove && !line.rts_dropped) {
      line.rts_dropped = true;
      pc::out(line.base + kUartMcr, kMcrDtr | kMcrOut2);
    }
  }
  pc::out(kPicCommand, kPicEndOfInterrupt);
}

// The divisor the port runs with, leaving the UART as it was found; 0 when no
// UART answers there (an empty bus reads 0FFh, DLAB set) or DLAB was already set.
uint16_t read_divisor() {
  // The probe sets DLAB and puts it back; a signal that struck in between would
  // end the run before the close is registered and leave DLAB set, so it
  // waits until the UART is as it was.
  process::hold_signals(true);
  pc::disable_interrupts();
  uint8_t lcr = pc::in(line.base + kUartLcr);
  uint16_t divisor = 0;
  if (!(lcr & kLcrDlab)) {
    pc::out(line.base + kUartLcr, lcr | kLcrDlab);
    if (pc::in(line.base + kUartLcr) & kLcrDlab)
      divisor = pc::in(line.base + kUartDll) | pc::in(line.base + kUartDlm) << 8;
    pc::out(line.base + kUartLcr, lcr);
  }
  pc::enable_interrupts();
  process::hold_signals(false);
  return divisor;
}

// Programs the port for rate, 8N1, and takes its receive interrupt. Changes
// nothing when the receive buffer cannot be had. From the moment the registers
// are saved the port counts as taken, so that a close, also one run by a
// signal in the middle of this, gives back whatever was changed.
bool open_port(int irq, int32_t rate) {
  line.receive_buffer = static_cast<uint8_t*>(dos::allocate(kReceiveSize));
  if (line.receive_buffer == nullptr) return false;
  line.received = 0;
  line.rts_dropped = false;
  line.stalled = false;
  line.vector_hooked = false;
  line.handshake = rate > kHandshakeAbove;
  line.vector_number = static_cast<uint8_t>(kFirstIrqVector + irq);
  line.irq_bit = static_cast<uint8_t>(1 << irq);

  pc::disable_interrupts();
  line.saved_ier = pc::in(line.base + kUartIer);
  line.saved_lcr = pc::in(line.base + kUartLcr);
  line.saved_mcr = pc::in(line.base + kUartMcr);
  line.taken = true;

  uint16_t divisor = static_cast<uint16_t>(kUartClock / static_cast<uint32_t>(rate));
  pc::out(line.base + kUartLcr, kEightNoneOne | kLcrDlab);
  pc::out(line.base + kUartDll, divisor & 0xFF);
  pc::out(line.base + kUartDlm, divisor >> 8);
  bool answered = pc::in(line.base + kUartDll) == (divisor & 0xFF);
  pc::out(line.base + kUartLcr, kEightNoneOne);
  pc::enable_interrupts();
  if (!answered) {
    serial_close();
    return false;
  }

  pc::disable_interrupts();
  line.saved_vector = pc::vector(line.vector_number);
  uint8_t mask = pc::in(kPicMask);
  line.irq_was_masked = mask & line.irq_bit;
  line.vector_hooked = true;
  pc::set_vector(line.vector_number, receive_interrupt);
  pc::out(kPicMask, mask & ~line.irq_bit);
  pc::out(line.base + kUartMcr, kMcrDtr | kMcrRts | kMcrOut2);
  pc::out(line.base + kUartIer, kIerReceived);
  pc::enable_interrupts();
  return true;
}

bool ready_to_send() {
  if (!(pc::in(line.base + kUartLsr) & kLsrThre)) return false;
  return !line.handshake || (pc::in(line.base + kUartMsr) & kMsrCts);
}

}  // namespace

void serial_open(int16_t port) {
  if (line.taken || !is_com(port)) return;
  line.base = pc::bios_word(bios_com_word(port));
  if (line.base == 0) line.base = kBaseWhenBiosHasNone[port - kFirstCom];
  if (line.base == 0) return;
  // A COM1 that the BIOS found at COM2's usual address raises COM2's line.
  int irq = port == 1 && line.base == kCom2Base ? kCom2Irq : kComPorts[port - kFirstCom].irq;

  line.saved_divisor = read_divisor();
  if (line.saved_divisor == 0) return;
  add_clean_up_handler(serial_close);
  if (!open_port(irq, static_cast<int32_t>(kUartClock / line.saved_divisor))) return;
  if (!(pc::in(line.base + kUartMsr) & kMsrDcd)) serial_close();
}

bool serial_is_open() { return line.taken; }

void serial_send(std::string_view bytes) {
  if (!line.taken) return;
  for (char byte : bytes) {
    if (line.stalled && !ready_to_send()) return;
    uint32_t start = pc::ticks();
    while (!ready_to_send()) {
      if (pc::ticks() - start >= kSendLimit) {
        line.stalled = true;
        return;
      }
    }
    pc::out(line.base + kUartThr, static_cast<uint8_t>(byte));
    line.stalled = false;
  }
}

void serial_close() {
  if (!line.taken) return;
  pc::disable_interrupts();
  pc::out(line.base + kUartIer, line.saved_ier);
  if (line.vector_hooked) {
    if (line.irq_was_masked) pc::out(kPicMask, pc::in(kPicMask) | line.irq_bit);
    pc::set_vector(line.vector_number, line.saved_vector);
  }
  write_divisor(line.saved_divisor, line.saved_lcr);
  pc::out(line.base + kUartMcr, line.saved_mcr);
  pc::enable_interrupts();
  dos::release(line.receive_buffer);
  line.receive_buffer = nullptr;
  line.taken = false;
}

void caller_output(std::string_view text) {
  print_line(text);
  if (!line.taken) return;
  std::string bytes(text);
  bytes += "\r\n";
  serial_send(bytes);
}
