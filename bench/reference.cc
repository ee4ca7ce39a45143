// The floor for the large scan: only the reads that the scan must make. For
// each player file named: its size, an open, one positioned read of L bytes
// at the start of every 512-byte record, and the close.
//
//   reference L USER.SR...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  size_t length = static_cast<size_t>(atoi(argv[1]));
  char buffer[512];
  if (length > sizeof buffer) return 2;
  for (int i = 2; i < argc; i++) {
    struct stat st;
    if (stat(argv[i], &st) != 0) continue;
    int fd = open(argv[i], O_RDONLY);
    if (fd < 0) continue;
    for (off_t record = 0; record < st.st_size; record += 512)
      if (pread(fd, buffer, length, record) < 0) break;
    close(fd);
  }
  return 0;
}
