// The 8250 UART of the virtual PC: its registers as a program sees them at
// base + 0..7, with the wire beyond its pins. The UART takes its wire over on
// its first access and shows the settings the wire already runs with; it
// tells the wire about a new speed or framing only when the program really
// changed them, so that a port that was only probed is left as it was.
#pragma once
#include <cstdint>

#include "platform/pc/ibm_pc.h"
#include "platform/pc/wire.h"

struct Uart {
  Wire* wire = nullptr;
  bool touched = false;  // attach was tried (on the first access)
  bool present = false;  // the wire attached: the UART answers

  uint16_t divisor = 0;
  uint8_t ier = 0, lcr = 0, mcr = 0, lsr = 0, msr = 0, scratch = 0;
  uint8_t rbr = 0;
  uint8_t thr = 0;
  bool thr_held = false;        // a byte waits in THR for the wire to take it
  bool thre_interrupt = false;  // THR became empty and nobody has seen it yet
  bool program_polls = false;   // LSR or RBR read since IER was last written: bytes are taken by polling

  // What the wire was last told, so that only real changes reach it.
  bool divisor_written = false;  // since DLAB was last cleared
  uint8_t wire_lcr = 0;
  bool pin_dtr = false, pin_rts = false;  // as last driven on the wire
};

namespace uart {

// A UART whose pins go to wire; nothing is asked of the wire yet.
void init(Uart* uart, Wire* wire);
// reg is the offset 0..7 (ibm_pc::kUartRbr ...). Reads 0FFh and ignores
// writes when the wire did not attach.
uint8_t read(Uart* uart, uint8_t reg);
void write(Uart* uart, uint8_t reg, uint8_t value);
// Time passes: the UART samples the modem's inputs, sends a byte held in THR
// when the wire can take it, and takes a typed byte into an empty RBR.
void poll(Uart* uart);
// The program reads the tick counter: a UART whose transmitter waits on its
// wire lets the wire wait up to ms for the line to move, and shows what the
// wait found. True when the wire looked at the line in its wait.
bool wait(Uart* uart, int ms);
// The interrupt output towards the 8259: an IER-enabled source pending, gated
// by OUT2 (whose pin is inactive in loopback, so a looped UART interrupts nobody).
bool interrupt_pending(const Uart* uart);

}  // namespace uart
