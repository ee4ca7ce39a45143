// The caller's serial line, driven at the register level: the rate is read
// from the UART as the BBS left it, the port is reprogrammed to 8N1 at that
// rate with its receive interrupt hooked, and at the close every register, the
// interrupt vector and the 8259 mask go back as they were. DTR is on in every
// value written to the modem control register while the line is ours, so the
// modem never sees it fall.
#include "limiter/serial.h"

#include <string>

#include "platform/ibm_pc.h"
#include "platform/memory.h"
#include "platform/pc.h"
#include "platform/process.h"
#include "shared/frame.h"
#include "shared/print.h"

using namespace ibm_pc;

namespace {

constexpr uint8_t kEightNoneOne = kLcrEightBits;  // parity and stop bits clear: none, and one
constexpr uint32_t kRateBase = 115200;
constexpr int32_t kHandshakeAbove = 2400;
constexpr uint32_t kSendLimit = 90;  // clock ticks per byte, about 4.9 seconds
constexpr int kReceiveSize = 128;
constexpr int kRtsOffAbove = 64;

// COM1 to COM4: the base when the BIOS table holds 0 (none for COM1 and COM2),
// and the interrupt line the port raises.
struct ComDefault {
  uint16_t base;
  int irq;
};
constexpr ComDefault kComDefaults[] = {{0, kCom1Irq}, {0, kCom2Irq}, {kCom3Base, kCom3Irq}, {kCom4Base, kCom4Irq}};

bool port_taken = false;  // the close has registers to give back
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

void write_divisor(uint16_t divisor, uint8_t lcr) {
  pc::out(base + kUartLcr, lcr | kLcrDlab);
  pc::out(base + kUartDll, divisor & 0xFF);
  pc::out(base + kUartDlm, divisor >> 8);
  pc::out(base + kUartLcr, lcr);
}

// Bytes the caller types: kept until the buffer is full, then dropped. With the
// handshake the modem is asked to stop once more than half the buffer is held.
void receive_interrupt() {
  pc::in(base + kUartIir);
  while (pc::in(base + kUartLsr) & kLsrDataReady) {
    uint8_t byte = pc::in(base + kUartRbr);
    if (received < kReceiveSize) receive_buffer[received++] = byte;
    if (handshake && received > kRtsOffAbove && !rts_dropped) {
      rts_dropped = true;
      pc::out(base + kUartMcr, kMcrDtr | kMcrOut2);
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
  uint8_t lcr = pc::in(base + kUartLcr);
  uint16_t divisor = 0;
  if (!(lcr & kLcrDlab)) {
    pc::out(base + kUartLcr, lcr | kLcrDlab);
    if (pc::in(base + kUartLcr) & kLcrDlab) divisor = pc::in(base + kUartDll) | pc::in(base + kUartDlm) << 8;
    pc::out(base + kUartLcr, lcr);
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
  receive_buffer = static_cast<uint8_t*>(dos::allocate(kReceiveSize));
  if (receive_buffer == nullptr) return false;
  received = 0;
  rts_dropped = false;
  vector_hooked = false;
  handshake = rate > kHandshakeAbove;
  vector_number = static_cast<uint8_t>(kFirstIrqVector + irq);
  irq_bit = static_cast<uint8_t>(1 << irq);

  pc::disable_interrupts();
  saved_ier = pc::in(base + kUartIer);
  saved_lcr = pc::in(base + kUartLcr);
  saved_mcr = pc::in(base + kUartMcr);
  port_taken = true;

  uint16_t divisor = static_cast<uint16_t>(kRateBase / static_cast<uint32_t>(rate));
  pc::out(base + kUartLcr, kEightNoneOne | kLcrDlab);
  pc::out(base + kUartDll, divisor & 0xFF);
  pc::out(base + kUartDlm, divisor >> 8);
  bool answered = pc::in(base + kUartDll) == (divisor & 0xFF);
  pc::out(base + kUartLcr, kEightNoneOne);
  pc::enable_interrupts();
  if (!answered) {
    serial_close();
    return false;
  }

  pc::disable_interrupts();
  saved_vector = pc::vector(vector_number);
  uint8_t mask = pc::in(kPicMask);
  irq_was_masked = mask & irq_bit;
  vector_hooked = true;
  pc::set_vector(vector_number, receive_interrupt);
  pc::out(kPicMask, mask & ~irq_bit);
  pc::out(base + kUartMcr, kMcrDtr | kMcrRts | kMcrOut2);
  pc::out(base + kUartIer, kIerReceived);
  pc::enable_interrupts();
  return true;
}

bool ready_to_send() {
  if (!(pc::in(base + kUartLsr) & kLsrThre)) return false;
  return !handshake || (pc::in(base + kUartMsr) & kMsrCts);
}

}  // namespace

void serial_open(int16_t port) {
  if (port_taken || port < 1 || port > 4) return;
  const ComDefault& com = kComDefaults[port - 1];
  base = pc::bios_word(static_cast<uint16_t>(kBiosComTable + 2 * (port - 1)));
  if (base == 0) base = com.base;
  if (base == 0) return;
  // A COM1 that the BIOS found at COM2's usual address raises COM2's line.
  int irq = port == 1 && base == kCom2Base ? kCom2Irq : com.irq;

  saved_divisor = read_divisor();
  if (saved_divisor == 0) return;
  add_clean_up_handler(serial_close);
  if (!open_port(irq, static_cast<int32_t>(kRateBase / saved_divisor))) return;
  if (!(pc::in(base + kUartMsr) & kMsrDcd)) serial_close();
}

bool serial_is_open() { return port_taken; }

void serial_send(std::string_view bytes) {
  if (!port_taken) return;
  for (char byte : bytes) {
    uint32_t start = pc::ticks();
    while (!ready_to_send())
      if (pc::ticks() - start >= kSendLimit) return;
    pc::out(base + kUartThr, static_cast<uint8_t>(byte));
  }
}

void serial_close() {
  if (!port_taken) return;
  pc::disable_interrupts();
  pc::out(base + kUartIer, saved_ier);
  if (vector_hooked) {
    if (irq_was_masked) pc::out(kPicMask, pc::in(kPicMask) | irq_bit);
    pc::set_vector(vector_number, saved_vector);
  }
  write_divisor(saved_divisor, saved_lcr);
  pc::out(base + kUartMcr, saved_mcr);
  pc::enable_interrupts();
  dos::release(receive_buffer);
  receive_buffer = nullptr;
  port_taken = false;
}

void caller_output(std::string_view text) {
  print_line(text);
  if (!port_taken) return;
  std::string bytes(text);
  bytes += "\r\n";
  serial_send(bytes);
}
