// Running the built programs as a sysop's door script does: in a directory of
// their own, with the files given, every byte of standard output and standard
// error and the exit status kept for comparison. Every run has TORVANEK_COM1 to
// TORVANEK_COM4 set, to "none" unless the case sets one, so that no run can
// reach a serial device of the host. A case that leaves one unset or empty
// (its default, /dev/ttyS(n-1)) runs only in a private mount namespace whose
// /dev holds no serial device (testing/private_dev.h): the harness makes one
// for the run, and where none can be made (not root) the run does not start
// and its Outcome says why, for the case to skip with.
#pragma once
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/tmpdir.h"

// A file that a case puts in place before the run, or expects after it.
struct File {
  std::string name;
  std::string bytes;
  mode_t mode = 0644;
  enum Kind { kFile, kDirectory, kLink, kAbsent, kFifo } kind = kFile;  // kLink: bytes is the target
};

File ro(std::string name, std::string bytes);
File dir_named(std::string name);
File fifo_named(std::string name);
File link_to(std::string name, std::string target);
File absent(std::string name);

struct Outcome {
  std::string out;  // standard output
  std::string err;  // standard error, empty but for a host setting that cannot be used
  int status = -1;  // the exit status, or 128 + the signal that ended it
  // Why the run did not start: it leaves a port to its default, and no
  // private mount namespace could be made for it. Empty when it ran.
  std::string skipped;
};

// How a program starts, beyond its arguments and directory.
struct Start {
  bool closed_output = false;  // standard output closed
  // Variables set after the four TORVANEK_COMn=none, e.g. {"TORVANEK_COM2", "fd:7"}.
  std::vector<std::pair<std::string, std::string>> env;
  // Descriptors handed over: the test's descriptor, and its number in the
  // program (0 to 2 take the place of standard input, output or error).
  std::vector<std::pair<int, int>> fds;
  // Variables removed after env, e.g. a port's TORVANEK_COMn left to its
  // default, which runs in a private mount namespace.
  std::vector<std::string> unset;
};

// Whether a start leaves one of TORVANEK_COM1 to TORVANEK_COM4 unset or empty.
bool leaves_a_port_to_its_default(const Start& start);

// A program running: its pid and the read ends of its output and error.
struct Running {
  pid_t pid = -1;
  int out = -1, err = -1;
  bool private_dev = false;  // it was to run in a private mount namespace of its own
};

void put_files(const TempDir& dir, const std::vector<File>& files);
// Checks every file as expected; empty when all match, else what differs.
std::string check_files(const TempDir& dir, const std::vector<File>& files);
// closed_output: the program starts with standard output closed. The test's
// own TORVANEK_DOOR_FILE never reaches the program.
Outcome run_program(const std::string& path, const std::vector<std::string>& args, const std::string& cwd,
                    bool closed_output = false);
Outcome run_program(const std::string& path, const std::vector<std::string>& args, const std::string& cwd,
                    const Start& start);
// The same in two steps, for a test that acts while the program runs.
Running start_program(const std::string& path, const std::vector<std::string>& args, const std::string& cwd,
                      const Start& start);
// Reads what is left of the output and error, and waits for the end.
Outcome finish_program(Running& running);
// Everything that the end of a caller's line holds now, without waiting.
std::string read_available(int fd);
// A run with the caller at the other end of its line reading as it goes, as
// a real peer does (a socket holds only so many unread sends); *line gets all
// that reached the caller.
Outcome run_with_caller(const std::string& path, const std::vector<std::string>& args, const std::string& cwd,
                        const Start& start, int caller, std::string* line);
// As run_program, with these settings ("NAME=value") in the environment.
Outcome run_with_settings(const std::vector<std::string>& settings, const std::string& path,
                          const std::vector<std::string>& args, const std::string& cwd);
// Shows control bytes, so a failed comparison says where CR LF went wrong.
std::string visible(const std::string& bytes);
