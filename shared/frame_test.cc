#include "shared/frame.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <new>
#include <vector>

#include "platform/dosfile.h"
#include "platform/process.h"
#include "shared/strspace.h"
#include "testing/console_capture.h"
#include "testing/tmpdir.h"

namespace {

std::string command_line_of(std::vector<const char*> args) {
  args.insert(args.begin(), "prog");
  frame_start(static_cast<int>(args.size()), args.data(), 49152);
  return std::string(command_line());
}

TEST(Frame, CommandLineString) {
  static const std::string long_a(130, 'a'), long_b(130, 'b');
  struct {
    std::vector<const char*> args;
    std::string expected;
  } cases[] = {
      {{}, ""},
      {{"\t5"}, "5"},
      {{"5  "}, "5  "},
      {{"  \t 2", "x"}, "2 x"},
      {{"/I", "/b"}, "/I /b"},
      {{"  ", " "}, ""},
      {{"/?\r"}, "/?"},
      {{"1\r\n", "2"}, "1"},
      {{long_a.c_str()}, std::string(127, 'a')},
      {{" ", long_b.c_str()}, std::string(125, 'b')},  // cut before the blanks go
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const char* a : c.args) joined += std::string(a) + "|";
    EXPECT_EQ(command_line_of(c.args), c.expected) << joined;
  }
}

TEST(Frame, CommandLineIsCharged) {
  command_line_of({"abc"});
  EXPECT_EQ(strspace_free(), 49152u - 5);
}

// The dry run's command line is what follows its first word, as a normal
// run given that rest would have it, and charged as that run charges it.
TEST(Frame, DroppingTheFirstWordLeavesTheRestAsAWholeString) {
  struct {
    std::vector<const char*> args;
    std::string word;
    std::string rest;
  } cases[] = {
      {{"--check", "2"}, "--check", "2"},
      {{"--check \t 2  "}, "--check", "2  "},
      {{"\t--check\t/t/B"}, "--check", "/t/B"},
      {{"--check"}, "--check", ""},
      {{"--check", "  "}, "--check", ""},
      {{"--check2"}, "--check2", ""},
      {{}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word + "|" + c.rest);
    std::string whole = command_line_of(c.args);
    std::vector<const char*> args = c.args;
    args.insert(args.begin(), "prog");
    EXPECT_EQ(command_string_of(static_cast<int>(args.size()), args.data()), whole);
    EXPECT_EQ(std::string(first_word(command_line())), c.word);
    drop_first_word();
    EXPECT_EQ(std::string(command_line()), c.rest);
    EXPECT_EQ(strspace_free(), 49152u - (c.rest.empty() ? 0 : c.rest.size() + 2));
  }
}

TEST(Frame, ConsoleLinesEndWithCrLf) {
  ConsoleCapture console;
  set_error_number(53);
  print_text("Error reading ");
  print_line("X.DAT");
  print_line("");
  EXPECT_EQ(console.text(), "Error reading X.DAT\r\n\r\n");
  EXPECT_EQ(error_number(), 53);  // printing leaves the error number alone
}

TEST(Frame, AReadErrorIsOneLineNamingTheFile) {
  ConsoleCapture console;
  set_error_number(53);
  print_read_error("GAMES/ONE\\USER.SR");
  print_read_error(std::string("A\0b\xe4", 4));
  EXPECT_EQ(console.text(), "Error reading GAMES/ONE\\USER.SR\r\nError reading " + std::string("A\0b\xe4", 4) + "\r\n");
  EXPECT_EQ(error_number(), 53);
}

std::vector<int> order;
void first() { order.push_back(1); }
void second() { order.push_back(2); }

