// The process around a run on the host: signal handlers that only record,
// safe points where a recorded signal runs the clean-up once, and the end of
// the process, by exit status or by the signal itself.
#include "platform/dos/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// How the run ends. The signal handler sets only recorded; the frame's start
// sets the clean-up and the limiter's main() the host release; hold_signals
// and the safe points set the two flags. Valid from process::init on, which
// installs the handler; before it no signal is recorded.
struct Ending {
  volatile sig_atomic_t recorded = 0;  // the first ending signal, 0 while none came
  bool acting = false;                 // the clean-up is running: its own safe points pass
  bool held = false;                   // the run's own end is under way: a signal waits for it
  void (*signal_clean_up)() = nullptr;
  void (*host_release)() = nullptr;  // cleared when it has run, so that it runs once
};
Ending ending;

// Once only: an exit that a late signal turns into an end by it comes here twice.
void release_host() {
  void (*release)() = ending.host_release;
  ending.host_release = nullptr;
  if (release != nullptr) release();
}

// The first signal wins; a later one would end the run the same way.
void record(int sig) {
  if (ending.recorded == 0) ending.recorded = sig;
}

// Puts a harmless placeholder on standard descriptor fd, which is closed:
// /dev/null, or where there is none (a chroot or a container with a bare
// /dev) one end of a pipe whose other end is closed. That needs no file at
// all, and it holds no data: standard input reads end of file, and a write to
// standard output or error fails with EPIPE (SIGPIPE is ignored), which the
// console already drops as it drops a write to a closed pipe.
bool fill_standard(int fd) {
  int keep = open("/dev/null", O_RDWR);
  if (keep < 0) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    keep = fd == 0 ? ends[0] : ends[1];
    int other = fd == 0 ? ends[1] : ends[0];
    if (other != fd) close(other);  // else the dup2 below closes it
  }
  if (keep != fd) {
    dup2(keep, fd);
    close(keep);
  }
  return true;
}

}  // namespace

void process::init() {
  // A door script that closed standard input, output or error would otherwise
  // hand those numbers to the first files opened, and console lines would land
  // in the drop file or on the caller's tty. Filled in order, each closed one
  // is the lowest free number when its turn comes.
  for (int fd = 0; fd <= 2; fd++)
    if (fcntl(fd, F_GETFD) < 0 && !fill_standard(fd)) break;

  // A closed pipe and a file-size limit make the write fail, not the process;
  // a door run outside the foreground group on the caller's tty (its
  // controlling terminal) may still set it and look at it, instead of being
  // stopped for it with the door script waiting on it.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
  sigaction(SIGTTOU, &ignore, nullptr);
  sigaction(SIGTTIN, &ignore, nullptr);

  // No SA_RESTART: a write blocked on a stalled pipe comes back on the signal.
  struct sigaction recorder = {};
  recorder.sa_handler = record;
  sigemptyset(&recorder.sa_mask);
  recorder.sa_flags = 0;
  for (int sig : kEndingSignals) {
    struct sigaction before;
    // A door script run in the background hands these over ignored: keep it so.
    if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(sig, &recorder, nullptr);
  }
}

void process::set_clean_up_on_signal(void (*clean_up)()) { ending.signal_clean_up = clean_up; }

void process::set_host_release(void (*release)()) { ending.host_release = release; }

void process::hold_signals(bool hold) { ending.held = hold; }

void process::safe_point() {
  int sig = ending.recorded;
  if (sig == 0 || ending.acting || ending.held) return;
  ending.acting = true;
  if (ending.signal_clean_up != nullptr) ending.signal_clean_up();
  process::die_by_signal(sig);
}

int process::pending_signal() { return ending.recorded; }

// The ending signals are blocked from the test of the record to the wait,
// which lets them in again: one that comes in between cuts the wait short.
// Once one has come, nothing waits: the clean-up's own lines go out only
// where there is room.
bool process::wait_to_write(int fd) {
  sigset_t blocked, before;
  sigemptyset(&blocked);
  for (int sig : kEndingSignals) sigaddset(&blocked, sig);
  sigprocmask(SIG_BLOCK, &blocked, &before);
  bool came_before = ending.recorded != 0;
  timespec no_wait = {0, 0};
  pollfd p = {fd, POLLOUT, 0};
  int ready = ppoll(&p, 1, came_before ? &no_wait : nullptr, &before);
  bool came_meanwhile = !came_before && ending.recorded != 0;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return ready == 1 && !came_meanwhile;
}

long process::write_ready(int fd, bool socket, const void* bytes, unsigned long n) {
  return socket ? ::send(fd, bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(fd, bytes, n);
}

// The console writes straight to its descriptor and nothing else buffers, so
// there is nothing to flush: _exit, without running static destructors that
// could touch state the clean-up handlers already ended.
void process::exit(int status) {
  release_host();
  // A signal that came during the host release still ends the run.
  if (ending.recorded != 0) process::die_by_signal(ending.recorded);
  _exit(status);
}

void process::die_by_signal(int sig) {
  release_host();
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  struct sigaction by_default = {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  sigaction(sig, &by_default, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  // A signal whose default is not to end the process still ends this one.
  _exit(128 + sig);
}
