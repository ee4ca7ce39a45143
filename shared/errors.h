// The error number, the run's one record of how the last operation went, and
// its named values: what a failed file operation leaves in it, and the numbers
// that the loader and the splitter set themselves. The programs only test
// whether the error number is nonzero; the numbers themselves are fixed, so
// that a failure reads the same everywhere.
#pragma once
#include <cstdint>

namespace errors {

enum Number : uint16_t {
  // Set by the loader and the splitter, not by a file operation.
  kOutOfMemory = 7,        // the largest free memory block cannot take the file
  kOutOfStringSpace = 14,  // the string space cannot take the file, an array or a line
  kTooManyLines = 100,     // the text has more lines than the line array has elements

  // Device failures: the operation ends at once, nobody is asked.
  kWriteFault = 25,
  kOutOfPaper = 27,
  kDeviceError = 57,  // unknown command, data error, bad request, seek error,
                      // sector not found, read fault, general failure
  kUnknownUnit = 68,
  kWriteProtected = 70,
  kDriveNotReady = 71,
  kUnknownMedia = 72,

  // Everything else a file operation can meet.
  kBadHandle = 52,
  kFileNotFound = 53,
  kDiskFull = 61,       // fewer bytes written than given
  kPastEndOfFile = 62,  // fewer bytes read than asked
  kBadFileName = 64,    // empty or longer than kNameLimit characters; the host is not asked
  kDirectoryFull = 67,  // a create refused, and the file's attributes cannot be read
  kNotSameDevice = 74,
  kAccessDenied = 75,
  kPathNotFound = 76,
  kInvalidDrive = 77,
  kTooManyOpenFiles = 78,
  kBadAccessMode = 82,  // access mode above 2 or sharing mode above 4 in an open
  kNothingToMove = 83,  // a read or a write of 0 bytes
  kLockViolation = 85,
  kSharingViolation = 86,
  kReadOnlyFile = 87,   // a create refused because the file exists and is read-only
  kOtherFailure = 127,  // any failure the host reports that has no number of its own
};

}  // namespace errors

// The error number: 0 when the last file operation succeeded. frame_start
// clears it; each file operation clears and sets it.
uint16_t error_number();
void set_error_number(uint16_t number);

// The error number that a DOS answer gives: a device failure maps like the same
// code given directly.
uint16_t error_for(uint16_t dos_code);
