// The active-player scan and its chunk reader on a fuzzed player file: records
// from the input, stretches of NUL records that are holes on the disk (at
// the end too), a fuzzed name, and through the file layer's seams what a disk
// does only rarely: a read that comes up short, a record that cannot be read,
// and a file cut or grown in place between the open's look and the reads.
// Whatever the input, the scan finds the caller exactly where one read of the
// name's L bytes at each record start below the size would (what a read does
// not bring compares as blanks), in the same record, and prints nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/scratch.h"
#include "limiter/scan.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/memory.h"
#include "shared/strspace.h"

namespace {

constexpr uint64_t kRecord = 512;
constexpr size_t kHoleBlock = 4096;

// What the disk does, as the input stages it.
struct Disk {
  int64_t size = -1;  // what the open's look says; -1: the real size
  uint64_t cut = 0;   // a read across this offset comes up short there; 0: none
  int64_t bad = -1;   // a record that cannot be read; -1: none
};
Disk disk;

int staged_look(int fd, struct stat* st) {
  int r = dos::kHostFileSeams.stat_open(fd, st);
  if (r == 0 && S_ISREG(st->st_mode) && disk.size >= 0) st->st_size = static_cast<off_t>(disk.size);
  return r;
}

dos::Status staged_read(int handle, uint64_t offset, void* buffer, uint32_t n, uint32_t* got) {
  if (disk.bad >= 0) {
    const uint64_t bad = static_cast<uint64_t>(disk.bad) * kRecord;
    if (offset < bad + kRecord && offset + n > bad) {
      if (offset >= bad) {
        *got = 0;
        return dos::Status{dos::kGeneralFailure, true};
      }
      n = static_cast<uint32_t>(bad - offset);
    }
  }
  if (disk.cut > offset && disk.cut < offset + n) n = static_cast<uint32_t>(disk.cut - offset);
  return dos::kHostFileSeams.read_at(handle, offset, buffer, n, got);
}

// Writes bytes as GAMES/TWO/USER.SR, every 4 KiB block of NULs a hole.
void put_sparse(const std::string& bytes) {
  int fd = open("GAMES/TWO/USER.SR", O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) fuzz_fail(__FILE__, __LINE__, "set-up failed: create the player file", errno);
  FUZZ_SYSCALL(ftruncate(fd, static_cast<off_t>(bytes.size())));
  for (size_t at = 0; at < bytes.size(); at += kHoleBlock) {
    std::string_view block = std::string_view(bytes).substr(at, kHoleBlock);
    if (block.find_first_not_of('\0') == std::string_view::npos) continue;
    if (pwrite(fd, block.data(), block.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(block.size()))
      fuzz_fail(__FILE__, __LINE__, "set-up failed: write the player file", errno);
  }
  close(fd);
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Where one read of L bytes at each record start below size finds the name,
// through the same staged disk: a record that touches the bad one brings
// what lies before the bad record when it starts before it, else nothing.
int64_t per_record(const std::string& file, int64_t size, const std::string& name) {
  for (int64_t start = 0; start < size; start += static_cast<int64_t>(kRecord)) {
    uint64_t readable = file.size();
    const int64_t bad = disk.bad * static_cast<int64_t>(kRecord);
    if (disk.bad >= 0 && start < bad + static_cast<int64_t>(kRecord) && start + static_cast<int64_t>(name.size()) > bad)
      readable = start < bad ? std::min<uint64_t>(readable, static_cast<uint64_t>(bad)) : 0;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; i++) {
      const uint64_t at = static_cast<uint64_t>(start) + i;
      same = upper(at < readable ? file[at] : ' ') == upper(name[i]);
    }
    if (same) return start / static_cast<int64_t>(kRecord);
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch_enter("scan");
  FUZZ_SYSCALL(mkdir("GAMES", 0755));
  FUZZ_SYSCALL(mkdir("GAMES/TWO", 0755));
  dos::memory_init();
  return 0;
}

// Input: a flag byte (bits 0 and 1: the size the open's look gives, the real
// one, cut or grown by the parameter; bit 2: a short read at the parameter;
// bit 3: the parameter's record cannot be read; bit 4: the name is long, 512
// bytes more than its length byte), the name's length, where a stretch of NUL
// records goes (in records) and how long it is (in 8-record blocks), the
// 16-bit parameter, the record count the file is repeated to, then the name
// and the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const uint8_t flags = data[0];
  const size_t name_size = data[1] + ((flags & 0x10) ? 512u : 0u);
  const size_t hole_at = data[2], hole_records = 8u * data[3];
  const uint32_t param = static_cast<uint32_t>(data[4]) << 8 | data[5];
  const size_t repeats = 1 + data[6] % 16;
  if (size - 7 < std::min<size_t>(name_size, 512)) return 0;
  std::string name(reinterpret_cast<const char*>(data) + 7, std::min<size_t>(name_size, size - 7));
  while (name.size() < name_size) name += name.empty() ? 'x' : name[name.size() % 7];
  const size_t taken = std::min(name_size, size - 7);
  const std::string piece(reinterpret_cast<const char*>(data) + 7 + taken, size - 7 - taken);

  std::string file;
  for (size_t k = 0; k < repeats; k++) file += piece;
  file.insert(std::min(hole_at * kRecord, file.size() / kRecord * kRecord), std::string(hole_records * kRecord, '\0'));
  const int64_t real = static_cast<int64_t>(file.size());

  disk = Disk{};
  switch (flags & 3) {
    case 1:
      disk.size = std::max<int64_t>(0, real - param);
      break;
    case 2:
      disk.size = real + param;
      break;
    default:
      break;
  }
  if (flags & 4) disk.cut = param;
  if (flags & 8) {
    // A hole has no sectors to fail: only a record that holds data can.
    std::string_view at = std::string_view(file).substr(std::min<size_t>(file.size(), param % 2048 * kRecord), kRecord);
    if (at.find_first_not_of('\0') != std::string_view::npos) disk.bad = param % 2048;
  }
  put_sparse(file);

  strspace_init(49152);
  LineArray config;
  FUZZ_CHECK(config.create(4));
  config.store(1, "0");
  config.store(2, "NOTICE");
  config.store(3, "GAMES/ONE");
  config.store(4, "GAMES/TWO");

  dos::file_seams.stat_open = staged_look;
  dos::file_seams.read_at = staged_read;
  const ScanRecord scan = scan_for_player(config, 3, name);
  dos::file_seams = dos::kHostFileSeams;

  const int64_t expected = per_record(file, disk.size >= 0 ? disk.size : real, name);
  FUZZ_CHECK(scan.found == (expected >= 0));
  FUZZ_CHECK(scan.games.size() == 1 && scan.games[0].line == 4 && scan.games[0].error == 0);
  if (scan.found) FUZZ_CHECK(scan.find.line == 4 && scan.find.record == static_cast<uint64_t>(expected));
  config.release();
  return 0;
}
