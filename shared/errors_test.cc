/*
 * Runs error_for over DOS codes and compares the results with literal numbers, not the names in
 * errors::Number, so changing a listed enumerator's value fails here.
 */
#include "shared/errors.h"

#include <gtest/gtest.h>

#include "platform/dos/dosfile.h"

namespace {

// The error table, DOS's answer by answer; device failures and the same codes
// given directly map alike.
TEST(Errors, EachDosAnswerGivesItsErrorNumber) {
  // The last two rows match nothing in kErrorTable, so they test the fallback after its loop: 1
  // gives 127.
  struct {
    uint16_t dos_code;
    uint16_t number;
  } cases[] = {
      {dos::kFileNotFound, 53},     {dos::kPathNotFound, 76},  {dos::kTooManyOpenFiles, 78}, {dos::kAccessDenied, 75},
      {dos::kInvalidHandle, 52},    {dos::kInvalidDrive, 77},  {dos::kNotSameDevice, 74},    {dos::kWriteProtected, 70},
      {dos::kUnknownUnit, 68},      {dos::kDriveNotReady, 71}, {dos::kUnknownCommand, 57},   {dos::kDataError, 57},
      {dos::kBadRequest, 57},       {dos::kSeekError, 57},     {dos::kUnknownMedia, 72},     {dos::kSectorNotFound, 57},
      {dos::kOutOfPaper, 27},       {dos::kWriteFault, 25},    {dos::kReadFault, 57},        {dos::kGeneralFailure, 57},
      {dos::kSharingViolation, 86}, {dos::kLockViolation, 85}, {dos::kOther, 127},           {1, 127},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch; the message tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(error_for(c.dos_code), c.number) << "DOS code " << c.dos_code;
}

}  // namespace
