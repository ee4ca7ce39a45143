// The host's machine: the virtual PC wired to the host's serial ports.
#pragma once

namespace pc {

// The host's machine: COMn is /dev/ttyS(n-1); its COM table word is the
// standard base address when that character device exists, with a UART there
// whose wire is the tty bridge (opened only on the first access).
void boot_host();

}  // namespace pc
