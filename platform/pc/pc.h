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
#include <string>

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
// Gives back every wire that attached (the bridge drains and gives its tty back).
void shutdown();

// The host's own setting of COMn, for the one line that says why the port is
// absent: the setting as written ("TORVANEK_COM2=/dev/ttyUSB0") and, when it
// cannot be used, why. A port the host set up by default has none.
void set_com_setting(int com, std::string setting, std::string reason);
// "TORVANEK_COM2=/dev/ttyUSB0: No such file or directory" when COMn has a
// setting of its own that could not be used, found at boot or when its line
// would not attach; empty for every other port.
std::string com_problem(int com);

// A line that COMn takes only when the program asks for it, because only the
// program knows which port it uses (the door file's telnet handle): wire is
// null when its setting cannot be used; setting and reason as above.
void offer_line(int com, Wire* wire, std::string setting, std::string reason);
// COMn takes the line offered for it, if any, in place of what it had: its
// standard base and a UART on that wire, or, for a line that cannot be used,
// no base and no UART (com_problem then says why). The offers end: no other
// port can take the same line.
void take_offered_line(int com);

}  // namespace pc
