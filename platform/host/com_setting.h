// Where the host puts one COM port: the setting TORVANEK_COMn read and the
// thing it names looked at (stat, fstat and queries on a descriptor only, never
// an open), so that every user of a setting (the machine at boot, a dry run, a
// handle passed in a door file) judges it the same way.
#pragma once
#include <cstdint>
#include <string>

#include "platform/pc/ibm_pc.h"

namespace com {

// What the text of the setting says.
enum class Kind {
  kDefault,  // unset or empty: the tty /dev/ttyS(n-1)
  kNone,     // "none": the port is absent
  kPath,     // any other text: a tty by its path, symlinks followed
  kFd,       // "fd:N": descriptor N, inherited
  kTelnet,   // "telnet:N": descriptor N, a socket that speaks telnet
  kStdio,    // "stdio" or "telnet:stdio": the caller on standard input and output
};

// What the port's line is, when the setting can be used.
enum class Line {
  kAbsent,   // no line: the port is absent
  kTtyPath,  // a tty to open by path
  kTtyFd,    // an inherited tty
  kSocket,   // an inherited connected stream socket
  kPipe,     // an inherited pipe or FIFO, open for writing
};

struct Setting {
  Kind kind = Kind::kDefault;
  std::string path;     // kDefault: /dev/ttyS(n-1); kPath: as written
  int fd = -1;          // kFd, kTelnet: the descriptor, once the text names one; kStdio: 1
  bool telnet = false;  // "telnet:N" and "telnet:stdio": 0FFh doubled, a lone CR sent as CR NUL
  Line line = Line::kAbsent;
  // kSocket: the socket reports no peer (ENOTCONN: never connected, or reset
  // before the run; the kernel tells the two apart no more). A caller gone:
  // the port shows no carrier.
  bool no_peer = false;
  // kFd, kTelnet, kStdio: the descriptor is not open here (a shell that the
  // BBS did not hand it to), so the line is absent for that reason alone.
  bool not_open = false;
  // Why the line is absent, in a few words ("No such file or directory");
  // empty when the line can be used, and for kNone.
  std::string reason;
};

// The variable that sets COMn (1..4): "TORVANEK_COM1" ... Inline, so that
// words about the settings need not link the classifier. The number is
// appended: a literal + std::string has GCC 12 for 32-bit ARM warn of an
// overlapping copy inside std::string that cannot happen (-Wrestrict).
inline std::string variable(int com) { return std::string("TORVANEK_COM").append(std::to_string(com)); }
// COMn as value sets it; value is null when the variable is unset. A telnet
// handle from elsewhere is judged as the value "telnet:" followed by it.
Setting classify(int com, const char* value);

// A line that a door file offers for the port that TORVANEK.CFG line 1
// names, as TORVANEK_COMn would hold it ("telnet:7", "stdio"); empty: none.
// A socket_only offer is taken only when it is a stream socket that does not
// listen (a door file that calls the caller's socket local): anything else
// there is no offer at all, and no reason is told.
struct Offer {
  std::string setting;
  std::string shown;  // where it came from, for the line that says why it cannot be used
  bool socket_only = false;
};
// The offer judged as TORVANEK_COMn would be; the default kind when nothing
// is offered.
Setting judge_offer(const Offer& offer);

// Whether the dry run in the sysop's shell or the run in the door judges: the
// door's standard output is known only in the door.
enum class Judged : uint8_t { kThisProcess, kTheDoors };

// COMn as the host's machine sets it at boot, the one home of that rule, in
// this order: its own setting when it is not empty; else the line offered
// (a door file's, judged by judge_offer), which only the port that line 1
// names takes, at settle; else stdio when the door's standard output is a
// stream socket (inetd, tcpserver, a socket unit with Accept=yes: the caller
// is on it, never on the machine's serial port); else /dev/ttyS(n-1). A tty or
// pipe on standard output keeps the tty, so a sysop at a terminal still sees
// the console.
struct AtBoot {
  const char* value = nullptr;  // the variable's text; null when it is unset
  Setting own;                  // as value sets it; the default on a socket: stdio's line
  bool on_socket = false;       // value is unset or empty and standard output a stream socket
  bool takes_offered = false;   // something is offered and value is unset or empty
  Setting offered;              // when takes_offered: the offered line, judged
};
AtBoot at_boot(int com, const Setting& offered, Judged judged = Judged::kThisProcess);

// Whether a usable setting's line is standard output: "stdio", or a
// descriptor or tty that is the same open socket or pipe (device and inode)
// or the same tty device as descriptor 1, whatever number or path named it.
bool is_standard_output(const Setting& s);
// Whether descriptor fd is standard output's line by the same rule.
bool is_standard_output(int fd);

// Where console lines go for a run with these settings, the one home of that
// rule: the boot follows it, the dry run words it. When a port's own line, or
// the line that a door file offers, is standard output, the console would
// reach the caller raw beside what the 8250 sends: console lines go to
// standard error for the whole run, where the BBS logs them, or nowhere when
// standard error is the caller's line too (then the reason lines go nowhere
// as well). The dry run runs in the sysop's shell, whose standard output and
// error are not the door's: there only a setting that names standard output
// by its text ("stdio") counts, and where standard error will lead is not
// known.
enum class ConsoleLines : uint8_t { kStandardOutput, kStandardError, kNowhere };
struct ConsolePlace {
  ConsoleLines lines = ConsoleLines::kStandardOutput;
  int com = 0;  // the first port whose own setting put the line on standard output; 0 for none, or the offered line
};
// at: COM1 to COM4 as at_boot sets them; offered: the line a door file
// offers, as judge_offer judged it (the default kind when none is offered).
ConsolePlace console_place(const AtBoot (&at)[ibm_pc::kComCount], const Setting& offered, Judged judged);

}  // namespace com
