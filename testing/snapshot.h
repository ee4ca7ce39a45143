// A snapshot of a directory tree, to show that a run changed nothing: every
// path below it (itself included) with its kind, mode, modification time and,
// for a file, its bytes; a symbolic link by its target, never followed.
#pragma once
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

struct Snapshot {
  struct Entry {
    std::string path;  // relative to the directory; "." for itself
    unsigned mode = 0;
    timespec mtime{};
    std::string bytes;  // a file's content, or a link's target
  };
  std::vector<Entry> entries;  // sorted by path
};

// Sets the modification time of every path below dir, and of dir, to when,
// so that a write within the same second as the snapshot still shows.
void age_tree(const std::filesystem::path& dir, time_t when);
Snapshot snapshot(const std::filesystem::path& dir);
// What differs between two snapshots, one line a path; empty when nothing.
std::string changes(const Snapshot& before, const Snapshot& after);
