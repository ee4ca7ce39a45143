// The COM port settings on Linux. The text is read through one table of forms;
// what it names is judged by stat, fstat and queries on the descriptor, and
// nothing is opened, so that judging a setting can never raise a line or wait
// on a device. An inherited descriptor is only looked at: its flags are the
// BBS's.
#include "platform/host/com_setting.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The forms a setting takes; any other text is a path.
struct Form {
  std::string_view text;
  bool prefix;  // a descriptor number follows
  com::Kind kind;
  bool telnet;
};
constexpr Form kForms[] = {
    {"none", false, com::Kind::kNone, false},         {"stdio", false, com::Kind::kStdio, false},
    {"telnet:stdio", false, com::Kind::kStdio, true}, {"fd:", true, com::Kind::kFd, false},
    {"telnet:", true, com::Kind::kTelnet, true},
};

// What a path names when it is not a character device.
struct FileType {
  mode_t type;
  const char* reason;
};
constexpr FileType kNotTtys[] = {
    {S_IFREG, "a regular file, not a tty"}, {S_IFDIR, "a directory, not a tty"},    {S_IFIFO, "a FIFO, not a tty"},
    {S_IFSOCK, "a socket, not a tty"},      {S_IFBLK, "a block device, not a tty"},
};

constexpr int kLastStandardDescriptor = 2;
constexpr int kStandardInput = 0, kStandardOutput = 1;

com::Setting absent(com::Setting s, const char* reason) {
  s.line = com::Line::kAbsent;
  s.reason = reason;
  return s;
}

com::Setting usable(com::Setting s, com::Line line) {
  s.line = line;
  s.reason.clear();
  return s;
}

const char* not_a_tty(mode_t mode) {
  for (const FileType& t : kNotTtys)
    if ((mode & S_IFMT) == t.type) return t.reason;
  return "not a tty";
}

// The tty at a path. The default /dev/ttyS path counts when it is a character
// device, as it always has; a path of the sysop's must also be one that the
// program may read and write.
com::Setting judge_path(const com::Setting& s) {
  struct stat st;
  if (stat(s.path.c_str(), &st) != 0) return absent(s, std::strerror(errno));
  if (!S_ISCHR(st.st_mode)) return absent(s, not_a_tty(st.st_mode));
  if (s.kind == com::Kind::kPath && faccessat(AT_FDCWD, s.path.c_str(), R_OK | W_OK, AT_EACCESS) != 0)
    return absent(s, std::strerror(errno));
  return usable(s, com::Line::kTtyPath);
}

// A connected stream socket that does not listen.
com::Setting judge_socket(const com::Setting& s) {
  int type = 0, listening = 0;
  socklen_t size = sizeof type;
  if (getsockopt(s.fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0) return absent(s, std::strerror(errno));
  if (type != SOCK_STREAM) return absent(s, "not a stream socket");
  size = sizeof listening;
  if (getsockopt(s.fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0)
    return absent(s, "a listening socket");
  // No peer is a caller gone, not a setting to mend. Only getpeername asks:
  // SO_ERROR would clear an error that is the BBS's to see.
  sockaddr_storage peer;
  socklen_t peer_size = sizeof peer;
  com::Setting line = usable(s, com::Line::kSocket);
  if (getpeername(s.fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) {
    if (errno != ENOTCONN) return absent(s, std::strerror(errno));
    line.no_peer = true;
  }
  return line;
}

// Two descriptors on the same line: the same open socket, pipe or FIFO, or
// the same tty device whatever opened it.
bool same_line(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

com::Setting judge_descriptor(const com::Setting& s) {
  int flags = fcntl(s.fd, F_GETFL);
  if (flags < 0) {
    com::Setting line = absent(s, std::strerror(errno));
    line.not_open = errno == EBADF;
    return line;
  }
  if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH)) return absent(s, "not open for writing");
  struct stat st;
  if (fstat(s.fd, &st) != 0) return absent(s, std::strerror(errno));
  if (S_ISSOCK(st.st_mode)) return judge_socket(s);
  if (s.telnet) return absent(s, "not a socket");
  termios t;
  if (tcgetattr(s.fd, &t) == 0) {
    // Standard output as a tty is the caller's only with standard input on
    // the same tty: else it is the sysop's terminal, or another caller's.
    struct stat in;
    if (s.kind == com::Kind::kStdio &&
        (fstat(kStandardInput, &in) != 0 || !isatty(kStandardInput) || !same_line(in, st)))
      return absent(s, "standard input is not the same tty");
    return usable(s, com::Line::kTtyFd);
  }
  if (S_ISFIFO(st.st_mode)) return usable(s, com::Line::kPipe);
  return absent(s, "not a tty, socket, pipe or FIFO");
}

// N of fd:N and telnet:N: ASCII digits only, up to INT_MAX, not a standard
// descriptor (those are the console's, and the port would write over it).
com::Setting read_descriptor(com::Setting s, std::string_view digits) {
  if (digits.empty()) return absent(s, "not a descriptor number");
  long long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return absent(s, "not a descriptor number");
    n = n * 10 + (c - '0');
    if (n > INT_MAX) return absent(s, "descriptor number too large");
  }
  if (n <= kLastStandardDescriptor) return absent(s, "a standard descriptor: use stdio");
  s.fd = static_cast<int>(n);
  return judge_descriptor(s);
}

}  // namespace

