// The host's machine: COMn is the tty /dev/ttyS(n-1). A port whose character
// device exists gets its standard base address in the COM table and an 8250
// whose wire is the tty bridge; the tty itself is opened only when the program
// first touches that UART, so booting opens nothing.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/hostpc.h"
#include "platform/ibm_pc.h"
#include "platform/pc.h"
#include "platform/tty_bridge.h"

namespace {

// COMn is the tty /dev/ttyS(n-1).
std::string com_path(int n) { return "/dev/ttyS" + std::to_string(n - 1); }

// The UARTs keep pointers to their wires for the whole run.
TtyBridge host_wires[] = {TtyBridge(com_path(1)), TtyBridge(com_path(2)), TtyBridge(com_path(3)), TtyBridge(com_path(4))};

}  // namespace

void pc::boot_host() {
  pc::reset(nullptr);
  for (int n = 1; n <= 4; ++n) {
    const ibm_pc::ComPort& com = ibm_pc::kComPorts[n - 1];
    // stat only: opening a serial device may raise its lines or wait on it.
    struct stat st;
    if (stat(com_path(n).c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
    pc::set_com_word(n, com.base);
    pc::attach_uart(com.base, com.irq, &host_wires[n - 1]);
  }
}
