// The host's machine: COMn is where com::at_boot puts it (TORVANEK_COMn, a
// door file's line, stdio on a socket, or the tty /dev/ttyS(n-1)). A port whose setting can be used gets its standard
// base address in the COM table and an 8250 whose wire is the tty bridge or a byte line; a tty by path is opened only
// when the program first touches that UART, so booting opens nothing. A setting offered at boot (the door file's
// handle) is judged with the others and waits until the program names its port.
#include "platform/host/hostpc.h"

#include <cstdint>
#include <string>

#include "platform/dos/console.h"
#include "platform/host/byte_wire.h"
#include "platform/host/com_setting.h"
#include "platform/host/tty_bridge.h"
#include "platform/pc/pc.h"

namespace {

struct Wires {
  TtyBridge tty;
  ByteWire bytes;
};

// The wires of COM1 to COM4 and of the offered line, set by host::boot: each
// port uses one of its own two, the offered line one of two more. The UARTs
// keep pointers to them, so they stay valid for the whole run, until the next
// boot.
struct HostWires {
  Wires own[ibm_pc::kComCount], offered;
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

// COMn's own line: a setting of the sysop's own may be told about; the
// default (stdio on a socket included) and "none" never are.
host::ComLine own_line(int n, const com::AtBoot& at) {
  host::ComLine line;
  const com::Setting& s = at.own;
  if (at.value != nullptr && at.value[0] != '\0' && s.kind != com::Kind::kNone) {
    line.setting = com::variable(n) + "=" + at.value;
    line.reason = s.reason;
  }
  line.wire = wire_for(host_wires.own[n - ibm_pc::kFirstCom], s);
  return line;
}

void put_console(com::ConsoleLines lines) {
  if (lines == com::ConsoleLines::kStandardOutput) return;
  const bool nowhere = lines == com::ConsoleLines::kNowhere;
  console::set_fd(nowhere ? console::kNowhere : 2);
  if (nowhere) console::set_error_fd(console::kNowhere);
}

// The line of a port that is no COM port.
const host::ComLine kNoLine;

}  // namespace

host::Lines host::boot(const com::Offer& offered) {
  pc::reset(nullptr);
  Lines lines;
  const com::Setting offered_setting = com::judge_offer(offered);
  if (offered_setting.kind != com::Kind::kDefault)
    lines.offered = ComLine{offered.shown, offered_setting.reason, wire_for(host_wires.offered, offered_setting)};
  com::AtBoot at[ibm_pc::kComCount];
  for (int n = ibm_pc::kFirstCom; n <= ibm_pc::kLastCom; ++n) {
    const int i = n - ibm_pc::kFirstCom;
    at[i] = com::at_boot(n, offered_setting);
    lines.may_take[i] = at[i].takes_offered;
    lines.own[i] = own_line(n, at[i]);
    if (lines.own[i].wire == nullptr) continue;
    pc::set_com_word(n, ibm_pc::kComPorts[i].base);
    pc::attach_uart(ibm_pc::kComPorts[i].base, ibm_pc::kComPorts[i].irq, lines.own[i].wire);
  }
  lines.console = com::console_place(at, offered_setting, com::Judged::kThisProcess).lines;
  put_console(lines.console);
  return lines;
}

const host::ComLine& host::settle(Lines& lines, int com) {
  if (!ibm_pc::is_com(com)) return kNoLine;
  const int i = com - ibm_pc::kFirstCom;
  if (!lines.may_take[i]) return lines.own[i];
  for (bool& may : lines.may_take) may = false;
  const ibm_pc::ComPort& port = ibm_pc::kComPorts[i];
  pc::remove_uart(port.base);
  lines.own[i] = lines.offered;
  Wire* wire = lines.own[i].wire;
  pc::set_com_word(com, wire != nullptr ? port.base : 0);
  if (wire != nullptr) pc::attach_uart(port.base, port.irq, wire);
  return lines.own[i];
}

// A setting that looked usable can still fail at the UART's first access (a
// tty that does not open): its wire says why.
std::string host::why_absent(const ComLine& line) {
  if (line.setting.empty()) return "";
  std::string reason = line.reason;
  if (reason.empty() && line.wire != nullptr) reason = line.wire->refusal();
  if (reason.empty()) return "";
  return line.setting + ": " + reason;
}
