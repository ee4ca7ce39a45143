#include "shared/frame.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <new>
#include <vector>

#include "platform/dos/process.h"
#include "shared/print.h"
#include "testing/console_capture.h"

namespace {

// A run started with an empty command line.
void start_run() {
  const char* argv[] = {"prog"};
  frame_start(1, argv, 49152);
}

std::vector<int> order;
void first() { order.push_back(1); }
void second() { order.push_back(2); }

TEST(Frame, CleanUpHandlersRunLatestFirstAndOnce) {
  start_run();
  order.clear();
  add_clean_up_handler(first);
  add_clean_up_handler(second);
  EXPECT_EQ(frame_end(50), 50);
  EXPECT_EQ(frame_end(0), 0);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

void mark() { print_line("cleaned"); }

TEST(Frame, CleanUpHandlersRunWhenKilled) {
  ConsoleCapture console;
  pid_t child = fork();
  if (child == 0) {
    process::init();
    start_run();
    add_clean_up_handler(mark);
    kill(getpid(), SIGTERM);
    print_line("safe point");  // the console write is where the signal is acted on
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(console.text().find("cleaned\r\n"), console.text().rfind("cleaned\r\n"));
  EXPECT_NE(console.text().find("cleaned\r\n"), std::string::npos);
}

void print_a() { print_line("a"); }
void signalled_b() {
  print_line("b");
  kill(getpid(), SIGTERM);
  print_line("b-end");  // a safe point: the signal must wait for the handlers
}

TEST(Frame, ASignalDuringTheCleanUpWaitsForItsEnd) {
  ConsoleCapture console;
  pid_t child = fork();
  if (child == 0) {
    process::init();
    start_run();
    add_clean_up_handler(print_a);
    add_clean_up_handler(signalled_b);
    frame_end(0);
    print_line("after the end");
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(console.text(), "b\r\nb-end\r\na\r\n");
}

// What operator new does when the host has no memory: it calls the new-handler.
void no_memory() { std::get_new_handler()(); }
void print_c() { print_line("c"); }
void out_of_memory_again() {
  print_line("d");
  no_memory();  // a handler whose own allocation fails: the rest still run
  print_line("never");
}

TEST(Frame, NoMemoryEndsTheRunAsItsFailureDoes) {
  ConsoleCapture console;
  pid_t child = fork();
  if (child == 0) {
    process::init();
    on_no_memory(7, "out of memory\r\n");
    start_run();
    add_clean_up_handler(print_c);
    add_clean_up_handler(out_of_memory_again);
    print_line("before");
    no_memory();
    print_line("after");
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(console.text(), "before\r\nout of memory\r\nd\r\nc\r\n");
}

}  // namespace
