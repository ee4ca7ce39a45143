// The process around a run: the signals that end it, the safe points where a
// recorded signal is acted on, and the end itself.
//
// How a run ends, and what runs then, in order:
//
//   by its own end   The program calls frame_end(status) (shared/frame.h): the
//                    clean-up handlers registered with add_clean_up_handler()
//                    run, latest first, while signals are held (one that came
//                    meanwhile ends the run by itself once they are done);
//                    then main() calls process::exit(status): the host release
//                    runs, and the process ends with the status, or by a
//                    signal that came during the release.
//   by a signal      The signal handler only records it. At the next safe point
//                    (a port access, tick read, console write or file
//                    operation) the clean-up set by set_clean_up_on_signal()
//                    runs once (the frame's: the same clean-up handlers), then
//                    die_by_signal() runs the host release and the process ends
//                    by the signal, without a core file.
//
// The clean-up handlers are the program's own (the limiter's serial close
// puts the port's registers back); the host release, set by main() with
// set_host_release(), is what the host itself gives back after them (the
// virtual PC's wires: the ttys drained and their termios restored).
#pragma once

namespace process {

// Puts /dev/null (where it cannot be opened, an end of a pipe that holds no
// data) on any of descriptors 0 to 2 that is closed, ignores SIGPIPE,
// SIGXFSZ, SIGTTOU and SIGTTIN, and installs the recorders for SIGINT, SIGTERM, SIGHUP and
// SIGQUIT (without SA_RESTART); a signal ignored at start stays ignored.
void init();
// What a safe point runs, once, before a recorded signal ends the process.
void set_clean_up_on_signal(void (*clean_up)());
// What the host itself gives back when the process ends, by exit or by signal,
// after the program's own clean-up.
void set_host_release(void (*release)());
void safe_point();
// While held, safe points let a recorded signal wait: the clean-up that is
// running already finishes whole, and the next safe point acts on it.
void hold_signals(bool hold);
// The signal recorded so far, 0 when none.
int pending_signal();
// Waits until descriptor fd can take bytes: the one place where a write to a
// descriptor of the BBS's waits, so that a signal ends the wait (also one that
// comes just before it). False when an ending signal came during the wait:
// the write is given up, and the next safe point acts on the signal. Once a
// signal has come (the clean-up runs), it does not wait: false when fd has no
// room now.
bool wait_to_write(int fd);
// One write of up to n bytes to a descriptor of the BBS's that a poll has
// just found able to take bytes, the way every such write is made: a socket
// with send(MSG_DONTWAIT | MSG_NOSIGNAL), so that neither its blocking mode
// (the BBS's) nor a peer that has gone can hold or end the run; anything else
// with write(), given no more than PIPE_BUF bytes by its caller when it is a
// pipe, which then takes them whole. Returns and sets errno as write() does.
long write_ready(int fd, bool socket, const void* bytes, unsigned long n);
// Ends the process with status, after the host release.
[[noreturn]] void exit(int status);
// Ends the process by sig, after the host release, with no core file.
[[noreturn]] void die_by_signal(int sig);

}  // namespace process
