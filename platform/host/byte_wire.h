// A byte line on the line side of a virtual 8250: an inherited stream socket,
// pipe or FIFO that takes the bytes as they are (or, in telnet mode, 0FFh
// doubled and a lone CR followed by NUL). It shows as a UART at 115200 bit/s,
// 8N1, with CTS and DSR on and carrier while the peer is there. The descriptor
// belongs to the BBS: it is never closed, and nothing of it is changed.
//
// The line gathers what the UART hands it and writes it as texts: after each
// CR LF (the end of a caller-output text), when its buffer is full, and when
// the line is given back. The transmitter shows empty while the buffer has
// room, so the program's own limits see a line that stalls only once the
// buffer is full and the peer takes nothing.
#pragma once
#include <cstdint>

#include "platform/pc/wire.h"

struct ByteWire : Wire {
  // One write at most: no more than a pipe takes whole once poll says it has room.
  static constexpr int kGatherSize = 4096;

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
  WaitLook wait(int ms) override;
  void send(uint8_t byte) override;
  bool receive(uint8_t* byte) override;
  void detach() override;

  // The line's state, set by attach and kept up by each call after it.
  bool gone = false;        // the peer has gone: from now on bytes are dropped at once
  bool held_cr = false;     // telnet: a CR waits to see whether LF follows
  bool after_cr = false;    // the last byte handed over was CR: an LF now ends a text
  bool peer_asked = false;  // modem_inputs() has asked the descriptor for its peer
  // Bytes gathered, escaped as they go out, that the peer has not taken yet.
  uint8_t gathered[kGatherSize] = {};
  int gathered_count = 0;
  // Writes made since the attach: what the line cost the system, for tests
  // and benchmarks to count.
  int writes = 0;
};
