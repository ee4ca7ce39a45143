// Counts what a run costs the system: the command runs once under ptrace,
// with standard input and output on /dev/null, and its system calls are
// counted as they are entered; among them the writes (write, writev, send,
// sendto, sendmsg) made on descriptors 3 and up, which are the caller's line
// in a run of torvanek (standard output and error are 1 and 2).
//
//   syscalls [--pty] DIR COMMAND...
//
// --pty: the caller's line is a new pseudo-terminal, as a BBS that runs its
// doors on one gives it (cooked, 38400 bit/s, HUPCL on): the command runs
// with TORVANEK_COM1 set to its slave's path and TORVANEK_COM2 to COM4 set to
// none, and its master is read as the caller.
//
// Output, one line: SYSCALLS LINE-WRITES TEXTS BYTES EXIT, where TEXTS are the
// CR LF the caller received and BYTES all it received (0 0 without --pty).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr long kWrites[] = {SYS_write, SYS_writev, SYS_sendto, SYS_sendmsg};

bool is_write(long nr) {
  for (long w : kWrites)
    if (nr == w) return true;
  return false;
}

// Whatever waits at the master now.
void read_available(int master, std::string* got) {
  char chunk[4096];
  pollfd p = {master, POLLIN, 0};
  while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
    ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    got->append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  bool pty = argc > 1 && std::strcmp(argv[1], "--pty") == 0;
  if (pty) first++;
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: syscalls [--pty] DIR COMMAND...\n");
    return 2;
  }
  const char* dir = argv[first];
  int master = -1, slave = -1;
  char slave_path[128] = "";
  if (pty) {
    termios bbs{};
    cfmakeraw(&bbs);
    bbs.c_iflag |= ICRNL;
    bbs.c_oflag |= OPOST | ONLCR;
    bbs.c_lflag |= ICANON | ECHO | ISIG;
    bbs.c_cflag |= HUPCL | CREAD;
    cfsetspeed(&bbs, B38400);
    if (openpty(&master, &slave, slave_path, &bbs, nullptr) != 0) {
      std::perror("openpty");
      return 2;
    }
  }

  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (pty) {
      close(master);
      close(slave);
      setenv("TORVANEK_COM1", slave_path, 1);
      for (const char* other : {"TORVANEK_COM2", "TORVANEK_COM3", "TORVANEK_COM4"}) setenv(other, "none", 1);
    }
    if (chdir(dir) != 0) _exit(126);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execvp(argv[first + 1], argv + first + 1);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);  // the stop at the exec
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  long calls = 0, line_writes = 0;
  std::string got;
  for (;;) {
    ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
    if (waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (pty) read_available(master, &got);  // the caller reads as it goes
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != (SIGTRAP | 0x80)) continue;
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) <= 0 ||
        info.op != PTRACE_SYSCALL_INFO_ENTRY)
      continue;
    calls++;
    if (is_write(static_cast<long>(info.entry.nr)) && info.entry.args[0] >= 3) line_writes++;
  }
  if (pty) {
    read_available(master, &got);
    close(master);
    close(slave);
  }
  long texts = 0;
  for (size_t at = 0; (at = got.find("\r\n", at)) != std::string::npos; at += 2) texts++;
  int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%ld %ld %ld %zu %d\n", calls, line_writes, texts, got.size(), exit_code);
  return 0;
}
