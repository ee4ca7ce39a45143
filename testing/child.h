// A piece of a test run in a forked child, for what the test's own process
// must not live through (a signal that ends the run, a mount namespace of its
// own, closed standard descriptors): the child writes its report on a pipe,
// the test reads the report to its end and waits for the child.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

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
