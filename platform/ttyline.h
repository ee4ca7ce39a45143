// The tty bridge: a Linux tty on the line side of a virtual 8250. It attaches
// without resetting anything (so DTR never falls), shows the tty's speed,
// framing and modem lines as the UART's registers, maps the program's changes
// back onto the tty, and at the end drains for a bounded time, flushes the rest
// and puts the saved termios back exactly, except that HUPCL ends cleared.
#pragma once
#include <string>
#include <termios.h>

#include "platform/line.h"

struct TtyLine : Line {
  explicit TtyLine(std::string path) : path(std::move(path)) {}
  std::string path;

  bool attach(LineSettings* shown) override;
  void set_format(uint16_t divisor, uint8_t lcr) override;
  void set_modem_control(bool dtr, bool rts) override;
  uint8_t modem_inputs() override;
  bool can_send() override;
  void send(uint8_t byte) override;
  bool receive(uint8_t* byte) override;
  void detach() override;

  int fd = -1;
  termios saved{};
  bool modem_lines = true;  // false for a tty without them (a pseudo-terminal)
};
