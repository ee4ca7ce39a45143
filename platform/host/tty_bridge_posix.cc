// The tty bridge on Linux: a tty as the line side of a virtual 8250. The tty
// is taken over as the BBS left it (nothing is reset, DTR never falls), its
// termios is written only when the program reprograms the UART, and at the end
// it is given back with its saved termios, HUPCL cleared so that our close
// cannot hang up the caller. An inherited tty stays the BBS's: not opened, not
// closed, not flushed, its termios back exactly, and read only after poll says
// a byte waits, since whether it blocks is the BBS's choice.
#include "platform/host/tty_bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/pc/ibm_pc.h"

using namespace ibm_pc;

namespace {

// The one table between the kernel's speed codes and bits per second. The
// UART's divisor is 115200 / bps; a speed above 115200 shows as divisor 1, the
// fastest an 8250 has, and B0 (no speed at all) as divisor 0.
struct Speed {
  speed_t code;
  unsigned bps;
};
constexpr Speed kSpeeds[] = {
    {B0, 0},
    {B50, 50},
    {B75, 75},
    {B110, 110},
    {B134, 134},
    {B150, 150},
    {B200, 200},
    {B300, 300},
    {B600, 600},
    {B1200, 1200},
    {B1800, 1800},
    {B2400, 2400},
    {B4800, 4800},
    {B9600, 9600},
    {B19200, 19200},
    {B38400, 38400},
    {B57600, 57600},
    {B115200, 115200},
    {B230400, 230400},
    {B460800, 460800},
    {B500000, 500000},
    {B576000, 576000},
    {B921600, 921600},
    {B1000000, 1000000},
    {B1152000, 1152000},
    {B1500000, 1500000},
    {B2000000, 2000000},
    {B2500000, 2500000},
    {B3000000, 3000000},
    {B3500000, 3500000},
    {B4000000, 4000000},
};

// LCR bits 0-1 are the word length less 5.
constexpr tcflag_t kDataBits[] = {CS5, CS6, CS7, CS8};

// The other framing bits of the LCR and the termios flags that say the same.
// Even and stick parity count only with parity on; even is PARODD clear.
struct Framing {
  uint8_t lcr;
  tcflag_t cflag;
  bool needs_parity;
  bool set_when_clear;  // the LCR bit is set when the flag is clear
};
constexpr Framing kFraming[] = {
    {kLcrStop2, CSTOPB, false, false},
    {kLcrParity, PARENB, false, false},
    {kLcrEven, PARODD, true, true},
    {kLcrStick, CMSPAR, true, false},
};

// Modem-line bits of TIOCMGET and the MSR bits they show as.
struct ModemInput {
  int tiocm;
  uint8_t msr;
};
constexpr ModemInput kModemInputs[] = {
    {TIOCM_CTS, kMsrCts}, {TIOCM_DSR, kMsrDsr}, {TIOCM_RNG, kMsrRi}, {TIOCM_CAR, kMsrDcd}};

// A tty without modem lines stands for a modem that is there and connected.
constexpr uint8_t kNoModemInputs = kMsrCts | kMsrDsr | kMsrDcd;

// The drain at the end: long enough for a few hundred bytes at 2400 bps to go
// out, short enough that a stalled line does not hold the door.
constexpr int kDrainSteps = 300;
constexpr long kDrainStepNs = 10 * 1000 * 1000;

// EINVAL and ENOTTY: the tty has no modem lines at all (a pseudo-terminal).
bool lacks_modem_lines(int error) { return error == EINVAL || error == ENOTTY; }

}  // namespace

uint16_t TtyBridge::divisor_of(speed_t speed) {
  for (const Speed& s : kSpeeds) {
    if (s.code == speed) return s.bps == 0 ? 0 : s.bps > kUartClock ? 1 : kUartClock / s.bps;
  }
  return 0;
}

speed_t TtyBridge::speed_of(uint16_t divisor, speed_t fallback) {
  // A tty that already shows this divisor keeps its rate: one faster than
  // 115200 is not slowed down to it.
  if (divisor == 0 || divisor_of(fallback) == divisor) return fallback;
  unsigned bps = kUartClock / divisor;
  for (const Speed& s : kSpeeds) {
    if (s.bps == bps) return s.code;
  }
  return fallback;
}

uint8_t TtyBridge::lcr_of(tcflag_t cflag) {
  uint8_t lcr = 0;
  for (uint8_t bits = 0; bits < 4; ++bits) {
    if ((cflag & CSIZE) == kDataBits[bits]) lcr = bits;
  }
  for (const Framing& f : kFraming) {
    if (f.needs_parity && !(cflag & PARENB)) continue;
    if (((cflag & f.cflag) != 0) != f.set_when_clear) lcr |= f.lcr;
  }
  return lcr;
}

tcflag_t TtyBridge::cflag_of(uint8_t lcr) {
  tcflag_t cflag = kDataBits[lcr & kLcrWordLength];
  for (const Framing& f : kFraming) {
    if (f.needs_parity && !(lcr & kLcrParity)) continue;
    if (((lcr & f.lcr) != 0) != f.set_when_clear) cflag |= f.cflag;
  }
  return cflag;
}

TtyBridge TtyBridge::inherited(int fd) {
  TtyBridge line;
  line.inherited_fd = fd;
  return line;
}

