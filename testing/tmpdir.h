// A fresh temporary directory for one test, made the current directory while
// the test runs, and small helpers to put files in it and read them back.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct TempDir {
  std::filesystem::path path;
  std::filesystem::path previous;

  TempDir() {
    char pattern[] = "/tmp/bbs-test-XXXXXX";
    path = mkdtemp(pattern);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(path);
  }
  ~TempDir() {
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::permissions(path, std::filesystem::perms::all, ignored);
    std::filesystem::remove_all(path, ignored);
  }

  // Writes bytes to a file below the directory, making its directories.
  void put(const std::string& name, const std::string& bytes, mode_t mode = 0644) const {
    std::filesystem::path file = path / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    chmod(file.c_str(), mode);
  }

  std::string get(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  bool has(const std::string& name) const { return std::filesystem::exists(path / name); }
};
