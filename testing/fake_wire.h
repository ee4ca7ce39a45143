// A fake wire for tests: it records what the UART sends and how DTR and RTS
// move, and lets the test set the modem's inputs, stall the line and type.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/pc/ibm_pc.h"
#include "platform/pc/pc.h"
#include "platform/pc/wire.h"

struct FakeWire : Wire {
  WireSettings start;  // what the UART shows at attach
  bool opens = true;   // false: attach fails
  uint8_t inputs = ibm_pc::kMsrCts | ibm_pc::kMsrDsr | ibm_pc::kMsrDcd;
  bool stalled = false;       // can_send() false while set
  std::string sent;           // bytes in the order sent
  std::deque<uint8_t> typed;  // bytes the caller types, taken by receive()
  struct Pins {
    bool dtr, rts;
  };
  std::vector<Pins> pins;                             // every DTR/RTS state the UART drove, in order
  std::vector<std::pair<uint16_t, uint8_t>> formats;  // every set_format()
  int attaches = 0, detaches = 0;

  bool attach(WireSettings* shown) override;
  void set_format(uint16_t divisor, uint8_t lcr) override;
  void set_modem_control(bool dtr, bool rts) override;
  uint8_t modem_inputs() override;
  bool can_send() override;
  void send(uint8_t byte) override;
  bool receive(uint8_t* byte) override;
  void detach() override;
};

// A tick clock that moves only when told, or by a step at every read.
struct FakeClock : pc::Clock {
  uint32_t now = 0;
  uint32_t step = 0;  // added after each read
  uint32_t ticks() override;
};

// The virtual PC as the serial tests start it: emptied, its ticks from the
// clock, which moves one tick at every read.
void reset_pc(FakeClock* clock);
// COMn where the BIOS puts it: its standard base in the COM table, and a UART
// there whose wire is line.
void wire_com(int n, Wire* line);
