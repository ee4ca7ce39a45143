// DOS file services by handle, answered by the host's file system. Every call
// reports its outcome as DOS would: an extended error code, and whether the
// failure was a device failure (one that DOS would have raised as a critical
// error). The mapping from the host's errno to these answers lives here alone.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct stat;
struct flock;

namespace dos {

// DOS extended error codes that the host can give.
enum Code : uint16_t {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidDrive = 15,
  kNotSameDevice = 17,
  // Device failures: 19 + the critical-error code.
  kWriteProtected = 19,
  kUnknownUnit = 20,
  kDriveNotReady = 21,
  kUnknownCommand = 22,
  kDataError = 23,
  kBadRequest = 24,
  kSeekError = 25,
  kUnknownMedia = 26,
  kSectorNotFound = 27,
  kOutOfPaper = 28,
  kWriteFault = 29,
  kReadFault = 30,
  kGeneralFailure = 31,
  kSharingViolation = 32,
  kLockViolation = 33,
  kOther = 0xFFFF,  // anything the host reports that DOS has no word for
};

struct Status {
  uint16_t code = kOk;
  bool device = false;  // a device failure: the operation ends at once, nobody is asked
  bool ok() const { return code == kOk; }
};

// The answer DOS would give where the host failed with err: its code, and
// whether it is a device failure; kOther for an errno DOS has no word for.
Status status_for_errno(int err);
// Whether err ends a read or a write early without an error (a full disk, a
// device with nothing to give just now): the transfer reports what it moved.
bool is_short_transfer(int err);

// DOS file attributes that the host can show.
enum Attribute : uint8_t { kReadOnly = 0x01, kDirectory = 0x10, kArchive = 0x20 };

enum Access : uint8_t { kReadAccess = 0, kWriteAccess = 1, kReadWriteAccess = 2 };

// Names are taken as written (see the README's "DOS names on Linux"): both
// separators, runs of them as one, a drive prefix is an invalid drive. A name
// is tried whole first as written (the spelling of the file that named it, when
// one is given and equals the name but for the case of a to z), then as handed
// over, and else part by part, each part exactly and then by the first entry
// in byte order that equals it ignoring case. What a name led to serves the
// request that follows it, when that one asks for the same name again (the
// scan takes a player file's size by name and then opens it); an open's own
// look at the file serves the length asked right after it.
Status open(std::string_view name, Access access, int* handle, std::string_view written = {});
// Creates the file empty, or cuts an existing one to length 0; refused for a
// read-only file, and for a symbolic link that leads to no file or loops (a
// link is followed to a file that exists, never created through). The handle
// is open for reading and writing.
Status create(std::string_view name, int* handle);
// DOS's extended open: an existing file opens for reading and writing as it
// is, a missing one is created empty; refused as create refuses it. For a file
// that is written whole in place under a lock and only then cut (truncate).
Status open_or_create(std::string_view name, int* handle);
// Locks the whole open file against every other open file description that
// locks it, until the handle is closed (an open file description lock: it
// holds between processes and between two opens of one process alike). A
// holder elsewhere is waited for at short intervals, a signal acted on at each,
// for at most kLockWaitMs; after that, kLockViolation. *held is false, and the
// answer kOk, where the file system takes no such locks.
constexpr int kLockWaitMs = 3000;
Status lock(int handle, bool* held);
// Whether the file system of name (a file, or the directory that a missing
// file would be created in) takes the locks that lock() asks for. Opens a
// regular file or a directory only, for reading, and asks without locking.
Status takes_locks(std::string_view name, bool* takes);
// Cuts a regular file at the current position; a device is left as it is.
Status truncate(int handle);
// Reads up to n bytes at the current position; *got says how many arrived.
Status read(int handle, void* buffer, uint32_t n, uint32_t* got);
// One positioned read: up to n bytes at offset, one host call, the current
// position left alone (the scan reads its chunks this way and needs no other).
Status read_at(int handle, uint64_t offset, void* buffer, uint32_t n, uint32_t* got);
// The next stretch of bytes that the file holds at or after offset, from
// *start up to *end; between offset and *start lies a hole, which reads as NUL
// bytes. A hole that runs from offset to the end of the file ends there: both
// are the file's end as it is now (past it a read brings nothing). Both are
// offset when the host tells nothing more: offset at or past the end, or a
// device. Asked right after the open, a file that has all its blocks is data
// to its end without asking the host. Moves the current position.
Status next_data(int handle, uint64_t offset, uint64_t* start, uint64_t* end);
// Writes n bytes at the current position; *put says how many were taken (a
// full disk takes fewer without an error code).
Status write(int handle, const void* buffer, uint32_t n, uint32_t* put);
Status seek(int handle, uint64_t offset);
Status close(int handle);
// The length of an open file; the position is left where it was.
Status length(int handle, uint64_t* size);
// The size of an open regular file, as the directory search would give it by
// name: anything else that opened (a device) has none, and is not found.
// Asked right after the open, the open's own look at the file answers, so a
// file that was renamed over between a name's lookup and its open is measured
// as the file that opened.
Status size_of_open(int handle, uint64_t* size);
// Directory search: regular files only. written as for open().
Status size_by_name(std::string_view name, uint64_t* size, std::string_view written = {});
Status attributes(std::string_view name, uint8_t* attributes);

// What a name leads to, told without opening it, for a dry run that opens
// regular files only and must not touch a device. The name is looked up as an
// open or a create would look it up; a last part that is not there is kept as
// written, with kind kMissing.
enum class Kind : uint8_t { kMissing, kFile, kDirectory, kCharacterDevice, kBlockDevice, kFifo, kSocket, kOther };
struct Entry {
  std::string path;  // the host path
  Kind kind = Kind::kMissing;
  bool link = false;   // the last part is a symbolic link; kind is what it leads to
  std::string target;  // where the link points, as written in it
  bool read_only = false;
  uint64_t size = 0;                // of a file
  bool directory_writable = false;  // this user may create a file beside it
  bool read_write_allowed = false;  // the host lets this user open it for reading and writing
  // Which file or directory it is on the host, as its stat tells (0 when
  // nothing is there): two names with the same are one, for as long as the
  // file system keeps its inode numbers, which is at least the run.
  uint64_t device = 0;
  uint64_t inode = 0;
};
// Fails only when the directory part cannot be looked up (path not found,
// invalid drive, access denied). written as for open().
Status look_up(std::string_view name, Entry* entry, std::string_view written = {});

// Seams for fault tests: the services above that a test may stand in for, to
// stage what a real disk does only rarely (a file that changes between its
// size and its open, a read that fails or comes up short), and the host
// requests beneath them that ask the file system about names and open files
// (each a round trip on a file server without a client cache: a test counts
// them, or stages a file system without locks). The file layer always calls
// through file_seams; kHostFileSeams are the host's own, for a stand-in to call
// and for a test to put back.
struct FileSeams {
  Status (*size_by_name)(std::string_view name, uint64_t* size, std::string_view written);
  Status (*read_at)(int handle, uint64_t offset, void* buffer, uint32_t n, uint32_t* got);
  int (*stat_at)(const char* path, struct ::stat* st, int flags);  // fstatat from the current directory
  int (*open_at)(const char* path, int flags);                     // mode 0666 for a new file
  int (*stat_open)(int fd, struct ::stat* st);                     // fstat
  long (*list)(int fd, void* buffer, unsigned long n);             // getdents64
  int (*access_at)(const char* path, int mode);                    // faccessat, by the effective user
  int (*lock)(int fd, int command, struct ::flock* lock);          // fcntl with F_OFD_GETLK or F_OFD_SETLK
};
extern const FileSeams kHostFileSeams;
extern FileSeams file_seams;

}  // namespace dos
