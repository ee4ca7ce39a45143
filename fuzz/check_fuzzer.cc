// torvanek --check run in-process in a scratch directory on a fuzzed set-up:
// TORVANEK.CFG, the door information file (SFDOORS.DAT, or a DOOR32.SYS that
// TORVANEK_DOOR_FILE names), two games' player files and a notice file, and a
// fuzzed game number. Whatever the input, the check prints findings only, each
// one line ended by CR LF, ends with 1 exactly when one of them is a fix:,
// writes nothing on standard error and changes no file; and its verdict is a
// normal run's on the same files: "would be let in" when the run ends with 0,
// "would be refused" when it shows the notice and ends with 50, and no
// verdict only when the run ends with 50 before its scan decides.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/scratch.h"
#include "limiter/torvanek.h"
#include "platform/dos/console.h"
#include "platform/dos/memory.h"

namespace {

int console_fd = -1;
int error_fd = -1;

constexpr const char* kFiles[] = {"TORVANEK.CFG", "DOOR", "GAMES/ONE/USER.SR", "GAMES/TWO/USER.SR", "NOTICE.BBS"};
constexpr const char* kGameNumbers[] = {"1", "2", "3", "0", "", "01", "2 ", "x"};

std::string text_of(int fd) {
  std::string bytes;
  char chunk[4096];
  ssize_t n;
  for (off_t at = 0; (n = pread(fd, chunk, sizeof chunk, at)) > 0; at += n) bytes.append(chunk, n);
  return bytes;
}

void clear(int fd) {
  FUZZ_SYSCALL(ftruncate(fd, 0));
  lseek(fd, 0, SEEK_SET);
}

int run(const std::vector<const char*>& args) {
  std::vector<const char*> argv = {"torvanek"};
  argv.insert(argv.end(), args.begin(), args.end());
  dos::memory_init();
  clear(console_fd);
  clear(error_fd);
  return torvanek_run(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch_enter("check");
  FUZZ_SYSCALL(mkdir("GAMES", 0755));
  FUZZ_SYSCALL(mkdir("GAMES/ONE", 0755));
  FUZZ_SYSCALL(mkdir("GAMES/TWO", 0755));
  for (const char* com : {"TORVANEK_COM1", "TORVANEK_COM2", "TORVANEK_COM3", "TORVANEK_COM4"})
    FUZZ_SYSCALL(setenv(com, "none", 1));
  console_fd = memfd_create("console", 0);
  console::set_fd(console_fd);
  error_fd = memfd_create("stderr", 0);
  console::set_error_fd(error_fd);
  return 0;
}

// Input: a flag byte (bits 0 to 2: the game number, kGameNumbers; bit 3: the
// door file is a DOOR32.SYS named by TORVANEK_DOOR_FILE), then the five files
// of kFiles in order, each a 16-bit length and its bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* game = kGameNumbers[data[0] & 7];
  const bool door32 = data[0] & 8;
  const char* door = door32 ? "DOOR32.SYS" : "SFDOORS.DAT";
  unlink("SFDOORS.DAT");
  unlink("DOOR32.SYS");
  if (door32)
    FUZZ_SYSCALL(setenv("TORVANEK_DOOR_FILE", door, 1));
  else
    FUZZ_SYSCALL(unsetenv("TORVANEK_DOOR_FILE"));
  std::vector<std::string> bytes(std::size(kFiles));
  size_t at = 1;
  for (size_t k = 0; k < std::size(kFiles); k++) {
    const char* name = k == 1 ? door : kFiles[k];
    if (size - at < 2) {
      unlink(name);
      continue;
    }
    const size_t n = std::min<size_t>(static_cast<size_t>(data[at]) << 8 | data[at + 1], size - at - 2);
    bytes[k].assign(reinterpret_cast<const char*>(data) + at + 2, n);
    at += 2 + n;
    scratch_put(name, bytes[k]);
  }
  auto unchanged = [&] {
    for (size_t k = 0; k < std::size(kFiles); k++)
      if (access(k == 1 ? door : kFiles[k], F_OK) == 0) FUZZ_CHECK(scratch_get(k == 1 ? door : kFiles[k]) == bytes[k]);
  };

  const int status = run({"--check", game});
  const std::string report = text_of(console_fd);
  bool fix = false;
  int verdict = -1;  // 0 let in, 50 refused
  for (size_t from = 0; from < report.size();) {
    const size_t end = report.find("\r\n", from);
    FUZZ_CHECK(end != std::string::npos);
    const std::string line = report.substr(from, end - from);
    FUZZ_CHECK(line.rfind("ok: ", 0) == 0 || line.rfind("note: ", 0) == 0 || line.rfind("fix: ", 0) == 0);
    fix = fix || line.rfind("fix: ", 0) == 0;
    const std::string head = std::string("verdict for game ");
    if (line.rfind("ok: " + head, 0) == 0 && line.find(": would be let in: ") != std::string::npos) verdict = 0;
    if (line.rfind("note: " + head, 0) == 0 && line.find(": would be refused: ") != std::string::npos) verdict = 50;
    from = end + 2;
  }
  FUZZ_CHECK(status == (fix ? 1 : 0));
  FUZZ_CHECK(text_of(error_fd).empty());
  unchanged();

  const int ran = run({game});
  unchanged();
  if (verdict >= 0)
    FUZZ_CHECK(ran == verdict);
  else
    FUZZ_CHECK(ran == 50);
  return 0;
}
