// The benchmark runner: runs commands side by side, in turn, many times, and
// prints for each the median wall time of one run, its peak resident memory,
// and the median over the rounds of the first command's time over its own
// (the runs of one round are made close together, so this ratio holds better
// than the medians do when the machine is busy).
//
//   runner RUNS DIR LABEL COMMAND... [-- LABEL COMMAND...]...
//
// Output, a line per command: LABEL MEDIAN-SECONDS PEAK-KIB MAXRSS-KIB EXIT RATIO.
// Every command runs in DIR (or in the directory after a colon in its label:
// LABEL:DIR) with standard input and output on /dev/null. The
// order of the commands turns at each round, so that none always runs first.
// Peak memory is the program's own high-water mark (VmHWM), read when it ends
// under ptrace in one extra run apart from the timed ones; the kernel's
// ru_maxrss of the timed runs is printed beside it, and includes what the
// runner's forked copy held before the exec.
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Command {
  std::string label;
  std::string dir;
  std::vector<char*> argv;
  std::vector<double> seconds;
  long maxrss_kib = 0;
  long hwm_kib = -1;
  int status = -1;
};

[[noreturn]] void child(Command& c, bool traced) {
  int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  if (chdir(c.dir.c_str()) != 0) _exit(126);
  if (traced) ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
  execv(c.argv[0], c.argv.data());
  _exit(127);
}

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void timed_run(Command& c) {
  double start = now();
  pid_t pid = fork();
  if (pid == 0) child(c, false);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  c.seconds.push_back(now() - start);
  c.maxrss_kib = std::max(c.maxrss_kib, usage.ru_maxrss);
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

long hwm_of(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", pid);
  FILE* f = fopen(path, "r");
  if (f == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  fclose(f);
  return kib;
}

// One run under ptrace, stopped at its exit to read its high-water mark.
void memory_run(Command& c) {
  pid_t pid = fork();
  if (pid == 0) child(c, true);
  int status = 0;
  waitpid(pid, &status, 0);  // the stop at the exec
  if (!WIFSTOPPED(status)) return;
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) c.hwm_kib = hwm_of(pid);
    int deliver = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: runner RUNS DIR LABEL COMMAND... [-- LABEL COMMAND...]...\n");
    return 2;
  }
  int runs = atoi(argv[1]);
  const char* dir = argv[2];
  std::vector<Command> commands;
  for (int i = 3; i < argc; i++) {
    if (commands.empty() || strcmp(argv[i], "--") == 0) {
      if (strcmp(argv[i], "--") == 0) i++;
      if (i >= argc) break;
      std::string label = argv[i];
      size_t colon = label.find(':');
      commands.push_back(
          Command{label.substr(0, colon), colon == std::string::npos ? dir : label.substr(colon + 1), {}, {}});
      continue;
    }
    commands.back().argv.push_back(argv[i]);
  }
  for (Command& c : commands) c.argv.push_back(nullptr);

  for (Command& c : commands) timed_run(c);  // warm the caches; not counted
  for (Command& c : commands) c.seconds.clear();
  for (int round = 0; round < runs; round++)
    for (size_t k = 0; k < commands.size(); k++) timed_run(commands[(k + round) % commands.size()]);
  for (Command& c : commands) memory_run(c);

  for (const Command& c : commands) {
    std::vector<double> ratios;
    for (size_t round = 0; round < c.seconds.size(); round++)
      ratios.push_back(commands[0].seconds[round] / c.seconds[round]);
    printf("%s %.6f %ld %ld %d %.4f\n", c.label.c_str(), median(c.seconds), c.hwm_kib, c.maxrss_kib, c.status,
           median(ratios));
  }
  return 0;
}
