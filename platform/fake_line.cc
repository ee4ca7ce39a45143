// The fake line and tick clock of the serial tests: everything the UART does
// to its line is recorded, and the test decides what the modem shows.
#include "platform/fake_line.h"

bool FakeLine::attach(LineSettings* shown) {
  ++attaches;
  *shown = start;
  return opens;
}

void FakeLine::set_format(uint16_t divisor, uint8_t lcr) { formats.emplace_back(divisor, lcr); }

void FakeLine::set_modem_control(bool dtr, bool rts) { pins.push_back({dtr, rts}); }

uint8_t FakeLine::modem_inputs() { return inputs; }

bool FakeLine::can_send() { return !stalled; }

void FakeLine::send(uint8_t byte) { sent.push_back(static_cast<char>(byte)); }

bool FakeLine::receive(uint8_t* byte) {
  if (typed.empty()) return false;
  *byte = typed.front();
  typed.pop_front();
  return true;
}

void FakeLine::detach() { ++detaches; }

uint32_t FakeClock::ticks() {
  uint32_t read = now;
  now += step;
  return read;
}
