/*
 * Checks the file operations by the error numbers they leave, read right after the call because
 * the next operation clears them. Most files live in a TempDir and are named relative to it; the
 * not-ready and full-disk cases use the host's /dev/tty and /dev/full. The numbers are written
 * out, so a changed constant in errors.h fails here.
 */
#include "shared/files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dos/dosfile.h"
#include "shared/errors.h"
#include "testing/tmpdir.h"

namespace {

TEST(Files, DriveNotReadyIs71AtOnce) {
  // Without a controlling terminal, /dev/tty is a device that cannot answer.
  pid_t child = fork();
  if (child == 0) {
    // A new session has no controlling terminal; the child starts it so that the test runner keeps
    // its own.
    setsid();
    file_open_read_write("/dev/tty");
    // The exit status carries the error number to the parent, which cannot see the child's memory;
    // 71 fits its eight bits.
    _exit(error_number());
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 71);
}

TEST(Files, FileOperationsClearAndSetTheErrorNumber) {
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
  // Values other than 512, so that the checks below prove both were overwritten.
  uint64_t start = 9, end = 9;
  file_next_data(handle, 512, &start, &end);  // closed by now
  EXPECT_EQ(error_number(), 52);
  EXPECT_EQ(start, 512u) << "a failure tells nothing";
  EXPECT_EQ(end, 512u);
  EXPECT_EQ(file_size_by_name(std::string(65, 'A')), -1);
  EXPECT_EQ(error_number(), 64);
}

TEST(Files, ALookUpChecksTheNameFirstAndSetsTheErrorNumber) {
  TempDir dir;
  dir.put("GAMES/ONE/USER.SR", "x");
  dos::Entry entry;
  EXPECT_TRUE(file_look_up("games\\one\\user.sr", &entry));
  EXPECT_EQ(error_number(), 0);
  EXPECT_EQ(entry.path, "GAMES/ONE/USER.SR");
  EXPECT_EQ(entry.kind, dos::Kind::kFile);
  // A missing last part is an answer, not a failure; a missing directory before it, as GAMES/TWO
  // below, is 76.
  EXPECT_TRUE(file_look_up("GAMES/ONE/MISSING", &entry));
  EXPECT_EQ(entry.kind, dos::Kind::kMissing);
  EXPECT_FALSE(file_look_up("GAMES/TWO/USER.SR", &entry));
  EXPECT_EQ(error_number(), 76);
  EXPECT_FALSE(file_look_up(std::string(65, 'A'), &entry));
  EXPECT_EQ(error_number(), 64);
  EXPECT_FALSE(file_look_up("", &entry));
  EXPECT_EQ(error_number(), 64);
}

TEST(Files, CreateRefusals) {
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

TEST(Files, WriteToAFullDiskIs61) {
  TempDir dir;
  // /dev/full opens like a file but refuses writes for want of space.
  std::filesystem::create_symlink("/dev/full", dir.path / "FULL.SR");
  int handle = file_open_read_write("FULL.SR");
  ASSERT_EQ(error_number(), 0);
  file_write(handle, "line\r\n");
  EXPECT_EQ(error_number(), 61);
  file_close(handle);
}

}  // namespace
