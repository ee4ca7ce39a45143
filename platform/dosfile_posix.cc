// DOS file services answered by the host's file system: DOS names resolved
// onto Linux names, the read-only attribute taken from the mode bits, and every
// host errno turned into the answer DOS would have given, from one table.
#include "platform/dosfile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/ascii.h"
#include "platform/process.h"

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

// The entry of directory dir (a host path, "" for the current one) that part
// names: itself when it is there, else the first in byte order that equals it
// upper-cased. Empty when there is none; *failed is set when the host could
// not tell.
std::string find_part(const std::string& dir, std::string_view part, Status* failed) {
  std::string exact = dir + std::string(part);
  struct stat st;
  if (fstatat(AT_FDCWD, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return std::string(part);
  if (errno != ENOENT) {
    *failed = status_for_errno(errno);
    return std::string();
  }
  int listing_fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (listing_fd < 0) {
    // A directory part that leads nowhere; one that may not be read hides its names.
    if (errno == ENOENT || errno == ENOTDIR) *failed = Status{kPathNotFound, false};
    return std::string();
  }
  std::string best;
  ssize_t got;
  while ((got = getdents64(listing_fd, listing, sizeof listing)) > 0) {
    for (ssize_t at = 0; at < got;) {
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
  if (dir.empty() || stat(dir.c_str(), &st) == 0) return Status{kFileNotFound, false};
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

// Looks a name up part by part.
Status search_parts(std::string_view name, bool creating, std::string* path) {
  if (has_drive(name)) return Status{kInvalidDrive, false};
  path->clear();
  if (!name.empty() && is_separator(name[0])) *path += '/';
  size_t at = 0;
  while (true) {
    std::string_view part = next_part(name, &at);
    if (part.empty()) return status_of_empty_part(*path);
    bool last = at == name.size();
    Status failed;
    std::string found = find_part(*path, part, &failed);
    if (!failed.ok()) return failed;
    if (found.empty() && !last) return Status{kPathNotFound, false};
    if (found.empty() && !creating) return Status{kFileNotFound, false};
    *path += found.empty() ? std::string(part) : found;  // a file to create keeps the name as written
    if (last) return Status{};
    *path += '/';
  }
}

// The last name looked up and the host path it led to. The scan takes a
// player file's size by name and then opens it: a name written in another
// letter case than on the disk would otherwise be searched for twice. Set by
// resolve after a search that found the file, with the directory it was
// looked up from (for a relative name); valid, while path is not empty, for
// the one next lookup only, which clears it.
struct KeptLookup {
  std::string name, path;
  dev_t dev = 0;
  ino_t ino = 0;
};
KeptLookup kept;

bool in_kept_directory() {
  struct stat here;
  return stat(".", &here) == 0 && here.st_dev == kept.dev && here.st_ino == kept.ino;
}

// Exact case comes first: whether a part that the kept path found only by
// folding its case is now there as written. Each such part costs one lstat of
// its exact name; parts that matched exactly cost nothing.
bool exact_part_appeared(std::string_view name, const std::string& path) {
  size_t at = 0;
  size_t path_at = !path.empty() && path[0] == '/' ? 1 : 0;
  while (true) {
    while (at < name.size() && is_separator(name[at])) at++;
    size_t end = at;
    while (end < name.size() && !is_separator(name[end])) end++;
    size_t path_end = std::min(path.find('/', path_at), path.size());
    std::string_view part = name.substr(at, end - at);
    if (part != std::string_view(path).substr(path_at, path_end - path_at)) {
      std::string exact = path.substr(0, path_at) + std::string(part);
      struct stat st;
      if (lstat(exact.c_str(), &st) == 0 || errno != ENOENT) return true;
    }
    if (path_end == path.size()) return false;
    at = end;
    path_at = path_end + 1;
  }
}

// Turns a DOS name into the host path of the file it names. A last part that
// is not there is kept as written when `creating`, else the file is not found.
Status resolve(std::string_view name, bool creating, std::string* path) {
  name = name.substr(0, name.find('\0'));  // DOS reads a name up to its NUL
  struct stat st;
  if (!creating && !kept.path.empty() && name == kept.name && lstat(kept.path.c_str(), &st) == 0 &&
      in_kept_directory() && !exact_part_appeared(name, kept.path)) {
    // It serves the one lookup that follows; any later one searches afresh, so
    // that a folded spelling that appears meanwhile and sorts first is found.
    *path = kept.path;
    kept.name.clear();
    kept.path.clear();
    return Status{};
  }
  kept.name.clear();
  kept.path.clear();
  Status status = search_parts(name, creating, path);
  struct stat here;
  if (status.ok() && !creating && stat(".", &here) == 0) {
    kept.name = name;
    kept.path = *path;
    kept.dev = here.st_dev;
    kept.ino = here.st_ino;
  }
  return status;
}

bool read_only(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// DOS opens files and devices only.
bool openable(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISCHR(st.st_mode); }

// Opens path with flags, retrying when a signal cut the open short, and makes
// sure that what opened is a file or a device.
Status open_path(const std::string& path, int flags, int* handle) {
  int fd;
  while ((fd = ::open(path.c_str(), flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666)) < 0 && errno == EINTR)
    process::safe_point();
  if (fd < 0) return status_for_errno(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || !openable(st)) {
    ::close(fd);
    return Status{kAccessDenied, false};
  }
  *handle = fd;
  return Status{};
}

// The regular file a name leads to, for the directory search.
Status find_file(std::string_view name, struct stat* st) {
  std::string path;
  Status status = resolve(name, false, &path);
  if (!status.ok()) return status;
  if (stat(path.c_str(), st) != 0) return status_for_errno(errno);
  if (!S_ISREG(st->st_mode)) return Status{kFileNotFound, false};
  return Status{};
}

// Moves n bytes with as many host calls as it takes, until all have gone, the
// end of the file is met, or the host can take or give no more just now (a
// full disk, a device with nothing to give): then *done says how many.
template <typename HostCall>
Status transfer(uint32_t n, uint32_t* done, HostCall call) {
  process::safe_point();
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
  process::safe_point();
  *got = 0;
  ssize_t r;
  while ((r = pread(handle, buffer, n, static_cast<off_t>(offset))) < 0 && errno == EINTR) process::safe_point();
  if (r < 0 && !is_short_transfer(errno)) return status_for_errno(errno);
  if (r > 0) *got = static_cast<uint32_t>(r);
  return Status{};
}

Status host_size_by_name(std::string_view name, uint64_t* size) {
  process::safe_point();
  struct stat st;
  Status status = find_file(name, &st);
  if (status.ok()) *size = static_cast<uint64_t>(st.st_size);
  return status;
}

}  // namespace

Status open(std::string_view name, Access access, int* handle) {
  process::safe_point();
  if (access > kReadWriteAccess) return Status{kOther, false};  // DOS has no such access code
  std::string path;
  Status status = resolve(name, false, &path);
  if (!status.ok()) return status;
  // Looked at before the open, so that a FIFO is never opened and a read-only
  // file refuses writing even to root.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return status_for_errno(errno);
  if (!openable(st)) return Status{kAccessDenied, false};
  if (access != kReadAccess && S_ISREG(st.st_mode) && read_only(st)) return Status{kAccessDenied, false};
  constexpr int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  return open_path(path, kFlags[access], handle);
}

Status create(std::string_view name, int* handle) {
  process::safe_point();
  std::string path;
  Status status = resolve(name, true, &path);
  if (!status.ok()) return status;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (!openable(st) || (S_ISREG(st.st_mode) && read_only(st))) return Status{kAccessDenied, false};
  } else if (errno != ENOENT) {
    return status_for_errno(errno);
  }
  return open_path(path, O_RDWR | O_CREAT | O_TRUNC, handle);
}

Status read(int handle, void* buffer, uint32_t n, uint32_t* got) {
  return transfer(n, got, [&](uint32_t at) { return ::read(handle, static_cast<char*>(buffer) + at, n - at); });
}

Status write(int handle, const void* buffer, uint32_t n, uint32_t* put) {
  return transfer(n, put, [&](uint32_t at) { return ::write(handle, static_cast<const char*>(buffer) + at, n - at); });
}

Status seek(int handle, uint64_t offset) {
  process::safe_point();
  if (lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0) return status_for_errno(errno);
  return Status{};
}

Status close(int handle) {
  process::safe_point();
  // After EINTR the descriptor is gone all the same on Linux: never close twice.
  if (::close(handle) != 0 && errno != EINTR) return status_for_errno(errno);
  return Status{};
}

Status length(int handle, uint64_t* size) {
  process::safe_point();
  struct stat st;
  if (fstat(handle, &st) != 0) return status_for_errno(errno);
  *size = static_cast<uint64_t>(st.st_size);
  return Status{};
}

Status next_data(int handle, uint64_t offset, uint64_t* start, uint64_t* end) {
  process::safe_point();
  *start = *end = offset;
  // Where the data at offset ends, first: most files are data to their end,
  // and one request then tells all.
  off_t hole = lseek(handle, static_cast<off_t>(offset), SEEK_HOLE);
  if (hole < 0) return errno == ENXIO ? Status{} : status_for_errno(errno);  // past the end
  if (static_cast<uint64_t>(hole) > offset) {
    *end = static_cast<uint64_t>(hole);
    return Status{};
  }
  off_t data = lseek(handle, static_cast<off_t>(offset), SEEK_DATA);
  if (data < 0) return errno == ENXIO ? Status{} : status_for_errno(errno);  // a hole to the end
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
  process::safe_point();
  struct stat st;
  Status status = find_file(name, &st);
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

std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Status look_up(std::string_view name, Entry* entry) {
  process::safe_point();
  *entry = Entry{};
  std::string path;
  Status status = search_parts(name.substr(0, name.find('\0')), true, &path);
  if (!status.ok()) return status;
  entry->path = path;
  entry->directory_writable = faccessat(AT_FDCWD, directory_of(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Status{} : status_for_errno(errno);
  if (S_ISLNK(st.st_mode)) {
    entry->link = true;
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n > 0) entry->target.assign(target, static_cast<size_t>(n));
    if (stat(path.c_str(), &st) != 0) return Status{};  // a link that leads nowhere
  }
  entry->kind = kind_of(st.st_mode);
  entry->read_only = read_only(st);
  entry->read_write_allowed = faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
  if (entry->kind == Kind::kFile) entry->size = static_cast<uint64_t>(st.st_size);
  return Status{};
}

Status read_at(int handle, uint64_t offset, void* buffer, uint32_t n, uint32_t* got) {
  return file_seams.read_at(handle, offset, buffer, n, got);
}

Status size_by_name(std::string_view name, uint64_t* size) { return file_seams.size_by_name(name, size); }

constexpr FileSeams kHostFileSeams = {host_size_by_name, host_read_at};
FileSeams file_seams = kHostFileSeams;

}  // namespace dos
