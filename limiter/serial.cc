// The caller's serial line, driven at the register level: the rate is read
// from the UART as the BBS left it, the port is reprogrammed to 8N1 at that
// rate with its receive interrupt hooked, and at the close every register, the
// interrupt vector and the 8259 mask go back as they were. DTR is on in every
// value written to the modem control register while the line is ours, so the
// modem never sees it fall.
#include "limiter/serial.h"

#include <string>

#include "platform/memory.h"
#include "platform/pc.h"
#include "shared/frame.h"

namespace {

// 8250 registers, offsets from the base address.
constexpr uint16_t kRbr = 0, kThr = 0, kDll = 0;  // DLL with DLAB set
constexpr uint16_t kIer = 1, kDlm = 1;            // DLM with DLAB set
constexpr uint16_t kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6;

constexpr uint8_t kDlab = 0x80;
constexpr uint8_t kEightNoneOne = 0x03;
constexpr uint8_t kLsrDataReady = 0x01, kLsrThre = 0x20;
constexpr uint8_t kMsrCts = 0x10, kMsrDcd = 0x80;
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut2 = 0x08;
constexpr uint8_t kIerReceived = 0x01;

// The 8259.
constexpr uint16_t kPicCommand = 0x20, kPicMask = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kFirstIrqVector = 0x08;

constexpr uint32_t kRateBase = 115200;
constexpr int32_t kHandshakeAbove = 2400;
constexpr uint32_t kSendLimit = 90;  // clock ticks per byte, about 4.9 seconds
constexpr int kReceiveSize = 128;
constexpr int kRtsOffAbove = 64;

// COM1 to COM4: the base when the BIOS table holds 0 (none for COM1 and COM2),
// and the interrupt line the port raises.
struct ComPort {
  uint16_t default_base;
  int irq;
};
constexpr ComPort kComPorts[] = {{0, 4}, {0, 3}, {0x3E8, 4}, {0x2E8, 3}};
// A COM1 that the BIOS found at COM2's usual address raises COM2's line.
constexpr uint16_t kSecondaryBase = 0x2F8;
constexpr int kSecondaryIrq = 3;

bool line_open = false;  // the port is taken: the close gives it back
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
  pc::out(base + kLcr, lcr | kDlab);
  pc::out(base + kDll, divisor & 0xFF);
  pc::out(base + kDlm, divisor >> 8);
  pc::out(base + kLcr, lcr);
}

// Bytes the caller types: kept until the buffer is full, then dropped. With the
// handshake the modem is asked to stop once more than half the buffer is held.
void receive_interrupt() {
  pc::in(base + kIir);
  while (pc::in(base + kLsr) & kLsrDataReady) {
    uint8_t byte = pc::in(base + kRbr);
    if (received < kReceiveSize) receive_buffer[received++] = byte;
    if (handshake && received > kRtsOffAbove && !rts_dropped) {
      rts_dropped = true;
      pc::out(base + kMcr, kMcrDtr | kMcrOut2);
    }
  }
  pc::out(kPicCommand, kEndOfInterrupt);
}

// The divisor the port runs with, leaving the UART as it was found; 0 when no
// UART answers there (an empty bus reads 0FFh, DLAB set) or DLAB was already set.
uint16_t read_divisor() {
  pc::disable_interrupts();
  uint8_t lcr = pc::in(base + kLcr);
  uint16_t divisor = 0;
  if (!(lcr & kDlab)) {
    pc::out(base + kLcr, lcr | kDlab);
    if (pc::in(base + kLcr) & kDlab) divisor = pc::in(base + kDll) | pc::in(base + kDlm) << 8;
    pc::out(base + kLcr, lcr);
  }
  pc::enable_interrupts();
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
  saved_ier = pc::in(base + kIer);
  saved_lcr = pc::in(base + kLcr);
  saved_mcr = pc::in(base + kMcr);
  line_open = true;

  uint16_t divisor = static_cast<uint16_t>(kRateBase / static_cast<uint32_t>(rate));
  pc::out(base + kLcr, kEightNoneOne | kDlab);
  pc::out(base + kDll, divisor & 0xFF);
  pc::out(base + kDlm, divisor >> 8);
  bool answered = pc::in(base + kDll) == (divisor & 0xFF);
  pc::out(base + kLcr, kEightNoneOne);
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
  pc::out(base + kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  pc::out(base + kIer, kIerReceived);
  pc::enable_interrupts();
  return true;
}

bool ready_to_send() {
  if (!(pc::in(base + kLsr) & kLsrThre)) return false;
  return !handshake || (pc::in(base + kMsr) & kMsrCts);
}

}  // namespace

void serial_open(int16_t port) {
  if (line_open || port < 1 || port > 4) return;
  const ComPort& com = kComPorts[port - 1];
  base = pc::bios_word(static_cast<uint16_t>(2 * (port - 1)));
  if (base == 0) base = com.default_base;
  if (base == 0) return;
  int irq = port == 1 && base == kSecondaryBase ? kSecondaryIrq : com.irq;

  saved_divisor = read_divisor();
  if (saved_divisor == 0) return;
  at_end(serial_close);
  if (!open_port(irq, static_cast<int32_t>(kRateBase / saved_divisor))) return;
  if (!(pc::in(base + kMsr) & kMsrDcd)) serial_close();
}

bool serial_is_open() { return line_open; }

void serial_send(std::string_view bytes) {
  if (!line_open) return;
  for (char byte : bytes) {
    uint32_t start = pc::ticks();
    while (!ready_to_send())
      if (pc::ticks() - start >= kSendLimit) return;
    pc::out(base + kThr, static_cast<uint8_t>(byte));
  }
}

void serial_close() {
  if (!line_open) return;
  pc::disable_interrupts();
  pc::out(base + kIer, saved_ier);
  if (vector_hooked) {
    if (irq_was_masked) pc::out(kPicMask, pc::in(kPicMask) | irq_bit);
    pc::set_vector(vector_number, saved_vector);
  }
  write_divisor(saved_divisor, saved_lcr);
  pc::out(base + kMcr, saved_mcr);
  pc::enable_interrupts();
  dos::release(receive_buffer);
  receive_buffer = nullptr;
  line_open = false;
}

void caller_output(std::string_view text) {
  print_line(text);
  if (!line_open) return;
  std::string bytes(text);
  bytes += "\r\n";
  serial_send(bytes);
}
