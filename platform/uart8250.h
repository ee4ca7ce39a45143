// The 8250 UART of the virtual PC: its registers as a program sees them at
// base + 0..7, with the line beyond its pins. The UART takes its line over on
// its first access and shows the settings the line already runs with; it
// tells the line about a new speed or framing only when the program really
// changed them, so that a port that was only probed is left as it was.
#pragma once
#include <cstdint>

#include "platform/wire.h"

// Register offsets from the base address.
enum : uint8_t {
  kUartRbr = 0, kUartThr = 0, kUartDll = 0,  // DLL with DLAB set
  kUartIer = 1, kUartDlm = 1,                // DLM with DLAB set
  kUartIir = 2, kUartLcr = 3, kUartMcr = 4, kUartLsr = 5, kUartMsr = 6, kUartScratch = 7,
};

enum : uint8_t { kLcrDlab = 0x80 };
enum : uint8_t {
  kIerReceived = 0x01, kIerThre = 0x02, kIerLineStatus = 0x04, kIerModemStatus = 0x08,
};
enum : uint8_t {
  kLsrDataReady = 0x01, kLsrOverrun = 0x02, kLsrErrors = 0x1E, kLsrThre = 0x20, kLsrTemt = 0x40,
};
// MSR bits 0-3: changes of CTS, DSR, DCD since the last MSR read, and RI's
// trailing edge.
enum : uint8_t { kMsrDcts = 0x01, kMsrDdsr = 0x02, kMsrTeri = 0x04, kMsrDdcd = 0x08 };
enum : uint8_t {
  kIirModemStatus = 0x00, kIirNone = 0x01, kIirThre = 0x02, kIirReceived = 0x04, kIirLineStatus = 0x06,
};

struct Uart {
  Wire* wire = nullptr;
  bool touched = false;  // attach was tried (on the first access)
  bool present = false;  // the line attached: the UART answers

  uint16_t divisor = 0;
  uint8_t ier = 0, lcr = 0, mcr = 0, lsr = 0, msr = 0, scratch = 0;
  uint8_t rbr = 0;
  uint8_t thr = 0;
  bool thr_held = false;        // a byte waits in THR for the line to take it
  bool thre_interrupt = false;  // THR became empty and nobody has seen it yet
  bool reader = false;          // LSR or RBR read since IER was last written: a polling program

  // What the line was last told, so that only real changes reach it.
  bool divisor_written = false;  // since DLAB was last cleared
  uint8_t line_lcr = 0;
  bool pin_dtr = false, pin_rts = false;  // as last driven on the line
};

namespace uart {

// A UART whose pins go to line; nothing is asked of the line yet.
void init(Uart* uart, Wire* wire);
// reg is the offset 0..7. Reads 0FFh and ignores writes when the line did not
// attach.
uint8_t read(Uart* uart, uint8_t reg);
void write(Uart* uart, uint8_t reg, uint8_t value);
// Time passes: the UART samples the modem's inputs, sends a byte held in THR
// when the line can take it, and takes a typed byte into an empty RBR.
void poll(Uart* uart);
// The interrupt output towards the 8259: an IER-enabled source pending, gated
// by OUT2 (whose pin is inactive in loopback, so a looped UART interrupts nobody).
bool interrupt_pending(const Uart* uart);

}  // namespace uart
