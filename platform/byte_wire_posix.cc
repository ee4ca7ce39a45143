// The byte line on Linux. Its descriptor is the BBS's, and so is its
// O_NONBLOCK: every write follows a poll that said the line takes bytes, and a
// socket is written with MSG_DONTWAIT and MSG_NOSIGNAL, so that neither a
// blocking descriptor nor a peer that has gone can hold or end the run. What
// the caller types is never read: it stays for the game.
#include "platform/byte_wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ibm_pc.h"

using namespace ibm_pc;

namespace {

// Shown at attach: divisor 1 (115200 bit/s), 8N1, DTR, RTS and OUT2 on.
constexpr uint16_t kDivisor = 1;
constexpr uint8_t kEightNoneOne = kLcrEightBits;  // parity and stop bits clear: none, and one

constexpr uint8_t kIac = 0xFF, kCr = 0x0D, kLf = 0x0A, kNul = 0x00;

// A hang-up, an error, or a descriptor that is no longer there: the peer has gone.
constexpr short kPeerGone = POLLHUP | POLLERR | POLLNVAL;

// The end of the run waits this long at most for bytes still owed.
constexpr int kDrainSteps = 300;
constexpr int kDrainStepMs = 10;

// Whether the line takes bytes now, or the peer has gone (then it takes
// everything into nothing).
bool takes_bytes(ByteWire* w, int wait_ms) {
  pollfd p = {w->fd, POLLOUT, 0};
  if (poll(&p, 1, wait_ms) != 1) return false;
  if (p.revents & kPeerGone) w->gone = true;
  return w->gone || (p.revents & POLLOUT);
}

// One write of what is owed; what the line does not take stays owed.
void write_owed(ByteWire* w) {
  size_t n = static_cast<size_t>(w->owed_count);
  ssize_t put = w->socket ? ::send(w->fd, w->owed, n, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(w->fd, w->owed, n);
  if (put < 0) {
    if (errno == EPIPE || errno == ECONNRESET) w->gone = true;
    // Anything but a line that is full for now, or a signal, loses the bytes
    // on the line, as a wire would.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) w->owed_count = 0;
    return;
  }
  std::memmove(w->owed, w->owed + put, n - static_cast<size_t>(put));
  w->owed_count -= static_cast<int>(put);
}

void owe(ByteWire* w, const uint8_t* bytes, int n) {
  for (int i = 0; i < n && w->owed_count < static_cast<int>(sizeof w->owed); ++i) w->owed[w->owed_count++] = bytes[i];
}

}  // namespace

bool ByteWire::attach(WireSettings* shown) {
  if (fd < 0) return false;
  gone = false;
  held_cr = false;
  owed_count = 0;
  shown->divisor = kDivisor;
  shown->lcr = kEightNoneOne;
  shown->mcr = kMcrDtr | kMcrRts | kMcrOut2;
  return true;
}

// Speed, framing and the modem's controls stay inside the UART: a byte line
// has none of them.
void ByteWire::set_format(uint16_t, uint8_t) {}
void ByteWire::set_modem_control(bool, bool) {}

uint8_t ByteWire::modem_inputs() {
  if (!gone) {
    pollfd p = {fd, 0, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & kPeerGone)) gone = true;
  }
  return kMsrCts | kMsrDsr | (gone ? 0 : kMsrDcd);
}

// While bytes are owed the line is busy: they go out after this poll, and the
// next byte waits for the next one.
bool ByteWire::can_send() {
  if (gone) return true;
  if (!takes_bytes(this, 0)) return false;
  if (gone) return true;
  if (owed_count == 0) return true;
  write_owed(this);
  return gone;
}

void ByteWire::send(uint8_t byte) {
  if (gone) return;
  uint8_t out[4];
  int n = 0;
  if (!telnet) {
    out[n++] = byte;
  } else {
    // A held CR goes out with the LF that follows it, else with a NUL.
    bool paired = false;
    if (held_cr) {
      held_cr = false;
      paired = byte == kLf;
      out[n++] = kCr;
      out[n++] = paired ? kLf : kNul;
    }
    if (!paired) {
      if (byte == kCr) {
        held_cr = true;
      } else if (byte == kIac) {
        out[n++] = kIac;
        out[n++] = kIac;
      } else {
        out[n++] = byte;
      }
    }
  }
  owe(this, out, n);
  if (owed_count > 0) write_owed(this);
}

bool ByteWire::receive(uint8_t*) { return false; }

// A CR still held goes out as CR NUL. What is owed gets a bounded time; the
// descriptor itself stays as the BBS gave it: not flushed, not shut down, not
// closed, and what the kernel still holds goes out from the BBS's descriptor.
void ByteWire::detach() {
  if (held_cr && !gone) {
    const uint8_t pair[] = {kCr, kNul};
    owe(this, pair, 2);
  }
  held_cr = false;
  for (int step = 0; step < kDrainSteps && owed_count > 0 && !gone; ++step)
    if (takes_bytes(this, kDrainStepMs) && !gone) write_owed(this);
  owed_count = 0;
}
