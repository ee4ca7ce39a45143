// The end-to-end harness: files in place, the program run, its bytes read back.
#include "tests/e2e.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "testing/caller_lines.h"
#include "testing/private_dev.h"

// Lays out files for a case, forks and execs a program with controlled descriptors and
// environment, and collects its output, error and exit status through two pipes. start_program
// returns a Running that owns the pipes' read ends, and finish_program must then drain them, reap
// the child and reset the Running. The run_ functions wrap that pair, run_with_caller also
// emptying the caller's line while the program works. A child that cannot get its private
// namespace reports this through the error pipe, which finish_program turns into Outcome::skipped.
File ro(std::string name, std::string bytes) { return File{std::move(name), std::move(bytes), 0444}; }
File dir_named(std::string name) { return File{std::move(name), "", 0755, File::kDirectory}; }
File fifo_named(std::string name) { return File{std::move(name), "", 0644, File::kFifo}; }
File link_to(std::string name, std::string target) {
  return File{std::move(name), std::move(target), 0777, File::kLink};
}
File absent(std::string name) { return File{std::move(name), "", 0, File::kAbsent}; }

// Parents are created first, so names may contain subdirectories in any order. A kAbsent entry
// matches no branch and puts nothing in place except its parent directory.
void put_files(const TempDir& dir, const std::vector<File>& files) {
  for (const File& f : files) {
    std::filesystem::path path = dir.path / f.name;
    std::filesystem::create_directories(path.parent_path());
    if (f.kind == File::kDirectory)
      std::filesystem::create_directories(path);
    else if (f.kind == File::kLink)
      std::filesystem::create_symlink(f.bytes, path);
    else if (f.kind == File::kFile)
      dir.put(f.name, f.bytes, f.mode);
    else if (f.kind == File::kFifo)
      mkfifo(path.c_str(), f.mode);
  }
}

std::string check_files(const TempDir& dir, const std::vector<File>& files) {
  std::string differences;
  for (const File& f : files) {
    // symlink_status does not follow the link, so a link whose target is missing still counts as
    // existing.
    bool exists = std::filesystem::exists(std::filesystem::symlink_status(dir.path / f.name));
    if (f.kind == File::kAbsent) {
      if (exists) differences += f.name + " should not exist\n";
    } else if (!exists) {
      differences += f.name + " is missing\n";
    } else if (f.kind == File::kFile && dir.get(f.name) != f.bytes) {
      differences += f.name + " holds \"" + visible(dir.get(f.name)) + "\", expected \"" + visible(f.bytes) + "\"\n";
    }
  }
  return differences;
}

namespace {

// The status and the first bytes on standard error of a run that could not
// have its private mount namespace; the rest is why.
constexpr int kNoPrivateDev = 125;
constexpr std::string_view kNoPrivateDevMark = "\x01no private /dev: ";

// Reads until end of file or an error, so it blocks until every copy of the pipe's write end is
// closed.
std::string drain(int fd) {
  std::string bytes;
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
  return bytes;
}

}  // namespace

// Mirrors the order in which start_program's child builds its environment: "none" first, then env,
// where a later entry for the same name wins, then unset. For example, TORVANEK_COM2 given as ""
// and then "none" does not count as empty.
bool leaves_a_port_to_its_default(const Start& start) {
  for (int n = 1; n <= 4; ++n) {
    const std::string variable = "TORVANEK_COM" + std::to_string(n);
    bool set = true, empty = false;
    for (const auto& [name, value] : start.env)
      if (name == variable) empty = value.empty();
    for (const std::string& name : start.unset)
      if (name == variable) set = false;
    if (!set || empty) return true;
  }
  return false;
}

