// The line side of a virtual 8250: what is beyond its pins. The tty bridge
// puts a Linux tty there; tests put a fake wire there.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/pc/ibm_pc.h"

// What a wait on the line found: nothing, when it did not look at the line;
// else whether the line takes a byte now.
enum class WaitLook : uint8_t { kNotLooked, kTakes, kFull };

// What the UART shows at attach: the settings the line already runs with.
struct WireSettings {
  uint16_t divisor = 12;                // 115200 / divisor bits per second; 0 when no divisor gives the rate
  uint8_t lcr = ibm_pc::kLcrEightBits;  // data bits, parity and stop bits, DLAB clear
  // DTR and RTS as the line has them; OUT2 is always shown set.
  uint8_t mcr = ibm_pc::kMcrDtr | ibm_pc::kMcrRts | ibm_pc::kMcrOut2;
};

struct Wire {
  virtual ~Wire() = default;
  // On the UART's first access. False when the line cannot be had; the UART
  // then does not answer (its addresses read 0FFh).
  virtual bool attach(WireSettings* shown) = 0;
  // The program changed speed or framing (a new divisor takes effect when DLAB
  // is cleared again): lcr without DLAB.
  virtual void set_format(uint16_t divisor, uint8_t lcr) = 0;
  // DTR and RTS as the MCR now drives them (never called in loopback).
  virtual void set_modem_control(bool dtr, bool rts) = 0;
  // The modem's inputs as MSR bits (ibm_pc::kMsrCts, kMsrDsr, kMsrRi, kMsrDcd).
  virtual uint8_t modem_inputs() = 0;
  virtual bool can_send() = 0;
  // The program waits for the transmitter (it reads the tick counter while
  // can_send() says no): wait at most ms for the line to take bytes, so that
  // a wait costs no busy loop. A signal cuts it short. Says what the wait
  // found, when it looked at the line.
  virtual WaitLook wait(int ms) {
    (void)ms;
    return WaitLook::kNotLooked;
  }
  virtual void send(uint8_t byte) = 0;
  // A byte the caller typed, if one waits.
  virtual bool receive(uint8_t* byte) = 0;
  // End of the run: give the line back.
  virtual void detach() = 0;
  // Why attach() failed, in a few words for the sysop ("Permission denied");
  // empty until an attach failed, and when the line has nothing to say.
  virtual std::string_view refusal() const { return {}; }
};
