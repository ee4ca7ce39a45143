// The error number and the table that turns DOS's answers into it.
#include "shared/errors.h"

#include "platform/dos/dosfile.h"

namespace {

// The error number: frame_start clears it, the file operations, the loader
// and the splitter set it; it speaks of the last operation that set it.
uint16_t error = 0;

// DOS's answers and the error numbers they give. Device failures and the same
// codes given directly map alike.
struct ErrorRow {
  uint16_t dos;
  uint16_t number;
};
constexpr ErrorRow kErrorTable[] = {
    {dos::kFileNotFound, errors::kFileNotFound},
    {dos::kPathNotFound, errors::kPathNotFound},
    {dos::kTooManyOpenFiles, errors::kTooManyOpenFiles},
    {dos::kAccessDenied, errors::kAccessDenied},
    {dos::kInvalidHandle, errors::kBadHandle},
    {dos::kInvalidDrive, errors::kInvalidDrive},
    {dos::kNotSameDevice, errors::kNotSameDevice},
    {dos::kWriteProtected, errors::kWriteProtected},
    {dos::kUnknownUnit, errors::kUnknownUnit},
    {dos::kDriveNotReady, errors::kDriveNotReady},
    {dos::kUnknownCommand, errors::kDeviceError},
    {dos::kDataError, errors::kDeviceError},
    {dos::kBadRequest, errors::kDeviceError},
    {dos::kSeekError, errors::kDeviceError},
    {dos::kUnknownMedia, errors::kUnknownMedia},
    {dos::kSectorNotFound, errors::kDeviceError},
    {dos::kOutOfPaper, errors::kOutOfPaper},
    {dos::kWriteFault, errors::kWriteFault},
    {dos::kReadFault, errors::kDeviceError},
    {dos::kGeneralFailure, errors::kDeviceError},
    {dos::kSharingViolation, errors::kSharingViolation},
    {dos::kLockViolation, errors::kLockViolation},
};

}  // namespace

uint16_t error_number() { return error; }
void set_error_number(uint16_t number) { error = number; }

uint16_t error_for(uint16_t dos_code) {
  for (const ErrorRow& row : kErrorTable)
    if (row.dos == dos_code) return row.number;
  return errors::kOtherFailure;
}
