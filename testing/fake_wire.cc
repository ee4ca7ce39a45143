// The fake wire and tick clock of the serial tests: everything the UART does
// to its line is recorded, and the test decides what the modem shows.
#include "testing/fake_wire.h"

bool FakeWire::attach(WireSettings* shown) {
  ++attaches;
  *shown = start;
  return opens;
}

void FakeWire::set_format(uint16_t divisor, uint8_t lcr) { formats.emplace_back(divisor, lcr); }

void FakeWire::set_modem_control(bool dtr, bool rts) { pins.push_back({dtr, rts}); }

uint8_t FakeWire::modem_inputs() { return inputs; }

bool FakeWire::can_send() { return !stalled; }

void FakeWire::send(uint8_t byte) { sent.push_back(static_cast<char>(byte)); }

bool FakeWire::receive(uint8_t* byte) {
  if (typed.empty()) return false;
  *byte = typed.front();
  typed.pop_front();
  return true;
}

void FakeWire::detach() { ++detaches; }

uint32_t FakeClock::ticks() {
  uint32_t read = now;
  now += step;
  return read;
}

void reset_pc(FakeClock* clock) {
  clock->step = 1;
  pc::reset(clock);
}

void wire_com(int n, Wire* line) {
  const ibm_pc::ComPort& port = ibm_pc::kComPorts[n - ibm_pc::kFirstCom];
  pc::set_com_word(n, port.base);
  pc::attach_uart(port.base, port.irq, line);
}