com::Setting com::classify(int com, const char* value) {
  Setting s;
  std::string_view text = value != nullptr ? value : "";
  if (text.empty()) {
    s.path = "/dev/ttyS" + std::to_string(com - 1);
    return judge_path(s);
  }
  for (const Form& form : kForms) {
    bool matches = form.prefix ? text.substr(0, form.text.size()) == form.text : text == form.text;
    if (!matches) continue;
    s.kind = form.kind;
    s.telnet = form.telnet;
    if (s.kind == Kind::kStdio) {
      s.fd = kStandardOutput;
      return judge_descriptor(s);
    }
    if (!form.prefix) return s;
    return read_descriptor(s, text.substr(form.text.size()));
  }
  s.kind = Kind::kPath;
  s.path = std::string(text);
  return judge_path(s);
}

com::Setting com::judge_offer(const Offer& offer) {
  if (offer.setting.empty()) return Setting{};
  Setting offered = classify(ibm_pc::kFirstCom, offer.setting.c_str());
  if (offer.socket_only && offered.line != Line::kSocket) return Setting{};
  return offered;
}

com::AtBoot com::at_boot(int com, const Setting& offered, Judged judged) {
  AtBoot at;
  at.value = std::getenv(variable(com).c_str());
  at.own = classify(com, at.value);
  if (at.own.kind != Kind::kDefault) return at;
  at.takes_offered = offered.kind != Kind::kDefault;
  if (at.takes_offered) at.offered = offered;
  // Where the caller is on standard output's socket, the machine's own serial
  // port is never the caller's.
  const Setting on_stdout = judged == Judged::kThisProcess ? classify(com, "stdio") : Setting{};
  at.on_socket = on_stdout.line == Line::kSocket;
  if (at.on_socket) at.own = on_stdout;
  return at;
}

bool com::is_standard_output(int fd) {
  struct stat a, b;
  if (fd == kStandardOutput) return true;
  if (fd < 0 || fstat(fd, &a) != 0 || fstat(kStandardOutput, &b) != 0) return false;
  return same_line(a, b);
}

namespace {

bool names_standard_output(const com::Setting& s, com::Judged judged) {
  return judged == com::Judged::kTheDoors ? s.kind == com::Kind::kStdio : com::is_standard_output(s);
}

}  // namespace

com::ConsolePlace com::console_place(const AtBoot (&at)[ibm_pc::kComCount], const Setting& offered, Judged judged) {
  ConsolePlace place;
  for (int n = ibm_pc::kFirstCom; n <= ibm_pc::kLastCom && place.com == 0; ++n)
    if (names_standard_output(at[n - ibm_pc::kFirstCom].own, judged)) place.com = n;
  // The door file's handle counts whether a port takes it or not.
  if (place.com == 0 && !names_standard_output(offered, judged)) return place;
  const bool error_is_line = judged == Judged::kThisProcess && is_standard_output(2);
  place.lines = error_is_line ? ConsoleLines::kNowhere : ConsoleLines::kStandardError;
  return place;
}

bool com::is_standard_output(const Setting& s) {
  if (s.line == Line::kAbsent) return false;
  if (s.line != Line::kTtyPath) return is_standard_output(s.fd);
  struct stat a, b;
  if (stat(s.path.c_str(), &a) != 0 || fstat(kStandardOutput, &b) != 0) return false;
  return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}
