// The byte line (a socket, pipe or FIFO on a COM port) driven as its UART
// drives it, by fuzzed bytes, looks and waits, with a peer that takes what a
// write gives it in fuzzed amounts, or nothing, or goes away. What reached the
// peer is held to a plain reference of the line's escaping (telnet: 0FFh
// doubled, a lone CR followed by NUL), and the gathering to its rule: no byte
// lost or doubled while the peer is there, a write only at the end of a text
// (CR LF), with the buffer full or at the give-back, and every text whole at
// the peer by its CR LF while the peer takes all it is given.
#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz/reference.h"
#include "fuzz/scratch.h"
#include "platform/dos/process.h"
#include "platform/host/byte_wire.h"
#include "platform/pc/ibm_pc.h"

namespace {

// Where the line is in its work: a write may be made only where it says so.
enum class Doing { kNothing, kSendingTheEndOfAText, kSendingElse, kLookingWhileFull, kLooking, kGivingBack };

// The peer at the far end of the line, standing in for the writes: it takes up
// to `takes` bytes a write (0: none, EAGAIN), or everything.
struct Peer {
  int fd = -1;  // the line's own end of a socket pair, which poll looks at
  bool takes_all = true;
  size_t takes = 0;
  bool gone = false;
  std::string got;
  Doing doing = Doing::kNothing;
  int writes = 0;
} peer;

ByteWire the_line;

long stand_in(int fd, const void* bytes, unsigned long n) {
  FUZZ_CHECK(fd == peer.fd);
  FUZZ_CHECK(n > 0);  // no write of nothing
  FUZZ_CHECK(n <= static_cast<unsigned long>(ByteWire::kGatherSize));
  FUZZ_CHECK(peer.doing == Doing::kSendingTheEndOfAText || peer.doing == Doing::kLookingWhileFull ||
             peer.doing == Doing::kGivingBack);
  peer.writes++;
  if (peer.gone) {
    errno = EPIPE;
    return -1;
  }
  size_t put = peer.takes_all ? n : std::min<size_t>(n, peer.takes);
  if (put == 0) {
    errno = EAGAIN;
    return -1;
  }
  peer.got.append(static_cast<const char*>(bytes), put);
  return static_cast<long>(put);
}
long stand_in_send(int fd, const void* bytes, unsigned long n, int) { return stand_in(fd, bytes, n); }

// Whether the gathered bytes are so many that the UART's next byte may not fit.
bool full(const ByteWire& line) { return static_cast<int>(line.gathered.size()) > ByteWire::kGatherSize - 4; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int ends[2];
  FUZZ_SYSCALL(socketpair(AF_UNIX, SOCK_STREAM, 0, ends));
  process::write_seams.write = stand_in;
  process::write_seams.send = stand_in_send;
  peer = Peer{};
  peer.fd = ends[0];
  const bool telnet = data[0] & 1;
  the_line = ByteWire(ends[0], (data[0] & 2) != 0, telnet);
  ByteWire& line = the_line;
  WireSettings shown;
  FUZZ_CHECK(line.attach(&shown));
  FUZZ_CHECK(shown.divisor == 1 && shown.lcr == ibm_pc::kLcrEightBits);

  std::string sent;  // every byte the line was handed, in order
  bool was_cr = false;
  for (size_t at = 1; at + 1 < size; at += 2) {
    const uint8_t op = data[at] >> 5, v = data[at + 1];
    switch (op) {
      case 0:
      case 1:
      case 2:
      case 3: {
        // A byte, as the UART hands it over: only while the line takes one.
        bool was_full = full(line);
        peer.doing = was_full ? Doing::kLookingWhileFull : Doing::kLooking;
        bool takes = line.can_send();
        FUZZ_CHECK(takes || (was_full && !peer.gone && !peer.takes_all));
        if (!takes) break;
        const bool ends_text = was_cr && v == '\n';
        peer.doing = ends_text ? Doing::kSendingTheEndOfAText : Doing::kSendingElse;
        line.send(v);
        sent.push_back(static_cast<char>(v));
        was_cr = v == '\r';
        // With a peer that takes everything, a text is whole at the peer by its CR LF.
        if (ends_text && peer.takes_all && !peer.gone && !line.gone) {
          FUZZ_CHECK(line.gathered.empty());
          FUZZ_CHECK(peer.got == (telnet ? reference::telnet_escaped(sent) : sent));
        }
        break;
      }
      case 4:
        peer.takes_all = v == 0xFF;
        peer.takes = v;
        break;
      case 5: {
        peer.doing = full(line) ? Doing::kLookingWhileFull : Doing::kLooking;
        WaitLook look = line.wait(0);
        FUZZ_CHECK(look == WaitLook::kNotLooked || peer.doing == Doing::kLookingWhileFull);
        break;
      }
      case 6:
        peer.doing = Doing::kNothing;
        FUZZ_CHECK((line.modem_inputs() & ibm_pc::kMsrDcd) != 0 || line.gone);
        break;
      default:
        if (v & 1) peer.gone = true;  // the peer hangs up: its next write says so
        break;
    }
  }
  peer.doing = Doing::kGivingBack;
  peer.takes_all = true;
  line.detach();
  peer.doing = Doing::kNothing;

  // No byte lost, doubled or changed while the peer was there; once it went,
  // what it got is a beginning of that.
  const std::string want = telnet ? reference::telnet_escaped(sent) : sent;
  if (!peer.gone) {
    FUZZ_CHECK(peer.got == want);
  } else {
    FUZZ_CHECK(want.compare(0, peer.got.size(), peer.got) == 0);
  }
  FUZZ_CHECK(line.gathered.empty());
  process::write_seams = process::kHostWriteSeams;
  close(ends[0]);
  close(ends[1]);
  return 0;
}
