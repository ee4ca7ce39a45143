// The end of a run by signal, in forked children: the recorder, the one run of
// the clean-up action at a safe point, the end by that same signal without a
// core, and signals that were ignored from the start.
#include "platform/dos/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "testing/case_name.h"
#include "testing/child.h"
#include "testing/private_dev.h"
#include "testing/tmpdir.h"

namespace {

int marker_fd = -1;

// The clean-up as the frame runs it: it reaches safe points of its own.
void mark() {
  process::safe_point();
  write(marker_fd, "x", 1);
  process::safe_point();
}

// Runs body in a child whose action marks the report pipe, and waits for its end.
ChildEnd run_child(void (*body)()) {
  return run_in_child([body](int report) {
    marker_fd = report;
    body();
  });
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
  ChildEnd child = run_child(killed_at_safe_point);
  ASSERT_TRUE(WIFSIGNALED(child.status)) << "exit status " << WEXITSTATUS(child.status);
  EXPECT_EQ(WTERMSIG(child.status), GetParam());
  EXPECT_EQ(child.report, "x");
  if (core_goes_to_a_file()) {
    EXPECT_FALSE(WCOREDUMP(child.status));
    EXPECT_FALSE(dir.has("core"));
  }
}

std::string signal_name(const ::testing::TestParamInfo<int>& info) {
  return "SIG" + std::string(sigabbrev_np(info.param));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT), signal_name);

void ignored_before_start() {
  signal(SIGHUP, SIG_IGN);
  process::init();
  process::set_clean_up_on_signal(mark);
  raise(SIGHUP);
  process::safe_point();
  _exit(process::pending_signal() == 0 ? 0 : 4);
}

TEST(Process, ASignalIgnoredAtStartStaysIgnored) {
  ChildEnd child = run_child(ignored_before_start);
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
  EXPECT_EQ(child.report, "");
}

void nothing_recorded() {
  process::init();
  process::set_clean_up_on_signal(mark);
  process::safe_point();
  process::exit(process::pending_signal());
}

TEST(Process, ASafePointWithoutASignalGoesOn) {
  ChildEnd child = run_child(nothing_recorded);
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
  EXPECT_EQ(child.report, "");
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
  ChildEnd child = run_child([] {
    process::init();
    process::set_clean_up_on_signal(mark);
    process::set_host_release(signal_while_the_host_ends);
    process::exit(0);
  });
  ASSERT_TRUE(WIFSIGNALED(child.status));
  EXPECT_EQ(WTERMSIG(child.status), SIGHUP);
  EXPECT_EQ(child.report, "h");
}

}  // namespace

namespace {

// ---- Standard descriptors ---------------------------------------------------

// What a standard descriptor is after init, told by what it does.
std::string behaviour(int fd, const struct stat& before) {
  struct stat st;
  if (fstat(fd, &st) != 0) return "closed";
  if (st.st_dev == before.st_dev && st.st_ino == before.st_ino) return "as it was";
  if (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)) return "/dev/null";
  if (!S_ISFIFO(st.st_mode)) return "something else";
  char byte = 0;
  int access = fcntl(fd, F_GETFL) & O_ACCMODE;
  if (access == O_RDONLY) return read(fd, &byte, 1) == 0 ? "input at its end" : "input that gives bytes";
  if (access == O_WRONLY)
    return write(fd, "x", 1) < 0 && errno == EPIPE ? "output that takes nothing" : "output that takes";
  return "a pipe open both ways";
}

struct DescriptorCase {
  const char* what;
  bool dev_null;            // whether /dev/null is there to open
  std::vector<int> closed;  // closed before init
  const char* after[3];     // what descriptors 0, 1 and 2 are afterwards
};

void PrintTo(const DescriptorCase& c, std::ostream* out) { *out << c.what; }

const DescriptorCase kDescriptorCases[] = {
    {"all closed, /dev/null there", true, {0, 1, 2}, {"/dev/null", "/dev/null", "/dev/null"}},
    {"all closed, bare /dev",
     false,
     {0, 1, 2},
     {"input at its end", "output that takes nothing", "output that takes nothing"}},
    {"output closed, bare /dev", false, {1}, {"as it was", "output that takes nothing", "as it was"}},
    {"input and error closed, bare /dev",
     false,
     {0, 2},
     {"input at its end", "as it was", "output that takes nothing"}},
};

class StandardDescriptors : public ::testing::TestWithParam<DescriptorCase> {};

// In a child, in a mount namespace of its own whose /dev is an empty tmpfs
// (with /dev/null made in it when the case has one): the closed descriptors
// are filled with something harmless, and the first file opened is never 0,
// 1 or 2. The report is the reason for a skip, or one line per descriptor and
// the first file's number.
TEST_P(StandardDescriptors, AreFilledWithSomethingHarmlessAndNeverGoToAFile) {
  const DescriptorCase& c = GetParam();
  TempDir dir;
  ChildEnd child = run_in_child([&](int report) {
    std::string why = enter_private_dev();
    if (!why.empty()) return put_report(report, "skip " + why);
    if (c.dev_null && mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0)
      return put_report(report, "skip mknod /dev/null failed");
    struct stat before[3];
    for (int fd = 0; fd <= 2; fd++) fstat(fd, &before[fd]);
    for (int fd : c.closed) close(fd);
    process::init();
    std::string text;
    for (int fd = 0; fd <= 2; fd++) text += behaviour(fd, before[fd]) + "\n";
    int file = open("FILE.TXT", O_CREAT | O_RDWR, 0644);
    put_report(report, text + "first file " + (file > 2 ? "above 2" : std::to_string(file)));
  });
  if (!child.skipped.empty()) GTEST_SKIP() << child.skipped;
  EXPECT_EQ(child.report, std::string(c.after[0]) + "\n" + c.after[1] + "\n" + c.after[2] + "\nfirst file above 2");
}

INSTANTIATE_TEST_SUITE_P(Init, StandardDescriptors, ::testing::ValuesIn(kDescriptorCases), NameFromWhat());

}  // namespace
