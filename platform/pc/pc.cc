// The virtual PC: the I/O bus with the 8259 and the attached 8250s, the BIOS
// data area, the tick counter, the interrupt flag and the vector table.
// Interrupts strike only where the program touches the machine (a port access
// or a tick read), after that access has taken effect.
#include "platform/pc/pc.h"

#include <time.h>

#include <cstring>

#include "platform/dos/process.h"
#include "platform/pc/ibm_pc.h"
#include "platform/pc/uart8250.h"

using namespace ibm_pc;

namespace {

constexpr uint64_t kNsPerSecond = 1000000000;

// Room for COM1 to COM4 and a few more.
constexpr int kMaxUarts = 8;

struct Slot {
  uint16_t base;
  int irq;
  Uart uart;
};

// The whole machine. pc::reset empties it (the tests' set-ups and the host's
// boot call it first); the boot attaches the UARTs and fills the COM table;
// the program's port accesses, tick reads and
// vector calls change the 8259, the flag and the vectors from then on. Valid
// from the first pc::reset to pc::shutdown, which leaves no UART attached.
struct Machine {
  Slot slots[kMaxUarts];
  int slot_count = 0;

  uint8_t bios_area[256] = {};
  pc::Clock* tick_clock = nullptr;
  timespec started = {};
  bool interrupt_flag = true;
  pc::Isr vectors[256] = {};
  uint8_t pic_mask = kPicMaskAtReset;
  uint8_t in_service = 0;

  // The last tick read waited on a line and looked at it: the access after
  // it needs no look of its own. Set by pc::ticks, cleared by that access.
  bool looked = false;
};
Machine machine;

Uart* uart_at(uint16_t port, uint8_t* reg) {
  for (int i = 0; i < machine.slot_count; ++i) {
    uint16_t offset = static_cast<uint16_t>(port - machine.slots[i].base);
    if (offset < kUartRegisters) {
      *reg = static_cast<uint8_t>(offset);
      return &machine.slots[i].uart;
    }
  }
  return nullptr;
}

void poll_uarts() {
  for (int i = 0; i < machine.slot_count; ++i) uart::poll(&machine.slots[i].uart);
}

bool irq_requested(int irq) {
  for (int i = 0; i < machine.slot_count; ++i)
    if (machine.slots[i].irq == irq && uart::interrupt_pending(&machine.slots[i].uart)) return true;
  return false;
}

// Fully nested, as the BIOS sets the 8259 up: a line in service holds back
// itself and every line of lower priority (higher number) until its end of
// interrupt. Each line is taken at most once per delivery point, so a routine
// that ends the interrupt without clearing its cause waits for the next one.
void deliver() {
  for (int irq = 0; irq < kIrqLines; ++irq) {
    uint8_t bit = static_cast<uint8_t>(1 << irq);
    if (!machine.interrupt_flag || (machine.pic_mask & bit)) continue;
    if (machine.in_service & ((bit << 1) - 1)) continue;
    if (!irq_requested(irq)) continue;
    machine.in_service |= bit;
    machine.interrupt_flag = false;
    pc::Isr isr = machine.vectors[kFirstIrqVector + irq];
    if (isr != nullptr) isr();
    machine.interrupt_flag = true;  // IRET restores the flags of the interrupted code
  }
}

// Around every access the UARTs see their wires again, and may interrupt
// after it. The one exception saves the host's requests, and lives here
// alone: a program that waits for its transmitter reads the tick counter and
// a status register in turn, and each look at a stalled line is a system
// call (a poll of a socket that the caller's modem does not empty). So a
// tick read that waited on a line (uart::wait) is taken as that tick's one
// look: neither it nor the program's access after it looks again, and that
// access reads what the wait found (an interrupt delivered at the tick read
// looks at its own accesses, as after any other access).
void before_access() {
  if (!machine.looked) poll_uarts();
}
void after_access() {
  if (!machine.looked) poll_uarts();
  machine.looked = false;
  deliver();
}

// Nanoseconds on the host's monotonic clock since the reset.
uint64_t host_elapsed() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t ns = (now.tv_sec - machine.started.tv_sec) * static_cast<int64_t>(kNsPerSecond) +
               (now.tv_nsec - machine.started.tv_nsec);
  return ns < 0 ? 0 : static_cast<uint64_t>(ns);
}

// The tick that elapsed nanoseconds fall in. Whole seconds and the rest apart
// (and timer cycles likewise), so that no product can overflow.
uint32_t tick_at(uint64_t elapsed) {
  uint64_t cycles = elapsed / kNsPerSecond * kTimerHz + elapsed % kNsPerSecond * kTimerHz / kNsPerSecond;
  return static_cast<uint32_t>(cycles / kCyclesPerTick);
}

