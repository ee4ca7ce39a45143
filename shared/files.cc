// The file operations: DOS's file services with the error number set from
// their answers, and the name rule checked before the host is asked.
#include "shared/files.h"

#include <algorithm>

#include "shared/errors.h"

namespace {

// Starts a file operation: the error number speaks of this one alone.
bool start(std::string_view name) {
  // Cleared before the name is looked at, so a refusal is what remains: 0 or 65 characters leave
  // kBadFileName, while 64 still pass.
  set_error_number(0);
  if (name.empty() || name.size() > kNameLimit) {
    set_error_number(errors::kBadFileName);
    return false;
  }
  return true;
}

// Turns a host status into the error number. An ok status leaves the number as it stands, so the
// caller must have cleared it before.
bool failed(dos::Status status) {
  if (status.ok()) return false;
  set_error_number(error_for(status.code));
  return true;
}

}  // namespace

int file_open_read_write(std::string_view name) {
  int handle = -1;
  if (!start(name) || failed(dos::open(name, dos::kReadWriteAccess, &handle))) return -1;
  return handle;
}

int file_open_read(std::string_view name, std::string_view written) {
  int handle = -1;
  if (!start(name) || failed(dos::open(name, dos::kReadAccess, &handle, written))) return -1;
  return handle;
}

namespace {

// Whether a create of name failed; a refused one says why only through the
// file's attributes.
bool create_failed(std::string_view name, dos::Status status) {
  // Only a denial that did not come from a device gets the second look; any other status, ok
  // included, goes straight to failed().
  if (status.code != dos::kAccessDenied || status.device) return failed(status);
  uint8_t attributes = 0;
  // A name whose attributes cannot be read, such as a directory's, counts as kDirectoryFull.
  if (!dos::attributes(name, &attributes).ok())
    set_error_number(errors::kDirectoryFull);
  else if (attributes & dos::kReadOnly)
    set_error_number(errors::kReadOnlyFile);
  else
    set_error_number(errors::kAccessDenied);
  return true;
}

}  // namespace

void file_create(std::string_view name) {
  if (!start(name)) return;
  int handle = -1;
  if (create_failed(name, dos::create(name, &handle))) return;
  failed(dos::close(handle));
}

int file_open_or_create(std::string_view name) {
  int handle = -1;
  if (!start(name) || create_failed(name, dos::open_or_create(name, &handle))) return -1;
  return handle;
}

bool file_lock(int handle) {
  set_error_number(0);
  bool held = false;
  failed(dos::lock(handle, &held));
  return held;
}

void file_truncate(int handle) {
  set_error_number(0);
  failed(dos::truncate(handle));
}

uint32_t file_read(int handle, void* buffer, uint32_t n) {
  set_error_number(0);
  uint32_t got = 0;
  if (n == 0) {
    set_error_number(errors::kNothingToMove);
    return 0;
  }
  // Whatever count the host gave before failing is passed on, so the count alone does not tell
  // whether the read failed.
  if (failed(dos::read(handle, buffer, n, &got))) return got;
  if (got < n) set_error_number(errors::kPastEndOfFile);
  return got;
}

uint32_t file_read_at(int handle, uint64_t offset, void* buffer, uint32_t n) {
  set_error_number(0);
  uint32_t got = 0;
  if (n == 0) {
    // Unlike file_read, 0 asked still goes to the host: a failing seek gives its own error, and
    // only a good one gives kNothingToMove.
    if (!failed(dos::seek(handle, offset))) set_error_number(errors::kNothingToMove);
    return 0;
  }
  if (failed(dos::read_at(handle, offset, buffer, n, &got))) return got;
  if (got < n) set_error_number(errors::kPastEndOfFile);
  return got;
}

void file_next_data(int handle, uint64_t offset, uint64_t* start, uint64_t* end) {
  set_error_number(0);
  // Both ends are set to offset here, so that a caller's old values cannot pass for a stretch of
  // data.
  if (failed(dos::next_data(handle, offset, start, end))) *start = *end = offset;
}

void file_write(int handle, std::string_view bytes) {
  set_error_number(0);
  uint32_t put = 0;
  if (bytes.empty()) {
    set_error_number(errors::kNothingToMove);
    return;
  }
  if (failed(dos::write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &put))) return;
  // A short write that the host reports as ok is taken for a full disk.
  if (put < bytes.size()) set_error_number(errors::kDiskFull);
}

void file_close(int handle) {
  set_error_number(0);
  failed(dos::close(handle));
}

int64_t file_length(int handle) {
  set_error_number(0);
  uint64_t size = 0;
  if (failed(dos::length(handle, &size))) return -1;
  // Capped before the cast, since a larger size would turn negative: UINT64_MAX would come out as
  // -1, the failure value.
  return static_cast<int64_t>(std::min<uint64_t>(size, INT64_MAX));
}

int64_t file_size_of_open(int handle) {
  set_error_number(0);
  uint64_t size = 0;
  if (failed(dos::size_of_open(handle, &size))) return -1;
  return static_cast<int64_t>(std::min<uint64_t>(size, INT64_MAX));
}

int64_t file_size_by_name(std::string_view name, std::string_view written) {
  uint64_t size = 0;
  if (!start(name) || failed(dos::size_by_name(name, &size, written))) return -1;
  return static_cast<int64_t>(std::min<uint64_t>(size, INT64_MAX));
}

bool file_exists(std::string_view name) {
  // The name rule is repeated here because start() would change the error number, which this query
  // must leave alone.
  if (name.empty() || name.size() > kNameLimit) return false;
  uint64_t size = 0;
  return dos::size_by_name(name, &size).ok();
}

// The entry is emptied before the name is checked, so a refused name leaves a blank entry and not
// an earlier answer.
bool file_look_up(std::string_view name, dos::Entry* entry, std::string_view written) {
  *entry = dos::Entry{};
  return start(name) && !failed(dos::look_up(name, entry, written));
}
