// The PC's serial hardware as a program sees it: the 8250 UART's registers and
// their bits, the 8259 interrupt controller's ports and commands, the BIOS data
// area words of the serial ports and the clock, and where the PC puts COM1 to
// COM4. These are facts of the machine; the virtual PC models them, and the
// limiter's serial code and the tests drive them by these names.
#pragma once
#include <cstdint>

namespace ibm_pc {

// 8250 registers, offsets from the base address.
enum : uint8_t {
  kUartRbr = 0,
  kUartThr = 0,
  kUartDll = 0,  // DLL with DLAB set
  kUartIer = 1,
  kUartDlm = 1,  // DLM with DLAB set
  kUartIir = 2,
  kUartLcr = 3,
  kUartMcr = 4,
  kUartLsr = 5,
  kUartMsr = 6,
  kUartScratch = 7,
};
constexpr int kUartRegisters = 8;

// The divisor latch counts down from 115200 per second (the chip's 1.8432 MHz
// clock over 16): the rate is 115200 / divisor.
constexpr uint32_t kUartClock = 115200;

// Line control: bits 0-1 are the word length less 5.
enum : uint8_t {
  kLcrWordLength = 0x03,
  kLcrEightBits = 0x03,
  kLcrStop2 = 0x04,
  kLcrParity = 0x08,
  kLcrEven = 0x10,
  kLcrStick = 0x20,
  kLcrBreak = 0x40,
  kLcrDlab = 0x80,
};
// Interrupt enable: the four sources; the upper bits do not exist.
enum : uint8_t {
  kIerReceived = 0x01,
  kIerThre = 0x02,
  kIerLineStatus = 0x04,
  kIerModemStatus = 0x08,
  kIerBits = 0x0F,
};
// Interrupt identification: bit 0 clear while a source is pending, which the
// next bits name.
enum : uint8_t {
  kIirModemStatus = 0x00,
  kIirNone = 0x01,
  kIirThre = 0x02,
  kIirReceived = 0x04,
  kIirLineStatus = 0x06,
};
// Line status. kLsrErrors: overrun, parity, framing and break.
enum : uint8_t {
  kLsrDataReady = 0x01,
  kLsrOverrun = 0x02,
  kLsrErrors = 0x1E,
  kLsrThre = 0x20,
  kLsrTemt = 0x40,
};
// Modem control: the bits that reach the pins, then loopback; the upper three
// bits do not exist.
enum : uint8_t {
  kMcrDtr = 0x01,
  kMcrRts = 0x02,
  kMcrOut1 = 0x04,
  kMcrOut2 = 0x08,
  kMcrLoop = 0x10,
  kMcrBits = 0x1F,
};
// Modem status: bits 0-3 are the changes of CTS, DSR and DCD since the last
// read and RI's trailing edge; bits 4-7 the modem's inputs now.
enum : uint8_t {
  kMsrDcts = 0x01,
  kMsrDdsr = 0x02,
  kMsrTeri = 0x04,
  kMsrDdcd = 0x08,
  kMsrDeltas = 0x0F,
  kMsrCts = 0x10,
  kMsrDsr = 0x20,
  kMsrRi = 0x40,
  kMsrDcd = 0x80,
  kMsrInputs = 0xF0,
};

// The 8259: commands at 20h, the mask register at 21h (a set bit masks its
// line); eight lines, IRQ n calling vector 08h + n.
constexpr uint16_t kPicCommand = 0x20, kPicMask = 0x21;
constexpr uint8_t kPicEndOfInterrupt = 0x20;  // non-specific: ends the line of highest priority in service
constexpr int kIrqLines = 8;
constexpr uint8_t kFirstIrqVector = 0x08;
// As the BIOS leaves it: IRQ3, IRQ4, IRQ5 and IRQ7 masked.
constexpr uint8_t kPicMaskAtReset = 0xB8;

// An I/O address with no device behind it reads 0FFh, as an empty ISA bus does.
constexpr uint8_t kEmptyBus = 0xFF;

// The BIOS data area at segment 40h: the base addresses of COM1 to COM4 (one
// word each, 0 for a port the BIOS did not find) and the clock tick counter.
constexpr uint16_t kBiosComTable = 0x00;
constexpr uint16_t kBiosTicks = 0x6C;
// The 8253 runs at 1193182 Hz; the BIOS counts one tick per 65536 of its cycles.
constexpr uint64_t kTimerHz = 1193182;
constexpr uint64_t kCyclesPerTick = 65536;

// The serial ports the BIOS knows: COM1 to COM4, numbered from 1.
constexpr int kFirstCom = 1, kLastCom = 4;
constexpr int kComCount = kLastCom - kFirstCom + 1;
constexpr bool is_com(int n) { return n >= kFirstCom && n <= kLastCom; }
// Where COMn's base address stands in the BIOS data area.
constexpr uint16_t bios_com_word(int n) { return static_cast<uint16_t>(kBiosComTable + 2 * (n - kFirstCom)); }

// COM1 to COM4 at their standard addresses, and the 8259 line each raises.
constexpr uint16_t kCom1Base = 0x3F8, kCom2Base = 0x2F8, kCom3Base = 0x3E8, kCom4Base = 0x2E8;
constexpr int kCom1Irq = 4, kCom2Irq = 3, kCom3Irq = 4, kCom4Irq = 3;
struct ComPort {
  uint16_t base;
  int irq;
};
constexpr ComPort kComPorts[kComCount] = {
    {kCom1Base, kCom1Irq}, {kCom2Base, kCom2Irq}, {kCom3Base, kCom3Irq}, {kCom4Base, kCom4Irq}};

}  // namespace ibm_pc
