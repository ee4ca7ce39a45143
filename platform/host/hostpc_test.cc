// The host's machine as its wiring hands it to the program: why a port the
// sysop set is absent, and the door file's line placed on the port the
// program names, on fake wires. Booting from the real settings is tested
// with the tty bridge, on pseudo-terminals.
#include "platform/host/hostpc.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/ibm_pc.h"
#include "platform/pc/pc.h"
#include "testing/fake_wire.h"

namespace {

using namespace ibm_pc;

constexpr uint16_t kCom1 = kCom1Base, kCom2 = kCom2Base;

// A line that will not attach, with a reason of its own once it was tried.
struct RefusingLine : FakeWire {
  RefusingLine() { opens = false; }
  std::string_view refusal() const override { return attaches > 0 ? "Device or resource busy" : ""; }
};

// Only a port with a setting of its own can have a problem; one found at boot
// is known at once, one of the line only after the UART's first access.
TEST(HostComLine, AProblemIsTheSettingAndWhyItCannotBeUsed) {
  pc::reset(nullptr);
  RefusingLine refusing, quiet;
  quiet.opens = false;
  FakeWire fine;
  host::Lines lines;
  lines.own[0] = {"TORVANEK_COM1=fd:x", "not a descriptor number", nullptr};
  pc::set_com_word(2, kCom2);
  pc::attach_uart(kCom2, 3, &refusing);
  lines.own[1] = {"TORVANEK_COM2=/dev/ttyUSB0", "", &refusing};
  pc::set_com_word(3, 0x3E8);
  pc::attach_uart(0x3E8, 4, &fine);
  lines.own[2] = {"TORVANEK_COM3=fd:5", "", &fine};
  pc::set_com_word(4, 0x2E8);
  pc::attach_uart(0x2E8, 3, &quiet);  // refuses, but no setting of its own: the default
  lines.own[3] = {"", "", &quiet};

  EXPECT_EQ(host::why_absent(host::settle(lines, 1)), "TORVANEK_COM1=fd:x: not a descriptor number");
  EXPECT_EQ(host::why_absent(host::settle(lines, 2)), "") << "not tried yet";
  for (uint16_t base : {kCom2, uint16_t(0x3E8), uint16_t(0x2E8)}) pc::in(base + kUartLcr);
  EXPECT_EQ(host::why_absent(host::settle(lines, 2)), "TORVANEK_COM2=/dev/ttyUSB0: Device or resource busy");
  EXPECT_EQ(host::why_absent(host::settle(lines, 3)), "");
  EXPECT_EQ(host::why_absent(host::settle(lines, 4)), "");
  EXPECT_EQ(host::why_absent(host::settle(lines, 0)), "");
  EXPECT_EQ(host::why_absent(host::settle(lines, 5)), "");

  pc::shutdown();
}

// A line offered for a port goes there only when the program asks, in place
// of what the port had; one that cannot be used leaves no port at all, also
// at COM3's and COM4's addresses, which the serial code tries when the COM
// table holds 0. Once one port took its line, no other can.
TEST(HostOfferedLine, TheNamedPortTakesItsOfferInPlaceOfItsOwn) {
  struct Case {
    const char* what;
    int com;        // the port that takes its offer
    bool usable;    // the offered line can be used
    bool own_wire;  // the port had a UART of its own (the default tty)
  } cases[] = {
      {"a usable line on COM1 that had none", 1, true, false},
      {"a usable line on COM3 in place of its tty", 3, true, true},
      {"an unusable line on COM2 in place of its tty", 2, false, true},
      {"an unusable line on COM4 in place of its tty", 4, false, true},
      {"an unusable line on COM1 that had none", 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::reset(nullptr);
    const ComPort& port = kComPorts[c.com - 1];
    FakeWire own, offered;
    host::Lines lines;
    if (c.own_wire) {
      pc::set_com_word(c.com, port.base);
      pc::attach_uart(port.base, port.irq, &own);
      lines.own[c.com - 1].wire = &own;
    }
    int other_com = c.com % 4 + 1;
    lines.offered = {"TORVANEK_DOOR_FILE=DOOR32.SYS line 2 \"7\"", c.usable ? "" : "not a socket",
                     c.usable ? &offered : nullptr};
    lines.may_take[c.com - 1] = true;
    lines.may_take[other_com - 1] = true;
    EXPECT_EQ(pc::bios_word(2 * (c.com - 1)), c.own_wire ? port.base : 0) << "not taken yet";

    const host::ComLine& line = host::settle(lines, c.com);
    EXPECT_EQ(pc::bios_word(2 * (c.com - 1)), c.usable ? port.base : 0);
    EXPECT_EQ(pc::in(port.base + kUartLcr) != kEmptyBus, c.usable);
    EXPECT_EQ(offered.attaches, c.usable ? 1 : 0);
    EXPECT_EQ(own.attaches, 0) << "the port's own line is never touched";
    EXPECT_EQ(host::why_absent(line), c.usable ? "" : "TORVANEK_DOOR_FILE=DOOR32.SYS line 2 \"7\": not a socket");

    EXPECT_EQ(host::why_absent(host::settle(lines, other_com)), "");
    EXPECT_EQ(pc::bios_word(2 * (other_com - 1)), 0) << "the offers ended";
    pc::shutdown();
    EXPECT_EQ(offered.detaches, c.usable ? 1 : 0);
  }
}

// Without an offer, or for a port that is no COM port, nothing changes; a new
// machine has no offers.
TEST(HostOfferedLine, NoOfferChangesNothing) {
  pc::reset(nullptr);
  FakeWire own, offered;
  pc::set_com_word(1, kCom1);
  pc::attach_uart(kCom1, kCom1Irq, &own);
  host::Lines lines;
  lines.own[0].wire = &own;
  for (int com : {0, 1, 2, 5, -1}) host::settle(lines, com);
  EXPECT_EQ(pc::bios_word(0), kCom1);
  EXPECT_NE(pc::in(kCom1 + kUartLcr), kEmptyBus);
  EXPECT_EQ(own.attaches, 1);
  lines.offered = {"TORVANEK_DOOR_FILE=DOOR32.SYS line 2 \"7\"", "", &offered};
  lines.may_take[1] = true;
  pc::shutdown();
  pc::reset(nullptr);
  host::Lines fresh;
  host::settle(fresh, 2);
  EXPECT_EQ(pc::bios_word(2), 0);
  EXPECT_EQ(offered.attaches, 0);
}

}  // namespace
