// The tty bridge: a Linux tty on the line side of a virtual 8250. It attaches
// without resetting anything (so DTR never falls), shows the tty's speed,
// framing and modem lines as the UART's registers, maps the program's changes
// back onto the tty, and at the end drains for a bounded time, flushes the rest
// and puts the saved termios back exactly, except that HUPCL ends cleared.
// An inherited tty (a descriptor the BBS handed over) is the BBS's: it is
// neither opened nor closed here, never flushed, and its termios goes back
// exactly, HUPCL included.
#pragma once
#include <termios.h>

#include <string>
#include <string_view>

#include "platform/pc/wire.h"

struct TtyBridge : Wire {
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

  // Between termios and the UART's registers, each way through one table.
  // divisor_of: 0 for B0, 1 for speeds above 115200. speed_of: fallback (the
  // tty's speed now) when it shows as divisor already, else the speed code of
  // exactly 115200 / divisor bps, else fallback.
  static uint16_t divisor_of(speed_t speed);
  static speed_t speed_of(uint16_t divisor, speed_t fallback);
  // Data bits, stop bits and parity (even, stick) as LCR bits 0-5, DLAB clear.
  static uint8_t lcr_of(tcflag_t cflag);
  static tcflag_t cflag_of(uint8_t lcr);
};
