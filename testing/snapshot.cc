// Snapshots of directory trees; see snapshot.h.
#include "testing/snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Flattens a directory tree into a list of entries sorted by path, then compares two such lists
// path by path. A caller runs age_tree first, so that a later write stands out by its time, takes
// one snapshot before the run and one after, and hands both to changes, which works from the
// stored entries alone and never goes back to the disk.
Snapshot::Entry entry_of(const std::filesystem::path& dir, const std::filesystem::path& path) {
  Snapshot::Entry e;
  e.path = path == dir ? "." : path.lexically_relative(dir).string();  // a link by its own name
  struct stat st {};
  lstat(path.c_str(), &st);
  e.mode = st.st_mode;
  e.mtime = st.st_mtim;
  // Other kinds keep empty bytes; a FIFO is not opened, since that could block.
  if (S_ISLNK(st.st_mode)) {
    e.bytes = std::filesystem::read_symlink(path).string();
  } else if (S_ISREG(st.st_mode)) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    e.bytes = bytes.str();
  }
  return e;
}

}  // namespace

void age_tree(const std::filesystem::path& dir, time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  // The walk does not descend through links, and a link's own time is set, so nothing outside the
  // tree is aged through one.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
  utimensat(AT_FDCWD, dir.c_str(), times, 0);
}

Snapshot snapshot(const std::filesystem::path& dir) {
  Snapshot s;
  s.entries.push_back(entry_of(dir, dir));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    s.entries.push_back(entry_of(dir, entry.path()));
  // The iterator's order is unspecified.
  std::sort(s.entries.begin(), s.entries.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return s;
}

std::string changes(const Snapshot& before, const Snapshot& after) {
  std::map<std::string, const Snapshot::Entry*> old;
  for (const auto& e : before.entries) old[e.path] = &e;
  std::string differences;
  for (const auto& e : after.entries) {
    auto found = old.find(e.path);
    if (found == old.end()) {
      differences += e.path + " appeared\n";
      continue;
    }
    const Snapshot::Entry& b = *found->second;
    if (b.mode != e.mode) differences += e.path + " changed its mode\n";
    // Catches a rewrite with identical bytes too.
    if (b.mtime.tv_sec != e.mtime.tv_sec || b.mtime.tv_nsec != e.mtime.tv_nsec)
      differences += e.path + " was written (its modification time changed)\n";
    if (b.bytes != e.bytes) differences += e.path + " changed its content\n";
    // What is left in old after the loop exists only in before.
    old.erase(found);
  }
  for (const auto& [path, e] : old) differences += path + " went\n";
  return differences;
}
