// A byte line on the line side of a virtual 8250: an inherited stream socket,
// pipe or FIFO that takes the bytes as they are (or, in telnet mode, 0FFh
// doubled and a lone CR followed by NUL). It shows as a UART at 115200 bit/s,
// 8N1, with CTS and DSR on and carrier while the peer is there. The descriptor
// belongs to the BBS: it is never closed, and nothing of it is changed.
#pragma once
#include <cstdint>

#include "platform/wire.h"

struct ByteWire : Wire {
  ByteWire() = default;
  ByteWire(int fd, bool socket, bool telnet) : fd(fd), socket(socket), telnet(telnet) {}
  int fd = -1;
  bool socket = false;  // sent with send(), else write()
  bool telnet = false;

  bool attach(WireSettings* shown) override;
  void set_format(uint16_t divisor, uint8_t lcr) override;
  void set_modem_control(bool dtr, bool rts) override;
  uint8_t modem_inputs() override;
  bool can_send() override;
  void send(uint8_t byte) override;
  bool receive(uint8_t* byte) override;
  void detach() override;

  bool gone = false;     // the peer has gone: from now on bytes are dropped at once
  bool held_cr = false;  // telnet: a CR waits to see whether LF follows
  // Bytes owed to the line that it did not take at once (the rest of an
  // escape pair): they go before anything new is taken.
  uint8_t owed[8] = {};
  int owed_count = 0;
};
