// DOS name resolution on a scratch tree of files, directories, links, a FIFO
// and names that differ only by case. The fuzzer only looks names up (size by
// name, attributes, an open for reading that is closed again), never creates
// and never opens for writing. Absolute names are rooted at the scratch tree,
// and a name whose ".." parts would climb out of it is not tried, so that no
// lookup can reach a device of the machine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "fuzz/scratch.h"
#include "platform/dos/dosfile.h"

namespace {

constexpr int kCwdDepth = 2;  // the fuzzer works in ROOT/d1/d2, then in ROOT/d1

std::set<std::pair<dev_t, ino_t>> tree_files;
int free_descriptor = -1;  // the lowest free descriptor before the lookups

void put(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
  scratch_put(name.c_str(), bytes);
  FUZZ_SYSCALL(chmod(name.c_str(), mode));
}

void build_tree() {
  for (const char* dir :
       {"GAMES", "GAMES/one", "GAMES/ONE", "games", "games/Two", "ABC", "dir.sr", "d1", "d1/d2", "noperm"})
    FUZZ_SYSCALL(mkdir(dir, 0755));
  put("GAMES/one/USER.SR", "one");
  put("GAMES/ONE/user.sr", "ONE lower");
  put("GAMES/ONE/User.Sr", "ONE mixed");
  put("games/Two/user.SR", "two");
  put("Abc", "Abc");
  put("abc", "abc");
  put("ro.txt", "read-only", 0444);
  put("EMPTY", "");
  put("with space", "blank");
  put("\xc4\xd6", "high bytes");
  put("back\\slash", "never found: a backslash separates");
  put("d1/up.txt", "up");
  put("d1/d2/here.txt", "here");
  // Names that differ by case between the two working directories.
  put("d1/d2/case.txt", "d2 lower");
  put("d1/CASE.TXT", "d1 upper");
  put("d1/case.txt", "d1 lower");
  put("noperm/inside", "behind a closed directory");
  FUZZ_SYSCALL(mkfifo("fifo", 0644));
  FUZZ_SYSCALL(symlink("GAMES/one/USER.SR", "link-file"));
  FUZZ_SYSCALL(symlink("games", "link-dir"));
  FUZZ_SYSCALL(symlink("loop", "loop"));
  FUZZ_SYSCALL(symlink("nothere", "dangling"));
  for (const char* file : {"GAMES/one/USER.SR", "GAMES/ONE/user.sr", "GAMES/ONE/User.Sr", "games/Two/user.SR", "Abc",
                           "abc", "ro.txt", "EMPTY", "with space", "\xc4\xd6", "back\\slash", "d1/up.txt",
                           "d1/d2/here.txt", "d1/d2/case.txt", "d1/CASE.TXT", "d1/case.txt", "noperm/inside"}) {
    struct stat st;
    FUZZ_SYSCALL(stat(file, &st));
    tree_files.insert({st.st_dev, st.st_ino});
  }
  // Closed last: only root could still reach the file inside to record it.
  // For root the lookups below find it; for anyone else they are refused.
  FUZZ_SYSCALL(chmod("noperm", 0));
}

bool separator(char c) { return c == '/' || c == '\\'; }

// Whether every ".." of the name stays inside the tree, from depth.
bool stays_inside(const std::string& name, int depth) {
  size_t at = 0;
  while (at < name.size()) {
    while (at < name.size() && separator(name[at])) at++;
    size_t end = at;
    while (end < name.size() && !separator(name[end])) end++;
    std::string part = name.substr(at, end - at);
    if (part == "..")
      depth--;
    else if (!part.empty() && part != ".")
      depth++;
    if (depth < 0) return false;
    at = end;
  }
  return true;
}

// The host's own path for the name when it is written with host separators
// only in spirit: both separators as '/', runs as one.
std::string host_path(const std::string& name) {
  std::string path;
  for (char c : name) {
    char d = c == '\\' ? '/' : c;
    if (d == '/' && !path.empty() && path.back() == '/') continue;
    path += d;
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string root = scratch_enter("dosname");
  build_tree();
  FUZZ_SYSCALL(chdir("d1/d2"));
  return 0;
}

namespace {

// Looks the name up from the current directory, depth parts below the root,
// and holds the three lookups to each other and to the tree.
void check_name(const std::string& fuzzed, int depth) {
  std::string seen = fuzzed.substr(0, fuzzed.find('\0'));  // DOS reads a name up to its NUL
  bool absolute = !seen.empty() && separator(seen[0]);
  if (!stays_inside(seen, absolute ? 0 : depth)) return;
  std::string name = absolute ? scratch_path() + fuzzed : fuzzed;

  free_descriptor = dup(0);
  close(free_descriptor);
  uint64_t size_found = 0;
  dos::Status by_size = dos::size_by_name(name, &size_found);
  uint8_t attributes = 0;
  dos::Status by_attributes = dos::attributes(name, &attributes);
  int handle = -1;
  dos::Status opened = dos::open(name, dos::kReadAccess, &handle);

  FUZZ_CHECK(by_size.ok() == by_attributes.ok());
  FUZZ_CHECK(by_size.ok() == opened.ok());  // the tree has no devices: only files open
  struct stat st {};
  if (opened.ok()) {
    FUZZ_CHECK(fstat(handle, &st) == 0);
    FUZZ_CHECK(S_ISREG(st.st_mode));
    FUZZ_CHECK(tree_files.count({st.st_dev, st.st_ino}) == 1);
    FUZZ_CHECK(static_cast<uint64_t>(st.st_size) == size_found);
    FUZZ_CHECK(((attributes & dos::kReadOnly) != 0) == ((st.st_mode & 0222) == 0));
    FUZZ_CHECK((attributes & dos::kDirectory) == 0);
    FUZZ_CHECK((fcntl(handle, F_GETFL) & O_ACCMODE) == O_RDONLY);
    char bytes[16];
    uint32_t got = 0;
    FUZZ_CHECK(dos::read(handle, bytes, sizeof bytes, &got).ok());
    FUZZ_CHECK(got == std::min<uint64_t>(size_found, sizeof bytes));
    FUZZ_CHECK(dos::close(handle).ok());
  }

  // A name that the host finds as it stands is that very file: exact first.
  bool drive = seen.size() >= 2 && seen[1] == ':' && ((seen[0] | 0x20) >= 'a' && (seen[0] | 0x20) <= 'z');
  std::string exact = host_path(absolute ? scratch_path() + seen : seen);
  struct stat host;
  if (!drive && !seen.empty() && !separator(seen.back()) && stat(exact.c_str(), &host) == 0 && S_ISREG(host.st_mode)) {
    FUZZ_CHECK(opened.ok());
    FUZZ_CHECK(st.st_dev == host.st_dev && st.st_ino == host.st_ino);
  }
  if (drive) FUZZ_CHECK(opened.code == dos::kInvalidDrive);

  // Nothing was left open.
  int probe = dup(0);
  FUZZ_CHECK(probe == free_descriptor);
  close(probe);
}

}  // namespace

// Each name is looked up from two working directories in turn, so that what
// one lookup found cannot stand in for the other's.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fuzzed(reinterpret_cast<const char*>(data), size);
  check_name(fuzzed, kCwdDepth);
  FUZZ_SYSCALL(chdir(".."));
  check_name(fuzzed, kCwdDepth - 1);
  FUZZ_SYSCALL(chdir("d2"));
  return 0;
}