Running start_program(const std::string& path, const std::vector<std::string>& args, const std::string& cwd,
                      const Start& start) {
  Running running;
  running.private_dev = leaves_a_port_to_its_default(start) && !private_dev_entered();
  int out[2], err[2];
  // pid is still -1 here, which finish_program takes as a run that never started.
  if (pipe(out) != 0 || pipe(err) != 0) return running;
  pid_t child = fork();
  if (child == 0) {
    if (running.private_dev) {
      const std::string why = enter_private_dev_keeping_ptys();
      if (!why.empty()) {
        const std::string said = std::string(kNoPrivateDevMark) + why;
        (void)!write(err[1], said.data(), said.size());
        // _exit skips the exit handlers and the unflushed stdio buffers that fork copied from the
        // test.
        _exit(kNoPrivateDev);
      }
    }
    // The descriptors to hand over first go out of the way of their numbers.
    std::vector<std::pair<int, int>> handed;
    // Copies numbered 100 or above cannot be overwritten by the dup2 calls below, so even a swap
    // such as {5, 7} and {7, 5} works. The copies are close-on-exec, but the dup2 onto the final
    // number is not.
    for (const auto& [from, to] : start.fds) handed.emplace_back(fcntl(from, F_DUPFD_CLOEXEC, 100), to);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(null);
    close(out[0]);
    close(err[0]);
    close(out[1]);
    close(err[1]);
    // Only what a case hands over reaches the program, so that it alone holds
    // the other end of nothing the test closes.
    std::vector<int> targets;
    for (const auto& [copy, to] : handed) {
      dup2(copy, to);
      targets.push_back(to);
    }
    // Sorting lets one pass close the gaps between targets. With 5 and 7 handed over, it closes 3
    // to 4, then 6, and the call after the loop closes 8 and up, including the high copies.
    std::sort(targets.begin(), targets.end());
    unsigned first = 3;  // a descriptor handed over as 0 to 2 takes a standard one's place
    for (int to : targets) {
      if (to < 3) continue;
      if (static_cast<unsigned>(to) > first) close_range(first, static_cast<unsigned>(to) - 1, 0);
      first = static_cast<unsigned>(to) + 1;
    }
    close_range(first, ~0U, 0);
    // Comes after the handover, so it also closes a descriptor handed over as 1.
    if (start.closed_output) close(1);
    set_com_ports_none();
    unsetenv("TORVANEK_DOOR_FILE");
    for (const auto& [name, value] : start.env) setenv(name.c_str(), value.c_str(), 1);
    for (const std::string& name : start.unset) unsetenv(name.c_str());
    // Precedes execv, so a relative program path is resolved against cwd. A failure of either
    // shows up as exit status 127.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    // The pointers borrow from path and args, which stay alive until execv replaces the process.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  // The parent must give up its write ends, or drain would never see the end of file.
  close(out[1]);
  close(err[1]);
  running.pid = child;
  running.out = out[0];
  running.err = err[0];
  return running;
}

Outcome finish_program(Running& running) {
  Outcome outcome;
  if (running.pid < 0) return outcome;
  // Standard error stays small: read the output first, then the rest of it.
  outcome.out = drain(running.out);
  outcome.err = drain(running.err);
  close(running.out);
  close(running.err);
  int status = 0;
  // Waiting only after both drains keeps the child from blocking on a full pipe while the test
  // waits for it.
  waitpid(running.pid, &status, 0);
  // A run ended by SIGTERM, signal 15, gives 143.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The status and the mark must both match, so a program that itself exits with 125 is not taken
  // for a skipped run.
  if (running.private_dev && outcome.status == kNoPrivateDev && outcome.err.starts_with(kNoPrivateDevMark)) {
    outcome.skipped = "a COM port left unset or empty runs only in a private mount namespace: " +
                      outcome.err.substr(kNoPrivateDevMark.size());
    outcome.out.clear();
    outcome.err.clear();
    outcome.status = -1;
  }
  // Forgets the closed descriptors and the reaped pid, so a second call returns an empty Outcome.
  running = Running{};
  return outcome;
}

std::string read_available(int fd) {
  std::string got;
  char chunk[4096];
  pollfd p = {fd, POLLIN, 0};
  while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    // A peer that has closed can keep poll reporting POLLIN, so end of file has to end the loop
    // here.
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  return got;
}

Outcome run_with_caller(const std::string& path, const std::vector<std::string>& args, const std::string& cwd,
                        const Start& start, int caller, std::string* line) {
  Running running = start_program(path, args, cwd, start);
  std::string console;
  char chunk[4096];
  for (bool out_open = true; out_open;) {
    pollfd fds[2] = {{running.out, POLLIN, 0}, {caller, POLLIN, 0}};
    poll(fds, 2, 1000);
    // Any event counts, including a hang-up without data, because the read that then returns 0 is
    // what ends the loop.
    if (fds[0].revents) {
      ssize_t n = read(running.out, chunk, sizeof chunk);
      if (n > 0) console.append(chunk, static_cast<size_t>(n));
      out_open = n > 0;
    }
    *line += read_available(caller);
  }
  Outcome o = finish_program(running);
  *line += read_available(caller);
  o.out = console + o.out;
  return o;
}

Outcome run_program(const std::string& path, const std::vector<std::string>& args, const std::string& cwd,
                    const Start& start) {
  Running running = start_program(path, args, cwd, start);
  return finish_program(running);
}

Outcome run_program(const std::string& path, const std::vector<std::string>& args, const std::string& cwd,
                    bool closed_output) {
  Start start;
  start.closed_output = closed_output;
  return run_program(path, args, cwd, start);
}

Outcome run_with_settings(const std::vector<std::string>& settings, const std::string& path,
                          const std::vector<std::string>& args, const std::string& cwd) {
  Start start;
  for (const std::string& setting : settings) {
    // Splits at the first '=', so "A=b=c" sets A to "b=c". A setting without '=' becomes a
    // variable set to the empty string, which for a COM port means its default.
    size_t equals = setting.find('=');
    start.env.emplace_back(setting.substr(0, equals), equals == std::string::npos ? "" : setting.substr(equals + 1));
  }
  return run_program(path, args, cwd, start);
}

std::string visible(const std::string& bytes) {
  std::string shown;
  // unsigned char keeps bytes from 128 up positive, so 0xE9 is shown as \xe9 rather than
  // sign-extended. A backslash passes through unescaped.
  for (unsigned char c : bytes) {
    if (c == '\r')
      shown += "\\r";
    else if (c == '\n')
      shown += "\\n";
    else if (c < 32 || c >= 127) {
      // Holds the backslash, the x, two digits and the terminating null.
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    } else
      shown += static_cast<char>(c);
  }
  return shown;
}
