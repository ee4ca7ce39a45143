// The caller's side of a door on a TCP socket: for each command, RUNS times
// in turn, a loopback TCP connection is made, the command runs with the door's
// end of it (on standard input and output, or on one descriptor), and the
// caller reads until the last byte that it expects has arrived. Prints, a line
// per command, the median time from the connect to that last byte, and the
// median number of TCP segments the caller's end received (from TCP_INFO).
//
//   stdio_line RUNS EXPECTED-FILE DIR LABEL WHERE COMMAND... [-- LABEL WHERE COMMAND...]...
//
// WHERE: "stdio" (the socket on descriptors 0 and 1, standard error on
// /dev/null), or a descriptor number (standard input and output on
// /dev/null). NODELAY=1 in the environment sets TCP_NODELAY on the door's
// end first, as some BBSes do. Output: LABEL MEDIAN-SECONDS SEGMENTS BYTES.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Command {
  std::string label;
  std::string where;
  std::vector<char*> argv;
  std::vector<double> seconds;
  std::vector<unsigned> segments;
  size_t got = 0;
};

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

template <class T>
T median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? T() : v[v.size() / 2];
}

bool run_once(Command& c, const std::string& dir, const std::string& expected, int listener, const sockaddr_in& at) {
  double start = now();
  int caller = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(caller, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) return false;
  int door = accept(listener, nullptr, nullptr);
  if (door < 0) return false;
  const char* nodelay = std::getenv("NODELAY");
  if (nodelay != nullptr && std::strcmp(nodelay, "1") == 0) {
    int on = 1;
    setsockopt(door, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (c.where == "stdio") {
      dup2(door, 0);
      dup2(door, 1);
      dup2(null, 2);
    } else {
      dup2(null, 0);
      dup2(null, 1);
      dup2(door, std::atoi(c.where.c_str()));
    }
    if (chdir(dir.c_str()) != 0) _exit(126);
    execvp(c.argv[0], c.argv.data());
    _exit(127);
  }
  close(door);
  std::string got;
  char chunk[4096];
  while (got.size() < expected.size()) {
    ssize_t n = read(caller, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  double end = now();
  tcp_info info = {};
  socklen_t size = sizeof info;
  getsockopt(caller, IPPROTO_TCP, TCP_INFO, &info, &size);
  close(caller);
  waitpid(pid, nullptr, 0);
  c.seconds.push_back(end - start);
  c.segments.push_back(info.tcpi_segs_in);
  c.got = got.size();
  return got == expected;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: stdio_line RUNS EXPECTED-FILE DIR LABEL WHERE COMMAND... [-- ...]\n");
    return 2;
  }
  int runs = std::atoi(argv[1]);
  std::ifstream in(argv[2], std::ios::binary);
  std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string dir = argv[3];
  std::vector<Command> commands;
  for (int i = 4; i < argc;) {
    Command c;
    c.label = argv[i++];
    c.where = i < argc ? argv[i++] : "stdio";
    while (i < argc && std::strcmp(argv[i], "--") != 0) c.argv.push_back(argv[i++]);
    c.argv.push_back(nullptr);
    if (i < argc) i++;
    commands.push_back(c);
  }
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at = {};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
    std::perror("listen");
    return 1;
  }
  int status = 0;
  for (int r = 0; r < runs; ++r)
    for (size_t k = 0; k < commands.size(); ++k) {
      Command& c = commands[(k + static_cast<size_t>(r)) % commands.size()];
      if (!run_once(c, dir, expected, listener, at)) {
        std::fprintf(stderr, "%s: the caller got %zu of %zu bytes, or other bytes\n", c.label.c_str(), c.got,
                     expected.size());
        status = 1;
      }
    }
  for (const Command& c : commands)
    std::printf("%-28s %.6f %u %zu\n", c.label.c_str(), median(c.seconds), median(c.segments), c.got);
  return status;
}
