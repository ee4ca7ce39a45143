// A scratch directory for one fuzzer process, and how a fuzzer fails: made
// under $TMPDIR (else /tmp), entered, and removed again when the process exits
// normally or a check fails. Every failure says on standard error what failed
// before it aborts, so that a fuzzer's log never ends in a bare abort.
// (A sanitizer report or a timeout ends the process where this code cannot
// act: scripts/fuzz.sh runs the fuzzers under a TMPDIR of its own and removes
// that afterwards.)
#pragma once
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

inline std::string& scratch_path() {
  static std::string path;
  return path;
}

// The directory the fuzzer was started in: libFuzzer writes a failing input
// there when no absolute -artifact_prefix is given.
inline std::string& scratch_start() {
  static std::string path;
  return path;
}

// Removes path and everything below it. A directory is first given to its
// owner in full, so that one that was made unreadable (mode 0) can be listed
// and emptied by the same user, not only by root.
inline void scratch_remove_tree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    unlink(path.c_str());
    return;
  }
  chmod(path.c_str(), S_IRWXU);
  if (DIR* listing = opendir(path.c_str())) {
    while (dirent* entry = readdir(listing)) {
      if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
      scratch_remove_tree(path + "/" + entry->d_name);
    }
    closedir(listing);
  }
  rmdir(path.c_str());
}

inline void scratch_remove() {
  if (scratch_path().empty()) return;
  if (scratch_start().empty() || chdir(scratch_start().c_str()) != 0) {
    if (chdir("/") != 0) return;
  }
  scratch_remove_tree(scratch_path());
  scratch_path().clear();
}

// Says where and what failed (with the host's reason when err is set), removes
// the scratch directory and aborts, so that libFuzzer keeps the input.
[[noreturn]] inline void fuzz_fail(const char* file, int line, const char* what, int err) {
  if (err != 0)
    fprintf(stderr, "%s:%d: %s: %s\n", file, line, what, strerror(err));
  else
    fprintf(stderr, "%s:%d: %s\n", file, line, what);
  fflush(stderr);
  scratch_remove();
  abort();
}

// A failed invariant of the code under test.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) fuzz_fail(__FILE__, __LINE__, "invariant failed: " #condition, 0); \
  } while (0)

// A host call of the fuzzer's own set-up that must succeed (returns 0).
#define FUZZ_SYSCALL(call)                                                          \
  do {                                                                              \
    if ((call) != 0) fuzz_fail(__FILE__, __LINE__, "set-up failed: " #call, errno); \
  } while (0)

// Makes the directory and enters it; fails when it cannot, for a fuzzer that
// worked elsewhere could touch files it must not.
inline const std::string& scratch_enter(const char* what) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz-" + what + "-XXXXXX";
  char start[4096];
  if (getcwd(start, sizeof start) != nullptr) scratch_start() = start;
  if (mkdtemp(pattern.data()) == nullptr) {
    int err = errno;
    fuzz_fail(__FILE__, __LINE__, ("set-up failed: scratch directory " + pattern).c_str(), err);
  }
  scratch_path() = pattern;
  atexit(scratch_remove);
  FUZZ_SYSCALL(chdir(pattern.c_str()));
  return scratch_path();
}

// Writes bytes to name in the current directory, replacing it.
inline void scratch_put(const char* name, const std::string& bytes) {
  FILE* f = fopen(name, "wb");
  if (f == nullptr) {
    int err = errno;
    fuzz_fail(__FILE__, __LINE__, (std::string("set-up failed: create ") + name).c_str(), err);
  }
  if (fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
    int err = errno;
    fuzz_fail(__FILE__, __LINE__, (std::string("set-up failed: write ") + name).c_str(), err);
  }
}

inline std::string scratch_get(const char* name) {
  std::string bytes;
  FILE* f = fopen(name, "rb");
  if (f == nullptr) return bytes;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  fclose(f);
  return bytes;
}
