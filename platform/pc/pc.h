// The virtual PC beneath the limiter's serial code: the I/O port bus, the BIOS
// data area (COM table and tick counter), the interrupt flag, interrupt
// vectors, the 8259 at 20h/21h, and 8250 UARTs at the addresses that have a
// device behind them. An address with nothing behind it reads 0FFh and ignores
// writes, as an empty ISA bus does.
//
// Interrupts are delivered at the program's port accesses and tick reads, where
// a real one could have struck: when a UART's IER, its OUT2, the 8259 mask and
// the interrupt flag all allow it, the installed vector is called with the
// interrupt flag clear, and not again for that line before its end of interrupt.
#pragma once
#include <cstdint>

struct Wire;

namespace pc {

uint8_t in(uint16_t port);
void out(uint16_t port, uint8_t value);
// A word of the BIOS data area at segment 40h (the COM table is 40:00..40:06).
uint16_t bios_word(uint16_t offset);
// The tick counter at 40:6Ch: 0 at start, 1193182 / 65536 ticks a second.
uint32_t ticks();
void disable_interrupts();
void enable_interrupts();

using Isr = void (*)();
Isr vector(uint8_t number);
void set_vector(uint8_t number, Isr isr);

}  // namespace pc

// Building the machine.
namespace pc {

// Where the tick counter comes from; tests give a fake one.
struct Clock {
  virtual ~Clock() = default;
  virtual uint32_t ticks() = 0;
};

// An empty machine: COM table all 0, no UARTs, IRQ3 and IRQ4 masked at the
// 8259 (mask register 0B8h), interrupts enabled, every vector null, ticks from
// the clock given (or the host's monotonic clock when null).
void reset(Clock* clock = nullptr);
void set_com_word(int com, uint16_t base);  // com 1..4
// An 8250 at base..base+7 whose pins go to wire; irq is the 8259 input it drives.
void attach_uart(uint16_t base, int irq, Wire* wire);
// Takes the UART at base off the bus, its wire given back if it attached.
void remove_uart(uint16_t base);
// Gives back every wire that attached (the bridge drains and gives its tty back).
void shutdown();

}  // namespace pc
