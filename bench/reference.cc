// The floor for a scan: only the reads that a scan must make, and the compare.
// For each player file named: its size, an open, the reads, a compare of L
// bytes at the start of every 512-byte record (exact, which costs no more than
// ignoring case when the first byte differs), and the close.
//   chunk:  one positioned read of 64 KiB (128 whole records) at a time;
//   record: one positioned read of L bytes at each record start.
//
//   reference chunk|record NAME USER.SR...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

char buffer[64 * 1024];

bool chunk_scan(int fd, off_t size, const char* name, size_t length) {
  for (off_t at = 0; at < size; at += sizeof buffer) {
    ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got <= 0) break;
    for (ssize_t record = 0; record < got && at + record < size; record += 512)
      if (memcmp(buffer + record, name, length) == 0) return true;
  }
  return false;
}

bool record_scan(int fd, off_t size, const char* name, size_t length) {
  for (off_t record = 0; record < size; record += 512) {
    if (pread(fd, buffer, length, record) < 0) break;
    if (memcmp(buffer, name, length) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  bool chunks = strcmp(argv[1], "chunk") == 0;
  if (!chunks && strcmp(argv[1], "record") != 0) return 2;
  const char* name = argv[2];
  size_t length = strlen(name);
  if (length > 512) return 2;
  for (int i = 3; i < argc; i++) {
    struct stat st;
    if (stat(argv[i], &st) != 0) continue;
    int fd = open(argv[i], O_RDONLY);
    if (fd < 0) continue;
    bool found = chunks ? chunk_scan(fd, st.st_size, name, length) : record_scan(fd, st.st_size, name, length);
    close(fd);
    if (found) return 1;
  }
  return 0;
}
