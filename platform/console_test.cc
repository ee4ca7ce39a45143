// The console: bytes reach standard output exactly as given; a write that
// fails or stalls is dropped, and a signal that cut it short is acted on.
#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/process.h"
#include "tests/console_capture.h"

namespace {

TEST(Console, WritesTheBytesExactly) {
  ConsoleCapture console;
  const std::string bytes("line\r\n\0\xff\x1a", 9);
  console::write(bytes.data(), bytes.size());
  console::write("", 0);
  console::write("more", 4);
  EXPECT_EQ(console.text(), bytes + "more");
}

TEST(Console, AClosedPipeIsDroppedSilently) {
  pid_t child = fork();
  if (child == 0) {
    process::init();
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) _exit(5);
    close(pipe_fds[0]);
    console::set_fd(pipe_fds[1]);
    console::write("lost\r\n", 6);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

int marker_fd = -1;
void mark() { write(marker_fd, "x", 1); }

char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t after_name = line.rfind(')');
  return after_name == std::string::npos || after_name + 2 >= line.size() ? '?' : line[after_name + 2];
}

TEST(Console, ASignalEndsAWriteStalledOnAFullPipe) {
  int marks[2], ready[2];
  ASSERT_EQ(pipe(marks), 0);
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    close(marks[0]);
    close(ready[0]);
    marker_fd = marks[1];
    process::init();
    process::set_clean_up_on_signal(mark);
    int stalled[2];
    if (pipe(stalled) != 0) _exit(5);
    fcntl(stalled[1], F_SETFL, O_NONBLOCK);
    while (write(stalled[1], "fill", 4) > 0) {
    }
    fcntl(stalled[1], F_SETFL, 0);
    console::set_fd(stalled[1]);
    write(ready[1], "r", 1);
    console::write("stalled", 7);  // nobody reads: only the signal ends this
    _exit(0);
  }
  close(marks[1]);
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  // Sent once the child sleeps in its write, so that the write itself must
  // come back on the signal.
  while (process_state(child) != 'S') usleep(1000);
  kill(child, SIGTERM);
  std::string seen;
  char buffer[8];
  ssize_t n;
  while ((n = read(marks[0], buffer, sizeof buffer)) > 0) seen.append(buffer, static_cast<size_t>(n));
  int status = 0;
  waitpid(child, &status, 0);
  close(marks[0]);
  close(ready[0]);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(seen, "x");
}

}  // namespace
