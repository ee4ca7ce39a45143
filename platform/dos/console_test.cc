// The console: bytes reach standard output exactly as given; a write that
// fails or stalls is dropped, and a signal that cut it short is acted on. An
// error line shows its control bytes.
#include "platform/dos/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/dos/process.h"
#include "testing/console_capture.h"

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

// A reason is one line for the BBS's log, whatever bytes its text holds, and
// only on standard error: every byte below 20h and above 7Eh shown as \xNN,
// the C1 controls 80h to 9Fh (9Bh is CSI to a terminal that takes 8-bit
// controls) and A0h to FFh alike, so no UTF-8 sequence is split either.
TEST(Console, AReasonShowsControlAndHighBytesAndEndsWithLf) {
  struct {
    std::string text, line;
  } cases[] = {
      {"TORVANEK_COM2=/dev/ttyUSB0: No such file or directory (COM2 is absent)",
       "torvanek: TORVANEK_COM2=/dev/ttyUSB0: No such file or directory (COM2 is absent)\n"},
      {std::string("a\nb\r\x1b[0m\0\x7f\x1f\t", 12), "torvanek: a\\x0Ab\\x0D\\x1B[0m\\x00\\x7F\\x1F\\x09\n"},
      {"\xe9t\xe9 ~\\", "torvanek: \\xE9t\\xE9 ~\\\n"},  // the backslash as it is
      {"\x80\x9b"
       "2J\x9f",
       "torvanek: \\x80\\x9B2J\\x9F\n"},
      {"J\xc3\xb6rg \xa0\xff", "torvanek: J\\xC3\\xB6rg \\xA0\\xFF\n"},
      {"", "torvanek: \n"},
  };
  console::set_program("torvanek");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ConsoleCapture console;
    int fd = memfd_create("errors", 0);
    console::set_error_fd(fd);
    console::reason(c.text);
    console::set_error_fd(2);
    std::string got(64 + 4 * c.text.size(), '\0');
    ssize_t n = pread(fd, got.data(), got.size(), 0);
    close(fd);
    got.resize(n < 0 ? 0 : static_cast<size_t>(n));
    EXPECT_EQ(got, c.line);
    EXPECT_EQ(console.text(), "") << "nothing goes to standard output";
  }
  console::set_program("");
}

}  // namespace
