// The host's machine: the virtual PC wired to the host's serial ports.
#pragma once
#include <string>

namespace pc {

// The host's machine: COMn is where TORVANEK_COMn puts it, by default the tty
// /dev/ttyS(n-1). A port whose setting can be used gets its standard base
// address in the COM table, with a UART there whose wire is the tty bridge
// (opened only on the first access) or a byte line; any other port is absent.
// Looks at inherited descriptors, so it runs before anything fills a closed
// standard descriptor.
//
// offered: a setting, as TORVANEK_COMn would hold it ("telnet:7", the handle
// that the door file names), for the one port that the program names later;
// shown: where it comes from, for the line that says why it cannot be used.
// It is judged now, as the ports' own settings are, and offered to every port
// whose TORVANEK_COMn is unset or empty; pc::take_offered_line puts it on one.
// Empty: nothing is offered.
void boot_host(const std::string& offered = "", const std::string& shown = "");

}  // namespace pc
