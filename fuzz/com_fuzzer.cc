// The TORVANEK_COMn parser, judging fuzzed settings as torvanek --check does:
// com::classify and com::at_boot for all four ports, com::console_place as
// the check words it, and then torvanek --check itself on a configuration
// whose line 1 names one of the ports. The settings can name what this
// process holds: a pipe's two ends, a connected socket, a listening one, a
// datagram socket, a pseudo-terminal (by descriptor and by a path to its
// slave), an O_PATH descriptor, and a file, a directory, a FIFO and a socket
// in the scratch directory. Whatever the text, its kind is the one its form
// gives, a descriptor number is read exactly, each thing named is judged as
// what it is, and nothing is opened: no open of the pseudo-terminal, the FIFO,
// the file or a /dev/ttyS device that exists is seen (inotify), and no
// descriptor is left behind.
#include <fcntl.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/scratch.h"
#include "limiter/torvanek.h"
#include "platform/dos/console.h"
#include "platform/dos/memory.h"
#include "platform/host/com_setting.h"

namespace {

// The descriptors this process holds for the settings to name, and what a
// setting that names one must find.
struct Held {
  int fd;
  com::Line line;         // what fd:N finds
  com::Line telnet_line;  // what telnet:N finds
};
enum : int { kPipeWrite = 10, kPipeRead, kConnected, kListening, kDatagram, kTtySlave, kOPath, kTtyMaster };
std::vector<Held> held;

int watches = -1;  // inotify: an open of anything watched is a finding
int console_fd = -1, error_fd = -1;

void hold(int fd, int at, com::Line line, com::Line telnet_line) {
  if (fd < 0 || dup2(fd, at) != at) fuzz_fail(__FILE__, __LINE__, "set-up failed: a descriptor to hold", errno);
  if (fd != at) close(fd);
  held.push_back(Held{at, line, telnet_line});
}

// A path that is not there, or that this user may not read (an unprivileged
// run and the host's /dev/ttyS0), cannot be opened by the settings judged
// either: no watch is needed.
void watch(const char* path) {
  if (inotify_add_watch(watches, path, IN_OPEN) < 0 && errno != ENOENT && errno != EACCES)
    fuzz_fail(__FILE__, __LINE__, "set-up failed: inotify_add_watch", errno);
}

// The lowest descriptor number free now: the same before and after a setting
// is judged, or it left one open.
int lowest_free() {
  int fd = dup(0);
  close(fd);
  return fd;
}

bool digits_only(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A setting held to what its text says, by its form alone.
void check_setting(int n, const char* value, const com::Setting& s) {
  const std::string text = value == nullptr ? "" : value;
  FUZZ_CHECK(s.line == com::Line::kAbsent ? !s.reason.empty() || s.kind == com::Kind::kNone : s.reason.empty());
  if (text.empty()) {
    FUZZ_CHECK(s.kind == com::Kind::kDefault && s.path == "/dev/ttyS" + std::to_string(n - 1));
    FUZZ_CHECK(s.line == com::Line::kAbsent || s.line == com::Line::kTtyPath);
    return;
  }
  if (text == "none") {
    FUZZ_CHECK(s.kind == com::Kind::kNone && s.line == com::Line::kAbsent && s.reason.empty());
    return;
  }
  if (text == "stdio" || text == "telnet:stdio") {
    FUZZ_CHECK(s.kind == com::Kind::kStdio && s.fd == 1 && s.telnet == (text != "stdio"));
    return;
  }
  const bool fd = text.rfind("fd:", 0) == 0, telnet = text.rfind("telnet:", 0) == 0;
  if (!fd && !telnet) {
    FUZZ_CHECK(s.kind == com::Kind::kPath && s.path == text);
    struct stat st;
    if (s.line == com::Line::kTtyPath) FUZZ_CHECK(stat(text.c_str(), &st) == 0 && S_ISCHR(st.st_mode));
    if (text == "tty") FUZZ_CHECK(s.line == com::Line::kTtyPath);
    if (text == "file" || text == "dir" || text == "fifo" || text == "sock") FUZZ_CHECK(s.line == com::Line::kAbsent);
    return;
  }
  FUZZ_CHECK(s.kind == (fd ? com::Kind::kFd : com::Kind::kTelnet) && s.telnet == telnet);
  const std::string number = text.substr(fd ? 3 : 7);
  long long value_read = -1;
  if (digits_only(number)) {
    const std::string significant = number.substr(std::min(number.find_first_not_of('0'), number.size()));
    value_read = significant.size() > 12 ? LLONG_MAX : significant.empty() ? 0 : std::stoll(significant);
  }
  if (value_read < 3 || value_read > INT_MAX) {
    FUZZ_CHECK(s.line == com::Line::kAbsent && s.fd == -1);
    return;
  }
  FUZZ_CHECK(s.fd == static_cast<int>(value_read));
  for (const Held& h : held)
    if (h.fd == s.fd) {
      FUZZ_CHECK(s.line == (fd ? h.line : h.telnet_line));
      return;
    }
  if (fcntl(s.fd, F_GETFD) < 0) FUZZ_CHECK(s.line == com::Line::kAbsent && s.not_open);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch_enter("com");
  int p[2];
  FUZZ_SYSCALL(pipe(p));
  hold(p[1], kPipeWrite, com::Line::kPipe, com::Line::kAbsent);
  hold(p[0], kPipeRead, com::Line::kAbsent, com::Line::kAbsent);
  int pair[2];
  FUZZ_SYSCALL(socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  hold(pair[0], kConnected, com::Line::kSocket, com::Line::kSocket);
  int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "sock");
  FUZZ_SYSCALL(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address));
  FUZZ_SYSCALL(listen(listening, 1));
  hold(listening, kListening, com::Line::kAbsent, com::Line::kAbsent);
  hold(socket(AF_UNIX, SOCK_DGRAM, 0), kDatagram, com::Line::kAbsent, com::Line::kAbsent);
  int master = -1, slave = -1;
  char slave_path[256];
  FUZZ_SYSCALL(openpty(&master, &slave, slave_path, nullptr, nullptr));
  hold(slave, kTtySlave, com::Line::kTtyFd, com::Line::kAbsent);
  hold(master, kTtyMaster, com::Line::kTtyFd, com::Line::kAbsent);
  hold(open(".", O_PATH), kOPath, com::Line::kAbsent, com::Line::kAbsent);
  FUZZ_SYSCALL(symlink(slave_path, "tty"));
  scratch_put("file", "x");
  FUZZ_SYSCALL(mkdir("dir", 0755));
  FUZZ_SYSCALL(mkfifo("fifo", 0644));
  scratch_put("TORVANEK.CFG", "0\r\nNOTICE\r\nGAMES/ONE\r\nGAMES/TWO\r\n");
  watches = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watches < 0) fuzz_fail(__FILE__, __LINE__, "set-up failed: inotify_init1", errno);
  const char* const watched[] = {slave_path, "fifo", "file", "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
  for (const char* path : watched) watch(path);
  console_fd = memfd_create("console", 0);
  console::set_fd(console_fd);
  error_fd = memfd_create("stderr", 0);
  console::set_error_fd(error_fd);
  return 0;
}

// Input: a flag byte (bits 0 and 1: the port that TORVANEK.CFG line 1 names;
// bits 2 to 5: which of COM1 to COM4 are unset rather than set), then the four
// settings separated by NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int port = 1 + (data[0] & 3);
  std::vector<std::string> values;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (size_t at = 0; values.size() < 4;) {
    const size_t end = std::min(rest.find('\0', at), rest.size());
    values.push_back(at <= rest.size() ? rest.substr(at, end - at) : "");
    at = end + 1;
  }
  const int free_before = lowest_free();
  com::AtBoot at[4];
  for (int n = 1; n <= 4; n++) {
    const std::string variable = com::variable(n);
    const bool unset = data[0] & (4 << (n - 1));
    if (unset)
      FUZZ_SYSCALL(unsetenv(variable.c_str()));
    else
      FUZZ_SYSCALL(setenv(variable.c_str(), values[static_cast<size_t>(n - 1)].c_str(), 1));
    const char* value = unset ? nullptr : values[static_cast<size_t>(n - 1)].c_str();
    check_setting(n, value, com::classify(n, value));
    at[n - 1] = com::at_boot(n, com::Setting{}, com::Judged::kTheDoors);
    check_setting(n, value, at[n - 1].own);
    FUZZ_CHECK(!at[n - 1].takes_offered);
  }
  const com::ConsolePlace place = com::console_place(at, com::Setting{}, com::Judged::kTheDoors);
  int first_stdio = 0;
  for (int n = 4; n >= 1; n--)
    if (at[n - 1].own.kind == com::Kind::kStdio) first_stdio = n;
  FUZZ_CHECK(place.com == first_stdio);
  FUZZ_CHECK((place.lines == com::ConsoleLines::kStandardError) == (first_stdio != 0));
  FUZZ_CHECK(place.lines != com::ConsoleLines::kNowhere);

  // The check itself on a configuration that names the port.
  const std::string config = std::to_string(port) + "\r\nNOTICE\r\nGAMES/ONE\r\nGAMES/TWO\r\n";
  scratch_put("TORVANEK.CFG", config);
  dos::memory_init();
  FUZZ_SYSCALL(ftruncate(console_fd, 0));
  lseek(console_fd, 0, SEEK_SET);
  const char* argv[] = {"torvanek", "--check", "1"};
  const int status = torvanek_run(3, argv);
  FUZZ_CHECK(status == 0 || status == 1);

  FUZZ_CHECK(lowest_free() == free_before);
  char events[4096];
  FUZZ_CHECK(read(watches, events, sizeof events) < 0 && errno == EAGAIN);  // nothing watched was opened
  return 0;
}
