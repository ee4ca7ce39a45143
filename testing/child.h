// A piece of a test run in a forked child, for what the test's own process
// must not live through (a signal that ends the run, a mount namespace of its
// own, closed standard descriptors): the child writes its report on a pipe,
// the test reads the report to its end and waits for the child.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "testing/private_dev.h"

// Reads fd until every writer has closed it.
inline std::string read_to_end(int fd) {
  std::string bytes;
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
  return bytes;
}

// Writes all of text on a child's report descriptor.
inline void put_report(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// Writes s on a report as one piece: its length, then its bytes, so that a
// report may carry several texts, each with any byte in it.
inline void put_string(int fd, const std::string& s) {
  const uint32_t n = static_cast<uint32_t>(s.size());
  put_report(fd, std::string_view(reinterpret_cast<const char*>(&n), sizeof n));
  put_report(fd, s);
}

// The first piece that put_string put on the report, taken off it; empty
// when the report holds no more.
inline std::string take_string(std::string_view* report) {
  uint32_t n = 0;
  if (report->size() < sizeof n) return "";
  memcpy(&n, report->data(), sizeof n);
  report->remove_prefix(sizeof n);
  std::string s(report->substr(0, n));
  report->remove_prefix(s.size());
  return s;
}

// The exit status, or 128 + the signal that ended the process, as a shell has it.
inline int exit_status(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

struct ChildEnd {
  int status = -1;      // as waitpid gives it
  std::string report;   // all the child wrote on its report descriptor
  std::string skipped;  // why the child could not do its work, when the report is "skip <why>"
};

// Runs body(report) in a forked child, which ends with _exit(0) when body
// returns. The report descriptor is above 2, so that the child may close its
// standard ones, and closes on exec, so that a program the child runs does
// not hold the report open.
template <class Body>
ChildEnd run_in_child(Body body) {
  ChildEnd end;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return end;
  }
  if (fds[1] <= 2) {
    int above = fcntl(fds[1], F_DUPFD_CLOEXEC, 3);
    close(fds[1]);
    fds[1] = above;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    body(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << strerror(errno);
  } else {
    end.report = read_to_end(fds[0]);
    waitpid(pid, &end.status, 0);
  }
  close(fds[0]);
  if (end.report.rfind("skip ", 0) == 0) end.skipped = end.report.substr(5);
  return end;
}

// Runs body() in a forked child in a private /dev that keeps the host's
// pseudo-terminals (enter_private_dev_keeping_ptys), as every case that leaves
// a COM port's setting unset or empty must run, in process or not; at once in
// this process when it is in such a namespace already. The child's failures,
// which gtest prints there, fail the test here. Empty when body ran; else
// why the namespace could not be made, for the test to skip with.
template <class Body>
std::string in_private_dev(Body body) {
  if (private_dev_entered()) {
    body();
    return "";
  }
  ChildEnd child = run_in_child([&](int report) {
    std::string why = enter_private_dev_keeping_ptys();
    if (!why.empty()) return put_report(report, "skip " + why);
    body();
    put_report(report, ::testing::Test::HasFailure() ? "failed" : "passed");
  });
  if (!child.skipped.empty()) return child.skipped;
  EXPECT_EQ(child.report, "passed") << "in the private mount namespace (its failures are above)";
  return "";
}

// Why no private mount namespace can be made here (not root), as a skip says
// it; empty when one can.
inline std::string private_dev_refused() {
  if (private_dev_entered()) return "";
  return run_in_child([](int report) {
           std::string why = enter_private_dev();
           if (!why.empty()) put_report(report, "skip " + why);
         })
      .skipped;
}

// Whether process pid sleeps in the kernel now: state S in /proc/pid/stat.
inline bool sleeps_now(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text = read_to_end(fd);
  close(fd);
  size_t name_end = text.rfind(')');
  return name_end != std::string::npos && text.compare(name_end, 4, ") S ") == 0;
}

inline double seconds_since(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

// How a child that a test signalled ended: its wait status, and how long it
// lived on after the signal (0 when it ended before the signal was sent).
struct SignalledEnd {
  int status = -1;
  double seconds_after = -1;
};

// Runs body(ready) in a forked child that ends the process itself. body writes
// a byte on ready just before the wait that the test cuts short; once the
// child has slept in it for settle_ms, sig is sent. A child that ends by
// itself first is not signalled.
template <class Body>
SignalledEnd signal_during_wait(int sig, int settle_ms, Body body) {
  SignalledEnd end;
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return end;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    body(ready[1]);
    _exit(0);
  }
  close(ready[1]);
  char byte;
  bool started = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  bool ended = false;
  for (int i = 0; started && i < 5000 && !ended && !sleeps_now(pid); ++i) {
    ended = waitpid(pid, &end.status, WNOHANG) == pid;
    usleep(1000);
  }
  if (!ended) usleep(static_cast<useconds_t>(settle_ms) * 1000);
  ended = ended || waitpid(pid, &end.status, WNOHANG) == pid;
  if (ended) {
    end.seconds_after = 0;
    return end;
  }
  timespec sent;
  clock_gettime(CLOCK_MONOTONIC, &sent);
  kill(pid, sig);
  waitpid(pid, &end.status, 0);
  end.seconds_after = seconds_since(sent);
  return end;
}
