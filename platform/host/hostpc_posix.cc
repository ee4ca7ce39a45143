// The host's machine: COMn is where TORVANEK_COMn puts it (by default the tty
// /dev/ttyS(n-1)). A port whose setting can be used gets its standard base
// address in the COM table and an 8250 whose wire is the tty bridge or a byte
// line; a tty by path is opened only when the program first touches that UART,
// so booting opens nothing. A setting offered at boot (the door file's
// handle) is judged with the others and waits until the program names its port.
#include "platform/host/hostpc.h"

#include <cstdint>
#include <string>

#include "platform/dos/console.h"
#include "platform/host/byte_wire.h"
#include "platform/host/com_setting.h"
#include "platform/host/tty_bridge.h"
#include "platform/pc/ibm_pc.h"
#include "platform/pc/pc.h"

namespace {

struct Wires {
  TtyBridge tty;
  ByteWire bytes;
};

// The wires of COM1 to COM4, set by pc::boot_host: each port uses one of its
// own two, and a line offered to it one of two more. The UARTs keep pointers
// to them, so they stay valid for the whole run, until the next boot.
struct HostWires {
  Wires own[ibm_pc::kComCount], offered[ibm_pc::kComCount];
};
HostWires host_wires;

Wire* wire_for(Wires& wires, const com::Setting& s) {
  TtyBridge& tty = wires.tty;
  ByteWire& bytes = wires.bytes;
  switch (s.line) {
    case com::Line::kTtyPath:
      tty = TtyBridge(s.path);
      return &tty;
    case com::Line::kTtyFd:
      tty = TtyBridge::inherited(s.fd);
      tty.leaves_input = s.kind == com::Kind::kStdio;
      return &tty;
    case com::Line::kSocket:
    case com::Line::kPipe:
      bytes = ByteWire(s.fd, s.line == com::Line::kSocket, s.telnet);
      return &bytes;
    case com::Line::kAbsent:
      break;
  }
  return nullptr;
}

// The caller on standard output: console lines go to standard error for the
// whole run, where the BBS logs them, or nowhere when that is the caller's
// line too; the caller gets each text once, through the port.
void keep_console_off_the_line(bool line_is_output) {
  if (!line_is_output) return;
  bool error_is_line = com::is_standard_output(2);
  console::set_fd(error_is_line ? console::kNowhere : 2);
  if (error_is_line) console::set_error_fd(console::kNowhere);
}

}  // namespace

void pc::boot_host(const std::string& offered, const std::string& shown) {
  pc::reset(nullptr);
  bool line_is_output = false;
  for (int n = ibm_pc::kFirstCom; n <= ibm_pc::kLastCom; ++n) {
    const ibm_pc::ComPort& com = ibm_pc::kComPorts[n - ibm_pc::kFirstCom];
    const com::AtBoot at = com::at_boot(n, offered);
    const com::Setting& s = at.own;
    line_is_output = line_is_output || com::is_standard_output(s);
    // A setting of the sysop's own may be told about; the default and "none" never are.
    if (s.kind != com::Kind::kDefault && s.kind != com::Kind::kNone)
      pc::set_com_setting(n, com::variable(n) + "=" + at.value, s.reason);
    if (at.takes_offered)
      pc::offer_line(n, wire_for(host_wires.offered[n - ibm_pc::kFirstCom], at.offered), shown, at.offered.reason);
    Wire* wire = wire_for(host_wires.own[n - ibm_pc::kFirstCom], s);
    if (wire == nullptr) continue;
    pc::set_com_word(n, com.base);
    pc::attach_uart(com.base, com.irq, wire);
  }
  // The door file's handle counts whether a port takes it or not: the console
  // must not reach the caller raw beside it.
  if (!offered.empty()) line_is_output = line_is_output || com::is_standard_output(com::classify(1, offered.c_str()));
  keep_console_off_the_line(line_is_output);
}
