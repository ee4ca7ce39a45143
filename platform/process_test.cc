// The end of a run by signal, in forked children: the recorder, the one run of
// the clean-up action at a safe point, the end by that same signal without a
// core, and signals that were ignored from the start.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/tmpdir.h"

namespace {

int marker_fd = -1;

// The clean-up as the frame runs it: it reaches safe points of its own.
void mark() {
  process::safe_point();
  write(marker_fd, "x", 1);
  process::safe_point();
}

struct Child {
  pid_t pid = -1;
  int status = 0;
  std::string marks;
};

// Runs body in a child whose action marks a pipe, and waits for its end.
Child run_child(void (*body)()) {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    close(pipe_fds[0]);
    marker_fd = pipe_fds[1];
    body();
    _exit(0);
  }
  close(pipe_fds[1]);
  char buffer[16];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) child.marks.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  waitpid(child.pid, &child.status, 0);
  return child;
}

bool core_goes_to_a_file() {
  std::ifstream pattern("/proc/sys/kernel/core_pattern");
  std::string first;
  std::getline(pattern, first);
  return first.empty() || first[0] != '|';
}

int signal_to_send = 0;

void killed_at_safe_point() {
  // Allow a core, so that only the end itself can keep SIGQUIT from leaving one.
  rlimit core;
  getrlimit(RLIMIT_CORE, &core);
  core.rlim_cur = core.rlim_max;
  setrlimit(RLIMIT_CORE, &core);
  process::init();
  process::set_clean_up_on_signal(mark);
  kill(getpid(), signal_to_send);
  if (process::pending_signal() != signal_to_send) _exit(2);
  process::safe_point();
  _exit(3);  // the safe point must not come back
}

class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, EndsTheRunBySignalAfterOneCleanUp) {
  TempDir dir;  // where a core file would land
  signal_to_send = GetParam();
  Child child = run_child(killed_at_safe_point);
  ASSERT_TRUE(WIFSIGNALED(child.status)) << "exit status " << WEXITSTATUS(child.status);
  EXPECT_EQ(WTERMSIG(child.status), GetParam());
  EXPECT_EQ(child.marks, "x");
  if (core_goes_to_a_file()) {
    EXPECT_FALSE(WCOREDUMP(child.status));
    EXPECT_FALSE(dir.has("core"));
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT));

void ignored_before_start() {
  signal(SIGHUP, SIG_IGN);
  process::init();
  process::set_clean_up_on_signal(mark);
  raise(SIGHUP);
  process::safe_point();
  _exit(process::pending_signal() == 0 ? 0 : 4);
}

TEST(Process, ASignalIgnoredAtStartStaysIgnored) {
  Child child = run_child(ignored_before_start);
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
  EXPECT_EQ(child.marks, "");
}

void nothing_recorded() {
  process::init();
  process::set_clean_up_on_signal(mark);
  process::safe_point();
  process::exit(process::pending_signal());
}

TEST(Process, ASafePointWithoutASignalGoesOn) {
  Child child = run_child(nothing_recorded);
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
  EXPECT_EQ(child.marks, "");
}

}  // namespace

namespace {

void signal_while_the_host_ends() {
  write(marker_fd, "h", 1);
  kill(getpid(), SIGHUP);
}

// The BBS hangs up while the ttys are being given back: the run still ends by
// the signal, after the host's end has finished.
TEST(Process, ASignalDuringTheHostsEndStillEndsTheRun) {
  Child child = run_child([] {
    process::init();
    process::set_clean_up_on_signal(mark);
    process::set_host_release(signal_while_the_host_ends);
    process::exit(0);
  });
  ASSERT_TRUE(WIFSIGNALED(child.status));
  EXPECT_EQ(WTERMSIG(child.status), SIGHUP);
  EXPECT_EQ(child.marks, "h");
}

}  // namespace
