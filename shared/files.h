// The file operations the programs read and write through. Each clears the
// error number (errors.h) when it starts and sets it from the error table
// when it fails.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos/dosfile.h"

// The most characters a name may have: a DOS path.
constexpr size_t kNameLimit = 64;

// Names must have 1 to kNameLimit characters (kBadFileName when not, before
// the host is asked). written, where an operation takes it: the name as the
// file that named it spells it (a game line of TORVANEK.CFG), tried first
// (dos::open).
int file_open_read_write(std::string_view name);                           // the handle, or -1
int file_open_read(std::string_view name, std::string_view written = {});  // the handle, or -1
void file_create(std::string_view name);                                   // created empty and closed again
// Opens the file for reading and writing as it is, or creates it empty: the
// handle, or -1. Refused as file_create refuses it.
int file_open_or_create(std::string_view name);
// Locks the open file whole for as long as it stays open, waiting a few
// seconds at most for another holder (dos::lock; kLockViolation after that):
// whether the lock is held, false also where the file system takes no locks.
bool file_lock(int handle);
// Cuts a regular file at the current position; a device is left as it is.
void file_truncate(int handle);
// Reads n bytes at the current position; fewer is kPastEndOfFile, 0 asked is
// kNothingToMove.
uint32_t file_read(int handle, void* buffer, uint32_t n);
// Reads n bytes at offset, as one request; the current position stays.
uint32_t file_read_at(int handle, uint64_t offset, void* buffer, uint32_t n);
// The next stretch of bytes that the file holds at or after offset, from
// *start up to *end; between offset and *start lies a hole, which reads as NUL
// bytes. A hole to the end of the file ends at that end: both are the end.
// Both are offset when nothing more can be told (also on a failure).
void file_next_data(int handle, uint64_t offset, uint64_t* start, uint64_t* end);
// Writes the bytes; fewer taken is kDiskFull, 0 given is kNothingToMove.
void file_write(int handle, std::string_view bytes);
void file_close(int handle);
int64_t file_length(int handle);  // -1 when it cannot be taken
// The size of the open file when it is a regular file (dos::size_of_open), as
// the directory search gives one by name: -1 for anything else, or when it
// cannot be taken.
int64_t file_size_of_open(int handle);
int64_t file_size_by_name(std::string_view name, std::string_view written = {});  // -1 when it cannot be taken
// Read-only, hidden and system files count; directories do not. Leaves the
// error number alone.
bool file_exists(std::string_view name);
// What a name leads to, told without opening it (dos::look_up); false, and
// the error number set, when its directory part cannot be looked up.
bool file_look_up(std::string_view name, dos::Entry* entry, std::string_view written = {});
