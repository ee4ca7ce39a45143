// The host's machine: the virtual PC wired to the host's serial ports. The
// wiring decides, at boot, what each COM port is and why a port the sysop set
// cannot be used, and hands that to the program; the virtual PC itself holds
// only its ports and their wires.
#pragma once
#include <array>
#include <string>

#include "platform/host/com_setting.h"
#include "platform/pc/ibm_pc.h"
#include "platform/pc/wire.h"

namespace host {

// One COM port's line as the wiring set it up: the setting as the sysop wrote
// it, and why it cannot be used, for the one line that says why the port is
// absent; and the wire behind the port's UART.
struct ComLine {
  // "TORVANEK_COM2=/dev/ttyUSB0", or where an offered line came from; empty
  // for a port that the host set up by default, and for "none": never told.
  std::string setting;
  std::string reason;    // why the setting cannot be used, found at boot; empty when it can
  Wire* wire = nullptr;  // null when the port has no UART
};

// The machine as booted: each port's own line, and the line that a door file
// offers (its telnet handle), which only the program can place, since only it
// knows which port it uses: a port whose TORVANEK_COMn leaves it to its
// default may take it.
struct Lines {
  // std::array: clang-tidy 14 reads the implicit copy of a built-in array of
  // strings as a reserved name (__i0).
  std::array<ComLine, ibm_pc::kComCount> own;
  ComLine offered;  // setting empty when nothing is offered
  bool may_take[ibm_pc::kComCount] = {};
  // Where console lines go for the whole run, as com::console_place put
  // them at boot.
  com::ConsoleLines console = com::ConsoleLines::kStandardOutput;
};

// Boots the host's machine: COMn is where com::at_boot puts it (its
// TORVANEK_COMn, the offered line, stdio on a socket, or by default the tty
// /dev/ttyS(n-1)). A port whose setting can be used gets its standard
// base address in the COM table, with a UART there whose wire is the tty
// bridge (opened only on the first access) or a byte line; any other port is
// absent. Console lines go where com::console_place says. Looks at inherited
// descriptors, so it runs before anything fills a closed standard descriptor.
//
// offered: the line a door file offers (its setting as TORVANEK_COMn would
// hold it, "telnet:7" or "stdio", and where it comes from, for the line that
// says why it cannot be used), judged now as the ports' own settings are.
// Empty: nothing is offered.
Lines boot(const com::Offer& offered = {});

// COMn's line once the program names its port: the offered line in place of
// the port's own when the port may take it (its standard base and a UART on
// that wire, or, for a line that cannot be used, no base and no UART), else
// its own. The offer ends there: no other port can take the same line. A
// number that is no COM port has no line.
const ComLine& settle(Lines& lines, int com);

// "TORVANEK_COM2=/dev/ttyUSB0: No such file or directory" when the line has a
// setting of the sysop's that could not be used, found at boot or when its
// wire would not attach at the UART's first access; empty for every other.
std::string why_absent(const ComLine& line);

}  // namespace host