// Milliseconds from elapsed to the start of the tick after tick, at least 1.
int ms_to_next_tick(uint64_t elapsed, uint32_t tick) {
  uint64_t cycles = (static_cast<uint64_t>(tick) + 1) * kCyclesPerTick;
  uint64_t next = cycles / kTimerHz * kNsPerSecond + cycles % kTimerHz * kNsPerSecond / kTimerHz;
  uint64_t left = next > elapsed ? next - elapsed : 0;
  return static_cast<int>(left / 1000000 + 1);
}

}  // namespace

namespace pc {

uint8_t in(uint16_t port) {
  process::safe_point();
  before_access();
  uint8_t value = kEmptyBus;
  uint8_t reg = 0;
  if (port == kPicCommand) {
    value = 0;
  } else if (port == kPicMask) {
    value = machine.pic_mask;
  } else if (Uart* uart = uart_at(port, &reg)) {
    value = uart::read(uart, reg);
  }
  after_access();
  return value;
}

void out(uint16_t port, uint8_t value) {
  process::safe_point();
  before_access();
  uint8_t reg = 0;
  if (port == kPicCommand) {
    // The lowest set bit is the line of highest priority in service.
    if (value == kPicEndOfInterrupt) machine.in_service &= static_cast<uint8_t>(machine.in_service - 1);
  } else if (port == kPicMask) {
    machine.pic_mask = value;
  } else if (Uart* uart = uart_at(port, &reg)) {
    uart::write(uart, reg, value);
  }
  after_access();
}

uint16_t bios_word(uint16_t offset) {
  if (offset >= sizeof machine.bios_area - 1) return 0;
  return static_cast<uint16_t>(machine.bios_area[offset] | machine.bios_area[offset + 1] << 8);
}

// A program that reads the counter while a transmitter waits on its line is
// waiting for that line: the line gets the rest of the tick to move (none on
// a test's clock), so that the wait is one look a tick and no busy loop, and
// a signal cuts it short. That look serves the UARTs until the next access.
uint32_t ticks() {
  process::safe_point();
  uint32_t now = 0;
  int rest_of_tick = 0;
  if (machine.tick_clock != nullptr) {
    now = machine.tick_clock->ticks();
  } else {
    uint64_t elapsed = host_elapsed();
    now = tick_at(elapsed);
    rest_of_tick = ms_to_next_tick(elapsed, now);
  }
  bool waited = false;
  for (int i = 0; i < machine.slot_count; ++i) waited = uart::wait(&machine.slots[i].uart, rest_of_tick) || waited;
  if (!waited) poll_uarts();
  // An interrupt routine run from here makes accesses of its own, which look
  // for themselves; the wait's look is kept for the program's access after
  // the tick read.
  machine.looked = false;
  deliver();
  machine.looked = waited;
  return now;
}

void disable_interrupts() { machine.interrupt_flag = false; }
void enable_interrupts() { machine.interrupt_flag = true; }

Isr vector(uint8_t number) { return machine.vectors[number]; }
void set_vector(uint8_t number, Isr isr) { machine.vectors[number] = isr; }

}  // namespace pc

// Forgets any UARTs without detaching their wires: those may be gone (a test's
// fake). pc::shutdown() is what gives wires back.
void pc::reset(Clock* clock) {
  machine.slot_count = 0;
  std::memset(machine.bios_area, 0, sizeof machine.bios_area);
  machine.tick_clock = clock;
  clock_gettime(CLOCK_MONOTONIC, &machine.started);
  machine.interrupt_flag = true;
  for (pc::Isr& isr : machine.vectors) isr = nullptr;
  machine.pic_mask = kPicMaskAtReset;
  machine.in_service = 0;
  machine.looked = false;
}

void pc::set_com_word(int com, uint16_t base) {
  if (!is_com(com)) return;
  uint16_t offset = bios_com_word(com);
  machine.bios_area[offset] = base & 0xFF;
  machine.bios_area[offset + 1] = base >> 8;
}

// A second UART at the same base takes the place of the first.
void pc::attach_uart(uint16_t base, int irq, Wire* wire) {
  int i = 0;
  while (i < machine.slot_count && machine.slots[i].base != base) ++i;
  if (i == kMaxUarts) return;
  if (i == machine.slot_count) ++machine.slot_count;
  machine.slots[i].base = base;
  machine.slots[i].irq = irq;
  uart::init(&machine.slots[i].uart, wire);
}

void pc::remove_uart(uint16_t base) {
  for (int i = 0; i < machine.slot_count; ++i) {
    if (machine.slots[i].base != base) continue;
    if (machine.slots[i].uart.present) machine.slots[i].uart.wire->detach();
    for (int j = i + 1; j < machine.slot_count; ++j) machine.slots[j - 1] = machine.slots[j];
    --machine.slot_count;
    return;
  }
}

void pc::shutdown() {
  for (int i = 0; i < machine.slot_count; ++i)
    if (machine.slots[i].uart.present) machine.slots[i].uart.wire->detach();
  machine.slot_count = 0;
}