TEST(Frame, CleanUpHandlersRunLatestFirstAndOnce) {
  command_line_of({});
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
    command_line_of({});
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
    command_line_of({});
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
    command_line_of({});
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

// A line longer than print_line's own buffer arrives whole too.
TEST(Frame, ALongLineIsPrintedWhole) {
  ConsoleCapture console;
  std::string line(3000, 'x');
  print_line(line);
  EXPECT_EQ(console.text(), line + "\r\n");
}

TEST(Frame, DriveNotReadyIs71AtOnce) {
  // Without a controlling terminal, /dev/tty is a device that cannot answer.
  pid_t child = fork();
  if (child == 0) {
    setsid();
    file_open_read_write("/dev/tty");
    _exit(error_number());
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 71);
}

TEST(Frame, TextRules) {
  EXPECT_EQ(upper_case("abc xyz{`\xe4"), "ABC XYZ{`\xe4");
  EXPECT_EQ(search("/i/B/t", "/B"), 3);
  EXPECT_EQ(search("/i", "/I"), 0);
}

TEST(Frame, FileOperationsClearAndSetTheErrorNumber) {
  TempDir dir;
  dir.put("THERE.TXT", "x");
  file_open_read("MISSING.TXT");
  EXPECT_EQ(error_number(), 53);
  int handle = file_open_read("THERE.TXT");
  EXPECT_EQ(error_number(), 0);
  char byte[2];
  EXPECT_EQ(file_read(handle, byte, 2), 1u);
  EXPECT_EQ(error_number(), 62);
  file_close(handle);
  EXPECT_EQ(error_number(), 0);
  uint64_t start = 9, end = 9;
  file_next_data(handle, 512, &start, &end);  // closed by now
  EXPECT_EQ(error_number(), 52);
  EXPECT_EQ(start, 512u) << "a failure tells nothing";
  EXPECT_EQ(end, 512u);
  EXPECT_EQ(file_size_by_name(std::string(65, 'A')), -1);
  EXPECT_EQ(error_number(), 64);
}

TEST(Frame, ALookUpChecksTheNameFirstAndSetsTheErrorNumber) {
  TempDir dir;
  dir.put("GAMES/ONE/USER.SR", "x");
  dos::Entry entry;
  EXPECT_TRUE(file_look_up("games\\one\\user.sr", &entry));
  EXPECT_EQ(error_number(), 0);
  EXPECT_EQ(entry.path, "GAMES/ONE/USER.SR");
  EXPECT_EQ(entry.kind, dos::Kind::kFile);
  EXPECT_TRUE(file_look_up("GAMES/ONE/MISSING", &entry));
  EXPECT_EQ(entry.kind, dos::Kind::kMissing);
  EXPECT_FALSE(file_look_up("GAMES/TWO/USER.SR", &entry));
  EXPECT_EQ(error_number(), 76);
  EXPECT_FALSE(file_look_up(std::string(65, 'A'), &entry));
  EXPECT_EQ(error_number(), 64);
  EXPECT_FALSE(file_look_up("", &entry));
  EXPECT_EQ(error_number(), 64);
}

TEST(Frame, CreateRefusals) {
  TempDir dir;
  dir.put("RO.SR", "old", 0444);
  file_create("RO.SR");
  EXPECT_EQ(error_number(), 87);
  EXPECT_EQ(dir.get("RO.SR"), "old");
  std::filesystem::create_directory(dir.path / "D");
  file_create("D");
  EXPECT_EQ(error_number(), 67);  // no file attributes to read: a directory is no file
  file_create("NEW.SR");
  EXPECT_EQ(error_number(), 0);
  EXPECT_TRUE(dir.has("NEW.SR"));
}

TEST(Frame, WriteToAFullDiskIs61) {
  TempDir dir;
  std::filesystem::create_symlink("/dev/full", dir.path / "FULL.SR");
  int handle = file_open_read_write("FULL.SR");
  ASSERT_EQ(error_number(), 0);
  file_write(handle, "line\r\n");
  EXPECT_EQ(error_number(), 61);
  file_close(handle);
}

// The error table, DOS's answer by answer; device failures and the same codes
// given directly map alike.
TEST(Frame, EachDosAnswerGivesItsErrorNumber) {
  struct {
    uint16_t dos_code;
    uint16_t number;
  } cases[] = {
      {dos::kFileNotFound, 53},     {dos::kPathNotFound, 76},  {dos::kTooManyOpenFiles, 78}, {dos::kAccessDenied, 75},
      {dos::kInvalidHandle, 52},    {dos::kInvalidDrive, 77},  {dos::kNotSameDevice, 74},    {dos::kWriteProtected, 70},
      {dos::kUnknownUnit, 68},      {dos::kDriveNotReady, 71}, {dos::kUnknownCommand, 57},   {dos::kDataError, 57},
      {dos::kBadRequest, 57},       {dos::kSeekError, 57},     {dos::kUnknownMedia, 72},     {dos::kSectorNotFound, 57},
      {dos::kOutOfPaper, 27},       {dos::kWriteFault, 25},    {dos::kReadFault, 57},        {dos::kGeneralFailure, 57},
      {dos::kSharingViolation, 86}, {dos::kLockViolation, 85}, {dos::kOther, 127},           {1, 127},
  };
  for (const auto& c : cases) EXPECT_EQ(error_for(c.dos_code), c.number) << "DOS code " << c.dos_code;
}

}  // namespace
