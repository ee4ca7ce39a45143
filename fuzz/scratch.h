// A scratch directory for one fuzzer process: made under /tmp, entered, and
// removed again when the process exits normally.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

inline std::string& scratch_path() {
  static std::string path;
  return path;
}

inline void scratch_remove() {
  std::error_code ignored;
  std::filesystem::current_path("/", ignored);
  std::filesystem::permissions(scratch_path(), std::filesystem::perms::all, ignored);
  std::filesystem::remove_all(scratch_path(), ignored);
}

// Makes the directory and enters it; aborts when it cannot, for a fuzzer that
// worked elsewhere could touch files it must not.
inline const std::string& scratch_enter(const char* what) {
  std::string pattern = std::string("/tmp/fuzz-") + what + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
    perror("scratch directory");
    abort();
  }
  scratch_path() = pattern;
  atexit(scratch_remove);
  return scratch_path();
}

// Writes bytes to name in the current directory, replacing it.
inline void scratch_put(const char* name, const std::string& bytes) {
  FILE* f = fopen(name, "wb");
  if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
    perror(name);
    abort();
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

// A failed invariant: says which, and aborts so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                   \
  do {                                                                          \
    if (!(condition)) {                                                         \
      fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
      abort();                                                                  \
    }                                                                           \
  } while (0)
