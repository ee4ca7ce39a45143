// The caller's serial line: the port on which the BBS left the caller's modem
// running. It is opened at the rate the port already runs at, carries the
// limiter's greeting lines and refusal notice to the caller, and is given back
// exactly as the BBS left it, DTR never falling, so the connection survives for
// the game that starts next.
#pragma once
#include <cstdint>
#include <string_view>

// Port 0 is no serial line; 1 to 4 are COM1 to COM4; anything else never
// opens. The line is open afterwards only when the port answered, took its
// settings and shows carrier. Prints nothing, touches no error number. The
// close is registered as a clean-up handler, so it runs on every way to the end.
void serial_open(int16_t port);
bool serial_is_open();
// Sends the bytes as they are, each within 90 clock ticks; when one cannot be
// sent in time the rest of this text is dropped. After that, a text waits for
// the line only once it has taken a byte again; until then it is dropped at
// once, so that a line that stays stalled holds the run once, not once a text.
void serial_send(std::string_view bytes);
void serial_close();

// Caller output: the line on the console, then, while the line is open, the
// same bytes and CR LF to the caller.
void caller_output(std::string_view text);
