// The byte line on Linux. Its descriptor is the BBS's, and so is its
// O_NONBLOCK: every write follows a poll that said the line takes bytes and
// is made by process::write_ready, a pipe given no more than PIPE_BUF bytes
// at a time, so that neither a blocking descriptor nor a peer that has gone
// can hold or end the run. What the caller types is never read: it stays
// for the game.
#include "platform/host/byte_wire.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/process.h"
#include "platform/pc/ibm_pc.h"

using namespace ibm_pc;

namespace {

static_assert(ByteWire::kGatherSize <= PIPE_BUF, "a pipe that polls writable takes the whole buffer");

// Shown at attach: divisor 1 (115200 bit/s), 8N1, DTR, RTS and OUT2 on.
constexpr uint16_t kDivisor = 1;
constexpr uint8_t kEightNoneOne = kLcrEightBits;  // parity and stop bits clear: none, and one

constexpr uint8_t kIac = 0xFF, kCr = 0x0D, kLf = 0x0A, kNul = 0x00;
// The most one byte handed over can become: a held CR with its NUL, then 0FFh doubled.
constexpr int kMostPerByte = 4;

// A hang-up, an error, or a descriptor that is no longer there: the peer has gone.
constexpr short kPeerGone = POLLHUP | POLLERR | POLLNVAL;

// The end of the run waits this long at most for bytes still gathered.
constexpr int kDrainSteps = 300;
constexpr int kDrainStepMs = 10;

bool has_room(const ByteWire* w) { return w->gathered_count <= ByteWire::kGatherSize - kMostPerByte; }

// One write of what is gathered, once poll says within wait_ms that the line
// takes bytes; what the line does not take stays gathered. A peer that has
// gone takes everything into nothing.
void flush(ByteWire* w, int wait_ms) {
  if (w->gone || w->gathered_count == 0) return;
  pollfd p = {w->fd, POLLOUT, 0};
  if (poll(&p, 1, wait_ms) != 1) return;  // full for now, or a signal: the caller's loop acts on it
  if (p.revents & kPeerGone) w->gone = true;
  if (w->gone || !(p.revents & POLLOUT)) {
    if (w->gone) w->gathered_count = 0;
    return;
  }
  size_t n = static_cast<size_t>(w->gathered_count);
  w->writes++;
  long put = process::write_ready(w->fd, w->socket, w->gathered, n);
  if (put < 0) {
    if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) w->gone = true;
    // Anything but a line that is full for now, or a signal, loses the bytes
    // on the line, as a wire would.
    if (w->gone || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) w->gathered_count = 0;
    return;
  }
  std::memmove(w->gathered, w->gathered + put, n - static_cast<size_t>(put));
  w->gathered_count -= static_cast<int>(put);
}

void gather(ByteWire* w, const uint8_t* bytes, int n) {
  for (int i = 0; i < n && w->gathered_count < ByteWire::kGatherSize; ++i) w->gathered[w->gathered_count++] = bytes[i];
}

}  // namespace

bool ByteWire::attach(WireSettings* shown) {
  if (fd < 0) return false;
  gone = false;
  held_cr = false;
  after_cr = false;
  peer_asked = false;
  gathered_count = 0;
  writes = 0;
  shown->divisor = kDivisor;
  shown->lcr = kEightNoneOne;
  shown->mcr = kMcrDtr | kMcrRts | kMcrOut2;
  return true;
}

// Speed, framing and the modem's controls stay inside the UART: a byte line
// has none of them.
void ByteWire::set_format(uint16_t, uint8_t) {}
void ByteWire::set_modem_control(bool, bool) {}

// Asked of the descriptor once, at the first look after the attach (the
// carrier that the program tests at its open); from then on every write's
// poll finds a peer that went, so that the UART's looks cost nothing.
uint8_t ByteWire::modem_inputs() {
  if (!gone && !peer_asked) {
    peer_asked = true;
    pollfd p = {fd, 0, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & kPeerGone)) gone = true;
  }
  return kMsrCts | kMsrDsr | (gone ? 0 : kMsrDcd);
}

// Room in the buffer is a free transmitter; a full one asks the descriptor.
bool ByteWire::can_send() {
  if (gone || has_room(this)) return true;
  flush(this, 0);
  return gone || has_room(this);
}

WaitLook ByteWire::wait(int ms) {
  if (gone || has_room(this)) return WaitLook::kNotLooked;
  flush(this, ms);
  return gone || has_room(this) ? WaitLook::kTakes : WaitLook::kFull;
}

void ByteWire::send(uint8_t byte) {
  if (gone) return;
  bool ends_text = after_cr && byte == kLf;
  after_cr = byte == kCr;
  uint8_t out[kMostPerByte];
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
  gather(this, out, n);
  if (ends_text) flush(this, 0);
}

bool ByteWire::receive(uint8_t*) { return false; }

// A CR still held goes out as CR NUL. What is gathered gets a bounded time; the
// descriptor itself stays as the BBS gave it: not flushed, not shut down, not
// closed, and what the kernel still holds goes out from the BBS's descriptor.
void ByteWire::detach() {
  if (held_cr && !gone) {
    const uint8_t pair[] = {kCr, kNul};
    gather(this, pair, 2);
  }
  held_cr = false;
  for (int step = 0; step < kDrainSteps && gathered_count > 0 && !gone; ++step) flush(this, kDrainStepMs);
  gathered_count = 0;
}
