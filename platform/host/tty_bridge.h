// The tty bridge: a Linux tty on the line side of a virtual 8250. It attaches
// without resetting anything (so DTR never falls), shows the tty's speed,
// framing and modem lines as the UART's registers, maps the program's changes
// back onto the tty, and at the end drains for a bounded time, flushes the rest
// and puts the saved termios back exactly, except that HUPCL ends cleared.
// An inherited tty (a descriptor the BBS handed over) is the BBS's: it is
// neither closed here nor flushed, and its termios goes back exactly, HUPCL
// included.
//
// The bridge gathers what the UART hands it and writes it as texts: after each
// CR LF (the end of a caller-output text), when its buffer is full, and when
// the line is given back. The transmitter shows empty while the bytes gathered
// and those still in the tty's output queue (TIOCOUTQ) are fewer than the line
// sends in about a second, so the program's own limit of a byte counts from
// the byte the tty did not take: the queue not moving, not a write returning.
#pragma once
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/wire.h"

struct TtyBridge : Wire {
  static constexpr int kGatherSize = 4096;
  // The least of what may be on its way: the kernel's own mark below which a
  // tty counts as writable, so a slow line takes bytes as it did one at a time.
  static constexpr int kLeastInFlight = 256;

  TtyBridge() = default;
  explicit TtyBridge(std::string path) : path(std::move(path)) {}
  // The tty on descriptor fd, inherited.
  static TtyBridge inherited(int fd);
  std::string path;
  int inherited_fd = -1;
  // What the caller types stays on the tty, for the game that reads it
  // there next (the caller on standard input and output).
  bool leaves_input = false;

  bool attach(WireSettings* shown) override;
  void set_format(uint16_t divisor, uint8_t lcr) override;
  void set_modem_control(bool dtr, bool rts) override;
  uint8_t modem_inputs() override;
  bool can_send() override;
  WaitLook wait(int ms) override;
  void send(uint8_t byte) override;
  bool receive(uint8_t* byte) override;
  void detach() override;
  std::string_view refusal() const override { return refused; }

  int fd = -1;
  termios saved{};
  bool modem_lines = true;       // false for a tty without them (a pseudo-terminal)
  bool termios_written = false;  // set_format() reprogrammed the tty since attach
  std::string refused;           // why the last attach failed

  // Where the bytes are written without waiting: fd, when it does not block
  // (opened here, or the BBS's with O_NONBLOCK), else an open of the same tty
  // of the bridge's own, or -1 when none could be had: then each byte is
  // written alone once poll says the tty takes one, as a blocking descriptor
  // must be.
  int write_fd = -1;
  bool own_write_fd = false;
  std::vector<uint8_t> gathered;  // bytes the tty has not taken yet
  bool after_cr = false;          // the last byte handed over was CR: an LF now ends a text
  int queued = 0;                 // the tty's output queue as last seen, and what was written since
  int in_flight = kGatherSize;    // the most gathered and queued at once, from the line's speed
  int byte_ms = 1;                // how long a byte takes on the line, rounded up

  // Between termios and the UART's registers, each way through one table.
  // divisor_of: 0 for B0, 1 for speeds above 115200. speed_of: fallback (the
  // tty's speed now) when it shows as divisor already, else the speed code of
  // exactly 115200 / divisor bps, else fallback.
  static uint16_t divisor_of(speed_t speed);
  static speed_t speed_of(uint16_t divisor, speed_t fallback);
  // Data bits, stop bits and parity (even, stick) as LCR bits 0-5, DLAB clear.
  static uint8_t lcr_of(tcflag_t cflag);
  static tcflag_t cflag_of(uint8_t lcr);
  // What a line of this speed sends in about a second, at least
  // kLeastInFlight and at most kGatherSize; kGatherSize for a tty without
  // modem lines, whose speed says nothing.
  static int in_flight_for(speed_t speed, bool modem_lines);
  // Milliseconds that one byte (start, eight bits, stop) takes at speed, at
  // least 1; 1 for a speed of none.
  static int byte_ms_for(speed_t speed);
};

// The tty's requests that a test stands in for, to stage what a
// pseudo-terminal does not have: modem lines (CTS off) and an output queue
// that drains at the line's speed, or stops. The bridge always calls through
// tty_seams; kHostTtySeams are the host's own, for a stand-in to call and for
// a test to put back.
struct TtySeams {
  int (*modem_lines)(int fd, int* lines);   // TIOCMGET
  int (*output_queue)(int fd, int* bytes);  // TIOCOUTQ
};
extern const TtySeams kHostTtySeams;
extern TtySeams tty_seams;
