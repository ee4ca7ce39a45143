// The error numbers of the frame: what a failed file operation leaves in the
// error number, and the numbers that the loader and the splitter set
// themselves. The programs only test whether the error number is nonzero; the
// numbers themselves are fixed, so that a failure reads the same everywhere.
#pragma once
#include <cstdint>

namespace errors {

// Set by the loader and the splitter, not by a file operation.
constexpr uint16_t kOutOfMemory = 7;        // the largest free memory block cannot take the file
constexpr uint16_t kOutOfStringSpace = 14;  // the string space cannot take the file, an array or a line
constexpr uint16_t kTooManyLines = 100;     // the text has more lines than the line array has elements

// Device failures: the operation ends at once, nobody is asked.
constexpr uint16_t kWriteFault = 25;
constexpr uint16_t kOutOfPaper = 27;
constexpr uint16_t kDeviceError = 57;  // unknown command, data error, bad request, seek error,
                                       // sector not found, read fault, general failure
constexpr uint16_t kUnknownUnit = 68;
constexpr uint16_t kWriteProtected = 70;
constexpr uint16_t kDriveNotReady = 71;
constexpr uint16_t kUnknownMedia = 72;

// Everything else a file operation can meet.
constexpr uint16_t kBadHandle = 52;
constexpr uint16_t kFileNotFound = 53;
constexpr uint16_t kDiskFull = 61;        // fewer bytes written than given
constexpr uint16_t kPastEndOfFile = 62;   // fewer bytes read than asked
constexpr uint16_t kBadFileName = 64;     // empty or longer than 64 characters; the host is not asked
constexpr uint16_t kDirectoryFull = 67;   // a create refused, and the file's attributes cannot be read
constexpr uint16_t kNotSameDevice = 74;
constexpr uint16_t kAccessDenied = 75;
constexpr uint16_t kPathNotFound = 76;
constexpr uint16_t kInvalidDrive = 77;
constexpr uint16_t kTooManyOpenFiles = 78;
constexpr uint16_t kBadAccessMode = 82;   // access mode above 2 or sharing mode above 4 in an open
constexpr uint16_t kNothingToMove = 83;   // a read or a write of 0 bytes
constexpr uint16_t kLockViolation = 85;
constexpr uint16_t kSharingViolation = 86;
constexpr uint16_t kReadOnlyFile = 87;    // a create refused because the file exists and is read-only
constexpr uint16_t kOtherFailure = 127;   // any failure the host reports that has no number of its own

}  // namespace errors
