// The host's machine: the virtual PC wired to the host's serial ports.
#pragma once

namespace pc {

// The host's machine: COMn is where TORVANEK_COMn puts it, by default the tty
// /dev/ttyS(n-1). A port whose setting can be used gets its standard base
// address in the COM table, with a UART there whose wire is the tty bridge
// (opened only on the first access) or a byte line; any other port is absent.
// Looks at inherited descriptors, so it runs before anything fills a closed
// standard descriptor.
void boot_host();

}  // namespace pc
