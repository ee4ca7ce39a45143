// The process around a run: the signals that end it, the safe points where a
// recorded signal is acted on, and the end itself.
//
// A signal handler only records the signal. The platform calls safe_point() at
// every port access, tick read, console write and file operation; there, a
// recorded signal runs the action set by set_signal_cleanup() once (the frame's
// clean-up handlers), and the process then ends as that signal would.
#pragma once

namespace process {

// Puts /dev/null (where it cannot be opened, an end of a pipe that holds no
// data) on any of descriptors 0 to 2 that is closed, ignores SIGPIPE,
// SIGXFSZ and SIGTTOU, and installs the recorders for SIGINT, SIGTERM, SIGHUP and
// SIGQUIT (without SA_RESTART); a signal ignored at start stays ignored.
void init();
void set_signal_cleanup(void (*action)());
// What the host itself gives back when the process ends, by exit or by signal,
// after the program's own clean-up: the lines of the virtual PC.
void set_host_end(void (*host_end)());
void safe_point();
// While held, safe points let a recorded signal wait: the clean-up that is
// running already finishes whole, and the next safe point acts on it.
void hold_signals(bool hold);
// The signal recorded so far, 0 when none.
int pending_signal();
[[noreturn]] void exit(int status);
// Ends the process by sig, with no core file.
[[noreturn]] void die_by_signal(int sig);

}  // namespace process
