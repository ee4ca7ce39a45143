// DOS file services answered by the host's file system: DOS names resolved
// onto Linux names, the read-only attribute taken from the mode bits, and every
// host errno turned into the answer DOS would have given, from one table.
#include "platform/dos/dosfile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/dos/ascii.h"
#include "platform/dos/process.h"

// Sizes and offsets pass to the host as off_t and come back in struct stat:
// 64-bit on every architecture, as the build defines _FILE_OFFSET_BITS=64
// (CMakeLists.txt); without it a 32-bit armhf build would cut offsets past
// 2 GiB and fail to stat a larger player file.
static_assert(sizeof(off_t) == 8 && sizeof(stat::st_size) == 8, "64-bit file offsets");

namespace dos {
namespace {

// How the host's failures read in DOS's words. A row marked `short_transfer`
// ends a read or a write early without an error: the disk is full, or a
// device has nothing more to give just now; elsewhere its code stands.
struct HostError {
  int err;
  uint16_t code;
  bool device;
  bool short_transfer;
};
constexpr HostError kHostErrors[] = {
    {ENOENT, kFileNotFound, false, false},
    {ENOTDIR, kPathNotFound, false, false},
    {ELOOP, kPathNotFound, false, false},
    {EACCES, kAccessDenied, false, false},
    {EPERM, kAccessDenied, false, false},
    {EISDIR, kAccessDenied, false, false},
    {EMFILE, kTooManyOpenFiles, false, false},
    {ENFILE, kTooManyOpenFiles, false, false},
    {EBADF, kInvalidHandle, false, false},
    {EXDEV, kNotSameDevice, false, false},
    {EBUSY, kSharingViolation, false, false},
    {ETXTBSY, kSharingViolation, false, false},
    // A lease held by another program makes a non-blocking open say EAGAIN,
    // which DOS calls a sharing violation. At a read or a write it is a device
    // (opened non-blocking) with nothing to give or take just now: the transfer
    // ends short.
    {EAGAIN, kSharingViolation, false, true},
    {EROFS, kWriteProtected, true, false},
    {EIO, kGeneralFailure, true, false},
    {ENXIO, kDriveNotReady, true, false},
    {ENODEV, kDriveNotReady, true, false},
    {ENOMEDIUM, kDriveNotReady, true, false},
    // A write that finds no room takes fewer bytes, which the file operations report as
    // a full disk. A create that finds no room is what DOS calls a full
    // directory: access denied, with no attributes to read behind it.
    {ENOSPC, kAccessDenied, false, true},
    {EDQUOT, kAccessDenied, false, true},
};

const HostError* host_error(int err) {
  for (const HostError& row : kHostErrors)
    if (row.err == err) return &row;
  return nullptr;
}

}  // namespace

Status status_for_errno(int err) {
  const HostError* row = host_error(err);
  if (row == nullptr) return Status{kOther, false};
  return Status{row->code, row->device};
}

bool is_short_transfer(int err) {
  const HostError* row = host_error(err);
  return row != nullptr && row->short_transfer;
}

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// A directory's entries are read into this buffer of the module's own, so that
// a lookup asks the host for no memory: opendir would take 32 KiB from the heap
// for each listing, and, finding none, the name would seem not to be there.
alignas(dirent64) char listing[32768];

// Whether a host request found nothing at a path that was there to ask about:
// the name, or a directory part of it, is not there (or is no directory).
bool not_there(int err) { return err == ENOENT || err == ENOTDIR; }

// The entry of directory dir (a host path, "" for the current one) that a part
// names: the part as written, else as handed over, each exactly; else the first
// entry in byte order that equals it upper-cased. Empty when there is none;
// *failed is set when the host could not tell. *st is what an exact spelling
// found, when it is no symbolic link (then it is what the name leads to);
// *st_valid says whether it is.
std::string find_part(const std::string& dir, std::string_view written, std::string_view part, Status* failed,
                      struct stat* st, bool* st_valid) {
  *st_valid = false;
  const std::string_view spellings[] = {written, part};
  for (size_t i = 0; i < (written == part ? 1u : 2u); i++) {
    std::string exact = dir + std::string(spellings[i]);
    if (file_seams.stat_at(exact.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) {
      *st_valid = !S_ISLNK(st->st_mode);
      return std::string(spellings[i]);
    }
    if (errno != ENOENT) {
      *failed = status_for_errno(errno);
      return std::string();
    }
  }
  int listing_fd = file_seams.open_at(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK);
  if (listing_fd < 0) {
    // A directory part that leads nowhere; one that may not be read hides its names.
    if (not_there(errno)) *failed = Status{kPathNotFound, false};
    return std::string();
  }
  std::string best;
  long got;
  while ((got = file_seams.list(listing_fd, listing, sizeof listing)) > 0) {
    for (long at = 0; at < got;) {
      const dirent64* entry = reinterpret_cast<const dirent64*>(listing + at);
      std::string_view entry_name(entry->d_name);
      if (ascii::equal_ignoring_case(entry_name, part) && (best.empty() || entry_name < best)) best = entry_name;
      at += entry->d_reclen;
    }
  }
  ::close(listing_fd);
  return best;
}

// A name whose last part is empty (it ends with a separator) names no file:
// the file is not found in the directory it names, or the path is not found
// when that is no directory.
Status status_of_empty_part(const std::string& dir) {
  struct stat st;
  if (dir.empty() || file_seams.stat_at(dir.c_str(), &st, 0) == 0) return Status{kFileNotFound, false};
  return Status{kPathNotFound, false};
}

// A drive prefix such as C: names a drive the host does not have.
bool has_drive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && ascii::upper(name[0]) >= 'A' && ascii::upper(name[0]) <= 'Z';
}

// The next part of a name from *at on, *at moved past it: a run of separators
// before it counts as one. Empty when the name ends first.
std::string_view next_part(std::string_view name, size_t* at) {
  while (*at < name.size() && is_separator(name[*at])) ++*at;
  size_t start = *at;
  while (*at < name.size() && !is_separator(name[*at])) ++*at;
  return name.substr(start, *at - start);
}

// How a lookup found its file, in the order it tries: the name whole as
// written, whole as handed over, or part by part.
enum class Spelling : uint8_t { kWritten, kHandedOver, kParts };

// Where a DOS name led on the host.
struct Found {
  std::string path;
  Spelling spelling = Spelling::kWritten;
  int err = ENOENT;  // 0 when st holds what the path leads to (links followed)
  struct stat st {};
};

// Looks a name up part by part; written is its spelling of the same length
// (name itself when there is none).
Status search_parts(std::string_view name, std::string_view written, bool creating, Found* found) {
  found->path.clear();
  found->spelling = Spelling::kParts;
  std::string& path = found->path;
  if (!name.empty() && is_separator(name[0])) path += '/';
  size_t at = 0;
  while (true) {
    std::string_view part = next_part(name, &at);
    std::string_view written_part = written.substr(at - part.size(), part.size());
    if (part.empty()) return status_of_empty_part(path);
    bool last = at == name.size();
    Status failed;
    bool st_valid = false;
    std::string entry = find_part(path, written_part, part, &failed, &found->st, &st_valid);
    if (!failed.ok()) return failed;
    if (entry.empty() && !last) return Status{kPathNotFound, false};
    if (entry.empty() && !creating) return Status{kFileNotFound, false};
    path += entry.empty() ? std::string(written_part) : entry;  // a file to create keeps the name as written
    if (last) {
      found->err = st_valid ? 0 : ENOENT;
      return Status{};
    }
    path += '/';
  }
}

// The host path of a name spelled so, parts joined by "/"; false when a part
// is empty (the name ends with a separator, or is empty).
bool host_path(std::string_view spelling, std::string* path) {
  path->clear();
  if (!spelling.empty() && is_separator(spelling[0])) *path += '/';
  size_t at = 0;
  while (true) {
    std::string_view part = next_part(spelling, &at);
    if (part.empty()) return false;
    *path += part;
    if (at == spelling.size()) return true;
    *path += '/';
  }
}

// A host answer kept for the one request that follows it, so that the file
// system is not asked the same thing twice. Set by a lookup that found a file
// (kept.name, kept.written, kept.found), and by an open (kept.handle,
// kept.opened); taken, and so cleared, by the next request whatever it is,
// which alone may use it.
struct Kept {
  std::string name, written;  // the lookup's, as resolve() compares them
  Found found;                // empty path: nothing kept
  int handle = -1;            // -1: nothing kept
  struct stat opened {};
};
Kept kept;

// Nothing kept: what the marks say, without building a whole Kept anew (every
// read of a scan's chunks starts here).
void clear_kept() {
  kept.found.path.clear();
  kept.handle = -1;
}

// Starts a request: a recorded signal is acted on first, and what the request
// before kept is handed to this one alone.
Kept take_kept() {
  process::safe_point();
  Kept taken = std::move(kept);
  clear_kept();
  return taken;
}

// Starts a request that uses nothing kept: it only clears it.
void drop_kept() {
  process::safe_point();
  clear_kept();
}

// Whether a spelling that a fresh lookup tries before the one found is there
// now: then the kept path may no longer be what the name finds. A path found
// as written costs nothing; one found as handed over costs one stat of the
// name as written; one found part by part costs an lstat of each spelling of a
// part that comes before the entry found.
bool earlier_spelling_appeared(std::string_view name, std::string_view written, const Found& found) {
  if (found.spelling == Spelling::kWritten) return false;
  struct stat st;
  if (found.spelling == Spelling::kHandedOver) {
    std::string path;
    host_path(written, &path);
    return file_seams.stat_at(path.c_str(), &st, 0) == 0 || !not_there(errno);
  }
  const std::string& path = found.path;
  size_t at = 0;
  size_t path_at = !path.empty() && path[0] == '/' ? 1 : 0;
  while (true) {
    std::string_view part = next_part(name, &at);
    std::string_view written_part = written.substr(at - part.size(), part.size());
    size_t path_end = std::min(path.find('/', path_at), path.size());
    std::string_view entry = std::string_view(path).substr(path_at, path_end - path_at);
    const std::string_view spellings[] = {written_part, part};
    for (size_t i = 0; i < (written_part == part ? 1u : 2u); i++) {
      if (spellings[i] == entry) continue;
      std::string earlier = path.substr(0, path_at) + std::string(spellings[i]);
      if (file_seams.stat_at(earlier.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return true;
    }
    if (path_end == path.size()) return false;
    path_at = path_end + 1;
  }
}

// Turns a DOS name into the host path of the file it names, and what is there.
// A last part that is not there is kept as written when `creating`, else the
// file is not found. written: the spelling of the file that named it, or empty.
Status resolve(std::string_view name, std::string_view written, bool creating, const Kept& taken, Found* found,
               bool* served = nullptr) {
  name = name.substr(0, name.find('\0'));  // DOS reads a name up to its NUL
  written = written.substr(0, written.find('\0'));
  // A spelling of another name tells nothing about this one.
  if (written.size() != name.size() || !ascii::equal_ignoring_case(written, name)) written = name;
  if (served != nullptr) *served = false;
  if (has_drive(name)) return Status{kInvalidDrive, false};
  if (!creating && !taken.found.path.empty() && taken.name == name && taken.written == written &&
      !earlier_spelling_appeared(name, written, taken.found)) {
    *found = taken.found;
    if (served != nullptr) *served = true;
    return Status{};
  }
  // Whole spellings first: a name that is there as spelled costs one request.
  const Spelling kWhole[] = {Spelling::kWritten, Spelling::kHandedOver};
  for (Spelling spelling : kWhole) {
    std::string_view tried = spelling == Spelling::kWritten ? written : name;
    if (spelling == Spelling::kHandedOver && written == name) break;
    if (!host_path(tried, &found->path)) break;  // an empty part: the search below says what that is
    if (file_seams.stat_at(found->path.c_str(), &found->st, 0) == 0) {
      found->spelling = spelling;
      found->err = 0;
      break;
    }
    if (!not_there(errno)) break;  // the search below tells what stands in the way
  }
  if (found->err != 0) {
    Status status = search_parts(name, written, creating, found);
    if (!status.ok()) return status;
    if (found->err != 0 && file_seams.stat_at(found->path.c_str(), &found->st, 0) == 0) found->err = 0;
    if (found->err != 0) found->err = errno;
  }
  if (!creating && found->err == 0) {
    kept.name = name;
    kept.written = written;
    kept.found = *found;
  }
  return Status{};
}

bool read_only(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// DOS opens files and devices only.
bool openable(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISCHR(st.st_mode); }

// Opens path with flags, retrying when a signal cut the open short, and makes
// sure that what opened is a file or a device (and, for writing, no read-only
// file: it may have become one since it was looked at). What it saw serves the
// length asked next.
Status open_path(const std::string& path, int flags, int* handle) {
  int fd;
  while ((fd = file_seams.open_at(path.c_str(), flags | O_NOCTTY | O_NONBLOCK)) < 0 && errno == EINTR)
    process::safe_point();
  if (fd < 0) return status_for_errno(errno);
  struct stat st;
  bool writing = (flags & O_ACCMODE) != O_RDONLY;
  if (file_seams.stat_open(fd, &st) != 0 || !openable(st) || (writing && S_ISREG(st.st_mode) && read_only(st))) {
    ::close(fd);
    return Status{kAccessDenied, false};
  }
  *handle = fd;
  kept.handle = fd;
  kept.opened = st;
  return Status{};
}

// The regular file a name leads to, for the directory search. A kept path is
// looked at again: it tells where the file is, not what it is now.
Status find_file(std::string_view name, std::string_view written, struct stat* st) {
  Kept taken = take_kept();
  Found found;
  bool served = false;
  Status status = resolve(name, written, false, taken, &found, &served);
  if (!status.ok()) return status;
  if (served && file_seams.stat_at(found.path.c_str(), &found.st, 0) != 0) return status_for_errno(errno);
  if (!served && found.err != 0) return status_for_errno(found.err);
  if (!S_ISREG(found.st.st_mode)) return Status{kFileNotFound, false};
  *st = found.st;
  return Status{};
}

// Moves n bytes with as many host calls as it takes, until all have gone, the
// end of the file is met, or the host can take or give no more just now (a
// full disk, a device with nothing to give): then *done says how many.
template <typename HostCall>
Status transfer(uint32_t n, uint32_t* done, HostCall call) {
  drop_kept();
  *done = 0;
  while (*done < n) {
    ssize_t r = call(*done);
    if (r > 0) {
      *done += static_cast<uint32_t>(r);
    } else if (r == 0) {
      break;
    } else if (errno == EINTR) {
      process::safe_point();
    } else if (is_short_transfer(errno)) {
      break;
    } else {
      return status_for_errno(errno);
    }
  }
  return Status{};
}

Status host_read_at(int handle, uint64_t offset, void* buffer, uint32_t n, uint32_t* got) {
  drop_kept();
  *got = 0;
  ssize_t r;
  while ((r = pread(handle, buffer, n, static_cast<off_t>(offset))) < 0 && errno == EINTR) process::safe_point();
  if (r < 0 && !is_short_transfer(errno)) return status_for_errno(errno);
  if (r > 0) *got = static_cast<uint32_t>(r);
  return Status{};
}

Status host_size_by_name(std::string_view name, uint64_t* size, std::string_view written) {
  struct stat st;
  Status status = find_file(name, written, &st);
  if (status.ok()) *size = static_cast<uint64_t>(st.st_size);
  return status;
}

int host_stat_at(const char* path, struct stat* st, int flags) { return fstatat(AT_FDCWD, path, st, flags); }
int host_open_at(const char* path, int flags) { return ::open(path, flags | O_CLOEXEC, 0666); }
int host_stat_open(int fd, struct stat* st) { return fstat(fd, st); }
long host_list(int fd, void* buffer, unsigned long n) { return getdents64(fd, buffer, n); }
int host_access_at(const char* path, int mode) { return faccessat(AT_FDCWD, path, mode, AT_EACCESS); }
int host_lock(int fd, int command, struct flock* lock) { return fcntl(fd, command, lock); }

std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether path is a symbolic link (one that leads to no file, where nothing
// else is there).
bool is_link(const std::string& path) {
  struct stat st;
  return file_seams.stat_at(path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Where a name leads, for a file that is about to be created or opened in
// place: refused, as DOS refuses it, where that is a read-only file or
// anything but a file or a device, and where it is a symbolic link that
// leads to no file (or loops): a file is followed to through a link, never
// created through one, which could put it anywhere. *there: a file or device
// is there now.
Status creatable(std::string_view name, std::string* path, bool* there) {
  Found found;
  Status status = resolve(name, {}, true, take_kept(), &found);
  if (!status.ok()) return status;
  if (found.err == 0 && (!openable(found.st) || (S_ISREG(found.st.st_mode) && read_only(found.st))))
    return Status{kAccessDenied, false};
  if (found.err != 0 && found.err != ENOENT) return status_for_errno(found.err);
  if (found.err == ENOENT && is_link(found.path)) return Status{kAccessDenied, false};
  *path = found.path;
  *there = found.err == 0;
  return Status{};
}

// Opens what a name leads to for reading and writing (flags adds O_TRUNC or
// nothing), creating it empty where nothing is there. A file that is not there
// is created exclusively, so that no link made after the look is created
// through; when another program created the file in between, or removed it,
// the name is looked at once more.
Status open_for_writing(std::string_view name, int flags, int* handle) {
  for (int look = 0;; look++) {
    std::string path;
    bool there = false;
    Status status = creatable(name, &path, &there);
    if (!status.ok()) return status;
    status = open_path(path, there ? O_RDWR | flags : O_RDWR | O_CREAT | O_EXCL, handle);
    const int err = errno;
    if (status.ok() || look == 1 || err != (there ? ENOENT : EEXIST)) return status;
  }
}

// The whole file as one lock's reach: from offset 0 to whatever end it has.
struct flock whole_file(short type) {
  struct flock reach {};
  reach.l_type = type;
  reach.l_whence = SEEK_SET;
  return reach;
}

// What a lock request says of a file system that takes no such locks (a
// network file system without a lock manager, one that does not know the
// kind), rather than of a file that someone holds.
bool no_locks_here(int err) { return err == ENOLCK || err == EOPNOTSUPP || err == EINVAL; }

}  // namespace

Status open(std::string_view name, Access access, int* handle, std::string_view written) {
  Kept taken = take_kept();
  if (access > kReadWriteAccess) return Status{kOther, false};  // DOS has no such access code
  Found found;
  Status status = resolve(name, written, false, taken, &found);
  clear_kept();  // the open's own lookup serves no request after it, whatever the open's outcome
  if (!status.ok()) return status;
  // Looked at before the open (by the lookup), so that a FIFO is never opened
  // and a read-only file refuses writing even to root.
  if (found.err != 0) return status_for_errno(found.err);
  if (!openable(found.st)) return Status{kAccessDenied, false};
  if (access != kReadAccess && S_ISREG(found.st.st_mode) && read_only(found.st)) return Status{kAccessDenied, false};
  constexpr int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  return open_path(found.path, kFlags[access], handle);
}

Status create(std::string_view name, int* handle) { return open_for_writing(name, O_TRUNC, handle); }

Status open_or_create(std::string_view name, int* handle) { return open_for_writing(name, 0, handle); }

Status lock(int handle, bool* held) {
  drop_kept();
  *held = false;
  struct timespec started;
  clock_gettime(CLOCK_MONOTONIC, &started);
  while (true) {
    struct flock reach = whole_file(F_WRLCK);
    if (file_seams.lock(handle, F_OFD_SETLK, &reach) == 0) {
      *held = true;
      return Status{};
    }
    if (no_locks_here(errno)) return Status{};
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return status_for_errno(errno);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long waited_ms = (now.tv_sec - started.tv_sec) * 1000 + (now.tv_nsec - started.tv_nsec) / 1000000;
    if (waited_ms >= kLockWaitMs) return Status{kLockViolation, false};
    // A short pause, cut short by a signal, which the next round's safe point acts on.
    const struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    process::safe_point();
  }
}

Status takes_locks(std::string_view name, bool* takes) {
  drop_kept();
  *takes = false;
  Found found;
  Status status = resolve(name, {}, true, Kept{}, &found);
  clear_kept();
  if (!status.ok()) return status;
  // A file that is there is asked about itself, when it is a regular file;
  // else the directory it would be created in.
  std::string asked = found.err == 0 && S_ISREG(found.st.st_mode) ? found.path : directory_of(found.path);
  int fd = file_seams.open_at(asked.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return status_for_errno(errno);
  struct flock reach = whole_file(F_WRLCK);
  int r = file_seams.lock(fd, F_OFD_GETLK, &reach);
  int err = errno;
  ::close(fd);
  if (r == 0) {
    *takes = true;
    return Status{};
  }
  return no_locks_here(err) ? Status{} : status_for_errno(err);
}

Status truncate(int handle) {
  drop_kept();
  struct stat st;
  if (file_seams.stat_open(handle, &st) != 0) return status_for_errno(errno);
  if (!S_ISREG(st.st_mode)) return Status{};
  off_t at = lseek(handle, 0, SEEK_CUR);
  if (at < 0) return status_for_errno(errno);
  int r;
  while ((r = ftruncate(handle, at)) != 0 && errno == EINTR) process::safe_point();
  if (r != 0) return status_for_errno(errno);
  return Status{};
}

Status read(int handle, void* buffer, uint32_t n, uint32_t* got) {
  return transfer(n, got, [&](uint32_t at) { return ::read(handle, static_cast<char*>(buffer) + at, n - at); });
}

Status write(int handle, const void* buffer, uint32_t n, uint32_t* put) {
  return transfer(n, put, [&](uint32_t at) { return ::write(handle, static_cast<const char*>(buffer) + at, n - at); });
}

Status seek(int handle, uint64_t offset) {
  drop_kept();
  if (lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0) return status_for_errno(errno);
  return Status{};
}

Status close(int handle) {
  drop_kept();
  // After EINTR the descriptor is gone all the same on Linux: never close twice.
  if (::close(handle) != 0 && errno != EINTR) return status_for_errno(errno);
  return Status{};
}

namespace {

// What the open file is now: the open's own look when asked right after it.
Status look_at_open(int handle, struct stat* st) {
  Kept taken = take_kept();
  *st = taken.opened;
  if (taken.handle != handle && file_seams.stat_open(handle, st) != 0) return status_for_errno(errno);
  return Status{};
}

}  // namespace

Status length(int handle, uint64_t* size) {
  struct stat st;
  Status status = look_at_open(handle, &st);
  if (status.ok()) *size = static_cast<uint64_t>(st.st_size);
  return status;
}

Status size_of_open(int handle, uint64_t* size) {
  const bool right_after_open = kept.handle == handle;
  struct stat st;
  Status status = look_at_open(handle, &st);
  if (!status.ok()) return status;
  // The open's look serves the hole probe that a scan makes next as well.
  if (right_after_open) {
    kept.handle = handle;
    kept.opened = st;
  }
  if (!S_ISREG(st.st_mode)) return Status{kFileNotFound, false};
  *size = static_cast<uint64_t>(st.st_size);
  return Status{};
}

Status next_data(int handle, uint64_t offset, uint64_t* start, uint64_t* end) {
  Kept taken = take_kept();
  *start = *end = offset;
  // Asked right after the open, of a file that has all its blocks, the open's
  // own look tells it: data to the end (the probe would cost a round trip on a
  // file server, and there it finds no hole anyway).
  const struct stat& opened = taken.opened;
  if (taken.handle == handle && S_ISREG(opened.st_mode) &&
      static_cast<uint64_t>(opened.st_blocks) * 512 >= static_cast<uint64_t>(opened.st_size)) {
    *end = std::max(offset, static_cast<uint64_t>(opened.st_size));
    return Status{};
  }
  // Where the data at offset ends, first: most files are data to their end,
  // and one request then tells all.
  off_t hole = lseek(handle, static_cast<off_t>(offset), SEEK_HOLE);
  if (hole < 0) return errno == ENXIO ? Status{} : status_for_errno(errno);  // past the end
  if (static_cast<uint64_t>(hole) > offset) {
    *end = static_cast<uint64_t>(hole);
    return Status{};
  }
  off_t data = lseek(handle, static_cast<off_t>(offset), SEEK_DATA);
  if (data < 0 && errno == ENXIO) {
    // A hole to the end: nothing but NUL bytes until the end as it is now.
    off_t file_end = lseek(handle, 0, SEEK_END);
    if (file_end < 0) return status_for_errno(errno);
    *start = *end = std::max(offset, static_cast<uint64_t>(file_end));
    return Status{};
  }
  if (data < 0) return status_for_errno(errno);
  // A device answers with its own position, and data written since tells
  // nothing either.
  if (static_cast<uint64_t>(data) <= offset) return Status{};
  hole = lseek(handle, data, SEEK_HOLE);
  if (hole < 0) return status_for_errno(errno);
  *start = static_cast<uint64_t>(data);
  *end = std::max(*start, static_cast<uint64_t>(hole));
  return Status{};
}

Status attributes(std::string_view name, uint8_t* attributes) {
  struct stat st;
  Status status = find_file(name, {}, &st);
  if (status.ok()) *attributes = static_cast<uint8_t>(kArchive | (read_only(st) ? kReadOnly : 0));
  return status;
}

namespace {

// The kinds of file the host can have, by their mode bits.
struct KindOfMode {
  mode_t type;
  Kind kind;
};
constexpr KindOfMode kKinds[] = {
    {S_IFREG, Kind::kFile},        {S_IFDIR, Kind::kDirectory}, {S_IFCHR, Kind::kCharacterDevice},
    {S_IFBLK, Kind::kBlockDevice}, {S_IFIFO, Kind::kFifo},      {S_IFSOCK, Kind::kSocket},
};

Kind kind_of(mode_t mode) {
  for (const KindOfMode& row : kKinds)
    if ((mode & S_IFMT) == row.type) return row.kind;
  return Kind::kOther;
}

}  // namespace

Status look_up(std::string_view name, Entry* entry, std::string_view written) {
  *entry = Entry{};
  Found found;
  Status status = resolve(name, written, true, take_kept(), &found);
  if (!status.ok()) return status;
  const std::string& path = found.path;
  entry->path = path;
  entry->directory_writable = file_seams.access_at(directory_of(path).c_str(), W_OK | X_OK) == 0;
  struct stat st;
  if (file_seams.stat_at(path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Status{} : status_for_errno(errno);
  if (S_ISLNK(st.st_mode)) {
    entry->link = true;
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n > 0) entry->target.assign(target, static_cast<size_t>(n));
    if (file_seams.stat_at(path.c_str(), &st, 0) != 0) return Status{};  // a link that leads nowhere
  }
  entry->kind = kind_of(st.st_mode);
  entry->read_only = read_only(st);
  entry->read_write_allowed = file_seams.access_at(path.c_str(), R_OK | W_OK) == 0;
  if (entry->kind == Kind::kFile) entry->size = static_cast<uint64_t>(st.st_size);
  entry->device = static_cast<uint64_t>(st.st_dev);
  entry->inode = static_cast<uint64_t>(st.st_ino);
  return Status{};
}

Status read_at(int handle, uint64_t offset, void* buffer, uint32_t n, uint32_t* got) {
  return file_seams.read_at(handle, offset, buffer, n, got);
}

Status size_by_name(std::string_view name, uint64_t* size, std::string_view written) {
  return file_seams.size_by_name(name, size, written);
}

constexpr FileSeams kHostFileSeams = {host_size_by_name, host_read_at, host_stat_at,   host_open_at,
                                      host_stat_open,    host_list,    host_access_at, host_lock};
FileSeams file_seams = kHostFileSeams;

}  // namespace dos