bool TtyBridge::attach(WireSettings* shown) {
  refused.clear();
  fd = inherited_fd >= 0 ? inherited_fd : open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    refused = std::strerror(errno);
    return false;
  }
  if (tcgetattr(fd, &saved) != 0) {
    refused = errno == ENOTTY ? "not a tty" : std::strerror(errno);
    if (inherited_fd < 0) close(fd);
    fd = -1;
    return false;
  }
  termios_written = false;

  // Until the lines can be read, assume the BBS left DTR and RTS on: it runs
  // the door with the connection up.
  int lines = TIOCM_DTR | TIOCM_RTS;
  modem_lines = true;
  int got = 0;
  if (ioctl(fd, TIOCMGET, &got) == 0) {
    lines = got;
  } else if (lacks_modem_lines(errno)) {
    modem_lines = false;
  }

  shown->divisor = divisor_of(cfgetospeed(&saved));
  shown->lcr = lcr_of(saved.c_cflag);
  shown->mcr = kMcrOut2;
  if (lines & TIOCM_DTR) shown->mcr |= kMcrDtr;
  if (lines & TIOCM_RTS) shown->mcr |= kMcrRts;
  return true;
}

void TtyBridge::set_format(uint16_t divisor, uint8_t lcr) {
  if (fd < 0) return;
  termios now;
  speed_t current = cfgetospeed(&saved);
  if (tcgetattr(fd, &now) == 0) current = cfgetospeed(&now);

  // Raw bytes both ways. The kernel neither handshakes (the program drives RTS
  // and watches CTS itself) nor lets carrier decide whether the tty works.
  // Software flow control on input is off too: an XOFF of the kernel's own
  // would be a byte the program never sent.
  termios t = saved;
  cfmakeraw(&t);
  t.c_iflag &= ~(IXOFF | IXANY);
  t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
  t.c_cflag |= cflag_of(lcr) | CLOCAL | CREAD;
  // A run that dies unexpectedly must not hang the caller up either; an
  // inherited tty stays open in the BBS, so its HUPCL is the BBS's.
  if (inherited_fd < 0) t.c_cflag &= ~HUPCL;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  speed_t speed = speed_of(divisor, current);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  termios_written = true;
  tcsetattr(fd, TCSANOW, &t);
}

void TtyBridge::set_modem_control(bool dtr, bool rts) {
  if (fd < 0 || !modem_lines) return;
  int want = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  // Touch only the lines that change: a line set again to what it already is
  // must not even glitch. Unreadable lines are all set as wanted.
  int have = ~want & (TIOCM_DTR | TIOCM_RTS);
  int got = 0;
  if (ioctl(fd, TIOCMGET, &got) == 0) have = got & (TIOCM_DTR | TIOCM_RTS);
  int raise = want & ~have;
  int drop = have & ~want;
  if (raise != 0) ioctl(fd, TIOCMBIS, &raise);
  if (drop != 0) ioctl(fd, TIOCMBIC, &drop);
}

uint8_t TtyBridge::modem_inputs() {
  if (fd < 0) return 0;
  if (!modem_lines) return kNoModemInputs;
  int got = 0;
  // Lines that cannot be read show no carrier: the caller is not there.
  if (ioctl(fd, TIOCMGET, &got) != 0) return 0;
  uint8_t msr = 0;
  for (const ModemInput& m : kModemInputs) {
    if (got & m.tiocm) msr |= m.msr;
  }
  return msr;
}

bool TtyBridge::can_send() {
  if (fd < 0) return false;
  pollfd p = {fd, POLLOUT, 0};
  if (poll(&p, 1, 0) != 1) return false;
  // A hung-up or failed tty takes bytes into nothing, as a UART keeps sending
  // on a dead line; send() then drops them.
  return (p.revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
}

// Only waits: the tty is looked at again by can_send().
WaitLook TtyBridge::wait(int ms) {
  if (fd < 0) return WaitLook::kNotLooked;
  pollfd p = {fd, POLLOUT, 0};
  poll(&p, 1, ms);
  return WaitLook::kNotLooked;
}

void TtyBridge::send(uint8_t byte) {
  if (fd < 0) return;
  // The UART sends only after can_send(); a byte the tty still refuses is
  // lost on the line, as it would be on a wire.
  ssize_t n = write(fd, &byte, 1);
  (void)n;
}

bool TtyBridge::receive(uint8_t* byte) {
  if (fd < 0 || leaves_input) return false;
  if (inherited_fd >= 0) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 0) != 1 || !(p.revents & POLLIN)) return false;
  }
  return read(fd, byte, 1) == 1;
}

void TtyBridge::detach() {
  if (fd < 0) return;
  // A bounded drain, never tcdrain(): a line stalled by the modem would hold
  // the end of the run for good. Whatever is left is flushed, so the close
  // cannot wait on the kernel's closing delay either.
  // Only what is still queued once the time is up is flushed: a tty that says
  // nothing is queued (a pseudo-terminal always does) may still hold bytes its
  // other side has not read, and a flush would throw those away.
  int queued = 0;
  for (int step = 0; step < kDrainSteps; ++step) {
    if (ioctl(fd, TIOCOUTQ, &queued) != 0) queued = 0;
    if (queued == 0) break;
    timespec pause = {0, kDrainStepNs};
    nanosleep(&pause, nullptr);
  }
  // An inherited tty is not closed here, so nothing can wait on the closing
  // delay, and what it still holds goes out for the BBS.
  if (queued > 0 && inherited_fd < 0) tcflush(fd, TCOFLUSH);

  // HUPCL would drop DTR at the last close and hang up the caller before the
  // game starts, so it ends cleared on a tty opened here; a port that was only
  // probed and had it clear already is not written at all. An inherited tty
  // stays open in the BBS: it gets its termios back exactly, when it was changed.
  if (inherited_fd >= 0) {
    if (termios_written) tcsetattr(fd, TCSANOW, &saved);
  } else if (termios_written || (saved.c_cflag & HUPCL)) {
    termios back = saved;
    back.c_cflag &= ~HUPCL;
    tcsetattr(fd, TCSANOW, &back);
  }
  if (inherited_fd < 0) close(fd);
  fd = -1;
}
