// Which of a program's code sections its runs execute: each command runs once,
// single-stepped under ptrace on this machine's own processor (so that the
// code the C library chooses for this processor is what counts), and every
// instruction address it reaches is looked up in the program's link map.
// Prints, in the map's order, a linker script line for each code section that
// holds one: "*(.text.name)" for a section of the program's own objects (built
// with -ffunction-sections), "*libc.a:member.o(.text)" for one of a toolchain
// library's members, "*crt1.o(.text)" for a start file.
//
//   executed_sections MAP DIR PROGRAM ARGS... [-- DIR PROGRAM ARGS...]...
//
// Every command runs in its DIR with standard input and output on /dev/null;
// its environment is this one's. bench/startup-order.sh writes cmake/startup.ld
// from what this prints.
#include <fcntl.h>
#include <linux/elf.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One input section of the map's .text output section.
struct Section {
  unsigned long start = 0;
  unsigned long size = 0;
  std::string name;    // .text.foo
  std::string object;  // path/libc.a(member.o), or path/crt1.o
};

bool hex(const std::string& word, unsigned long* value) {
  if (word.rfind("0x", 0) != 0) return false;
  char* end = nullptr;
  *value = std::strtoul(word.c_str() + 2, &end, 16);
  return *end == '\0';
}

// The input sections placed in an output section whose name starts with .text,
// from the "Linker script and memory map" part of a GNU ld map: " .name ADDR
// SIZE OBJECT", or the name alone on a line and the rest on the next.
std::vector<Section> read_map(const char* path) {
  std::ifstream in(path);
  std::vector<Section> sections;
  std::string line, output, pending;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != ' ') {
      std::istringstream(line) >> output;
      pending.clear();
      continue;
    }
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    Section s;
    if (w.size() == 1 && line.size() > 1 && line[1] == '.') {
      pending = w[0];
      continue;
    }
    if (w.size() == 4 && line[1] == '.' && hex(w[1], &s.start) && hex(w[2], &s.size)) {
      s.name = w[0];
      s.object = w[3];
    } else if (w.size() == 3 && !pending.empty() && hex(w[0], &s.start) && hex(w[1], &s.size)) {
      s.name = pending;
      s.object = w[2];
    } else {
      pending.clear();
      continue;
    }
    pending.clear();
    if (output.rfind(".text", 0) == 0 && s.size > 0) sections.push_back(s);
  }
  std::sort(sections.begin(), sections.end(), [](const Section& a, const Section& b) { return a.start < b.start; });
  return sections;
}

unsigned long program_counter(pid_t pid) {
  user_regs_struct regs{};
  iovec io = {&regs, sizeof regs};
  if (ptrace(PTRACE_GETREGSET, pid, reinterpret_cast<void*>(NT_PRSTATUS), &io) != 0) return 0;
#if defined(__x86_64__)
  return regs.rip;
#elif defined(__aarch64__)
  return regs.pc;
#else
#error "runs are single-stepped on x86-64 and arm64 only (32-bit ARM Linux has no PTRACE_SINGLESTEP)"
#endif
}

// Runs argv in dir one instruction at a time; each address it executes goes
// into *seen.
void trace(const std::string& dir, std::vector<char*> argv, std::set<unsigned long>* seen) {
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);  // the stop at the exec
  while (WIFSTOPPED(status)) {
    seen->insert(program_counter(pid));
    int deliver = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
    if (ptrace(PTRACE_SINGLESTEP, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) != 0) break;
    if (waitpid(pid, &status, 0) != pid) break;
  }
}

// The linker script's name for a section: one of the toolchain's (a member of
// a library that the map names by an absolute path, or a start file) by its
// file, as most of those are one section called .text; the program's own, one
// section a function, by its name alone, whichever of its libraries holds it.
std::string pattern(const Section& s) {
  const std::string& o = s.object;
  if (o.empty() || o[0] != '/') return "*(" + s.name + ")";
  size_t open = o.rfind('(');
  if (open != std::string::npos && o.back() == ')') {
    std::string archive = o.substr(0, open);
    archive = archive.substr(archive.rfind('/') + 1);
    return "*" + archive + ":" + o.substr(open + 1, o.size() - open - 2) + "(" + s.name + ")";
  }
  return "*" + o.substr(o.rfind('/') + 1) + "(" + s.name + ")";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: executed_sections MAP DIR PROGRAM ARGS... [-- DIR PROGRAM ARGS...]...\n");
    return 2;
  }
  const std::vector<Section> sections = read_map(argv[1]);
  if (sections.empty()) {
    std::fprintf(stderr, "executed_sections: no code sections in %s\n", argv[1]);
    return 1;
  }
  std::set<unsigned long> seen;
  for (int i = 2; i < argc; i++) {
    std::string dir = argv[i++];
    std::vector<char*> command;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; i++) command.push_back(argv[i]);
    if (!command.empty()) trace(dir, command, &seen);
  }
  std::set<std::string> printed;
  size_t bytes = 0;
  auto at = seen.begin();
  for (const Section& s : sections) {
    at = std::lower_bound(at, seen.end(), s.start);
    if (at == seen.end() || *at >= s.start + s.size) continue;
    const std::string line = pattern(s);
    if (!printed.insert(line).second) continue;
    bytes += s.size;
    std::printf("%s\n", line.c_str());
  }
  std::fprintf(stderr, "executed_sections: %zu sections, %zu bytes, of %zu addresses reached\n", printed.size(), bytes,
               seen.size());
  return 0;
}
